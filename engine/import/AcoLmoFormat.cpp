/*
 * Turns the bytes of an ACO or LMO file into a RawObject and from there into a model. ReadAcoFile
 * tests the head, the object's bounds and its checksum before it parses anything, then joins the
 * file's tagged blocks with those the object brought. Blocks point into the caller's data instead
 * of owning copies, so that data must outlive the RawObject.
 */
#include "engine/import/AcoLmoFormat.h"

#include "engine/core/EngineTrace.h"
#include "engine/core/ByteOrder.h"
#include "engine/import/FormatDetection.h"
#include "engine/import/ModelFileReaders.h"
#include "engine/import/ObjectBuilder.h"

#include <cstdio>

namespace {

constexpr uint32_t kBlockTableAt = 24;
constexpr uint32_t kBlockEntrySize = 16;
constexpr uint32_t kContinuedTable = 0xFFFFFFFFu;

bool Fail(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
    return false;
}

// The block table's entries: none when the first tag is 0; up to the last of the second to fourth
// entries with a tag; or, with the fourth tag 0xFFFFFFFF, the stated count, of which all but the
// first three stand at the continuation offset.
bool ReadBlockTable(const uint8_t* bytes, uint32_t size, std::vector<RawTaggedBlock>& blocks)
{
    // Has no bounds check of its own: the entry's first 12 bytes must lie inside the data.
    auto entryAt = [&](uint64_t at, uint32_t& tag, uint32_t& offset, uint32_t& length) {
        tag = LoadU32(bytes + at);
        offset = LoadU32(bytes + at + 4);
        length = LoadU32(bytes + at + 8);
    };
    if (LoadU32(bytes + kBlockTableAt) == 0)
        return true;
    uint64_t count = 0;
    uint64_t continuation = 0;
    // The fourth slot starts at 24 + 3 * 16 = 72, so in a continued table its offset and length
    // words, at 76 and 80, hold the continuation offset and the total count.
    if (LoadU32(bytes + kBlockTableAt + 3 * kBlockEntrySize) == kContinuedTable) {
        continuation = LoadU32(bytes + 76);
        count = LoadU32(bytes + 80);
        // Dividing the room left avoids a product that could overflow. With size 1000 and
        // continuation 900, 100 / 16 = 6 entries fit, so a count up to 9 passes.
        if (count > 3 && (continuation > size || (count - 3) > (size - continuation) / kBlockEntrySize))
            return false;
    } else {
        // An empty slot before a tagged one still counts: tags A, 0, C, 0 give a count of 3.
        count = 1;
        for (uint32_t i = 1; i < 4; ++i) {
            if (LoadU32(bytes + kBlockTableAt + i * kBlockEntrySize) != 0)
                count = i + 1;
        }
    }
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t at = i < 3 ? kBlockTableAt + i * kBlockEntrySize : continuation + (i - 3) * kBlockEntrySize;
        uint32_t tag, offset, length;
        entryAt(at, tag, offset, length);
        // A block outside the file carries nothing that could be read.
        if (offset > size || length > size - offset)
            continue;
        blocks.push_back({tag, bytes + offset, length});
    }
    return true;
}

}  // namespace

uint32_t AcoObjectChecksum(const uint8_t* object, uint32_t size)
{
    // Unsigned arithmetic, so a large object's sum wraps modulo 2^32.
    uint32_t sum = 0;
    for (uint32_t i = 0; i < size; ++i)
        sum += object[i];
    return sum;
}

bool ReadAcoFile(const void* data, uint32_t size, bool noSplit, RawObject& object, std::string* error)
{
    object = RawObject();
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (!IsAcoData(data, size))
        return Fail(error, "no ACO or LMO head");
    const uint32_t objectAt = LoadU32(bytes + 220);
    const uint32_t objectSize = LoadU32(bytes + 224);
    const uint32_t stored = LoadU32(bytes + 228);
    // The offset is tested first so that size - objectAt cannot wrap below zero.
    if (objectAt > size || objectSize > size - objectAt)
        return Fail(error, "the object lies outside the file");
    const uint32_t sum = AcoObjectChecksum(bytes + objectAt, objectSize);
    if (sum != stored && sum != stored - 1) {
        char text[96];
        std::snprintf(text, sizeof text, "BlobToACORObj: Wrong checksum=%x must be %x", sum, stored);
        EngineTrace(text);
        return Fail(error, text);
    }
    // Kept apart from the object until its payload is parsed, because the final order puts these
    // blocks first.
    std::vector<RawTaggedBlock> blocks;
    if (!ReadBlockTable(bytes, size, blocks))
        return Fail(error, "the block table runs past the file");
    if (!ReadObjectPayload(bytes + objectAt, objectSize, true, noSplit, object))
        return Fail(error, "the object does not parse");
    // The file's blocks and head come before what an embedded o2c object brought.
    blocks.insert(blocks.end(), object.blocks.begin(), object.blocks.end());
    object.blocks.swap(blocks);
    const uint32_t flags = LoadU32(bytes + 92);
    // Bits 3, 4 and 5 become options 0, 1 and 2: flags 0x28 gives 1, 0, 1.
    for (int i = 0; i < 3; ++i)
        object.options[i] = static_cast<uint8_t>((flags >> (3 + i)) & 1);
    object.optionWord = LoadU32(bytes + 108);
    return true;
}

// A file that cannot be read still answers S_OK, with *model null, so callers must test the model
// as well as the result.
HRESULT LoadAcoModel(const void* data, uint32_t size, bool noSplit, LoadRecord* record, Model_** model)
{
    if (!model)
        return E_INVALIDARG;
    *model = nullptr;
    RawObject object;
    if (!ReadAcoFile(data, size, noSplit, object))
        return S_OK;
    return BuildObjectModel(object, noSplit, record, model);
}
