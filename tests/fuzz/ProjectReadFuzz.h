// The project reader for fuzz targets: a started engine on the memory Direct3D module, and a whole
// project file read from memory into engine objects, lights and player records, which are
// released again.
#pragma once

#include "FuzzFolder.h"
#include "MemoryDirect3D.h"
#include "projectfile/R3ECodecSettings.h"
#include "projectfile/ReadR3E.h"

#include "engine/core/AllGlobals_.h"
#include "engine/core/Light_.h"
#include "engine/render/ObjectInterface.h"
#include "gdiplus/Gdiplus.h"

#include <cstdint>
#include <vector>

namespace fuzzproject {

// The producer the tests' fixtures write.
inline constexpr GUID kTestProducer = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};

// Starts the engine on the first call, with the codec reading on `threads` threads (the first
// call's count stands).
inline void StartEngine(unsigned threads = 1)
{
    struct Engine {
        explicit Engine(unsigned threads)
        {
            Gdiplus::GdiplusStartupInput input;
            ULONG_PTR token = 0;
            Gdiplus::GdiplusStartup(&token, &input, nullptr);
            TVStart(nullptr);
            // One thread by default: for inputs this small, starting the codec's helper threads
            // cost more than the reading, and one thread makes every run of an input the same.
            // Several threads reach what runs only then: models built and pictures decoded on
            // the workers, taken back in record order, and bzip2 blocks decoded in parallel. A
            // fixed chunk limit spares asking the system for its free memory at every chunk.
            R3ECodecSettings settings;
            settings.threads = threads;
            settings.chunkMemoryLimit = 256u << 20;
            SetR3ECodecSettings(settings);
        }
        // Files that records name.
        fuzzfolder::Folder folder;
        rendertest::MemoryDirect3D d3d;
    };
    static Engine engine(threads);
}

// Reads the file with the producers accepted and releases what it handed out; the reader's
// result. A read that fails and hands out objects all the same traps.
inline HRESULT ReadAndRelease(const std::vector<uint8_t>& bytes, const GUID* const* accepted)
{
    tolmVector<Object_*> objects;
    tolmVector<Light_*> lights;
    R3EStartView startView = {};
    tolmVector<R3EViewpoint> viewpoints;
    R3ELightSettings settings = {};
    R3EEnvironment environment = {};
    R3EFloorTables floors;
    uint32_t timeLow = 0, timeHigh = 0;
    const HRESULT hr = ReadR3EFromMemory(bytes.data(), uint32_t(bytes.size()), &objects, &lights, &startView,
                                         &viewpoints, &settings, &environment, &floors, &timeLow, &timeHigh, accepted);
    if (hr != S_OK) {
        if (objects.GetArray().size() != 0)
            __builtin_trap();
        return hr;
    }
    for (Object_*& object : objects.GetArray())
        if (object)
            ReleaseObject(&object);
    for (Light_*& light : lights.GetArray())
        ReleaseLight(&light);
    FreeR3EEnvironment(&environment);
    return hr;
}

}  // namespace fuzzproject
