/*
 * Implements the material, texture and texture-effect functions with plain heap objects. Creating
 * raises a live count and releasing lowers it, so a test can compare the counts to find leaks. The
 * material and effect functions also add an event through Record, while the texture functions
 * leave no trace in that list. The list and the counts are shared by the whole program and are not
 * reset here, so a test should clear the list or compare against earlier values.
 */
#include "LaterPartsDouble.h"

#include "engine/core/AllGlobals_.h"
#include "engine/core/CTexEffect.h"
#include "engine/core/MaterialFunctions.h"
#include "engine/core/TextureFunctions.h"

class Material_ {
public:
    float color[4];
};

// Deriving from DoubleTexture lets AsDoubleTexture convert the opaque engine pointer without a
// cast.
class Texture_ : public enginetest::DoubleTexture {};

namespace enginetest {

namespace {

int g_liveMaterials = 0;
int g_liveTextures = 0;

void Record(const char* name)
{
    LaterPartEvent event{name, {}};
    // An event recorded while there are no globals has an empty loader list, the same as one
    // recorded with no loaders registered.
    if (g_pAllGlobals) {
        for (Loader_* loader : g_pAllGlobals->m_loaders.m_loaders)
            event.loaderTypes.push_back(loader->m_type);
    }
    LaterPartEvents().push_back(event);
}

}  // namespace

std::vector<LaterPartEvent>& LaterPartEvents()
{
    static std::vector<LaterPartEvent> events;
    return events;
}

int LiveDoubleMaterials()
{
    return g_liveMaterials;
}

int LiveDoubleTextures()
{
    return g_liveTextures;
}

const DoubleTexture* AsDoubleTexture(const Texture_* texture)
{
    return texture;
}

}  // namespace enginetest

HRESULT CreateMaterialFromColor(float red, float green, float blue, float alpha, Material_** material)
{
    if (!GetStartedEngine())
        return E_FAIL;
    if (!material)
        return E_INVALIDARG;
    enginetest::Record("CreateMaterialFromColor");
    *material = new Material_{{red, green, blue, alpha}};
    ++enginetest::g_liveMaterials;
    return S_OK;
}

HRESULT ReleaseMaterial(Material_** material)
{
    if (!GetStartedEngine())
        return E_FAIL;
    if (!material)
        return E_INVALIDARG;
    enginetest::Record("ReleaseMaterial");
    // Releasing a null material succeeds and leaves the count alone, but the event has been
    // recorded by then.
    if (*material) {
        delete *material;
        --enginetest::g_liveMaterials;
    }
    *material = nullptr;
    return S_OK;
}

void RegisterTexEffects()
{
    enginetest::Record("RegisterTexEffects");
    g_pAllGlobals->m_texEffectCount = 3;
    // The parentheses set the three entries to null. The globals must exist already, as they are
    // used without a check.
    g_pAllGlobals->m_texEffects = new CTexEffect*[3]();
}

void FreeTexEffects()
{
    enginetest::Record("FreeTexEffects");
    // Frees the pointer array only; whatever its entries point to is not deleted.
    delete[] g_pAllGlobals->m_texEffects;
    g_pAllGlobals->m_texEffects = nullptr;
    g_pAllGlobals->m_texEffectCount = 0;
}

HRESULT CreateTextureFromMemory(const void* data, uint32_t size, const TextureCreateParamsStruct_TYP* params,
                                Texture_** texture, const char*)
{
    if (!data || !texture)
        return E_INVALIDARG;
    Texture_* t = new Texture_;
    // The bytes are copied, so the caller may free its buffer right after the call.
    t->bytes.assign(static_cast<const char*>(data), size);
    t->format = params ? params->format : 21;
    t->filter = params ? params->filter : 5;
    t->mipFilter = params ? params->mipFilter : 5;
    t->colorKey = params ? params->colorKey : 0xFF000000;
    ++enginetest::g_liveTextures;
    *texture = t;
    return S_OK;
}

HRESULT ReleaseTexture(Texture_** texture)
{
    if (!GetStartedEngine())
        return E_FAIL;
    if (!texture)
        return E_INVALIDARG;
    if (*texture) {
        delete *texture;
        --enginetest::g_liveTextures;
    }
    *texture = nullptr;
    return S_OK;
}
