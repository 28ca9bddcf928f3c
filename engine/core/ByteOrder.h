// Little-endian fields of stored records, read and written byte by byte.
#pragma once

#include <cstdint>
#include <cstring>

inline uint16_t LoadU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t LoadU32(const uint8_t* p)
{
    // Widened before the shift: as an int, a top byte of 0x80 or more would reach the sign bit.
    // The bytes 78 56 34 12 give 0x12345678.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline float LoadF32(const uint8_t* p)
{
    const uint32_t bits = LoadU32(p);
    float value;
    // Copies the bit pattern, which a pointer cast could not do within the aliasing rules; p
    // itself needs no alignment.
    std::memcpy(&value, &bits, 4);
    return value;
}

inline void StoreU16(uint8_t* p, uint16_t value)
{
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

inline void StoreU32(uint8_t* p, uint32_t value)
{
    // Lowest byte first whatever the host's own order: 0x12345678 is stored as 78 56 34 12.
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

inline uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

inline float BitsToFloat(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

inline void StoreF32(uint8_t* p, float value)
{
    StoreU32(p, FloatBits(value));
}
