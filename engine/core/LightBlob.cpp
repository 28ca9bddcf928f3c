/*
 * Converts a light description to and from its packed blob field by field, so that the padding of
 * the structure in memory stays out of the stored form. Writer and reader must handle the same
 * fields in the same order, since nothing in the blob marks where a field begins. The two shadow
 * fields are stored inverted, and reading turns a zero flare intensity or glow opacity into 0.5.
 */
#include "engine/core/LightBlob.h"

#include "engine/core/BlobReader.h"
#include "engine/core/BlobWriter.h"
#include "engine/core/EngineArrays.h"

#include <cstdlib>

namespace {

constexpr char kTag[4] = {'T', 'V', 'L', 'G'};

void WriteColor(BlobWriter& w, const D3DCOLORVALUE& c)
{
    for (float value : {c.r, c.g, c.b, c.a})
        w.F32(value);
}

void WriteVector(BlobWriter& w, const D3DVECTOR& v)
{
    for (float value : {v.x, v.y, v.z})
        w.F32(value);
}

void ReadColor(BlobReader& r, D3DCOLORVALUE& c)
{
    c.r = r.F32();
    c.g = r.F32();
    c.b = r.F32();
    c.a = r.F32();
}

void ReadVector(BlobReader& r, D3DVECTOR& v)
{
    v.x = r.F32();
    v.y = r.F32();
    v.z = r.F32();
}

}  // namespace

bool LightDescToBlob(const LightDescStruct_TYP& desc, uint8_t** blob, uint32_t* size)
{
    if (!blob || !size)
        return false;
    *blob = nullptr;
    *size = 0;
    auto* bytes = AllocateEngineArrayOf<uint8_t>(kLightBlobSize);
    if (!bytes)
        return false;
    // The fields fill the block exactly: 12 bytes of tag, size and type, 48 of colours, 24 of
    // vectors, 28 of floats, 4 switches, 12 of integers, 20 of floats, then 1 and 4 for the
    // shadows, 153 in all. A new field needs a larger kLightBlobSize and a matching read.
    BlobWriter out(bytes, kLightBlobSize);
    out.Bytes(kTag, 4);
    out.U32(kLightBlobSize);
    const D3DLIGHT8& light = desc.light;
    out.U32(static_cast<uint32_t>(light.Type));
    WriteColor(out, light.Diffuse);
    WriteColor(out, light.Specular);
    WriteColor(out, light.Ambient);
    WriteVector(out, light.Position);
    WriteVector(out, light.Direction);
    for (float value : {light.Range, light.Falloff, light.Attenuation0, light.Attenuation1, light.Attenuation2,
                        light.Theta, light.Phi})
        out.F32(value);
    out.U8(desc.diffuseOn);
    out.U8(desc.specularOn);
    out.U8(desc.ambientOn);
    out.U8(desc.spotCone);
    out.I32(desc.attenuationPreset);
    out.I32(desc.glowStyle);
    out.I32(desc.flareStyle);
    out.F32(desc.glowSize);
    out.F32(desc.flareSize);
    out.F32(desc.intensity);
    out.F32(desc.flareIntensity);
    out.F32(desc.glowOpacity);
    out.U8(desc.castsShadows ? 0 : 1);
    out.F32(1.0f - desc.shadowSharpness);
    *blob = bytes;
    *size = kLightBlobSize;
    return true;
}

bool LightDescFromBlob(const void* blob, uint32_t available, LightDescStruct_TYP* desc, uint32_t* stated)
{
    if (!desc)
        return false;
    // Done before the blob is looked at, so a rejected blob leaves the caller with the defaults.
    LightDescSetDefaults(desc);
    if (stated)
        *stated = 0;
    // A blob that ends before the size it states is damaged.
    uint8_t bytes[kLightBlobSize];
    uint32_t size = 0;
    if (!ReadTaggedRecord(blob, available, kTag, bytes, sizeof bytes, size))
        return false;
    if (stated)
        *stated = size;

    BlobReader in(bytes, sizeof bytes);
    // Skips the tag and the stated size, 4 bytes each.
    in.Seek(8);
    D3DLIGHT8& light = desc->light;
    light.Type = static_cast<D3DLIGHTTYPE>(in.U32());
    ReadColor(in, light.Diffuse);
    ReadColor(in, light.Specular);
    ReadColor(in, light.Ambient);
    ReadVector(in, light.Position);
    ReadVector(in, light.Direction);
    for (float* value : {&light.Range, &light.Falloff, &light.Attenuation0, &light.Attenuation1, &light.Attenuation2,
                         &light.Theta, &light.Phi})
        *value = in.F32();
    desc->diffuseOn = in.U8();
    desc->specularOn = in.U8();
    desc->ambientOn = in.U8();
    desc->spotCone = in.U8();
    desc->attenuationPreset = in.I32();
    desc->glowStyle = in.I32();
    desc->flareStyle = in.I32();
    desc->glowSize = in.F32();
    desc->flareSize = in.F32();
    desc->intensity = in.F32();
    desc->flareIntensity = in.F32();
    desc->glowOpacity = in.F32();
    // Undoes the writer's inversion. Fields missing from a shorter blob read as zero and so come
    // out as a light that casts shadows with sharpness 1 - 0 = 1. A sharpness of 0.75 is stored as
    // 0.25.
    desc->castsShadows = in.U8() == 0 ? 1 : 0;
    desc->shadowSharpness = 1.0f - in.F32();
    // Zero counts as not given, whether the field was missing or stored as 0.
    if (desc->flareIntensity == 0.0f)
        desc->flareIntensity = 0.5f;
    if (desc->glowOpacity == 0.0f)
        desc->glowOpacity = 0.5f;
    return true;
}
