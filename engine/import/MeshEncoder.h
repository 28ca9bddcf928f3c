// Encoding of one mesh of a model into a compressed mesh record.
#pragma once

#include "engine/render/Model_.h"

#include "d3dx8/D3DXMesh.h"

#include <cstdint>

constexpr uint32_t kDefaultPositionBits = 12;
constexpr uint32_t kDefaultWeightBits = 10;
constexpr uint32_t kDefaultTexCoordBits = 10;

// Encodes the parts of `parts` whose mesh index is meshIndex (in part order; a part's index in
// the array is its attribute id in `mesh`) as the subsets of a new record (freed with std::free).
// Bit counts of 0 select the defaults, counts above 16 are taken as 16. With singleTextureSet only
// the first texture set is stored; with dropUntexturedCoords a part whose material has no base
// texture stores no texture coordinates. *outFirstStripSize (optional) receives the offset of the
// record byte holding the first bit after the first strip, plus 1. The mesh is not changed.
// E_INVALIDARG for missing arguments; E_FAIL when the mesh cannot be read, cut into strips or
// stored (no strips, more than 65,535 vertices or subsets, a vertex format the record cannot
// carry).
HRESULT EncodeCompressedMesh(uint32_t positionBits, uint32_t weightBits, uint32_t texCoordBits, uint32_t partCount,
                             const ModelPart* parts, ID3DXMesh* mesh, uint32_t meshIndex, bool singleTextureSet,
                             bool dropUntexturedCoords, uint8_t** outRecord, uint32_t* outSize,
                             uint32_t* outFirstStripSize);
