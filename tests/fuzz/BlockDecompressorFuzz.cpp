// libFuzzer entry for the bzip2 block decompressor: the input decompressed, then the same
// decompressor used again on the input's second half (the first result is dropped), and a
// detached result owned by the caller.
#include "engine/core/BlockDecompressor.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy, so that a read past the end is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    bzlib::CZLIBDecompressor decompressor;
    // Touch every byte the decompressor claims to have produced.
    auto touch = [&] {
        volatile unsigned char sum = 0;
        for (uint32_t i = 0; i < decompressor.GetOutputSize(); ++i)
            sum = static_cast<unsigned char>(sum + decompressor.GetOutput()[i]);
    };
    if (decompressor.Decompress(bytes.data(), static_cast<uint32_t>(bytes.size())))
        touch();
    const std::vector<uint8_t> half(bytes.begin() + bytes.size() / 2, bytes.end());
    if (decompressor.Decompress(half.data(), static_cast<uint32_t>(half.size())))
        touch();
    unsigned char* detached = nullptr;
    uint32_t detachedSize = 0;
    if (decompressor.DetachOutput(detached, detachedSize))
        delete[] detached;
    // A decompressor whose last result went to the caller starts afresh.
    if (decompressor.Decompress(bytes.data(), static_cast<uint32_t>(bytes.size())))
        touch();
    return 0;
}
