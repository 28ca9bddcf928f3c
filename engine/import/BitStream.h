// Bit packing of the geometry codec: bits fill each byte from its least significant bit, bytes
// follow in increasing address order, and a multi-bit value goes least significant bit first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// Number of significant bits of a value: 0 for 0, 1 for 1, 3 for 5.
uint32_t BitLength(uint32_t value);

// Writes the n (at most 32) low bits of value at bitPosition, setting or clearing each target
// bit, and advances bitPosition; the buffer grows (with zero bytes) as far as the bits reach.
void WriteBits(std::vector<uint8_t>& buffer, uint64_t& bitPosition, uint32_t value, uint32_t n);

// Reads n (at most 32) bits at bitPosition from the `length` bytes at data and advances
// bitPosition. False, with nothing advanced, when a needed byte lies beyond length.
bool ReadBits(const uint8_t* data, size_t length, uint64_t& bitPosition, uint32_t n, uint32_t& value);

// Bit i of a little-endian byte array, and its setter.
inline uint32_t BitAt(const uint8_t* data, uint64_t i)
{
    return (data[i >> 3] >> (i & 7)) & 1u;
}

inline void SetBitAt(uint8_t* data, uint64_t i, uint32_t bit)
{
    const uint8_t mask = static_cast<uint8_t>(1u << (i & 7));
    if (bit)
        data[i >> 3] = static_cast<uint8_t>(data[i >> 3] | mask);
    else
        data[i >> 3] = static_cast<uint8_t>(data[i >> 3] & ~mask);
}

// The bits from bitPosition on as a value (bit 0 the first), at least 57 of them; bits beyond
// the `length` bytes at data read as 0.
inline uint64_t PeekBits(const uint8_t* data, size_t length, uint64_t bitPosition)
{
    const uint64_t byte = bitPosition >> 3;
    uint64_t word = 0;
    if (byte + 8 <= length) {
        std::memcpy(&word, data + byte, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        word = __builtin_bswap64(word);
#endif
    } else {
        for (uint64_t i = 0; byte + i < length && i < 8; ++i)
            word |= uint64_t(data[byte + i]) << (8 * i);
    }
    return word >> (bitPosition & 7);
}
