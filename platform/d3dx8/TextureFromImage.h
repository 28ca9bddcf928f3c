// Textures from images decoded already: what the D3DX texture loader makes of a file, for pixels
// that did not come from a file it reads.
#pragma once

#include "d3d8/D3D8.h"
#include "d3dx8/D3DX8Types.h"
#include "d3dx8/ImageDecoder.h"

namespace d3dx8 {

// D3DXCreateTextureFromFileInMemoryEx for an image that is decoded already: the same texture as
// from a file that decodes to `decoded`. The image's pixels are keyed in place.
HRESULT CreateTextureFromDecodedImage(LPDIRECT3DDEVICE8 device, DecodedImage& decoded, UINT width, UINT height,
                                      UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                                      DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo,
                                      PALETTEENTRY* palette, LPDIRECT3DTEXTURE8* texture);

}  // namespace d3dx8
