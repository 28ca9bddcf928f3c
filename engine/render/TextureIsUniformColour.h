// Whether a texture shows one colour only: the test that lets fully lit or fully shadowed light
// buffers share a 1 x 1 texture.
#pragma once

#include "d3d8/D3D8.h"

#include <cstdint>

// True when every texel of level 0 equals the first (the X byte of X8R8G8B8 ignored): the colour is
// the first texel's bytes as a 32-bit value. Only the 24-, 32- and 16-bit RGB formats are tested.
bool TextureIsUniformColour(IDirect3DTexture8* texture, uint32_t* colour, D3DFORMAT* format);
