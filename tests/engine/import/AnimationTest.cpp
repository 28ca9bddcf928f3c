// Keyframe tracks and node matrices against values worked out by hand, and the animation handle's
// reference counting.
#include "engine/import/Animation_.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <utility>

namespace importtest {
namespace {

using Key = std::pair<float, float>;  // time, value

std::unique_ptr<AnimationTrack> ScalarTrack(std::initializer_list<Key> keys, uint32_t before = kAnimationConstant,
                                            uint32_t after = kAnimationConstant)
{
    auto track = std::make_unique<AnimationTrack>();
    for (const Key& k : keys) {
        AnimationKey key;
        key.time = k.first;
        key.value[0] = k.second;
        track->keys.push_back(key);
    }
    track->storedStart = track->keys.front().time;
    track->storedEnd = track->keys.back().time;
    track->storedBefore = before;
    track->storedAfter = after;
    track->Prepare();
    return track;
}

float At(const AnimationTrack& track, float t)
{
    float value[4];
    track.Evaluate(t, value);
    return value[0];
}

// The two-key track 0 s -> 0, 1 s -> 10 with default spline values: both inner tangents are 5, so
// at u the value is 10 (3u^2 - 2u^3) + 5 (u^3 - 2u^2 + u) + 5 (u^3 - u^2).
constexpr float kAtQuarter = 2.03125f;
constexpr float kAtThreeQuarters = 7.96875f;

TEST(AnimationTrack, TwoKeysInsideAndOutsideTheirRange)
{
    struct Case {
        uint32_t before, after;
        float time, expected;
    } cases[] = {
        {kAnimationConstant, kAnimationConstant, 0.5f, 5.0f},
        {kAnimationConstant, kAnimationConstant, 0.25f, kAtQuarter},
        {kAnimationConstant, kAnimationConstant, 2.0f, 10.0f},
        {kAnimationConstant, kAnimationConstant, -1.0f, 0.0f},
        {kAnimationConstant, kAnimationCycle, 1.25f, kAtQuarter},
        {kAnimationConstant, kAnimationCycle, 3.25f, kAtQuarter},
        {kAnimationConstant, kAnimationPingPong, 1.25f, kAtThreeQuarters},
        {kAnimationConstant, kAnimationPingPong, 2.25f, kAtQuarter},
        {kAnimationConstant, kAnimationRelativeRepeat, 1.25f, kAtQuarter + 10.0f},
        {kAnimationConstant, kAnimationRelativeRepeat, 2.25f, kAtQuarter + 20.0f},
        {kAnimationRelativeRepeat, kAnimationConstant, -0.75f, kAtQuarter - 10.0f},
        {kAnimationCycle, kAnimationConstant, -0.75f, kAtQuarter},
        {kAnimationConstant, kAnimationLinear, 2.0f, 15.0f},  // 10 + 1 s x the last key's arrival 5
        {kAnimationLinear, kAnimationConstant, -1.0f, -5.0f},
        {9, 9, 2.0f, 10.0f},  // unknown modes are constant
    };
    for (const Case& c : cases) {
        auto track = ScalarTrack({{0.0f, 0.0f}, {1.0f, 10.0f}}, AnimationModeFromSource(c.before),
                                 AnimationModeFromSource(c.after));
        EXPECT_NEAR(c.expected, At(*track, c.time), 1e-4f)
            << "modes " << c.before << "/" << c.after << " at " << c.time;
    }
}

TEST(AnimationTrack, SingleKeysEqualTimesAndSplineValues)
{
    auto single = ScalarTrack({{2.0f, 7.0f}}, kAnimationCycle, kAnimationLinear);
    for (float t : {-5.0f, 0.0f, 2.0f, 100.0f})
        EXPECT_EQ(7.0f, At(*single, t));

    // Two keys at the same time: the curve arrives at the earlier one and leaves from the later.
    auto same = ScalarTrack({{0.0f, 0.0f}, {1.0f, 4.0f}, {1.0f, 8.0f}, {2.0f, 12.0f}});
    EXPECT_EQ(4.0f, At(*same, 0.999999f));
    EXPECT_EQ(8.0f, At(*same, 1.0f));
    // A segment of no length (the seam of a loop whose keys span the range) holds its first key.
    auto seam = ScalarTrack({{0.0f, 0.0f}, {1.0f, 10.0f}}, kAnimationLoop, kAnimationLoop);
    EXPECT_EQ(10.0f, At(*seam, 1.0f));

    // Tension 1 flattens the tangents: the curve eases in and out with no overshoot.
    auto tense = std::make_unique<AnimationTrack>();
    for (float t : {0.0f, 1.0f}) {
        AnimationKey key;
        key.time = t;
        key.value[0] = 10.0f * t;
        key.tension = 1.0f;
        tense->keys.push_back(key);
    }
    tense->storedEnd = 1.0f;
    tense->Prepare();
    EXPECT_EQ(0.0f, tense->keys[1].arrival[0]);
    EXPECT_NEAR(10.0f * (3 * 0.0625f - 2 * 0.015625f), At(*tense, 0.25f), 1e-5f);

    // Continuity -1 and bias 1 on the middle key of 0, 10, 4 (differences 10 and -6):
    // arrival = (1)(2)(2)/2 x 10 + 0 = 20, departure = (1)(0)(2)/2 x 10 + 0 = 0.
    auto shaped = std::make_unique<AnimationTrack>();
    for (int i = 0; i < 3; ++i) {
        AnimationKey key;
        key.time = float(i);
        key.value[0] = i == 1 ? 10.0f : i == 2 ? 4.0f : 0.0f;
        if (i == 1) {
            key.continuity = -1.0f;
            key.bias = 1.0f;
        }
        shaped->keys.push_back(key);
    }
    shaped->storedEnd = 2.0f;
    shaped->Prepare();
    EXPECT_FLOAT_EQ(20.0f, shaped->keys[1].arrival[0]);
    EXPECT_FLOAT_EQ(0.0f, shaped->keys[1].departure[0]);
}

TEST(AnimationTrack, FindKeyBisects)
{
    auto track = ScalarTrack({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}});
    const std::pair<float, uint32_t> cases[] = {{-1.0f, 0}, {0.0f, 0}, {0.5f, 0}, {1.0f, 1}, {2.99f, 2},
                                                {3.0f, 3},  {4.0f, 4}, {9.0f, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(c.second, track->FindKey(c.first)) << c.first;
}

TEST(AnimationTrack, LoopBlendsAcrossTheSeam)
{
    // Keys 0, 10, 4 over 0..2 s. Across the seam the first key leaves with
    // 0.5 (0 - 4) + 0.5 (10 - 0) = 3 instead of its own 5, so at 0.5 s the value is
    // 0.5 x 0 + 0.125 x 3 + 0.5 x 10 - 0.125 x 2 = 5.125 (the middle key arrives with 2).
    auto loop = ScalarTrack({{0.0f, 0.0f}, {1.0f, 10.0f}, {2.0f, 4.0f}}, kAnimationLoop, kAnimationLoop);
    EXPECT_NEAR(5.125f, At(*loop, 0.5f), 1e-5f);
    EXPECT_NEAR(5.125f, At(*loop, 2.5f), 1e-5f);
    EXPECT_NEAR(5.125f, At(*loop, -1.5f), 1e-5f);
    auto cycle = ScalarTrack({{0.0f, 0.0f}, {1.0f, 10.0f}, {2.0f, 4.0f}}, kAnimationCycle, kAnimationCycle);
    EXPECT_NEAR(5.375f, At(*cycle, 2.5f), 1e-5f);

    // A range longer than the keys: after the last key the curve runs back to the first.
    auto wide = ScalarTrack({{0.0f, 0.0f}, {1.0f, 10.0f}}, kAnimationLoop, kAnimationLoop);
    wide->storedEnd = 2.0f;
    wide->Prepare();
    EXPECT_NEAR(5.0f, At(*wide, 1.5f), 1e-5f);  // halfway from 10 back to 0; both seam tangents are 0
    EXPECT_NEAR(0.0f, At(*wide, 2.0f), 1e-5f);
}

TEST(AnimationTrack, QuaternionsBlendAsHermiteCurvesAndAreNormalised)
{
    auto track = std::make_unique<AnimationTrack>();
    track->kind = AnimationTrack::kQuaternion;
    const D3DXVECTOR3 z(0, 0, 1);
    D3DXQUATERNION q0, q1;
    D3DXQuaternionIdentity(&q0);
    D3DXQuaternionRotationAxis(&q1, &z, float(M_PI) / 2);
    for (const auto& [t, q] : {std::pair{0.0f, q0}, std::pair{1.0f, q1}}) {
        AnimationKey key;
        key.time = t;
        std::copy(&q.x, &q.x + 4, key.value);
        track->keys.push_back(key);
    }
    track->storedEnd = 1.0f;
    track->Prepare();
    float q[4];
    track->Evaluate(0.25f, q);
    EXPECT_NEAR(1.0f, std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]), 1e-6f);
    // 0.796875 q0 + 0.203125 q1 before normalising: a turn of 17.37 degrees, where a spherical
    // blend would give 22.5.
    const float degrees = 2.0f * std::atan2(q[2], q[3]) * 180.0f / float(M_PI);
    EXPECT_NEAR(17.37f, degrees, 0.01f);
    EXPECT_EQ(0.0f, q[0]);
    EXPECT_EQ(0.0f, q[1]);
}

D3DXVECTOR3 Transform(const D3DXMATRIX& m, D3DXVECTOR3 p)
{
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &p, &m);
    return out;
}

void ExpectPoint(const D3DXVECTOR3& expected, const D3DXVECTOR3& actual)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-5f);
    EXPECT_NEAR(expected.y, actual.y, 1e-5f);
    EXPECT_NEAR(expected.z, actual.z, 1e-5f);
}

std::unique_ptr<AnimationTrack> VectorTrack(std::initializer_list<std::pair<float, D3DXVECTOR3>> keys)
{
    auto track = std::make_unique<AnimationTrack>();
    for (const auto& [t, v] : keys) {
        AnimationKey key;
        key.time = t;
        key.value[0] = v.x;
        key.value[1] = v.y;
        key.value[2] = v.z;
        track->keys.push_back(key);
    }
    track->storedStart = track->keys.front().time;
    track->storedEnd = track->keys.back().time;
    track->Prepare();
    return track;
}

TEST(AnimationNode, ScaleRotateMoveThenPivotPreAndPostMatrices)
{
    Animation_ animation(1);
    AnimationNode& node = animation.nodes[0];
    node.scale = VectorTrack({{0.0f, {2, 1, 1}}});
    auto rotation = std::make_unique<AnimationTrack>();
    rotation->kind = AnimationTrack::kQuaternion;
    AnimationKey key;
    const D3DXVECTOR3 z(0, 0, 1);
    D3DXQUATERNION q;
    D3DXQuaternionRotationAxis(&q, &z, float(M_PI) / 2);
    std::copy(&q.x, &q.x + 4, key.value);
    rotation->keys.push_back(key);
    rotation->Prepare();
    node.rotation = std::move(rotation);
    node.position = VectorTrack({{0.0f, {0, 0, 1}}});
    node.lastTime = Animation_::kFreshTime;

    D3DXMATRIX* m = nullptr;
    AnimationGetNodeMatrix(&node, nullptr, 0.0f, &m);
    ASSERT_EQ(&node.finalMatrix, m);
    // (1, 0, 0) scaled to (2, 0, 0), turned a quarter about z to (0, 2, 0), moved up by 1.
    ExpectPoint({0, 2, 1}, Transform(*m, {1, 0, 0}));

    // The pivot is taken off first; pre before, post after everything.
    node.pivot[0] = 1.0f;
    D3DXMatrixScaling(&node.preMatrix, 2, 2, 2);
    D3DXMatrixTranslation(&node.postMatrix, 0, 0, 5);
    node.lastTime = Animation_::kFreshTime;
    AnimationGetNodeMatrix(&node, nullptr, 0.0f, &m);
    // (1, 1, 1) -> pre (2, 2, 2) -> pivot (1, 2, 2) -> scale (2, 2, 2) -> turn (-2, 2, 2)
    // -> move (-2, 2, 3) -> post (-2, 2, 8).
    ExpectPoint({-2, 2, 8}, Transform(*m, {1, 1, 1}));
}

TEST(AnimationNode, ChildrenFollowTheirParentsAndStaticNodesAreFlagged)
{
    Animation_ animation(4);
    AnimationNode& parent = animation.nodes[0];
    AnimationNode& child = animation.nodes[1];
    AnimationNode& still = animation.nodes[2];
    AnimationNode& stillChild = animation.nodes[3];
    parent.position = VectorTrack({{0.0f, {0, 0, 0}}, {1.0f, {10, 0, 0}}});
    child.position = VectorTrack({{0.0f, {0, 1, 0}}});
    child.parent = &parent;
    still.position = VectorTrack({{3.0f, {0, 0, 7}}});
    stillChild.scale = VectorTrack({{0.0f, {2, 2, 2}}});
    stillChild.parent = &still;
    for (AnimationNode& node : animation.nodes)
        node.lastTime = Animation_::kFreshTime;
    ASSERT_FALSE(animation.HasParentLoop());
    animation.FlagStaticNodes();

    EXPECT_EQ(0, parent.isStatic);
    EXPECT_EQ(0, child.isStatic);  // its own tracks have one key, but its parent moves
    EXPECT_EQ(1, still.isStatic);
    EXPECT_EQ(1, stillChild.isStatic);
    ExpectPoint({2, 2, 9}, Transform(stillChild.finalMatrix, {1, 1, 1}));

    D3DXMATRIX* m = nullptr;
    AnimationGetNodeMatrix(&child, nullptr, 0.5f, &m);
    ExpectPoint({5, 1, 0}, Transform(*m, {0, 0, 0}));
    EXPECT_EQ(0.5f, parent.lastTime);
    AnimationGetNodeMatrix(&child, nullptr, 1.0f, &m);
    ExpectPoint({10, 1, 0}, Transform(*m, {0, 0, 0}));
    // A static node keeps its matrix at any time.
    AnimationGetNodeMatrix(&stillChild, nullptr, 42.0f, &m);
    ExpectPoint({2, 2, 9}, Transform(*m, {1, 1, 1}));

    // Parents that come back to a node are a loop.
    still.parent = &stillChild;
    EXPECT_TRUE(animation.HasParentLoop());
}

TEST(AnimationNode, SequencesReplaceRangesAndMayReverseTime)
{
    Animation_ animation(1);
    AnimationNode& node = animation.nodes[0];
    node.position = VectorTrack({{0.0f, {0, 0, 0}}, {1.0f, {10, 0, 0}}});
    node.lastTime = Animation_::kFreshTime;
    animation.FlagStaticNodes();
    AnimationSequence cycle;
    cycle.start = 0.0f;
    cycle.end = 1.0f;
    cycle.after = kAnimationCycle;
    AnimationSequence reverse = cycle;
    reverse.after = kAnimationConstant;
    reverse.reverse = 1;

    auto x = [&](AnimationSequence* sequence, float t) {
        return EvaluateAnimationNode(&node, sequence, t)->_41;
    };
    EXPECT_NEAR(kAtQuarter, x(&cycle, 1.25f), 1e-4f);
    EXPECT_NEAR(10.0f, x(nullptr, 1.25f), 1e-4f);  // back to the track's own range and modes
    EXPECT_NEAR(kAtThreeQuarters, x(&reverse, 0.25f), 1e-4f);
    EXPECT_NEAR(0.0f, x(&reverse, 1.0f), 1e-4f);

    // A sequence with an empty range holds the start.
    AnimationSequence empty;
    empty.start = empty.end = 0.5f;
    EXPECT_NEAR(5.0f, x(&empty, 3.0f), 1e-3f);
}

TEST(AnimationHandle, ReferencesAndPartNodes)
{
    auto* animation = new Animation_(2);
    animation->partToNode = {1, -1, 5, 0};
    EXPECT_EQ(&animation->nodes[1], AnimationGetPartTrack(animation, 0));
    EXPECT_EQ(nullptr, AnimationGetPartTrack(animation, 1));
    EXPECT_EQ(nullptr, AnimationGetPartTrack(animation, 2));  // beyond the node table
    EXPECT_EQ(&animation->nodes[0], AnimationGetPartTrack(animation, 3));
    EXPECT_EQ(nullptr, AnimationGetPartTrack(animation, 4));
    EXPECT_EQ(nullptr, AnimationGetPartTrack(animation, -1));

    animation->sequences.push_back(std::make_unique<AnimationSequence>());
    EXPECT_EQ(nullptr, AnimationGetSequence(animation, 0));
    EXPECT_EQ(animation->sequences[0].get(), AnimationGetSequence(animation, 1));
    EXPECT_EQ(nullptr, AnimationGetSequence(animation, 2));

    auto* model = new Model_();
    EXPECT_EQ(E_INVALIDARG, ModelSetAnimation(nullptr, animation));
    EXPECT_EQ(S_OK, ModelSetAnimation(model, animation));
    EXPECT_EQ(2, animation->refCount);
    Animation_* got = nullptr;
    EXPECT_EQ(E_INVALIDARG, ModelGetAnimation(model, nullptr));
    EXPECT_EQ(S_OK, ModelGetAnimation(model, &got));
    EXPECT_EQ(animation, got);
    EXPECT_EQ(3, animation->refCount);
    EXPECT_EQ(S_OK, ReleaseAnimation(&got));
    EXPECT_EQ(nullptr, got);
    EXPECT_EQ(S_OK, ReleaseAnimation(nullptr));
    Animation_* held = animation;
    EXPECT_EQ(S_OK, ReleaseAnimation(&held));
    EXPECT_EQ(1, animation->refCount);  // the model's
    EXPECT_EQ(S_OK, ModelSetAnimation(model, nullptr));  // the last reference: destroyed
    EXPECT_EQ(S_OK, ModelGetAnimation(model, &got));
    EXPECT_EQ(nullptr, got);
    model->Release();
}

}  // namespace
}  // namespace importtest
