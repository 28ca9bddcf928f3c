// libFuzzer entry for the model-file recognition and the layout of the engine's containers.
#include "engine/import/EngineContainers.h"
#include "engine/import/FormatDetection.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// A part handed out lies inside the data.
void Inside(const uint8_t* begin, const uint8_t* end, const void* part, uint32_t size)
{
    const auto* p = static_cast<const uint8_t*>(part);
    if (p && (p < begin || p > end || size > static_cast<size_t>(end - p)))
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy, so that a read past the end is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    const auto length = static_cast<uint32_t>(bytes.size());
    const uint8_t* begin = bytes.data();
    const uint8_t* end = begin + length;

    DetectModelFileFormat(begin, length);

    TL3DLayout tl;
    if (LayOutTL3DContainer(begin, length, tl)) {
        Inside(begin, end, tl.animation, tl.animationSize);
        Inside(begin, end, tl.materialArchive, tl.materialArchiveSize);
        Inside(begin, end, tl.modelBlob, tl.modelSize);
    }
    T3DDLayout t3;
    if (LayOutT3DDContainer(begin, length, t3)) {
        Inside(begin, end, t3.modelBlob, t3.modelSize);
        Inside(begin, end, t3.animation, t3.animationSize);
        for (const std::string& name : t3.materialFiles) {
            if (name.empty() || name.size() > length)
                __builtin_trap();
        }
    }
    ChunkedObjectLayout chunked;
    if (LayOutChunkedObjectContainer(begin, length, chunked)) {
        Inside(begin, end, chunked.textureNames, chunked.textureNamesSize);
        Inside(begin, end, chunked.payload, chunked.payloadSize);
    }
    return 0;
}
