// Copies pixels into surfaces with format conversion, scaling filters and a colour key.
#pragma once

#include "d3d8/D3D8.h"
#include "d3dx8/D3DX8Types.h"
#include "d3dx8/ImageFilter.h"

// The source rectangle of memory laid out in srcFormat with srcPitch bytes per row is converted,
// keyed (source pixels equal to a non-zero ARGB colour key become transparent black) and scaled to
// the destination rectangle with the filter (D3DX_DEFAULT: triangle). Null rectangles mean whole
// surfaces; rectangles outside their surfaces are D3DERR_INVALIDCALL.
HRESULT D3DXLoadSurfaceFromMemory(LPDIRECT3DSURFACE8 destSurface, const PALETTEENTRY* destPalette,
                                  const RECT* destRect, LPCVOID srcMemory, D3DFORMAT srcFormat, UINT srcPitch,
                                  const PALETTEENTRY* srcPalette, const RECT* srcRect, DWORD filter,
                                  D3DCOLOR colorKey);
HRESULT D3DXLoadSurfaceFromSurface(LPDIRECT3DSURFACE8 destSurface, const PALETTEENTRY* destPalette,
                                   const RECT* destRect, LPDIRECT3DSURFACE8 srcSurface,
                                   const PALETTEENTRY* srcPalette, const RECT* srcRect, DWORD filter,
                                   D3DCOLOR colorKey);

namespace d3dx8 {

// Whether a D3DX filter value names a filter (D3DX_DEFAULT included).
bool IsValidFilter(DWORD filter);

// Reads a rectangle of a surface (null: all of it); a surface that cannot be locked is read
// through a copy into a lockable image surface.
HRESULT ReadSurface(IDirect3DSurface8* surface, const RECT* rect, const PALETTEENTRY* palette, ArgbImage& out);

// Scales `image` to the rectangle (null: the whole surface) and writes it in the surface's format.
HRESULT WriteSurface(IDirect3DSurface8* surface, const RECT* rect, const PALETTEENTRY* palette, const ArgbRows& image,
                     DWORD filter);
inline HRESULT WriteSurface(IDirect3DSurface8* surface, const RECT* rect, const PALETTEENTRY* palette,
                            const ArgbImage& image, DWORD filter)
{
    return WriteSurface(surface, rect, palette, RowsOf(image), filter);
}

// Whether texels of the format lie in memory as the 0xAARRGGBB words of an image (the unused byte
// of X8R8G8B8 aside), so that pixels can be made straight in a locked surface.
bool TexelsAreArgbWords(D3DFORMAT format);

// A whole surface of such a format locked for writing, its memory seen as rows of ARGB words; the
// writer fills every pixel, then calls Written. Unlocked by Unlock or at the end of the object.
class ArgbSurfaceLock {
public:
    ArgbSurfaceLock() = default;
    ArgbSurfaceLock(const ArgbSurfaceLock&) = delete;
    ArgbSurfaceLock& operator=(const ArgbSurfaceLock&) = delete;
    ~ArgbSurfaceLock() { Unlock(); }

    // False, with nothing locked, for other formats and for locks whose rows are not whole words.
    bool Lock(IDirect3DSurface8* surface);
    const MutableArgbRows& Rows() const { return rows_; }
    // The pixels are written: X8 texels get their unused byte opaque, as the format's writer does.
    void Written();
    HRESULT Unlock();

private:
    IDirect3DSurface8* surface_ = nullptr;
    D3DFORMAT format_ = D3DFMT_UNKNOWN;
    MutableArgbRows rows_;
};

}  // namespace d3dx8
