// A digest of a model's built geometry as the engine draws it (its parts, the vertices and the
// indices of its meshes), so that two builds of the code can be compared for identical results.
#pragma once

#include "engine/render/DeviceModelData.h"
#include "engine/render/Model_.h"
#include "engine/render/TLXMesh_.h"

#include <cstddef>
#include <cstdint>

namespace benchdigest {

inline uint64_t Digest(uint64_t hash, const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 0x100000001B3ull;
    return hash;
}

inline uint64_t DigestModel(uint64_t hash, const Model_* model)
{
    if (!model)
        return Digest(hash, "none", 4);
    for (uint32_t p = 0; p < model->m_partCount; ++p) {
        const ModelPart& part = model->m_parts[p];
        const int32_t fields[3] = {part.meshIndex, part.firstFace, part.faceCount};
        hash = Digest(hash, fields, sizeof fields);
    }
    auto* data = static_cast<DeviceSpecificModelData_*>(model->m_primary);
    for (uint32_t m = 0; data && m < data->m_meshCount; ++m) {
        ID3DXMesh* mesh = data->m_meshes[m] ? data->m_meshes[m]->m_mesh : nullptr;
        if (!mesh)
            continue;
        BYTE* bytes = nullptr;
        if (SUCCEEDED(mesh->LockVertexBuffer(D3DLOCK_READONLY, &bytes))) {
            hash = Digest(hash, bytes, size_t(mesh->GetNumVertices()) * model->m_vertexSize);
            mesh->UnlockVertexBuffer();
        }
        const size_t indexSize = (mesh->GetOptions() & D3DXMESH_32BIT) ? sizeof(uint32_t) : sizeof(uint16_t);
        if (SUCCEEDED(mesh->LockIndexBuffer(D3DLOCK_READONLY, &bytes))) {
            hash = Digest(hash, bytes, size_t(mesh->GetNumFaces()) * 3 * indexSize);
            mesh->UnlockIndexBuffer();
        }
    }
    return hash;
}

}  // namespace benchdigest
