// Link-time defaults for the functions of the material, texture and texture-effect code that the
// engine state calls. They are weak: the real definitions, when linked, take their place. Without
// them the engine runs without a default material, flare textures or texture effects.
#include "engine/core/AllGlobals_.h"
#include "engine/core/CTexEffect.h"
#include "engine/core/Material_.h"
#include "engine/core/Texture_.h"

__attribute__((weak)) HRESULT CreateMaterialFromColor(float, float, float, float, Material_** material)
{
    if (!material)
        return E_INVALIDARG;
    *material = nullptr;
    return E_FAIL;
}

__attribute__((weak)) HRESULT ReleaseMaterial(Material_** material)
{
    if (!material)
        return E_INVALIDARG;
    *material = nullptr;
    return S_OK;
}

__attribute__((weak)) HRESULT CreateTextureFromMemory(const void* data, uint32_t, const TextureCreateParamsStruct_TYP*,
                                                      Texture_** texture, const char*)
{
    if (!data || !texture)
        return E_INVALIDARG;
    *texture = nullptr;
    return E_FAIL;
}

__attribute__((weak)) HRESULT ReleaseTexture(Texture_** texture)
{
    if (!texture)
        return E_INVALIDARG;
    *texture = nullptr;
    return S_OK;
}

__attribute__((weak)) void RegisterTexEffects()
{
    if (g_pAllGlobals) {
        g_pAllGlobals->m_texEffectCount = 0;
        g_pAllGlobals->m_texEffects = nullptr;
    }
}

__attribute__((weak)) void FreeTexEffects()
{
    if (g_pAllGlobals) {
        // Without the effect code the table stays empty.
        delete[] g_pAllGlobals->m_texEffects;
        g_pAllGlobals->m_texEffects = nullptr;
        g_pAllGlobals->m_texEffectCount = 0;
    }
}
