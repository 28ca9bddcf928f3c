// The codec's byte stream: bounded reads, appends, CRC-32 and bzip2.
#include "projectfile/CP3DCodec.h"

#include <bzlib.h>
#include <crypto++/crc.h>

#include <algorithm>
#include <cstring>

using BlobStorageData = CP3DCodec::BlobStorageData;

bool BlobStorageData::Read(void* destination, uint32_t n)
{
    if (n > Remaining())
        return false;
    if (n)
        std::memcpy(destination, m_data.data() + m_position, n);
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
    return b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24;
}

uint8_t BlobStorageData::ReadByte(uint8_t fallback)
{
    uint8_t b;
    return Read(&b, 1) ? b : fallback;
}

float BlobStorageData::ReadFloat(float fallback)
{
    if (Remaining() < 4)
        return fallback;
    const uint32_t bits = ReadU32(0);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

bool BlobStorageData::ReadString(std::string& out)
{
    const auto begin = m_data.begin() + m_position;
    const auto nul = std::find(begin, m_data.end(), uint8_t(0));
    if (nul == m_data.end())
        return false;
    out.assign(begin, nul);
    m_position = static_cast<uint32_t>(nul - m_data.begin()) + 1;
    return true;
}

bool BlobStorageData::TakeBytes(BlobStorageData& parent, uint32_t n)
{
    if (n > parent.Remaining())
        return false;
    const auto begin = parent.m_data.begin() + parent.m_position;
    m_data.assign(begin, begin + n);
    m_position = 0;
    parent.m_position += n;
    return true;
}

void BlobStorageData::Append(const void* bytes, uint32_t n)
{
    if (m_data.size() < size_t(m_position) + n)
        m_data.resize(size_t(m_position) + n);
    if (n)
        std::memcpy(m_data.data() + m_position, bytes, n);
    m_position = Size();
}

void BlobStorageData::AppendStream(const BlobStorageData& other)
{
    if (!other.m_data.empty())
        Append(other.m_data.data(), other.Size());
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
    Append(text.c_str(), static_cast<uint32_t>(text.size()) + 1);
}

void BlobStorageData::Clear()
{
    m_position = 0;
    m_data.clear();
}

uint32_t BlobStorageData::Crc32() const
{
    CryptoPP::CRC32 crc;
    crc.Update(m_data.data(), m_data.size());
    uint8_t digest[4];
    crc.Final(digest);
    return digest[0] | digest[1] << 8 | digest[2] << 16 | uint32_t(digest[3]) << 24;
}

bool BlobStorageData::Compress(bool fastBlock)
{
    // The compressor's worst case stays below 1% plus 600 bytes.
    const double factor = static_cast<double>(1.01f);
    unsigned int capacity = static_cast<unsigned int>(static_cast<double>(m_data.size()) * factor + 600.0);
    std::vector<uint8_t> out(capacity);
    const int result = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &capacity,
                                                reinterpret_cast<char*>(m_data.data()),
                                                static_cast<unsigned int>(m_data.size()), fastBlock ? 1 : 9, 0, 0);
    if (result != BZ_OK)
        return false;
    out.resize(capacity);
    m_data = std::move(out);
    m_position = Size();
    return true;
}

bool BlobStorageData::Decompress(uint32_t rawSize)
{
    std::vector<uint8_t> out;
    if (rawSize == 0 || m_data.empty()) {
        m_data.clear();
        m_position = 0;
        return rawSize == 0;
    }
    bz_stream stream = {};
    if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK)
        return false;
    stream.next_in = reinterpret_cast<char*>(m_data.data());
    stream.avail_in = Size();
    // The output grows with what actually comes out: a damaged raw size must not make the reader
    // allocate more than the stored bytes can produce.
    size_t produced = 0;
    int result = BZ_OK;
    while (produced < rawSize && result == BZ_OK) {
        const size_t step = std::min<size_t>(rawSize - produced, std::max<size_t>(out.size(), 1 << 16));
        out.resize(produced + step);
        stream.next_out = reinterpret_cast<char*>(out.data() + produced);
        stream.avail_out = static_cast<unsigned int>(step);
        result = BZ2_bzDecompress(&stream);
        produced = out.size() - stream.avail_out;
        if (result == BZ_OK && stream.avail_in == 0 && stream.avail_out != 0)
            break;  // the input ended without an end-of-stream mark
    }
    BZ2_bzDecompressEnd(&stream);
    out.resize(produced);
    m_data = std::move(out);
    m_position = 0;
    return produced == rawSize;
}
