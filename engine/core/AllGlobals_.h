// The engine's process-wide state: created by the first start, destroyed when the start count
// returns to 0. Every function of the engine's C interface reaches the engine through it.
#pragma once

#include "engine/core/AllDevices_.h"
#include "engine/core/AllLoaders_.h"
#include "engine/core/BuiltinFileLoader.h"
#include "engine/core/EngineStartStruct_TYP.h"
#include "engine/core/ReleaseCache.h"
#include "win32/kernel/Sync.h"
#include "win32/kernel/Types.h"

#include <cstdint>
#include <vector>

class CTexEffect;
class Material_;
class Texture_;

// A built-in loader of one resource type: its registry handle and its context.
struct BuiltinLoaderSlot {
    Loader_* handle = nullptr;
    BuiltinLoaderPaths paths;
};

// Called by the part constructors after building a part from a load record.
typedef void (*LoadNotificationHook)(Loader_* loader, int32_t type, const char* location, void* word,
                                     LoadedPart_* part);

class AllGlobals_ {
public:
    static constexpr uint32_t kMagic = 0xF610C31E;

    explicit AllGlobals_(const EngineStartStruct_TYP& descriptor);
    AllGlobals_(const AllGlobals_&) = delete;
    AllGlobals_& operator=(const AllGlobals_&) = delete;
    virtual ~AllGlobals_();

    bool IsValid() const { return m_magic == kMagic; }
    // The grey default material, created on first use; the field's address.
    Material_** GetDefaultMaterial();
    void LoadRingFlareTextures();
    void LoadSpotFlareTextures();

    AllDevices_ m_devices;
    ReleaseCache m_releaseCache;
    AllLoaders_ m_loaders;
    int32_t m_startCount;
    BuiltinLoaderSlot m_materialLoader;
    BuiltinLoaderSlot m_modelLoader;
    BuiltinLoaderSlot m_textureLoader;
    BuiltinLoaderSlot m_effectLoader;
    uint32_t m_texEffectCount;
    // Counts passes of the render pass (and device resets): a back buffer's picture is intact while
    // nothing was drawn on the device since it was presented.
    uint64_t m_drawSerial;
    CTexEffect** m_texEffects;
    std::vector<Texture_*> m_ringFlares;
    std::vector<Texture_*> m_spotFlares;
    Material_* m_defaultMaterial;
    uint8_t m_engineStarted;
    LoadNotificationHook m_loadNotification;
    CRITICAL_SECTION m_lock;
    uint8_t m_keep[LOADER_TYPE_COUNT];
    uint32_t m_magic;

private:
    void LoadFlareTextures(std::vector<Texture_*>& list, const int* ids, int count);
};

// The instance every engine function uses, and the one this module created. They differ only
// while another module's instance is adopted.
extern AllGlobals_* g_pAllGlobals;
extern AllGlobals_* g_pOwnAllGlobals;

// The current instance when its devices are ready, else null (the engine functions' first test).
inline AllGlobals_* GetStartedEngine()
{
    return g_pAllGlobals && g_pAllGlobals->m_engineStarted ? g_pAllGlobals : nullptr;
}

// The Direct3D device of the started engine's primary adapter, or null.
IDirect3DDevice8* GetPrimaryDevice();

extern "C" {
HRESULT TVStart(const EngineStartStruct_TYP* descriptor);
HRESULT TVStartShared(const EngineStartStruct_TYP* descriptor, AllGlobals_* other);
HRESULT TVStop();
}
