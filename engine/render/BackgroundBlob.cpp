/*
 * Turns a background description into a "TVBG" blob and back. The blob is a fixed part with the
 * tag, its size and the fields, followed by one zero-terminated name for each texture; pictures
 * are stored by name, not by their pixels. Reading yields the description and the names
 * separately, and CreateBackgroundFromBlob then loads the textures and passes both to
 * CreateBackground. The writer and the reader must keep the same field order.
 */
#include "engine/render/BackgroundBlob.h"

#include "engine/core/AllLoaders_.h"
#include "engine/core/BlobReader.h"
#include "engine/core/BlobWriter.h"
#include "engine/core/EngineArrays.h"
#include "engine/core/IP3DMatBlobReplaceName.h"
#include "engine/render/Texture_.h"

#include <new>

namespace {

constexpr char kTag[4] = {'T', 'V', 'B', 'G'};

// The name a picture is stored under; empty for none.
std::string StoredName(Texture_* texture, IP3DMatBlobReplaceName* mapper)
{
    const LoadRecord* record = texture ? texture->m_record : nullptr;
    // The location stands in only when the name is null; an empty name counts as no name.
    const char* name = record ? (record->name ? record->name : record->location) : nullptr;
    if (!name || !*name)
        return {};
    // When the mapper returns null, the picture is stored with an empty name and so loads as an
    // empty slot.
    if (mapper) {
        const char* mapped = mapper->ReplaceName(name);
        return mapped ? mapped : "";
    }
    return name;
}

void WriteColor(BlobWriter& w, const D3DCOLORVALUE& c)
{
    for (float value : {c.r, c.g, c.b, c.a})
        w.F32(value);
}

D3DCOLORVALUE ReadColor(BlobReader& r)
{
    D3DCOLORVALUE c;
    c.r = r.F32();
    c.g = r.F32();
    c.b = r.F32();
    c.a = r.F32();
    return c;
}

}  // namespace

// Needs valid desc, names and consumed pointers. On success desc->textures is still null while
// textureCount is set, so the caller has to supply an array of that length. On failure the
// description may be partly filled, but its textureCount stays 0.
bool ReadBackgroundBlob(const void* blob, uint32_t size, BackgroundDescStruct_TYP* desc,
                        std::vector<std::string>* names, uint32_t* consumed)
{
    BackgroundDescSetDefaults(desc);
    names->clear();
    *consumed = 0;
    // Fields beyond the stated fixed size keep their defaults' zero bytes.
    uint8_t image[kBackgroundBlobFixedSize];
    uint32_t fixed = 0;
    if (!ReadTaggedRecord(blob, size, kTag, image, sizeof image, fixed))
        return false;
    BlobReader r(image, sizeof image);
    // Skips the tag and the size, four bytes each.
    r.Seek(8);
    desc->type = r.U32();
    desc->topColor = ReadColor(r);
    desc->upperHorizonColor = ReadColor(r);
    desc->lowerHorizonColor = ReadColor(r);
    desc->bottomColor = ReadColor(r);
    const uint32_t count = r.U32();
    desc->heightOffset = r.F32();
    desc->rotation = r.F32();
    desc->verticalAngle = r.F32();
    desc->horizontalAngle = r.F32();
    desc->stretch = r.U8();
    desc->useTextureRect = r.U8();
    desc->rectLeft = r.F32();
    desc->rectRight = r.F32();
    desc->rectTop = r.F32();
    desc->rectBottom = r.F32();

    // Every name takes at least its terminator, so the count cannot outrun the blob.
    BlobReader nameReader(blob, size);
    // The names begin where the blob's own fixed part ends, as ReadTaggedRecord reports it, not at
    // the size this code writes.
    nameReader.Seek(fixed);
    for (uint32_t i = 0; i < count; ++i) {
        const char* name = nameReader.CStringInPlace();
        if (!name) {
            // One unreadable name fails the whole blob, and no partial list is left.
            names->clear();
            return false;
        }
        names->emplace_back(name);
    }
    desc->textureCount = count;
    *consumed = static_cast<uint32_t>(nameReader.Position());
    return true;
}

HRESULT BackgroundDescToBlob(const BackgroundDescStruct_TYP* desc, uint8_t** blob, uint32_t* size,
                             ItolmVector<std::string>* collector, IP3DMatBlobReplaceName* mapper)
{
    if (!desc || !blob || !size)
        return E_INVALIDARG;
    *blob = nullptr;
    *size = 0;
    std::vector<std::string> names;
    size_t total = kBackgroundBlobFixedSize;
    // Every texture gets a name, if only an empty one, so the number of names matches the stored
    // count. The names "a.bmp" and "" add 6 + 1 = 7 bytes with their terminators.
    for (uint32_t i = 0; i < desc->textureCount; ++i) {
        names.push_back(StoredName(desc->textures ? desc->textures[i] : nullptr, mapper));
        total += names.back().size() + 1;
    }
    // The size is handed out in 32 bits, so a larger total is refused before anything is
    // allocated.
    if (total > UINT32_MAX)
        return E_FAIL;
    auto* bytes = AllocateEngineArrayOf<uint8_t>(total);
    if (!bytes)
        return E_OUTOFMEMORY;
    BlobWriter w(bytes, total);
    w.Bytes(kTag, 4);
    w.U32(kBackgroundBlobFixedSize);
    w.U32(desc->type);
    WriteColor(w, desc->topColor);
    WriteColor(w, desc->upperHorizonColor);
    WriteColor(w, desc->lowerHorizonColor);
    WriteColor(w, desc->bottomColor);
    w.U32(desc->textureCount);
    w.F32(desc->heightOffset);
    w.F32(desc->rotation);
    w.F32(desc->verticalAngle);
    w.F32(desc->horizontalAngle);
    w.U8(desc->stretch);
    w.U8(desc->useTextureRect);
    w.F32(desc->rectLeft);
    w.F32(desc->rectRight);
    w.F32(desc->rectTop);
    w.F32(desc->rectBottom);
    for (const std::string& name : names) {
        w.CString(name.c_str());
        // The collector receives names as stored, after mapping, with repeats kept and empty ones
        // left out.
        if (collector && !name.empty())
            collector->PushBack(name);
    }
    *blob = bytes;
    *size = uint32_t(total);
    return S_OK;
}

HRESULT FreeBackgroundBlob(uint8_t** blob)
{
    if (!blob)
        return E_INVALIDARG;
    // Matches the AllocateEngineArrayOf call in BackgroundDescToBlob; the blob must not be freed
    // with delete.
    FreeEngineArray(*blob);
    *blob = nullptr;
    return S_OK;
}

HRESULT CreateBackgroundFromBlob(const void* blob, BackG_** background, uint32_t* consumed, uint32_t size)
{
    if (!background)
        return E_INVALIDARG;
    *background = nullptr;
    if (!blob)
        return E_INVALIDARG;
    if (consumed)
        *consumed = 0;
    // Declared outside the try block so that the references taken by loading can be released after
    // an exception too.
    std::vector<Texture_*> textures;
    HRESULT hr = S_OK;
    try {
        BackgroundDescStruct_TYP desc;
        std::vector<std::string> names;
        uint32_t taken = 0;
        if (!ReadBackgroundBlob(blob, size, &desc, &names, &taken))
            return E_FAIL;
        // One slot per name, null until loaded. An empty or failed name keeps its place, so the
        // pictures after it do not move: a sky box without its third picture still has the fourth
        // at index 3.
        textures.assign(names.size(), nullptr);
        for (size_t i = 0; i < names.size() && SUCCEEDED(hr); ++i) {
            if (names[i].empty())
                continue;
            const HRESULT loaded = LoadTexture(names[i].c_str(), nullptr, &textures[i]);
            // A picture left out for want of memory would pass for one that is missing.
            if (loaded == E_OUTOFMEMORY)
                hr = E_OUTOFMEMORY;
            else if (FAILED(loaded))
                textures[i] = nullptr;
        }
        if (SUCCEEDED(hr)) {
            desc.textures = textures.empty() ? nullptr : textures.data();
            hr = CreateBackground(&desc, background);
            // The caller learns the length only when the background was made; otherwise it stays
            // 0.
            if (SUCCEEDED(hr) && consumed)
                *consumed = taken;
        }
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    // The background holds references of its own.
    for (Texture_* texture : textures) {
        if (texture)
            texture->Release();
    }
    return hr;
}
