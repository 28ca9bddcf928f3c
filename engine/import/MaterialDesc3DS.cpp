/*
 * Turns a parsed 3DS material into the engine's material descriptor. The descriptor is zeroed
 * first, then filled with colours, highlight and glow, then with texture names and stage matrices,
 * and last with blending values drawn from the map amounts. Later steps read earlier results, so
 * their order matters. The texture names are heap copies that the descriptor holds.
 */
#include "engine/import/MaterialDesc3DS.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string>

namespace {

constexpr float kMinimumAlpha = 0.1f;
constexpr float kOpaqueAbove = 0.9f;
// Without an ambient colour the diffuse colour is split between ambient and diffuse light.
constexpr float kAmbientShare = 0.3f;
constexpr float kDiffuseShare = 0.7f;

D3DCOLORVALUE Color(const float rgb[3], float alpha)
{
    return D3DCOLORVALUE{rgb[0], rgb[1], rgb[2], alpha};
}

// A map that is scaled, moved or turned gets its own texture stage with that matrix.
bool SetStage(const Map3DS& map, TextureStageStruct_TYP& stage)
{
    // Exact comparison is enough to spot an untouched map; the stage then stays zeroed and the
    // caller's flag is 0.
    if (map.uScale == 1.0f && map.vScale == 1.0f && map.uOffset == 0.0f && map.vOffset == 0.0f && map.rotation == 0.0f)
        return false;
    D3DXMATRIX rotation, offset, scaling;
    D3DXMatrixRotationZ(&rotation, map.rotation * float(M_PI) / 180.0f);
    D3DXMatrixIdentity(&offset);
    // Two-dimensional texture coordinates are transformed as (u, v, 1), so the move sits in the
    // third row, not the fourth.
    offset._31 = map.uOffset;
    offset._32 = map.vOffset;
    D3DXMatrixScaling(&scaling, map.uScale, map.vScale, 1.0f);
    // Row vectors apply this left to right, so the offset is scaled too: unturned, u 0.25 with
    // offset 0.5 and scale 2 gives 1.5.
    const D3DXMATRIX m = rotation * offset * scaling;
    std::memcpy(stage.matrix, &m, sizeof stage.matrix);
    return true;
}

}  // namespace

namespace {

// A copy of a texture's name for the descriptor: without it the descriptor would name no texture,
// so memory that ran short is thrown (the descriptor's copies so far freed).
char* CopyName(const std::string& name, MaterialDescStruct_TYP& desc)
{
    char* copy = CopyDescString(name.c_str());
    if (!copy) {
        FreeDescStrings(desc);
        throw std::bad_alloc();
    }
    return copy;
}

}  // namespace

void Make3DSMaterialDesc(const Material3DS& material, MaterialDescStruct_TYP& desc)
{
    // Must come first: CopyName may free the descriptor's strings while some names are not yet
    // set, and skipped fields rely on being zero.
    std::memset(&desc, 0, sizeof desc);
    // A negative value holds the alpha itself: -0.4 gives 0.4, while 0.3 gives 0.7. Results below
    // 0.1 are raised to it, and those above 0.9 become fully opaque.
    float alpha = material.transparency < 0.0f ? -material.transparency : 1.0f - material.transparency;
    if (alpha < kMinimumAlpha)
        alpha = kMinimumAlpha;
    else if (alpha > kOpaqueAbove)
        alpha = 1.0f;
    desc.color = Color(material.diffuse, alpha);
    if (material.hasAmbient) {
        desc.ambient = Color(material.ambient, 0.0f);
    } else {
        // A diffuse channel of 0.5 becomes 0.15 ambient and 0.35 diffuse.
        desc.ambient = Color(material.diffuse, 1.0f);
        desc.ambient.r *= kAmbientShare;
        desc.ambient.g *= kAmbientShare;
        desc.ambient.b *= kAmbientShare;
        desc.color.r *= kDiffuseShare;
        desc.color.g *= kDiffuseShare;
        desc.color.b *= kDiffuseShare;
    }
    const float strength = material.shininessStrength;
    desc.specular = D3DCOLORVALUE{material.specular[0] * strength, material.specular[1] * strength,
                                  material.specular[2] * strength, material.hasSpecular ? 1.0f : 0.0f};
    desc.power = material.shininess * material.shininess * 100.0f;
    if (material.selfIlluminationOn && material.selfIllumination != 0.0f) {
        const float p = material.selfIllumination;
        // Scales the diffuse colour as it now stands, after any split above.
        desc.emissive = D3DCOLORVALUE{desc.color.r * p, desc.color.g * p, desc.color.b * p, desc.color.a * p};
    }
    desc.twoSided = material.twoSided ? 1 : 0;
    if (!material.texture.fileName.empty()) {
        desc.baseTextureName = CopyName(material.texture.fileName, desc);
        desc.hasBaseStage = SetStage(material.texture, desc.baseStage) ? 1 : 0;
    }
    if (!material.reflection.fileName.empty()) {
        desc.reflectionTextureName = CopyName(material.reflection.fileName, desc);
        desc.hasReflectionStage = SetStage(material.reflection, desc.reflectionStage) ? 1 : 0;
    }
    if (!material.bump.fileName.empty()) {
        desc.bumpTextureName = CopyName(material.bump.fileName, desc);
        desc.hasBumpStage = SetStage(material.bump, desc.bumpStage) ? 1 : 0;
    }
    const float amounts = material.reflection.amount + material.texture.amount;
    // Amounts of 0.3 for reflection and 0.9 for texture give 0.25; the even weight avoids dividing
    // by zero.
    desc.reflectionWeight = amounts == 0.0f ? 0.5f : material.reflection.amount / amounts;
    desc.bumpHeight = 1.0f;
    // Set only when one file, named identically, serves as both texture and opacity map.
    desc.alphaTest = !material.texture.fileName.empty() && !material.opacity.fileName.empty() &&
                             material.texture.fileName == material.opacity.fileName
                         ? 1
                         : 0;
    desc.tint = material.texture.amount <= 0.5f ? 1 : 0;
}
