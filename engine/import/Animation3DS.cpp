/*
 * Converts 3D Studio keyframer nodes into an Animation_ with one node for each source node and a
 * single sequence over the whole key range. Frame numbers become seconds, and relative rotation
 * steps are multiplied up into absolute quaternions. Parents are linked by node id as the nodes
 * are converted, and loops among them are broken once all links stand. The result stays in a
 * unique_ptr until it is handed to the caller.
 */
#include "engine/import/Animation3DS.h"

#include "engine/import/Animation_.h"

#include <algorithm>
#include <memory>

namespace {

const char kSequenceName[] = "3DS-Animation";

// Bits 0 and 1 of a track's flags: what happens outside its keys.
uint32_t RangeMode(uint16_t flags)
{
    // Values 1 and 3 both reach the default and loop.
    switch (flags & 3) {
    case 0:
        return kAnimationConstant;
    case 2:
        return kAnimationCycle;
    default:
        return kAnimationLoop;
    }
}

}  // namespace

std::unique_ptr<AnimationTrack> Convert3DSTrack(const Track3DS& source, bool rotation)
{
    if (source.keys.empty())
        return nullptr;
    auto track = std::make_unique<AnimationTrack>();
    track->kind = rotation ? AnimationTrack::kQuaternion : AnimationTrack::kVector;
    // The first and last keys are taken as the ends of the range, which relies on keys in time
    // order. Frame 30 becomes 30 / 15 = 2 seconds.
    track->storedStart = source.keys.front().frame / k3DSFramesPerSecond;
    track->storedEnd = source.keys.back().frame / k3DSFramesPerSecond;
    track->storedBefore = track->storedAfter = RangeMode(source.flags);
    // Starting from the identity makes the first key's turn absolute as it stands.
    D3DXQUATERNION accumulated;
    D3DXQuaternionIdentity(&accumulated);
    track->keys.reserve(source.keys.size());
    for (const Key3DS& from : source.keys) {
        AnimationKey key;
        key.time = from.frame / k3DSFramesPerSecond;
        // Ease values are not used.
        key.tension = from.tension;
        key.continuity = from.continuity;
        key.bias = from.bias;
        if (rotation) {
            // Each key turns further from the previous one.
            const D3DXVECTOR3 axis(from.value[1], from.value[2], from.value[3]);
            D3DXQUATERNION step;
            // value[0] is the angle in radians and value[1] to value[3] the axis; the negated
            // angle reverses the direction of the turn.
            D3DXQuaternionRotationAxis(&step, &axis, -from.value[0]);
            // D3DX applies the left factor first, so the new step follows the turns so far. Two
            // keys of 90 degrees about one axis give -90 and then -180 degrees. Normalizing each
            // time keeps rounding errors from building up along the track.
            D3DXQuaternionMultiply(&accumulated, &accumulated, &step);
            D3DXQuaternionNormalize(&accumulated, &accumulated);
            key.value[0] = accumulated.x;
            key.value[1] = accumulated.y;
            key.value[2] = accumulated.z;
            key.value[3] = accumulated.w;
        } else {
            std::copy(from.value, from.value + 3, key.value);
        }
        track->keys.push_back(key);
    }
    // Needs the complete key list, since tangents and boundary values come from neighbouring keys.
    track->Prepare();
    return track;
}

HRESULT CreateAnimationFrom3DSKeyframes(const Node3DS* nodes, uint32_t nodeCount, const int32_t* partMap,
                                        uint32_t mapCount, Animation_** result)
{
    if (!result)
        return E_INVALIDARG;
    *result = nullptr;
    if (!nodes || nodeCount == 0 || (mapCount && !partMap))
        return E_INVALIDARG;

    std::unique_ptr<Animation_> animation(new Animation_(nodeCount));
    animation->frameRate = k3DSFramesPerSecond;
    bool anyKey = false;
    uint32_t firstFrame = 0, lastFrame = 0;
    for (uint32_t i = 0; i < nodeCount; ++i) {
        const Node3DS& source = nodes[i];
        AnimationNode& node = animation->nodes[i];
        for (const Track3DS* track : {&source.position, &source.rotation, &source.scale}) {
            for (const Key3DS& key : track->keys) {
                // The first key found seeds both ends; otherwise the initial 0 would always win
                // the minimum. Tracks over frames 10 to 40 and 5 to 20 give 5 to 40. Without keys
                // the range stays 0 to 0.
                firstFrame = anyKey ? std::min(firstFrame, key.frame) : key.frame;
                lastFrame = anyKey ? std::max(lastFrame, key.frame) : key.frame;
                anyKey = true;
            }
        }
        // parentId is a node id, not an index. The first node with that id wins, and an id that
        // matches none sets no parent. Parents may stand later in the list, as the node array
        // already has its full size.
        if (source.parentId != -1) {
            for (uint32_t j = 0; j < nodeCount; ++j) {
                if (nodes[j].nodeId == source.parentId) {
                    node.parent = &animation->nodes[j];
                    break;
                }
            }
        }
        if (source.placesMesh) {
            node.preMatrix = source.preMatrix;
            node.postMatrix = source.postMatrix;
            std::copy(source.pivot, source.pivot + 3, node.pivot);
        }
        node.position = Convert3DSTrack(source.position, false);
        node.rotation = Convert3DSTrack(source.rotation, true);
        node.scale = Convert3DSTrack(source.scale, false);
        node.lastTime = Animation_::kFreshTime;
    }
    // A file may name its nodes' parents in a circle; no chain may run forever.
    animation->BreakParentLoops();

    auto sequence = std::make_unique<AnimationSequence>();
    sequence->name = kSequenceName;
    // In seconds, like the keys' times.
    sequence->start = firstFrame / k3DSFramesPerSecond;
    sequence->end = lastFrame / k3DSFramesPerSecond;
    sequence->flag = 1;
    // Index 0 exists because an empty node list was refused above.
    sequence->firstNode = &animation->nodes[0];
    sequence->nodeCount = nodeCount;
    animation->sequences.push_back(std::move(sequence));
    // partMap may be null only with a count of 0, which yields an empty map.
    animation->partToNode.assign(partMap, partMap + mapCount);
    animation->FlagStaticNodes();
    *result = animation.release();
    return S_OK;
}
