/*
 * Turns material descriptors into live materials and back, and exports the calls that create,
 * load, share and edit them. A live material holds a Direct3D material, up to three counted
 * textures and optional stage and rule records it owns. LoadFromDesc fills it and GetDesc reads it
 * out; Clone runs through both. The authored colour is kept in m_keptColor, because the diffuse
 * colour in m_d3d may be whitened for a textured material. Loading by name goes through the
 * engine's loader cache, whose record is attached to the new material so that a later load can
 * find it.
 */
#include "engine/render/Material_.h"

#include "engine/core/AllGlobals_.h"
#include "engine/core/BuiltinLoaderSlot.h"
#include "engine/core/EngineArrays.h"
#include "engine/core/LoaderRecords.h"
#include "engine/render/LoadRecordAttach.h"
#include "engine/render/MaterialArchive.h"
#include "engine/render/Model_.h"
#include "engine/render/Object_.h"
#include "engine/render/Texture_.h"
#include "win32/kernel/Time.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

// A format of two signed 8-bit channels, in which Direct3D 8 keeps the u and v offsets of a bump
// map.
constexpr D3DFORMAT kBumpFormat = D3DFMT_V8U8;

// Alpha is left alone, so a whitened material keeps its opacity.
void Whiten(D3DCOLORVALUE& color)
{
    color.r = color.g = color.b = 1.0f;
}

// Specular powers between 0 and 1 give no usable highlight.
float PowerRule(float power)
{
    // Zero stays zero, 0.5 becomes 5 and 1 stays 1. A negative power also becomes 5.
    return power != 0.0f && power < 1.0f ? 5.0f : power;
}

// Lets a pointer be stored or handed out and its reference taken in one expression; null passes
// through.
Texture_* Counted(Texture_* texture)
{
    if (texture)
        texture->AddRef();
    return texture;
}

void ReleaseSlot(Texture_*& texture)
{
    if (texture) {
        texture->Release();
        texture = nullptr;
    }
}

// The name a texture was loaded under, or null.
const char* LoadName(const Texture_* texture)
{
    if (!texture || !texture->m_record)
        return nullptr;
    // The result points into the load record and must be copied by a caller that keeps it.
    return texture->m_record->name ? texture->m_record->name : texture->m_record->location;
}

}  // namespace

// Halves the coordinates about the middle of the texture. For a row vector with w 1, u = 0.5 * x +
// 0.25, so 0 goes to 0.25, 0.5 stays 0.5 and 1 goes to 0.75; v does the same with y. Element
// [0][3] stays zero, so the stage is not projective.
void SetReflectionMatrix(TextureStageStruct_TYP& stage)
{
    std::memset(stage.matrix, 0, sizeof stage.matrix);
    stage.matrix[0][0] = 0.5f;
    stage.matrix[1][1] = 0.5f;
    stage.matrix[2][2] = 1.0f;
    stage.matrix[3][0] = 0.25f;
    stage.matrix[3][1] = 0.25f;
    stage.matrix[3][3] = 1.0f;
}

void CheckEffectIndex(TextureStageStruct_TYP& stage)
{
    const uint32_t count = g_pAllGlobals ? g_pAllGlobals->m_texEffectCount : 0;
    // Index 0 is the fallback for a stage that is not animated or whose index is past the table.
    // With 4 effects an animated stage keeps 3, while 4 becomes 0. Without the globals the count
    // is 0 and any index becomes 0.
    if (!stage.animated || stage.effectIndex >= count)
        stage.effectIndex = 0;
}

void ScaleToPoint4(float out[4], const float vector[3], const float* factor)
{
    // Without a factor the output is not written, so the caller must not rely on it then.
    if (!factor)
        return;
    out[0] = vector[0] * *factor;
    out[1] = vector[1] * *factor;
    out[2] = vector[2] * *factor;
    out[3] = 1.0f;
}

// Gives the members their starting values and is meant for constructors only: it overwrites the
// texture, stage and rule pointers without releasing them, so on a filled material it would leak
// them. FreeOwned is the call for that case.
void Material_::Reset()
{
    std::memset(&m_d3d, 0, sizeof m_d3d);
    m_flags = 0;
    m_keptColor = {0, 0, 0, 0};
    m_reflectionWeight = 1.0f;
    m_bumpHeight = 1.0f;
    m_categoryValue = 0.5f;
    m_alphaRef = 128;
    m_baseTexture = m_reflectionTexture = m_bumpTexture = nullptr;
    m_rules = nullptr;
    m_baseStage = m_bumpStage = m_reflectionStage = nullptr;
    m_creationTime = timeGetTime();
    m_userByte = 0;
    m_reflectionOnly = 0;
}

Material_::Material_(float red, float green, float blue, float alpha, bool twoSided)
{
    Reset();
    m_d3d.Diffuse = {red, green, blue, alpha};
    m_keptColor = m_d3d.Diffuse;
    m_flags = twoSided ? MATERIAL_TWO_SIDED : 0;
}

// Takes its own references to the textures, so the caller still has to release the ones it holds.
Material_::Material_(const D3DMATERIAL8* record, Texture_* base, Texture_* reflection, Texture_* bump, bool tint,
                     bool twoSided, bool alphaTest, float reflectionWeight, float bumpHeight, bool smallTexture,
                     uint8_t reflectionOnly)
{
    Reset();
    m_reflectionWeight = reflectionWeight;
    m_bumpHeight = bumpHeight;
    m_baseTexture = base;
    m_reflectionTexture = reflection;
    m_bumpTexture = bump;
    m_reflectionOnly = reflectionOnly;
    if (tint)
        m_flags |= MATERIAL_TINT;
    if (twoSided)
        m_flags |= MATERIAL_TWO_SIDED;
    if (alphaTest)
        m_flags |= MATERIAL_ALPHA_TEST;
    UINT width = 0, height = 0;
    // One short side is enough: an 8 by 256 texture gets point filtering, a 16 by 16 one does not.
    // If the size cannot be had, no base stage is made.
    if (smallTexture && base && SUCCEEDED(base->GetSize(&width, &height)) && (width <= 8 || height <= 8)) {
        m_baseStage = new TextureStageStruct_TYP(DefaultTextureStage());
        m_baseStage->pointFilter = 1;
        m_flags |= MATERIAL_HAS_BASE_STAGE;
    }
    if (record) {
        m_d3d = *record;
    } else {
        m_d3d.Diffuse = {0.5f, 0.5f, 0.2f, 1.0f};
        m_d3d.Ambient = {0.05f, 0.05f, 0.05f, 1.0f};
        m_d3d.Specular = {0.5f, 0.5f, 0.5f, 1.0f};
        m_d3d.Emissive = {0.0f, 0.0f, 0.0f, 1.0f};
        m_d3d.Power = 10.0f;
    }
    m_d3d.Power = PowerRule(m_d3d.Power);
    // The colour is kept before the whitening below; afterwards the red, green and blue given by
    // the caller would be lost to GetDesc and ReplaceTexture.
    m_keptColor = m_d3d.Diffuse;
    if (base && !tint)
        Whiten(m_d3d.Diffuse);
    if (reflection) {
        m_flags |= MATERIAL_HAS_REFLECTION_STAGE;
        // The destructor does not run for an object whose constructor throws, so the base stage
        // made above has to be freed here.
        try {
            m_reflectionStage = new TextureStageStruct_TYP;
        } catch (const std::bad_alloc&) {
            // The textures' references are the caller's until the material is made.
            delete m_baseStage;
            throw;
        }
        std::memset(m_reflectionStage, 0, sizeof *m_reflectionStage);
        m_reflectionStage->addressU = m_reflectionStage->addressV = 1;
        SetReflectionMatrix(*m_reflectionStage);
    }
    // The references are taken last, after the allocations that can throw, so a failed
    // construction leaves the texture counts as they were.
    Counted(base);
    Counted(reflection);
    Counted(bump);
}

Material_::Material_(const MaterialDescStruct_TYP& desc, LoadRecord* record, HRESULT* status)
{
    Reset();
    HRESULT loaded = S_OK;
    try {
        // A texture missed for lack of memory only shows in the returned status and the material
        // stays usable; a failed allocation of a stage or of the rules throws instead.
        loaded = LoadFromDesc(desc);
    } catch (const std::bad_alloc&) {
        // The destructor will not run after the rethrow, so what was loaded so far is released
        // here.
        FreeOwned();
        throw;
    }
    if (status)
        *status = loaded;
    // The record is attached only after loading has come through, so it never refers to a material
    // whose construction threw.
    if (record)
        AttachLoadRecord(record, this);
}

Material_::~Material_()
{
    FreeOwned();
}

// Leaves the slots null and the variant list empty, so that a second run finds nothing to free.
void Material_::FreeOwned()
{
    // The list owns one reference per variant, the one LoadMaterialEx received when it loaded the
    // alternative.
    for (auto& variant : m_variants) {
        if (variant.first)
            variant.first->Release();
    }
    m_variants.clear();
    ReleaseSlot(m_baseTexture);
    ReleaseSlot(m_reflectionTexture);
    ReleaseSlot(m_bumpTexture);
    delete m_rules;
    delete m_baseStage;
    delete m_bumpStage;
    delete m_reflectionStage;
    m_rules = nullptr;
    m_baseStage = m_bumpStage = m_reflectionStage = nullptr;
}

// Replaces the content of the material by that of the descriptor, dropping the old textures and
// records first. The variants are not touched.
HRESULT Material_::LoadFromDesc(const MaterialDescStruct_TYP& desc)
{
    m_creationTime = timeGetTime();
    m_flags = 0;
    ReleaseSlot(m_baseTexture);
    ReleaseSlot(m_reflectionTexture);
    ReleaseSlot(m_bumpTexture);
    delete m_rules;
    delete m_baseStage;
    delete m_bumpStage;
    delete m_reflectionStage;
    // The pointers are cleared at once because an allocation further down may throw, and FreeOwned
    // would then delete the old records a second time.
    m_rules = nullptr;
    m_baseStage = m_bumpStage = m_reflectionStage = nullptr;
    m_reflectionOnly = desc.reflectionOnly ? 1 : 0;

    // A texture that memory did not suffice for is told; one that cannot be had otherwise is not
    // the material's failure.
    HRESULT result = S_OK;
    // A lack of memory sticks in result, since a later success does not reset it. Whether a
    // texture came is read from the slot and not from the status, so the slot has to be null
    // before the call.
    auto load = [&result](const char* name, Texture_** texture) {
        if (LoadTexture(name, nullptr, texture) == E_OUTOFMEMORY)
            result = E_OUTOFMEMORY;
        return *texture != nullptr;
    };
    // A reflection-only material keeps its base slot empty: the base texture name fills the
    // reflection slot, and a reflection texture name, if given, takes its place. The slot is
    // released before the second load because the load overwrites the pointer.
    if (m_reflectionOnly) {
        if (desc.baseTextureName)
            load(desc.baseTextureName, &m_reflectionTexture);
        if (desc.reflectionTextureName) {
            ReleaseSlot(m_reflectionTexture);
            load(desc.reflectionTextureName, &m_reflectionTexture);
        }
    } else {
        if (desc.baseTextureName)
            load(desc.baseTextureName, &m_baseTexture);
        if (desc.reflectionTextureName)
            load(desc.reflectionTextureName, &m_reflectionTexture);
    }
    // Deriving the bump map from the base texture takes precedence over a bump texture name. A
    // reflection-only material has no base texture, so it gets no bump map this way.
    if (desc.bumpFromBase) {
        if (m_baseTexture)
            CreateBumpTexture(m_baseTexture, &m_bumpTexture, kBumpFormat);
    } else if (desc.bumpTextureName) {
        // The named texture is only the source for the conversion, so the local reference is given
        // up once the bump texture is made. GetDesc finds the name again through the bump
        // texture's m_sourceTexture.
        Texture_* height = nullptr;
        if (load(desc.bumpTextureName, &height)) {
            CreateBumpTexture(height, &m_bumpTexture, kBumpFormat);
            ReleaseTexture(&height);
        }
    }

    if (desc.tint)
        m_flags |= MATERIAL_TINT;
    if (desc.twoSided)
        m_flags |= MATERIAL_TWO_SIDED;
    if (desc.alphaTest)
        m_flags |= MATERIAL_ALPHA_TEST;
    if (desc.useAlphaRef)
        m_flags |= MATERIAL_ALPHA_REFERENCE;
    if (desc.bumpFromBase)
        m_flags |= MATERIAL_BUMP_FROM_BASE;
    if (desc.additiveReflection)
        m_flags |= MATERIAL_ADDITIVE_REFLECTION;
    if (desc.categoryMaterial)
        m_flags |= MATERIAL_CATEGORY;

    m_d3d.Diffuse = desc.color;
    m_d3d.Ambient = desc.ambient;
    m_d3d.Specular = desc.specular;
    m_d3d.Emissive = desc.emissive;
    m_d3d.Power = PowerRule(desc.power);
    m_reflectionWeight = desc.reflectionWeight;
    m_bumpHeight = desc.bumpHeight;
    m_categoryValue = desc.categoryValue;
    m_alphaRef = desc.alphaRef;
    m_name = desc.name ? desc.name : "";

    if (desc.hasRules) {
        m_flags |= MATERIAL_HAS_RULES;
        m_rules = new MaterialRulesStruct_TYP(desc.rules);
    }
    // Sets the flag and makes the record together, so that the flag and the pointer agree. The
    // effect index is checked on the copy, as the descriptor is const and may come from an engine
    // with more effects.
    auto stage = [&](const TextureStageStruct_TYP& source, uint32_t flag) {
        m_flags |= flag;
        auto* copy = new TextureStageStruct_TYP(source);
        CheckEffectIndex(*copy);
        return copy;
    };
    if (desc.hasBaseStage)
        m_baseStage = stage(desc.baseStage, MATERIAL_HAS_BASE_STAGE);
    // A bump map derived from the base texture gets no stage record of its own, even if the
    // descriptor has one.
    if (desc.hasBumpStage && !desc.bumpFromBase)
        m_bumpStage = stage(desc.bumpStage, MATERIAL_HAS_BUMP_STAGE);
    if (desc.hasReflectionStage)
        m_reflectionStage = stage(desc.reflectionStage, MATERIAL_HAS_REFLECTION_STAGE);

    // The order matters here: the colour is kept first, then changed for drawing. With a base
    // texture and no tint, a colour of (0.5, 0.2, 0.2, 0.8) gives a diffuse colour of (1, 1, 1,
    // 0.8) and stays whole in m_keptColor. If the texture did not load, the diffuse colour stays
    // as given.
    m_keptColor = m_d3d.Diffuse;
    if (m_baseTexture && !desc.tint)
        Whiten(m_d3d.Diffuse);
    // Only the diffuse alpha becomes opaque; the kept colour still has the descriptor's alpha for
    // GetDesc.
    if (desc.categoryMaterial)
        m_d3d.Diffuse.a = 1.0f;

    // This comes after the stage and colour steps because it overrides them. Without tint the
    // reflection texture alone gives the colour: diffuse is white, specular and ambient are black,
    // and ambient takes over the specular alpha. A stage record from the descriptor is overwritten
    // with the fixed reflection matrix and addressing, so its animation is dropped too.
    if (m_reflectionOnly && m_reflectionTexture) {
        if (!desc.tint) {
            Whiten(m_d3d.Diffuse);
            m_d3d.Specular.r = m_d3d.Specular.g = m_d3d.Specular.b = 0.0f;
            m_d3d.Ambient = {0.0f, 0.0f, 0.0f, m_d3d.Specular.a};
        }
        m_flags &= ~MATERIAL_ADDITIVE_REFLECTION;
        m_flags |= MATERIAL_HAS_REFLECTION_STAGE;
        if (!m_reflectionStage)
            m_reflectionStage = new TextureStageStruct_TYP;
        std::memset(m_reflectionStage, 0, sizeof *m_reflectionStage);
        SetReflectionMatrix(*m_reflectionStage);
        m_reflectionStage->addressU = m_reflectionStage->addressV = 1;
    }
    m_userByte = desc.userByte;
    return result;
}

// Builds a new descriptor the caller must free with FreeMaterialDesc; null means that memory ran
// out.
MaterialDescStruct_TYP* Material_::GetDesc() const
{
    MaterialDescStruct_TYP* desc = NewMaterialDesc();
    if (!desc)
        return nullptr;
    // The kept colour is written and not the diffuse one, which may be white; otherwise loading
    // the descriptor again would lose the authored colour.
    desc->color = m_keptColor;
    desc->ambient = m_d3d.Ambient;
    desc->specular = m_d3d.Specular;
    desc->emissive = m_d3d.Emissive;
    // This is the power after PowerRule, so a material made with 0.5 reports 5.
    desc->power = m_d3d.Power;
    // A name that memory does not suffice for fails the descriptor: without it, it would describe
    // a material without its texture.
    bool outOfMemory = false;
    const auto copy = [&outOfMemory](const char* text) {
        char* copied = CopyDescString(text);
        // A null copy counts as a failure only if there was a text to copy; a texture without a
        // name is no error.
        outOfMemory |= text && !copied;
        return copied;
    };
    desc->baseTextureName = copy(LoadName(m_baseTexture));
    desc->reflectionTextureName = copy(LoadName(m_reflectionTexture));
    // A bump map made from the base texture has no name written, since the bumpFromBase flag is
    // enough to make it again. For other bump maps the name is usually that of the source texture,
    // as LoadFromDesc creates the bump texture from it.
    if (!(m_flags & MATERIAL_BUMP_FROM_BASE) && m_bumpTexture) {
        const char* name = LoadName(m_bumpTexture);
        if (!name)
            name = LoadName(m_bumpTexture->m_sourceTexture);
        desc->bumpTextureName = copy(name);
    }
    desc->reflectionWeight = m_reflectionWeight;
    desc->bumpHeight = m_bumpHeight;
    desc->tint = (m_flags & MATERIAL_TINT) ? 1 : 0;
    desc->alphaTest = (m_flags & MATERIAL_ALPHA_TEST) ? 1 : 0;
    desc->twoSided = (m_flags & MATERIAL_TWO_SIDED) ? 1 : 0;
    desc->hasRules = (m_flags & MATERIAL_HAS_RULES) ? 1 : 0;
    desc->bumpFromBase = (m_flags & MATERIAL_BUMP_FROM_BASE) ? 1 : 0;
    desc->hasBaseStage = (m_flags & MATERIAL_HAS_BASE_STAGE) ? 1 : 0;
    desc->hasBumpStage = (m_flags & MATERIAL_HAS_BUMP_STAGE) ? 1 : 0;
    desc->hasReflectionStage = (m_flags & MATERIAL_HAS_REFLECTION_STAGE) ? 1 : 0;
    desc->additiveReflection = (m_flags & MATERIAL_ADDITIVE_REFLECTION) ? 1 : 0;
    // Records the material lacks keep the values from NewMaterialDesc: zero rules and default
    // stages.
    if (m_rules)
        desc->rules = *m_rules;
    if (m_baseStage)
        desc->baseStage = *m_baseStage;
    if (m_bumpStage)
        desc->bumpStage = *m_bumpStage;
    if (m_reflectionStage)
        desc->reflectionStage = *m_reflectionStage;
    desc->userByte = m_userByte;
    desc->reflectionOnly = m_reflectionOnly;
    desc->categoryMaterial = (m_flags & MATERIAL_CATEGORY) ? 1 : 0;
    desc->categoryValue = m_categoryValue;
    desc->useAlphaRef = (m_flags & MATERIAL_ALPHA_REFERENCE) ? 1 : 0;
    desc->alphaRef = m_alphaRef;
    if (!m_name.empty())
        desc->name = copy(m_name.c_str());
    // FreeMaterialDesc also sets desc to null, so the return below then answers null.
    if (outOfMemory)
        FreeMaterialDesc(&desc);
    return desc;
}

// Copies by way of a descriptor and then repairs what a descriptor cannot carry. The clone has no
// load record and no variants.
Material_* Material_::Clone() const
{
    MaterialDescStruct_TYP* desc = GetDesc();
    if (!desc)
        return nullptr;
    auto* clone = new (std::nothrow) Material_(*desc, nullptr);
    FreeMaterialDesc(&desc);
    if (!clone)
        return nullptr;
    // The diffuse colour is taken over as it is now, because LoadFromDesc works it out anew and
    // may reach another result than the edits made to this material.
    clone->m_d3d.Diffuse = m_d3d.Diffuse;
    // A texture without a load name, or one that did not load again, is missing in the clone, so
    // the original's texture is shared under a reference of its own. The same holds for the two
    // slots below.
    if (!clone->m_baseTexture)
        clone->m_baseTexture = Counted(m_baseTexture);
    if (!clone->m_reflectionTexture)
        clone->m_reflectionTexture = Counted(m_reflectionTexture);
    if (!clone->m_bumpTexture)
        clone->m_bumpTexture = Counted(m_bumpTexture);
    clone->m_name = m_name;
    return clone;
}

// The caller receives a reference and must release it; null when the slot is empty.
Texture_* Material_::GetTexture() const
{
    return Counted(m_baseTexture);
}

Texture_* Material_::GetSecondTexture() const
{
    return Counted(m_reflectionTexture);
}

void Material_::ReplaceTexture(Material_* material, Texture_* texture)
{
    if (!material)
        return;
    // The new reference comes first: the texture may be the one the slot holds, and its last
    // reference must not go in between. A derived texture's last release drops its source link.
    if (texture)
        texture->AddRef();
    if (material->m_baseTexture)
        material->m_baseTexture->Release();
    material->m_baseTexture = texture;

    // Without a texture, or with tint, the kept colour shows again in full. Otherwise only red,
    // green and blue turn white and the current alpha stays.
    D3DCOLORVALUE& diffuse = material->m_d3d.Diffuse;
    if (!texture || (material->m_flags & MATERIAL_TINT))
        diffuse = material->m_keptColor;
    else
        diffuse.r = diffuse.g = diffuse.b = 1.0f;
}

void Material_::SetColor(const float rgba[4], bool tint)
{
    // The full colour is kept whatever the tint, so that ReplaceTexture can bring it back when the
    // texture is removed. For an untinted textured material only the new alpha shows in the
    // diffuse colour.
    m_keptColor = {rgba[0], rgba[1], rgba[2], rgba[3]};
    m_d3d.Diffuse = m_keptColor;
    if (tint) {
        m_flags |= MATERIAL_TINT;
    } else {
        m_flags &= ~MATERIAL_TINT;
        if (m_baseTexture)
            Whiten(m_d3d.Diffuse);
    }
}

HRESULT CreateMaterialFromColor(float red, float green, float blue, float alpha, Material_** material)
{
    if (!GetStartedEngine())
        return E_FAIL;
    if (!material)
        return E_INVALIDARG;
    *material = new (std::nothrow) Material_(red, green, blue, alpha, false);
    return *material ? S_OK : E_OUTOFMEMORY;
}

// A null record gives the constructor's default colours. The material counts the base texture
// itself, so the caller keeps its own reference.
HRESULT CreateMaterialFromRecord(const D3DMATERIAL8* record, Texture_* base, Material_** material)
{
    if (!GetStartedEngine())
        return E_FAIL;
    if (!material)
        return E_INVALIDARG;
    *material = new (std::nothrow) Material_(record, base, nullptr, nullptr, false, false, false, 1.0f, 1.0f, false, 0);
    return *material ? S_OK : E_OUTOFMEMORY;
}

HRESULT CreateMaterialFromDesc(const MaterialDescStruct_TYP* desc, Material_** material)
{
    if (!desc || !material)
        return E_INVALIDARG;
    *material = nullptr;
    if (!GetStartedEngine())
        return E_FAIL;
    HRESULT status = S_OK;
    Material_* made = nullptr;
    // Memory can fail in two ways: a throw, which leaves no material at all, or a status telling
    // of a texture that could not be loaded. In both cases the caller's pointer stays null.
    try {
        made = new Material_(*desc, nullptr, &status);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // Without a texture it names for lack of memory, it is not the material described.
    if (FAILED(status)) {
        made->Release();
        return status;
    }
    *material = made;
    return S_OK;
}

HRESULT MaterialGetDesc(Material_* material, MaterialDescStruct_TYP** desc)
{
    if (!material || !desc)
        return E_INVALIDARG;
    *desc = material->GetDesc();
    return *desc ? S_OK : E_OUTOFMEMORY;
}

HRESULT MaterialAddRef(Material_* material)
{
    if (!GetStartedEngine())
        return E_FAIL;
    if (material)
        material->AddRef();
    return S_OK;
}

namespace {

// Releasing and naming serve any loaded part handed over as a material (models, textures): every
// such handle is the address of its loaded-part base, so it is read as that, whatever its class.
LoadedPart_* AsLoadedPart(Material_* handle)
{
    return reinterpret_cast<LoadedPart_*>(handle);
}

}  // namespace

HRESULT ReleaseMaterial(Material_** material)
{
    if (!GetStartedEngine())
        return E_FAIL;
    if (!material)
        return E_INVALIDARG;
    // The caller's pointer is cleared even if others still hold the material, since the caller's
    // reference is gone.
    if (*material)
        AsLoadedPart(*material)->Release();
    *material = nullptr;
    return S_OK;
}

HRESULT MaterialGetName(Material_* material, char** name)
{
    if (!material || !name)
        return E_INVALIDARG;
    *name = nullptr;
    const std::string& own = AsLoadedPart(material)->m_name;
    // A material without a name is a success with a null name. Otherwise the caller owns the copy
    // and frees it by passing the address of its pointer to FreeArray.
    if (own.empty())
        return S_OK;
    *name = CopyEngineString(own.c_str());
    return *name ? S_OK : E_OUTOFMEMORY;
}

HRESULT MaterialGetTexture(Material_* material, UINT slot, Texture_** texture)
{
    if (!material || !texture)
        return E_INVALIDARG;
    // Slot 3 is the texture the bump map was made from. An unknown slot is no error and gives
    // null. The texture found is counted for the caller.
    switch (slot) {
    case 0: *texture = material->m_baseTexture; break;
    case 1: *texture = material->m_reflectionTexture; break;
    case 2: *texture = material->m_bumpTexture; break;
    case 3: *texture = material->m_bumpTexture ? material->m_bumpTexture->m_sourceTexture : nullptr; break;
    default: *texture = nullptr; break;
    }
    Counted(*texture);
    return S_OK;
}

HRESULT ModelGetPartMaterial(Model_* model, UINT part, Material_** material)
{
    if (!GetStartedEngine())
        return E_FAIL;
    if (!model || !material)
        return E_INVALIDARG;
    *material = nullptr;
    if (part >= model->m_partCount)
        return E_FAIL;
    *material = model->m_parts[part].material;
    if (*material)
        (*material)->AddRef();
    return S_OK;
}

HRESULT ModelSetPartMaterial(Model_* model, UINT part, Material_* material)
{
    if (!GetStartedEngine())
        return E_FAIL;
    if (!model)
        return E_INVALIDARG;
    if (part >= model->m_partCount)
        return E_FAIL;
    // Null empties the part here and drops the model's reference; a real material goes through the
    // model's ApplyPartMaterial.
    if (!material) {
        Material_*& slot = model->m_parts[part].material;
        if (slot)
            slot->Release();
        slot = nullptr;
        return S_OK;
    }
    return model->ApplyPartMaterial(material, part);
}

HRESULT ObjectSetPartMaterial(Object_* object, UINT part, Material_* material)
{
    if (!GetStartedEngine())
        return E_FAIL;
    // Unlike ModelSetPartMaterial, null is refused here, so this call cannot take an object's own
    // material away.
    if (!object || !material)
        return E_INVALIDARG;
    return object->ApplyPartMaterial(material, part);
}

HRESULT ObjectGetPartMaterials(Object_* object, Material_*** materials, UINT* count)
{
    if (!GetStartedEngine())
        return E_FAIL;
    if (!object || !materials || !count)
        return E_INVALIDARG;
    *materials = nullptr;
    *count = 0;
    const Model_* model = object->m_model;
    if (!model || model->m_partCount == 0)
        return S_OK;
    auto* list = new (std::nothrow) Material_*[model->m_partCount];
    if (!list)
        return E_OUTOFMEMORY;
    for (uint32_t i = 0; i < model->m_partCount; ++i) {
        // An object's own material hides the model's for that part. With three parts and an own
        // material only for part 1, the list holds the model's for 0 and 2 and the object's for 1.
        // A part with neither gives a null entry.
        Material_* own = object->m_partMaterials ? object->m_partMaterials[i] : nullptr;
        list[i] = own ? own : model->m_parts[i].material;
        if (list[i])
            list[i]->AddRef();
    }
    *materials = list;
    *count = model->m_partCount;
    return S_OK;
}

HRESULT FreeMaterialList(Material_*** materials, UINT count)
{
    // The count has to be the one handed out with the list, as it bounds the loop that releases
    // the entries. A count of 0, which ObjectGetPartMaterials gives together with a null list, is
    // answered with E_INVALIDARG.
    if (!materials || count == 0)
        return E_INVALIDARG;
    if (*materials) {
        for (UINT i = 0; i < count; ++i) {
            if ((*materials)[i]) {
                (*materials)[i]->Release();
                (*materials)[i] = nullptr;
            }
        }
        delete[] *materials;
        *materials = nullptr;
    }
    return S_OK;
}

HRESULT FreeArray(void* array)
{
    if (array) {
        // The argument is the address of the caller's pointer, not the array itself, so that the
        // pointer can be cleared.
        void** holder = static_cast<void**>(array);
        FreeEngineArray(*holder);
        *holder = nullptr;
    }
    return S_OK;
}

HRESULT SetMaterialSearchPath(const char* directory, DWORD flags)
{
    AllGlobals_* engine = GetStartedEngine();
    if (!engine || !engine->m_materialLoader.handle)
        return E_FAIL;
    if (!directory)
        return E_INVALIDARG;
    BuiltinLoaderPaths& paths = engine->m_materialLoader.paths;
    const size_t n = std::strlen(directory) + 1;
    // The new path is copied before the old one is freed, so directory may be the stored path
    // itself.
    char* copy = new char[n];
    std::memcpy(copy, directory, n);
    delete[] paths.searchPath;
    paths.searchPath = copy;
    paths.flags = flags;
    return S_OK;
}

void SetMaterialModelDir(const char* directory)
{
    if (!g_pAllGlobals || !g_pAllGlobals->m_materialLoader.handle)
        return;
    BuiltinLoaderPaths& paths = g_pAllGlobals->m_materialLoader.paths;
    // Copied before the old directory is freed, for the same reason as in SetMaterialSearchPath.
    char* copy = UpperCaseCopy(directory);
    delete[] paths.modelDir;
    paths.modelDir = copy;
}

// Looks the name up through the loader cache and hands out the material already attached to the
// record, or makes one from the loaded bytes. The caller receives a reference in either case.
HRESULT LoadMaterialEx(const char* name, Material_** material, bool withoutAlternatives)
{
    AllGlobals_* engine = GetStartedEngine();
    if (!engine)
        return E_FAIL;
    if (!name || !material)
        return E_INVALIDARG;
    *material = nullptr;

    // Textures the material names are searched for beside it.
    const char* slash = std::strrchr(name, '\\');
    // For maps\stone.mat the directory is maps, without the closing backslash.
    const std::string directory = slash ? std::string(name, slash) : std::string(name);
    SetMaterialModelDir(directory.c_str());
    SetTextureModelDir(directory.c_str());

    char* upper = UpperCaseCopy(name);
    // This has to be asked before LoadCached, as it must tell the state before this load. The
    // answer decides below whether a reference has to be added.
    const bool known = engine->m_loaders.FindCached(LOADER_TYPE_MATERIAL, upper, nullptr);
    delete[] upper;
    LoadRecord* record = nullptr;
    const int answer = engine->m_loaders.LoadCached(LOADER_TYPE_MATERIAL, name, &record);
    // A loader's own error code is passed on; success without a record becomes E_FAIL.
    if (answer != 0 || !record)
        return answer != 0 ? static_cast<HRESULT>(answer) : E_FAIL;
    if (record->part) {
        // A record found in the name cache comes with a reference; one a loader handed back does not.
        if (!known)
            record->part->AddRef();
        *material = static_cast<Material_*>(record->part);
        return S_OK;
    }

    Material_* made = nullptr;
    MaterialDescStruct_TYP* desc = nullptr;
    uint32_t recordSize = 0;
    // The bytes are first tried as a material record, without a name table because the record
    // stands alone. Only if that fails are they tried as an image.
    if (record->data && ReadMaterialRecord(static_cast<const uint8_t*>(record->data), record->size, nullptr, 0,
                                           &desc, &recordSize) == S_OK) {
        made = new (std::nothrow) Material_(*desc, record);
        FreeMaterialDesc(&desc);
    } else if (record->data) {
        // Not a material record: an image file makes a textured material of that name.
        Texture_* texture = nullptr;
        if (SUCCEEDED(CreateTextureFromMemory(record->data, record->size, nullptr, &texture, name)) && texture) {
            made = new (std::nothrow) Material_(nullptr, texture, nullptr, nullptr, false, false, false, 1.0f, 1.0f,
                                                false, 0);
            // The material took its own reference in the constructor, so the one from loading is
            // given up here, also when no material could be made.
            ReleaseTexture(&texture);
            if (made)
                AttachLoadRecord(record, made);
        }
    }
    if (!made) {
        // No material was attached to the record, so it is unloaded and does not stay behind in
        // the loader without a part.
        engine->m_loaders.Unload(record);
        return E_FAIL;
    }

    // Alternatives are loaded with the flag set, so they do not look for alternatives of their own
    // and the recursion ends after one level. One that fails to load is left out without failing
    // the main material. The reference received for each variant passes to m_variants, which
    // FreeOwned releases.
    if (!withoutAlternatives) {
        LoaderAlternativeVector alternatives;
        if (engine->m_loaders.ListAlternatives(LOADER_TYPE_MATERIAL, name, &alternatives) == 0) {
            for (const LoaderAlternativeStruct_TYP& alternative : alternatives.GetArray()) {
                Material_* variant = nullptr;
                if (SUCCEEDED(LoadMaterialEx(alternative.name.c_str(), &variant, true)) && variant)
                    made->m_variants.emplace_back(variant, alternative.value);
            }
        }
    }
    *material = made;
    return S_OK;
}

HRESULT LoadMaterial(const char* name, Material_** material)
{
    return LoadMaterialEx(name, material, false);
}
