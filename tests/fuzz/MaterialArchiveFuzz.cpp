// libFuzzer entry for the material archive reader and the material record reader.
#include "engine/render/MaterialArchive.h"
#include "engine/render/Material_.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void Touch(const MaterialDescStruct_TYP* desc)
{
    // Every string a reader hands out ends inside memory it owns.
    for (const char* name : {desc->auxName, desc->baseTextureName, desc->bumpTextureName, desc->reflectionTextureName,
                             desc->name}) {
        if (name && std::strlen(name) > (1u << 24))
            __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy, so that a read past the end is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    const UINT length = static_cast<UINT>(bytes.size());

    MaterialArchiveContents contents;
    if (SUCCEEDED(ReadMaterialArchive(bytes.data(), length, contents))) {
        if (contents.consumed > length)
            __builtin_trap();
        for (const MaterialDescStruct_TYP* desc : contents.descs) {
            if (desc)
                Touch(desc);
        }
    } else if (contents.consumed > length) {
        __builtin_trap();
    }
    char** names = nullptr;
    UINT count = 0;
    if (SUCCEEDED(MaterialArchiveGetNames(bytes.data(), length, &names, &count))) {
        for (UINT i = 0; i < count; ++i) {
            if (std::strlen(names[i]) > length)
                __builtin_trap();
        }
        FreeArray(&names);
    }

    // The same bytes as a single record (a material file).
    MaterialDescStruct_TYP* desc = nullptr;
    if (length && SUCCEEDED(CreateMaterialDescFromRecord(bytes.data(), length, &desc))) {
        Touch(desc);
        // A record read back writes and reads again to the same descriptor's stored form.
        std::vector<uint8_t> written;
        WriteMaterialRecord(*desc, nullptr, written);
        MaterialDescStruct_TYP* again = nullptr;
        if (FAILED(CreateMaterialDescFromRecord(written.data(), static_cast<UINT>(written.size()), &again)))
            __builtin_trap();
        FreeMaterialDesc(&again);
        FreeMaterialDesc(&desc);
    }
    return 0;
}
