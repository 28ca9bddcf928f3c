// libFuzzer entry for the o2c reader: the file as a whole, and the bytes as a payload.
#include "ObjectGeometryCheck.h"
#include "engine/import/O2cFormat.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void ReadPayload(const std::vector<uint8_t>& payload)
{
    O2cObject object;
    if (!ParseO2cObject(payload.data(), static_cast<uint32_t>(payload.size()), false, object))
        return;
    RawObject raw;
    ConvertO2cObject(object, raw);
    CheckObjectGeometry(raw);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Exact-size copies, so that a read past the end is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    std::vector<uint8_t> payload;
    if (ExtractO2cPayload(bytes.data(), static_cast<uint32_t>(bytes.size()), payload)) {
        ReadPayload(std::vector<uint8_t>(payload));
    }
    ReadPayload(bytes);
    return 0;
}
