#include "engine/core/LightBlob.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kTag[4] = {'T', 'V', 'L', 'G'};

// Little-endian fields at fixed offsets of a 153-byte buffer.
class BlobWriter {
public:
    explicit BlobWriter(uint8_t* bytes) : m_bytes(bytes) {}
    void U32(size_t at, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            m_bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
    void F32(size_t at, float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        U32(at, bits);
    }
    void Byte(size_t at, uint8_t value) { m_bytes[at] = value; }
    // Returns the offset after the colour.
    size_t Color(size_t at, const D3DCOLORVALUE& c)
    {
        F32(at, c.r);
        F32(at + 4, c.g);
        F32(at + 8, c.b);
        F32(at + 12, c.a);
        return at + 16;
    }
    size_t Vector(size_t at, const D3DVECTOR& v)
    {
        F32(at, v.x);
        F32(at + 4, v.y);
        F32(at + 8, v.z);
        return at + 12;
    }

private:
    uint8_t* m_bytes;
};

class BlobReader {
public:
    explicit BlobReader(const uint8_t* bytes) : m_bytes(bytes) {}
    uint32_t U32(size_t at) const
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= uint32_t(m_bytes[at + i]) << (8 * i);
        return value;
    }
    float F32(size_t at) const
    {
        const uint32_t bits = U32(at);
        float value;
        std::memcpy(&value, &bits, 4);
        return value;
    }
    uint8_t Byte(size_t at) const { return m_bytes[at]; }
    size_t Color(size_t at, D3DCOLORVALUE& c) const
    {
        c = {F32(at), F32(at + 4), F32(at + 8), F32(at + 12)};
        return at + 16;
    }
    size_t Vector(size_t at, D3DVECTOR& v) const
    {
        v = {F32(at), F32(at + 4), F32(at + 8)};
        return at + 12;
    }

private:
    const uint8_t* m_bytes;
};

}  // namespace

bool LightDescToBlob(const LightDescStruct_TYP& desc, uint8_t** blob, uint32_t* size)
{
    if (!blob || !size)
        return false;
    *blob = nullptr;
    *size = 0;
    auto* bytes = static_cast<uint8_t*>(std::calloc(kLightBlobSize, 1));
    if (!bytes)
        return false;
    BlobWriter out(bytes);
    std::memcpy(bytes, kTag, 4);
    out.U32(4, kLightBlobSize);
    const D3DLIGHT8& light = desc.light;
    out.U32(8, static_cast<uint32_t>(light.Type));
    size_t at = out.Color(12, light.Diffuse);
    at = out.Color(at, light.Specular);
    at = out.Color(at, light.Ambient);
    at = out.Vector(at, light.Position);
    at = out.Vector(at, light.Direction);
    for (float value : {light.Range, light.Falloff, light.Attenuation0, light.Attenuation1, light.Attenuation2,
                        light.Theta, light.Phi}) {
        out.F32(at, value);
        at += 4;
    }
    out.Byte(112, desc.diffuseOn);
    out.Byte(113, desc.specularOn);
    out.Byte(114, desc.ambientOn);
    out.Byte(115, desc.spotCone);
    out.U32(116, static_cast<uint32_t>(desc.attenuationPreset));
    out.U32(120, static_cast<uint32_t>(desc.glowStyle));
    out.U32(124, static_cast<uint32_t>(desc.flareStyle));
    out.F32(128, desc.glowSize);
    out.F32(132, desc.flareSize);
    out.F32(136, desc.intensity);
    out.F32(140, desc.flareIntensity);
    out.F32(144, desc.glowOpacity);
    out.Byte(148, desc.castsShadows ? 0 : 1);
    out.F32(149, 1.0f - desc.shadowSharpness);
    *blob = bytes;
    *size = kLightBlobSize;
    return true;
}

bool LightDescFromBlob(const void* blob, uint32_t available, LightDescStruct_TYP* desc, uint32_t* stated)
{
    if (!desc)
        return false;
    LightDescSetDefaults(desc);
    if (stated)
        *stated = 0;
    const auto* source = static_cast<const uint8_t*>(blob);
    if (!source || available < 8 || std::memcmp(source, kTag, 4) != 0)
        return false;
    const uint32_t size = BlobReader(source).U32(4);
    // A blob that ends before the size it states is damaged.
    if (size > available)
        return false;
    uint8_t bytes[kLightBlobSize] = {};
    std::memcpy(bytes, source, std::min(size, kLightBlobSize));
    if (stated)
        *stated = size;

    const BlobReader in(bytes);
    D3DLIGHT8& light = desc->light;
    light.Type = static_cast<D3DLIGHTTYPE>(in.U32(8));
    size_t at = in.Color(12, light.Diffuse);
    at = in.Color(at, light.Specular);
    at = in.Color(at, light.Ambient);
    at = in.Vector(at, light.Position);
    at = in.Vector(at, light.Direction);
    for (float* value : {&light.Range, &light.Falloff, &light.Attenuation0, &light.Attenuation1, &light.Attenuation2,
                         &light.Theta, &light.Phi}) {
        *value = in.F32(at);
        at += 4;
    }
    desc->diffuseOn = in.Byte(112);
    desc->specularOn = in.Byte(113);
    desc->ambientOn = in.Byte(114);
    desc->spotCone = in.Byte(115);
    desc->attenuationPreset = static_cast<int32_t>(in.U32(116));
    desc->glowStyle = static_cast<int32_t>(in.U32(120));
    desc->flareStyle = static_cast<int32_t>(in.U32(124));
    desc->glowSize = in.F32(128);
    desc->flareSize = in.F32(132);
    desc->intensity = in.F32(136);
    desc->flareIntensity = in.F32(140);
    desc->glowOpacity = in.F32(144);
    desc->castsShadows = in.Byte(148) == 0 ? 1 : 0;
    desc->shadowSharpness = 1.0f - in.F32(149);
    if (desc->flareIntensity == 0.0f)
        desc->flareIntensity = 0.5f;
    if (desc->glowOpacity == 0.0f)
        desc->glowOpacity = 0.5f;
    return true;
}
