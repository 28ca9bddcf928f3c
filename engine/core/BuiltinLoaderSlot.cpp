/*
 * Ties the engine's loader slots to the built-in file loader. The exported functions pick a slot
 * by member pointer and go through Register or Unregister, which do nothing while there is no
 * engine state. A slot's handle tells whether it is registered, and its paths are the loader's
 * context, so the slot must stay in place as long as the loader is in use.
 */
#include "engine/core/BuiltinLoaderSlot.h"

#include "engine/core/AllGlobals_.h"

#include <cstring>

void RegisterBuiltinSlot(BuiltinLoaderSlot& slot, int32_t type, const char* path, DWORD flags)
{
    if (slot.handle)
        return;
    // A null path leaves the flags unused as well: the slot keeps the path and flags it has.
    if (path) {
        delete[] slot.paths.searchPath;
        slot.paths.searchPath = UpperCaseCopy(path);
        slot.paths.flags = flags;
    }
    RegisterBlobLoader(&slot.handle, &slot.paths, type);
}

void UnregisterBuiltinSlot(AllGlobals_& engine, BuiltinLoaderSlot& slot)
{
    if (!slot.handle)
        return;
    delete[] slot.paths.searchPath;
    delete[] slot.paths.modelDir;
    slot.paths.searchPath = nullptr;
    slot.paths.modelDir = nullptr;
    // The release cache and the registry are given the handle while it still exists, so the delete
    // comes after both. The null handle then lets the slot be registered anew.
    engine.m_releaseCache.DropLoader(slot.handle);
    engine.m_loaders.RemoveLoader(slot.handle);
    delete slot.handle;
    slot.handle = nullptr;
}

namespace {

void Register(BuiltinLoaderSlot AllGlobals_::*slot, int32_t type, const char* path, DWORD flags)
{
    if (g_pAllGlobals)
        RegisterBuiltinSlot(g_pAllGlobals->*slot, type, path, flags);
}

void Unregister(BuiltinLoaderSlot AllGlobals_::*slot)
{
    if (g_pAllGlobals)
        UnregisterBuiltinSlot(*g_pAllGlobals, g_pAllGlobals->*slot);
}

}  // namespace

void RegisterTextureLoader(const char* path, DWORD flags)
{
    Register(&AllGlobals_::m_textureLoader, LOADER_TYPE_TEXTURE, path, flags);
}

void UnregisterTextureLoader()
{
    Unregister(&AllGlobals_::m_textureLoader);
}

void RegisterMaterialLoader(const char* path, DWORD flags)
{
    Register(&AllGlobals_::m_materialLoader, LOADER_TYPE_MATERIAL, path, flags);
}

void UnregisterMaterialLoader()
{
    Unregister(&AllGlobals_::m_materialLoader);
}

void RegisterModelLoader(const char* path, DWORD flags)
{
    Register(&AllGlobals_::m_modelLoader, LOADER_TYPE_MODEL, path, flags);
}

void UnregisterModelLoader()
{
    Unregister(&AllGlobals_::m_modelLoader);
}

void RegisterEffectLoader(const char* path, DWORD flags)
{
    Register(&AllGlobals_::m_effectLoader, LOADER_TYPE_EFFECT, path, flags);
}

void UnregisterEffectLoader()
{
    Unregister(&AllGlobals_::m_effectLoader);
}
