/*
 * Keeps one engine instance alive between starts and stops. A start builds this module's instance
 * if there is none, makes it current, registers the built-in loaders and texture effects on it and
 * raises the start count; the stop that brings the count back to 0 tears it down. A start can also
 * adopt another module's instance, which then carries the count until it drops to 0 and the
 * module's own instance becomes current again.
 */
#include "engine/core/AllGlobals_.h"

#include "engine/core/BuiltinLoaderSlot.h"
#include "engine/core/CTexEffect.h"
#include "engine/core/Device_.h"
#include "engine/core/EngineCriticalSection.h"
#include "engine/core/MaterialFunctions.h"
#include "engine/core/TextureFunctions.h"

#include <cstring>
#include <new>

AllGlobals_* g_pAllGlobals = nullptr;
AllGlobals_* g_pOwnAllGlobals = nullptr;

// Members are built in the class's declaration order: the device manager comes first, so
// m_engineStarted can copy its ready flag, and the release cache precedes the registry that keeps
// a reference to it.
AllGlobals_::AllGlobals_(const EngineStartStruct_TYP& descriptor)
    : m_devices(descriptor),
      m_loaders(m_releaseCache),
      m_startCount(0),
      m_texEffectCount(0),
      m_drawSerial(0),
      m_texEffects(nullptr),
      m_defaultMaterial(nullptr),
      m_engineStarted(m_devices.m_devicesReady),
      m_loadNotification(nullptr),
      m_keep{},
      m_magic(kMagic)
{
    InitEngineCriticalSection(&m_lock);
    m_modelLoader.paths.checkBeforeRead = CheckModelFileBeforeRead;
}

AllGlobals_::~AllGlobals_()
{
    // Loaders, material and textures go here, in the body, while the registry and the devices
    // still exist.
    UnregisterBuiltinSlot(*this, m_effectLoader);
    UnregisterBuiltinSlot(*this, m_textureLoader);
    UnregisterBuiltinSlot(*this, m_materialLoader);
    UnregisterBuiltinSlot(*this, m_modelLoader);
    ReleaseMaterial(&m_defaultMaterial);
    for (Texture_*& texture : m_ringFlares) {
        if (texture)
            ReleaseTexture(&texture);
    }
    for (Texture_*& texture : m_spotFlares) {
        if (texture)
            ReleaseTexture(&texture);
    }
    DeleteCriticalSection(&m_lock);
    m_ringFlares.clear();
    m_spotFlares.clear();
    // The members go in reverse: the loader registry, then the device manager.
}

Material_** AllGlobals_::GetDefaultMaterial()
{
    if (!m_defaultMaterial)
        CreateMaterialFromColor(0.5f, 0.5f, 0.5f, 1.0f, &m_defaultMaterial);
    return &m_defaultMaterial;
}

HRESULT TVStartShared(const EngineStartStruct_TYP* descriptor, AllGlobals_* other)
{
    EngineStartStruct_TYP start;
    // The descriptor matters only when an instance is built below; a running engine ignores it.
    if (descriptor)
        std::memcpy(&start, descriptor, sizeof start);
    else
        std::memset(&start, 0, sizeof start);

    if (!other && g_pAllGlobals) {
        ++g_pAllGlobals->m_startCount;
    } else {
        if (other && !other->IsValid())
            return E_FAIL;
        if (!g_pOwnAllGlobals) {
            AllGlobals_* const before = g_pAllGlobals;
            try {
                g_pOwnAllGlobals = new AllGlobals_(start);
                // Made current before the registrations, since RegisterLoader finds its engine
                // through g_pAllGlobals.
                g_pAllGlobals = g_pOwnAllGlobals;
                RegisterTextureLoader(nullptr, 0);
                RegisterMaterialLoader(nullptr, 0);
                RegisterModelLoader(nullptr, 0);
                RegisterEffectLoader(nullptr, 0);
                RegisterTexEffects();
            } catch (const std::bad_alloc&) {
                // Nothing is started: the next start makes it all again.
                if (g_pOwnAllGlobals) {
                    FreeTexEffects();
                    delete g_pOwnAllGlobals;
                    g_pOwnAllGlobals = nullptr;
                }
                g_pAllGlobals = before;
                return E_OUTOFMEMORY;
            }
        }
        if (other)
            g_pAllGlobals = other;
        ++g_pAllGlobals->m_startCount;
    }
    // The start is already counted here, so one that returns m_error still needs its TVStop; the
    // earlier E_FAIL and E_OUTOFMEMORY returns count nothing.
    return g_pAllGlobals->m_devices.m_devicesReady ? S_OK : g_pAllGlobals->m_devices.m_error;
}

HRESULT TVStart(const EngineStartStruct_TYP* descriptor)
{
    return TVStartShared(descriptor, nullptr);
}

HRESULT TVStop()
{
    if (!g_pAllGlobals)
        return E_FAIL;
    if (--g_pAllGlobals->m_startCount != 0)
        return S_OK;
    if (g_pAllGlobals != g_pOwnAllGlobals) {
        g_pAllGlobals = g_pOwnAllGlobals;
        // An own instance built only during an adoption has count 0 and is destroyed below; one
        // that was also started by itself keeps running.
        if (!g_pAllGlobals || g_pAllGlobals->m_startCount != 0)
            return S_OK;
    }
    FreeTexEffects();
    delete g_pOwnAllGlobals;
    g_pOwnAllGlobals = nullptr;
    g_pAllGlobals = nullptr;
    return S_OK;
}

IDirect3DDevice8* GetPrimaryDevice()
{
    AllGlobals_* engine = GetStartedEngine();
    return engine && engine->m_devices.m_primary ? engine->m_devices.m_primary->m_device : nullptr;
}
