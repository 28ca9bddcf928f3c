// One-colour light buffers (fully lit or fully shadowed parts) collapse to shared 1 x 1 textures:
// a cache of them, by format and colour, lives for one shadow computation.
#pragma once

#include "d3d8/D3D8.h"

class Texture_;

// Takes over the Direct3D texture: a new texture of it, or, when it has one colour, the shared
// 1 x 1 texture of that colour and format (the given texture is released). The caller owns one
// reference of the result; null when the texture cannot be described.
Texture_* GetUniformLightBufferTexture(IDirect3DTexture8* texture);
// Gives back the cache's references; textures that light buffers still use stay.
void ClearLightBufferTextureCache();
