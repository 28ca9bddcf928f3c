// Textures from a GDI bitmap and from raw pixel rows: the "TVFQ" format copies the pixels into a
// one-level texture; otherwise they go through a BMP in memory to the D3DX texture loader.
#include "engine/core/ByteOrder.h"
#include "engine/core/AllGlobals_.h"
#include "engine/core/Device_.h"
#include "engine/render/Texture_.h"

#include "d3dx8/TextureCreation.h"
#include "win32/gdi/Bitmap.h"
#include "win32/gdi/Blit.h"
#include "win32/gdi/DeviceContext.h"
#include "win32/gdi/GdiObjects.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Packed with the first letter in the lowest byte, so that a `format` parameter holding these four
// characters compares equal to it as one 32-bit number.
constexpr uint32_t kDirectFormat = 'T' | 'V' << 8 | 'F' << 16 | uint32_t('Q') << 24;

// Null when there is no engine, the device list is empty or its first entry is null; MakeTexture
// turns that into E_FAIL before it touches the pixels.
IDirect3DDevice8* FirstDevice(AllGlobals_* engine)
{
    if (!engine || engine->m_devices.m_list.m_devices.empty() || !engine->m_devices.m_list.m_devices[0])
        return nullptr;
    return engine->m_devices.m_list.m_devices[0]->m_device;
}

// A top-down BMP of `rowBytes`-byte rows, with a palette for 8 bits.
std::vector<uint8_t> TopDownBmp(UINT width, UINT height, UINT bits, const uint8_t* palette, const uint8_t* rows,
                                size_t rowBytes)
{
    // BMP rows are padded to a multiple of four bytes: five 8-bit pixels take 8 bytes, three take
    // 4. The zero-filled buffer supplies the padding.
    const size_t stride = (rowBytes + 3) & ~size_t(3);
    // The pixels follow a 14-byte file header and a 40-byte info header, and for 8 bits also 256
    // palette entries of four bytes: 54 + 1024 = 1078.
    const uint32_t offset = 54 + (bits == 8 ? 1024 : 0);
    std::vector<uint8_t> bmp(offset + stride * height, 0);
    uint8_t* p = bmp.data();
    p[0] = 'B';
    p[1] = 'M';
    StoreU32(p + 2, static_cast<uint32_t>(bmp.size()));
    StoreU32(p + 10, offset);
    // Header fields not written here stay zero, which means uncompressed pixels and, for 8 bits, a
    // full palette of 256 colours.
    StoreU32(p + 14, 40);
    StoreU32(p + 18, width);
    // A negative height marks the first stored row as the top one, so the rows can be copied in
    // the order they arrive.
    StoreU32(p + 22, static_cast<uint32_t>(-static_cast<int32_t>(height)));
    StoreU16(p + 26, 1);
    StoreU16(p + 28, static_cast<uint16_t>(bits));
    if (bits == 8) {
        // RGBQUAD entries: blue, green, red, a reserved byte that BMP palettes keep zero.
        for (int i = 0; i < 256; ++i)
            std::memcpy(p + 54 + i * 4, palette + i * 4, 3);
    }
    for (UINT y = 0; y < height; ++y)
        std::memcpy(p + offset + stride * y, rows + rowBytes * y, rowBytes);
    return bmp;
}

// A one-level managed texture with the rows copied in; null when it cannot be made.
IDirect3DTexture8* DirectTexture(IDirect3DDevice8* device, UINT width, UINT height, D3DFORMAT format,
                                 const uint8_t* rows, size_t rowBytes)
{
    IDirect3DTexture8* texture = nullptr;
    if (FAILED(device->CreateTexture(width, height, 1, 0, format, D3DPOOL_MANAGED, &texture)))
        return nullptr;
    D3DLOCKED_RECT locked;
    // The texture is released before null is returned, because the caller takes null as a sign to
    // go on by way of the BMP.
    if (FAILED(texture->LockRect(0, &locked, nullptr, 0))) {
        texture->Release();
        return nullptr;
    }
    // The device chooses the pitch, which may be wider than a packed row, so the rows are copied
    // one at a time.
    for (UINT y = 0; y < height; ++y)
        std::memcpy(static_cast<uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch, rows + rowBytes * y,
                    rowBytes);
    texture->UnlockRect(0);
    return texture;
}

// Both ways of making the texture; a failure returns the error and no texture.
HRESULT MakeTexture(UINT width, UINT height, UINT bits, const uint8_t* palette, const uint8_t* rows,
                    const TextureCreateParamsStruct_TYP* params, D3DFORMAT directFormat, Texture_** out)
{
    AllGlobals_* engine = GetStartedEngine();
    IDirect3DDevice8* device = FirstDevice(engine);
    if (!device)
        return E_FAIL;
    const TextureCreateParamsStruct_TYP p = params ? *params : DefaultTextureCreateParams();
    const size_t rowBytes = size_t(width) * (bits / 8);
    D3DFORMAT format = static_cast<D3DFORMAT>(p.format);
    // This way ignores the size, mip level, filter and colour key parameters: the texture gets the
    // pixels' own size, one level and `directFormat`.
    if (p.format == kDirectFormat) {
        if (IDirect3DTexture8* texture = DirectTexture(device, width, height, directFormat, rows, rowBytes)) {
            // No picture file stands behind these pixels: the Texture_ gets a zeroed info, and its
            // GetSize answers 0 by 0.
            const D3DXIMAGE_INFO none = {};
            *out = new (std::nothrow) Texture_(nullptr, device, texture, &none);
            if (!*out) {
                texture->Release();
                return E_OUTOFMEMORY;
            }
            return S_OK;
        }
        // The marker is no format Direct3D knows. After a failed direct attempt the loader is left
        // to take the format from the BMP itself.
        format = D3DFMT_UNKNOWN;
    }
    const std::vector<uint8_t> bmp = TopDownBmp(width, height, bits, palette, rows, rowBytes);
    D3DXIMAGE_INFO info;
    IDirect3DTexture8* texture = nullptr;
    const HRESULT hr = D3DXCreateTextureFromFileInMemoryEx(device, bmp.data(), static_cast<UINT>(bmp.size()), p.width,
                                                           p.height, p.mipLevels, 0, format, D3DPOOL_MANAGED, p.filter,
                                                           p.mipFilter, p.colorKey, &info, nullptr, &texture);
    if (FAILED(hr))
        return hr;
    *out = new (std::nothrow) Texture_(nullptr, device, texture, &info);
    // A null object has taken nothing over, so the Direct3D reference is still held here and has
    // to be given back.
    if (!*out) {
        texture->Release();
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

}  // namespace

HRESULT CreateTextureFromBitmapHandle(HBITMAP bitmap, const TextureCreateParamsStruct_TYP* params, Texture_** texture)
{
    if (!texture || !bitmap)
        return E_INVALIDARG;
    *texture = nullptr;
    if (!GetStartedEngine())
        return E_FAIL;
    BITMAP described;
    // GetObject returns 0 for a handle that is no bitmap. The height may be negative, so just zero
    // is refused and the sign is dropped below.
    if (GetObject(bitmap, sizeof described, &described) == 0 || described.bmWidth <= 0 || described.bmHeight == 0)
        return E_FAIL;
    const UINT width = static_cast<UINT>(described.bmWidth);
    const UINT height = static_cast<UINT>(std::abs(described.bmHeight));

    // Drawn into a 32-bit top-down DIB section.
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = static_cast<LONG>(width);
    // The negative height puts the top row first in `bits`, the order MakeTexture expects. Rows of
    // 32-bit pixels need no padding, so they are also packed as it expects.
    info.bmiHeader.biHeight = -static_cast<LONG>(height);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!section || !bits) {
        if (section)
            DeleteObject(section);
        return E_FAIL;
    }
    HDC source = CreateCompatibleDC(nullptr);
    HDC target = CreateCompatibleDC(nullptr);
    HGDIOBJ oldSource = SelectObject(source, bitmap);
    HGDIOBJ oldTarget = SelectObject(target, section);
    const BOOL copied = BitBlt(target, 0, 0, static_cast<int>(width), static_cast<int>(height), source, 0, 0, SRCCOPY);
    // Both bitmaps are deselected before the contexts go: the caller gets its bitmap back free to
    // use, and the section can be deleted, which fails while it is selected.
    SelectObject(source, oldSource);
    SelectObject(target, oldTarget);
    DeleteDC(source);
    DeleteDC(target);
    // GDI may queue drawing calls. The flush makes sure the copy has reached the section's memory
    // before the pixels are read directly.
    GdiFlush();
    // BitBlt gives no dependable alpha, so the direct format is the one whose fourth byte is
    // ignored.
    const HRESULT hr = copied ? MakeTexture(width, height, 32, nullptr, static_cast<const uint8_t*>(bits), params,
                                            D3DFMT_X8R8G8B8, texture)
                              : E_FAIL;
    // `bits` belongs to the section, which therefore has to outlive MakeTexture.
    DeleteObject(section);
    return hr;
}

HRESULT CreateTextureFromPixels(const void* pixels, const RGBQUAD* palette, UINT width, UINT height,
                                const TextureCreateParamsStruct_TYP* params, Texture_** texture)
{
    if (!pixels || !width || !height || !texture)
        return E_INVALIDARG;
    *texture = nullptr;
    // Computed in 64 bits so that the product cannot wrap, and with four bytes a pixel even for
    // palette pictures. 32768 x 16384 makes 0x80000000 and is refused.
    if (uint64_t(width) * height * 4 > 0x7FFFFFFF)
        return E_INVALIDARG;
    // The palette's presence decides how `pixels` is read: one index byte per pixel with it, four
    // bytes per pixel without.
    return MakeTexture(width, height, palette ? 8 : 32, reinterpret_cast<const uint8_t*>(palette),
                       static_cast<const uint8_t*>(pixels), params, palette ? D3DFMT_P8 : D3DFMT_A8R8G8B8, texture);
}
