// Setting a device up for drawing one part with a material: culling, shading, colours, alpha test,
// and the texture stages of the configuration that fits the textures present. Each device keeps a
// table of the configurations it accepted; features are dropped in a fixed order when a device
// refuses a configuration.
#include "engine/core/AllGlobals_.h"
#include "engine/render/Material_.h"
#include "engine/render/Object_.h"
#include "engine/render/RenderParamsStruct_TYP.h"
#include "engine/render/TexEffect.h"
#include "engine/render/Texture_.h"

#include <algorithm>
#include <cstring>

namespace {

// Configuration key bits.
enum : uint32_t { KEY_B = 1, KEY_R = 2, KEY_U = 4, KEY_ADDITIVE = 8, KEY_L = 16 };

constexpr DWORD kMaxStages = 8;

DWORD FloatBits(float value)
{
    DWORD bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

uint32_t Byte255(float value)
{
    const float scaled = value * 255.0f;
    return scaled >= 255.0f ? 255u : scaled > 0.0f ? static_cast<uint32_t>(scaled) : 0u;
}

// The texture's alternative for the render parameters' variant key, or the texture itself.
Texture_* Variant(Texture_* texture, const RenderParamsStruct_TYP* params)
{
    if (!texture || !params || params->variantKey == 0 || texture->m_alternatives.empty())
        return texture;
    const uint32_t key = params->variantKey;
    for (const auto& alternative : texture->m_alternatives) {
        if (alternative.second == key)
            return alternative.first;
    }
    if (params->variantKeyList) {
        const size_t n = params->variantKeyList->Size();
        for (size_t i = 0; i < n; ++i) {
            const uint32_t mask = *params->variantKeyList->Element(i);
            for (const auto& alternative : texture->m_alternatives) {
                if ((alternative.second & mask) == (key & mask))
                    return alternative.first;
            }
        }
    }
    return texture;
}

// What one call works with.
struct Setup {
    IDirect3DDevice8* device;
    MaterialValidationCache* cache;
    uint8_t* complete;
    const Material_* material;
    uint32_t mode;
    IDirect3DTexture8* textures[5];  // indexed by key bit position: B, R, U, -, L
    bool additive;
    DWORD baseSource;
    bool opaque;
    const D3DXMATRIX* inversePlacement;
    uint8_t* animating;
    DWORD maxStages;
};

enum Role { B = 0, R = 1, U = 2, L = 4 };

bool Has(const Setup& s, Role role)
{
    return s.textures[role] != nullptr;
}

void Drop(Setup& s)
{
    if (s.complete)
        *s.complete = 0;
}

void Stage(Setup& s, DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    s.device->SetTextureStageState(stage, type, value);
}

void Color(Setup& s, DWORD stage, DWORD op, DWORD arg1, DWORD arg2 = D3DTA_CURRENT)
{
    Stage(s, stage, D3DTSS_COLOROP, op);
    Stage(s, stage, D3DTSS_COLORARG1, arg1);
    Stage(s, stage, D3DTSS_COLORARG2, arg2);
}

void MultiplyAdd(Setup& s, DWORD stage, DWORD arg0, DWORD arg1, DWORD arg2)
{
    Stage(s, stage, D3DTSS_COLOROP, D3DTOP_MULTIPLYADD);
    Stage(s, stage, D3DTSS_COLORARG0, arg0);
    Stage(s, stage, D3DTSS_COLORARG1, arg1);
    Stage(s, stage, D3DTSS_COLORARG2, arg2);
}

void Alpha(Setup& s, DWORD stage, DWORD op, DWORD arg1, DWORD arg2 = D3DTA_CURRENT)
{
    Stage(s, stage, D3DTSS_ALPHAOP, op);
    Stage(s, stage, D3DTSS_ALPHAARG1, arg1);
    Stage(s, stage, D3DTSS_ALPHAARG2, arg2);
}

void Disable(Setup& s, DWORD stage)
{
    Stage(s, stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
}

void EffectTransform(Setup& s, const TextureStageStruct_TYP* record, DWORD a, DWORD b)
{
    CTexEffect* effect = TexEffectFor(record ? record->effectIndex : 0);
    if (effect)
        effect->ApplyToStage(s.inversePlacement, s.device, s.material->m_creationTime, record, s.animating, a, b);
}

// The base texture on a stage; its transform also serves a bump stage derived from it.
void BaseStage(Setup& s, DWORD stage, DWORD bumpStage)
{
    s.device->SetTexture(stage, s.textures[B]);
    Stage(s, stage, D3DTSS_TEXCOORDINDEX, s.baseSource);
    const bool shared = (s.material->m_flags & MATERIAL_BUMP_FROM_BASE) && bumpStage != stage;
    EffectTransform(s, s.material->m_baseStage, stage, shared ? bumpStage : stage);
}

void BumpStage(Setup& s, DWORD stage)
{
    s.device->SetTexture(stage, s.textures[U]);
    Stage(s, stage, D3DTSS_TEXCOORDINDEX, 0);
    if (!(s.material->m_flags & MATERIAL_BUMP_FROM_BASE))
        EffectTransform(s, s.material->m_bumpStage, stage, stage);
    Stage(s, stage, D3DTSS_COLOROP, D3DTOP_BUMPENVMAP);
    Stage(s, stage, D3DTSS_BUMPENVMAT00, FloatBits(s.material->m_bumpHeight));
    Stage(s, stage, D3DTSS_BUMPENVMAT10, FloatBits(s.material->m_bumpHeight));
}

// The reflection map on a stage, from the camera-space reflection vector. keepFlags leaves the
// transform flags its texture effect set.
void ReflectionStage(Setup& s, DWORD stage, bool keepFlags)
{
    s.device->SetTexture(stage, s.textures[R]);
    EffectTransform(s, s.material->m_reflectionStage, stage, stage);
    Stage(s, stage, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR);
    if (!keepFlags)
        Stage(s, stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3);
}

void LightStage(Setup& s, DWORD stage)
{
    s.device->SetTexture(stage, s.textures[L]);
    Stage(s, stage, D3DTSS_TEXCOORDINDEX, 1);
    Stage(s, stage, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    Stage(s, stage, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    Stage(s, stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    s.device->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + stage), &identity);
}

uint32_t BlendFactor(const Setup& s, bool additive)
{
    const float weight = s.material->m_reflectionWeight;
    if (additive) {
        const uint32_t n = Byte255(weight);
        return n * 0x01010101u;
    }
    return (Has(s, B) ? Byte255(1.0f - weight) : Byte255(weight)) << 24;
}

// How the stage that combines the reflection with what is below it is set.
enum class Combine { Additive, Blended, Reduced };

// ValidateDevice's answer, and whether it is one to keep: memory that ran short for the device's
// program is no answer about the configuration (the device marks the frame, which is drawn again).
bool Validated(IDirect3DDevice8* device, bool* keep)
{
    DWORD passes = 0;
    const HRESULT hr = device->ValidateDevice(&passes);
    *keep = hr != E_OUTOFMEMORY;
    return SUCCEEDED(hr);
}

// The step that decides a configuration: the stored answer, or ValidateDevice once per key.
bool Accepted(Setup& s, uint32_t key, DWORD lastStage)
{
    MaterialValidationEntry& entry = s.cache->entries[key];
    if (!entry.tested) {
        bool keep = true;
        entry.valid = Validated(s.device, &keep) && s.maxStages > lastStage ? 1 : 0;
        entry.tested = keep ? 1 : 0;
        entry.passes = 1;
    }
    if (!entry.valid)
        Drop(s);
    return entry.valid != 0;
}

// Validates the blended form of a key once; a refused blend is reduced by the caller.
bool BlendAccepted(Setup& s, uint32_t key, uint32_t factor)
{
    MaterialValidationEntry& entry = s.cache->entries[key];
    if (!entry.blendTested) {
        bool keep = true;
        entry.blendValid = Validated(s.device, &keep) ? 1 : 0;
        entry.blendTested = keep ? 1 : 0;
    }
    // A blend that would show the base texture alone changes nothing when it is left out.
    if (!entry.blendValid && factor != 0xFF000000u)
        Drop(s);
    return entry.blendValid != 0;
}

// Sets the stages of one configuration in the given form; answers the last stage it enables.
using Layout = DWORD (*)(Setup& s, Combine combine);

// The reflection combined over the base texture on `stage` (BRUL stage 2, BRL and BR stage 1).
void BaseOverReflection(Setup& s, DWORD stage, DWORD bumpStage, Combine combine)
{
    BaseStage(s, stage, bumpStage);
    if (combine == Combine::Additive)
        MultiplyAdd(s, stage, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTA_CURRENT);
    else if (combine == Combine::Blended)
        Color(s, stage, D3DTOP_BLENDFACTORALPHA, D3DTA_TEXTURE, D3DTA_CURRENT);
    else
        Color(s, stage, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
    Alpha(s, stage, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
}

// The light buffer again on `stage`, adding or blending the lit reflection over it.
DWORD LightOverReflection(Setup& s, DWORD stage, Combine combine)
{
    LightStage(s, stage);
    if (combine == Combine::Additive)
        MultiplyAdd(s, stage, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTA_CURRENT);
    else if (combine == Combine::Blended)
        Color(s, stage, D3DTOP_BLENDFACTORALPHA, D3DTA_CURRENT, D3DTA_TEXTURE);
    else
        Disable(s, stage);
    Alpha(s, stage, D3DTOP_SELECTARG1, D3DTA_DIFFUSE);
    return combine == Combine::Reduced ? stage - 1 : stage;
}

// The diffuse colour with the reflection added or blended over it (RU stage 2, R stage 1).
DWORD DiffuseOverReflection(Setup& s, DWORD stage, Combine combine)
{
    if (combine == Combine::Additive)
        MultiplyAdd(s, stage, D3DTA_DIFFUSE, D3DTA_TFACTOR, D3DTA_CURRENT);
    else if (combine == Combine::Blended)
        Color(s, stage, D3DTOP_BLENDFACTORALPHA, D3DTA_CURRENT, D3DTA_DIFFUSE);
    else
        Disable(s, stage);
    Alpha(s, stage, D3DTOP_SELECTARG1, D3DTA_DIFFUSE);
    return combine == Combine::Reduced ? stage - 1 : stage;
}

DWORD LayoutBRUL(Setup& s, Combine combine)
{
    BumpStage(s, 0);
    ReflectionStage(s, 1, false);
    Color(s, 1, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
    BaseOverReflection(s, 2, 0, combine);
    LightStage(s, 3);
    Color(s, 3, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_TEXTURE);
    Alpha(s, 3, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_CURRENT);
    return 3;
}

DWORD LayoutBRL(Setup& s, Combine combine)
{
    ReflectionStage(s, 0, true);
    Color(s, 0, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
    BaseOverReflection(s, 1, 1, combine);
    LightStage(s, 2);
    Color(s, 2, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_TEXTURE);
    Alpha(s, 2, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_DIFFUSE);
    Disable(s, 3);
    return 2;
}

DWORD LayoutBUL(Setup& s, Combine)
{
    BumpStage(s, 0);
    BaseStage(s, 1, 0);
    Color(s, 1, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
    Alpha(s, 1, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
    LightStage(s, 2);
    Color(s, 2, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_TEXTURE);
    Alpha(s, 2, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_DIFFUSE);
    Disable(s, 3);
    return 2;
}

DWORD LayoutBL(Setup& s, Combine)
{
    BaseStage(s, 0, 0);
    Color(s, 0, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
    Alpha(s, 0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    LightStage(s, 1);
    Color(s, 1, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_TEXTURE);
    Alpha(s, 1, D3DTOP_SELECTARG1, D3DTA_CURRENT);
    if (s.mode == 259) {
        // Highlight: blended with the diffuse colour by the highlight's alpha.
        Color(s, 2, D3DTOP_BLENDFACTORALPHA, D3DTA_CURRENT, D3DTA_DIFFUSE);
        Alpha(s, 2, D3DTOP_SELECTARG1, D3DTA_CURRENT);
        Disable(s, 3);
        return 2;
    }
    Disable(s, 2);
    return 1;
}

DWORD LayoutRUL(Setup& s, Combine combine)
{
    BumpStage(s, 0);
    ReflectionStage(s, 1, false);
    Color(s, 1, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
    LightStage(s, 2);
    Color(s, 2, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT);
    Alpha(s, 2, D3DTOP_SELECTARG1, D3DTA_DIFFUSE);
    const DWORD last = LightOverReflection(s, 3, combine);
    Disable(s, 4);
    return last;
}

DWORD LayoutRL(Setup& s, Combine combine)
{
    ReflectionStage(s, 0, false);
    Color(s, 0, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
    LightStage(s, 1);
    Color(s, 1, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_TEXTURE);
    Alpha(s, 1, D3DTOP_SELECTARG1, D3DTA_DIFFUSE);
    const DWORD last = LightOverReflection(s, 2, combine);
    Disable(s, 3);
    return last;
}

DWORD LayoutL(Setup& s, Combine)
{
    LightStage(s, 0);
    Color(s, 0, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
    Alpha(s, 0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE);
    Disable(s, 1);
    return 0;
}

DWORD LayoutBRU(Setup& s, Combine combine)
{
    BumpStage(s, 0);
    ReflectionStage(s, 1, false);
    Color(s, 1, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
    BaseOverReflection(s, 2, 0, combine);
    Color(s, 3, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_DIFFUSE);
    Alpha(s, 3, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_DIFFUSE);
    return 3;
}

DWORD LayoutBR(Setup& s, Combine combine)
{
    ReflectionStage(s, 0, true);
    Color(s, 0, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
    BaseOverReflection(s, 1, 1, combine);
    Color(s, 2, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_DIFFUSE);
    Alpha(s, 2, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_DIFFUSE);
    Disable(s, 3);
    return 2;
}

DWORD LayoutBU(Setup& s, Combine)
{
    BumpStage(s, 0);
    BaseStage(s, 1, 0);
    Color(s, 1, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    Alpha(s, 1, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    Disable(s, 2);
    return 1;
}

DWORD LayoutB(Setup& s, Combine)
{
    BaseStage(s, 0, 0);
    DWORD op = D3DTOP_MODULATE;
    if (s.mode == 259)
        op = D3DTOP_BLENDFACTORALPHA;
    else if (s.mode == 3 && s.opaque && (s.material->m_flags & MATERIAL_ALPHA_TEST))
        op = D3DTOP_SELECTARG2;  // the colour of the pass, the texture's alpha for the test
    Color(s, 0, op, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    Alpha(s, 0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    Disable(s, 1);
    return 0;
}

DWORD LayoutRU(Setup& s, Combine combine)
{
    BumpStage(s, 0);
    ReflectionStage(s, 1, false);
    Color(s, 1, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TEXTURE);
    const DWORD last = DiffuseOverReflection(s, 2, combine);
    Disable(s, 3);
    return last;
}

DWORD LayoutR(Setup& s, Combine combine)
{
    ReflectionStage(s, 0, false);
    Color(s, 0, D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TEXTURE);
    const DWORD last = DiffuseOverReflection(s, 1, combine);
    Disable(s, 2);
    return last;
}

struct Configuration {
    uint32_t textures;  // key bits of the textures it needs (without the additive bit)
    Layout layout;
};

// The search order.
constexpr Configuration kConfigurations[] = {
    {KEY_B | KEY_R | KEY_U | KEY_L, LayoutBRUL}, {KEY_B | KEY_R | KEY_L, LayoutBRL}, {KEY_B | KEY_U | KEY_L, LayoutBUL},
    {KEY_B | KEY_L, LayoutBL},  {KEY_R | KEY_U | KEY_L, LayoutRUL},  {KEY_R | KEY_L, LayoutRL},
    {KEY_L, LayoutL},           {KEY_B | KEY_R | KEY_U, LayoutBRU},  {KEY_B | KEY_R, LayoutBR},
    {KEY_B | KEY_U, LayoutBU},  {KEY_B, LayoutB},                    {KEY_R | KEY_U, LayoutRU},
    {KEY_R, LayoutR},
};

uint32_t PresentKey(const Setup& s)
{
    uint32_t key = 0;
    if (Has(s, B))
        key |= KEY_B;
    if (Has(s, R)) {
        key |= KEY_R;
        if (s.additive)
            key |= KEY_ADDITIVE;
    }
    if (Has(s, U))
        key |= KEY_U;
    if (Has(s, L))
        key |= KEY_L;
    return key;
}

// Tries one configuration in all its forms; true when the device takes one of them.
bool TryConfiguration(Setup& s, const Configuration& c)
{
    const bool reflection = c.textures & KEY_R;
    if (!reflection)
        return Accepted(s, c.textures, c.layout(s, Combine::Blended));
    if (s.additive) {
        s.device->SetRenderState(D3DRS_TEXTUREFACTOR, BlendFactor(s, true));
        if (Accepted(s, c.textures | KEY_ADDITIVE, c.layout(s, Combine::Additive)))
            return true;
    }
    const uint32_t factor = BlendFactor(s, false);
    s.device->SetRenderState(D3DRS_TEXTUREFACTOR, factor);
    DWORD last = c.layout(s, Combine::Blended);
    if (!BlendAccepted(s, c.textures, factor))
        last = c.layout(s, Combine::Reduced);
    return Accepted(s, c.textures, last);
}

}  // namespace

int Material_::Apply(IDirect3DDevice8* device, MaterialValidationCache* cache, IPassInterface** pass,
                     uint8_t mirrored, Object_* object, uint32_t mode, const RenderParamsStruct_TYP* params,
                     Texture_* lightBuffer, uint8_t secondSide, uint8_t finalPass, uint8_t* complete)
{
    if (pass)
        *pass = nullptr;
    if (complete)
        *complete = 1;
    if (!device)
        return 1;
    MaterialValidationCache scratch = {};
    Setup s = {};
    s.device = device;
    s.cache = cache ? cache : &scratch;
    s.complete = complete;
    s.material = this;
    s.mode = mode;
    s.additive = (m_flags & MATERIAL_ADDITIVE_REFLECTION) != 0;
    s.inversePlacement = object ? object->m_inverseWorld : nullptr;
    s.animating = params ? params->animatedOut : nullptr;
    s.maxStages = g_pAllGlobals ? g_pAllGlobals->m_devices.m_maxTextureBlendStages : kMaxStages;

    device->SetRenderState(D3DRS_CULLMODE, (mirrored != 0) == (secondSide != 0) ? D3DCULL_CW : D3DCULL_CCW);

    D3DMATERIAL8 work = m_d3d;
    if (params && params->lightFactor) {
        const float f = *params->lightFactor;
        work.Ambient = {f * work.Diffuse.r, f * work.Diffuse.g, f * work.Diffuse.b, 1.0f};
    }

    Texture_* base = Variant(m_baseTexture, params);
    Texture_* reflection = Variant(m_reflectionTexture, params);
    Texture_* bump = Variant(m_bumpTexture, params);
    bool useB = false, useR = false, useU = false, useL = false;
    if (mode == 0 || mode == 4 || mode == 257 || mode == 259) {
        useB = useR = useU = useL = true;
    } else if (mode == 2 || mode == 6) {
        useB = useL = true;
    } else if (mode == 3) {
        s.opaque = work.Diffuse.a == 1.0f && !(base && base->HasTransparentPixels());
        useB = !s.opaque || (m_flags & MATERIAL_ALPHA_TEST);
    }
    s.textures[B] = useB && base ? base->GetDeviceTexture(device) : nullptr;
    s.textures[R] = useR && reflection ? reflection->GetDeviceTexture(device) : nullptr;
    s.textures[U] = useU && bump ? bump->GetDeviceTexture(device) : nullptr;
    s.textures[L] = useL && lightBuffer ? lightBuffer->GetDeviceTexture(device) : nullptr;

    device->SetRenderState(D3DRS_SHADEMODE, mode == 4 || mode == 5 || mode == 8 ? D3DSHADE_FLAT : D3DSHADE_GOURAUD);

    // Drawn over its reflections, an opaque mirror surface lets 1 minus its category value of its
    // own colour show; a translucent one keeps its own alpha, so that its reflection shows where it
    // lets light through and its picture stays.
    if (finalPass && (m_flags & MATERIAL_CATEGORY) && work.Diffuse.a >= 1.0f)
        work.Diffuse.a = 1.0f - m_categoryValue;

    auto adjustForObject = [&](D3DMATERIAL8& m) {
        if (!object)
            return;
        if (object->m_colorOverride) {
            m.Diffuse.r = 0.5f * object->m_overrideColor[0] + 0.5f * m.Diffuse.r;
            m.Diffuse.g = 0.5f * object->m_overrideColor[1] + 0.5f * m.Diffuse.g;
            m.Diffuse.b = 0.5f * object->m_overrideColor[2] + 0.5f * m.Diffuse.b;
            m.Diffuse.a = std::max(m.Diffuse.a, 0.7f);
            m.Ambient = m.Specular = m.Emissive = {0.0f, 0.0f, 0.0f, 0.0f};
        }
        if (object->m_transparentOverride)
            m.Diffuse.a *= object->m_alphaFactor;
    };
    if (mode == 3) {
        const float t = params ? params->transparencyFactor : 0.0f;
        const float a = work.Diffuse.a;
        D3DMATERIAL8 block = {};
        if (a == 1.0f) {
            block.Diffuse.a = 1.0f;
            block.Ambient = {1.0f - t, 1.0f - t, 1.0f - t, 0.0f};
        } else {
            block.Diffuse.a = a * t;
            block.Ambient = {work.Diffuse.r + 1.0f - t, work.Diffuse.g + 1.0f - t, work.Diffuse.b + 1.0f - t, a};
        }
        device->SetMaterial(&block);
    } else if (mode == 259) {
        const D3DCOLOR highlight = params ? params->outlineColour : 0;
        device->SetRenderState(D3DRS_TEXTUREFACTOR, highlight);
        const float h = (highlight >> 24) / 255.0f;
        const float c[3] = {((highlight >> 16) & 0xFF) / 255.0f, ((highlight >> 8) & 0xFF) / 255.0f,
                            (highlight & 0xFF) / 255.0f};
        for (D3DCOLORVALUE* colour : {&work.Diffuse, &work.Ambient, &work.Specular}) {
            colour->r = c[0] * (1.0f - h) + h * colour->r;
            colour->g = c[1] * (1.0f - h) + h * colour->g;
            colour->b = c[2] * (1.0f - h) + h * colour->b;
        }
        adjustForObject(work);
        device->SetMaterial(&work);
        // No reflection or bump map while highlighting.
        s.textures[R] = s.textures[U] = nullptr;
    } else if (s.textures[L]) {
        // The light buffer carries the lighting.
        D3DMATERIAL8 block = work;
        block.Diffuse.r = block.Diffuse.g = block.Diffuse.b = 0.0f;
        block.Ambient.r = block.Ambient.g = block.Ambient.b = 0.0f;
        device->SetMaterial(&block);
    } else if (mode == 8) {
        device->SetMaterial(&work);
    } else {
        adjustForObject(work);
        device->SetMaterial(&work);
    }

    const bool alphaTest = (m_flags & MATERIAL_ALPHA_TEST) != 0;
    device->SetRenderState(D3DRS_ALPHATESTENABLE, alphaTest ? TRUE : FALSE);
    if (alphaTest && (m_flags & MATERIAL_ALPHA_REFERENCE)) {
        device->SetRenderState(D3DRS_ALPHAREF, m_alphaRef ? m_alphaRef : 128);
        device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    } else if (alphaTest) {
        // Drops exactly the colour-key pixels, which decoding marks with alpha 254.
        device->SetRenderState(D3DRS_ALPHAREF, 254);
        device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_NOTEQUAL);
    }

    s.baseSource = m_baseStage && m_baseStage->matrix[0][3] != 0.0f ? D3DTSS_TCI_CAMERASPACEPOSITION : 0;

    // Features of configurations this device refused before are dropped at once.
    for (uint32_t key = PresentKey(s); s.cache->entries[key].tested && !s.cache->entries[key].valid;
         key = PresentKey(s)) {
        if (s.additive && Has(s, R))
            s.additive = false;
        else if (Has(s, U))
            s.textures[U] = nullptr;
        else if (Has(s, R))
            s.textures[R] = nullptr;
        else if (Has(s, L))
            s.textures[L] = nullptr;
        else if (Has(s, B))
            s.textures[B] = nullptr;
        else
            break;
        Drop(s);
    }

    device->SetTextureStageState(1, D3DTSS_RESULTARG, D3DTA_CURRENT);

    const uint32_t present = PresentKey(s) & ~KEY_ADDITIVE;
    for (const Configuration& c : kConfigurations) {
        if ((present & c.textures) == c.textures && TryConfiguration(s, c))
            return 1;
    }
    // The empty configuration is used whatever the device says.
    Disable(s, 0);
    MaterialValidationEntry& empty = s.cache->entries[0];
    if (!empty.tested) {
        bool keep = true;
        empty.valid = Validated(device, &keep) ? 1 : 0;
        empty.tested = keep ? 1 : 0;
        empty.passes = 1;
    }
    if (!empty.valid)
        Drop(s);
    return 1;
}
