// libFuzzer entry for the .x import into an engine model: the loader registry, format
// recognition, the .x reader and the model built from its mesh and materials.
#include "ModelImportFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzimport::ImportModel(data, size, ModelFileFormat::DirectX);
    return 0;
}
