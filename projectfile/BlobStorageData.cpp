// The codec's byte stream: bounded reads, appends, CRC-32 and bzip2.
#include "projectfile/CP3DCodec.h"

#include "projectfile/Bzip2Blocks.h"
#include "projectfile/ChunkBytes.h"
#include "projectfile/R3ECodecSettings.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

using BlobStorageData = CP3DCodec::BlobStorageData;

// A stream holds its bytes either as a view (m_view, with m_owner keeping the memory alive where
// there is one) or in m_data. An empty range becomes no view at all, so a non-null m_view means
// that there are bytes behind it.
BlobStorageData::BlobStorageData(const uint8_t* bytes, uint32_t n, std::shared_ptr<const ChunkBytes> owner)
    : m_view(n ? bytes : nullptr), m_viewSize(n ? n : 0), m_owner(n ? std::move(owner) : nullptr)
{
}

void BlobStorageData::MakeOwned()
{
    if (!m_view)
        return;
    // The copy comes before DropView, which may let go of the last reference to the viewed memory.
    m_data.assign(m_view, m_view + m_viewSize);
    DropView();
}

void BlobStorageData::DropView()
{
    m_view = nullptr;
    m_viewSize = 0;
    m_owner.reset();
}

bool BlobStorageData::Read(void* destination, uint32_t n)
{
    // Comparing n with what remains avoids a sum of position and n that could wrap in 32 bits. A
    // refused read moves nothing.
    if (n > Remaining())
        return false;
    if (n)
        std::memcpy(destination, Data() + m_position, n);
    m_position += n;
    return true;
}

bool BlobStorageData::Skip(uint32_t n)
{
    if (n > Remaining())
        return false;
    m_position += n;
    return true;
}

bool BlobStorageData::Seek(uint32_t offset)
{
    // The size itself is allowed: it is the position from which Append extends the stream.
    if (offset > Size())
        return false;
    m_position = offset;
    return true;
}

uint32_t BlobStorageData::ReadU32(uint32_t fallback)
{
    uint8_t b[4];
    if (!Read(b, 4))
        return fallback;
    // Least significant byte first: 01 02 00 00 gives 513. The top byte is widened to unsigned
    // before its shift, as a value from 0x80 up would not fit a signed int.
    return b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24;
}

uint8_t BlobStorageData::ReadByte(uint8_t fallback)
{
    uint8_t b;
    return Read(&b, 1) ? b : fallback;
}

float BlobStorageData::ReadFloat(float fallback)
{
    // Checked up front, because a fallback returned by ReadU32 could not be told from bits that
    // were read.
    if (Remaining() < 4)
        return fallback;
    const uint32_t bits = ReadU32(0);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

bool BlobStorageData::ReadString(std::string& out)
{
    const uint8_t* begin = Data() + m_position;
    const uint8_t* end = Data() + Size();
    const uint8_t* nul = std::find(begin, end, uint8_t(0));
    // Without a terminator before the end, neither out nor the position changes.
    if (nul == end)
        return false;
    out.assign(begin, nul);
    m_position = static_cast<uint32_t>(nul - Data()) + 1;
    return true;
}

bool BlobStorageData::TakeBytes(BlobStorageData& parent, uint32_t n)
{
    if (n > parent.Remaining())
        return false;
    const uint8_t* begin = parent.Data() + parent.m_position;
    // A part of a view shares the parent's memory and owner. A part of an owning stream is copied,
    // since the parent's vector may move its bytes when it grows.
    if (parent.m_view) {
        m_data.clear();
        m_view = n ? begin : nullptr;
        m_viewSize = n;
        m_owner = n ? parent.m_owner : nullptr;
    } else {
        DropView();
        m_data.assign(begin, begin + n);
    }
    m_position = 0;
    parent.m_position += n;
    return true;
}

BlobStorageData BlobStorageData::Kept() const
{
    // A view keeps its whole chunk in memory, so it is shared only if it covers at least half of
    // it: 600 bytes of 1000 are shared, 400 are copied. The doubling is done in 64 bits so that it
    // cannot wrap.
    if (m_view && m_owner && uint64_t(m_viewSize) * 2 >= m_owner->Size())
        return BlobStorageData(m_view, m_viewSize, m_owner);
    BlobStorageData copy;
    copy.m_data.assign(Data(), Data() + Size());
    return copy;
}

// The next n bytes as a stream of their own, without moving this one's position; n must not exceed
// what remains.
BlobStorageData BlobStorageData::Shared(uint32_t n) const
{
    if (m_view && m_owner)
        return BlobStorageData(m_view + m_position, n, m_owner);
    BlobStorageData copy;
    copy.m_data.assign(Data() + m_position, Data() + m_position + n);
    return copy;
}

// Writes at the position, over bytes already there, then moves to the end of the stream and not
// just past the written bytes: 4 bytes put at position 4 of 10 replace bytes 4 to 7 and leave the
// position at 10.
void BlobStorageData::Append(const void* bytes, uint32_t n)
{
    MakeOwned();
    const auto* from = static_cast<const uint8_t*>(bytes);
    if (m_position == m_data.size()) {
        // At the end, where the writer's streams stand: the bytes go in without a fill before.
        m_data.insert(m_data.end(), from, from + n);
    } else {
        if (m_data.size() < size_t(m_position) + n)
            m_data.resize(size_t(m_position) + n);
        if (n)
            std::memcpy(m_data.data() + m_position, from, n);
    }
    m_position = Size();
}

void BlobStorageData::AppendStream(const BlobStorageData& other)
{
    if (other.Size() == 0)
        return;
    // Appending to itself needs a copy first, as growing m_data or dropping the view would
    // invalidate the source.
    if (&other == this) {
        const std::vector<uint8_t> copy = Bytes();
        Append(copy.data(), uint32_t(copy.size()));
    } else {
        Append(other.Data(), other.Size());
    }
}

void BlobStorageData::AppendU32(uint32_t value)
{
    const uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    Append(b, 4);
}

void BlobStorageData::AppendByte(uint8_t value)
{
    Append(&value, 1);
}

void BlobStorageData::AppendFloat(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    AppendU32(bits);
}

void BlobStorageData::AppendString(const std::string& text)
{
    // The terminating zero is written too, as ReadString looks for it; a zero inside the text
    // would end that read early.
    Append(text.c_str(), static_cast<uint32_t>(text.size()) + 1);
}

void BlobStorageData::Reserve(size_t n)
{
    MakeOwned();
    if (n <= m_data.capacity())
        return;
    m_data.reserve(n);
    AdviseHugePages(m_data.data() + m_data.size(), m_data.capacity() - m_data.size());
}

void BlobStorageData::Clear()
{
    DropView();
    m_position = 0;
    m_data.clear();
}

uint32_t BlobStorageData::Crc32() const
{
    return static_cast<uint32_t>(crc32_z(crc32_z(0, Z_NULL, 0), Data(), Size()));
}

bool BlobStorageData::Compress(bool fastBlock)
{
    // The compressor's worst case stays below 1% plus 600 bytes.
    const double factor = static_cast<double>(1.01f);
    // Truncated to whole bytes: a size of 1000 gives 1609, as 1.01f lies slightly below 1.01.
    const unsigned int capacity =
        static_cast<unsigned int>(static_cast<double>(Size()) * factor + 600.0);
    std::vector<uint8_t> out;
    // The result goes to a separate buffer, so a failure leaves the stream as it was.
    if (!Bzip2Compress(Data(), Size(), fastBlock ? 1 : 9, capacity, R3ECodecThreads(), out))
        return false;
    DropView();
    m_data = std::move(out);
    m_position = Size();
    return true;
}

BlobStorageData::Decoded BlobStorageData::Decode(uint32_t rawSize)
{
    // The output grows with what actually comes out: a damaged raw size must not make the reader
    // take more memory than the stored bytes produce.
    std::shared_ptr<ChunkBytes> bytes;
    // This reads the stored bytes, so they are released only afterwards; if it throws for lack of
    // memory, the stream is unchanged.
    const Bzip2Decoded decoded =
        Bzip2Decompress(Data(), Size(), rawSize, R3EChunkMemoryLimit(), R3ECodecThreads(), bytes);
    // The swap gives the vector's memory back, where clear would keep its capacity.
    std::vector<uint8_t>().swap(m_data);
    DropView();
    m_position = 0;
    // Bytes that came out before the data ended short are kept as a view of the new chunk; past
    // the limit there are none and the stream is left empty.
    if (bytes) {
        m_view = bytes->Data();
        m_viewSize = static_cast<uint32_t>(bytes->Size());
        m_owner = std::move(bytes);
    }
    switch (decoded) {
    case Bzip2Decoded::Whole:
        return Decoded::Whole;
    case Bzip2Decoded::Short:
        return Decoded::Short;
    default:
        return Decoded::OverLimit;
    }
}

bool BlobStorageData::Decompress(uint32_t rawSize)
{
    // False also for a short result, though the stream then holds whatever was decoded in place of
    // the compressed bytes.
    return Decode(rawSize) == Decoded::Whole;
}
