// Bit streams as bzip2 writes them: most significant bit first, into a buffer of fixed capacity.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

// n (at most 32) bits from a bit offset, most significant first; bits past the end read as 0.
inline uint64_t ReadBits(const uint8_t* p, size_t size, uint64_t bit, int n)
{
    uint64_t v = 0;
    const size_t byte = size_t(bit >> 3);
    for (size_t k = 0; k < 5; ++k)
        v = v << 8 | (byte + k < size ? p[byte + k] : 0);
    return (v >> (40 - int(bit & 7) - n)) & ((uint64_t(1) << n) - 1);
}

// Appends bits to out; what passes the capacity is dropped and marks the writer as overflowed.
class BitWriter {
public:
    BitWriter(uint8_t* out, size_t capacity) : m_out(out), m_capacity(capacity) {}

    void Put(uint64_t value, int n)  // n at most 32
    {
        m_acc = m_acc << n | (value & ((uint64_t(1) << n) - 1));
        m_count += n;
        while (m_count >= 8) {
            m_count -= 8;
            PutByte(uint8_t(m_acc >> m_count));
        }
    }
    void Put48(uint64_t value)
    {
        Put(value >> 24, 24);
        Put(value, 24);
    }
    // n bits of p (size bytes) from bit offset from; the source must hold them.
    void CopyBits(const uint8_t* p, size_t size, uint64_t from, uint64_t n)
    {
        // Up to the source's next byte boundary bit by bit, then whole source bytes.
        const uint64_t lead = std::min<uint64_t>(-from & 7, n);
        if (lead) {
            Put(ReadBits(p, size, from, int(lead)), int(lead));
            from += lead;
            n -= lead;
        }
        const uint8_t* src = p + (from >> 3);
        size_t bytes = size_t(n >> 3);
        if (m_count == 0) {
            const size_t room = m_capacity - m_size;
            const size_t take = bytes < room ? bytes : room;
            std::memcpy(m_out + m_size, src, take);
            m_size += take;
            m_overflow = m_overflow || take < bytes;
            src += bytes;
        } else {
            // The pending bits (fewer than 8) lead each output word; the word's last bits wait
            // for the next one.
            const int shift = m_count;
            uint64_t pending = m_acc & ((uint64_t(1) << shift) - 1);
            for (; bytes >= 8 && m_capacity - m_size >= 8; bytes -= 8, src += 8) {
                const uint64_t word = LoadBigEndian(src);
                StoreBigEndian(m_out + m_size, pending << (64 - shift) | word >> shift);
                m_size += 8;
                pending = word & ((uint64_t(1) << shift) - 1);
            }
            m_acc = pending;
            for (; bytes > 0; --bytes)
                Put(*src++, 8);
        }
        if (n & 7)
            Put(ReadBits(p, size, (uint64_t(src - p) << 3), int(n & 7)), int(n & 7));
    }
    // Pads the last byte with zero bits.
    void Finish()
    {
        if (m_count)
            Put(0, 8 - m_count);
    }
    size_t Size() const { return m_size; }
    bool Overflowed() const { return m_overflow; }

private:
    void PutByte(uint8_t b)
    {
        if (m_size < m_capacity)
            m_out[m_size++] = b;
        else
            m_overflow = true;
    }
    static uint64_t LoadBigEndian(const uint8_t* p)
    {
        uint64_t v;
        std::memcpy(&v, p, 8);
        return __builtin_bswap64(v);
    }
    static void StoreBigEndian(uint8_t* p, uint64_t v)
    {
        v = __builtin_bswap64(v);
        std::memcpy(p, &v, 8);
    }

    uint8_t* m_out;
    size_t m_capacity;
    size_t m_size = 0;
    uint64_t m_acc = 0;
    int m_count = 0;
    bool m_overflow = false;
};
