// The engine's texture handle: one decoded image held as a managed Direct3D texture on the device
// it was made on, copied on demand to every further device that draws it.
#pragma once

#include "d3d8/D3D8.h"
#include "d3dx8/D3DX8Types.h"
#include "d3dx8/ImageDecoder.h"
#include "engine/core/AllLoaders_.h"
#include "engine/core/LoadedPart_.h"
#include "engine/core/TextureFunctions.h"
#include "engine/render/DeviceSpecificDataHandler_.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace Gdiplus {
class Bitmap;
}

class Texture_;
struct RGBQUAD;

// A texture's Direct3D texture on one device.
class DeviceSpecificTextureData_ : public DeviceSpecificDataContainer_ {
public:
    // Takes over one reference of the texture (which may be null).
    DeviceSpecificTextureData_(IDirect3DDevice8* device, IDirect3DTexture8* texture, Texture_* owner)
        : m_device(device), m_texture(texture), m_owner(owner)
    {
    }
    ~DeviceSpecificTextureData_() override;

    // Textures are bound by material application; there is nothing to do here.
    void Apply(const RenderParamsStruct_TYP*, const PassState*) override {}
    IDirect3DDevice8* GetDevice() const override { return m_device; }

    IDirect3DDevice8* m_device;
    IDirect3DTexture8* m_texture;
    Texture_* m_owner;
};

class Texture_ : public LoadedPart_, public DeviceSpecificDataHandler_ {
public:
    // Takes over the Direct3D texture (made on `device`, or null when creation failed) and copies
    // the image information when given. Ties the texture to its load record when given.
    Texture_(LoadRecord* record, IDirect3DDevice8* device, IDirect3DTexture8* texture, const D3DXIMAGE_INFO* info);
    ~Texture_() override;

    // Drops one reference; a derived texture at its last reference unlinks and releases its
    // source. Otherwise the common release of loaded parts.
    long Release();

    // A copy of the source texture for another device (null texture inside when it fails).
    DeviceSpecificDataContainer_* CreateDeviceData(IDirect3DDevice8* device) override;

    // The texture to bind on the device (not counted); null when it has none there.
    IDirect3DTexture8* GetDeviceTexture(IDirect3DDevice8* device);
    // The texture on the device it was made on (not counted), or null.
    IDirect3DTexture8* GetSourceTexture() const;
    DeviceSpecificTextureData_* SourceData() const { return static_cast<DeviceSpecificTextureData_*>(m_primary); }

    // Width and height of the decoded image; E_FAIL without image information.
    HRESULT GetSize(UINT* width, UINT* height) const;
    // Whether level 0 has pixels with alpha below 254 (colour-key pixels do not count).
    bool HasTransparentPixels();

    D3DXIMAGE_INFO* m_info;
    // The bump map made from this texture (not counted), and the texture this one was made from
    // (counted).
    Texture_* m_derived;
    Texture_* m_sourceTexture;
    std::vector<std::pair<Texture_*, uint32_t>> m_alternatives;
    uint8_t m_flag;
    uint8_t m_transparent;
    uint8_t m_transparencyComputed;
};

// The largest texture the adapters take, to which decoding scales pictures down (each side on its
// own; 0: no limit on that side).
struct TextureSizeLimit {
    UINT width = 0;
    UINT height = 0;
};
// The started engine's limit (its adapters' largest texture size), none without an engine. Read on
// the engine's thread: the engine's start writes it there.
TextureSizeLimit EngineTextureSizeLimit();
// The size a picture of width x height is drawn at under the limit.
void ScaledPictureSize(UINT width, UINT height, TextureSizeLimit limit, UINT* scaledWidth, UINT* scaledHeight);

// Decodes image bytes through GDI+, scales them down to the largest texture size of the adapters,
// marks colour-key pixels with alpha 254 and creates the texture with D3DX. E_FAIL (or
// D3DXERR_INVALIDDATA) for bytes that do not make a picture, E_OUTOFMEMORY when memory ran short.
HRESULT DecodeImageToTexture(IDirect3DDevice8* device, const void* data, uint32_t size, UINT width, UINT height,
                             UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                             DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* info, PALETTEENTRY* palette,
                             IDirect3DTexture8** texture, bool bottomUp);
// The first part of DecodeImageToTexture, which needs no device, under the given limit: the
// picture's pixels as the texture loader takes them (width and height 0: the picture's own size
// after scaling). The picture's own size goes to *pictureWidth and *pictureHeight (may be null)
// once it is known.
HRESULT DecodeImagePixels(const void* data, uint32_t size, UINT width, UINT height, D3DCOLOR colorKey, bool bottomUp,
                          TextureSizeLimit limit, d3dx8::DecodedImage& decoded, UINT* pictureWidth = nullptr,
                          UINT* pictureHeight = nullptr);
// The bump map of a texture in the bump format (V8U8, L6V5U5 or X8L8V8U8), made once per source.
HRESULT CreateBumpTexture(Texture_* source, Texture_** bump, D3DFORMAT format);
// A picture decoded ahead of its texture, on any thread while the engine runs:
// CreateTextureFromMemoryPrepared and LoadTextureEx make the texture from its pixels in place of
// decoding bytes of the same content with the default parameters. The bytes stay the caller's.
class PreparedTexture {
public:
    // Decodes as CreateTextureFromMemory does (limitPalette false) or as LoadTexture decodes the
    // bytes a loader hands over (true), scaled to the limit: that of the running engine, read on
    // the calling thread, or the one given.
    void Prepare(const void* data, uint32_t size, bool limitPalette);
    void Prepare(const void* data, uint32_t size, bool limitPalette, TextureSizeLimit limit);
    // The decoding's result; E_FAIL when nothing was prepared.
    HRESULT Result() const { return m_prepared ? m_result : E_FAIL; }
    // The fingerprint of the bytes: the one made while preparing when they are the prepared ones.
    ContentKey ContentOf(const void* data, uint32_t size) const;
    // Hands over the decoding's result and pixels once, when they were made from the content with
    // these parameters and are what the limit makes of the picture; false otherwise.
    bool Take(const ContentKey& content, const TextureCreateParamsStruct_TYP& params, bool bottomUp, bool limitPalette,
              TextureSizeLimit limit, HRESULT* result, d3dx8::DecodedImage* pixels);
    // Whether Take handed the decoding over.
    bool Taken() const { return m_taken; }

private:
    // Whether decoding under the limit makes what decoding under the prepared one made.
    bool ScalesAlike(TextureSizeLimit limit) const;

    const void* m_data = nullptr;
    ContentKey m_content;
    TextureCreateParamsStruct_TYP m_params{};
    TextureSizeLimit m_limit;
    UINT m_pictureWidth = 0;  // the picture's own size, 0 while not known
    UINT m_pictureHeight = 0;
    bool m_limitPalette = false;
    bool m_prepared = false;
    bool m_taken = false;
    HRESULT m_result = E_FAIL;
    d3dx8::DecodedImage m_pixels;
};

// Pictures decoded ahead of their load while the engine starts (the model-file reader names
// them): a texture load whose bytes are the same takes their pixels instead of decoding them. The
// pixels are found by the bytes' fingerprint, so a picture prepared from another file, or not at
// all, is simply decoded as ever.
//
// Runs `work` on a thread of its own; it hands each picture's bytes to AddPictureAhead. A texture
// load waits for the work to end before it looks for a picture. Work from before is waited for.
// The pictures are scaled to the engine's limit as it is on the calling thread now (none before the
// engine has started): the work reads no engine state. An exception ends the work quietly.
void PreparePicturesAhead(std::function<void()> work);
// Decodes the bytes as LoadTexture decodes what a loader hands over; kept when they decode.
void AddPictureAhead(std::unique_ptr<uint8_t[]> bytes, uint32_t size);
// Waits for the work and lets go of every picture no load took.
void DropPicturesAhead();
// How many pictures decoded ahead a load took since the program started.
uint64_t PicturesTakenAhead();

// Loads a texture by name; the internal form can leave out the alternatives and take a prepared
// decoding of the bytes a loader hands over.
HRESULT LoadTextureEx(const char* name, const TextureCreateParamsStruct_TYP* params, Texture_** texture,
                      bool withoutAlternatives, PreparedTexture* prepared = nullptr);
// CreateTextureFromMemory with a prepared decoding of the bytes (may be null).
HRESULT CreateTextureFromMemoryPrepared(const void* data, uint32_t size, const TextureCreateParamsStruct_TYP* params,
                                        Texture_** texture, const char* cacheName, PreparedTexture* prepared);
// The parameters when none are given.
TextureCreateParamsStruct_TYP DefaultTextureCreateParams();

extern "C" {
HRESULT LoadTexture(const char* name, const TextureCreateParamsStruct_TYP* params, Texture_** texture);
HRESULT CreateTextureFromImageMemory(const void* data, uint32_t size, const TextureCreateParamsStruct_TYP* params,
                                     Texture_** texture, const char* cacheName);
// From a GDI bitmap, or from rows of pixels given top to bottom (1 byte per pixel with a palette
// of 256 entries, else 4). A failed creation returns the error and no texture.
HRESULT CreateTextureFromBitmapHandle(HBITMAP bitmap, const TextureCreateParamsStruct_TYP* params, Texture_** texture);
HRESULT CreateTextureFromPixels(const void* pixels, const RGBQUAD* palette, UINT width, UINT height,
                                const TextureCreateParamsStruct_TYP* params, Texture_** texture);
HRESULT TextureAddRef(Texture_* texture);
HRESULT TextureSetFlag(Texture_* texture, BYTE flag);
HRESULT TextureGetFlag(Texture_* texture, BYTE* flag);
HRESULT TextureHasTransparency(Texture_* texture, BYTE* transparent);
// A new bitmap of the texture's picture (its file's, or its pixels'); E_OUTOFMEMORY where memory
// for it runs out, E_FAIL where the picture cannot be had.
HRESULT TextureGetBitmap(Texture_* texture, Gdiplus::Bitmap** bitmap);
HRESULT SetTextureSearchPath(const char* directory, DWORD flags);
void SetTextureModelDir(const char* directory);
}
