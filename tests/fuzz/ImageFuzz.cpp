// libFuzzer entry for the texture image decoder.
#include "d3dx8/ImageDecoder.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Traps when a decoded image's pixel count differs from width times height; refused inputs simply
// return.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The copy ends where the input does, so sanitizers can notice overreads.
    const std::vector<uint8_t> bytes(data, data + size);
    d3dx8::DecodedImage image;
    if (SUCCEEDED(d3dx8::DecodeImage(bytes.data(), bytes.size(), image)) &&
        image.image.pixels.size() != static_cast<size_t>(image.image.width) * image.image.height)
        __builtin_trap();
    return 0;
}
