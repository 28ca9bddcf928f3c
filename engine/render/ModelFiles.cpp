// Models from DirectX files and from model blobs (the geometry container).
#include "engine/core/AllGlobals_.h"
#include "engine/core/Device_.h"
#include "engine/core/EngineArrays.h"
#include "engine/render/DeviceModelData.h"
#include "engine/render/Material_.h"
#include "engine/render/Model_.h"
#include "engine/render/ReadModelGeometryBlob.h"
#include "engine/render/TLXMesh_.h"
#include "engine/render/Texture_.h"

#include "d3dx8/MeshUtilities.h"
#include "d3dx8/XFileReader.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

// Takes over the meshes and adjacency buffers. On failure it releases what has not been handed on,
// clears the model and sets *status; on success it leaves *status for the caller to set. Entries
// of the caller's meshes array may be replaced by clones, so pointers copied from it earlier must
// not be used afterwards.
bool Model_::AdoptMeshes(ID3DXMesh** meshes, ID3DXBuffer** adjacency, uint32_t meshCount, uint32_t partCount,
                         bool computeNormals, HRESULT* status)
{
    auto releaseAll = [&](uint32_t from) {
        for (uint32_t i = from; i < meshCount; ++i) {
            if (meshes[i])
                meshes[i]->Release();
            if (adjacency[i])
                adjacency[i]->Release();
        }
    };
    m_vertexSize = kVertexSize;
    m_fvf = kFvf;
    for (uint32_t i = 0; i < meshCount; ++i) {
        ID3DXMesh* mesh = meshes[i];
        if (!mesh || mesh->GetFVF() == kFvf)
            continue;
        // Read from the source mesh, because the clone's format has room for normals even when the
        // source had none to copy.
        const bool hadNormals = (mesh->GetFVF() & D3DFVF_NORMAL) != 0;
        ID3DXMesh* clone = nullptr;
        const HRESULT hr = mesh->CloneMeshFVF(D3DXMESH_SYSTEMMEM, kFvf, nullptr, &clone);
        if (FAILED(hr)) {
            releaseAll(0);
            Clear();
            *status = hr;
            return false;
        }
        mesh->Release();
        meshes[i] = clone;
        // Only running out of memory ends the build here; after any other failure the clone is
        // used as it is.
        if (!hadNormals &&
            D3DXComputeNormals(clone, adjacency[i] ? static_cast<const DWORD*>(adjacency[i]->GetBufferPointer())
                                                   : nullptr) == E_OUTOFMEMORY) {
            releaseAll(0);
            Clear();
            *status = E_OUTOFMEMORY;
            return false;
        }
    }

    const uint32_t slots = meshCount ? meshCount : 1;
    TLXMesh_** wrapped = nullptr;
    auto releaseWrapped = [&] {
        for (uint32_t i = 0; wrapped && i < meshCount; ++i)
            if (wrapped[i])
                wrapped[i]->Release();
        delete[] wrapped;
    };
    try {
        // The () zeroes each array, and each count is set after its array exists, so Clear() can
        // follow a failure at any of these steps. No mesh or buffer has been handed over yet,
        // hence releaseAll(0).
        m_adjacency = new ID3DXBuffer*[slots]();
        m_meshCount = meshCount;
        wrapped = new TLXMesh_*[slots]();
        m_parts = new ModelPart[partCount ? partCount : 1]();
        m_partCount = partCount;
    } catch (const std::bad_alloc&) {
        delete[] wrapped;
        releaseAll(0);
        Clear();
        *status = E_OUTOFMEMORY;
        return false;
    }
    for (uint32_t i = 0; i < meshCount; ++i) {
        m_adjacency[i] = adjacency[i];
        if (!meshes[i])
            continue;
        // The mesh is handed over whatever the wrapping answers.
        const HRESULT made = TLXMesh_::CreateFromMesh(meshes[i], &m_adjacency[i], computeNormals, nullptr, 0, 0,
                                                      &wrapped[i], true);
        // Entry i is already handed over, so only later ones are released directly: a failure at i
        // = 1 of 3 releases entry 2, while releaseWrapped and Clear() deal with what was passed
        // on. After other errors the loop continues, and the code below skips null wrappers.
        if (made == E_OUTOFMEMORY) {
            releaseAll(i + 1);
            releaseWrapped();
            Clear();
            *status = made;
            return false;
        }
    }

    for (uint32_t i = 0; i < meshCount; ++i) {
        const TLXMesh_* mesh = wrapped[i];
        for (DWORD r = 0; mesh && r < mesh->m_attributeCount; ++r) {
            const D3DXATTRIBUTERANGE& range = mesh->m_attributes[r];
            // Attribute ids come from the file: only those naming a part make one.
            if (range.AttribId >= partCount)
                continue;
            // The attribute id is the part's index. A part holds one range, so if an id turns up
            // again, in this mesh or a later one, the last range wins; a part that no range names
            // keeps its zeroes.
            ModelPart& part = m_parts[range.AttribId];
            part.meshIndex = static_cast<int32_t>(i);
            part.firstFace = static_cast<int32_t>(range.FaceStart);
            part.faceCount = static_cast<int32_t>(range.FaceCount);
        }
    }
    // The first device found among the wrapped meshes is used; GetPrimaryDevice is the fallback,
    // for instance when there are no meshes.
    IDirect3DDevice8* device = nullptr;
    for (uint32_t i = 0; i < meshCount && !device; ++i)
        device = wrapped[i] ? wrapped[i]->m_device : nullptr;
    // The wrapped array goes to this object; if the allocation fails, the array and its references
    // are still released here.
    m_primary = new (std::nothrow) DeviceSpecificModelData_(device ? device : GetPrimaryDevice(), this, wrapped);
    if (!m_primary) {
        releaseWrapped();
        Clear();
        *status = E_OUTOFMEMORY;
        return false;
    }
    return true;
}

namespace {

// A part's material from a DirectX file's material record, with its texture when it names one: a
// texture that cannot be had leaves the material without it, but memory that ran short fails it.
HRESULT XFileMaterial(const D3DXMATERIAL& record, Material_** material)
{
    *material = nullptr;
    Texture_* texture = nullptr;
    if (record.pTextureFilename && *record.pTextureFilename &&
        LoadTexture(record.pTextureFilename, nullptr, &texture) == E_OUTOFMEMORY)
        return E_OUTOFMEMORY;
    HRESULT hr = S_OK;
    try {
        *material = new Material_(&record.MatD3D, texture, nullptr, nullptr, false, false, false, 1.0f, 1.0f, false, 0);
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    // The reference from LoadTexture is dropped on both paths, whether or not the material was
    // made.
    if (texture)
        texture->Release();
    return hr;
}

}  // namespace

// Loads the mesh, adopts it as the model's only one, then makes materials for the parts its
// attribute table names. The records and the texture names they point to live in the materials
// buffer, so that buffer is released only once the materials are made.
void Model_::BuildFromXFile(const void* data, uint32_t size, HRESULT* status, d3dx8::XFileFailure* failure)
{
    IDirect3DDevice8* device = GetPrimaryDevice();
    ID3DXMesh* mesh = nullptr;
    ID3DXBuffer* adjacency = nullptr;
    ID3DXBuffer* materials = nullptr;
    DWORD materialCount = 0;
    const HRESULT hr = device && data ? d3dx8::LoadMeshFromXInMemory(data, size, D3DXMESH_MANAGED, device, &adjacency,
                                                                     &materials, &materialCount, &mesh, failure)
                                      : E_FAIL;
    if (FAILED(hr)) {
        *status = hr;
        return;
    }
    const auto* records = materials ? static_cast<const D3DXMATERIAL*>(materials->GetBufferPointer()) : nullptr;
    if (mesh->GetOptions() & D3DXMESH_32BIT) {
        // More vertices than one mesh with 16-bit indices holds: built in pieces like an import.
        BuildFromWideXMesh(mesh, adjacency, records, materialCount, status);
        if (materials)
            materials->Release();
        return;
    }
    if (!AdoptMeshes(&mesh, &adjacency, 1, materialCount, false, status)) {
        if (materials)
            materials->Release();
        return;
    }
    const TLXMesh_* wrapped = static_cast<DeviceSpecificModelData_*>(m_primary)->m_meshes[0];
    for (DWORD r = 0; wrapped && records && r < wrapped->m_attributeCount; ++r) {
        const uint32_t id = wrapped->m_attributes[r].AttribId;
        // AdoptMeshes was given materialCount as the part count, so this test also keeps
        // records[id] within the record array.
        if (id >= m_partCount)
            continue;
        ModelPart& part = m_parts[id];
        part.sourceId[0] = static_cast<int32_t>(id);
        part.sourceId[1] = -1;
        part.sourceId[2] = -1;
        if (const HRESULT made = XFileMaterial(records[id], &part.material); FAILED(made)) {
            materials->Release();
            Clear();
            *status = made;
            return;
        }
    }
    if (materials)
        materials->Release();
    ComputeBounds();
    *status = S_OK;
}

// Takes over mesh and adjacency and releases both, while records stays with the caller. The data
// is copied into plain arrays, so BuildFromArrays no longer needs the mesh.
void Model_::BuildFromWideXMesh(ID3DXMesh* mesh, ID3DXBuffer* adjacency, const D3DXMATERIAL* records,
                                uint32_t materialCount, HRESULT* status)
{
    // Captures mesh by reference, so after the swap below it releases the clone and not the old
    // mesh.
    auto release = [&] {
        if (mesh)
            mesh->Release();
        if (adjacency)
            adjacency->Release();
    };
    if (mesh->GetFVF() != kFvf) {
        const bool hadNormals = (mesh->GetFVF() & D3DFVF_NORMAL) != 0;
        ID3DXMesh* clone = nullptr;
        // The 32-bit flag is repeated for the clone because the index copy below takes four bytes
        // per index.
        const HRESULT hr = mesh->CloneMeshFVF(D3DXMESH_SYSTEMMEM | D3DXMESH_32BIT, kFvf, nullptr, &clone);
        if (FAILED(hr)) {
            release();
            *status = hr;
            return;
        }
        mesh->Release();
        mesh = clone;
        if (!hadNormals)
            D3DXComputeNormals(mesh, adjacency ? static_cast<const DWORD*>(adjacency->GetBufferPointer()) : nullptr);
    }

    // The mesh's vertices and faces as raw arrays; the parts follow its (sorted) attribute table.
    const DWORD vertexCount = mesh->GetNumVertices();
    const DWORD faceCount = mesh->GetNumFaces();
    std::vector<float> vertices(size_t(vertexCount) * 5);
    std::vector<float> normals(size_t(vertexCount) * 3);
    std::vector<uint32_t> indices(size_t(faceCount) * 3);
    BYTE* vertexBytes = nullptr;
    BYTE* indexBytes = nullptr;
    HRESULT hr = mesh->LockVertexBuffer(D3DLOCK_READONLY, &vertexBytes);
    if (SUCCEEDED(hr)) {
        for (DWORD v = 0; v < vertexCount; ++v) {
            // Of the ten floats, the position starts at 0, the normal at 3 and the texture pair at
            // 6; the last two are not used. Vertex 2 fills vertices[10] to [14] and normals[6] to
            // [8].
            float vertex[10];
            std::memcpy(vertex, vertexBytes + size_t(v) * kVertexSize, sizeof vertex);
            std::memcpy(&vertices[size_t(v) * 5], vertex, 3 * sizeof(float));
            std::memcpy(&vertices[size_t(v) * 5 + 3], vertex + 6, 2 * sizeof(float));
            std::memcpy(&normals[size_t(v) * 3], vertex + 3, 3 * sizeof(float));
        }
        mesh->UnlockVertexBuffer();
        hr = mesh->LockIndexBuffer(D3DLOCK_READONLY, &indexBytes);
    }
    if (SUCCEEDED(hr)) {
        std::memcpy(indices.data(), indexBytes, indices.size() * sizeof(uint32_t));
        mesh->UnlockIndexBuffer();
    }
    DWORD rangeCount = 0;
    std::vector<D3DXATTRIBUTERANGE> ranges;
    // Asked twice: with a null table the call only gives the count, and the second call fills the
    // vector sized from it.
    if (SUCCEEDED(hr))
        hr = mesh->GetAttributeTable(nullptr, &rangeCount);
    if (SUCCEEDED(hr)) {
        ranges.resize(rangeCount);
        hr = mesh->GetAttributeTable(ranges.data(), &rangeCount);
    }
    // What is needed has been copied by now, so both objects go before the error check and neither
    // outcome needs its own release.
    release();
    if (FAILED(hr)) {
        *status = hr;
        return;
    }

    std::vector<ModelPart> parts(materialCount, ModelPart{});
    for (const D3DXATTRIBUTERANGE& range : ranges) {
        if (range.AttribId >= materialCount)
            continue;
        ModelPart& part = parts[range.AttribId];
        part.firstFace = static_cast<int32_t>(range.FaceStart);
        part.faceCount = static_cast<int32_t>(range.FaceCount);
        part.sourceId[0] = static_cast<int32_t>(range.AttribId);
        part.sourceId[1] = -1;
        part.sourceId[2] = -1;
        // If an id has several ranges, the first material is kept, so its counted pointer is not
        // overwritten. A failure stays in hr through later successes, so the build below is
        // skipped and the loop at the end still releases the materials made.
        if (records && !part.material)
            if (const HRESULT made = XFileMaterial(records[range.AttribId], &part.material); FAILED(made))
                hr = made;
    }
    if (SUCCEEDED(hr))
        BuildFromArrays(false, vertices.data(), normals.data(), vertexCount, indices.data(), faceCount, parts.data(),
                        materialCount, nullptr, status, 0, nullptr, 0, true);
    else
        *status = hr;
    // The model counted the materials it keeps.
    for (ModelPart& part : parts) {
        if (part.material)
            part.material->Release();
    }
}

// Settings, lights, source ids and the animation go onto the model before the split, because an
// in-place split rebuilds the model and carries over only what it finds there.
void Model_::BuildFromBlob(bool noSplit, const void* blob, uint32_t size, Animation_* animation, HRESULT* status)
{
    IDirect3DDevice8* device = GetPrimaryDevice();
    uint32_t partCount = 0, meshCount = 0, lightCount = 0;
    ID3DXMesh** meshes = nullptr;
    ModelLightRecord* lights = nullptr;
    std::vector<int32_t> sourceIds;
    float creaseAngle = 0.0f;
    uint8_t options[4] = {0, 1, 0, 1};
    float optionValue = 0.0f;
    uint8_t option = 0;
    const HRESULT hr = device ? ReadModelGeometryBlob(2, blob, size, D3DXMESH_MANAGED, device, &partCount, &meshes,
                                                      &meshCount, options, &optionValue, &lightCount, &lights, &option,
                                                      &sourceIds, &creaseAngle)
                              : E_FAIL;
    // The arrays the blob was read into go however the build ends, and the meshes with them until
    // AdoptMeshes takes them over.
    struct ReadArrays {
        ID3DXMesh** meshes;
        uint32_t meshCount;
        ModelLightRecord* lights;
        bool adopting = false;
        ~ReadArrays()
        {
            for (uint32_t i = 0; meshes && !adopting && i < meshCount; ++i)
                if (meshes[i])
                    meshes[i]->Release();
            FreeEngineArray(meshes);
            FreeEngineArray(lights);
        }
    } read{meshes, meshCount, lights};
    if (FAILED(hr)) {
        *status = hr;
        return;
    }
    // The blob supplies no adjacency, so each mesh is adopted with a null entry.
    std::vector<ID3DXBuffer*> adjacency(meshCount ? meshCount : 1, nullptr);
    // Set before the call because AdoptMeshes releases the meshes itself when it fails; from here
    // the destructor frees only the arrays.
    read.adopting = true;
    if (!AdoptMeshes(meshes, adjacency.data(), meshCount, partCount, true, status))
        return;
    std::memcpy(m_blobOptions, options, sizeof m_blobOptions);
    m_blobOptionValue = optionValue;
    m_blobOption = option;
    if (lightCount && lights) {
        // Copied because the two arrays are freed differently: the blob's by FreeEngineArray, the
        // model's by delete[].
        m_lights = new ModelLightRecord[lightCount];
        std::memcpy(m_lights, lights, sizeof(ModelLightRecord) * lightCount);
        m_lightCount = lightCount;
    }
    for (uint32_t k = 0; k < m_partCount; ++k) {
        for (int j = 0; j < 3; ++j) {
            // The ids form a flat list with three per part, so part 2 has entries 6 to 8. Entries
            // beyond the list's end become -1.
            const size_t at = size_t(k) * 3 + size_t(j);
            m_parts[k].sourceId[j] = at < sourceIds.size() ? sourceIds[at] : -1;
        }
    }
    SetAnimation(animation);
    ComputeBounds();
    *status = S_OK;
    // A stored angle of 0 leaves the vertices as they were read, and one out of range gives the
    // default crease angle.
    if (!noSplit)
        SplitByCreaseAngle(creaseAngle, nullptr);
    m_noSplit = noSplit ? 1 : 0;
}
