// The tagged data blocks a model carries.
#pragma once

#include "win32/kernel/Types.h"

#include <cstdint>

class Model_;
struct ModelTaggedBlock;

extern "C" {
// The model's blocks (owned by the model, valid until its block list changes) and their count.
HRESULT ModelGetTaggedBlocks(Model_* model, ModelTaggedBlock** blocks, uint32_t* count);
// Stores a copy of the block; a block with tag 20 becomes the model's animation instead.
HRESULT ModelAddTaggedBlock(Model_* model, const ModelTaggedBlock* block);
}
