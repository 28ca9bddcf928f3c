// One model of a project file with the scene objects that show it, as the reader collects them
// from the file and the writer from the scene.
#pragma once

#include "d3dx8/D3DX8Math.h"

#include <cstdint>
#include <vector>

class Model_;

// One scene object that shows the entry's model.
struct R3EInstance {
    D3DXMATRIX placement;  // the object's transform (the writer: its world matrix)
    uint32_t materialSet = 0;  // 1-based, 0 = the model's own materials
    uint32_t slot = 0;         // position in the scene's object list
    uint32_t lightGroup = 0;   // 1-based, 0 = none
    uint32_t light = 0;        // 1-based, 0 = none
};

// A data block for the entry's model.
struct R3ETaggedBlock {
    uint32_t tag = 0;
    std::vector<uint8_t> data;
};

struct R3EObjectEntry {
    Model_* model = nullptr;  // one reference held by the entry
    std::vector<R3EInstance> instances;
    std::vector<R3ETaggedBlock> taggedBlocks;
};

// Size of an instance in object records: without and with its light group.
constexpr uint32_t R3E_INSTANCE_SIZE = 72;
constexpr uint32_t R3E_INSTANCE_SIZE_WITH_GROUP = 76;
// Size of a part-settings record in the file.
constexpr uint32_t R3E_PART_SETTINGS_SIZE = 63;
