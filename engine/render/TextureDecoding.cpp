// Image bytes to textures: decoding through GDI+, scaling to the adapters' largest texture size,
// colour-key marking, and the 32-bit BMP handed to the D3DX texture loader.
#include "engine/core/ByteOrder.h"
#include "engine/core/AllGlobals_.h"
#include "engine/render/CSimpleBlobStream.h"
#include "engine/render/Texture_.h"

#include "d3dx8/TextureCreation.h"
#include "gdiplus/Bitmap.h"
#include "gdiplus/Graphics.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr uint32_t kFileHeader = 14;
constexpr uint32_t kInfoHeaderV4 = 108;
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

HRESULT DecodeImageToTexture(IDirect3DDevice8* device, const void* data, uint32_t size, UINT width, UINT height,
                             UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                             DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* info, PALETTEENTRY* palette,
                             IDirect3DTexture8** texture, bool bottomUp)
{
    if (!texture)
        return E_INVALIDARG;
    *texture = nullptr;
    if (!device || !data || !size)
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
    Gdiplus::Rect all(0, 0, static_cast<INT>(imageWidth), static_cast<INT>(imageHeight));
    Gdiplus::BitmapData locked;
    if (image->LockBits(&all, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, &locked) != Gdiplus::Ok)
        return E_FAIL;

    const UINT w = width ? width : imageWidth;
    const UINT h = height ? height : imageHeight;
    const uint64_t pixelBytes = uint64_t(w) * h * 4;
    const uint64_t fileSize = kFileHeader + kInfoHeaderV4 + pixelBytes;
    if (fileSize > 0x7FFFFFFF || w > 0x7FFFFFFF || h > 0x7FFFFFFF) {
        image->UnlockBits(&locked);
        return E_FAIL;
    }
    // Every byte is written below: the headers, the image's pixels and zeros where the BMP is
    // larger than the image.
    std::unique_ptr<uint8_t[]> bmp(new (std::nothrow) uint8_t[static_cast<size_t>(fileSize)]);
    if (!bmp) {
        image->UnlockBits(&locked);
        return E_OUTOFMEMORY;
    }
    uint8_t* p = bmp.get();
    std::memset(p, 0, kFileHeader + kInfoHeaderV4);
    p[0] = 'B';
    p[1] = 'M';
    StoreU32(p + 2, static_cast<uint32_t>(fileSize));
    StoreU32(p + 10, kFileHeader + kInfoHeaderV4);
    uint8_t* info4 = p + kFileHeader;
    StoreU32(info4, kInfoHeaderV4);
    StoreU32(info4 + 4, w);
    StoreU32(info4 + 8, bottomUp ? h : static_cast<uint32_t>(-static_cast<int32_t>(h)));
    StoreU16(info4 + 12, 1);
    StoreU16(info4 + 14, 32);
    StoreU32(info4 + 16, 3);  // bit fields
    StoreU32(info4 + 40, 0x00FF0000);
    StoreU32(info4 + 44, 0x0000FF00);
    StoreU32(info4 + 48, 0x000000FF);
    StoreU32(info4 + 52, 0xFF000000);

    // The BMP is filled from the decoded image at most at the image's own size.
    uint8_t* pixels = p + kFileHeader + kInfoHeaderV4;
    const UINT rows = std::min(h, imageHeight), columns = std::min(w, imageWidth);
    for (UINT y = 0; y < rows; ++y) {
        const auto* source = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.Scan0) +
                                                                static_cast<ptrdiff_t>(y) * locked.Stride);
        uint8_t* target = pixels + size_t(y) * w * 4;
        for (UINT x = 0; x < columns; ++x) {
            uint32_t argb = source[x];
            if (argb == colorKey)
                argb = (argb & 0x00FFFFFF) | kColorKeyAlpha;
            StoreU32(target + size_t(x) * 4, argb);
        }
        std::memset(target + size_t(columns) * 4, 0, size_t(w - columns) * 4);
    }
    std::memset(pixels + size_t(rows) * w * 4, 0, size_t(h - rows) * w * 4);
    image->UnlockBits(&locked);

    return D3DXCreateTextureFromFileInMemoryEx(device, bmp.get(), static_cast<UINT>(fileSize), width, height,
                                               mipLevels, usage, format, pool, filter, mipFilter, 0, info, palette,
                                               texture);
}
