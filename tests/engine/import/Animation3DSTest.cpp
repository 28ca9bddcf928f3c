// The 3D Studio keyframer's nodes as an engine animation: times, range modes, rotations that add
// up from key to key, parents by node id, and the sequence over all keys.
#include "engine/import/Animation3DS.h"
#include "engine/import/Animation_.h"

#include <gtest/gtest.h>

#include <cmath>

namespace importtest {
namespace {

// Positions and scales pass three values, rotations four: an angle in radians, then the axis. The
// list must not be longer than the key's value array, since std::copy checks no bounds.
Key3DS MakeKey(uint32_t frame, std::initializer_list<float> value)
{
    Key3DS key;
    key.frame = frame;
    std::copy(value.begin(), value.end(), key.value);
    return key;
}

// Applies the translation as well, so callers who want the rotation alone subtract _41 and _42.
D3DXVECTOR3 Transform(const D3DXMATRIX& m, D3DXVECTOR3 p)
{
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &p, &m);
    return out;
}

TEST(Animation3DS, KeysBecomeTracksInSeconds)
{
    std::vector<Node3DS> nodes(3);
    nodes[0].nodeId = 10;
    // Each key is a quarter turn about z relative to the key before, not an absolute orientation.
    nodes[0].rotation.keys = {MakeKey(0, {float(M_PI) / 2, 0, 0, 1}), MakeKey(15, {float(M_PI) / 2, 0, 0, 1})};
    // Range mode 2 must come out as a cycle and the 3 on the second node's scale as a loop; the
    // rotation track, whose flags are not set, stays constant.
    nodes[0].position.flags = 2;
    nodes[0].position.keys = {MakeKey(5, {0, 0, 0}), MakeKey(20, {3, 0, 0})};
    nodes[0].position.keys[1].flags = kKey3DSTension | kKey3DSEaseTo;
    nodes[0].position.keys[1].tension = 0.5f;
    nodes[0].position.keys[1].easeTo = 0.9f;
    nodes[1].nodeId = 11;
    nodes[1].parentId = 10;
    nodes[1].scale.flags = 3;
    nodes[1].scale.keys = {MakeKey(30, {2, 2, 2})};
    nodes[2].nodeId = 12;
    nodes[2].parentId = 99;  // no such node
    // Part 0 belongs to node 1, part 1 to no node.
    const int32_t map[] = {1, -1};
    Animation_* animation = nullptr;
    ASSERT_EQ(S_OK, CreateAnimationFrom3DSKeyframes(nodes.data(), 3, map, 2, &animation));
    ASSERT_TRUE(animation);
    EXPECT_EQ(15.0f, animation->frameRate);
    EXPECT_EQ((std::vector<int32_t>{1, -1}), animation->partToNode);

    const AnimationNode& root = animation->nodes[0];
    ASSERT_TRUE(root.position);
    // At 15 frames a second the keys at frames 5 and 20 lie at 1/3 and 4/3 of a second.
    EXPECT_FLOAT_EQ(5.0f / 15.0f, root.position->storedStart);
    EXPECT_FLOAT_EQ(20.0f / 15.0f, root.position->storedEnd);
    EXPECT_EQ(uint32_t(kAnimationCycle), root.position->storedBefore);
    EXPECT_EQ(uint32_t(kAnimationCycle), root.position->storedAfter);
    EXPECT_EQ(0.5f, root.position->keys[1].tension);
    EXPECT_EQ(0.0f, root.position->keys[1].continuity);
    EXPECT_EQ(uint32_t(kAnimationLoop), animation->nodes[1].scale->storedAfter);
    EXPECT_EQ(uint32_t(kAnimationConstant), root.rotation->storedAfter);
    EXPECT_EQ(nullptr, root.scale);
    EXPECT_EQ(&animation->nodes[0], animation->nodes[1].parent);
    EXPECT_EQ(nullptr, animation->nodes[2].parent);
    EXPECT_TRUE(D3DXMatrixIsIdentity(&root.preMatrix));  // places no mesh

    // Each rotation key turns a further quarter: at frame 0 (1, 0, 0) has turned to (0, -1, 0), at
    // frame 15 to (-1, 0, 0).
    const AnimationKey& second = root.rotation->keys[1];
    // Two quarter turns add up to a half turn, whose quaternion has z = 1 or z = -1. Both signs
    // mean the same rotation, hence fabs; a single quarter would give about 0.707.
    EXPECT_NEAR(1.0f, std::fabs(second.value[2]), 1e-6f);
    AnimationNode* node = &animation->nodes[0];
    D3DXMATRIX* m = nullptr;
    AnimationGetNodeMatrix(node, nullptr, 0.0f, &m);
    const D3DXVECTOR3 first = Transform(*m, {1, 0, 0});
    // The node has a position track too; taking off the matrix's translation leaves the rotated
    // vector.
    EXPECT_NEAR(0.0f, first.x - m->_41, 1e-5f);
    EXPECT_NEAR(-1.0f, first.y - m->_42, 1e-5f);
    AnimationGetNodeMatrix(node, nullptr, 1.0f, &m);
    const D3DXVECTOR3 turned = Transform(*m, {1, 0, 0});
    EXPECT_NEAR(-1.0f, turned.x - m->_41, 1e-5f);
    EXPECT_NEAR(0.0f, turned.y - m->_42, 1e-5f);

    ASSERT_EQ(1u, animation->sequences.size());
    const AnimationSequence& sequence = *animation->sequences[0];
    EXPECT_EQ("3DS-Animation", sequence.name);
    EXPECT_EQ(0.0f, sequence.start);
    // The last key of all nodes counts: the second node's scale key at frame 30, 30 / 15 = 2
    // seconds.
    EXPECT_EQ(2.0f, sequence.end);  // frame 30
    EXPECT_EQ(1, sequence.flag);
    EXPECT_EQ(0, sequence.reverse);
    EXPECT_EQ(&animation->nodes[0], sequence.firstNode);
    EXPECT_EQ(3u, sequence.nodeCount);
    EXPECT_EQ(0, animation->nodes[1].isStatic);  // its parent moves
    EXPECT_EQ(1, animation->nodes[2].isStatic);  // nothing moves it
    ReleaseAnimation(&animation);

    EXPECT_EQ(E_INVALIDARG, CreateAnimationFrom3DSKeyframes(nodes.data(), 0, map, 2, &animation));
    EXPECT_EQ(E_INVALIDARG, CreateAnimationFrom3DSKeyframes(nodes.data(), 3, map, 2, nullptr));
}

TEST(Animation3DS, ParentsInACircleAreCut)
{
    std::vector<Node3DS> nodes(3);
    for (int i = 0; i < 3; ++i) {
        nodes[i].nodeId = static_cast<int16_t>(i);
        // The parents run 0 to 1, 1 to 2 and 2 back to 0.
        nodes[i].parentId = static_cast<int16_t>((i + 1) % 3);
        nodes[i].position.keys = {MakeKey(0, {1, 0, 0}), MakeKey(15, {2, 0, 0})};
    }
    Animation_* animation = nullptr;
    ASSERT_EQ(S_OK, CreateAnimationFrom3DSKeyframes(nodes.data(), 3, nullptr, 0, &animation));
    EXPECT_FALSE(animation->HasParentLoop());
    int roots = 0;
    for (const AnimationNode& node : animation->nodes)
        roots += node.parent == nullptr;
    // Exactly one link may be cut: no root would mean the circle is still there, more than one
    // that too much was taken apart.
    EXPECT_EQ(1, roots);
    D3DXMATRIX* m = nullptr;
    // One second is frame 15, the second key, where each node moves by 2. The sum also tells which
    // link was cut: without its own parent the first node would give 2, and with the second node's
    // link gone, 4.
    AnimationGetNodeMatrix(&animation->nodes[0], nullptr, 1.0f, &m);
    // The walk from the first node cuts the link that closes the circle (the third node's), so
    // the first node heads a chain of three moves of 2.
    EXPECT_NEAR(6.0f, m->_41, 1e-5f);
    ReleaseAnimation(&animation);
}

}  // namespace
}  // namespace importtest
