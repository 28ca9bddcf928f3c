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

// The picture's bytes decoded and scaled to the adapters' limit; null when they do not decode.
std::unique_ptr<Gdiplus::Bitmap> OpenPicture(const void* data, uint32_t size)
{
    if (!data || !size)
        return nullptr;
    CSimpleBlobStream* stream = CSimpleBlobStream::Create(data, size, false);
    if (!stream)
        return nullptr;
    auto image = std::make_unique<Gdiplus::Bitmap>(stream);
    stream->Release();
    if (image->GetLastStatus() != Gdiplus::Ok || image->GetWidth() == 0 || image->GetHeight() == 0)
        return nullptr;
    const AllDevices_* devices = g_pAllGlobals ? &g_pAllGlobals->m_devices : nullptr;
    return ScaleToLimit(std::move(image), devices ? devices->m_maxTextureWidth : 0,
                        devices ? devices->m_maxTextureHeight : 0);
}

// The picture as the texture loader takes it, written into `target`: the image's pixels from the
// top left (upside down for bottom-up pictures), keyed, and transparent black where the target is
// larger than the image. GDI+ converts the image's rows straight into place.
bool WritePictureRows(Gdiplus::Bitmap& image, const d3dx8::MutableArgbRows& target, D3DCOLOR colorKey, bool bottomUp)
{
    const UINT imageWidth = image.GetWidth(), imageHeight = image.GetHeight();
    const UINT w = target.width, h = target.height;
    const UINT rows = std::min(h, imageHeight), columns = std::min(w, imageWidth);
    const ptrdiff_t stride = bottomUp ? -ptrdiff_t(target.pitch) : ptrdiff_t(target.pitch);
    uint32_t* first = bottomUp ? target.Row(h - 1) : target.Row(0);
    Gdiplus::Rect area(0, 0, static_cast<INT>(columns), static_cast<INT>(rows));
    Gdiplus::BitmapData locked;
    locked.Width = columns;
    locked.Height = rows;
    locked.Stride = static_cast<INT>(stride * 4);
    locked.PixelFormat = PixelFormat32bppARGB;
    locked.Scan0 = first;
    locked.Reserved = 0;
    if (image.LockBits(&area, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeUserInputBuf, PixelFormat32bppARGB,
                       &locked) != Gdiplus::Ok)
        return false;
    image.UnlockBits(&locked);
    for (UINT y = 0; y < rows; ++y) {
        uint32_t* row = first + stride * ptrdiff_t(y);
        for (UINT x = 0; x < columns; ++x)
            if (row[x] == colorKey)
                row[x] = (row[x] & 0x00FFFFFF) | kColorKeyAlpha;
        std::fill(row + columns, row + w, 0u);
    }
    // The rows below the image (above it, bottom up) are transparent black too.
    for (UINT y = rows; y < h; ++y)
        std::fill_n(bottomUp ? target.Row(h - 1 - y) : target.Row(y), w, 0u);
    return true;
}

}  // namespace

HRESULT DecodeImagePixels(const void* data, uint32_t size, UINT width, UINT height, D3DCOLOR colorKey, bool bottomUp,
                          d3dx8::DecodedImage& decoded)
{
    std::unique_ptr<Gdiplus::Bitmap> image = OpenPicture(data, size);
    if (!image)
        return E_FAIL;
    const UINT w = width ? width : image->GetWidth();
    const UINT h = height ? height : image->GetHeight();
    if (uint64_t(w) * h > d3dx8::MaxImagePixels())
        return D3DXERR_INVALIDDATA;
    decoded = d3dx8::DecodedImage();
    decoded.sourceFormat = D3DFMT_A8R8G8B8;
    decoded.fileFormat = D3DXIFF_BMP;
    decoded.image.width = w;
    decoded.image.height = h;
    decoded.image.pixels.resize(size_t(w) * h);
    if (!WritePictureRows(*image, d3dx8::RowsOf(decoded.image), colorKey, bottomUp))
        return E_FAIL;
    return S_OK;
}

HRESULT DecodeImageToTexture(IDirect3DDevice8* device, const void* data, uint32_t size, UINT width, UINT height,
                             UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                             DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* info,
                             PALETTEENTRY* /*palette: the 32-bit pictures made here have none*/,
                             IDirect3DTexture8** texture, bool bottomUp)
{
    if (!texture)
        return E_INVALIDARG;
    *texture = nullptr;
    if (!device)
        return E_FAIL;
    std::unique_ptr<Gdiplus::Bitmap> image = OpenPicture(data, size);
    if (!image)
        return E_FAIL;
    // The texture's top level takes the rows where it has the picture's size.
    d3dx8::PictureWriter picture;
    picture.width = width ? width : image->GetWidth();
    picture.height = height ? height : image->GetHeight();
    picture.sourceFormat = D3DFMT_A8R8G8B8;
    picture.fileFormat = D3DXIFF_BMP;
    picture.write = [&](const d3dx8::MutableArgbRows& target) {
        if (!WritePictureRows(*image, target, colorKey, bottomUp))
            return false;
        // The decoded image has served: its memory goes before the levels below are made.
        image.reset();
        return true;
    };
    return d3dx8::CreateTextureFromPicture(device, picture, width, height, mipLevels, usage, format, pool, filter,
                                           mipFilter, 0, info, texture);
}
