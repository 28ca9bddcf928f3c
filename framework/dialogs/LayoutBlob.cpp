/*
 * Packs the layout records into a flat byte buffer and unpacks them again. Both directions go
 * through the same pair of byte helpers, so the stored form depends neither on the machine's byte
 * order nor on the buffer's alignment. The version word in front decides whether a buffer is read
 * at all.
 */
#include "framework/dialogs/LayoutBlob.h"

namespace {

void put32(BYTE* p, int value)
{
    const auto v = static_cast<uint32_t>(value);
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
    p[2] = static_cast<BYTE>(v >> 16);
    p[3] = static_cast<BYTE>(v >> 24);
}

int get32(const BYTE* p)
{
    return static_cast<int>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                            static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

size_t AFLayoutBlobSize(size_t count) { return 4 + kAFLayoutRecordSize * count; }

bool AFWriteLayoutBlob(const std::vector<AFLayoutRecord>& records, BYTE* buffer, size_t size)
{
    if (!buffer || size < AFLayoutBlobSize(records.size())) return false;
    put32(buffer, kAFLayoutVersion);
    BYTE* p = buffer + 4;
    for (const AFLayoutRecord& r : records) {
        put32(p, r.id);
        put32(p + 4, r.expanded);
        put32(p + 8, r.height);
        put32(p + 12, r.userHeight);
        p += kAFLayoutRecordSize;
    }
    return true;
}

bool AFReadLayoutBlob(const BYTE* buffer, size_t size, std::vector<AFLayoutRecord>& records)
{
    records.clear();
    if (!buffer || size < 4 || get32(buffer) != kAFLayoutVersion) return false;
    // Rounds down: 40 bytes give (40 - 4) / 16 = 2 records. The size check above keeps the
    // subtraction from wrapping.
    const size_t count = (size - 4) / kAFLayoutRecordSize;
    records.reserve(count);
    for (size_t k = 0; k < count; ++k) {
        const BYTE* p = buffer + 4 + k * kAFLayoutRecordSize;
        records.push_back(AFLayoutRecord{get32(p), get32(p + 4), get32(p + 8), get32(p + 12)});
    }
    return true;
}
