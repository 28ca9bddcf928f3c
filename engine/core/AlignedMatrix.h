// 16-byte-aligned 4x4 float matrices, the form in which the engine keeps every matrix. The byte
// before a block holds its distance (1 to 16) back to the start of the allocation.
#pragma once

#include "d3d8/D3D8Types.h"

extern "C" {
D3DMATRIX* AllocAlignedMatrix();
// n consecutive aligned matrices in one allocation.
D3DMATRIX* AllocAlignedMatrices(unsigned n);
// Frees either kind; null is ignored.
void FreeAligned(void* block);
}
