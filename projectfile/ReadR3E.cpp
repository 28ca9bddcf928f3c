#include "projectfile/ReadR3E.h"

#include "projectfile/CP3DReadCodec.h"
#include "projectfile/R3ECodecSettings.h"

#include "engine/core/AllLoaders_.h"
#include "win32/kernel/FileMapping.h"
#include "win32/kernel/Files.h"
#include "win32/kernel/KernelObject.h"
#include "win32/kernel/LastError.h"

#include <malloc.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <optional>

namespace {

thread_local bool t_readPartly = false;

}  // namespace

bool LastR3EReadWasPartial()
{
    return t_readPartly;
}

namespace {

// The file's records read into a codec made for them and its models finished: R3E_OUT_OF_MEMORY,
// with ranShort set, where an allocation failed (on any of the read's threads).
R3EContainerRead ReadAll(const void* image, uint32_t size, uint32_t& low, uint32_t& high,
                         const GUID* const* acceptedIds, std::unique_ptr<CP3DReadCodec>& codec, bool& ranShort)
{
    ranShort = false;
    try {
        codec = std::make_unique<CP3DReadCodec>(nullptr);
        const R3EContainerRead read = ReadContainer(image, size, &low, &high, acceptedIds, *codec);
        codec->FinishModels();
        return read;
    } catch (const std::bad_alloc&) {
        ranShort = true;
        return R3E_OUT_OF_MEMORY;
    }
}

}  // namespace

HRESULT ReadR3EFromMemory(const void* image, uint32_t size, ItolmVector<Object_*>* objects,
                          ItolmVector<Light_*>* lights, R3EStartView* startView,
                          ItolmVector<R3EViewpoint>* viewpoints, R3ELightSettings* lightSettings,
                          R3EEnvironment* environment, R3EFloorTables* floorTables, uint32_t* timeLow,
                          uint32_t* timeHigh, const GUID* const* acceptedIds)
{
    t_readPartly = false;
    if (!objects)
        return E_POINTER;
    // The file's pictures are its own: no picture another file brought is found by its name.
    std::optional<ScopedLoadSource> source(std::in_place);
    std::unique_ptr<CP3DReadCodec> codec;
    // Nothing reaches the outputs before the whole file is read: a file that needs more memory
    // than the machine has fails here and leaves them as they were.
    uint32_t low = 0, high = 0;
    bool ranShort = false;
    R3EContainerRead read = ReadAll(image, size, low, high, acceptedIds, codec, ranShort);
    if (ranShort && R3ECodecThreads() > 1) {
        // Memory ran short with the work spread over threads, each with chunk blocks, models and
        // pictures of its own under way. Read on this thread alone, the file needs less: all that
        // the first read holds is given back (the threads' free memory to the system too), and
        // the file is read once more that way before memory is said to be short.
        codec.reset();
        source.reset();
        malloc_trim(0);
        source.emplace();
        const R3ECodecOnThisThread oneThread;
        read = ReadAll(image, size, low, high, acceptedIds, codec, ranShort);
    }
    if (read == R3E_REFUSED)
        return E_FAIL;
    if (read == R3E_OUT_OF_MEMORY)
        return E_OUTOFMEMORY;
    t_readPartly = read == R3E_READ_PARTLY;
    if (timeLow)
        *timeLow = low;
    if (timeHigh)
        *timeHigh = high;
    codec->GetViews(startView, viewpoints);
    codec->BuildObjects(*objects, false);
    if (lights)
        codec->HandOutLights(*lights);
    if (lightSettings)
        codec->GetLightSettings(lightSettings);
    if (environment)
        codec->GetEnvironment(environment);
    if (floorTables)
        codec->GetFloorTables(floorTables);
    return S_OK;
}

HRESULT ReadR3EFile(const char* path, ItolmVector<Object_*>* objects, ItolmVector<Light_*>* lights,
                    R3EStartView* startView, ItolmVector<R3EViewpoint>* viewpoints, R3ELightSettings* lightSettings,
                    R3EEnvironment* environment, R3EFloorTables* floorTables, uint32_t* timeLow, uint32_t* timeHigh,
                    const GUID* const* acceptedIds)
{
    t_readPartly = false;
    if (!objects)
        return E_POINTER;
    objects->Clear();
    if (!path)
        return E_FAIL;
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return E_FAIL;
    DWORD high = 0;
    const DWORD size = GetFileSize(file, &high);
    HANDLE mapping = nullptr;
    const void* view = nullptr;
    // Project files are below 4 GB; a larger one cannot be one.
    if (size != INVALID_FILE_SIZE && high == 0) {
        mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        if (mapping)
            view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    }
    HRESULT hr = E_FAIL;
    if (view) {
        hr = ReadR3EFromMemory(view, size, objects, lights, startView, viewpoints, lightSettings, environment,
                               floorTables, timeLow, timeHigh, acceptedIds);
        UnmapViewOfFile(view);
    } else if (mapping && GetLastError() == ERROR_NOT_ENOUGH_MEMORY) {
        // The file does not fit in what the process may still map.
        hr = E_OUTOFMEMORY;
    }
    if (mapping)
        CloseHandle(mapping);
    CloseHandle(file);
    return hr;
}

HRESULT FreeR3EBuffer(uint8_t** block)
{
    if (!block)
        return E_POINTER;
    std::free(*block);
    *block = nullptr;
    return S_OK;
}
