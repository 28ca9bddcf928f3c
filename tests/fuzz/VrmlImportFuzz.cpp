// libFuzzer entry for the whole VRML import: the loader registry, format recognition, the scene
// graph, and the model the importer builds from it (meshes, materials, lights).
#include "ModelImportFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzimport::ImportModel(data, size, ModelFileFormat::VRML);
    return 0;
}
