// libFuzzer entry for the stage-wing readers: the descriptor and the placement blobs.
#include "engine/core/client/StageWingDesc.h"
#include "engine/core/client/StageWingPlacement.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace {

// What was read writes a blob that reads back to the same blob (compared as bytes, so that NaNs
// count as equal).
template <class Record>
void RoundTrip(const Record& read, Record fresh)
{
    std::vector<uint8_t> first, second;
    if constexpr (std::is_same_v<Record, StageWingDesc>) {
        read.SaveToBlob(first, nullptr);
        fresh.LoadFromBlob(first.data(), static_cast<uint32_t>(first.size()));
        fresh.SaveToBlob(second, nullptr);
    } else {
        read.SaveToBlob(first);
        fresh.LoadFromBlob(first.data(), static_cast<uint32_t>(first.size()));
        fresh.SaveToBlob(second);
    }
    if (first != second)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy, so that a read past the end is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    StageWingDesc desc;
    desc.LoadFromBlob(bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (desc.imageName.size() > bytes.size() || desc.secondName.size() > bytes.size())
        __builtin_trap();
    RoundTrip(desc, StageWingDesc());

    StageWingPlacement placement;
    placement.Init(1);
    placement.LoadFromBlob(bytes.data(), static_cast<uint32_t>(bytes.size()));
    StageWingPlacement fresh;
    fresh.Init(0);
    RoundTrip(placement, fresh);
    return 0;
}
