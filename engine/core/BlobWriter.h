// Writes little-endian fields, the counterpart of BlobReader: either appended to a growing byte
// vector, or into a range of known size, where a write that does not fit writes nothing and
// leaves the writer failed. Seek moves within what is written (a growing writer pads with zeros).
#pragma once

#include "engine/core/ByteOrder.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

class BlobWriter {
public:
    explicit BlobWriter(std::vector<uint8_t>& out) : m_out(&out), m_position(out.size()) {}
    BlobWriter(void* data, size_t size) : m_data(static_cast<uint8_t*>(data)), m_size(data ? size : 0) {}

    bool Ok() const { return m_ok; }
    size_t Position() const { return m_position; }
    bool Seek(size_t offset)
    {
        if (m_out) {
            if (offset > m_out->size())
                m_out->resize(offset, 0);
        } else if (offset > m_size) {
            return m_ok = false;
        }
        m_position = offset;
        return m_ok;
    }

    void Bytes(const void* data, size_t n)
    {
        uint8_t* at = Room(n);
        if (at && n)
            std::memcpy(at, data, n);
    }
    void Zeros(size_t n)
    {
        uint8_t* at = Room(n);
        if (at && n)
            std::memset(at, 0, n);
    }
    void U8(uint8_t value) { Bytes(&value, 1); }
    void U16(uint16_t value)
    {
        if (uint8_t* at = Room(2))
            StoreU16(at, value);
    }
    void U32(uint32_t value)
    {
        if (uint8_t* at = Room(4))
            StoreU32(at, value);
    }
    void I16(int16_t value) { U16(static_cast<uint16_t>(value)); }
    void I32(int32_t value) { U32(static_cast<uint32_t>(value)); }
    void F32(float value) { U32(FloatBits(value)); }
    void F32s(const float* values, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            F32(values[i]);
    }
    // The text with its terminator.
    void CString(const char* text) { Bytes(text, std::strlen(text) + 1); }
    // Overwrites a word written earlier.
    void PatchU32(size_t at, uint32_t value)
    {
        uint8_t* base = m_out ? m_out->data() : m_data;
        const size_t size = m_out ? m_out->size() : m_size;
        if (at > size || size - at < 4) {
            m_ok = false;
            return;
        }
        StoreU32(base + at, value);
    }

private:
    // Where the next n bytes go, the position moved past them; null when they do not fit.
    uint8_t* Room(size_t n)
    {
        if (!m_ok)
            return nullptr;
        if (m_out) {
            if (m_out->size() - m_position < n)
                m_out->resize(m_position + n);
            m_position += n;
            return m_out->data() + m_position - n;
        }
        if (n > m_size - m_position) {
            m_ok = false;
            return nullptr;
        }
        m_position += n;
        return m_data + m_position - n;
    }

    std::vector<uint8_t>* m_out = nullptr;
    uint8_t* m_data = nullptr;
    size_t m_size = 0;
    size_t m_position = 0;
    bool m_ok = true;
};
