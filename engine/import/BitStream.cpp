#include "engine/import/BitStream.h"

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
    for (uint32_t i = 0; i < n; ++i)
        SetBitAt(buffer.data(), bitPosition + i, (value >> i) & 1u);
    bitPosition = end;
}

bool ReadBits(const uint8_t* data, size_t length, uint64_t& bitPosition, uint32_t n, uint32_t& value)
{
    if (n > 32 || bitPosition + n > uint64_t(length) * 8)
        return false;
    uint32_t result = 0;
    for (uint32_t i = 0; i < n; ++i)
        result |= BitAt(data, bitPosition + i) << i;
    value = result;
    bitPosition += n;
    return true;
}
