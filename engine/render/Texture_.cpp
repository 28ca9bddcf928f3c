/*
 * Makes reference-counted textures from names, image bytes or pixels decoded beforehand, and
 * answers questions about them. A load looks in the loaders' name cache first; otherwise it gets a
 * record, decodes its bytes through DecodeRemembered and DecodeTexture, and leaves the record to
 * the new texture. Until that point a guard unloads the record on failure. Content that does not
 * decode is remembered under its name. A worker thread can decode pictures ahead into a store
 * keyed by content, from which a load takes a picture out. Memory failures travel as exceptions
 * inside and become E_OUTOFMEMORY at the loading entry points.
 */
#include "engine/render/Texture_.h"

#include "engine/core/AllGlobals_.h"
#include "engine/core/BuiltinFileLoader.h"
#include "engine/core/BuiltinLoaderSlot.h"
#include "engine/core/Device_.h"
#include "engine/core/EngineTrace.h"
#include "engine/core/LoaderRecords.h"
#include "engine/render/CSimpleBlobStream.h"
#include "engine/render/LoadRecordAttach.h"

#include "d3dx8/TextureCreation.h"
#include "d3dx8/TextureFromImage.h"
#include "gdiplus/Bitmap.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace {

// PreparedTexture::Take relies on this to refuse pixels made for other parameters. A field added
// to the struct has to be compared here as well.
bool SameParams(const TextureCreateParamsStruct_TYP& a, const TextureCreateParamsStruct_TYP& b)
{
    return a.width == b.width && a.height == b.height && a.mipLevels == b.mipLevels && a.format == b.format &&
           a.filter == b.filter && a.mipFilter == b.mipFilter && a.colorKey == b.colorKey;
}

// Null also tells DecodeRemembered that a failure came from a missing device and not from the
// bytes.
IDirect3DDevice8* FirstDevice(AllGlobals_* engine)
{
    if (!engine || engine->m_devices.m_list.m_devices.empty() || !engine->m_devices.m_list.m_devices[0])
        return nullptr;
    return engine->m_devices.m_list.m_devices[0]->m_device;
}

// The bytes to decode: a BMP that claims more than 256 palette colours is read with 256, the
// patch going to `patched`.
const void* PaletteLimited(const void* data, uint32_t size, bool limitPalette, std::vector<uint8_t>& patched)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The size check covers the highest byte read below, at offset 49.
    if (limitPalette && size >= 50 && bytes[0] == 'B' && bytes[1] == 'M') {
        // Both numbers are little-endian: the info header's size at offset 14 and its count of
        // used colours at offset 46. Headers shorter than 40 bytes lack the second field, hence
        // the check on the first.
        const uint32_t infoSize = bytes[14] | bytes[15] << 8 | bytes[16] << 16 | uint32_t(bytes[17]) << 24;
        const uint32_t colorsUsed = bytes[46] | bytes[47] << 8 | bytes[48] << 16 | uint32_t(bytes[49]) << 24;
        if (infoSize >= 40 && colorsUsed > 256) {
            // The caller's bytes stay untouched. The returned pointer may lead into `patched`,
            // which therefore has to live until the decoding is done.
            patched.assign(bytes, bytes + size);
            patched[46] = 0;
            // The bytes 0, 1, 0, 0 read as 256.
            patched[47] = 1;
            patched[48] = patched[49] = 0;
            return patched.data();
        }
    }
    return data;
}

// Image bytes of the given content to a texture (tied to the record when given); alternatives
// are added by the caller. The pixels of a prepared decoding of the same content and parameters
// stand in for decoding them here; without them the picture is decoded straight into the texture.
HRESULT DecodeTexture(AllGlobals_* engine, const void* data, uint32_t size, const ContentKey& content,
                      const TextureCreateParamsStruct_TYP& p, bool bottomUp, LoadRecord* record, Texture_** texture,
                      bool limitPalette, PreparedTexture* prepared)
{
    *texture = nullptr;
    IDirect3DDevice8* device = FirstDevice(engine);
    if (!device)
        return E_FAIL;
    D3DXIMAGE_INFO info;
    PALETTEENTRY palette[256];
    IDirect3DTexture8* created = nullptr;
    d3dx8::DecodedImage pixels;
    HRESULT hr = E_FAIL;
    // A true answer means that the prepared outcome applies, good or bad: a preparation that
    // failed ends here with its own error instead of a second decoding.
    if (prepared && prepared->Take(content, p, bottomUp, limitPalette, EngineTextureSizeLimit(), &hr, &pixels)) {
        if (FAILED(hr))
            return hr;
        // The colour key was applied while the pixels were decoded, so 0 is passed in its place.
        hr = d3dx8::CreateTextureFromDecodedImage(device, pixels, p.width, p.height, p.mipLevels, 0,
                                                  static_cast<D3DFORMAT>(p.format), D3DPOOL_MANAGED, p.filter,
                                                  p.mipFilter, 0, &info, palette, &created);
    } else {
        // Declared outside the decoding call because `data` may point into it from the next line
        // on.
        std::vector<uint8_t> patched;
        data = PaletteLimited(data, size, limitPalette, patched);
        hr = DecodeImageToTexture(device, data, size, p.width, p.height, p.mipLevels, 0,
                                  static_cast<D3DFORMAT>(p.format), D3DPOOL_MANAGED, p.filter, p.mipFilter,
                                  p.colorKey, &info, palette, &created, bottomUp);
    }
    if (FAILED(hr))
        return hr;
    try {
        *texture = new Texture_(record, device, created, &info);
    } catch (const std::bad_alloc&) {
        // A constructor that threw has not taken the Direct3D texture, so its reference is dropped
        // here.
        created->Release();
        return E_OUTOFMEMORY;
    }
    // The pixels go to the device now, while they are at hand: the picture is then held once, by
    // the device (the Direct3D layer lets a managed level's memory go once OpenGL has it). Whether
    // it has transparent pixels is read from them before.
    (*texture)->HasTransparentPixels();
    created->PreLoad();
    return S_OK;
}

// DecodeTexture for the bytes of a record (or of none) under an upper-cased name, remembering
// bytes that do not decode so that the same bytes under the name are not decoded again.
HRESULT DecodeRemembered(AllGlobals_* engine, const char* upperName, const ContentKey& content, const void* data,
                         uint32_t size, const TextureCreateParamsStruct_TYP& p, bool bottomUp, LoadRecord* record,
                         Texture_** texture, bool limitPalette = false, PreparedTexture* prepared = nullptr)
{
    *texture = nullptr;
    // Bytes without a name come with an empty one, so their failures are remembered by content
    // under that shared entry.
    if (engine->m_loaders.MadeNothing(upperName, content))
        return E_FAIL;
    const HRESULT hr = DecodeTexture(engine, data, size, content, p, bottomUp, record, texture, limitPalette, prepared);
    // Only the bytes are at fault: not a missing device, memory or video memory.
    if ((hr == E_FAIL || hr == D3DXERR_INVALIDDATA) && FirstDevice(engine)) {
        // From now on the check at the top answers for this name and content without decoding, and
        // the trace message is not repeated.
        engine->m_loaders.RememberMadeNothing(upperName, content);
        // The name is cut at 512 characters; with 42 characters of text around it the message fits
        // the buffer.
        char message[600];
        std::snprintf(message, sizeof message, "The picture of texture %.512s cannot be decoded\n",
                      upperName && *upperName ? upperName : "(unnamed)");
        EngineTrace(message);
    }
    return hr;
}

// A record that a texture was to be made of, given back unless the texture was made.
struct UnloadUnlessKept {
    AllGlobals_* engine;
    // Setting this to null disarms the guard, which is done as soon as a texture holds the record.
    LoadRecord* record;
    ~UnloadUnlessKept()
    {
        if (record)
            engine->m_loaders.Unload(record);
    }
};

// Loads every alternative the registry lists for the name with `load` and appends it.
template <class Load>
void AddAlternatives(AllGlobals_* engine, const char* name, Texture_* texture, Load load)
{
    LoaderAlternativeVector alternatives;
    // A failed listing leaves the texture without alternatives; it does not fail the load.
    if (engine->m_loaders.ListAlternatives(LOADER_TYPE_TEXTURE, name, &alternatives) != 0)
        return;
    for (const LoaderAlternativeStruct_TYP& alternative : alternatives.GetArray()) {
        Texture_* loaded = nullptr;
        // An alternative that cannot be loaded is skipped. The reference of one that can passes to
        // the list and is released in the texture's destructor.
        if (SUCCEEDED(load(alternative.name.c_str(), &loaded)) && loaded)
            texture->m_alternatives.emplace_back(loaded, alternative.value);
    }
}

// With a cache name the texture is shared through the loaders' records; without one it is decoded
// on its own and has no record. A `prepared` decoding may save the work in either case, but its
// use depends on PreparedTexture::Take.
HRESULT CreateFromBytes(const void* data, uint32_t size, const TextureCreateParamsStruct_TYP* params,
                        Texture_** texture, const char* cacheName, bool bottomUp, bool withoutAlternatives,
                        PreparedTexture* prepared = nullptr)
{
    if (!data || !texture)
        return E_INVALIDARG;
    *texture = nullptr;
    AllGlobals_* engine = GetStartedEngine();
    if (!engine)
        return E_FAIL;
    const TextureCreateParamsStruct_TYP p = params ? *params : DefaultTextureCreateParams();
    // The prepared object already holds the key of its own bytes, which saves reading through them
    // again.
    const ContentKey content = prepared ? prepared->ContentOf(data, size) : ContentKeyOf(data, size);
    if (!cacheName)
        return DecodeRemembered(engine, "", content, data, size, p, bottomUp, nullptr, texture, false, prepared);

    const std::unique_ptr<char[]> upper(UpperCaseCopy(cacheName));
    LoadRecord* record = nullptr;
    // A texture known under the name is the result, whatever bytes it was made from; while a file
    // is read, only one that this read made or that no read brought is known.
    if (engine->m_loaders.FindCached(LOADER_TYPE_TEXTURE, upper.get(), &record)) {
        // Counts the reference and takes the texture out of the release cache.
        engine->m_loaders.LoadCached(LOADER_TYPE_TEXTURE, cacheName, &record);
        *texture = static_cast<Texture_*>(record->part);
        return S_OK;
    }
    // Asked before a record is added, so bytes known to make nothing cost neither a record nor its
    // removal.
    if (engine->m_loaders.MadeNothing(upper.get(), content))
        return E_FAIL;
    const HRESULT added = engine->m_loaders.AddFromMemory(LOADER_TYPE_TEXTURE, data, size, cacheName, &record);
    if (FAILED(added))
        return added;
    // From here each early return or exception unloads the record, until the guard is disarmed.
    UnloadUnlessKept made{engine, record};
    record->content = content;
    record->source = CurrentLoadSource();
    // The record's data is decoded, not the caller's. A prepared decoding still fits, because it
    // is matched by content and not by address.
    const HRESULT hr =
        DecodeRemembered(engine, upper.get(), content, record->data, record->size, p, bottomUp, record, texture, false,
                         prepared);
    if (FAILED(hr))
        return hr;
    // The texture now holds the record. Unloading it here as well would give it back twice.
    made.record = nullptr;
    // Memory can still run out after the texture exists. It is then released and the caller's
    // pointer cleared, so that no half-finished texture is handed out.
    try {
        engine->m_loaders.TakeName(record);
        if (!withoutAlternatives) {
            AddAlternatives(engine, cacheName, *texture, [&](const char* name, Texture_** out) {
                // Each alternative is made from the same bytes but cached under its own name. The
                // final `true` keeps it from listing alternatives in turn, which ends the
                // recursion after one step.
                return CreateFromBytes(data, size, params, out, name, bottomUp, true);
            });
        }
    } catch (const std::bad_alloc&) {
        (*texture)->Release();
        *texture = nullptr;
        throw;
    }
    return S_OK;
}

HRESULT CreateFromBytesGuarded(const void* data, uint32_t size, const TextureCreateParamsStruct_TYP* params,
                               Texture_** texture, const char* cacheName, bool bottomUp, bool withoutAlternatives,
                               PreparedTexture* prepared = nullptr)
{
    try {
        // The inner function releases what it holds before the exception gets here, so turning it
        // into a code is all that is left to do.
        return CreateFromBytes(data, size, params, texture, cacheName, bottomUp, withoutAlternatives, prepared);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace

TextureCreateParamsStruct_TYP DefaultTextureCreateParams()
{
    // Zero width and height stand for the picture's own size, and zero levels for a full mip
    // chain. The colour key is opaque black: a pixel 0xFF000000 is stored as 0xFE000000.
    return {0, 0, 0, D3DFMT_A8R8G8B8, D3DX_FILTER_BOX, D3DX_FILTER_BOX, 0xFF000000};
}

DeviceSpecificTextureData_::~DeviceSpecificTextureData_()
{
    // Holds one reference to the texture. Null is allowed, since CreateDeviceData makes an entry
    // even when the copy failed.
    if (m_texture)
        m_texture->Release();
}

Texture_::Texture_(LoadRecord* record, IDirect3DDevice8* device, IDirect3DTexture8* texture,
                   const D3DXIMAGE_INFO* info)
    : m_info(nullptr),
      m_derived(nullptr),
      m_sourceTexture(nullptr),
      m_flag(0),
      m_transparent(0),
      m_transparencyComputed(0)
{
    // The Direct3D texture is taken only once nothing can fail: the caller keeps it otherwise.
    std::unique_ptr<D3DXIMAGE_INFO> kept(info ? new D3DXIMAGE_INFO(*info) : nullptr);
    // If this allocation throws, `kept` frees the info and no member has to be undone.
    m_primary = new DeviceSpecificTextureData_(device, texture, this);
    m_info = kept.release();
    if (record)
        AttachLoadRecord(record, this);
}

Texture_::~Texture_()
{
    // A derived texture holds a reference to its source, while the source points back without
    // counting. Both links are cut before the release, which may destroy the source: its
    // destructor would otherwise write into this object.
    if (m_sourceTexture) {
        Texture_* source = m_sourceTexture;
        m_sourceTexture = nullptr;
        if (source->m_derived == this)
            source->m_derived = nullptr;
        source->Release();
    }
    // No reference is owed in this direction. Clearing the derived texture's link keeps it from
    // releasing a source that no longer exists.
    if (m_derived) {
        m_derived->m_sourceTexture = nullptr;
        m_derived = nullptr;
    }
    // Every entry owns the reference that its load returned.
    for (auto& alternative : m_alternatives) {
        if (alternative.first)
            alternative.first->Release();
    }
    m_alternatives.clear();
    delete m_info;
    ReleaseDeviceData();
}

long Texture_::Release()
{
    if (m_refCount == 1 && m_sourceTexture) {
        // A derived texture goes with its last reference and lets go of its source.
        Texture_* source = m_sourceTexture;
        // With the link already cut the destructor finds no source, so the reference is given up
        // once, after the delete. `source` is a local because the members are gone by then.
        m_sourceTexture = nullptr;
        source->m_derived = nullptr;
        m_refCount = 0;
        delete this;
        source->Release();
        return 0;
    }
    return LoadedPart_::Release();
}

IDirect3DTexture8* Texture_::GetSourceTexture() const
{
    return SourceData() ? SourceData()->m_texture : nullptr;
}

IDirect3DTexture8* Texture_::GetDeviceTexture(IDirect3DDevice8* device)
{
    // Null both when nothing is found for the device and when the entry's copy could not be made.
    auto* data = static_cast<DeviceSpecificTextureData_*>(Find(device));
    return data ? data->m_texture : nullptr;
}

// Gives another device its own copy of the source texture, level by level through system memory.
// When copying fails the result is an entry with a null texture; a null result means that the
// entry itself could not be allocated.
DeviceSpecificDataContainer_* Texture_::CreateDeviceData(IDirect3DDevice8* device)
{
    IDirect3DTexture8* source = GetSourceTexture();
    IDirect3DTexture8* copy = nullptr;
    D3DSURFACE_DESC desc;
    if (source && SUCCEEDED(source->GetLevelDesc(0, &desc)) &&
        SUCCEEDED(D3DXCreateTexture(device, desc.Width, desc.Height, source->GetLevelCount(), desc.Usage, desc.Format,
                                    desc.Pool, &copy))) {
        // D3DXCreateTexture may adjust what it is asked for, so the levels, and below the rows and
        // pitches, are held to the smaller of the two textures.
        const DWORD levels = std::min(source->GetLevelCount(), copy->GetLevelCount());
        bool copied = true;
        for (DWORD level = 0; level < levels && copied; ++level) {
            D3DSURFACE_DESC from, to;
            D3DLOCKED_RECT in, out;
            copied = SUCCEEDED(source->GetLevelDesc(level, &from)) && SUCCEEDED(copy->GetLevelDesc(level, &to));
            // Leaving the loop here is fine because neither level is locked at this point. After
            // this lock succeeds, each path has to reach the unlock at the end of the loop.
            if (!copied || FAILED(source->LockRect(level, &in, nullptr, D3DLOCK_READONLY))) {
                copied = false;
                break;
            }
            if (SUCCEEDED(copy->LockRect(level, &out, nullptr, 0))) {
                const size_t bytes = static_cast<size_t>(std::min(in.Pitch, out.Pitch));
                for (UINT y = 0; y < std::min(from.Height, to.Height); ++y)
                    std::memcpy(static_cast<uint8_t*>(out.pBits) + static_cast<size_t>(y) * out.Pitch,
                                static_cast<const uint8_t*>(in.pBits) + static_cast<size_t>(y) * in.Pitch, bytes);
                copy->UnlockRect(level);
            } else {
                copied = false;
            }
            source->UnlockRect(level);
        }
        // A partly filled copy is dropped whole, so no device shows a texture with missing levels.
        if (!copied) {
            copy->Release();
            copy = nullptr;
        }
    }
    return new (std::nothrow) DeviceSpecificTextureData_(device, copy, this);
}

HRESULT Texture_::GetSize(UINT* width, UINT* height) const
{
    // The answer comes from the image info stored at creation, not from the Direct3D level, so it
    // needs no device. Either output may be null.
    if (!m_info)
        return E_FAIL;
    if (width)
        *width = m_info->Width;
    if (height)
        *height = m_info->Height;
    return S_OK;
}

// Scans level 0 once and keeps the answer. A missing texture, a format without tested alpha or a
// failed lock gives false without storing it, so a later call looks again.
bool Texture_::HasTransparentPixels()
{
    if (m_transparencyComputed)
        return m_transparent != 0;
    IDirect3DTexture8* source = GetSourceTexture();
    D3DSURFACE_DESC desc;
    if (!source || FAILED(source->GetLevelDesc(0, &desc)) ||
        (desc.Format != D3DFMT_A8R8G8B8 && desc.Format != D3DFMT_A1R5G5B5))
        return false;
    D3DLOCKED_RECT locked;
    if (FAILED(source->LockRect(0, &locked, nullptr, D3DLOCK_READONLY)))
        return false;
    bool transparent = false;
    for (UINT y = 0; y < desc.Height && !transparent; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch;
        for (UINT x = 0; x < desc.Width && !transparent; ++x) {
            // Alpha is byte 3 of a little-endian A8R8G8B8 texel: 0xFD counts as transparent, 0xFE
            // and 0xFF do not, so a picture whose holes are all colour-keyed answers false. In
            // A1R5G5B5 alpha is the top bit of byte 1.
            if (desc.Format == D3DFMT_A8R8G8B8)
                transparent = row[x * 4 + 3] < 0xFE;  // colour-key pixels carry 254
            else
                transparent = !(row[x * 2 + 1] & 0x80);
        }
    }
    source->UnlockRect(0);
    m_transparent = transparent ? 1 : 0;
    m_transparencyComputed = 1;
    return transparent;
}

void PreparedTexture::Prepare(const void* data, uint32_t size, bool limitPalette)
{
    // Reads the engine's globals for the limit. Work on another thread uses the other overload
    // with a limit read beforehand.
    Prepare(data, size, limitPalette, EngineTextureSizeLimit());
}

// Decodes with the default parameters and rows top down, the one combination that Take later
// accepts, and keeps the outcome even if it is a failure.
void PreparedTexture::Prepare(const void* data, uint32_t size, bool limitPalette, TextureSizeLimit limit)
{
    // The address is kept for comparison in ContentOf and is not owned: the bytes have to stay in
    // place and unchanged while this object is asked about them.
    m_data = data;
    m_content = ContentKeyOf(data, size);
    m_params = DefaultTextureCreateParams();
    m_limit = limit;
    // These stay zero when the bytes do not decode, which ScalesAlike takes as size unknown.
    m_pictureWidth = m_pictureHeight = 0;
    m_limitPalette = limitPalette;
    // Null data leaves the object unprepared, so Take refuses it.
    m_prepared = data != nullptr;
    m_taken = false;
    m_result = E_FAIL;
    if (m_prepared) {
        std::vector<uint8_t> patched;
        const void* bytes = PaletteLimited(data, size, limitPalette, patched);
        m_result = DecodeImagePixels(bytes, size, m_params.width, m_params.height, m_params.colorKey, false, limit,
                                     m_pixels, &m_pictureWidth, &m_pictureHeight);
    }
}

bool PreparedTexture::ScalesAlike(TextureSizeLimit limit) const
{
    if (limit.width == m_limit.width && limit.height == m_limit.height)
        return true;
    // Another limit makes the same pixels only of a picture that both leave the same size.
    if (!m_pictureWidth || !m_pictureHeight)
        return false;
    // For a 1024 x 512 picture, limits of 2048 x 2048 and 4096 x 4096 both keep 1024 x 512 and so
    // match. A limit of 512 x 512 gives 512 x 512 instead, and those pixels cannot stand in.
    UINT preparedWidth = 0, preparedHeight = 0, width = 0, height = 0;
    ScaledPictureSize(m_pictureWidth, m_pictureHeight, m_limit, &preparedWidth, &preparedHeight);
    ScaledPictureSize(m_pictureWidth, m_pictureHeight, limit, &width, &height);
    return width == preparedWidth && height == preparedHeight;
}

ContentKey PreparedTexture::ContentOf(const void* data, uint32_t size) const
{
    // The same address and size are taken as the same bytes and answered with the stored key;
    // anything else has its key computed anew.
    return m_data && data == m_data && size == m_content.size ? m_content : ContentKeyOf(data, size);
}

bool PreparedTexture::Take(const ContentKey& content, const TextureCreateParamsStruct_TYP& p, bool bottomUp,
                           bool limitPalette, TextureSizeLimit limit, HRESULT* result, d3dx8::DecodedImage* pixels)
{
    // Each condition guards something that changes the pixels. Bottom-up requests are refused
    // outright because Prepare decodes top down.
    if (!m_prepared || bottomUp || limitPalette != m_limitPalette || content != m_content ||
        !SameParams(p, m_params) || !ScalesAlike(limit))
        return false;
    // The pixels are moved out below, so they can be taken once. A second request gets false and
    // decodes for itself.
    m_prepared = false;
    m_taken = true;
    *result = m_result;
    *pixels = std::move(m_pixels);
    return true;
}

namespace {

struct PictureAhead {
    // Kept beside the decoding because `decoded` remembers their address for ContentOf.
    std::unique_ptr<uint8_t[]> bytes;
    PreparedTexture decoded;
};

// Holds the pictures decoded by one worker thread until a load asks for them by content. The lock
// guards the thread handle, the limit and the map; the two atomics are read without it. Start,
// Take and Drop join the worker, so the work itself must not call them: a thread cannot join
// itself.
class PicturesAhead {
public:
    static PicturesAhead& Instance()
    {
        // Created at first use. At program end its destructor joins a worker still running, since
        // destroying a joinable std::thread would end the process.
        static PicturesAhead pictures;
        return pictures;
    }

    void Start(std::function<void()> work)
    {
        // The previous work has to end first: assigning to a std::thread that is still joinable
        // terminates the program, and the limit must not change under work that reads it.
        Wait();
        // What the work needs of the engine is read here, on the engine's thread.
        const TextureSizeLimit limit = EngineTextureSizeLimit();
        std::lock_guard<std::mutex> guard(m_lock);
        m_limit = limit;
        m_any = true;
        m_thread = std::thread([work = std::move(work)] {
            try {
                work();
            } catch (...) {
                // Memory ran short on the way: the loads decode what is missing themselves.
            }
        });
    }

    void Add(std::unique_ptr<uint8_t[]> bytes, uint32_t size)
    {
        TextureSizeLimit limit;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            // Copied out so that the slow decoding below runs without the lock.
            limit = m_limit;
        }
        auto picture = std::make_unique<PictureAhead>();
        picture->bytes = std::move(bytes);
        // The palette limit is on because LoadTextureUnguarded asks for it too; with another
        // setting Take would refuse the picture.
        picture->decoded.Prepare(picture->bytes.get(), size, true, limit);
        // Failures are not stored. The load then decodes the bytes itself and so remembers and
        // traces the failure under the texture's name.
        if (FAILED(picture->decoded.Result()))
            return;
        const ContentKey content = picture->decoded.ContentOf(picture->bytes.get(), size);
        std::lock_guard<std::mutex> guard(m_lock);
        // For content already stored emplace keeps the first picture, and this one is freed.
        m_pictures.emplace(content, std::move(picture));
    }

    std::unique_ptr<PictureAhead> Take(const ContentKey& content)
    {
        // Loads outside the time between Start and Drop leave here without locking or waiting.
        if (!m_any)
            return nullptr;
        // Waits for the whole work and not just for this picture, so a picture still being decoded
        // is found instead of decoded twice.
        Wait();
        std::lock_guard<std::mutex> guard(m_lock);
        const auto found = m_pictures.find(content);
        if (found == m_pictures.end())
            return nullptr;
        // Ownership moves to the caller, which frees the bytes and any pixels left once its load
        // is done.
        std::unique_ptr<PictureAhead> picture = std::move(found->second);
        m_pictures.erase(found);
        return picture;
    }

    // A load made its texture of a picture decoded ahead.
    void CountTaken() { ++m_taken; }

    void Drop()
    {
        if (!m_any)
            return;
        // Joined before clearing, or the worker could add pictures after the map was emptied.
        Wait();
        std::lock_guard<std::mutex> guard(m_lock);
        m_pictures.clear();
        m_any = false;
    }

    uint64_t Taken() const { return m_taken; }

private:
    PicturesAhead() = default;
    ~PicturesAhead() { Wait(); }

    void Wait()
    {
        // The handle is moved out under the lock and joined outside it: the worker needs the same
        // lock in Add, so joining while holding it would deadlock.
        std::thread thread;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            thread = std::move(m_thread);
        }
        if (thread.joinable())
            thread.join();
    }

    std::mutex m_lock;
    std::thread m_thread;
    TextureSizeLimit m_limit;  // of the work running or last run
    // True from Start until Drop, whether or not the map holds anything.
    std::atomic<bool> m_any{false};
    std::atomic<uint64_t> m_taken{0};
    std::map<ContentKey, std::unique_ptr<PictureAhead>> m_pictures;
};

}  // namespace

void PreparePicturesAhead(std::function<void()> work) { PicturesAhead::Instance().Start(std::move(work)); }

// Meant for the work given to PreparePicturesAhead: that call sets the size limit used here and
// makes loads look into the store at all.
void AddPictureAhead(std::unique_ptr<uint8_t[]> bytes, uint32_t size)
{
    PicturesAhead::Instance().Add(std::move(bytes), size);
}

void DropPicturesAhead() { PicturesAhead::Instance().Drop(); }

uint64_t PicturesTakenAhead() { return PicturesAhead::Instance().Taken(); }

namespace {

// Loads by name through the loaders. The record they return either already has its texture, which
// is shared, or brings bytes that are decoded here and tied to the record.
HRESULT LoadTextureUnguarded(const char* name, const TextureCreateParamsStruct_TYP* params, Texture_** texture,
                             bool withoutAlternatives, PreparedTexture* prepared)
{
    AllGlobals_* engine = GetStartedEngine();
    if (!engine)
        return E_FAIL;
    if (!name || !texture)
        return E_INVALIDARG;
    *texture = nullptr;
    // A name of one space fails before the cache or a loader is asked.
    if (std::strcmp(name, " ") == 0)
        return E_FAIL;
    const std::unique_ptr<char[]> upper(UpperCaseCopy(name));
    // Has to be asked before LoadCached, which may itself put the name into the cache. The answer
    // decides below whether a reference still has to be added.
    const bool known = engine->m_loaders.FindCached(LOADER_TYPE_TEXTURE, upper.get(), nullptr);
    LoadRecord* record = nullptr;
    const int loaded = engine->m_loaders.LoadCached(LOADER_TYPE_TEXTURE, name, &record);
    // Memory running short is reported as such; other failures to find or read the texture become
    // E_FAIL.
    if (loaded == E_OUTOFMEMORY)
        return E_OUTOFMEMORY;
    if (loaded != 0 || !record)
        return E_FAIL;
    if (record->part) {
        // A record found in the name cache comes with a reference; one a loader handed back does not.
        if (!known)
            record->part->AddRef();
        *texture = static_cast<Texture_*>(record->part);
        return S_OK;
    }
    const TextureCreateParamsStruct_TYP p = params ? *params : DefaultTextureCreateParams();
    // The record goes again unless a texture is made of it.
    UnloadUnlessKept unlessMade{engine, record};
    HRESULT hr = E_FAIL;
    // A record with neither texture nor data keeps E_FAIL and is unloaded by the guard.
    if (record->data) {
        record->content = prepared ? prepared->ContentOf(record->data, record->size)
                                   : ContentKeyOf(record->data, record->size);
        // The same bytes decoded while the engine started.
        std::unique_ptr<PictureAhead> ahead = prepared ? nullptr : PicturesAhead::Instance().Take(record->content);
        // The pointer leads into `ahead` and is valid within this block only.
        if (ahead)
            prepared = &ahead->decoded;
        // Rows are read top down and the palette limit is on, matching what was decoded ahead. The
        // record's own data is passed along for the case that Take refuses the prepared pixels.
        hr = DecodeRemembered(engine, upper.get(), record->content, record->data, record->size, p, false, record,
                              texture, true, prepared);
        // Finding a picture is not enough: Take may have refused it over other parameters, and
        // then the load decoded the bytes itself.
        if (ahead && ahead->decoded.Taken())
            PicturesAhead::Instance().CountTaken();
        // Bytes that make nothing: their file need not be read again while it stays as it is.
        if (FAILED(hr) && engine->m_loaders.MadeNothing(upper.get(), record->content))
            BuiltinFileMadeNothing(record);
    }
    if (FAILED(hr))
        return hr;
    // The texture answers for the record now.
    unlessMade.record = nullptr;
    // As in CreateFromBytes, a memory failure from here on releases the finished texture, and
    // through it the record, before it is passed on.
    try {
        engine->m_loaders.TakeName(record);
        if (!withoutAlternatives) {
            AddAlternatives(engine, name, *texture, [&](const char* alternative, Texture_** out) {
                // Goes through the guarded function: an alternative that runs out of memory while
                // loading returns an error and is left out, and the main texture stays.
                return LoadTextureEx(alternative, params, out, true);
            });
        }
    } catch (const std::bad_alloc&) {
        (*texture)->Release();
        *texture = nullptr;
        throw;
    }
    return S_OK;
}

}  // namespace

HRESULT LoadTextureEx(const char* name, const TextureCreateParamsStruct_TYP* params, Texture_** texture,
                      bool withoutAlternatives, PreparedTexture* prepared)
{
    try {
        return LoadTextureUnguarded(name, params, texture, withoutAlternatives, prepared);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT LoadTexture(const char* name, const TextureCreateParamsStruct_TYP* params, Texture_** texture)
{
    return LoadTextureEx(name, params, texture, false);
}

HRESULT CreateTextureFromMemory(const void* data, uint32_t size, const TextureCreateParamsStruct_TYP* params,
                                Texture_** texture, const char* cacheName)
{
    return CreateFromBytesGuarded(data, size, params, texture, cacheName, false, false);
}

// A null `prepared` makes this the same as CreateTextureFromMemory. Otherwise its pixels are used
// once, if they fit the content and parameters.
HRESULT CreateTextureFromMemoryPrepared(const void* data, uint32_t size, const TextureCreateParamsStruct_TYP* params,
                                        Texture_** texture, const char* cacheName, PreparedTexture* prepared)
{
    return CreateFromBytesGuarded(data, size, params, texture, cacheName, false, false, prepared);
}

HRESULT CreateTextureFromImageMemory(const void* data, uint32_t size, const TextureCreateParamsStruct_TYP* params,
                                     Texture_** texture, const char* cacheName)
{
    // 8-bit BMPs of these files store their rows the other way round.
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Bytes 28 and 29 hold the bits per pixel, low byte first. The size check keeps these reads
    // inside the data, and null data is left for CreateFromBytes to refuse.
    const bool bottomUp = bytes && size > 54 && bytes[0] == 'B' && bytes[1] == 'M' && bytes[28] == 8 && bytes[29] == 0;
    return CreateFromBytesGuarded(data, size, params, texture, cacheName, bottomUp, false);
}

HRESULT TextureAddRef(Texture_* texture)
{
    if (!GetStartedEngine())
        return E_FAIL;
    // A null texture is accepted and changes nothing.
    if (texture)
        texture->AddRef();
    return S_OK;
}

HRESULT ReleaseTexture(Texture_** texture)
{
    if (!GetStartedEngine())
        return E_FAIL;
    if (!texture)
        return E_INVALIDARG;
    // Gives up the caller's one reference; the texture lives on while others hold it. The pointer
    // is cleared in either case, so a second call with it does nothing.
    if (*texture)
        (*texture)->Release();
    *texture = nullptr;
    return S_OK;
}

HRESULT TextureSetFlag(Texture_* texture, BYTE flag)
{
    if (!GetStartedEngine())
        return E_FAIL;
    if (!texture)
        return E_INVALIDARG;
    texture->m_flag = flag;
    return S_OK;
}

HRESULT TextureGetFlag(Texture_* texture, BYTE* flag)
{
    if (!texture || !flag)
        return E_INVALIDARG;
    *flag = texture->m_flag;
    return S_OK;
}

HRESULT TextureHasTransparency(Texture_* texture, BYTE* transparent)
{
    // A texture that cannot be read or has no alpha also reports 0 with S_OK.
    if (!texture || !transparent)
        return E_INVALIDARG;
    *transparent = texture->HasTransparentPixels() ? 1 : 0;
    return S_OK;
}

// Prefers the original bytes kept in the record, which give the picture before scaling and colour
// keying. Without them level 0 is copied as the device texture has it. The new bitmap belongs to
// the caller.
HRESULT TextureGetBitmap(Texture_* texture, Gdiplus::Bitmap** bitmap)
{
    if (!GetStartedEngine())
        return E_FAIL;
    if (!texture || !bitmap)
        return E_INVALIDARG;
    *bitmap = nullptr;
    const auto failure = [](Gdiplus::Status status) { return status == Gdiplus::OutOfMemory ? E_OUTOFMEMORY : E_FAIL; };
    if (texture->m_record && texture->m_record->data) {
        CSimpleBlobStream* stream = CSimpleBlobStream::Create(texture->m_record->data, texture->m_record->size, false);
        if (!stream)
            return E_OUTOFMEMORY;
        std::unique_ptr<Gdiplus::Bitmap> decoded;
        try {
            decoded = std::make_unique<Gdiplus::Bitmap>(stream);
        } catch (const std::bad_alloc&) {
            stream->Release();
            return E_OUTOFMEMORY;
        }
        // The bitmap keeps its own reference to the stream for as long as it needs it, so the one
        // from Create is dropped here.
        stream->Release();
        if (decoded->GetLastStatus() != Gdiplus::Ok)
            return failure(decoded->GetLastStatus());
        *bitmap = decoded.release();
        return S_OK;
    }
    IDirect3DTexture8* source = texture->GetSourceTexture();
    D3DSURFACE_DESC desc;
    if (!source || FAILED(source->GetLevelDesc(0, &desc)))
        return E_FAIL;
    Gdiplus::PixelFormat format;
    UINT bytesPerPixel;
    // Each Direct3D format is paired with the GDI+ format of the same byte layout, so that rows
    // can be copied without conversion. Formats without such a pair fail before anything is
    // locked.
    switch (desc.Format) {
    case D3DFMT_R8G8B8: format = PixelFormat24bppRGB; bytesPerPixel = 3; break;
    case D3DFMT_A8R8G8B8: format = PixelFormat32bppARGB; bytesPerPixel = 4; break;
    case D3DFMT_X8R8G8B8: format = PixelFormat32bppRGB; bytesPerPixel = 4; break;
    case D3DFMT_R5G6B5: format = PixelFormat16bppRGB565; bytesPerPixel = 2; break;
    case D3DFMT_X1R5G5B5: format = PixelFormat16bppRGB555; bytesPerPixel = 2; break;
    case D3DFMT_A1R5G5B5: format = PixelFormat16bppARGB1555; bytesPerPixel = 2; break;
    default: return E_FAIL;
    }
    D3DLOCKED_RECT locked;
    const HRESULT lockedHr = source->LockRect(0, &locked, nullptr, D3DLOCK_READONLY);
    if (FAILED(lockedHr))
        return lockedHr == E_OUTOFMEMORY ? E_OUTOFMEMORY : E_FAIL;
    // The bitmap keeps its own copy of the pixels: the level is unlocked at once, also when
    // memory for the copy runs out (a level left locked could never be read again).
    HRESULT hr = S_OK;
    std::unique_ptr<Gdiplus::Bitmap> copy;
    try {
        copy = std::make_unique<Gdiplus::Bitmap>(static_cast<INT>(desc.Width), static_cast<INT>(desc.Height), format);
        Gdiplus::Rect all(0, 0, static_cast<INT>(desc.Width), static_cast<INT>(desc.Height));
        Gdiplus::BitmapData target;
        Gdiplus::Status status = copy->GetLastStatus();
        if (status == Gdiplus::Ok)
            status = copy->LockBits(&all, Gdiplus::ImageLockModeWrite, format, &target);
        if (status == Gdiplus::Ok) {
            // The stride and the pitch may differ, and a GDI+ stride can be negative, hence the
            // signed arithmetic. Just the pixels' own bytes are copied, not the padding.
            for (UINT y = 0; y < desc.Height; ++y)
                std::memcpy(static_cast<uint8_t*>(target.Scan0) + static_cast<ptrdiff_t>(y) * target.Stride,
                            static_cast<const uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch,
                            size_t(desc.Width) * bytesPerPixel);
            copy->UnlockBits(&target);
        } else {
            hr = failure(status);
        }
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    source->UnlockRect(0);
    // Errors are returned after the unlock, and `copy` then frees the unfinished bitmap.
    if (FAILED(hr))
        return hr;
    *bitmap = copy.release();
    return S_OK;
}

HRESULT SetTextureSearchPath(const char* directory, DWORD flags)
{
    AllGlobals_* engine = GetStartedEngine();
    if (!engine || !engine->m_textureLoader.handle)
        return E_FAIL;
    BuiltinLoaderPaths& paths = engine->m_textureLoader.paths;
    char* copy = nullptr;
    // A null directory removes the search path and leaves the flags as they were.
    if (directory) {
        const size_t n = std::strlen(directory) + 1;
        copy = new char[n];
        std::memcpy(copy, directory, n);
        paths.flags = flags;
    }
    // The old path goes after the copy is complete: a failed allocation leaves it in place, and
    // `directory` may even point to it.
    delete[] paths.searchPath;
    paths.searchPath = copy;
    return S_OK;
}

void SetTextureModelDir(const char* directory)
{
    if (!g_pAllGlobals || !g_pAllGlobals->m_textureLoader.handle)
        return;
    BuiltinLoaderPaths& paths = g_pAllGlobals->m_textureLoader.paths;
    // Stored in upper case and owned by `paths`. As with the search path, the copy comes before
    // the old string is freed.
    char* copy = UpperCaseCopy(directory);
    delete[] paths.modelDir;
    paths.modelDir = copy;
}
