// libFuzzer entry for the .x file reader.
#include "d3dx8/XFileMeshBuilder.h"
#include "d3dx8/XFileParser.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy, so that a read past the end is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    d3dx8::XDocument document;
    d3dx8::XFileFailure failure;
    if (d3dx8::ParseXFile(bytes.data(), bytes.size(), document, &failure) != d3dx8::XParseResult::Ok) {
        // A refused file says why.
        if (failure.problem == d3dx8::XFileProblem::None || failure.message.empty())
            __builtin_trap();
        return 0;
    }
    d3dx8::XMeshData mesh;
    const d3dx8::XMeshResult built = d3dx8::BuildXMesh(document, mesh, &failure);
    if (built != d3dx8::XMeshResult::Ok && (failure.problem == d3dx8::XFileProblem::None || failure.message.empty()))
        __builtin_trap();
    if (built == d3dx8::XMeshResult::Ok) {
        // What the loader relies on: every index names a vertex, every attribute a material.
        for (uint32_t index : mesh.indices)
            if (index >= mesh.vertexCount())
                __builtin_trap();
        for (uint32_t attribute : mesh.attributes)
            if (attribute >= mesh.materials.size())
                __builtin_trap();
    }
    return 0;
}
