// Decoding of image files in memory (BMP, PNG, JPEG) into 32-bit ARGB.
#pragma once

#include "d3dx8/D3DX8Types.h"
#include "d3dx8/ImageFilter.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace d3dx8 {

struct DecodedImage {
    ArgbImage image;
    D3DFORMAT sourceFormat = D3DFMT_UNKNOWN;  // the format closest to the file's pixels
    D3DXIMAGE_FILEFORMAT fileFormat = D3DXIFF_BMP;
    std::vector<PALETTEENTRY> palette;  // the file's palette for indexed images
};

// BMP: 1, 4, 8, 16, 24 and 32 bits, uncompressed or with bit fields (an alpha mask is honoured;
// 32-bit pixels without one are opaque), rows bottom-up or top-down. Returns D3DXERR_INVALIDDATA
// for unknown or damaged data; never reads past `size` bytes.
HRESULT DecodeImage(const BYTE* data, size_t size, DecodedImage& out);

// The most pixels an image may have; larger ones are refused rather than allocated.
uint64_t MaxImagePixels();

}  // namespace d3dx8
