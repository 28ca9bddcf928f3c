// What a model needs of a keyframe animation: counting its references and finding the track
// that moves a part. The animation code defines these functions.
#pragma once

#include <cstdint>

class Animation_;

void AnimationAddRef(Animation_* animation);
// Drops one reference (the animation is destroyed at zero) and nulls the holder.
void ReleaseAnimationRef(Animation_** animation);
// The node that moves the part with this source id, or null when the animation has none for it.
void* AnimationGetPartTrack(Animation_* animation, int32_t sourceId);
