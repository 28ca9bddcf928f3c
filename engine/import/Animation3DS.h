// The 3D Studio keyframer's object nodes as an engine animation.
#pragma once

#include "engine/import/Scene3DS.h"
#include "win32/kernel/Types.h"

#include <cstdint>

class Animation_;

// A new animation (one reference) with one node per object node in list order and one sequence
// over all key frames; the part-to-node map is copied. E_INVALIDARG without nodes or out.
HRESULT CreateAnimationFrom3DSKeyframes(const Node3DS* nodes, uint32_t nodeCount, const int32_t* partMap,
                                        uint32_t mapCount, Animation_** result);
