/*
 * Turns keyframed node hierarchies into matrices and gives models a reference-counted way to hold
 * and query them. A request collects the chain from the node up to its root and evaluates it root
 * first, since each node multiplies by its parent's localMatrix. Every node remembers the sequence
 * and time of its last evaluation, so nodes that share ancestors do not compute them again at the
 * same time. The walks in FlagStaticNodes and EvaluateAnimationNode follow parents without a step
 * limit, so parent loops must be broken before either runs.
 */
#include "engine/import/Animation_.h"

#include <type_traits>
#include <vector>

namespace {

D3DXMATRIX Identity()
{
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

bool Moves(const AnimationNode& node)
{
    for (const AnimationTrack* track : {node.position.get(), node.scale.get(), node.rotation.get()}) {
        // A single key gives no second value to move towards, so such a track does not count as
        // moving.
        if (track && track->keys.size() >= 2)
            return true;
    }
    return false;
}

// One node at the time, its parent already evaluated.
void EvaluateOne(AnimationNode& node, AnimationSequence* sequence, float time)
{
    // Static nodes keep the matrices FlagStaticNodes computed; other nodes are skipped only when
    // both sequence and time match the last evaluation.
    if (node.isStatic || (node.lastSequence == sequence && node.lastTime == time))
        return;
    node.lastTime = time;
    // Ranges are switched only when the sequence changes. A fresh node has a null lastSequence, so
    // a first evaluation without a sequence relies on Prepare having activated the stored ranges.
    if (sequence != node.lastSequence) {
        node.lastSequence = sequence;
        for (AnimationTrack* track : {node.position.get(), node.scale.get(), node.rotation.get()}) {
            if (track)
                track->SetActiveRange(sequence);
        }
    }
    D3DXMATRIX local = Identity();
    float value[4];
    if (node.position) {
        node.position->Evaluate(time, value);
        D3DXMatrixTranslation(&local, value[0], value[1], value[2]);
    }
    // Vectors are rows here, so a factor put on the left acts earlier: the result scales, then
    // rotates, then translates. A missing track leaves its factor out.
    if (node.rotation) {
        node.rotation->Evaluate(time, value);
        const D3DXQUATERNION q(value[0], value[1], value[2], value[3]);
        D3DXMATRIX rotation;
        D3DXMatrixRotationQuaternion(&rotation, &q);
        local = rotation * local;
    }
    if (node.scale) {
        node.scale->Evaluate(time, value);
        D3DXMATRIX scaling;
        D3DXMatrixScaling(&scaling, value[0], value[1], value[2]);
        local = scaling * local;
    }
    // The pivot shift goes into the final matrix alone. Children build on localMatrix, which has
    // neither the pivot nor preMatrix and postMatrix, so these never carry over to them.
    D3DXMATRIX x;
    D3DXMatrixTranslation(&x, -node.pivot[0], -node.pivot[1], -node.pivot[2]);
    x = x * local;
    if (node.parent) {
        x = x * node.parent->localMatrix;
        local = local * node.parent->localMatrix;
    }
    node.localMatrix = local;
    node.finalMatrix = node.preMatrix * x * node.postMatrix;
}

}  // namespace

AnimationNode::AnimationNode()
    : preMatrix(Identity()), postMatrix(Identity()), finalMatrix(Identity()), localMatrix(Identity())
{
}

Animation_::Animation_(uint32_t nodeCount) : nodes(nodeCount) {}

namespace {

// Walks every parent chain once; a chain that comes back to a node on itself is a loop, closed by
// the link of the node last walked. Answers whether there was one; with cut, that link goes.
template <class Nodes>
bool WalkParentChains(Nodes& nodes, const Animation_& animation, bool cut)
{
    // 0: not seen, 1: on the path being walked, 2: known to reach a root.
    std::vector<uint8_t> state(nodes.size(), 0);
    std::vector<size_t> path;
    bool loop = false;
    for (size_t i = 0; i < nodes.size(); ++i) {
        path.clear();
        for (auto* node = &nodes[i]; node;) {
            // A parent outside the table has no state entry, so the chain counts as ended there.
            const int32_t index = animation.IndexOf(node);
            if (index < 0 || state[index] == 2)
                break;
            // With parents 0 to 1, 1 to 2 and 2 to 0, the walk from 0 has the path 0, 1, 2 when it
            // meets 0 again; path.back() is 2, so node 2 loses its parent and becomes the root.
            if (state[index] == 1) {
                loop = true;
                if (!cut)
                    return true;
                // HasParentLoop passes a const table, for which the assignment would not compile.
                if constexpr (!std::is_const_v<Nodes>)
                    nodes[path.back()].parent = nullptr;
                break;
            }
            state[index] = 1;
            path.push_back(static_cast<size_t>(index));
            node = node->parent;
        }
        // Marking the path as finished keeps a later walk that joins it from taking it for a loop,
        // and spares walking it again.
        for (size_t index : path)
            state[index] = 2;
    }
    return loop;
}

}  // namespace

bool Animation_::HasParentLoop() const
{
    return WalkParentChains(nodes, *this, false);
}

void Animation_::BreakParentLoops()
{
    WalkParentChains(nodes, *this, true);
}

void Animation_::FlagStaticNodes()
{
    // Whether the node or an ancestor moves, worked out once per node (-1: not yet known).
    std::vector<int8_t> moving(nodes.size(), -1);
    std::vector<size_t> path;
    for (size_t i = 0; i < nodes.size(); ++i) {
        path.clear();
        int8_t result = 0;
        for (const AnimationNode* node = &nodes[i]; node;) {
            const int32_t index = IndexOf(node);
            if (index < 0)
                break;
            // An ancestor settled by an earlier walk already includes its own ancestors, so the
            // walk can stop here.
            if (moving[index] >= 0) {
                result = moving[index];
                break;
            }
            path.push_back(static_cast<size_t>(index));
            if (Moves(*node)) {
                result = 1;
                break;
            }
            node = node->parent;
        }
        // Every node on the path moves when the first moving one is it or one of its ancestors.
        for (size_t index : path)
            moving[index] = result;
    }
    // EvaluateOne returns at once for a flagged node, so the flags are cleared before the
    // evaluation and set only after it.
    for (AnimationNode& node : nodes)
        node.isStatic = 0;
    // An unmoving node has only unmoving ancestors, so its matrices at time 0 hold for all times.
    // Its lastTime must not be 0 beforehand, or the cache test would skip it and leave the
    // identity.
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (!moving[i])
            EvaluateAnimationNode(&nodes[i], nullptr, 0.0f);
    }
    for (size_t i = 0; i < nodes.size(); ++i)
        nodes[i].isStatic = moving[i] ? 0 : 1;
}

int32_t Animation_::IndexOf(const AnimationNode* node) const
{
    if (!node || nodes.empty() || node < nodes.data() || node >= nodes.data() + nodes.size())
        return -1;
    return static_cast<int32_t>(node - nodes.data());
}

// The node must not be null. The returned pointer leads into the node itself, so a later
// evaluation at another time changes the matrix behind it.
const D3DXMATRIX* EvaluateAnimationNode(AnimationNode* node, AnimationSequence* sequence, float time)
{
    // Mirrors the time within the sequence: with start 2 and end 5, time 3 becomes 5 - (3 - 2) =
    // 4.
    if (sequence && sequence->reverse)
        time = sequence->end - (time - sequence->start);
    // The root first, so that every node finds its parent's local matrix at this time.
    AnimationNode* chain[16];
    // Chains of up to 16 nodes need no heap memory; the seventeenth node copies the first 16 here,
    // and the vector holds the whole chain from then on.
    std::vector<AnimationNode*> longChain;
    size_t depth = 0;
    for (AnimationNode* p = node; p; p = p->parent) {
        if (depth < 16) {
            chain[depth] = p;
        } else {
            if (longChain.empty())
                longChain.assign(chain, chain + 16);
            longChain.push_back(p);
        }
        ++depth;
    }
    AnimationNode* const* order = longChain.empty() ? chain : longChain.data();
    // The chain was gathered from the node upwards, so counting down from depth - 1 starts at the
    // root.
    for (size_t k = depth; k-- > 0;)
        EvaluateOne(*order[k], sequence, time);
    return &node->finalMatrix;
}

// The interface models use.

void AnimationAddRef(Animation_* animation)
{
    if (animation)
        ++animation->refCount;
}

// The count starts at 1 for the creator. The holder is nulled even when other references keep the
// animation alive.
void ReleaseAnimationRef(Animation_** animation)
{
    if (!animation)
        return;
    if (*animation && --(*animation)->refCount == 0)
        delete *animation;
    *animation = nullptr;
}

AnimationNode* AnimationGetPartTrack(Animation_* animation, int32_t sourceId)
{
    if (!animation || sourceId < 0 || static_cast<size_t>(sourceId) >= animation->partToNode.size())
        return nullptr;
    // A part without a node has -1 here, which gives null just as an unknown source id does.
    const int32_t node = animation->partToNode[sourceId];
    if (node < 0 || static_cast<size_t>(node) >= animation->nodes.size())
        return nullptr;
    return &animation->nodes[node];
}

AnimationSequence* AnimationGetSequence(Animation_* animation, int32_t variant)
{
    // Variant 0, every object's default, plays the tracks' own ranges; variant k plays sequence k-1.
    if (!animation || variant <= 0 || static_cast<size_t>(variant) > animation->sequences.size())
        return nullptr;
    return animation->sequences[variant - 1].get();
}

void AnimationGetNodeMatrix(AnimationNode* node, AnimationSequence* sequence, float time, D3DXMATRIX** matrix)
{
    // A null node still writes the output, so the caller never reads a stale pointer.
    if (!node) {
        if (matrix)
            *matrix = nullptr;
        return;
    }
    EvaluateAnimationNode(node, sequence, time);
    if (matrix)
        *matrix = &node->finalMatrix;
}

// The engine interface.

extern "C" HRESULT ReleaseAnimation(Animation_** animation)
{
    ReleaseAnimationRef(animation);
    return S_OK;
}

extern "C" HRESULT ModelSetAnimation(Model_* model, Animation_* animation)
{
    if (!model)
        return E_INVALIDARG;
    model->SetAnimation(animation);
    return S_OK;
}

extern "C" HRESULT ModelGetAnimation(Model_* model, Animation_** animation)
{
    if (!model || !animation)
        return E_INVALIDARG;
    *animation = model->m_animation;
    // The added reference belongs to the caller, who gives it back through ReleaseAnimation.
    AnimationAddRef(*animation);
    return S_OK;
}
