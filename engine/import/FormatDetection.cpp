/*
 * Decides from the leading bytes which format some data has, adding checks of stated sizes where a
 * format offers them. DetectModelFileFormat runs the tests one after another and returns at the
 * first match; nothing is kept between calls. The tests guard their own reads, so the container
 * layouts rely on them for the minimum head size. The o2c test alone looks behind the head,
 * inflating the start of the payload when needed. Gzip data has its own test and is not among the
 * detected formats.
 */
#include "engine/import/FormatDetection.h"

#include "engine/core/ByteOrder.h"
#include "engine/import/InflateBlock.h"
#include "engine/import/VrmlImporter.h"

#include <cstring>
#include <vector>

namespace {

const uint8_t* Bytes(const void* data)
{
    return static_cast<const uint8_t*>(data);
}

// Checks the pointer and the length before comparing, so a test that needs nothing but a magic can
// pass its arguments straight on.
bool StartsWith(const void* data, uint32_t size, const char* magic, uint32_t length)
{
    return data && size >= length && std::memcmp(data, magic, length) == 0;
}

constexpr uint32_t kO2cHeadSize = 20;
constexpr uint32_t kO2cObjectHeadSize = 40;

// The first 40 bytes of an o2c payload, stored or inflated; false when the file cannot give them.
bool ReadO2cPayloadHead(const uint8_t* bytes, uint32_t size, uint8_t head[kO2cObjectHeadSize])
{
    const uint32_t offset = LoadU32(bytes + 8);
    const uint32_t compression = LoadU32(bytes + 12);
    const uint32_t payloadSize = LoadU32(bytes + 16);
    // Refusing an offset at or beyond the end keeps size - offset from wrapping in both branches
    // below.
    if (payloadSize < kO2cObjectHeadSize || offset >= size)
        return false;
    if (compression == 0) {
        if (size - offset < kO2cObjectHeadSize)
            return false;
        std::memcpy(head, bytes + offset, kO2cObjectHeadSize);
        return true;
    }
    if (compression != 1)
        return false;
    std::vector<uint8_t> inflated;
    // The inflated size is checked as well as the result, since the copy below reads exactly 40
    // bytes and a short stream may give fewer.
    if (!InflateBlock(bytes + offset, size - offset, kO2cObjectHeadSize, DeflateWrapping::Zlib, inflated) ||
        inflated.size() != kO2cObjectHeadSize)
        return false;
    std::memcpy(head, inflated.data(), kO2cObjectHeadSize);
    return true;
}

}  // namespace

bool IsTL3DData(const void* data, uint32_t size)
{
    // LayOutTL3DContainer reads words at 8, 12 and 16 without a check of its own, which is why 20
    // bytes are required here.
    return size >= 20 && StartsWith(data, size, "TL3D", 4);
}

bool IsT3DDData(const void* data, uint32_t size)
{
    return size >= 20 && (StartsWith(data, size, "T3DD", 4) || StartsWith(data, size, "T3dD", 4));
}

bool IsDo3dData(const void* data, uint32_t size)
{
    return StartsWith(data, size, "DO3D", 4);
}

bool IsDirectXData(const void* data, uint32_t size)
{
    return StartsWith(data, size, "xof ", 4);
}

bool Is3DSData(const void* data, uint32_t size)
{
    if (!data || size < 6)
        return false;
    const uint16_t id = LoadU16(Bytes(data));
    // The word after the id must not exceed the data, so a file cut short is refused: a stated
    // 1000 with 900 bytes present does not match. Extra bytes at the end are accepted.
    return (id == 0x4D4D || id == 0xC23D) && LoadU32(Bytes(data) + 2) <= size;
}

bool IsO2cData(const void* data, uint32_t size)
{
    // The order of the tests matters: at least 20 bytes are known to be there before the word at 4
    // is read, and ReadO2cPayloadHead reads words up to byte 19 unchecked.
    if (!StartsWith(data, size, "o2c!", 4) || size < kO2cHeadSize || LoadU32(Bytes(data) + 4) != 0)
        return false;
    uint8_t head[kO2cObjectHeadSize];
    return ReadO2cPayloadHead(Bytes(data), size, head) && std::memcmp(head, "O2C1", 4) == 0 &&
           LoadU32(head + 8) == 1;
}

bool IsAcoData(const void* data, uint32_t size)
{
    if (!data || size < 256)
        return false;
    static const char* const kTags[] = {"ACO V1.0", "ACO V1.1", "LMO V1.0", "LMO V1.1"};
    for (const char* tag : kTags) {
        // The tag begins at the second byte; the first may hold any value.
        if (std::memcmp(Bytes(data) + 1, tag, 8) == 0)
            return true;
    }
    return false;
}

bool IsChunkedObjectData(const void* data, uint32_t size)
{
    // LayOutChunkedObjectContainer subtracts 48 from the size without testing it, so this minimum
    // must not shrink.
    return data && size >= 48 && LoadU32(Bytes(data)) == 0xA7B6C5D4u && LoadU32(Bytes(data) + 4) == 0;
}

bool IsGzipData(const void* data, uint32_t size)
{
    return StartsWith(data, size, "\x1F\x8B", 2);
}

std::optional<GzipContent> ReadGzipContent(const void* data, uint32_t size)
{
    if (!IsGzipData(data, size))
        return std::nullopt;
    static constexpr char kVrml97Header[] = "#VRML V2.0 utf8";
    std::vector<uint8_t> head;
    GzipContent content;
    // sizeof counts the closing NUL, hence the - 1: 15 leading bytes are asked for, enough for
    // both header tests below.
    content.whole = InflatesToItsEnd(Bytes(data), size, DeflateWrapping::Gzip, sizeof kVrml97Header - 1, head);
    content.vrml = IsVrmlData(head.data(), static_cast<uint32_t>(head.size()));
    // A short stream can leave fewer than 15 bytes in head, so its size is compared before its
    // bytes.
    content.vrml97 = head.size() == sizeof kVrml97Header - 1 && std::memcmp(head.data(), kVrml97Header, head.size()) == 0;
    return content;
}

ModelFileFormat DetectModelFileFormat(const void* data, uint32_t size)
{
    if (IsTL3DData(data, size))
        return ModelFileFormat::TL3D;
    if (IsT3DDData(data, size))
        return ModelFileFormat::T3DD;
    if (IsDo3dData(data, size))
        return ModelFileFormat::DO3D;
    if (IsDirectXData(data, size))
        return ModelFileFormat::DirectX;
    if (Is3DSData(data, size))
        return ModelFileFormat::Studio3DS;
    if (IsVrmlData(data, size))
        return ModelFileFormat::VRML;
    // The further format slot has no test that matches.
    if (IsO2cData(data, size))
        return ModelFileFormat::O2C;
    if (IsAcoData(data, size))
        return ModelFileFormat::ACO;
    if (IsChunkedObjectData(data, size))
        return ModelFileFormat::ChunkedObject;
    return ModelFileFormat::None;
}
