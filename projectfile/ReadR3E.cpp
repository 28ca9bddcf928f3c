#include "projectfile/ReadR3E.h"

#include "projectfile/CP3DReadCodec.h"
#include "projectfile/R3ECodecSettings.h"

#include "engine/core/AllLoaders_.h"
#include "engine/core/Light_.h"
#include "engine/render/ObjectInterface.h"
#include "win32/kernel/FileMapping.h"
#include "win32/kernel/Files.h"
#include "win32/kernel/KernelObject.h"
#include "win32/kernel/LastError.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace {

thread_local bool t_readPartly = false;

}  // namespace

bool LastR3EReadWasPartial()
{
    return t_readPartly;
}

namespace {

// What a read hands out, made in full before any of the caller's outputs is touched: what is not
// handed over goes with it.
struct ReadOutputs {
    ReadOutputs() { std::memset(&environment, 0, sizeof environment); }
    ~ReadOutputs() { Clear(); }
    ReadOutputs(const ReadOutputs&) = delete;
    ReadOutputs& operator=(const ReadOutputs&) = delete;
    void Clear()
    {
        ReleaseR3EOutputs(&objects, &lights, &viewpoints, &environment);
        floorTables = {};
        hasLightSettings = hasFloorTables = false;
    }

    tolmVector<Object_*> objects;
    tolmVector<Light_*> lights;
    R3EStartView startView;
    tolmVector<R3EViewpoint> viewpoints;
    R3ELightSettings lightSettings;
    R3EEnvironment environment;
    R3EFloorTables floorTables;
    bool hasLightSettings = false;
    bool hasFloorTables = false;
};

// The outputs the caller asked for (null where not); their values before the read are the
// starting values of the ones a file may leave as they are.
struct ReadRequest {
    ItolmVector<Object_*>* objects;
    ItolmVector<Light_*>* lights;
    R3EStartView* startView;
    ItolmVector<R3EViewpoint>* viewpoints;
    R3ELightSettings* lightSettings;
    R3EEnvironment* environment;
    R3EFloorTables* floorTables;
};

// The file's records read into a codec made for them, its models finished and everything the
// caller gets made into `out`, with room for it in the caller's lists: R3E_OUT_OF_MEMORY, with
// ranShort set, where an allocation failed (on any of the read's threads).
R3EContainerRead ReadAll(const void* image, uint32_t size, uint32_t& low, uint32_t& high,
                         const GUID* const* acceptedIds, const ReadRequest& request, ReadOutputs& out,
                         bool& ranShort)
{
    ranShort = false;
    out.Clear();
    try {
        CP3DReadCodec codec(nullptr);
        const R3EContainerRead read = ReadContainer(image, size, &low, &high, acceptedIds, codec);
        codec.FinishModels();
        if (read != R3E_READ && read != R3E_READ_PARTLY)
            return read;
        if (request.startView)
            out.startView = *request.startView;
        codec.GetViews(request.startView ? &out.startView : nullptr, request.viewpoints ? &out.viewpoints : nullptr);
        codec.BuildObjects(out.objects, false);
        if (request.lights)
            codec.HandOutLights(out.lights);
        if (request.lightSettings) {
            out.lightSettings = *request.lightSettings;
            out.hasLightSettings = codec.GetLightSettings(&out.lightSettings);
        }
        if (request.environment)
            codec.GetEnvironment(&out.environment);
        if (request.floorTables)
            out.hasFloorTables = codec.GetFloorTables(&out.floorTables);
        // Handing it over then allocates nothing.
        request.objects->Reserve(out.objects.Size());
        if (request.lights)
            request.lights->Reserve(request.lights->Size() + out.lights.Size());
        if (request.viewpoints)
            request.viewpoints->Reserve(request.viewpoints->Size() + out.viewpoints.Size());
        return read;
    } catch (const std::bad_alloc&) {
        out.Clear();
        ranShort = true;
        return R3E_OUT_OF_MEMORY;
    }
}

// Closes a kernel handle when it goes.
struct HandleCloser {
    HANDLE handle = nullptr;
    ~HandleCloser()
    {
        if (handle && handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
};

}  // namespace

void ReleaseR3EOutputs(ItolmVector<Object_*>* objects, ItolmVector<Light_*>* lights,
                       ItolmVector<R3EViewpoint>* viewpoints, R3EEnvironment* environment)
{
    if (objects) {
        for (size_t i = 0; i < objects->Size(); ++i)
            if (objects->At(i))
                ReleaseObject(&objects->At(i));
        objects->Clear();
    }
    if (lights) {
        for (size_t i = 0; i < lights->Size(); ++i)
            if (lights->At(i))
                ReleaseLight(&lights->At(i));
        lights->Clear();
    }
    if (viewpoints)
        viewpoints->Clear();
    if (environment)
        FreeR3EEnvironment(environment);
}

HRESULT ReadR3EFromMemory(const void* image, uint32_t size, ItolmVector<Object_*>* objects,
                          ItolmVector<Light_*>* lights, R3EStartView* startView,
                          ItolmVector<R3EViewpoint>* viewpoints, R3ELightSettings* lightSettings,
                          R3EEnvironment* environment, R3EFloorTables* floorTables, uint32_t* timeLow,
                          uint32_t* timeHigh, const GUID* const* acceptedIds)
{
    t_readPartly = false;
    if (!objects)
        return E_POINTER;
    const ReadRequest request = {objects, lights, startView, viewpoints, lightSettings, environment, floorTables};
    // Nothing reaches the outputs before everything they receive is made: a file that needs more
    // memory than the machine has fails here and leaves them as they were.
    uint32_t low = 0, high = 0;
    bool ranShort = false;
    ReadOutputs out;
    const auto readOnce = [&] {
        // The file's pictures are its own: no picture another file (or an earlier try of this
        // one) brought is found by its name.
        const ScopedLoadSource source;
        return ReadAll(image, size, low, high, acceptedIds, request, out, ranShort);
    };
    R3EContainerRead read = readOnce();
    if (ranShort && R3ECodecThreads() > 1) {
        // Memory ran short with the work spread over threads, each with chunk blocks, models and
        // pictures of its own under way. Read on this thread alone, the file needs less: all that
        // the first read holds is given back (the threads' free memory to the system too), and
        // the file is read once more that way before memory is said to be short.
        malloc_trim(0);
        const R3ECodecOnThisThread oneThread;
        read = readOnce();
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
    if (startView)
        *startView = out.startView;
    if (viewpoints)
        for (R3EViewpoint& view : out.viewpoints.GetArray())
            viewpoints->PushBack(std::move(view));
    objects->Clear();
    for (Object_*& object : out.objects.GetArray())
        objects->PushBack(std::exchange(object, nullptr));
    for (Light_*& light : out.lights.GetArray())
        lights->PushBack(std::exchange(light, nullptr));
    if (out.hasLightSettings)
        *lightSettings = out.lightSettings;
    if (environment) {
        *environment = out.environment;  // its handles are the caller's now
        std::memset(&out.environment, 0, sizeof out.environment);
    }
    if (out.hasFloorTables)
        *floorTables = std::move(out.floorTables);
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
    // The kernel layer's calls may run out of memory as the read does.
    HandleCloser file, mapping;
    const void* view = nullptr;
    DWORD size = 0;
    try {
        file.handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
        if (file.handle == INVALID_HANDLE_VALUE)
            return GetLastError() == ERROR_NOT_ENOUGH_MEMORY ? E_OUTOFMEMORY : E_FAIL;
        DWORD high = 0;
        size = GetFileSize(file.handle, &high);
        // Project files are below 4 GB; a larger one cannot be one.
        if (size == INVALID_FILE_SIZE || high != 0)
            return E_FAIL;
        mapping.handle = CreateFileMappingA(file.handle, nullptr, PAGE_READONLY, 0, 0, nullptr);
        if (mapping.handle)
            view = MapViewOfFile(mapping.handle, FILE_MAP_READ, 0, 0, 0);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    if (!view) {
        // The file does not fit in what the process may still map, or the mapping's own memory
        // ran out.
        return GetLastError() == ERROR_NOT_ENOUGH_MEMORY ? E_OUTOFMEMORY : E_FAIL;
    }
    const HRESULT hr = ReadR3EFromMemory(view, size, objects, lights, startView, viewpoints, lightSettings,
                                         environment, floorTables, timeLow, timeHigh, acceptedIds);
    UnmapViewOfFile(view);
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
