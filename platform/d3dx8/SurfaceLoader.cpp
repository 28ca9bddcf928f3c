/*
 * Moves rectangles of pixels into surfaces by way of an ARGB image in system memory. A load checks
 * its arguments, decodes the source rectangle, applies the colour key and hands the image to
 * WriteSurface, which resamples it if the sizes differ and encodes it row by row. ReadSurface and
 * WriteSurface check the rectangle and the format before they lock anything. ArgbSurfaceLock is
 * the shortcut for scaling straight into a whole surface whose texels are ARGB words; its calls
 * run in the order Lock, Rows, Written, Unlock.
 */
#include "d3dx8/SurfaceLoader.h"

#include "d3dx8/PixelFormat.h"

#include <bit>

namespace d3dx8 {

namespace {

// Empty and inverted rectangles are refused along with those that leave the surface, so the widths
// and heights computed from `out` are at least 1. `out` is filled in even when the result is
// false.
bool resolveRect(const RECT* rect, UINT width, UINT height, RECT& out)
{
    out = rect ? *rect : RECT{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    return out.left >= 0 && out.top >= 0 && out.left < out.right && out.top < out.bottom &&
           out.right <= static_cast<LONG>(width) && out.bottom <= static_cast<LONG>(height);
}

HRESULT readLocked(IDirect3DSurface8* surface, const RECT& rect, const D3DSURFACE_DESC& desc,
                   const PALETTEENTRY* palette, ArgbImage& out)
{
    D3DLOCKED_RECT locked;
    HRESULT hr = surface->LockRect(&locked, &rect, D3DLOCK_READONLY);
    if (FAILED(hr))
        return hr;
    out.width = static_cast<UINT>(rect.right - rect.left);
    out.height = static_cast<UINT>(rect.bottom - rect.top);
    out.pixels.resize(static_cast<size_t>(out.width) * out.height);
    // Rows are stepped by the lock's pitch, which can be larger than the row's pixels, while the
    // image is packed without gaps.
    for (UINT y = 0; y < out.height; ++y)
        DecodePixels(desc.Format, static_cast<const BYTE*>(locked.pBits) + static_cast<ptrdiff_t>(y) * locked.Pitch,
                     out.width, palette, &out.pixels[static_cast<size_t>(y) * out.width]);
    return surface->UnlockRect();
}

}  // namespace

bool IsValidFilter(DWORD filter)
{
    // D3DX_DEFAULT has all bits set and would fail the flag test below, so it is accepted first.
    if (filter == D3DX_DEFAULT)
        return true;
    const DWORD kind = filter & 0xFF;
    // The low byte must name one filter and only the mirror and dither flags may be added. A
    // triangle filter with dither passes; dither alone has kind 0 and fails.
    return kind >= D3DX_FILTER_NONE && kind <= D3DX_FILTER_BOX && (filter & ~(0xFFu | D3DX_FILTER_MIRROR | D3DX_FILTER_DITHER)) == 0;
}

HRESULT ReadSurface(IDirect3DSurface8* surface, const RECT* rect, const PALETTEENTRY* palette, ArgbImage& out)
{
    D3DSURFACE_DESC desc;
    HRESULT hr = surface->GetDesc(&desc);
    if (FAILED(hr))
        return hr;
    RECT area;
    if (!resolveRect(rect, desc.Width, desc.Height, area) || PixelFormatSize(desc.Format) == 0)
        return D3DERR_INVALIDCALL;
    hr = readLocked(surface, area, desc, palette, out);
    // A picture that memory ran short for is none, whichever way it is read.
    if (SUCCEEDED(hr) || hr == E_OUTOFMEMORY)
        return hr;
    // Render targets may refuse a lock; a copy into system memory can still be read.
    IDirect3DDevice8* device = nullptr;
    if (FAILED(surface->GetDevice(&device)))
        return hr;
    IDirect3DSurface8* copy = nullptr;
    const UINT width = static_cast<UINT>(area.right - area.left), height = static_cast<UINT>(area.bottom - area.top);
    // CopyRects does not convert, so the copy gets the surface's own format and can be decoded
    // with the same `desc`.
    HRESULT copied = device->CreateImageSurface(width, height, desc.Format, &copy);
    if (SUCCEEDED(copied)) {
        const POINT origin = {0, 0};
        copied = device->CopyRects(surface, &area, 1, copy, &origin);
        if (SUCCEEDED(copied)) {
            // The copy holds just the requested area, moved to its origin, so it is read from (0,
            // 0) and not at the coordinates of `area`.
            const RECT whole = {0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
            copied = readLocked(copy, whole, desc, palette, out);
        }
        copy->Release();
    }
    device->Release();
    // If the detour fails too, the caller gets the error of the first lock, not that of the copy.
    return SUCCEEDED(copied) ? copied : hr;
}

bool TexelsAreArgbWords(D3DFORMAT format)
{
    return std::endian::native == std::endian::little && (format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8);
}

bool ArgbSurfaceLock::Lock(IDirect3DSurface8* surface)
{
    // Lets go of a surface still held from an earlier Lock, so one object can be used again.
    Unlock();
    D3DSURFACE_DESC desc;
    if (FAILED(surface->GetDesc(&desc)) || !TexelsAreArgbWords(desc.Format))
        return false;
    D3DLOCKED_RECT locked;
    // Discarding gives up the old contents, which is why the writer has to fill every pixel.
    if (FAILED(surface->LockRect(&locked, nullptr, D3DLOCK_DISCARD)))
        return false;
    const size_t pitch = static_cast<size_t>(locked.Pitch);
    // The rows are handed out as uint32_t pointers, so the pitch must be a positive whole number
    // of words that covers the width, and the memory must be aligned. A width of 100 with a pitch
    // of 512 passes with 128 words per row; a pitch of 510 fails.
    if (locked.Pitch <= 0 || pitch % 4 != 0 || pitch / 4 < desc.Width ||
        reinterpret_cast<uintptr_t>(locked.pBits) % alignof(uint32_t) != 0) {
        surface->UnlockRect();
        return false;
    }
    // Members are set only once all checks have passed, so after a failure Unlock and the
    // destructor find nothing to do. The reference keeps the surface alive until Unlock.
    surface_ = surface;
    surface_->AddRef();
    format_ = desc.Format;
    rows_ = {desc.Width, desc.Height, pitch / 4, static_cast<uint32_t*>(locked.pBits)};
    return true;
}

// Has to run before Unlock, which clears the rows it walks over.
void ArgbSurfaceLock::Written()
{
    if (format_ != D3DFMT_X8R8G8B8)
        return;
    for (UINT y = 0; y < rows_.height; ++y) {
        uint32_t* row = rows_.Row(y);
        for (UINT x = 0; x < rows_.width; ++x)
            row[x] |= 0xFF000000u;
    }
}

// Clearing surface_ first makes a second call, such as the destructor's after an explicit Unlock,
// return D3D_OK without touching the surface. UnlockRect comes before Release, which may drop the
// last reference.
HRESULT ArgbSurfaceLock::Unlock()
{
    if (!surface_)
        return D3D_OK;
    IDirect3DSurface8* surface = surface_;
    surface_ = nullptr;
    rows_ = {};
    const HRESULT hr = surface->UnlockRect();
    surface->Release();
    return hr;
}

HRESULT WriteSurface(IDirect3DSurface8* surface, const RECT* rect, const PALETTEENTRY* palette, const ArgbRows& image,
                     DWORD filter)
{
    D3DSURFACE_DESC desc;
    HRESULT hr = surface->GetDesc(&desc);
    if (FAILED(hr))
        return hr;
    RECT area;
    if (!resolveRect(rect, desc.Width, desc.Height, area) || PixelFormatSize(desc.Format) == 0)
        return D3DERR_INVALIDCALL;
    const UINT width = static_cast<UINT>(area.right - area.left), height = static_cast<UINT>(area.bottom - area.top);
    const bool asItIs = image.width == width && image.height == height;
    // Every pixel of the area is written: a lock of the whole surface need not keep what was there.
    const bool whole = area.left == 0 && area.top == 0 && width == desc.Width && height == desc.Height;
    if (!asItIs && whole) {
        // Scaled straight into the surface where its texels are the image's words.
        ArgbSurfaceLock lock;
        // A refused lock is no error: the code falls through to the general route, which resamples
        // into an image and encodes that.
        if (lock.Lock(surface)) {
            ResampleRows(image, lock.Rows(), filter);
            lock.Written();
            return lock.Unlock();
        }
    }
    // An image of the area's size is written as it is; any other is resampled first.
    ArgbImage scaled;
    if (!asItIs)
        ResampleImageInto(image, width, height, filter, scaled);
    const ArgbRows source = asItIs ? image : RowsOf(scaled);
    D3DLOCKED_RECT locked;
    // When only part of the surface is written, the lock must not discard, or the pixels around
    // the area could be lost.
    hr = surface->LockRect(&locked, &area, whole ? D3DLOCK_DISCARD : 0);
    if (FAILED(hr))
        return hr;
    for (UINT y = 0; y < height; ++y)
        EncodePixels(desc.Format, source.Row(y), width, palette,
                     static_cast<BYTE*>(locked.pBits) + static_cast<ptrdiff_t>(y) * locked.Pitch);
    return surface->UnlockRect();
}

}  // namespace d3dx8

HRESULT D3DXLoadSurfaceFromMemory(LPDIRECT3DSURFACE8 destSurface, const PALETTEENTRY* destPalette,
                                  const RECT* destRect, LPCVOID srcMemory, D3DFORMAT srcFormat, UINT srcPitch,
                                  const PALETTEENTRY* srcPalette, const RECT* srcRect, DWORD filter,
                                  D3DCOLOR colorKey)
{
    // Unlike the destination rectangle, the source rectangle is required, because plain memory has
    // no size of its own to fall back on.
    if (!destSurface || !srcMemory || !srcRect || !d3dx8::IsValidFilter(filter))
        return D3DERR_INVALIDCALL;
    const UINT pixelSize = d3dx8::PixelFormatSize(srcFormat);
    if (pixelSize == 0 || srcRect->left < 0 || srcRect->top < 0 || srcRect->left >= srcRect->right ||
        srcRect->top >= srcRect->bottom)
        return D3DERR_INVALIDCALL;
    // The rectangle is in the source's own coordinates: rows start at top * pitch.
    d3dx8::ArgbImage image;
    image.width = static_cast<UINT>(srcRect->right - srcRect->left);
    image.height = static_cast<UINT>(srcRect->bottom - srcRect->top);
    // The rectangle's right edge must lie within one row: 65 pixels of 4 bytes need 260 bytes and
    // fail with a pitch of 256. The 64-bit product cannot wrap. The number of rows cannot be
    // checked, so the caller must supply memory down to `bottom`.
    if (static_cast<uint64_t>(srcRect->right) * pixelSize > srcPitch)
        return D3DERR_INVALIDCALL;
    image.pixels.resize(static_cast<size_t>(image.width) * image.height);
    const BYTE* base = static_cast<const BYTE*>(srcMemory);
    // With a pitch of 256 and 4-byte pixels, a rectangle at left 8, top 2 starts at byte 2 * 256 +
    // 8 * 4 = 544.
    for (UINT y = 0; y < image.height; ++y)
        d3dx8::DecodePixels(srcFormat,
                            base + static_cast<size_t>(srcRect->top + y) * srcPitch + static_cast<size_t>(srcRect->left) * pixelSize,
                            image.width, srcPalette, &image.pixels[static_cast<size_t>(y) * image.width]);
    // Keying comes before scaling, while pixels still have their exact source colours; blended
    // ones would no longer match. Formats without alpha decode as opaque, so their key needs 0xFF
    // in its top byte.
    d3dx8::ApplyColorKey(image, colorKey);
    return d3dx8::WriteSurface(destSurface, destRect, destPalette, image, filter);
}

HRESULT D3DXLoadSurfaceFromSurface(LPDIRECT3DSURFACE8 destSurface, const PALETTEENTRY* destPalette,
                                   const RECT* destRect, LPDIRECT3DSURFACE8 srcSurface,
                                   const PALETTEENTRY* srcPalette, const RECT* srcRect, DWORD filter,
                                   D3DCOLOR colorKey)
{
    if (!destSurface || !srcSurface || !d3dx8::IsValidFilter(filter))
        return D3DERR_INVALIDCALL;
    d3dx8::ArgbImage image;
    // The source is read and unlocked before the destination is locked, so the two locks do not
    // overlap even if both are the same surface.
    const HRESULT hr = d3dx8::ReadSurface(srcSurface, srcRect, srcPalette, image);
    if (FAILED(hr))
        return hr;
    d3dx8::ApplyColorKey(image, colorKey);
    return d3dx8::WriteSurface(destSurface, destRect, destPalette, image, filter);
}
