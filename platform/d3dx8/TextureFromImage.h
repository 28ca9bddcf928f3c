// Textures from images decoded already: what the D3DX texture loader makes of a file, for pixels
// that did not come from a file it reads.
#pragma once

#include "d3d8/D3D8.h"
#include "d3dx8/D3DX8Types.h"
#include "d3dx8/ImageDecoder.h"
#include "d3dx8/ImageFilter.h"

#include <functional>

namespace d3dx8 {

// D3DXCreateTextureFromFileInMemoryEx for an image that is decoded already: the same texture as
// from a file that decodes to `decoded`. The image's pixels are keyed in place.
HRESULT CreateTextureFromDecodedImage(LPDIRECT3DDEVICE8 device, DecodedImage& decoded, UINT width, UINT height,
                                      UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                                      DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo,
                                      PALETTEENTRY* palette, LPDIRECT3DTEXTURE8* texture);

// A picture that writes its own pixels: width x height 0xAARRGGBB words, rows top first, into the
// rows it is given (every pixel); S_OK, or why it cannot (E_OUTOFMEMORY when memory ran short).
struct PictureWriter {
    UINT width = 0;
    UINT height = 0;
    D3DFORMAT sourceFormat = D3DFMT_A8R8G8B8;
    D3DXIMAGE_FILEFORMAT fileFormat = D3DXIFF_BMP;
    std::function<HRESULT(const MutableArgbRows&)> write;
};

// The same texture as CreateTextureFromDecodedImage makes of the picture's pixels. When level 0
// has the picture's size and holds ARGB words, the picture writes straight into it; otherwise into
// an image that is then scaled. A picture that fails to write fails the call with its result;
// memory that runs short for the image fails it with E_OUTOFMEMORY.
HRESULT CreateTextureFromPicture(LPDIRECT3DDEVICE8 device, const PictureWriter& picture, UINT width, UINT height,
                                 UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                                 DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo,
                                 LPDIRECT3DTEXTURE8* texture);

}  // namespace d3dx8
