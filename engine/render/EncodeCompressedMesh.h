// The mesh encoder: one mesh of a model as a compressed mesh record of the geometry container.
#pragma once

#include "d3dx8/D3DXMesh.h"

#include <cstdint>

struct ModelPart;

// The parts whose mesh index is meshIndex become the record's subsets. *record (an engine array, freed
// by the caller with FreeEngineArray) stays null when the mesh could not be encoded: the answer says
// why (E_OUTOFMEMORY where memory ran out). Bit counts 0 select the defaults.
HRESULT EncodeCompressedMesh(uint32_t positionBits, uint32_t weightBits, uint32_t texCoordBits, uint32_t partCount,
                             const ModelPart* parts, ID3DXMesh* mesh, uint32_t meshIndex, bool singleTextureSet,
                             bool dropUntexturedCoords, uint8_t** record, uint32_t* size, uint32_t* firstStripSize);
