// Keyframe animation: a hierarchy of nodes, each moved over time by up to three tracks (position,
// rotation as a quaternion, scale) and placed under its parent. Tracks are cubic Hermite curves
// whose tangents come from each key's tension, continuity and bias. A model binds each of its
// parts to a node through the part-to-node map and asks for the node's matrix at the object's
// animation time.
#pragma once

#include "d3dx8/D3DX8Math.h"
#include "engine/render/AnimationFunctions.h"
#include "engine/render/Model_.h"
#include "win32/kernel/Types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What a track does with times outside its range.
enum AnimationRangeMode : uint32_t {
    kAnimationConstant = 0,        // the value at the range boundary
    kAnimationCycle = 1,           // time wraps into the range
    kAnimationLoop = 2,            // wraps, and the last key blends across the seam into the first
    kAnimationPingPong = 3,        // wraps, every second repetition backwards
    kAnimationLinear = 4,          // the boundary value continued along the boundary tangent
    kAnimationRelativeRepeat = 5,  // wraps, each repetition adds (end - start) once more
};

// Any mode number a source gives that is not one of the above counts as constant.
uint32_t AnimationModeFromSource(uint32_t mode);

struct AnimationKey {
    float value[4] = {};  // the fourth is 0 for vector tracks
    float time = 0.0f;    // seconds
    float arrival[4] = {};    // used when a segment ends at this key
    float departure[4] = {};  // used when a segment starts at this key
    float tension = 0.0f;
    float continuity = 0.0f;
    float bias = 0.0f;
    uint8_t tangentsSet = 0;  // the tangents were given and are not recomputed
};

class AnimationSequence;

class AnimationTrack {
public:
    enum Kind : uint8_t { kVector = 0, kQuaternion = 1 };

    // Keys must be set (at least one) before Prepare.
    std::vector<AnimationKey> keys;
    uint8_t kind = kVector;
    float activeStart = 0.0f, activeEnd = 0.0f;
    float storedStart = 0.0f, storedEnd = 0.0f;
    uint32_t activeBefore = kAnimationConstant, activeAfter = kAnimationConstant;
    uint32_t storedBefore = kAnimationConstant, storedAfter = kAnimationConstant;
    float startValue[4] = {};  // at the active start
    float endValue[4] = {};    // at the active end
    // Tangents across the seam from the last key back to the first.
    float seamFirstArrival[4] = {}, seamFirstDeparture[4] = {};
    float seamLastArrival[4] = {}, seamLastDeparture[4] = {};

    // After the keys and the stored range are set: the active range takes the stored one, the
    // tangents are derived and the boundary values computed.
    void Prepare();
    // Derives the tangents of every key that has none given, and the seam tangents.
    void PrepareTangents();
    // The index of the last key not after t (0 before the first key, the last after the last).
    uint32_t FindKey(float t) const;
    // The track's value at time t (seconds).
    void Evaluate(float t, float out[4]) const;
    // The sequence's range and modes (the stored ones without a sequence) become the active ones.
    void SetActiveRange(const AnimationSequence* sequence);

private:
    void ComputeBoundaryValues();
    void Interpolate(uint32_t i, uint32_t j, float t, float period, const float* departure, const float* arrival,
                     float out[4]) const;
};

class AnimationNode {
public:
    AnimationNode();

    uint8_t isStatic = 0;  // neither the node nor an ancestor moves: the final matrix never changes
    alignas(16) D3DXMATRIX preMatrix;   // applied before the animated transform
    alignas(16) D3DXMATRIX postMatrix;  // applied after it
    float pivot[3] = {};                // the node's local origin
    std::unique_ptr<AnimationTrack> position;
    std::unique_ptr<AnimationTrack> scale;
    std::unique_ptr<AnimationTrack> rotation;
    AnimationNode* parent = nullptr;
    float lastTime = 0.0f;  // of the last evaluation; set by the reader to a time nothing asks for
    alignas(16) D3DXMATRIX finalMatrix;  // what AnimationGetNodeMatrix hands out
    alignas(16) D3DXMATRIX localMatrix;  // scale x rotation x translation, times the parent's
    AnimationSequence* lastSequence = nullptr;
};

class AnimationSequence {
public:
    std::string name;
    float start = 0.0f, end = 0.0f;
    uint32_t before = kAnimationConstant, after = kAnimationConstant;
    uint8_t flag = 0;  // stored, not interpreted
    uint8_t reverse = 0;
    AnimationNode* firstNode = nullptr;
    uint32_t nodeCount = 0;
    std::vector<uint32_t> words;  // stored, not interpreted
};

class Animation_ {
public:
    // Last-time marks of fresh nodes, values no evaluation asks for.
    static constexpr float kBlobFreshTime = 1e10f;
    static constexpr float kFreshTime = -1e10f;

    explicit Animation_(uint32_t nodeCount = 0);
    Animation_(const Animation_&) = delete;
    Animation_& operator=(const Animation_&) = delete;

    // True when following the parents from some node comes back to it.
    bool HasParentLoop() const;
    // Cuts the one link of every parent loop that closes it, so that every chain ends at a root.
    void BreakParentLoops();
    // After a source is read: nodes that neither move nor have a moving ancestor are evaluated
    // once at time 0 and flagged static; every other node is flagged not static.
    void FlagStaticNodes();
    // The node's index in the table, or -1 for null or a foreign node.
    int32_t IndexOf(const AnimationNode* node) const;

    float frameRate = 15.0f;
    int32_t refCount = 1;
    std::vector<AnimationNode> nodes;  // sized once: nodes point at each other
    std::vector<std::unique_ptr<AnimationSequence>> sequences;
    std::vector<int32_t> partToNode;  // index = a part's first source id; a node index or -1
};

// Evaluates a node and its ancestors at the time (seconds); the sequence (null: the tracks' own
// ranges) may reverse the time. Returns the node's final matrix.
const D3DXMATRIX* EvaluateAnimationNode(AnimationNode* node, AnimationSequence* sequence, float time);

extern "C" {
// Decrements the count of the animation the holder points at (destroyed at zero) and nulls the
// holder; no effect for a null holder. Always 0.
HRESULT ReleaseAnimation(Animation_** animation);
// The model drops its animation and takes this one (or none), binding its parts to the nodes.
HRESULT ModelSetAnimation(Model_* model, Animation_* animation);
// The model's animation with a reference added, or null.
HRESULT ModelGetAnimation(Model_* model, Animation_** animation);
}
