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

// Rows of 0xAARRGGBB words held elsewhere (an image, a locked surface), `pitch` words apart.
struct ArgbRows {
    UINT width = 0;
    UINT height = 0;
    size_t pitch = 0;
    const uint32_t* pixels = nullptr;

    const uint32_t* Row(UINT y) const { return pixels + static_cast<size_t>(y) * pitch; }
};
struct MutableArgbRows {
    UINT width = 0;
    UINT height = 0;
    size_t pitch = 0;
    uint32_t* pixels = nullptr;

    uint32_t* Row(UINT y) const { return pixels + static_cast<size_t>(y) * pitch; }
    operator ArgbRows() const { return {width, height, pitch, pixels}; }
};

inline ArgbRows RowsOf(const ArgbImage& image) { return {image.width, image.height, image.width, image.pixels.data()}; }
inline MutableArgbRows RowsOf(ArgbImage& image) { return {image.width, image.height, image.width, image.pixels.data()}; }

// `filter` is a D3DX_FILTER_* value (the low byte counts; D3DX_DEFAULT means triangle).
// NONE copies without scaling, leaving what the source does not cover transparent black; POINT
// takes the nearest pixel; LINEAR interpolates the four nearest; TRIANGLE weighs by a tent as wide
// as the reduction; BOX averages the source area each target pixel covers.
ArgbImage ResampleImage(const ArgbImage& source, UINT width, UINT height, DWORD filter);
// The same into `target`, whose memory is reused when it is large enough; `target` must not be
// `source`.
void ResampleImageInto(const ArgbRows& source, UINT width, UINT height, DWORD filter, ArgbImage& target);
inline void ResampleImageInto(const ArgbImage& source, UINT width, UINT height, DWORD filter, ArgbImage& target)
{
    ResampleImageInto(RowsOf(source), width, height, filter, target);
}
// The same into rows of the target's size held elsewhere (a locked surface); every target pixel is
// written. The two must not overlap.
void ResampleRows(const ArgbRows& source, const MutableArgbRows& target, DWORD filter);

// Pixels equal to a non-zero key (all four channels) become transparent black.
void ApplyColorKey(const MutableArgbRows& rows, uint32_t key);
inline void ApplyColorKey(ArgbImage& image, uint32_t key) { ApplyColorKey(RowsOf(image), key); }

}  // namespace d3dx8
