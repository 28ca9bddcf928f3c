// Texture creation: size and format requirements, empty textures, textures from image files in
// memory (BMP, PNG, JPEG) with scaling, mip levels and colour key, and mip filtering.
#pragma once

#include "d3d8/D3D8.h"
#include "d3dx8/D3DX8Types.h"

// Adjusts the asked size, level count and format (each pointer may be null) to what the device
// takes: 0 or D3DX_DEFAULT sizes become 256, sizes are rounded up to powers of two when the device
// needs them, made square when it needs that and clamped to its maximum; 0 or D3DX_DEFAULT levels
// mean the full chain; an unknown format becomes A8R8G8B8, and an unsupported one the nearest
// format the device supports.
HRESULT D3DXCheckTextureRequirements(LPDIRECT3DDEVICE8 device, UINT* width, UINT* height, UINT* numMipLevels,
                                     DWORD usage, D3DFORMAT* format, D3DPOOL pool);

HRESULT D3DXCreateTexture(LPDIRECT3DDEVICE8 device, UINT width, UINT height, UINT mipLevels, DWORD usage,
                          D3DFORMAT format, D3DPOOL pool, LPDIRECT3DTEXTURE8* texture);

// Width, height and levels of 0 or D3DX_DEFAULT follow the image (levels: a full chain); an
// unknown format follows the image too, with alpha when a colour key is given. The image is keyed
// (pixels equal to the non-zero ARGB key become transparent black), scaled into level 0 with
// `filter` and every further level is made from the one above with `mipFilter` (D3DX_DEFAULT:
// triangle and box). srcInfo describes the decoded file; palette receives 256 entries for an
// indexed image.
HRESULT D3DXCreateTextureFromFileInMemoryEx(LPDIRECT3DDEVICE8 device, LPCVOID srcData, UINT srcDataSize, UINT width,
                                            UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format,
                                            D3DPOOL pool, DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                            D3DXIMAGE_INFO* srcInfo, PALETTEENTRY* palette,
                                            LPDIRECT3DTEXTURE8* texture);
HRESULT D3DXCreateTextureFromFileInMemory(LPDIRECT3DDEVICE8 device, LPCVOID srcData, UINT srcDataSize,
                                          LPDIRECT3DTEXTURE8* texture);

// Rebuilds every level below srcLevel from the one above it with the filter (D3DX_DEFAULT: box).
HRESULT D3DXFilterTexture(LPDIRECT3DBASETEXTURE8 baseTexture, const PALETTEENTRY* palette, UINT srcLevel,
                          DWORD filter);
