// libFuzzer entry for the code-table reader and item decoder, and for the table builder.
#include "engine/import/HuffmanCodeTable.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// The input's first byte splits it into a stored table and data to decode with it.
void ReadAndDecode(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() < 2)
        return;
    const size_t split = std::min<size_t>(bytes[0], bytes.size() - 1);
    // Exact-size copies, so that a read past either end is caught.
    const std::vector<uint8_t> blob(bytes.begin() + 1, bytes.begin() + 1 + split);
    const std::vector<uint8_t> data(bytes.begin() + 1 + split, bytes.end());
    CodeTable* table = nullptr;
    if (blob.empty() || FAILED(ReadCodeTable(blob.data(), static_cast<uint32_t>(blob.size()), &table)))
        return;
    uint64_t reader = 0;
    for (int i = 0; i < 256 && !data.empty(); ++i) {
        uint32_t out[2] = {0, 0x5A5A5A5A};
        const uint64_t before = reader;
        uint32_t used = 0;
        if (FAILED(DecodeItem(table, out, 32, data.data(), data.size(), &reader, &used))) {
            if (reader != before)
                __builtin_trap();
            break;
        }
        if (out[1] != 0x5A5A5A5A || reader - before != used || reader > data.size() * 8)
            __builtin_trap();
    }
    FreeCodeTable(&table);
}

// The input as 16-bit items of a width taken from the first byte: coded and decoded again. Items
// of up to 10 bits: a table is as large as 2^width whatever the items, and the width search over
// wider items filled up to megabytes for every input; wider items take the same code.
void RoundTrip(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() < 3)
        return;
    const uint32_t itemBits = bytes[0] % 10 + 1;
    const uint32_t width = bytes[1] % 12;  // 2..10 fix the width, the rest search
    std::vector<uint16_t> items((bytes.size() - 2) / 2);
    for (size_t i = 0; i < items.size(); ++i)
        items[i] = static_cast<uint16_t>((bytes[2 + 2 * i] | (bytes[3 + 2 * i] << 8)) & ((1u << itemBits) - 1));
    if (items.empty())
        return;
    CodeTable* encoder = nullptr;
    uint64_t codedBits = 0;
    if (FAILED(BuildCodeTable(items.data(), 2, 0, itemBits, static_cast<uint32_t>(items.size()), width, &encoder,
                              &codedBits)))
        __builtin_trap();
    uint8_t* blob = nullptr;
    uint32_t size = 0;
    CodeTable* decoder = nullptr;
    if (FAILED(WriteCodeTable(encoder, &blob, &size)) || FAILED(ReadCodeTable(blob, size, &decoder)))
        __builtin_trap();
    std::vector<uint8_t> stream;
    uint64_t bits = 0;
    for (uint16_t item : items) {
        if (FAILED(EncodeItem(encoder, &item, &stream, &bits, nullptr)))
            __builtin_trap();
    }
    if (bits != codedBits)
        __builtin_trap();
    stream.push_back(0);
    uint64_t reader = 0;
    for (uint16_t item : items) {
        uint16_t value = 0;
        if (FAILED(DecodeItem(decoder, &value, 16, stream.data(), stream.size(), &reader, nullptr)) || value != item)
            __builtin_trap();
    }
    FreeCodeTable(&encoder);
    FreeCodeTable(&decoder);
    FreeCodeTableBlob(&blob);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes(data, data + size);
    ReadAndDecode(bytes);
    RoundTrip(bytes);
    return 0;
}
