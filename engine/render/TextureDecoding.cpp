// Image bytes to textures: decoding through GDI+, scaling to the adapters' largest texture size,
// colour-key marking, and the 32-bit pixels handed to the D3DX texture loader.
#include "engine/core/AllGlobals_.h"
#include "engine/render/CSimpleBlobStream.h"
#include "engine/render/Texture_.h"

#include "d3dx8/TextureFromImage.h"
#include "gdiplus/Bitmap.h"
#include "gdiplus/Graphics.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr D3DCOLOR kColorKeyAlpha = 0xFE000000;  // the marker the alpha test drops

// The image scaled down to at most maxWidth x maxHeight (each side on its own), over opaque grey.
std::unique_ptr<Gdiplus::Bitmap> ScaleToLimit(std::unique_ptr<Gdiplus::Bitmap> image, UINT maxWidth, UINT maxHeight)
{
    const UINT width = image->GetWidth(), height = image->GetHeight();
    if ((!maxWidth || width <= maxWidth) && (!maxHeight || height <= maxHeight))
        return image;
    const UINT w = maxWidth ? std::min(width, maxWidth) : width;
    const UINT h = maxHeight ? std::min(height, maxHeight) : height;
    auto scaled = std::make_unique<Gdiplus::Bitmap>(static_cast<INT>(w), static_cast<INT>(h), PixelFormat32bppARGB);
    if (scaled->GetLastStatus() != Gdiplus::Ok)
        return nullptr;
    Gdiplus::Graphics graphics(scaled.get());
    if (graphics.GetLastStatus() != Gdiplus::Ok)
        return nullptr;
    graphics.Clear(Gdiplus::Color(0xFF808080));
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHighQuality);
    if (graphics.DrawImage(image.get(), 0, 0, static_cast<INT>(w), static_cast<INT>(h)) != Gdiplus::Ok)
        return nullptr;
    return scaled;
}

}  // namespace

HRESULT DecodeImagePixels(const void* data, uint32_t size, UINT width, UINT height, D3DCOLOR colorKey, bool bottomUp,
                          d3dx8::DecodedImage& decoded)
{
    if (!data || !size)
        return E_FAIL;
    CSimpleBlobStream* stream = CSimpleBlobStream::Create(data, size, false);
    if (!stream)
        return E_FAIL;
    auto image = std::make_unique<Gdiplus::Bitmap>(stream);
    stream->Release();
    if (image->GetLastStatus() != Gdiplus::Ok || image->GetWidth() == 0 || image->GetHeight() == 0)
        return E_FAIL;

    const AllDevices_* devices = g_pAllGlobals ? &g_pAllGlobals->m_devices : nullptr;
    image = ScaleToLimit(std::move(image), devices ? devices->m_maxTextureWidth : 0,
                         devices ? devices->m_maxTextureHeight : 0);
    if (!image)
        return E_FAIL;

    const UINT imageWidth = image->GetWidth(), imageHeight = image->GetHeight();
    const UINT w = width ? width : imageWidth;
    const UINT h = height ? height : imageHeight;
    if (uint64_t(w) * h > d3dx8::MaxImagePixels())
        return D3DXERR_INVALIDDATA;
    // The picture as the texture loader takes it: w x h ARGB words, the image's pixels from the
    // top left (upside down for bottom-up pictures), keyed, and transparent black where the asked
    // size is larger than the image. GDI+ converts the image's rows straight into place.
    decoded = d3dx8::DecodedImage();
    decoded.sourceFormat = D3DFMT_A8R8G8B8;
    decoded.fileFormat = D3DXIFF_BMP;
    decoded.image.width = w;
    decoded.image.height = h;
    decoded.image.pixels.resize(size_t(w) * h);
    uint32_t* pixels = decoded.image.pixels.data();
    const UINT rows = std::min(h, imageHeight), columns = std::min(w, imageWidth);
    const ptrdiff_t stride = bottomUp ? -ptrdiff_t(w) : ptrdiff_t(w);
    uint32_t* first = bottomUp ? pixels + size_t(h - 1) * w : pixels;
    Gdiplus::Rect area(0, 0, static_cast<INT>(columns), static_cast<INT>(rows));
    Gdiplus::BitmapData locked;
    locked.Width = columns;
    locked.Height = rows;
    locked.Stride = static_cast<INT>(stride * 4);
    locked.PixelFormat = PixelFormat32bppARGB;
    locked.Scan0 = first;
    locked.Reserved = 0;
    if (image->LockBits(&area, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeUserInputBuf,
                        PixelFormat32bppARGB, &locked) != Gdiplus::Ok)
        return E_FAIL;
    image->UnlockBits(&locked);
    for (UINT y = 0; y < rows; ++y) {
        uint32_t* row = first + stride * ptrdiff_t(y);
        for (UINT x = 0; x < columns; ++x)
            if (row[x] == colorKey)
                row[x] = (row[x] & 0x00FFFFFF) | kColorKeyAlpha;
        std::fill(row + columns, row + w, 0u);
    }
    // The rows below the image (above it, bottom up) are transparent black too.
    uint32_t* outside = bottomUp ? pixels : pixels + size_t(rows) * w;
    std::fill(outside, outside + size_t(h - rows) * w, 0u);
    return S_OK;
}

HRESULT DecodeImageToTexture(IDirect3DDevice8* device, const void* data, uint32_t size, UINT width, UINT height,
                             UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                             DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* info, PALETTEENTRY* palette,
                             IDirect3DTexture8** texture, bool bottomUp)
{
    if (!texture)
        return E_INVALIDARG;
    *texture = nullptr;
    if (!device)
        return E_FAIL;
    d3dx8::DecodedImage decoded;
    const HRESULT hr = DecodeImagePixels(data, size, width, height, colorKey, bottomUp, decoded);
    if (FAILED(hr))
        return hr;
    return d3dx8::CreateTextureFromDecodedImage(device, decoded, width, height, mipLevels, usage, format, pool, filter,
                                                mipFilter, 0, info, palette, texture);
}
