// libFuzzer entry for the light blob reader: whatever it accepts writes back to a blob that reads
// to the same description.
#include "engine/core/EngineArrays.h"
#include "engine/core/LightBlob.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy, so that a read past the end is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    LightDescStruct_TYP desc;
    uint32_t stated = 0;
    if (!LightDescFromBlob(bytes.data(), static_cast<uint32_t>(bytes.size()), &desc, &stated))
        return 0;
    if (stated > bytes.size())
        __builtin_trap();
    uint8_t* blob = nullptr;
    uint32_t length = 0;
    if (!LightDescToBlob(desc, &blob, &length))
        __builtin_trap();
    LightDescStruct_TYP again;
    if (!LightDescFromBlob(blob, length, &again, nullptr) ||
        std::memcmp(&desc.light, &again.light, sizeof desc.light) != 0 || desc.glowStyle != again.glowStyle ||
        desc.castsShadows != again.castsShadows)
        __builtin_trap();
    FreeEngineArray(blob);
    Light_* light = nullptr;
    if (CreateLightFromBlob(bytes.data(), &light, nullptr, static_cast<uint32_t>(bytes.size())) == S_OK)
        ReleaseLight(&light);
    return 0;
}
