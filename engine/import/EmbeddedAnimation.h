// The animation block that o2c and ACO files embed (and models receive as tagged block 20): the
// same node, track and sequence model as the engine's own blob, in the source program's layout
// and time units.
#pragma once

#include <cstdint>

class Animation_;

// A new animation (one reference) read from the block; false with a null animation when data is
// null, size is 0, the block has no nodes or its contents do not fit its size.
bool CreateAnimationFromEmbeddedBlock(const void* data, uint32_t size, Animation_** out);
