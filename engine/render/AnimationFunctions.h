// What models and objects need of a keyframe animation: counting its references, finding the node
// that moves a part, and the node's matrix at a time. The animation code defines these functions.
#pragma once

#include "d3dx8/D3DX8Math.h"

#include <cstdint>

class Animation_;
class AnimationNode;
class AnimationSequence;

void AnimationAddRef(Animation_* animation);
// Drops one reference (the animation is destroyed at zero) and nulls the holder.
void ReleaseAnimationRef(Animation_** animation);
// The node that moves the part with this source id, or null when the animation has none for it.
AnimationNode* AnimationGetPartTrack(Animation_* animation, int32_t sourceId);
// The sequence an object's animation variant plays; null plays the tracks' own ranges.
AnimationSequence* AnimationGetSequence(Animation_* animation, int32_t variant);
// Evaluates the node at the time (seconds); *matrix points at the node's result, valid until the
// node is evaluated again.
void AnimationGetNodeMatrix(AnimationNode* node, AnimationSequence* sequence, float time, D3DXMATRIX** matrix);
