#include "engine/render/BackgroundBlob.h"

#include "engine/core/AllLoaders_.h"
#include "engine/core/IP3DMatBlobReplaceName.h"
#include "engine/render/Texture_.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr char kTag[4] = {'T', 'V', 'B', 'G'};

void PutU32(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(value >> (8 * i));
}

void PutF32(uint8_t* at, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    PutU32(at, bits);
}

uint32_t GetU32(const uint8_t* at)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= uint32_t(at[i]) << (8 * i);
    return value;
}

float GetF32(const uint8_t* at)
{
    const uint32_t bits = GetU32(at);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// The name a picture is stored under; empty for none.
std::string StoredName(Texture_* texture, IP3DMatBlobReplaceName* mapper)
{
    const LoadRecord* record = texture ? texture->m_record : nullptr;
    const char* name = record ? (record->name ? record->name : record->location) : nullptr;
    if (!name || !*name)
        return {};
    if (mapper) {
        const char* mapped = mapper->ReplaceName(name);
        return mapped ? mapped : "";
    }
    return name;
}

void WriteColor(uint8_t* at, const D3DCOLORVALUE& c)
{
    PutF32(at, c.r);
    PutF32(at + 4, c.g);
    PutF32(at + 8, c.b);
    PutF32(at + 12, c.a);
}

D3DCOLORVALUE ReadColor(const uint8_t* at)
{
    return {GetF32(at), GetF32(at + 4), GetF32(at + 8), GetF32(at + 12)};
}

}  // namespace

bool ReadBackgroundBlob(const void* blob, uint32_t size, BackgroundDescStruct_TYP* desc,
                        std::vector<std::string>* names, uint32_t* consumed)
{
    BackgroundDescSetDefaults(desc);
    names->clear();
    *consumed = 0;
    const auto* bytes = static_cast<const uint8_t*>(blob);
    if (!bytes || size < 8 || std::memcmp(bytes, kTag, 4) != 0)
        return false;
    const uint32_t fixed = GetU32(bytes + 4);
    if (fixed > size)
        return false;
    uint8_t image[kBackgroundBlobFixedSize] = {};
    std::memcpy(image, bytes, std::min(fixed, kBackgroundBlobFixedSize));
    desc->type = GetU32(image + 8);
    desc->topColor = ReadColor(image + 12);
    desc->upperHorizonColor = ReadColor(image + 28);
    desc->lowerHorizonColor = ReadColor(image + 44);
    desc->bottomColor = ReadColor(image + 60);
    const uint32_t count = GetU32(image + 76);
    desc->heightOffset = GetF32(image + 80);
    desc->rotation = GetF32(image + 84);
    desc->verticalAngle = GetF32(image + 88);
    desc->horizontalAngle = GetF32(image + 92);
    desc->stretch = image[96];
    desc->useTextureRect = image[97];
    desc->rectLeft = GetF32(image + 98);
    desc->rectRight = GetF32(image + 102);
    desc->rectTop = GetF32(image + 106);
    desc->rectBottom = GetF32(image + 110);

    // Every name takes at least its terminator, so the count cannot outrun the blob.
    uint32_t at = fixed;
    for (uint32_t i = 0; i < count; ++i) {
        const void* end = at < size ? std::memchr(bytes + at, 0, size - at) : nullptr;
        if (!end) {
            names->clear();
            return false;
        }
        const uint32_t length = uint32_t(static_cast<const uint8_t*>(end) - (bytes + at));
        names->emplace_back(reinterpret_cast<const char*>(bytes + at), length);
        at += length + 1;
    }
    desc->textureCount = count;
    *consumed = at;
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
    for (uint32_t i = 0; i < desc->textureCount; ++i) {
        names.push_back(StoredName(desc->textures ? desc->textures[i] : nullptr, mapper));
        total += names.back().size() + 1;
    }
    if (total > UINT32_MAX)
        return E_FAIL;
    auto* bytes = new (std::nothrow) uint8_t[total]();
    if (!bytes)
        return E_OUTOFMEMORY;
    std::memcpy(bytes, kTag, 4);
    PutU32(bytes + 4, kBackgroundBlobFixedSize);
    PutU32(bytes + 8, desc->type);
    WriteColor(bytes + 12, desc->topColor);
    WriteColor(bytes + 28, desc->upperHorizonColor);
    WriteColor(bytes + 44, desc->lowerHorizonColor);
    WriteColor(bytes + 60, desc->bottomColor);
    PutU32(bytes + 76, desc->textureCount);
    PutF32(bytes + 80, desc->heightOffset);
    PutF32(bytes + 84, desc->rotation);
    PutF32(bytes + 88, desc->verticalAngle);
    PutF32(bytes + 92, desc->horizontalAngle);
    bytes[96] = desc->stretch;
    bytes[97] = desc->useTextureRect;
    PutF32(bytes + 98, desc->rectLeft);
    PutF32(bytes + 102, desc->rectRight);
    PutF32(bytes + 106, desc->rectTop);
    PutF32(bytes + 110, desc->rectBottom);
    size_t at = kBackgroundBlobFixedSize;
    for (const std::string& name : names) {
        std::memcpy(bytes + at, name.c_str(), name.size() + 1);
        at += name.size() + 1;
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
    delete[] *blob;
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
    BackgroundDescStruct_TYP desc;
    std::vector<std::string> names;
    uint32_t taken = 0;
    if (!ReadBackgroundBlob(blob, size, &desc, &names, &taken))
        return E_FAIL;
    std::vector<Texture_*> textures(names.size(), nullptr);
    for (size_t i = 0; i < names.size(); ++i) {
        if (!names[i].empty() && FAILED(LoadTexture(names[i].c_str(), nullptr, &textures[i])))
            textures[i] = nullptr;
    }
    desc.textures = textures.empty() ? nullptr : textures.data();
    const HRESULT hr = CreateBackground(&desc, background);
    // The background holds references of its own.
    for (Texture_* texture : textures) {
        if (texture)
            texture->Release();
    }
    if (SUCCEEDED(hr) && consumed)
        *consumed = taken;
    return hr;
}
