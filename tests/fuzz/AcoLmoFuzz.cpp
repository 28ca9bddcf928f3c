// libFuzzer entry for the ACO/LMO reader and for object payloads of the chunked container.
#include "ObjectGeometryCheck.h"
#include "engine/import/AcoLmoFormat.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy, so that a read past the end is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    const auto length = static_cast<uint32_t>(bytes.size());
    RawObject object;
    if (ReadAcoFile(bytes.data(), length, false, object))
        CheckObjectGeometry(object);
    if (ReadObjectPayload(bytes.data(), length, false, false, object))
        CheckObjectGeometry(object);
    return 0;
}
