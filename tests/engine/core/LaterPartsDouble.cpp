#include "LaterPartsDouble.h"

#include "engine/core/AllGlobals_.h"
#include "engine/core/CTexEffect.h"
#include "engine/core/Material_.h"

class Material_ {
public:
    float color[4];
};

namespace enginetest {

namespace {

int g_liveMaterials = 0;

void Record(const char* name)
{
    LaterPartEvent event{name, {}};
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
    g_pAllGlobals->m_texEffects = new CTexEffect*[3]();
}

void FreeTexEffects()
{
    enginetest::Record("FreeTexEffects");
    delete[] g_pAllGlobals->m_texEffects;
    g_pAllGlobals->m_texEffects = nullptr;
    g_pAllGlobals->m_texEffectCount = 0;
}
