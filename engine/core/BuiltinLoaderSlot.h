// The engine's four built-in loaders (texture, material, model, effect): each registers the
// built-in file loader for its resource type once, with its slot's search paths as context.
#pragma once

#include "win32/kernel/Types.h"

#include <cstdint>

class AllGlobals_;
struct BuiltinLoaderSlot;

// Registers the built-in file loader for `type` in the slot unless it holds one already; a given
// path becomes the slot's search path (upper-cased) together with the flags word.
void RegisterBuiltinSlot(BuiltinLoaderSlot& slot, int32_t type, const char* path, DWORD flags);
// Frees the slot's paths and unregisters its loader from the engine's registry; nothing when the
// slot holds no loader.
void UnregisterBuiltinSlot(AllGlobals_& engine, BuiltinLoaderSlot& slot);

extern "C" {
void RegisterTextureLoader(const char* path, DWORD flags);
void UnregisterTextureLoader();
void RegisterMaterialLoader(const char* path, DWORD flags);
void UnregisterMaterialLoader();
void RegisterModelLoader(const char* path, DWORD flags);
void UnregisterModelLoader();
void RegisterEffectLoader(const char* path, DWORD flags);
void UnregisterEffectLoader();
}
