// Image files made in memory for the texture tests (kept apart from the Win32 types, which
// libjpeg's headers clash with).
#pragma once

#include <cstdint>
#include <vector>

namespace testing_d3dx8 {

// PNG with alpha of the given 0xAARRGGBB pixels.
std::vector<uint8_t> EncodePng(const std::vector<uint32_t>& argb, unsigned width, unsigned height);
// Baseline JPEG of the given pixels (alpha ignored), at best quality.
std::vector<uint8_t> EncodeJpeg(const std::vector<uint32_t>& argb, unsigned width, unsigned height);

}  // namespace testing_d3dx8
