// The engine's own loader: finds a resource name as a file along a ';'-separated search path, in
// the directory of the model being loaded and, when asked, in subdirectories of the search path.
#pragma once

#include "engine/core/AllLoaders_.h"
#include "win32/kernel/Types.h"

#include <cstdint>

// The context of the built-in loader of one resource type: its two path fields and the flags word
// (low byte non-zero: search subdirectories too).
struct BuiltinLoaderPaths {
    char* searchPath = nullptr;
    char* modelDir = nullptr;
    uint32_t flags = 0;
};

int BuiltinFileLoad(const LoadRequest* request, void** data, uint32_t* size, char** location, void** word);
void BuiltinFileFree(void* context, void* data, char* location, void* word, LoadedPart_* part);

// Reads directory + prefix + name (or the name alone when it already starts with the directory
// and no prefix is given). 0 with the bytes and a new location in which the directory's closing
// backslash reads '>'; -1 when the file does not open; -2 when it cannot be read completely.
int ReadFileToBlob(const char* directory, const char* prefix, const char* name, void** data,
                   uint32_t* size, char** location);
// Tries directory + prefix + name, then every subdirectory below directory + prefix in turn.
int SearchSubdirectories(const char* directory, const char* prefix, const char* name, void** data,
                         uint32_t* size, char** location);

extern "C" HRESULT UnregisterBuiltinLoader(Loader_** handle, BuiltinLoaderPaths* paths);
