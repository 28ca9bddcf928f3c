/*
 * Reads and writes the packed "TLAN" form of an animation. Saving first computes the exact size,
 * allocates one buffer and fills it in a single pass; loading walks the same order of head, nodes
 * with their tracks, sequences and part map. BlobSize, the write functions and the read functions
 * therefore describe one layout three times, and a change to any field must be made in all of
 * them. Pointers between nodes are stored as indices and resolved again on loading.
 */
#include "engine/import/AnimationBlob.h"

#include "engine/core/EngineArrays.h"
#include "engine/import/Animation_.h"
#include "engine/core/BlobReader.h"
#include "engine/core/BlobWriter.h"
#include "engine/core/ByteOrder.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Two matrices of 64 bytes, a pivot of 12, and the flag and parent words: 128 + 12 + 8 = 148.
constexpr uint32_t kNodeRecordSize = 148;
// The kind byte, two times, two modes and the key count: 1 + 8 + 8 + 4 = 21.
constexpr uint32_t kTrackHeadSize = 21;
// Name length 4, times 8, modes 8, two flag bytes, then first node, node count and word count 12,
// which makes 34. Name and words are extra.
constexpr uint32_t kSequenceRecordSize = 34;

// Bits of a node's flag word. They tell which tracks follow the record, and the order there is
// position, scale, rotation, not the order of the bits' use in other code.
constexpr uint32_t kHasPosition = 0x1;
constexpr uint32_t kHasScale = 0x2;
constexpr uint32_t kHasRotation = 0x4;
constexpr uint32_t kHasParent = 0x8;

// Bits of a key's mask byte: each set bit means one more float after the mask, in this order.
constexpr uint8_t kKeyTension = 0x1;
constexpr uint8_t kKeyContinuity = 0x2;
constexpr uint8_t kKeyBias = 0x4;

uint32_t ValueCount(uint8_t kind)
{
    return kind == AnimationTrack::kQuaternion ? 4 : 3;
}

void ReadMatrix(BlobReader& r, D3DXMATRIX& m)
{
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col)
            m.m[row][col] = r.F32();
    }
}

// Answers null for a damaged track and for one without keys. ReadNodes calls it only when the
// node's flags promise a track, so null fails the whole blob.
std::unique_ptr<AnimationTrack> ReadTrack(BlobReader& r)
{
    auto track = std::make_unique<AnimationTrack>();
    track->kind = r.U8();
    track->storedStart = r.F32();
    track->storedEnd = r.F32();
    // An unknown mode number is read as constant instead of failing the blob.
    track->storedBefore = AnimationModeFromSource(r.U32());
    track->storedAfter = AnimationModeFromSource(r.U32());
    const uint32_t keyCount = r.U32();
    if (!r.Ok() || track->kind > AnimationTrack::kQuaternion || keyCount == 0)
        return nullptr;
    const uint32_t values = ValueCount(track->kind);
    // The smallest key is its values, a time and a mask byte: 17 bytes for a vector, 21 for a
    // quaternion. Testing this before the resize keeps a damaged count from causing a huge
    // allocation.
    if (!r.NeedRecords(keyCount, 4 * values + 5))
        return nullptr;
    track->keys.resize(keyCount);
    for (AnimationKey& key : track->keys) {
        r.F32s(key.value, values);
        key.time = r.F32();
        const uint8_t mask = r.U8();
        // A value whose bit is clear is not in the blob, and the key keeps its default.
        if (mask & kKeyTension)
            key.tension = r.F32();
        if (mask & kKeyContinuity)
            key.continuity = r.F32();
        if (mask & kKeyBias)
            key.bias = r.F32();
    }
    // One test after the loop covers all the reads in it.
    if (!r.Ok())
        return nullptr;
    // Tangents are not in the blob, so they are derived here once all keys are in.
    track->Prepare();
    return track;
}

bool ReadNodes(BlobReader& r, Animation_& animation)
{
    const uint32_t count = static_cast<uint32_t>(animation.nodes.size());
    for (AnimationNode& node : animation.nodes) {
        ReadMatrix(r, node.preMatrix);
        ReadMatrix(r, node.postMatrix);
        r.F32s(node.pivot, 3);
        const uint32_t flags = r.U32();
        const uint32_t parent = r.U32();
        if (!r.Ok())
            return false;
        // Without the bit the parent word is ignored, which tells "no parent" from "parent 0". The
        // index may point to a later node, because the node array already has its full size. Loops
        // pass here and are caught after loading.
        if (flags & kHasParent) {
            if (parent >= count)
                return false;
            node.parent = &animation.nodes[parent];
        }
        // The three tracks follow one another without any marker, so this order must match
        // AnimationSaveToBlob.
        if ((flags & kHasPosition) && !(node.position = ReadTrack(r)))
            return false;
        if ((flags & kHasScale) && !(node.scale = ReadTrack(r)))
            return false;
        if ((flags & kHasRotation) && !(node.rotation = ReadTrack(r)))
            return false;
        node.lastTime = Animation_::kBlobFreshTime;
    }
    return true;
}

bool ReadSequences(BlobReader& r, Animation_& animation, uint32_t count)
{
    const uint32_t nodeCount = static_cast<uint32_t>(animation.nodes.size());
    animation.sequences.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        auto sequence = std::make_unique<AnimationSequence>();
        // The length comes first in the record, but the name itself follows the fixed part, with
        // the words after it.
        const uint32_t nameLength = r.U32();
        sequence->start = r.F32();
        sequence->end = r.F32();
        sequence->before = AnimationModeFromSource(r.U32());
        sequence->after = AnimationModeFromSource(r.U32());
        sequence->flag = r.U8();
        sequence->reverse = r.U8();
        const uint32_t firstNode = r.U32();
        sequence->nodeCount = r.U32();
        const uint32_t wordCount = r.U32();
        sequence->name = r.Text(nameLength);
        // Checked before the resize, so the count cannot ask for more words than the blob holds.
        if (!r.NeedRecords(wordCount, 4))
            return false;
        sequence->words.resize(wordCount);
        for (uint32_t& word : sequence->words)
            word = r.U32();
        if (!r.Ok())
            return false;
        // An animation without nodes stores index 0 for the missing first node.
        if (firstNode < nodeCount)
            sequence->firstNode = &animation.nodes[firstNode];
        else if (nodeCount != 0)
            return false;
        animation.sequences.push_back(std::move(sequence));
    }
    return true;
}

// Bytes of one track as stored.
uint64_t TrackSize(const AnimationTrack& track)
{
    uint64_t size = kTrackHeadSize;
    for (const AnimationKey& key : track.keys) {
        size += 4 * ValueCount(track.kind) + 5;
        // Uses the same non-zero tests as the mask in WriteTrack; if they differed, the computed
        // size would no longer match what is written. A vector key with only a tension takes 17 +
        // 4 = 21 bytes.
        size += 4 * ((key.tension != 0.0f) + (key.continuity != 0.0f) + (key.bias != 0.0f));
    }
    return size;
}

// Sums in 64 bits so that the caller can compare the total with UINT32_MAX before narrowing it.
uint64_t BlobSize(const Animation_& animation)
{
    uint64_t size = kAnimationBlobHeadSize;
    for (const AnimationNode& node : animation.nodes) {
        size += kNodeRecordSize;
        for (const AnimationTrack* track : {node.position.get(), node.scale.get(), node.rotation.get()}) {
            if (track)
                size += TrackSize(*track);
        }
    }
    for (const auto& sequence : animation.sequences)
        size += kSequenceRecordSize + sequence->name.size() + 4ull * sequence->words.size();
    return size + 4ull * animation.partToNode.size();
}

void WriteMatrix(BlobWriter& w, const D3DXMATRIX& m)
{
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col)
            w.F32(m.m[row][col]);
    }
}

// Writes the stored range and modes, not the active ones, so a sequence chosen with SetActiveRange
// does not change what is saved.
void WriteTrack(BlobWriter& w, const AnimationTrack& track)
{
    w.U8(track.kind);
    w.F32(track.storedStart);
    w.F32(track.storedEnd);
    w.U32(track.storedBefore);
    w.U32(track.storedAfter);
    w.U32(static_cast<uint32_t>(track.keys.size()));
    const uint32_t values = ValueCount(track.kind);
    for (const AnimationKey& key : track.keys) {
        for (uint32_t k = 0; k < values; ++k)
            w.F32(key.value[k]);
        w.F32(key.time);
        // A tension of 0.5 and a bias of 0.25 with no continuity give mask 0x5 and two floats
        // after it.
        const uint8_t mask = static_cast<uint8_t>((key.tension != 0.0f ? kKeyTension : 0) |
                                                  (key.continuity != 0.0f ? kKeyContinuity : 0) |
                                                  (key.bias != 0.0f ? kKeyBias : 0));
        w.U8(mask);
        if (mask & kKeyTension)
            w.F32(key.tension);
        if (mask & kKeyContinuity)
            w.F32(key.continuity);
        if (mask & kKeyBias)
            w.F32(key.bias);
    }
}

}  // namespace

bool IsAnimationBlob(const void* data, uint32_t size)
{
    // The size test must come before the loads, which read the first eight bytes.
    if (!data || size < kAnimationBlobHeadSize)
        return false;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    const uint32_t version = LoadU32(p + 4);
    return std::memcmp(p, "TLAN", 4) == 0 && (version == 1 || version == 2);
}

extern "C" HRESULT CreateAnimationFromBlob(const void* data, uint32_t size, Animation_** out, uint32_t* outSize)
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    if (!IsAnimationBlob(data, size))
        return E_FAIL;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    const uint32_t total = LoadU32(p + 8);
    // The blob's own byte count bounds every read: a reader that skips by it lands where the blob ends.
    if (total < kAnimationBlobHeadSize || total > size)
        return E_FAIL;
    BlobReader r(data, total);
    // Magic, version and total, already read through p above.
    r.Skip(12);
    const uint32_t nodeCount = r.U32();
    const uint32_t sequenceCount = r.U32();
    const uint32_t mapCount = r.U32();
    // The seventh head word is passed over; saving writes 0 there.
    r.U32();
    // Tested before the nodes are allocated, for the same reason as the key count in ReadTrack.
    if (!r.NeedRecords(nodeCount, kNodeRecordSize))
        return E_FAIL;

    // Owns the half-read animation, so each failure return below frees it.
    std::unique_ptr<Animation_> animation(new Animation_(nodeCount));
    // The order of the operands matters: each count is tested only after the part before it has
    // been consumed, and a failure stops the chain.
    if (!ReadNodes(r, *animation) || !r.NeedRecords(sequenceCount, kSequenceRecordSize) ||
        !ReadSequences(r, *animation, sequenceCount) || !r.NeedRecords(mapCount, 4))
        return E_FAIL;
    animation->partToNode.resize(mapCount);
    for (int32_t& entry : animation->partToNode)
        entry = r.I32();
    // A circle of parents is refused here, whereas the 3D Studio import breaks it and goes on.
    if (!r.Ok() || animation->HasParentLoop())
        return E_FAIL;
    // The blob has no field for the frame rate.
    animation->frameRate = 15.0f;
    animation->FlagStaticNodes();
    *out = animation.release();
    if (outSize)
        *outSize = total;
    return S_OK;
}

extern "C" HRESULT AnimationSaveToBlob(Animation_* animation, uint8_t** outBuffer, uint32_t* outSize)
{
    if (!animation || !outBuffer)
        return E_INVALIDARG;
    *outBuffer = nullptr;
    if (outSize)
        *outSize = 0;
    // The size is needed up front, both for the single allocation and for the total in the head.
    const uint64_t size = BlobSize(*animation);
    if (size > UINT32_MAX)
        return E_OUTOFMEMORY;
    uint8_t* buffer = AllocateEngineArrayOf<uint8_t>(static_cast<size_t>(size));
    if (!buffer)
        return E_OUTOFMEMORY;

    BlobWriter w(buffer, static_cast<size_t>(size));
    w.Bytes("TLAN", 4);
    w.U32(kAnimationBlobVersion);
    w.U32(static_cast<uint32_t>(size));
    w.U32(static_cast<uint32_t>(animation->nodes.size()));
    w.U32(static_cast<uint32_t>(animation->sequences.size()));
    w.U32(static_cast<uint32_t>(animation->partToNode.size()));
    w.U32(0);
    for (const AnimationNode& node : animation->nodes) {
        WriteMatrix(w, node.preMatrix);
        WriteMatrix(w, node.postMatrix);
        for (float v : node.pivot)
            w.F32(v);
        // A negative index stands for no parent. It is written as 0 with the parent bit clear, so
        // it reads back as none.
        const int32_t parent = animation->IndexOf(node.parent);
        w.U32((node.position ? kHasPosition : 0) | (node.scale ? kHasScale : 0) | (node.rotation ? kHasRotation : 0) |
              (parent >= 0 ? kHasParent : 0));
        w.U32(parent >= 0 ? static_cast<uint32_t>(parent) : 0);
        for (const AnimationTrack* track : {node.position.get(), node.scale.get(), node.rotation.get()}) {
            if (track)
                WriteTrack(w, *track);
        }
    }
    for (const auto& sequence : animation->sequences) {
        w.U32(static_cast<uint32_t>(sequence->name.size()));
        w.F32(sequence->start);
        w.F32(sequence->end);
        w.U32(sequence->before);
        w.U32(sequence->after);
        w.U8(sequence->flag);
        w.U8(sequence->reverse);
        const int32_t first = animation->IndexOf(sequence->firstNode);
        w.U32(first >= 0 ? static_cast<uint32_t>(first) : 0);
        w.U32(sequence->nodeCount);
        w.U32(static_cast<uint32_t>(sequence->words.size()));
        w.Bytes(sequence->name.data(), sequence->name.size());
        for (uint32_t word : sequence->words)
            w.U32(word);
    }
    // Negative entries keep their bit pattern and come back unchanged through I32.
    for (int32_t entry : animation->partToNode)
        w.U32(static_cast<uint32_t>(entry));

    *outBuffer = buffer;
    if (outSize)
        *outSize = static_cast<uint32_t>(size);
    return S_OK;
}
