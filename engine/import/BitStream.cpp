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
    // Byte by byte: the part of each byte the bits cover is replaced, the rest kept.
    uint64_t bits = n < 32 ? value & ((uint32_t(1) << n) - 1) : value;
    uint64_t at = bitPosition;
    for (uint32_t left = n; left > 0;) {
        const uint32_t offset = uint32_t(at & 7);
        const uint32_t take = std::min(8 - offset, left);
        const uint32_t mask = ((1u << take) - 1) << offset;
        uint8_t& target = buffer[static_cast<size_t>(at >> 3)];
        target = static_cast<uint8_t>((target & ~mask) | ((uint32_t(bits) << offset) & mask));
        bits >>= take;
        at += take;
        left -= take;
    }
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
