// The 3D Studio keyframer's nodes as an engine animation.
#pragma once

#include "engine/import/Scene3DS.h"
#include "win32/kernel/Types.h"

#include <cstdint>
#include <memory>

class Animation_;
class AnimationTrack;

// The keyframer counts frames; the engine's times are seconds at 15 frames each.
constexpr float k3DSFramesPerSecond = 15.0f;

// A keyframer track as an engine track (times in seconds, rotation keys turned into absolute
// quaternions), or null for a track without keys.
std::unique_ptr<AnimationTrack> Convert3DSTrack(const Track3DS& source, bool rotation);

// A new animation (one reference) with one node per keyframer node in list order and one sequence
// over all key frames; the part-to-node map is copied. E_INVALIDARG without nodes or out.
HRESULT CreateAnimationFrom3DSKeyframes(const Node3DS* nodes, uint32_t nodeCount, const int32_t* partMap,
                                        uint32_t mapCount, Animation_** result);
