// The engine's animation blob written and read back, its exact layout, and damaged or cut blobs;
// the embedded animation block of o2c and ACO files read from a block made by hand.
#include "engine/import/AnimationBlob.h"
#include "engine/import/Animation_.h"
#include "engine/core/ByteOrder.h"
#include "engine/import/EmbeddedAnimation.h"
#include "engine/render/BackgroundBlob.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace importtest {
namespace {

struct AnimationDeleter {
    void operator()(Animation_* animation) const { ReleaseAnimation(&animation); }
};
using AnimationPtr = std::unique_ptr<Animation_, AnimationDeleter>;

AnimationKey MakeKey(float time, std::initializer_list<float> value, float tension = 0, float continuity = 0,
                     float bias = 0)
{
    AnimationKey key;
    key.time = time;
    std::copy(value.begin(), value.end(), key.value);
    key.tension = tension;
    key.continuity = continuity;
    key.bias = bias;
    return key;
}

std::unique_ptr<AnimationTrack> MakeTrack(uint8_t kind, std::vector<AnimationKey> keys, uint32_t before = 0,
                                          uint32_t after = 0)
{
    auto track = std::make_unique<AnimationTrack>();
    track->kind = kind;
    track->keys = std::move(keys);
    track->storedStart = track->keys.front().time;
    track->storedEnd = track->keys.back().time;
    track->storedBefore = before;
    track->storedAfter = after;
    track->Prepare();
    return track;
}

// Two nodes (the second under the first), tracks of both kinds, keys with and without spline
// values, two sequences and a part-to-node map.
AnimationPtr Sample()
{
    AnimationPtr animation(new Animation_(2));
    AnimationNode& root = animation->nodes[0];
    D3DXMatrixScaling(&root.preMatrix, 2, 2, 2);
    D3DXMatrixTranslation(&root.postMatrix, 1, 2, 3);
    root.pivot[0] = 0.5f;
    root.position = MakeTrack(AnimationTrack::kVector,
                              {MakeKey(0, {0, 0, 0}), MakeKey(1, {1, 2, 3}, 0.5f)}, kAnimationCycle, kAnimationLinear);
    root.rotation = MakeTrack(AnimationTrack::kQuaternion, {MakeKey(0, {0, 0, 0, 1}, 0, 0, -0.25f)});
    AnimationNode& child = animation->nodes[1];
    child.parent = &root;
    child.scale = MakeTrack(AnimationTrack::kVector,
                            {MakeKey(0, {1, 1, 1}), MakeKey(0.5f, {2, 2, 2}, 0, 0.75f), MakeKey(2, {1, 1, 1})});
    for (AnimationNode& node : animation->nodes)
        node.lastTime = Animation_::kFreshTime;

    auto walk = std::make_unique<AnimationSequence>();
    walk->name = "walk";
    walk->start = 0.5f;
    walk->end = 2.0f;
    walk->before = kAnimationPingPong;
    walk->after = kAnimationRelativeRepeat;
    walk->flag = 1;
    walk->reverse = 1;
    walk->firstNode = &child;
    walk->nodeCount = 1;
    walk->words = {7, 0xFFFFFFFF};
    animation->sequences.push_back(std::move(walk));
    auto all = std::make_unique<AnimationSequence>();
    all->firstNode = &root;
    all->nodeCount = 2;
    animation->sequences.push_back(std::move(all));
    animation->partToNode = {0, -1, 1};
    animation->FlagStaticNodes();
    return animation;
}

std::vector<uint8_t> Save(Animation_* animation)
{
    uint8_t* buffer = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(S_OK, AnimationSaveToBlob(animation, &buffer, &size));
    std::vector<uint8_t> bytes(buffer, buffer + size);
    FreeBackgroundBlob(&buffer);
    return bytes;
}

AnimationPtr Load(const std::vector<uint8_t>& bytes, HRESULT expected = S_OK, uint32_t* used = nullptr)
{
    // An exact-size copy, so that a read past the end is caught.
    const std::vector<uint8_t> copy(bytes);
    Animation_* animation = reinterpret_cast<Animation_*>(1);
    EXPECT_EQ(expected, CreateAnimationFromBlob(copy.empty() ? nullptr : copy.data(),
                                                static_cast<uint32_t>(copy.size()), &animation, used));
    if (expected != S_OK) {
        EXPECT_EQ(nullptr, animation);
    }
    return AnimationPtr(animation);
}

void ExpectSameTrack(const AnimationTrack* a, const AnimationTrack* b)
{
    ASSERT_EQ(a == nullptr, b == nullptr);
    if (!a)
        return;
    EXPECT_EQ(a->kind, b->kind);
    EXPECT_EQ(a->storedStart, b->storedStart);
    EXPECT_EQ(a->storedEnd, b->storedEnd);
    EXPECT_EQ(a->storedBefore, b->storedBefore);
    EXPECT_EQ(a->storedAfter, b->storedAfter);
    ASSERT_EQ(a->keys.size(), b->keys.size());
    for (size_t i = 0; i < a->keys.size(); ++i) {
        const AnimationKey& x = a->keys[i];
        const AnimationKey& y = b->keys[i];
        EXPECT_EQ(0, std::memcmp(x.value, y.value, sizeof x.value));
        EXPECT_EQ(x.time, y.time);
        EXPECT_EQ(x.tension, y.tension);
        EXPECT_EQ(x.continuity, y.continuity);
        EXPECT_EQ(x.bias, y.bias);
        // Tangents are derived again on reading.
        EXPECT_EQ(0, std::memcmp(x.arrival, y.arrival, sizeof x.arrival));
        EXPECT_EQ(0, std::memcmp(x.departure, y.departure, sizeof x.departure));
    }
}

TEST(AnimationBlob, WrittenLayoutAndReadBack)
{
    AnimationPtr original = Sample();
    const std::vector<uint8_t> blob = Save(original.get());
    // Head 28; root 148 + position (21 + 17 + 21) + rotation (21 + 25); child 148 + scale
    // (21 + 17 + 21 + 17); sequences 34 + 4 + 8 and 34; map 12.
    const uint32_t expectedSize = 28 + (148 + 59 + 46) + (148 + 76) + 46 + 34 + 12;
    ASSERT_EQ(expectedSize, blob.size());
    EXPECT_EQ(0, std::memcmp(blob.data(), "TLAN", 4));
    EXPECT_EQ(2u, LoadU32(&blob[4]));
    EXPECT_EQ(expectedSize, LoadU32(&blob[8]));
    EXPECT_EQ(2u, LoadU32(&blob[12]));
    EXPECT_EQ(2u, LoadU32(&blob[16]));
    EXPECT_EQ(3u, LoadU32(&blob[20]));
    EXPECT_EQ(0u, LoadU32(&blob[24]));
    EXPECT_EQ(2.0f, LoadF32(&blob[28]));        // pre-matrix row 1
    EXPECT_EQ(1.0f, LoadF32(&blob[28 + 112]));  // post-matrix row 4
    EXPECT_EQ(0.5f, LoadF32(&blob[28 + 128]));  // pivot x
    EXPECT_EQ(0x5u, LoadU32(&blob[28 + 140]));  // position and rotation
    const uint8_t* track = &blob[28 + 148];
    EXPECT_EQ(0, track[0]);
    EXPECT_EQ(1.0f, LoadF32(track + 5));
    EXPECT_EQ(uint32_t(kAnimationCycle), LoadU32(track + 9));
    EXPECT_EQ(uint32_t(kAnimationLinear), LoadU32(track + 13));
    EXPECT_EQ(2u, LoadU32(track + 17));
    EXPECT_EQ(0, track[21 + 16]);          // first key: no spline values
    EXPECT_EQ(1, track[21 + 17 + 16]);     // second key: tension
    EXPECT_EQ(0.5f, LoadF32(track + 21 + 17 + 17));
    const uint8_t* child = &blob[28 + 148 + 59 + 46];
    EXPECT_EQ(0xAu, LoadU32(child + 140));  // scale, and a parent
    EXPECT_EQ(0u, LoadU32(child + 144));
    const uint8_t* sequence = child + 148 + 76;
    EXPECT_EQ(4u, LoadU32(sequence));
    EXPECT_EQ(1, sequence[21]);
    EXPECT_EQ(1u, LoadU32(sequence + 22));  // first node: the child
    EXPECT_EQ(0, std::memcmp(sequence + 34, "walk", 4));
    EXPECT_EQ(0xFFFFFFFFu, LoadU32(sequence + 42));
    EXPECT_EQ(uint32_t(-1), LoadU32(&blob[expectedSize - 8]));

    uint32_t used = 0;
    AnimationPtr read = Load(blob, S_OK, &used);
    ASSERT_TRUE(read);
    EXPECT_EQ(expectedSize, used);
    EXPECT_EQ(15.0f, read->frameRate);
    EXPECT_EQ(1, read->refCount);
    ASSERT_EQ(2u, read->nodes.size());
    for (size_t i = 0; i < 2; ++i) {
        const AnimationNode& a = original->nodes[i];
        const AnimationNode& b = read->nodes[i];
        EXPECT_EQ(0, std::memcmp(&a.preMatrix, &b.preMatrix, sizeof(D3DXMATRIX)));
        EXPECT_EQ(0, std::memcmp(&a.postMatrix, &b.postMatrix, sizeof(D3DXMATRIX)));
        EXPECT_EQ(0, std::memcmp(a.pivot, b.pivot, sizeof a.pivot));
        EXPECT_EQ(original->IndexOf(a.parent), read->IndexOf(b.parent));
        EXPECT_EQ(a.isStatic, b.isStatic);
        ExpectSameTrack(a.position.get(), b.position.get());
        ExpectSameTrack(a.scale.get(), b.scale.get());
        ExpectSameTrack(a.rotation.get(), b.rotation.get());
    }
    ASSERT_EQ(2u, read->sequences.size());
    const AnimationSequence& walk = *read->sequences[0];
    EXPECT_EQ("walk", walk.name);
    EXPECT_EQ(0.5f, walk.start);
    EXPECT_EQ(2.0f, walk.end);
    EXPECT_EQ(uint32_t(kAnimationPingPong), walk.before);
    EXPECT_EQ(uint32_t(kAnimationRelativeRepeat), walk.after);
    EXPECT_EQ(1, walk.flag);
    EXPECT_EQ(1, walk.reverse);
    EXPECT_EQ(&read->nodes[1], walk.firstNode);
    EXPECT_EQ(1u, walk.nodeCount);
    EXPECT_EQ((std::vector<uint32_t>{7, 0xFFFFFFFF}), walk.words);
    EXPECT_EQ("", read->sequences[1]->name);
    EXPECT_EQ(&read->nodes[0], read->sequences[1]->firstNode);
    EXPECT_EQ((std::vector<int32_t>{0, -1, 1}), read->partToNode);

    // The same matrices at any time, with or without a sequence.
    for (float t : {0.0f, 0.3f, 1.7f, 5.0f}) {
        for (int s = 0; s < 2; ++s) {
            const D3DXMATRIX* a = EvaluateAnimationNode(&original->nodes[1], s ? original->sequences[0].get() : nullptr, t);
            const D3DXMATRIX* b = EvaluateAnimationNode(&read->nodes[1], s ? read->sequences[0].get() : nullptr, t);
            EXPECT_EQ(0, std::memcmp(a, b, sizeof(D3DXMATRIX))) << t;
        }
    }

    // Written again, the same bytes.
    EXPECT_EQ(blob, Save(read.get()));
    // Version 1 reads the same way; bytes after the blob's own count are not the blob's.
    std::vector<uint8_t> longer = blob;
    longer[4] = 1;
    longer.resize(blob.size() + 9, 0xEE);
    used = 0;
    EXPECT_TRUE(Load(longer, S_OK, &used));
    EXPECT_EQ(expectedSize, used);
}

TEST(AnimationBlob, EmptyAnimationAndArguments)
{
    Animation_ empty;
    const std::vector<uint8_t> blob = Save(&empty);
    ASSERT_EQ(28u, blob.size());
    AnimationPtr read = Load(blob);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->nodes.empty());

    uint8_t* buffer = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(E_INVALIDARG, AnimationSaveToBlob(nullptr, &buffer, &size));
    EXPECT_EQ(E_INVALIDARG, CreateAnimationFromBlob(blob.data(), 28, nullptr, nullptr));
    Animation_* animation = reinterpret_cast<Animation_*>(1);
    EXPECT_EQ(E_FAIL, CreateAnimationFromBlob(nullptr, 28, &animation, nullptr));
    EXPECT_EQ(nullptr, animation);
}

TEST(AnimationBlob, InvalidHeadsDamagedContentsAndCutBlobsFail)
{
    const std::vector<uint8_t> blob = Save(Sample().get());
    auto with = [&](size_t offset, uint32_t value) {
        std::vector<uint8_t> b = blob;
        StoreU32(&b[offset], value);
        return b;
    };
    const size_t root = 28, child = 28 + 148 + 59 + 46;
    const std::vector<std::vector<uint8_t>> damaged = {
        with(4, 3),                                    // version 3
        with(4, 0),                                    // version 0
        with(0, 0x4E414C55),                           // "ULAN"
        std::vector<uint8_t>(blob.begin(), blob.begin() + 27),  // 27 bytes
        with(8, uint32_t(blob.size() + 1)),            // longer than the data
        with(8, 27),                                   // shorter than a head
        with(12, 3),                                   // a node more than there is
        with(12, 0x10000000),                          // far more nodes than bytes
        with(16, 3),                                   // a sequence more
        with(20, 4),                                   // a map entry more
        with(child + 144, 2),                          // parent beyond the table
        with(root + 140, 0x5 | 0x8) /* parent 0: itself */,
        with(root + 148 + 17, 0),                      // a track without keys
        with(root + 148 + 17, 0x7FFFFFFF),             // keys beyond the data
        with(child + 148 + 76 + 22, 2),                // sequence's first node beyond the table
        with(child + 148 + 76, 0xFFFFFFF0),            // sequence name beyond the data
        with(child + 148 + 76 + 30, 0x40000000),       // sequence words beyond the data
    };
    for (size_t i = 0; i < damaged.size(); ++i) {
        SCOPED_TRACE(i);
        Load(damaged[i], E_FAIL);
    }
    std::vector<uint8_t> kind = blob;
    kind[root + 148] = 2;
    Load(kind, E_FAIL);

    // Cut anywhere, with the head's count cut too, the contents no longer fit.
    for (size_t n = 0; n < blob.size(); ++n) {
        std::vector<uint8_t> cut(blob.begin(), blob.begin() + n);
        if (n >= 12)
            StoreU32(&cut[8], static_cast<uint32_t>(n));
        Load(cut, E_FAIL);
    }
}

// A little-endian block of the given size, written at offsets.
class BlockBuilder {
public:
    explicit BlockBuilder(size_t size) : bytes(size, 0) {}
    void U32(size_t at, uint32_t v) { StoreU32(&bytes[at], v); }
    void U16(size_t at, uint16_t v) { StoreU16(&bytes[at], v); }
    void F32(size_t at, float v) { StoreF32(&bytes[at], v); }
    void F32s(size_t at, std::initializer_list<float> values)
    {
        for (float v : values) {
            F32(at, v);
            at += 4;
        }
    }
    std::vector<uint8_t> bytes;
};

// Two nodes at 30 frames per second: the first with a position and a rotation track, the second
// (under the first) with a scale track; one sequence; a map with an entry beyond the nodes.
BlockBuilder EmbeddedSample(uint32_t sequenceCount = 1)
{
    BlockBuilder b(1200);
    const size_t nodes = 108, node1 = nodes + 148 + 64, keys = 600, values = 800, sequences = 900, map = 1100;
    b.F32(60, 30.0f);
    b.U32(64, 2);
    b.U32(68, sequenceCount);
    b.U32(84, 3);
    b.U32(88, nodes);
    b.U32(92, sequences);
    b.U32(100, values);
    b.U32(104, map);
    // Root: pre-matrix all zero (taken as the identity), post-matrix a move up by 1.
    b.F32s(nodes + 64, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1});
    b.bytes[nodes + 128] = 0x3;
    b.F32s(nodes + 132, {1, 0, 0});
    b.U32(nodes + 144, uint32_t(-1));
    // Position: frames 0 and 30, cycling after.
    b.U32(nodes + 148, 2);
    b.U32(nodes + 152, 3);
    b.U32(nodes + 156, keys);
    b.F32s(nodes + 160, {0, 30});
    b.U32(nodes + 168, 0);
    b.U32(nodes + 172, 1);
    b.U32(keys, 0);
    b.F32(keys + 4, 0);
    b.U32(keys + 8, 0);
    b.U32(keys + 12, 3);
    b.F32(keys + 16, 30);
    b.U32(keys + 20, 0x1);
    b.F32(keys + 24, 0.5f);
    // Rotation: one key with explicit tangents; an unknown after-mode.
    b.U32(nodes + 180, 1);
    b.U32(nodes + 184, 4);
    b.U32(nodes + 188, keys + 28);
    b.U32(nodes + 204, 9);
    b.U32(keys + 28, 6);
    b.U32(keys + 36, 0x20);
    // Child: scale over frames 0 and 15; its first key carries two values that are skipped.
    b.bytes[node1 + 128] = 0x4;
    b.U32(node1 + 144, 0);
    b.U32(node1 + 148, 2);
    b.U32(node1 + 152, 3);
    b.U32(node1 + 156, keys + 40);
    b.F32s(node1 + 160, {0, 15});
    b.U32(keys + 40, 18);
    b.U32(keys + 48, 0x18);
    b.F32s(keys + 52, {99, 99});
    b.U32(keys + 60, 21);
    b.F32(keys + 64, 15);
    b.F32s(values, {0, 0, 0, 3, 0, 0, 0, 0, 0.6f, -0.8f, 1, 2, 3, 4, 5, 6, 7, 8, 1, 1, 1, 2, 2, 2});
    // Sequence "Run": frames 15 to 30, reversed, over the child only.
    std::memcpy(&b.bytes[sequences], "Run", 4);
    b.U32(sequences + 111, 1);
    b.U32(sequences + 115, 1);
    b.U32(sequences + 128, 1);
    b.F32s(sequences + 132, {15, 30});
    b.U16(sequences + 140, 2);
    b.U16(sequences + 142, 7);
    b.U32(sequences + 144, 0x7);
    b.U32(sequences + 148, 0xABCD);
    b.U32(map, 1);
    b.U32(map + 4, 2);
    b.U32(map + 8, 0);
    return b;
}

AnimationPtr LoadEmbedded(const std::vector<uint8_t>& bytes, bool expected = true)
{
    const std::vector<uint8_t> copy(bytes);
    Animation_* animation = reinterpret_cast<Animation_*>(1);
    EXPECT_EQ(expected, CreateAnimationFromEmbeddedBlock(copy.empty() ? nullptr : copy.data(),
                                                         static_cast<uint32_t>(copy.size()), &animation));
    if (!expected) {
        EXPECT_EQ(nullptr, animation);
    }
    return AnimationPtr(animation);
}

TEST(EmbeddedAnimation, ReadInSecondsWithEngineQuaternions)
{
    AnimationPtr animation = LoadEmbedded(EmbeddedSample().bytes);
    ASSERT_TRUE(animation);
    EXPECT_EQ(30.0f, animation->frameRate);
    ASSERT_EQ(2u, animation->nodes.size());
    const AnimationNode& root = animation->nodes[0];
    const AnimationNode& child = animation->nodes[1];
    EXPECT_TRUE(D3DXMatrixIsIdentity(&root.preMatrix));
    EXPECT_EQ(1.0f, root.postMatrix._43);
    EXPECT_EQ(1.0f, root.pivot[0]);
    EXPECT_EQ(nullptr, root.parent);
    EXPECT_EQ(&root, child.parent);
    EXPECT_TRUE(D3DXMatrixIsIdentity(&child.postMatrix));

    ASSERT_TRUE(root.position);
    const AnimationTrack& position = *root.position;
    EXPECT_EQ(1.0f, position.storedEnd);
    EXPECT_EQ(uint32_t(kAnimationCycle), position.storedAfter);
    ASSERT_EQ(2u, position.keys.size());
    EXPECT_EQ(1.0f, position.keys[1].time);
    EXPECT_EQ(3.0f, position.keys[1].value[0]);
    EXPECT_EQ(0.5f, position.keys[1].tension);

    ASSERT_TRUE(root.rotation);
    const AnimationKey& turn = root.rotation->keys.at(0);
    EXPECT_EQ(AnimationTrack::kQuaternion, root.rotation->kind);
    EXPECT_FLOAT_EQ(0.6f, turn.value[2]);
    EXPECT_FLOAT_EQ(0.8f, turn.value[3]);  // w turned
    EXPECT_EQ(1, turn.tangentsSet);
    EXPECT_EQ(3.0f, turn.arrival[2]);
    EXPECT_EQ(-4.0f, turn.arrival[3]);  // tangents turn with the value
    EXPECT_EQ(5.0f, turn.departure[0]);
    EXPECT_EQ(-8.0f, turn.departure[3]);
    EXPECT_EQ(uint32_t(kAnimationConstant), root.rotation->storedAfter);

    ASSERT_TRUE(child.scale);
    EXPECT_EQ(0.5f, child.scale->keys.at(1).time);
    EXPECT_EQ(1.0f, child.scale->keys[0].value[0]);
    EXPECT_EQ(0.0f, child.scale->keys[0].tension);
    EXPECT_EQ(2.0f, child.scale->keys[1].value[0]);

    ASSERT_EQ(1u, animation->sequences.size());
    const AnimationSequence& run = *animation->sequences[0];
    EXPECT_EQ("Run", run.name);
    EXPECT_EQ(0.5f, run.start);
    EXPECT_EQ(1.0f, run.end);
    EXPECT_EQ(uint32_t(kAnimationLoop), run.before);
    EXPECT_EQ(uint32_t(kAnimationConstant), run.after);
    EXPECT_EQ(1, run.flag);
    EXPECT_EQ(1, run.reverse);
    EXPECT_EQ(&child, run.firstNode);
    EXPECT_EQ(std::vector<uint32_t>{0xABCD}, run.words);
    EXPECT_EQ((std::vector<int32_t>{1, -1, 0}), animation->partToNode);
    EXPECT_EQ(0, root.isStatic);
    EXPECT_EQ(Animation_::kFreshTime, child.lastTime);

    // Halfway through the position track (0 to 3 in x; the second key's tension 0.5 halves its
    // arrival tangent to 0.75): 0.125 x 1.5 + 0.5 x 3 - 0.125 x 0.75 = 1.59375. The origin, moved
    // by the pivot to (-1, 0, 0), turns by the quaternion (0, 0, 0.6, 0.8) to (-0.28, -0.96, 0);
    // the post-matrix lifts it by 1.
    const D3DXMATRIX* m = EvaluateAnimationNode(&animation->nodes[0], nullptr, 0.5f);
    EXPECT_NEAR(1.31375f, m->_41, 1e-5f);
    EXPECT_NEAR(-0.96f, m->_42, 1e-5f);
    EXPECT_NEAR(1.0f, m->_43, 1e-5f);
}

TEST(EmbeddedAnimation, WithoutSequencesAndDamagedBlocks)
{
    AnimationPtr animation = LoadEmbedded(EmbeddedSample(0).bytes);
    ASSERT_TRUE(animation);
    ASSERT_EQ(1u, animation->sequences.size());  // one unnamed slot over all nodes
    EXPECT_EQ("", animation->sequences[0]->name);
    EXPECT_EQ(&animation->nodes[0], animation->sequences[0]->firstNode);
    EXPECT_EQ(2u, animation->sequences[0]->nodeCount);

    BlockBuilder rate = EmbeddedSample();
    rate.F32(60, 0.0f);
    animation = LoadEmbedded(rate.bytes);
    ASSERT_TRUE(animation);
    EXPECT_EQ(15.0f, animation->frameRate);
    EXPECT_EQ(2.0f, animation->nodes[0].position->keys[1].time);

    Animation_* none = nullptr;
    EXPECT_FALSE(CreateAnimationFromEmbeddedBlock(nullptr, 100, &none));
    const std::vector<uint8_t> bytes = EmbeddedSample().bytes;
    EXPECT_FALSE(CreateAnimationFromEmbeddedBlock(bytes.data(), 0, &none));
    EXPECT_FALSE(CreateAnimationFromEmbeddedBlock(bytes.data(), uint32_t(bytes.size()), nullptr));

    auto with = [](size_t at, uint32_t value) {
        BlockBuilder b = EmbeddedSample();
        b.U32(at, value);
        return b.bytes;
    };
    const std::vector<std::vector<uint8_t>> damaged = {
        with(64, 0),                // no nodes
        with(64, 0x01000000),       // more nodes than bytes
        with(88, 5000),             // nodes beyond the block
        with(108 + 148, 0),         // a track without keys
        with(108 + 148 + 8, 5000),  // keys beyond the block
        with(600 + 12, 0x40000000), // a value beyond the table
        with(108 + 144, 7),         // a parent beyond the nodes
        with(108 + 144, 1),         // root under its child: a loop
        with(900 + 128, 1000),      // words beyond the block
        with(84, 1000),             // map beyond the block
    };
    for (size_t i = 0; i < damaged.size(); ++i) {
        SCOPED_TRACE(i);
        LoadEmbedded(damaged[i], false);
    }
    BlockBuilder range = EmbeddedSample();
    range.U32(900 + 111, 2);  // a first node beyond the nodes
    LoadEmbedded(range.bytes, false);
    for (size_t n = 1; n < 1112; n += 3) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + n);
        LoadEmbedded(cut, false);
    }
}

}  // namespace
}  // namespace importtest
