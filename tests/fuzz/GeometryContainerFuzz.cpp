// libFuzzer entry for the geometry container reader and the compressed mesh record decoder.
#include "MemoryDirect3D.h"
#include "engine/import/GeometryContainer.h"
#include "engine/import/MeshDecoder.h"
#include "engine/render/Material_.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static auto* device = new rendertest::MemoryDevice(nullptr, rendertest::MemoryAdapter{});
    // An exact-size copy, so that a read past the end is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    const uint32_t length = static_cast<uint32_t>(bytes.size());

    uint32_t partCount = 0, meshCount = 0, lightCount = 0;
    float optionValue = 0.0f;
    ID3DXMesh** meshes = nullptr;
    ModelLightRecord* lights = nullptr;
    uint8_t options[4], optionByte = 0;
    float creaseAngle = 0.0f;
    std::vector<int32_t> ids;
    if (SUCCEEDED(ReadModelGeometryBlob(2, bytes.data(), length, D3DXMESH_MANAGED, device, &partCount, &meshes,
                                        &meshCount, options, &optionValue, &lightCount, &lights, &optionByte, &ids,
                                        &creaseAngle))) {
        for (uint32_t i = 0; i < meshCount; ++i) {
            ID3DXMesh* mesh = meshes[i];
            if (!mesh || mesh->GetNumFaces() == 0)
                __builtin_trap();
            mesh->Release();
        }
        if (ids.size() < size_t(partCount) * 3 || (lightCount && !lights))
            __builtin_trap();
        FreeArray(&meshes);
        FreeArray(&lights);
    } else if (meshes || lights) {
        __builtin_trap();
    }

    // The same bytes as one record, decoded without a mesh.
    CompressedMeshStatistics statistics{};
    DecodeCompressedMesh(2, bytes.data(), length, nullptr, nullptr, nullptr, 0, nullptr, &statistics);
    if (device->m_liveResources != 0)
        __builtin_trap();
    return 0;
}
