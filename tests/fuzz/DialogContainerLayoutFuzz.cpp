// libFuzzer entry for a dialog container's stored layout: any blob is read without reading past
// its end, and what was read writes back to the same bytes (up to a partial trailing record).
#include "framework/dialogs/LayoutBlob.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<AFLayoutRecord> records;
    if (!AFReadLayoutBlob(data, size, records)) return 0;
    if (records.size() != (size - 4) / kAFLayoutRecordSize) __builtin_trap();
    std::vector<BYTE> again(AFLayoutBlobSize(records.size()));
    if (!AFWriteLayoutBlob(records, again.data(), again.size())) __builtin_trap();
    if (std::memcmp(again.data(), data, again.size()) != 0) __builtin_trap();
    return 0;
}
