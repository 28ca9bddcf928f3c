// Reads little-endian fields from a byte range without ever passing its end: a read that does
// not fit fails, returns zero and leaves the reader failed, so that a caller may read a whole
// record and test once. Every stored record of the engine is read through it.
#pragma once

#include "engine/core/ByteOrder.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

class BlobReader {
public:
    BlobReader(const void* data, size_t size) : m_data(static_cast<const uint8_t*>(data)), m_size(data ? size : 0) {}

    bool Ok() const { return m_ok; }
    size_t Position() const { return m_position; }
    size_t Remaining() const { return m_ok ? m_size - m_position : 0; }
    // Fails the reader (for contents found to be wrong).
    void Fail() { m_ok = false; }

    // Whether n more bytes are there; fails the reader when not.
    bool Need(size_t n)
    {
        if (m_ok && n <= m_size - m_position)
            return true;
        m_ok = false;
        return false;
    }
    // Whether count records of the size are there, without overflow; fails the reader when not.
    bool NeedRecords(uint64_t count, uint64_t recordSize)
    {
        if (m_ok && (recordSize == 0 || count <= (m_size - m_position) / recordSize))
            return true;
        m_ok = false;
        return false;
    }
    // Moves to an offset within the range.
    bool Seek(size_t offset)
    {
        if (!m_ok || offset > m_size)
            return m_ok = false;
        m_position = offset;
        return true;
    }
    bool Skip(size_t n)
    {
        if (!Need(n))
            return false;
        m_position += n;
        return true;
    }

    // The next n bytes in place, or null (and a failed reader) when they are not all there.
    const uint8_t* Take(size_t n)
    {
        if (!Need(n))
            return nullptr;
        const uint8_t* p = m_data + m_position;
        m_position += n;
        return p;
    }

    uint8_t U8() { return Need(1) ? m_data[m_position++] : 0; }
    uint16_t U16() { return Need(2) ? Advance(LoadU16(m_data + m_position), 2) : 0; }
    uint32_t U32() { return Need(4) ? Advance(LoadU32(m_data + m_position), 4) : 0; }
    int16_t I16() { return static_cast<int16_t>(U16()); }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    float F32() { return Need(4) ? Advance(LoadF32(m_data + m_position), 4) : 0.0f; }
    void F32s(float* out, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            out[i] = F32();
    }
    // n bytes as text (no terminator expected).
    std::string Text(size_t n)
    {
        if (!Need(n))
            return std::string();
        std::string text(reinterpret_cast<const char*>(m_data + m_position), n);
        m_position += n;
        return text;
    }
    // A NUL-terminated string; fails when no NUL comes before the end.
    std::string CString()
    {
        const char* text = CStringInPlace();
        return text ? std::string(text) : std::string();
    }

    // A NUL-terminated string in place (the pointer is into the range); null and a failed reader
    // when no NUL comes before the end.
    const char* CStringInPlace()
    {
        if (!m_ok)
            return nullptr;
        // An empty range may have no bytes at all (null data): there is nothing to search.
        const size_t left = m_size - m_position;
        const void* end = left ? std::memchr(m_data + m_position, 0, left) : nullptr;
        if (!end) {
            m_ok = false;
            return nullptr;
        }
        const char* text = reinterpret_cast<const char*>(m_data + m_position);
        m_position = static_cast<size_t>(static_cast<const uint8_t*>(end) - m_data) + 1;
        return text;
    }

private:
    template <class T>
    T Advance(T value, size_t n)
    {
        m_position += n;
        return value;
    }

    const uint8_t* m_data;
    size_t m_size;
    size_t m_position = 0;
    bool m_ok = true;
};

// Reads the head of a tagged record of one fixed layout: four tag bytes, then the record's byte
// count (u32), then its fields. The record is copied into `image`, the layout as this build writes
// it: fields that a shorter record does not hold stay zero, bytes beyond the image are ignored.
// False when the tag differs or the record states more bytes than `available`; the stated count
// goes to `stated`.
inline bool ReadTaggedRecord(const void* data, size_t available, const char (&tag)[4], uint8_t* image,
                             size_t imageSize, uint32_t& stated)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (!bytes || available < 8 || std::memcmp(bytes, tag, 4) != 0)
        return false;
    const uint32_t size = LoadU32(bytes + 4);
    if (size > available)
        return false;
    std::memset(image, 0, imageSize);
    std::memcpy(image, bytes, size < imageSize ? size : imageSize);
    stated = size;
    return true;
}
