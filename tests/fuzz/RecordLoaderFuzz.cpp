// libFuzzer entry for the record blob reader: indexing and every record and string by number.
#include "engine/core/client/RecordLoader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy, so that a read past the end is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    tolmVisEx::persistence::CtvxLoader loader(bytes.data(), static_cast<uint32_t>(bytes.size()));
    const uint32_t count = loader.GetCount();
    for (uint32_t number = 0; number <= count + 1; ++number) {
        const uint8_t* record = nullptr;
        uint32_t length = 0;
        if (loader.GetRecord(number, &record, &length)) {
            // The record lies inside the buffer.
            if (record < bytes.data() || record + length > bytes.data() + bytes.size())
                __builtin_trap();
        }
        std::string text;
        if (loader.GetString(number, text) && text.size() > length)
            __builtin_trap();
    }
    return 0;
}
