// JPEG decoding through libjpeg, kept apart from the Win32 types (libjpeg defines some of the
// same names).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace d3dx8 {

// Pixels as 0xFFRRGGBB; false for damaged data or images above maxPixels.
bool DecodeJpeg(const uint8_t* data, size_t size, uint64_t maxPixels, unsigned& width, unsigned& height,
                std::vector<uint32_t>& pixels);

}  // namespace d3dx8
