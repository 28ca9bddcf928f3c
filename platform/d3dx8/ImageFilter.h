// Resampling of 32-bit ARGB images with the D3DX filters, and colour keying.
#pragma once

#include "d3dx8/PixelBuffer.h"
#include "win32/kernel/Types.h"

#include <cstdint>

namespace d3dx8 {

struct ArgbImage {
    UINT width = 0;
    UINT height = 0;
    PixelBuffer pixels;  // rows top to bottom, 0xAARRGGBB
};

// `filter` is a D3DX_FILTER_* value (the low byte counts; D3DX_DEFAULT means triangle).
// NONE copies without scaling, leaving what the source does not cover transparent black; POINT
// takes the nearest pixel; LINEAR interpolates the four nearest; TRIANGLE weighs by a tent as wide
// as the reduction; BOX averages the source area each target pixel covers.
ArgbImage ResampleImage(const ArgbImage& source, UINT width, UINT height, DWORD filter);
// The same into `target`, whose memory is reused when it is large enough; `target` must not be
// `source`.
void ResampleImageInto(const ArgbImage& source, UINT width, UINT height, DWORD filter, ArgbImage& target);

// Pixels equal to a non-zero key (all four channels) become transparent black.
void ApplyColorKey(ArgbImage& image, uint32_t key);

}  // namespace d3dx8
