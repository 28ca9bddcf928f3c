/*
 * Compares level 0 of a texture with its first texel and stops at the first difference, keeping
 * the level locked just for the scan. The outputs are written only on success: a null texture, an
 * untested format, a failed lock or a mixed picture leaves the caller's values as they were.
 */
#include "engine/render/TextureIsUniformColour.h"

#include <cstring>

bool TextureIsUniformColour(IDirect3DTexture8* texture, uint32_t* colour, D3DFORMAT* format)
{
    D3DSURFACE_DESC desc = {};
    if (!texture || FAILED(texture->GetLevelDesc(0, &desc)))
        return false;
    size_t size = 0;
    switch (desc.Format) {
    case D3DFMT_R8G8B8:
        size = 3;
        break;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        size = 4;
        break;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
        size = 2;
        break;
    default:
        return false;
    }
    D3DLOCKED_RECT locked = {};
    if (FAILED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY)) || !locked.pBits)
        return false;
    const auto* bits = static_cast<const uint8_t*>(locked.pBits);
    uint32_t first = 0;
    // Short texels fill the low bytes of a zeroed value: the R8G8B8 bytes 10 20 30 (hex) become
    // 0x302010 on a little-endian machine.
    std::memcpy(&first, bits, size);
    const uint32_t mask = desc.Format == D3DFMT_X8R8G8B8 ? 0x00FFFFFFu : 0xFFFFFFFFu;
    bool uniform = true;
    for (UINT y = 0; y < desc.Height && uniform; ++y) {
        const uint8_t* row = bits + size_t(y) * size_t(locked.Pitch);
        for (UINT x = 0; x < desc.Width; ++x) {
            uint32_t texel = 0;
            std::memcpy(&texel, row + x * size, size);
            if ((texel & mask) != (first & mask)) {
                uniform = false;
                break;
            }
        }
    }
    texture->UnlockRect(0);
    if (!uniform)
        return false;
    *colour = first & mask;
    *format = desc.Format;
    return true;
}
