// The texture functions the engine state calls (the built-in flare textures), and the texture
// creation parameters. The texture code defines the functions.
#pragma once

#include "win32/kernel/Types.h"

#include <cstdint>

class Texture_;

struct TextureCreateParamsStruct_TYP {
    uint32_t width;      // 0: the image's width
    uint32_t height;     // 0: the image's height
    uint32_t mipLevels;  // 0: a full chain
    uint32_t format;     // D3DFORMAT, or the four-character code "TVFQ"
    uint32_t filter;     // D3DX image filter
    uint32_t mipFilter;  // D3DX mip filter
    uint32_t colorKey;   // ARGB; matching pixels get alpha 254
};
static_assert(sizeof(TextureCreateParamsStruct_TYP) == 28, "28-byte record");

extern "C" {
HRESULT CreateTextureFromMemory(const void* data, uint32_t size, const TextureCreateParamsStruct_TYP* params,
                                Texture_** texture, const char* cacheName);
HRESULT ReleaseTexture(Texture_** texture);
}
