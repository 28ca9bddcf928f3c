/*
 * Writes and reads values of up to 32 bits at any bit position, the caller's bitPosition carrying
 * the place from one call to the next.
 */
#include "engine/import/BitStream.h"

#include <algorithm>

uint32_t BitLength(uint32_t value)
{
    uint32_t bits = 0;
    while (value) {
        ++bits;
        value >>= 1;
    }
    return bits;
}

void WriteBits(std::vector<uint8_t>& buffer, uint64_t& bitPosition, uint32_t value, uint32_t n)
{
    if (n == 0)
        return;
    const uint64_t end = bitPosition + n;
    if (buffer.size() < (end + 7) / 8)
        buffer.resize(static_cast<size_t>((end + 7) / 8), 0);
    // The bytes the bits cover (at most five) get them in place of theirs, the rest of each byte
    // kept.
    const uint32_t offset = uint32_t(bitPosition & 7);
    // Four bits of value 11 at position 6 become 11 << 6 = 0x2C0, so the first byte takes 0xC0 and
    // the second 0x02. A 32-bit shift by 32 is undefined, hence the case for n = 32.
    const uint64_t bits = uint64_t(n < 32 ? value & ((uint32_t(1) << n) - 1) : value) << offset;
    const uint64_t mask = ((uint64_t(1) << n) - 1) << offset;
    uint8_t* target = buffer.data() + static_cast<size_t>(bitPosition >> 3);
    for (uint32_t i = 0, bytes = (offset + n + 7) / 8; i < bytes; ++i)
        target[i] = static_cast<uint8_t>((target[i] & ~(mask >> (8 * i))) | (bits >> (8 * i)));
    bitPosition = end;
}

bool ReadBits(const uint8_t* data, size_t length, uint64_t& bitPosition, uint32_t n, uint32_t& value)
{
    if (n > 32 || bitPosition + n > uint64_t(length) * 8)
        return false;
    value = n == 0 ? 0 : uint32_t(PeekBits(data, length, bitPosition) & ((uint64_t(1) << n) - 1));
    bitPosition += n;
    return true;
}
