/*
 * Builds an Animation_ from a block of keyframe data. CreateAnimationFromEmbeddedBlock reads the
 * header, then ReadNodes the node tree with its tracks, ReadSequences the named time ranges, and
 * last comes the map from parts to nodes. One BlobReader serves them all and ReadTrack moves it
 * far away, so each loop over variable-sized records keeps its own position and seeks there first.
 * Stored times are divided by the frame rate as they are read. A unique_ptr holds the animation
 * until every check has passed, so a failure frees it and leaves the caller's pointer null.
 */
#include "engine/import/EmbeddedAnimation.h"

#include "engine/import/Animation_.h"
#include "engine/core/BlobReader.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace {

constexpr float kDefaultFrameRate = 15.0f;
// Two matrices of 64 bytes, a flag byte with three bytes of padding, a 12-byte pivot and the
// parent index.
constexpr uint32_t kNodeHeadSize = 148;
// ReadTrack uses the first 28 bytes; the stride between heads is still 32.
constexpr uint32_t kTrackHeadSize = 32;
constexpr uint32_t kSequenceHeadSize = 148;
constexpr uint32_t kSequenceNameField = 111;

enum : uint8_t {
    kHasPosition = 0x1,
    kHasRotation = 0x2,
    kHasScale = 0x4,
};

// Each of the first five bits adds one float after the key's 12 fixed bytes, in the order of the
// bits. Flags 0x5 make a 20-byte key holding tension and bias. kKeyTangents adds nothing to the
// key itself; it says that tangents stand in the value table.
enum : uint32_t {
    kKeyTension = 0x1,
    kKeyContinuity = 0x2,
    kKeyBias = 0x4,
    kKeySkipped1 = 0x8,
    kKeySkipped2 = 0x10,
    kKeyTangents = 0x20,
};

enum : uint32_t {
    kSequenceFlag = 0x1,
    kSequenceReverse = 0x2,
    kSequenceNodeRange = 0x4,
};

struct Block {
    BlobReader& r;
    uint32_t valueTable;
    float frameRate;

    // n floats of the value table from the index; false when they lie outside the block.
    bool Values(uint64_t index, uint32_t n, float* out)
    {
        // The table offset is in bytes and the index in floats: index 10 of a table at 200 is read
        // from 240. This moves the shared reader, so callers must save their place first.
        const uint64_t offset = valueTable + 4 * index;
        if (index > UINT32_MAX || offset > SIZE_MAX || !r.Seek(static_cast<size_t>(offset)) || !r.Need(4ull * n))
            return false;
        r.F32s(out, n);
        return r.Ok();
    }
};

void ReadMatrixOrIdentity(BlobReader& r, D3DXMATRIX& m)
{
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col)
            m.m[row][col] = r.F32();
    }
    // A zero in the last element marks a matrix to be replaced by identity. All sixteen floats
    // have been read by then, so the fields after it are still found.
    if (m.m[3][3] == 0.0f)
        D3DXMatrixIdentity(&m);
}

// Negating w turns a unit quaternion into the opposite rotation, and the result is scaled to
// length one: (0, 0, 3, 4) becomes (0, 0, 0.6, -0.8). An all-zero quaternion is left alone to
// avoid dividing by zero.
void ToEngineQuaternion(float q[4])
{
    q[3] = -q[3];
    const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (length > 0.0f) {
        for (int k = 0; k < 4; ++k)
            q[k] /= length;
    }
}

// The track whose 32-byte head starts at the offset.
std::unique_ptr<AnimationTrack> ReadTrack(Block& block, size_t head, uint8_t kind)
{
    BlobReader& r = block.r;
    if (!r.Seek(head))
        return nullptr;
    const uint32_t keyCount = r.U32();
    const uint32_t stride = r.U32();
    const uint32_t keysOffset = r.U32();
    auto track = std::make_unique<AnimationTrack>();
    track->kind = kind;
    track->storedStart = r.F32() / block.frameRate;
    track->storedEnd = r.F32() / block.frameRate;
    track->storedBefore = AnimationModeFromSource(r.U32());
    track->storedAfter = AnimationModeFromSource(r.U32());
    // Twelve bytes is the smallest possible key, so this bounds keyCount before the array is sized
    // from it.
    if (!r.Ok() || keyCount == 0 || !r.Seek(keysOffset) || !r.NeedRecords(keyCount, 12))
        return nullptr;
    const uint32_t values = kind == AnimationTrack::kQuaternion ? 4 : 3;
    track->keys.resize(keyCount);
    size_t position = keysOffset;
    for (AnimationKey& key : track->keys) {
        if (!r.Seek(position))
            return nullptr;
        const uint32_t valueIndex = r.U32();
        key.time = r.F32() / block.frameRate;
        const uint32_t flags = r.U32();
        if (flags & kKeyTension)
            key.tension = r.F32();
        if (flags & kKeyContinuity)
            key.continuity = r.F32();
        if (flags & kKeyBias)
            key.bias = r.F32();
        // Unused, but it must be read to reach the next key.
        if (flags & kKeySkipped1)
            r.F32();
        if (flags & kKeySkipped2)
            r.F32();
        if (!r.Ok())
            return nullptr;
        // Fetching values moves the reader into the value table, so the start of the next key is
        // noted first.
        position = r.Position();
        if (!block.Values(valueIndex, values, key.value))
            return nullptr;
        // The stride counts floats. With value index 10 and stride 4, the arrival tangent starts
        // at 14 and the departure tangent at 18.
        if (flags & kKeyTangents) {
            if (!block.Values(uint64_t(valueIndex) + stride, values, key.arrival) ||
                !block.Values(uint64_t(valueIndex) + 2ull * stride, values, key.departure))
                return nullptr;
            key.tangentsSet = 1;
        }
        if (kind == AnimationTrack::kQuaternion) {
            ToEngineQuaternion(key.value);
            // The tangents are the value curve's slopes: they turn with it.
            key.arrival[3] = -key.arrival[3];
            key.departure[3] = -key.departure[3];
        }
    }
    track->Prepare();
    return track;
}

bool ReadNodes(Block& block, Animation_& animation, uint32_t offset)
{
    BlobReader& r = block.r;
    const uint32_t count = static_cast<uint32_t>(animation.nodes.size());
    size_t position = offset;
    for (AnimationNode& node : animation.nodes) {
        if (!r.Seek(position) || !r.Need(kNodeHeadSize))
            return false;
        ReadMatrixOrIdentity(r, node.preMatrix);
        ReadMatrixOrIdentity(r, node.postMatrix);
        const uint8_t flags = r.U8();
        r.Skip(3);
        r.F32s(node.pivot, 3);
        const int32_t parent = r.I32();
        if (!r.Ok())
            return false;
        // A negative index means no parent. The node array already has its full length, so a
        // parent may come later in the file, but the array must not be reallocated once these
        // pointers are taken.
        if (parent >= 0) {
            if (static_cast<uint32_t>(parent) >= count)
                return false;
            node.parent = &animation.nodes[parent];
        }
        node.lastTime = Animation_::kFreshTime;
        size_t head = position + kNodeHeadSize;
        struct Slot {
            uint8_t bit;
            std::unique_ptr<AnimationTrack>* track;
            uint8_t kind;
        };
        const Slot slots[] = {{kHasPosition, &node.position, AnimationTrack::kVector},
                              {kHasRotation, &node.rotation, AnimationTrack::kQuaternion},
                              {kHasScale, &node.scale, AnimationTrack::kVector}};
        // Track heads follow the node head in this order, and an absent track takes no room: a
        // node with position and scale only spans 148 + 2 * 32 = 212 bytes.
        for (const Slot& slot : slots) {
            if (!(flags & slot.bit))
                continue;
            if (!(*slot.track = ReadTrack(block, head, slot.kind)))
                return false;
            head += kTrackHeadSize;
        }
        position = head;
    }
    return true;
}

bool ReadSequences(Block& block, Animation_& animation, uint32_t count, uint32_t offset)
{
    BlobReader& r = block.r;
    const uint32_t nodeCount = static_cast<uint32_t>(animation.nodes.size());
    if (count == 0)
        return true;
    // Only a lower bound, as each sequence is followed by its own words: one with three words
    // takes 160 bytes.
    if (!r.Seek(offset) || !r.NeedRecords(count, kSequenceHeadSize))
        return false;
    size_t position = offset;
    for (uint32_t i = 0; i < count; ++i) {
        if (!r.Seek(position) || !r.Need(kSequenceHeadSize))
            return false;
        auto sequence = std::make_unique<AnimationSequence>();
        const std::string field = r.Text(kSequenceNameField);
        // A name that fills the field without a NUL is kept whole, since substr then gets npos.
        sequence->name = field.substr(0, field.find('\0'));
        const int32_t firstNode = r.I32();
        const uint32_t rangeCount = r.U32();
        // The name and two integers end at byte 119; the next field starts at 128.
        r.Skip(128 - 119);
        const uint32_t wordCount = r.U32();
        sequence->start = r.F32() / block.frameRate;
        sequence->end = r.F32() / block.frameRate;
        sequence->before = AnimationModeFromSource(r.U16());
        sequence->after = AnimationModeFromSource(r.U16());
        const uint32_t flags = r.U32();
        if (!r.NeedRecords(wordCount, 4))
            return false;
        sequence->words.resize(wordCount);
        for (uint32_t& word : sequence->words)
            word = r.U32();
        if (!r.Ok())
            return false;
        position = r.Position();
        sequence->flag = (flags & kSequenceFlag) ? 1 : 0;
        sequence->reverse = (flags & kSequenceReverse) ? 1 : 0;
        if (flags & kSequenceNodeRange) {
            if (firstNode < 0 || static_cast<uint32_t>(firstNode) >= nodeCount)
                return false;
            sequence->firstNode = &animation.nodes[firstNode];
            sequence->nodeCount = rangeCount;
        } else {
            // Without the flag the sequence covers all nodes, and the stored first node is not
            // looked at.
            sequence->firstNode = &animation.nodes[0];
            sequence->nodeCount = nodeCount;
        }
        animation.sequences.push_back(std::move(sequence));
    }
    return true;
}

}  // namespace

bool CreateAnimationFromEmbeddedBlock(const void* data, uint32_t size, Animation_** out)
{
    if (!out)
        return false;
    *out = nullptr;
    if (!data || size == 0)
        return false;
    BlobReader r(data, size);
    // None of the header values is used before the r.Ok() test below.
    r.Seek(60);
    float frameRate = r.F32();
    const uint32_t nodeCount = r.U32();
    const uint32_t sequenceCount = r.U32();
    r.Seek(84);
    const uint32_t mapCount = r.U32();
    const uint32_t nodesOffset = r.U32();
    const uint32_t sequencesOffset = r.U32();
    r.Seek(100);
    const uint32_t valueTable = r.U32();
    const uint32_t mapOffset = r.U32();
    // A node takes at least its head, so a block of 1480 bytes can hold no more than 10. This caps
    // the allocation made from nodeCount.
    if (!r.Ok() || nodeCount == 0 || nodeCount > size / kNodeHeadSize)
        return false;
    // Stored times are divided by this rate, so it must not be zero.
    if (frameRate == 0.0f)
        frameRate = kDefaultFrameRate;

    std::unique_ptr<Animation_> animation(new Animation_(nodeCount));
    animation->frameRate = frameRate;
    Block block{r, valueTable, frameRate};
    if (!ReadNodes(block, *animation, nodesOffset) ||
        !ReadSequences(block, *animation, sequenceCount, sequencesOffset))
        return false;
    // Gives a block without sequences one that spans all nodes, so a finished animation has at
    // least one.
    if (animation->sequences.empty()) {
        auto sequence = std::make_unique<AnimationSequence>();
        sequence->firstNode = &animation->nodes[0];
        sequence->nodeCount = nodeCount;
        animation->sequences.push_back(std::move(sequence));
    }
    if (mapCount != 0 && (!r.Seek(mapOffset) || !r.NeedRecords(mapCount, 4)))
        return false;
    animation->partToNode.resize(mapCount);
    for (int32_t& entry : animation->partToNode) {
        entry = r.I32();
        // A part mapped to a node that does not exist is marked -1 instead of failing the whole
        // block.
        if (entry >= 0 && static_cast<uint32_t>(entry) >= nodeCount)
            entry = -1;
    }
    // The range check on parent indices does not stop a node from being its own ancestor, so loops
    // are looked for once all links are set.
    if (!r.Ok() || animation->HasParentLoop())
        return false;
    animation->FlagStaticNodes();
    *out = animation.release();
    return true;
}
