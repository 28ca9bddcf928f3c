// The road of a model file into the engine for fuzz targets: a started engine on the memory
// Direct3D module, a loader that serves the fuzzer's bytes under one name, and LoadModelEx with
// the viewer's options; what loads is checked for the invariants the render pass relies on and
// released again.
#pragma once

#include "FuzzFolder.h"
#include "MemoryDirect3D.h"
#include "engine/core/AllGlobals_.h"
#include "engine/core/AllLoaders_.h"
#include "engine/import/FormatDetection.h"
#include "engine/import/ModelFileEntry.h"
#include "engine/import/VrmlImporter.h"
#include "engine/render/Model_.h"
#include "gdiplus/Gdiplus.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace fuzzimport {

struct Input {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

inline int Load(const LoadRequest* request, void** data, uint32_t* size, char** location, void** word)
{
    auto* input = static_cast<Input*>(request->context);
    if (std::strcmp(request->name, "fuzz.model") != 0)
        return LOADER_NOT_MINE;
    // An exact-size copy, so that a read past the end is caught.
    auto* copy = new uint8_t[input->size];
    if (input->size)
        std::memcpy(copy, input->data, input->size);
    *data = copy;
    *size = static_cast<uint32_t>(input->size);
    *location = nullptr;
    *word = nullptr;
    return LOADER_LOADED;
}

inline void Free(void*, void* data, char*, void*, LoadedPart_*)
{
    delete[] static_cast<uint8_t*>(data);
}

struct Engine {
    Engine()
    {
        Gdiplus::GdiplusStartupInput startup;
        ULONG_PTR token = 0;
        Gdiplus::GdiplusStartup(&token, &startup, nullptr);
        if (TVStart(nullptr) != S_OK)
            std::abort();
        const LoaderCallbacks callbacks = {Load, Free, nullptr, &input, nullptr, nullptr};
        Loader_* handle = nullptr;
        if (RegisterLoader(LOADER_TYPE_MODEL, &callbacks, TRUE, &handle) != S_OK)
            std::abort();
    }
    ~Engine() { WaitForVrmlSceneDeletions(); }
    // Textures, inlined files and the importer's temporary files.
    fuzzfolder::Folder folder;
    rendertest::MemoryDirect3D d3d;
    Input input;
};

// Loads the bytes when they are of the format; every part must name a mesh and lie inside it.
inline void ImportModel(const uint8_t* data, size_t size, ModelFileFormat format)
{
    static Engine engine;
    if (DetectModelFileFormat(data, static_cast<uint32_t>(size)) != format)
        return;
    engine.input = {data, size};
    Model_* model = nullptr;
    const HRESULT result = LoadModelEx("fuzz.model", 0, 1, 1, 0, 0, &model, 1, 1);
    if (model) {
        if (result < 0)
            __builtin_trap();
        for (uint32_t i = 0; i < model->m_partCount; ++i) {
            const ModelPart& part = model->m_parts[i];
            if (part.faceCount < 0 || part.firstFace < 0 ||
                (part.faceCount > 0 && (part.meshIndex < 0 || uint32_t(part.meshIndex) >= model->m_meshCount)))
                __builtin_trap();
        }
        model->ComputeBounds();
        model->Release();
    }
    // The importer deletes scene graphs on a thread of its own; wait so that inputs do not pile up.
    WaitForVrmlSceneDeletions();
}

}  // namespace fuzzimport
