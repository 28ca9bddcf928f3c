// The mesh encoder: one mesh of a model as a compressed mesh record. EncodeCompressedMesh is
// declared where the model save calls it.
//
// The parts whose mesh index is meshIndex become the subsets, in part order; a part's index in
// the array is its attribute id in the mesh. Bit counts of 0 select the defaults below, counts
// above 16 are taken as 16. With singleTextureSet only the first texture set is stored; with
// dropUntexturedCoords a part whose material has no base texture stores no texture coordinates.
// *firstStripSize (optional) receives the offset of the record byte that holds the first bit after
// the first strip, plus 1. The mesh is not changed. The record stays null when the mesh cannot be
// read, cut into strips or stored (no strips, more than 65,535 vertices or subsets, a vertex
// format the record cannot carry).
#pragma once

#include "engine/render/EncodeCompressedMesh.h"

#include <cstdint>

constexpr uint32_t kDefaultPositionBits = 12;
constexpr uint32_t kDefaultWeightBits = 10;
constexpr uint32_t kDefaultTexCoordBits = 10;
