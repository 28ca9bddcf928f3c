/*
 * Turns a finished Direct3D light texture into the engine's texture and lets parts of one plain
 * colour share a single 1 x 1 texture. A texture with several colours is wrapped as it comes; a
 * one-colour texture is looked up by format and colour and, if new, shrunk, wrapped and entered.
 * The cache holds its own reference to each entry until ClearLightBufferTextureCache runs, so that
 * call has to follow the computation that filled it.
 */
#include "engine/render/LightBufferTextureCache.h"

#include "d3dx8/SurfaceLoader.h"
#include "d3dx8/D3DX8Types.h"
#include "engine/render/TextureIsUniformColour.h"
#include "engine/render/Texture_.h"

#include <vector>

namespace {

struct CachedTexture {
    Texture_* texture;  // counted
    D3DSURFACE_DESC desc;
    std::vector<uint32_t> colour;
};

// Engine-wide and used by one computation at a time: no lock.
std::vector<CachedTexture>& Cache()
{
    // The vector is allocated once and not deleted, so no destructor runs over it at program exit.
    static auto* cache = new std::vector<CachedTexture>;
    return *cache;
}

Texture_* Wrap(IDirect3DTexture8* texture)
{
    D3DSURFACE_DESC desc = {};
    texture->GetLevelDesc(0, &desc);
    IDirect3DDevice8* device = nullptr;
    texture->GetDevice(&device);
    D3DXIMAGE_INFO info = {};
    info.Width = desc.Width;
    info.Height = desc.Height;
    info.Depth = 1;
    info.MipLevels = 1;
    info.Format = desc.Format;
    auto* wrapped = new Texture_(nullptr, device, texture, &info);
    // GetDevice added a reference, which is given back once the wrapper is built.
    if (device)
        device->Release();
    return wrapped;
}

// A 1 x 1 copy of the texture in its format; null when it cannot be made.
IDirect3DTexture8* SinglePixelCopy(IDirect3DTexture8* texture, const D3DSURFACE_DESC& desc)
{
    IDirect3DDevice8* device = nullptr;
    if (FAILED(texture->GetDevice(&device)) || !device)
        return nullptr;
    IDirect3DTexture8* small = nullptr;
    if (FAILED(device->CreateTexture(1, 1, 1, 0, desc.Format, D3DPOOL_MANAGED, &small)))
        small = nullptr;
    device->Release();
    if (!small)
        return nullptr;
    IDirect3DSurface8* from = nullptr;
    IDirect3DSurface8* to = nullptr;
    HRESULT result = E_FAIL;
    // The source has one colour throughout, so a single point of it is enough.
    if (SUCCEEDED(texture->GetSurfaceLevel(0, &from)) && SUCCEEDED(small->GetSurfaceLevel(0, &to)))
        result = D3DXLoadSurfaceFromSurface(to, nullptr, nullptr, from, nullptr, nullptr, D3DX_FILTER_POINT, 0);
    if (from)
        from->Release();
    if (to)
        to->Release();
    if (FAILED(result)) {
        small->Release();
        return nullptr;
    }
    return small;
}

}  // namespace

Texture_* GetUniformLightBufferTexture(IDirect3DTexture8* texture)
{
    D3DSURFACE_DESC desc = {};
    if (!texture || FAILED(texture->GetLevelDesc(0, &desc)))
        return nullptr;
    uint32_t colour = 0;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    if (!TextureIsUniformColour(texture, &colour, &format))
        return Wrap(texture);
    for (CachedTexture& entry : Cache()) {
        if (entry.desc.Format == format && entry.colour.size() == 1 && entry.colour[0] == colour) {
            texture->Release();
            entry.texture->AddRef();
            return entry.texture;
        }
    }
    IDirect3DTexture8* shared = texture;
    if (desc.Width != 1 || desc.Height != 1) {
        shared = SinglePixelCopy(texture, desc);
        // Without a small copy the texture stays as it is, unshared.
        if (!shared)
            return Wrap(texture);
        texture->Release();
    }
    Texture_* wrapped = Wrap(shared);
    D3DSURFACE_DESC sharedDesc = {};
    shared->GetLevelDesc(0, &sharedDesc);
    Cache().push_back({wrapped, sharedDesc, {colour}});
    // Two references exist from here on: the one from creation stays with the cache, this one goes
    // to the caller.
    wrapped->AddRef();
    return wrapped;
}

void ClearLightBufferTextureCache()
{
    for (CachedTexture& entry : Cache()) {
        if (entry.texture)
            entry.texture->Release();
        entry.texture = nullptr;
    }
    Cache().clear();
}
