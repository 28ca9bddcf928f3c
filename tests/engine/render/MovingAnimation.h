// An animation of one node that moves a model's parts by 2 along one axis over the first second,
// for the unit and the drawing tests of animated models.
#pragma once

#include "engine/import/Animation_.h"
#include "engine/render/Model_.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace rendertest {

// The parts' source ids pick the node through `partToNode` (-1: none); `axis` is 0, 1 or 2.
inline void GiveMovingAnimation(Model_& model, const std::vector<int32_t>& partToNode, int axis)
{
    auto* animation = new Animation_(1);
    AnimationNode& node = animation->nodes[0];
    node.lastTime = Animation_::kFreshTime;
    node.position = std::make_unique<AnimationTrack>();
    node.position->keys.resize(2);
    node.position->keys[1].time = 1.0f;
    node.position->keys[1].value[axis] = 2.0f;
    node.position->storedEnd = 1.0f;
    node.position->Prepare();
    animation->partToNode = partToNode;
    animation->FlagStaticNodes();
    model.SetAnimation(animation);
    ReleaseAnimation(&animation);
}

}  // namespace rendertest
