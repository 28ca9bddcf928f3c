// libFuzzer entry for the background blob reader: whatever it accepts lies within the bytes given,
// and written back (without pictures) reads to the same description.
#include "engine/render/BackgroundBlob.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy, so that a read past the end is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    BackgroundDescStruct_TYP desc;
    std::vector<std::string> names;
    uint32_t consumed = 0;
    if (!ReadBackgroundBlob(bytes.data(), uint32_t(bytes.size()), &desc, &names, &consumed))
        return 0;
    if (consumed > bytes.size() || names.size() != desc.textureCount)
        __builtin_trap();
    uint8_t* blob = nullptr;
    uint32_t length = 0;
    if (BackgroundDescToBlob(&desc, &blob, &length, nullptr, nullptr) != S_OK)
        __builtin_trap();
    BackgroundDescStruct_TYP again;
    uint32_t read = 0;
    if (!ReadBackgroundBlob(blob, length, &again, &names, &read) || read != length || again.type != desc.type ||
        again.textureCount != desc.textureCount ||
        std::memcmp(&again.topColor, &desc.topColor, sizeof desc.topColor) != 0 ||
        std::memcmp(&again.rectBottom, &desc.rectBottom, sizeof desc.rectBottom) != 0)
        __builtin_trap();
    FreeBackgroundBlob(&blob);
    return 0;
}
