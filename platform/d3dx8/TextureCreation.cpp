/*
 * Creates Direct3D 8 textures from a requested size or from image pixels, and fills their mip
 * levels. Creation runs size, level count and format through D3DXCheckTextureRequirements first,
 * because the device may force changes to them, and then calls CreateTexture. For images, the
 * colour key is applied before lower levels are derived, and fillLevels makes each level from the
 * one above. The two d3dx8 functions release the new texture when filling fails and pass it to the
 * caller only once it is complete. D3DXFilterTexture instead rebuilds the levels of an existing
 * texture.
 */
#include "d3dx8/TextureCreation.h"

#include "d3dx8/ImageDecoder.h"
#include "d3dx8/PixelFormat.h"
#include "d3dx8/SurfaceLoader.h"
#include "d3dx8/TextureFromImage.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <vector>

namespace {

// Counts levels down to 1x1, halving with rounding down and holding the shorter side at 1 while
// the longer one shrinks: 256x64 takes eight halvings and so has 9 levels.
UINT fullChain(UINT width, UINT height)
{
    UINT levels = 1;
    while (width > 1 || height > 1) {
        width = std::max(1u, width / 2);
        height = std::max(1u, height / 2);
        ++levels;
    }
    return levels;
}

// Rounds up by doubling: 300 gives 512, and 0 gives 1. The second loop condition stops at the top
// bit, because one more shift would make p zero and the loop would never end.
UINT powerOfTwoAtLeast(UINT value)
{
    UINT p = 1;
    while (p < value && p < 0x80000000u)
        p <<= 1;
    return p;
}

// Whether the device takes the format for a texture; true when it cannot be asked.
bool formatSupported(IDirect3DDevice8* device, DWORD usage, D3DFORMAT format)
{
    IDirect3D8* d3d = nullptr;
    if (FAILED(device->GetDirect3D(&d3d)) || !d3d)
        return true;
    D3DDEVICE_CREATION_PARAMETERS parameters;
    D3DDISPLAYMODE mode;
    // Stays true when the creation parameters or display mode cannot be read, so a failed query
    // never rejects a format.
    bool supported = true;
    if (SUCCEEDED(device->GetCreationParameters(&parameters)) && SUCCEEDED(device->GetDisplayMode(&mode)))
        supported = SUCCEEDED(d3d->CheckDeviceFormat(parameters.AdapterOrdinal, parameters.DeviceType, mode.Format,
                                                     usage, D3DRTYPE_TEXTURE, format));
    // GetDirect3D added a reference, which has to be given back once the check is done.
    d3d->Release();
    return supported;
}

// Picks the format for a keyed picture, which needs alpha to show transparent pixels. The listed
// 16-bit formats stay 16 bits wide, so R5G6B5 gives up one green bit to become A1R5G5B5; P8 always
// ends as A8R8G8B8.
D3DFORMAT formatWithAlpha(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_X1R5G5B5:
    case D3DFMT_R5G6B5:
        return D3DFMT_A1R5G5B5;
    case D3DFMT_X4R4G4B4:
        return D3DFMT_A4R4G4B4;
    case D3DFMT_L8:
        return D3DFMT_A8L8;
    default:
        return d3dx8::PixelFormatHasAlpha(format) && format != D3DFMT_P8 ? format : D3DFMT_A8R8G8B8;
    }
}

}  // namespace

HRESULT D3DXCheckTextureRequirements(LPDIRECT3DDEVICE8 device, UINT* width, UINT* height, UINT* numMipLevels,
                                     DWORD usage, D3DFORMAT* format, D3DPOOL)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    D3DCAPS8 caps;
    // Zeroed beforehand, so a field the device leaves unset reads as an absent capability or, for
    // the maximum sizes, as no limit.
    std::memset(&caps, 0, sizeof(caps));
    if (FAILED(device->GetDeviceCaps(&caps)))
        return D3DERR_INVALIDCALL;
    // A null pointer is treated like a size of 0 and takes the 256 default, so the other side can
    // still be adjusted against it.
    UINT w = width ? *width : 0, h = height ? *height : 0;
    if (w == 0 || w == D3DX_DEFAULT)
        w = 256;
    if (h == 0 || h == D3DX_DEFAULT)
        h = 256;
    const UINT askedLevels = numMipLevels ? *numMipLevels : 0;
    // The conditional capability counts only when exactly one level was asked for. A request of 0,
    // meaning the full chain, still has its sizes rounded.
    const bool nonPowerOfTwoAllowed =
        !(caps.TextureCaps & D3DPTEXTURECAPS_POW2) ||
        ((caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) && askedLevels == 1);
    if (!nonPowerOfTwoAllowed) {
        w = powerOfTwoAtLeast(w);
        h = powerOfTwoAtLeast(h);
    }
    // Taking the larger side after rounding keeps it a power of two: 300x100 becomes 512x128 and
    // then 512x512.
    if (caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY)
        w = h = std::max(w, h);
    if (caps.MaxTextureWidth)
        w = std::min<UINT>(w, caps.MaxTextureWidth);
    if (caps.MaxTextureHeight)
        h = std::min<UINT>(h, caps.MaxTextureHeight);
    if (width)
        *width = w;
    if (height)
        *height = h;
    if (numMipLevels) {
        // Counted from the adjusted size, not the asked one. For 256x256 the chain has 9 levels,
        // so a request for 20 is cut to 9 and a request for 3 stays 3.
        const UINT full = fullChain(w, h);
        UINT levels = askedLevels == 0 || askedLevels == D3DX_DEFAULT || askedLevels > full ? full : askedLevels;
        if (!(caps.TextureCaps & D3DPTEXTURECAPS_MIPMAP))
            levels = 1;
        *numMipLevels = levels;
    }
    if (format) {
        // A local copy, so the caller's format is left alone when no substitute is found.
        D3DFORMAT f = *format;
        if (f == D3DFMT_UNKNOWN || static_cast<DWORD>(f) == D3DX_DEFAULT)
            f = D3DFMT_A8R8G8B8;
        if (!formatSupported(device, usage, f)) {
            // The first supported entry wins, so the order of each list is the order of
            // preference. A format with alpha is replaced only by others with alpha, while a plain
            // one may end up as A8R8G8B8 as its last resort.
            const bool alpha = d3dx8::PixelFormatHasAlpha(f);
            const D3DFORMAT alphaChoices[] = {D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_A1R5G5B5};
            const D3DFORMAT plainChoices[] = {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A8R8G8B8};
            bool found = false;
            for (D3DFORMAT choice : alpha ? std::vector<D3DFORMAT>(std::begin(alphaChoices), std::end(alphaChoices))
                                          : std::vector<D3DFORMAT>(std::begin(plainChoices), std::end(plainChoices)))
                if (formatSupported(device, usage, choice)) {
                    f = choice;
                    found = true;
                    break;
                }
            // Width, height and level count have already been written back at this point, so after
            // this failure they hold the adjusted values.
            if (!found)
                return D3DERR_NOTAVAILABLE;
        }
        *format = f;
    }
    return D3D_OK;
}

HRESULT D3DXCreateTexture(LPDIRECT3DDEVICE8 device, UINT width, UINT height, UINT mipLevels, DWORD usage,
                          D3DFORMAT format, D3DPOOL pool, LPDIRECT3DTEXTURE8* texture)
{
    if (!device || !texture)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    // The by-value parameters are adjusted in place, so the texture can differ from the request: a
    // width of 0 creates one 256 wide, unless the device's maximum is smaller.
    const HRESULT hr = D3DXCheckTextureRequirements(device, &width, &height, &mipLevels, usage, &format, pool);
    if (FAILED(hr))
        return hr;
    return device->CreateTexture(width, height, mipLevels, usage, format, pool, texture);
}

namespace {

// Lets unique_ptr drop a COM reference with Release, since such an object must not be deleted
// directly.
struct SurfaceRelease {
    void operator()(IDirect3DSurface8* surface) const { surface->Release(); }
};

// Writes `image` into level `first` with `filter`, then each further level from the one above.
// Where the texels are ARGB words each level is made straight in its locked memory, from the
// level above, which stays locked until then; other formats go through an image of the level.
HRESULT fillLevels(IDirect3DTexture8* texture, UINT first, const d3dx8::ArgbRows& image, const PALETTEENTRY* palette,
                   DWORD filter, DWORD mipFilter)
{
    // Two images and two locks take the levels in turn: each level is smaller than the one before,
    // so no image grows after its first use.
    d3dx8::ArgbImage made[2];
    // Slots alternate by level parity. Level 0 locks slot 0, level 1 reads from it and locks slot
    // 1, then frees slot 0 in time for level 2. At the first level the other slot has never been
    // locked, so Unlock has to accept an empty slot.
    d3dx8::ArgbSurfaceLock held[2];
    // A view, not a copy: it points into the caller's image, a held lock or one of the made
    // images, so whichever it refers to must outlive the next level's resampling.
    d3dx8::ArgbRows above = image;
    const DWORD levels = texture->GetLevelCount();
    for (UINT level = first; level < levels; ++level) {
        // The low byte selects the filter and higher bits carry flags, hence the mask. With no
        // filter the levels after the first are left unwritten.
        if (level > first && (mipFilter & 0xFF) == D3DX_FILTER_NONE && mipFilter != D3DX_DEFAULT)
            break;
        IDirect3DSurface8* surface = nullptr;
        HRESULT hr = texture->GetSurfaceLevel(level, &surface);
        if (FAILED(hr))
            return hr;
        // The level's reference (one on the texture) goes also when memory runs out below.
        const std::unique_ptr<IDirect3DSurface8, SurfaceRelease> levelReference(surface);
        D3DSURFACE_DESC desc;
        surface->GetDesc(&desc);
        const DWORD useFilter = level == first ? filter : (mipFilter == D3DX_DEFAULT ? D3DX_FILTER_BOX : mipFilter);
        d3dx8::ArgbSurfaceLock& lock = held[level % 2];
        // Sizes can match only at the first level, as later ones are smaller than their source.
        // The image is then written unscaled and `above` goes on pointing at it.
        if (above.width != desc.Width || above.height != desc.Height) {
            if (lock.Lock(surface)) {
                d3dx8::ResampleRows(above, lock.Rows(), useFilter);
                lock.Written();
                above = lock.Rows();
            } else {
                d3dx8::ArgbImage& current = made[level % 2];
                // Source and target are never the same image: `above` may refer to the slot of the
                // other parity, made one level earlier.
                d3dx8::ResampleImageInto(above, desc.Width, desc.Height, useFilter, current);
                above = d3dx8::RowsOf(current);
                hr = d3dx8::WriteSurface(surface, nullptr, palette, above, D3DX_FILTER_NONE);
            }
        } else {
            hr = d3dx8::WriteSurface(surface, nullptr, palette, above, D3DX_FILTER_NONE);
        }
        // The level above has served.
        const HRESULT unlocked = held[(level + 1) % 2].Unlock();
        // Checked after the unlock above, so the source level is released in either case and a
        // failed write takes precedence over a failed unlock.
        if (FAILED(hr))
            return hr;
        if (FAILED(unlocked))
            return unlocked;
    }
    // The last level written in place is still locked here, in a slot that depends on its parity,
    // so both are unlocked before either result is looked at.
    const HRESULT unlockedFirst = held[0].Unlock(), unlockedSecond = held[1].Unlock();
    return FAILED(unlockedFirst) ? unlockedFirst : unlockedSecond;
}

}  // namespace

HRESULT D3DXCreateTextureFromFileInMemoryEx(LPDIRECT3DDEVICE8 device, LPCVOID srcData, UINT srcDataSize, UINT width,
                                            UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format,
                                            D3DPOOL pool, DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                            D3DXIMAGE_INFO* srcInfo, PALETTEENTRY* palette,
                                            LPDIRECT3DTEXTURE8* texture)
{
    if (!texture)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    // Comes after the output was set to null, so the caller finds a null texture after each
    // failure from here on.
    if (!device || !srcData || srcDataSize == 0 || !d3dx8::IsValidFilter(filter) || !d3dx8::IsValidFilter(mipFilter))
        return D3DERR_INVALIDCALL;
    // Keying changes pixels in place, but only in this local decoded copy; the caller's file data
    // stays as it was.
    d3dx8::DecodedImage decoded;
    const HRESULT hr = d3dx8::DecodeImage(static_cast<const BYTE*>(srcData), srcDataSize, decoded);
    if (FAILED(hr))
        return hr;
    return d3dx8::CreateTextureFromDecodedImage(device, decoded, width, height, mipLevels, usage, format, pool, filter,
                                                mipFilter, colorKey, srcInfo, palette, texture);
}

namespace {

// The texture D3DX makes for a picture of the size and source format: the asked size (0 or
// D3DX_DEFAULT: the picture's) and format (unknown or D3DX_DEFAULT: following the picture) as the
// device takes them.
HRESULT createForPicture(IDirect3DDevice8* device, UINT pictureWidth, UINT pictureHeight, D3DFORMAT sourceFormat,
                         UINT width, UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                         D3DCOLOR colorKey, IDirect3DTexture8** created)
{
    // The picture's size has to be filled in here, because D3DXCheckTextureRequirements would turn
    // a 0 or D3DX_DEFAULT into 256.
    if (width == 0 || width == D3DX_DEFAULT)
        width = pictureWidth;
    if (height == 0 || height == D3DX_DEFAULT)
        height = pictureHeight;
    if (format == D3DFMT_UNKNOWN || static_cast<DWORD>(format) == D3DX_DEFAULT) {
        // Follow the image, in the 32-bit form for 24-bit and indexed pixels.
        format = sourceFormat;
        if (format == D3DFMT_R8G8B8 || format == D3DFMT_P8)
            format = D3DFMT_X8R8G8B8;
        // Only a format that follows the picture is changed for the key: a keyed R5G6B5 picture
        // gets A1R5G5B5, whereas an explicitly asked R5G6B5 is kept.
        if (colorKey != 0)
            format = formatWithAlpha(format);
    }
    const HRESULT hr = D3DXCheckTextureRequirements(device, &width, &height, &mipLevels, usage, &format, pool);
    if (FAILED(hr))
        return hr;
    return device->CreateTexture(width, height, mipLevels, usage, format, pool, created);
}

// The picture's pixels into the texture's levels: level 0 written in place where it has the
// picture's size.
HRESULT fillFromPicture(IDirect3DTexture8* created, const d3dx8::PictureWriter& picture, DWORD filter,
                        DWORD mipFilter, D3DCOLOR colorKey)
{
    using namespace d3dx8;
    IDirect3DSurface8* top = nullptr;
    HRESULT hr = created->GetSurfaceLevel(0, &top);
    if (FAILED(hr))
        return hr;
    D3DSURFACE_DESC desc;
    top->GetDesc(&desc);
    ArgbSurfaceLock lock;
    // The lock is tried only when the sizes match. If it fails, the picture takes the path through
    // a separate image below.
    if (desc.Width == picture.width && desc.Height == picture.height && lock.Lock(top)) {
        // Level 0 is the picture itself: written in place, the levels below made from it.
        top->Release();
        const HRESULT written = picture.write(lock.Rows());
        if (FAILED(written))
            return written;
        // Keyed before the lower levels are made, so they blend transparent black and not the key
        // colour.
        ApplyColorKey(lock.Rows(), colorKey);
        lock.Written();
        const bool chain = (mipFilter & 0xFF) != D3DX_FILTER_NONE || mipFilter == D3DX_DEFAULT;
        // The rows stay locked during this call because level 1 reads from them. fillLevels
        // applies its `filter` argument to the first level it writes, here level 1, so the mip
        // filter is passed there too, with the default already resolved to box.
        hr = chain && created->GetLevelCount() > 1
                 ? fillLevels(created, 1, lock.Rows(), nullptr, mipFilter == D3DX_DEFAULT ? D3DX_FILTER_BOX : mipFilter,
                              mipFilter)
                 : D3D_OK;
        // Unlocked even when filling failed; the earlier failure is the one returned.
        const HRESULT unlocked = lock.Unlock();
        return SUCCEEDED(hr) ? unlocked : hr;
    }
    top->Release();
    ArgbImage image;
    image.width = picture.width;
    image.height = picture.height;
    // Widened before multiplying so the count does not wrap at 32 bits. A failed allocation throws
    // to CreateTextureFromPicture, which turns it into E_OUTOFMEMORY.
    image.pixels.resize(static_cast<size_t>(picture.width) * picture.height);
    const HRESULT written = picture.write(RowsOf(image));
    if (FAILED(written))
        return written;
    // The key must run before scaling, since blended pixels would no longer equal it.
    ApplyColorKey(image, colorKey);
    return fillLevels(created, 0, RowsOf(image), nullptr, filter, mipFilter);
}

// Describes the source picture, not the texture, whose size and format the device may have
// changed.
void reportPicture(UINT width, UINT height, D3DFORMAT sourceFormat, D3DXIMAGE_FILEFORMAT fileFormat,
                   D3DXIMAGE_INFO* srcInfo)
{
    if (srcInfo)
        *srcInfo = D3DXIMAGE_INFO{width, height, 1, 1, sourceFormat, D3DRTYPE_TEXTURE, fileFormat};
}

}  // namespace

HRESULT d3dx8::CreateTextureFromDecodedImage(LPDIRECT3DDEVICE8 device, DecodedImage& decoded, UINT width,
                                             UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format,
                                             D3DPOOL pool, DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                             D3DXIMAGE_INFO* srcInfo, PALETTEENTRY* palette,
                                             LPDIRECT3DTEXTURE8* texture)
{
    if (!texture)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (!device || decoded.image.width == 0 || decoded.image.height == 0 || !IsValidFilter(filter) ||
        !IsValidFilter(mipFilter))
        return D3DERR_INVALIDCALL;
    IDirect3DTexture8* created = nullptr;
    HRESULT hr = createForPicture(device, decoded.image.width, decoded.image.height, decoded.sourceFormat, width,
                                  height, mipLevels, usage, format, pool, colorKey, &created);
    if (FAILED(hr))
        return hr;
    // Done only after the texture exists, so a failed creation leaves the caller's pixels unkeyed.
    ApplyColorKey(decoded.image, colorKey);
    const PALETTEENTRY* levelPalette = decoded.palette.empty() ? nullptr : decoded.palette.data();
    try {
        hr = fillLevels(created, 0, RowsOf(decoded.image), levelPalette, filter, mipFilter);
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    // `created` holds the only reference and the caller's pointer is still null, so it must be
    // released here.
    if (FAILED(hr)) {
        created->Release();
        return hr;
    }
    reportPicture(decoded.image.width, decoded.image.height, decoded.sourceFormat, decoded.fileFormat, srcInfo);
    // The caller's array needs room for every decoded entry. It is written only on success, as is
    // srcInfo.
    if (palette && !decoded.palette.empty())
        std::copy(decoded.palette.begin(), decoded.palette.end(), palette);
    *texture = created;
    return D3D_OK;
}

HRESULT d3dx8::CreateTextureFromPicture(LPDIRECT3DDEVICE8 device, const PictureWriter& picture, UINT width,
                                        UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                        DWORD filter, DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo,
                                        LPDIRECT3DTEXTURE8* texture)
{
    if (!texture)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    // An empty write function is refused here because calling it would throw bad_function_call,
    // which the handler below does not catch.
    if (!device || picture.width == 0 || picture.height == 0 || !picture.write || !IsValidFilter(filter) ||
        !IsValidFilter(mipFilter))
        return D3DERR_INVALIDCALL;
    // The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass the
    // limit. Checking first also avoids creating a texture for an oversized picture.
    if (uint64_t(picture.width) * picture.height > MaxImagePixels())
        return D3DXERR_INVALIDDATA;
    IDirect3DTexture8* created = nullptr;
    HRESULT hr = createForPicture(device, picture.width, picture.height, picture.sourceFormat, width, height,
                                  mipLevels, usage, format, pool, colorKey, &created);
    if (FAILED(hr))
        return hr;
    // The texture goes again on every failure, also when memory runs short in the writer.
    try {
        hr = fillFromPicture(created, picture, filter, mipFilter, colorKey);
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    if (FAILED(hr)) {
        created->Release();
        return hr;
    }
    reportPicture(picture.width, picture.height, picture.sourceFormat, picture.fileFormat, srcInfo);
    *texture = created;
    return D3D_OK;
}

// Uses the picture's size, a full mip chain, the picture's own format, the managed pool and
// default filters; the key of 0 turns keying off.
HRESULT D3DXCreateTextureFromFileInMemory(LPDIRECT3DDEVICE8 device, LPCVOID srcData, UINT srcDataSize,
                                          LPDIRECT3DTEXTURE8* texture)
{
    return D3DXCreateTextureFromFileInMemoryEx(device, srcData, srcDataSize, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT,
                                               0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                               nullptr, nullptr, texture);
}

HRESULT D3DXFilterTexture(LPDIRECT3DBASETEXTURE8 baseTexture, const PALETTEENTRY* palette, UINT srcLevel,
                          DWORD filter)
{
    if (!baseTexture || baseTexture->GetType() != D3DRTYPE_TEXTURE || !d3dx8::IsValidFilter(filter))
        return D3DERR_INVALIDCALL;
    // A base texture of type D3DRTYPE_TEXTURE is a 2D texture.
    IDirect3DTexture8* texture = static_cast<IDirect3DTexture8*>(baseTexture);
    if (srcLevel == D3DX_DEFAULT)
        srcLevel = 0;
    if (srcLevel >= texture->GetLevelCount())
        return D3DERR_INVALIDCALL;
    IDirect3DSurface8* surface = nullptr;
    HRESULT hr = texture->GetSurfaceLevel(srcLevel, &surface);
    if (FAILED(hr))
        return hr;
    d3dx8::ArgbImage image;
    hr = d3dx8::ReadSurface(surface, nullptr, palette, image);
    // Released before the result is checked, so a failed read does not leak the reference.
    surface->Release();
    if (FAILED(hr))
        return hr;
    if (srcLevel + 1 >= texture->GetLevelCount())
        return D3D_OK;
    // Level srcLevel + 1 onwards, each from the one above.
    const DWORD mip = filter == D3DX_DEFAULT ? D3DX_FILTER_BOX : filter;
    // Each level is resampled from this ARGB copy and not read back from the texture, so rounding
    // to a format such as R5G6B5 does not build up down the chain.
    d3dx8::ArgbImage current = image;
    for (UINT level = srcLevel + 1; level < texture->GetLevelCount(); ++level) {
        hr = texture->GetSurfaceLevel(level, &surface);
        if (FAILED(hr))
            return hr;
        D3DSURFACE_DESC desc;
        surface->GetDesc(&desc);
        current = d3dx8::ResampleImage(current, desc.Width, desc.Height, mip);
        hr = d3dx8::WriteSurface(surface, nullptr, palette, current, D3DX_FILTER_NONE);
        surface->Release();
        // Levels rebuilt before a failure keep their new content.
        if (FAILED(hr))
            return hr;
    }
    return D3D_OK;
}
