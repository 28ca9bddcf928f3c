/*
 * Loads a .x file into a D3DX mesh: the bytes are parsed into a document, the document is built
 * into plain arrays, and those are copied into a newly created mesh that is then sorted by
 * material. The file-name version reads the whole file and goes through the in-memory one, so both
 * share one path. Results are collected in locals and handed to the caller only after the last
 * step has succeeded; a failure on the way releases what was made.
 */
#include "d3dx8/XFileReader.h"

#include "d3dx8/MeshTopology.h"
#include "d3dx8/VertexFormat.h"
#include "d3dx8/XFileMeshBuilder.h"
#include "d3dx8/XFileParser.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <vector>

namespace {

// Packs everything into one buffer: first the array of D3DXMATERIAL records, then the texture
// names with their terminators. The name pointers lead into this same buffer, so they hold only as
// long as the caller keeps it.
HRESULT materialBuffer(const d3dx8::XMeshData& data, LPD3DXBUFFER* out)
{
    // This sum must match what the loop below writes. Two materials, one of them with the texture
    // "a.bmp", need two records plus 6 bytes.
    size_t bytes = data.materials.size() * sizeof(D3DXMATERIAL);
    for (const d3dx8::XMaterialData& material : data.materials)
        if (!material.textureFilename.empty())
            bytes += material.textureFilename.size() + 1;
    HRESULT hr = D3DXCreateBuffer(static_cast<DWORD>(bytes), out);
    if (FAILED(hr))
        return hr;
    BYTE* base = static_cast<BYTE*>((*out)->GetBufferPointer());
    char* names = reinterpret_cast<char*>(base + data.materials.size() * sizeof(D3DXMATERIAL));
    for (size_t i = 0; i < data.materials.size(); ++i) {
        const d3dx8::XMaterialData& source = data.materials[i];
        D3DXMATERIAL material{};
        material.MatD3D.Diffuse = {source.diffuse[0], source.diffuse[1], source.diffuse[2], source.diffuse[3]};
        // The source has three components for specular and emissive, so the fourth is set to 1.
        material.MatD3D.Specular = {source.specular[0], source.specular[1], source.specular[2], 1.0f};
        material.MatD3D.Emissive = {source.emissive[0], source.emissive[1], source.emissive[2], 1.0f};
        material.MatD3D.Power = source.power;
        // Without a texture the pointer stays null from the zero initialisation, and no name bytes
        // were reserved.
        if (!source.textureFilename.empty()) {
            std::memcpy(names, source.textureFilename.c_str(), source.textureFilename.size() + 1);
            material.pTextureFilename = names;
            names += source.textureFilename.size() + 1;
        }
        std::memcpy(base + i * sizeof(D3DXMATERIAL), &material, sizeof(D3DXMATERIAL));
    }
    return S_OK;
}

// Copies the arrays into the mesh's vertex, index and attribute buffers, one lock at a time. A
// failed lock returns at once with the mesh partly filled; the caller then releases it.
HRESULT fillMesh(const d3dx8::XMeshData& data, ID3DXMesh* mesh)
{
    // Offsets come from the mesh's own format. The caller derived that format from the has flags,
    // so an array is read only where the data provides it.
    const d3dx8::VertexLayout layout = d3dx8::DescribeVertexFormat(mesh->GetFVF());
    BYTE* vertices = nullptr;
    HRESULT hr = mesh->LockVertexBuffer(0, &vertices);
    if (FAILED(hr))
        return hr;
    for (size_t v = 0; v < data.vertexCount(); ++v) {
        BYTE* vertex = vertices + v * layout.size;
        std::memcpy(vertex, &data.positions[v * 3], 12);
        if (layout.normal >= 0)
            std::memcpy(vertex + layout.normal, &data.normals[v * 3], 12);
        if (layout.diffuse >= 0)
            std::memcpy(vertex + layout.diffuse, &data.colors[v], 4);
        // Two floats, 8 bytes, go into the first texture-coordinate set.
        if (layout.texCount > 0)
            std::memcpy(vertex + layout.texOffset[0], &data.texCoords[v * 2], 8);
    }
    mesh->UnlockVertexBuffer();
    BYTE* indices = nullptr;
    hr = mesh->LockIndexBuffer(0, &indices);
    if (FAILED(hr))
        return hr;
    // The index width is asked of the mesh, since the caller may have added D3DXMESH_32BIT to the
    // options.
    const bool wide = (mesh->GetOptions() & D3DXMESH_32BIT) != 0;
    for (size_t i = 0; i < data.indices.size(); ++i) {
        if (wide) {
            std::memcpy(indices + i * 4, &data.indices[i], 4);
        } else {
            // Loses nothing: a mesh with 16-bit indices has at most 65535 vertices, so its highest
            // index is 65534.
            const uint16_t value = static_cast<uint16_t>(data.indices[i]);
            std::memcpy(indices + i * 2, &value, 2);
        }
    }
    mesh->UnlockIndexBuffer();
    DWORD* attributes = nullptr;
    hr = mesh->LockAttributeBuffer(0, &attributes);
    if (FAILED(hr))
        return hr;
    // One 32-bit material index per face, the same width on both sides, so the array is copied
    // whole.
    std::memcpy(attributes, data.attributes.data(), data.attributes.size() * sizeof(DWORD));
    return mesh->UnlockAttributeBuffer();
}

}  // namespace

HRESULT D3DXLoadMeshFromXInMemory(const void* memory, DWORD sizeOfMemory, DWORD options, LPDIRECT3DDEVICE8 device,
                                  LPD3DXBUFFER* adjacency, LPD3DXBUFFER* materials, DWORD* numMaterials,
                                  LPD3DXMESH* mesh)
{
    // Same work, with the reason for a refusal dropped.
    return d3dx8::LoadMeshFromXInMemory(memory, sizeOfMemory, options, device, adjacency, materials, numMaterials, mesh,
                                        nullptr);
}

HRESULT d3dx8::LoadMeshFromXInMemory(const void* memory, DWORD sizeOfMemory, DWORD options, LPDIRECT3DDEVICE8 device,
                                     LPD3DXBUFFER* adjacency, LPD3DXBUFFER* materials, DWORD* numMaterials,
                                     LPD3DXMESH* mesh, XFileFailure* failure)
{
    // The outputs are cleared before any check, so a failed call leaves no old pointer or count
    // behind. Only mesh is required; the other outputs may be null.
    if (failure)
        *failure = XFileFailure();
    if (adjacency)
        *adjacency = nullptr;
    if (materials)
        *materials = nullptr;
    if (numMaterials)
        *numMaterials = 0;
    if (!mesh)
        return D3DERR_INVALIDCALL;
    *mesh = nullptr;
    if (!memory || !device)
        return D3DERR_INVALIDCALL;

    // Memory that runs short while the file is read is answered as such; the mesh is made only
    // once what it is filled with is had.
    d3dx8::XMeshData data;
    std::vector<DWORD> faceAdjacency;
    try {
        // The document lives only inside this block. The mesh data owns its arrays and strings, so
        // nothing refers to the document or the caller's memory afterwards.
        d3dx8::XDocument document;
        if (d3dx8::ParseXFile(static_cast<const uint8_t*>(memory), sizeOfMemory, document, failure) !=
            d3dx8::XParseResult::Ok)
            return D3DXERR_INVALIDDATA;
        switch (d3dx8::BuildXMesh(document, data, failure)) {
        case d3dx8::XMeshResult::Ok:
            break;
        case d3dx8::XMeshResult::NoMesh:
            return D3DXERR_LOADEDMESHHASNODATA;
        case d3dx8::XMeshResult::InvalidData:
            return D3DXERR_INVALIDDATA;
        }
        // Three entries per face, one for each edge, reserved here so that running short is
        // noticed before a mesh exists.
        faceAdjacency.resize(data.faceCount() * 3);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // Each mesh of a file may be small while all of them together are not.
    if (data.vertexCount() > 0xFFFF)
        options |= D3DXMESH_32BIT;

    // The format grows with what the file provides: positions and normals alone give 24 bytes per
    // vertex, and a colour adds 4.
    DWORD fvf = D3DFVF_XYZ;
    if (data.hasNormals)
        fvf |= D3DFVF_NORMAL;
    if (data.hasColors)
        fvf |= D3DFVF_DIFFUSE;
    if (data.hasTexCoords)
        fvf |= D3DFVF_TEX1;
    ID3DXMesh* created = nullptr;
    // Once this succeeds the mesh is owned here, and later failures must reach the shared cleanup
    // below instead of returning directly.
    HRESULT hr = D3DXCreateMeshFVF(static_cast<DWORD>(data.faceCount()), static_cast<DWORD>(data.vertexCount()), options,
                                   fvf, device, &created);
    if (FAILED(hr))
        return hr;
    hr = fillMesh(data, created);
    // Adjacency joins the split copies of one file vertex; sorting by attribute gives the table.
    if (SUCCEEDED(hr)) {
        // Caught here and turned into a result code, because an exception leaving the function
        // would skip the release of the mesh.
        try {
            d3dx8::AdjacencyFromPointReps(data.indices.data(), data.faceCount(), data.pointReps.data(),
                                          faceAdjacency.data());
        } catch (const std::bad_alloc&) {
            hr = E_OUTOFMEMORY;
        }
    }
    // Sorting moves faces, so the adjacency goes in and comes back through the same array to match
    // the new order. It is therefore copied out for the caller only after this step.
    if (SUCCEEDED(hr))
        hr = created->OptimizeInplace(D3DXMESHOPT_ATTRSORT, faceAdjacency.data(), faceAdjacency.data(), nullptr,
                                      nullptr);
    LPD3DXBUFFER adjacencyBuffer = nullptr;
    LPD3DXBUFFER materialList = nullptr;
    if (SUCCEEDED(hr) && adjacency) {
        hr = D3DXCreateBuffer(static_cast<DWORD>(faceAdjacency.size() * sizeof(DWORD)), &adjacencyBuffer);
        if (SUCCEEDED(hr))
            std::memcpy(adjacencyBuffer->GetBufferPointer(), faceAdjacency.data(), faceAdjacency.size() * sizeof(DWORD));
    }
    if (SUCCEEDED(hr) && materials)
        hr = materialBuffer(data, &materialList);
    // The material list needs no release here: it is the last step, and materialBuffer fails only
    // when its buffer could not be created.
    if (FAILED(hr)) {
        if (adjacencyBuffer)
            adjacencyBuffer->Release();
        created->Release();
        return hr;
    }
    // From here the caller owns the references and has to release them.
    if (adjacency)
        *adjacency = adjacencyBuffer;
    if (materials)
        *materials = materialList;
    if (numMaterials)
        *numMaterials = static_cast<DWORD>(data.materials.size());
    *mesh = created;
    return S_OK;
}

HRESULT D3DXLoadMeshFromX(const char* filename, DWORD options, LPDIRECT3DDEVICE8 device, LPD3DXBUFFER* adjacency,
                          LPD3DXBUFFER* materials, DWORD* numMaterials, LPD3DXMESH* mesh)
{
    if (!filename)
        return D3DERR_INVALIDCALL;
    // Binary mode keeps the bytes as stored; translated line ends would damage binary and
    // compressed bodies.
    std::ifstream file(filename, std::ios::binary);
    if (!file)
        return D3DERR_NOTFOUND;
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The size is passed on as a 32-bit DWORD, so a larger file is refused rather than cut to its
    // low bits.
    if (bytes.size() > 0xFFFFFFFFu)
        return D3DXERR_INVALIDDATA;
    // The byte vector ends with this call, which is fine because the finished mesh and buffers
    // hold copies.
    return D3DXLoadMeshFromXInMemory(bytes.data(), static_cast<DWORD>(bytes.size()), options, device, adjacency,
                                     materials, numMaterials, mesh);
}
