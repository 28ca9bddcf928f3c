// libFuzzer entry for the project reader's records: the fuzzer's bytes are the records of one
// stored chunk of an accepted file, read into engine objects and player records on a started
// engine (the tests' memory Direct3D module) and released again.
#include "FuzzFolder.h"
#include "MemoryDirect3D.h"
#include "projectfile/CP3DCodec.h"
#include "projectfile/ReadR3E.h"

#include "engine/core/AllGlobals_.h"
#include "engine/core/Light_.h"
#include "engine/render/ObjectInterface.h"
#include "gdiplus/Gdiplus.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

const GUID kProducer = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
const GUID* const kAccepted[] = {&kProducer, nullptr};

struct Engine {
    Engine()
    {
        Gdiplus::GdiplusStartupInput input;
        ULONG_PTR token = 0;
        Gdiplus::GdiplusStartup(&token, &input, nullptr);
        TVStart(nullptr);
    }
    // Files that records name.
    fuzzfolder::Folder folder;
    rendertest::MemoryDirect3D d3d;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Engine engine;
    CP3DCodec::BlobStorageData records;
    records.Append(data, uint32_t(size));
    CP3DCodec::BlobStorageData file;
    file.WriteFileHeader(kProducer, nullptr);
    // A stored chunk, framed as the writer frames it: compressing first only to store after all
    // cost a bzip2 compressor's megabytes for every input.
    file.AppendU32(1);
    file.AppendU32(R3E_CHUNK_STORED);
    file.AppendU32(records.Size());
    file.AppendU32(records.Size());
    file.AppendU32(records.Crc32());
    file.AppendStream(records);
    uint8_t* block = nullptr;
    uint32_t length = 0;
    if (!file.FinishFile(&block, &length))
        return 0;
    const std::vector<uint8_t> bytes(block, block + length);
    std::free(block);

    tolmVector<Object_*> objects;
    tolmVector<Light_*> lights;
    R3EStartView startView = {};
    tolmVector<R3EViewpoint> viewpoints;
    R3ELightSettings settings = {};
    R3EEnvironment environment = {};
    R3EFloorTables floors;
    if (ReadR3EFromMemory(bytes.data(), uint32_t(bytes.size()), &objects, &lights, &startView, &viewpoints, &settings,
                          &environment, &floors, nullptr, nullptr, kAccepted) != S_OK)
        __builtin_trap();
    for (Object_*& object : objects.GetArray())
        if (object)
            ReleaseObject(&object);
    for (Light_*& light : lights.GetArray())
        ReleaseLight(&light);
    FreeR3EEnvironment(&environment);
    return 0;
}
