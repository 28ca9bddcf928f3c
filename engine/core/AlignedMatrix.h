// 16-byte-aligned 4x4 float matrices, the form in which the engine keeps every matrix. The byte
// before a block holds its distance (1 to 16) back to the start of the allocation.
#pragma once

#include "d3dx8/D3DX8Math.h"

extern "C" {
D3DXMATRIX* AllocAlignedMatrix();
// n consecutive aligned matrices in one allocation.
D3DXMATRIX* AllocAlignedMatrices(unsigned n);
// Frees either kind; null is ignored.
void FreeAligned(void* block);
}
