// Conversion of pixel rows between Direct3D formats and 32-bit ARGB (0xAARRGGBB).
#pragma once

#include "d3d8/D3D8Types.h"

#include <cstdint>

namespace d3dx8 {

// Bytes per pixel, or 0 for a format these conversions do not handle.
UINT PixelFormatSize(D3DFORMAT format);
bool PixelFormatHasAlpha(D3DFORMAT format);

// `palette` (256 entries) is needed for D3DFMT_P8 and D3DFMT_A8P8; without one, indices read as grey.
void DecodePixels(D3DFORMAT format, const BYTE* source, UINT count, const PALETTEENTRY* palette, uint32_t* argb);
// P8 picks the nearest palette entry (an all-black palette when none is given).
void EncodePixels(D3DFORMAT format, const uint32_t* argb, UINT count, const PALETTEENTRY* palette, BYTE* target);

}  // namespace d3dx8
