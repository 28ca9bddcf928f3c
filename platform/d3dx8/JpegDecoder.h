// JPEG decoding through libjpeg, kept apart from the Win32 types (libjpeg defines some of the
// same names).
#pragma once

#include "d3dx8/PixelBuffer.h"

#include <cstddef>
#include <cstdint>

namespace d3dx8 {

// Pixels as 0xFFRRGGBB; false for damaged data or images above maxPixels.
bool DecodeJpeg(const uint8_t* data, size_t size, uint64_t maxPixels, unsigned& width, unsigned& height,
                PixelBuffer& pixels);

}  // namespace d3dx8
