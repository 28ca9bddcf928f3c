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

// A GDI+ failure as the texture calls report it: memory that ran short is not the bytes' fault.
HRESULT PictureFailure(Gdiplus::Status status) { return status == Gdiplus::OutOfMemory ? E_OUTOFMEMORY : E_FAIL; }

struct StreamRelease {
    void operator()(CSimpleBlobStream* stream) const { stream->Release(); }
};

constexpr D3DCOLOR kColorKeyAlpha = 0xFE000000;  // the marker the alpha test drops

// The image scaled down to the limit, over opaque grey, into *image.
HRESULT ScaleToLimit(std::unique_ptr<Gdiplus::Bitmap>* image, TextureSizeLimit limit)
{
    const UINT width = (*image)->GetWidth(), height = (*image)->GetHeight();
    UINT w = 0, h = 0;
    ScaledPictureSize(width, height, limit, &w, &h);
    if (w == width && h == height)
        return S_OK;
    auto scaled = std::make_unique<Gdiplus::Bitmap>(static_cast<INT>(w), static_cast<INT>(h), PixelFormat32bppARGB);
    if (const Gdiplus::Status made = scaled->GetLastStatus(); made != Gdiplus::Ok)
        return PictureFailure(made);
    Gdiplus::Graphics graphics(scaled.get());
    if (const Gdiplus::Status ready = graphics.GetLastStatus(); ready != Gdiplus::Ok)
        return PictureFailure(ready);
    graphics.Clear(Gdiplus::Color(0xFF808080));
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHighQuality);
    const Gdiplus::Status drawn = graphics.DrawImage(image->get(), 0, 0, static_cast<INT>(w), static_cast<INT>(h));
    if (drawn != Gdiplus::Ok)
        return PictureFailure(drawn);
    *image = std::move(scaled);
    return S_OK;
}

// The picture's bytes decoded and scaled to the limit into *image: E_FAIL when they do not decode,
// E_OUTOFMEMORY when memory ran short. The picture's own size goes to *width and *height (may be
// null) once it is known.
HRESULT OpenPicture(const void* data, uint32_t size, TextureSizeLimit limit, std::unique_ptr<Gdiplus::Bitmap>* image,
                    UINT* width = nullptr, UINT* height = nullptr)
{
    if (!data || !size)
        return E_FAIL;
    const std::unique_ptr<CSimpleBlobStream, StreamRelease> stream(CSimpleBlobStream::Create(data, size, false));
    if (!stream)
        return E_OUTOFMEMORY;
    *image = std::make_unique<Gdiplus::Bitmap>(stream.get());
    // Reading the last status clears it.
    const Gdiplus::Status decoded = (*image)->GetLastStatus();
    if (decoded != Gdiplus::Ok)
        return PictureFailure(decoded);
    if ((*image)->GetWidth() == 0 || (*image)->GetHeight() == 0)
        return E_FAIL;
    if (width)
        *width = (*image)->GetWidth();
    if (height)
        *height = (*image)->GetHeight();
    return ScaleToLimit(image, limit);
}

// The picture as the texture loader takes it, written into `target`: the image's pixels from the
// top left (upside down for bottom-up pictures), keyed, and transparent black where the target is
// larger than the image. GDI+ converts the image's rows straight into place.
HRESULT WritePictureRows(Gdiplus::Bitmap& image, const d3dx8::MutableArgbRows& target, D3DCOLOR colorKey, bool bottomUp)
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
    const Gdiplus::Status read = image.LockBits(&area, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeUserInputBuf,
                                                PixelFormat32bppARGB, &locked);
    if (read != Gdiplus::Ok)
        return PictureFailure(read);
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
    return S_OK;
}

}  // namespace

TextureSizeLimit EngineTextureSizeLimit()
{
    if (!g_pAllGlobals)
        return {};
    return {g_pAllGlobals->m_devices.m_maxTextureWidth, g_pAllGlobals->m_devices.m_maxTextureHeight};
}

void ScaledPictureSize(UINT width, UINT height, TextureSizeLimit limit, UINT* scaledWidth, UINT* scaledHeight)
{
    *scaledWidth = limit.width ? std::min(width, limit.width) : width;
    *scaledHeight = limit.height ? std::min(height, limit.height) : height;
}

HRESULT DecodeImagePixels(const void* data, uint32_t size, UINT width, UINT height, D3DCOLOR colorKey, bool bottomUp,
                          TextureSizeLimit limit, d3dx8::DecodedImage& decoded, UINT* pictureWidth,
                          UINT* pictureHeight)
{
    std::unique_ptr<Gdiplus::Bitmap> image;
    const HRESULT opened = OpenPicture(data, size, limit, &image, pictureWidth, pictureHeight);
    if (FAILED(opened))
        return opened;
    const UINT w = width ? width : image->GetWidth();
    const UINT h = height ? height : image->GetHeight();
    if (uint64_t(w) * h > d3dx8::MaxImagePixels())
        return D3DXERR_INVALIDDATA;
    decoded = d3dx8::DecodedImage();
    decoded.sourceFormat = D3DFMT_A8R8G8B8;
    decoded.fileFormat = D3DXIFF_BMP;
    decoded.image.width = w;
    decoded.image.height = h;
    try {
        decoded.image.pixels.resize(size_t(w) * h);
    } catch (const std::bad_alloc&) {
        decoded = d3dx8::DecodedImage();
        return E_OUTOFMEMORY;
    }
    return WritePictureRows(*image, d3dx8::RowsOf(decoded.image), colorKey, bottomUp);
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
    std::unique_ptr<Gdiplus::Bitmap> image;
    const HRESULT opened = OpenPicture(data, size, EngineTextureSizeLimit(), &image);
    if (FAILED(opened))
        return opened;
    // The texture's top level takes the rows where it has the picture's size.
    d3dx8::PictureWriter picture;
    picture.width = width ? width : image->GetWidth();
    picture.height = height ? height : image->GetHeight();
    picture.sourceFormat = D3DFMT_A8R8G8B8;
    picture.fileFormat = D3DXIFF_BMP;
    picture.write = [&](const d3dx8::MutableArgbRows& target) {
        const HRESULT written = WritePictureRows(*image, target, colorKey, bottomUp);
        // The decoded image has served: its memory goes before the levels below are made.
        if (SUCCEEDED(written))
            image.reset();
        return written;
    };
    return d3dx8::CreateTextureFromPicture(device, picture, width, height, mipLevels, usage, format, pool, filter,
                                           mipFilter, 0, info, texture);
}
