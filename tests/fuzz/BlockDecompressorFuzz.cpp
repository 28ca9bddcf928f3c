// libFuzzer entry for the bzip2 block decompressor.
#include "engine/core/BlockDecompressor.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy, so that a read past the end is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    bzlib::CZLIBDecompressor decompressor;
    if (decompressor.Decompress(bytes.data(), static_cast<uint32_t>(bytes.size()))) {
        // Touch every byte the decompressor claims to have produced.
        volatile unsigned char sum = 0;
        for (uint32_t i = 0; i < decompressor.GetOutputSize(); ++i)
            sum = static_cast<unsigned char>(sum + decompressor.GetOutput()[i]);
    }
    return 0;
}
