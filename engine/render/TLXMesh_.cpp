/*
 * Turns a D3DX mesh into one that can be drawn part by part, and binds its buffers to the device.
 * CreateFromMesh labels the faces with part ids, cleans and sorts the mesh, then hands it to the
 * constructor, which caches the attribute table, the buffers and the device. When drawing,
 * FindAttributeRange gives the faces of a part and BindStreams sets the vertices and indices they
 * refer to. Both rely on the cached members, so the mesh must be in its final order before it is
 * wrapped.
 */
#include "engine/render/TLXMesh_.h"

#include "d3dx8/MeshUtilities.h"
#include "engine/render/Model_.h"

#include <algorithm>
#include <cstring>
#include <new>

// Adds no reference to the mesh, while the buffers and the device fetched from it each arrive with
// a reference of their own. A table that cannot be allocated or read leaves m_attributeCount at 0,
// which CreateFromMesh checks afterwards.
TLXMesh_::TLXMesh_(ID3DXMesh* mesh, uint32_t attributeBase)
    : m_refCount(1),
      m_mesh(mesh),
      m_attributes(nullptr),
      m_attributeCount(0),
      m_vertexBuffer(nullptr),
      m_currentVertexBuffer(nullptr),
      m_flippedVertexBuffer(nullptr),
      m_currentFlipped(nullptr),
      m_indexBuffer(nullptr),
      m_device(nullptr),
      m_vertexSize(0),
      m_attributeBase(attributeBase),
      m_reserved(0)
{
    if (!mesh)
        return;
    DWORD count = 0;
    if (SUCCEEDED(mesh->GetAttributeTable(nullptr, &count)) && count) {
        m_attributes = new (std::nothrow) D3DXATTRIBUTERANGE[count];
        if (m_attributes && SUCCEEDED(mesh->GetAttributeTable(m_attributes, &count)))
            m_attributeCount = count;
    }
    mesh->GetIndexBuffer(&m_indexBuffer);
    mesh->GetVertexBuffer(&m_vertexBuffer);
    mesh->GetDevice(&m_device);
    m_vertexSize = D3DXGetFVFVertexSize(mesh->GetFVF());
    // Must follow GetVertexBuffer, because it copies the pointer stored there.
    UseOwnVertices();
}

// Releases what the object owns. The current buffer is only borrowed from the own or a group's
// buffer, so releasing it here as well would drop a reference twice.
TLXMesh_::~TLXMesh_()
{
    if (m_indexBuffer)
        m_indexBuffer->Release();
    if (m_vertexBuffer)
        m_vertexBuffer->Release();
    if (m_flippedVertexBuffer)
        m_flippedVertexBuffer->Release();
    for (auto& pair : m_groupBuffers) {
        if (pair.first)
            pair.first->Release();
        if (pair.second)
            pair.second->Release();
    }
    if (m_mesh)
        m_mesh->Release();
    if (m_device)
        m_device->Release();
    delete[] m_attributes;
}

long TLXMesh_::Release()
{
    // The count is kept in a local because the member is gone once the object has deleted itself.
    const long left = --m_refCount;
    if (left <= 0)
        delete this;
    return left;
}

// The steps build on each other: part ids, adjacency, normals, cleaning, sorting, wrapping.
// Running out of memory ends the work, while any other failure of a step only skips its result and
// goes on with the mesh as it stands.
HRESULT TLXMesh_::CreateFromMesh(ID3DXMesh* mesh, ID3DXBuffer** adjacency, bool computeNormals,
                                 const ModelPart* parts, uint32_t partCount, uint32_t attributeBase,
                                 TLXMesh_** out, bool fullOptimize)
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    if (!mesh)
        return E_INVALIDARG;
    const DWORD faces = mesh->GetNumFaces();

    // The ids must be written before the optimise step, which sorts the faces by them and builds
    // the attribute table from them. With attributeBase 10, part k = 2 with firstFace 6 and
    // faceCount 4 puts id 12 on faces 6 to 9.
    if (parts && partCount) {
        DWORD* attributes = nullptr;
        if (SUCCEEDED(mesh->LockAttributeBuffer(0, &attributes))) {
            for (uint32_t k = 0; k < partCount; ++k) {
                const ModelPart& part = parts[k];
                if (part.firstFace < 0 || part.faceCount <= 0)
                    continue;
                const DWORD first = static_cast<DWORD>(part.firstFace);
                // Part ranges were checked against the mesh by the builder; stay inside anyway.
                for (DWORD f = first; f < faces && f - first < static_cast<DWORD>(part.faceCount); ++f)
                    attributes[f] = attributeBase + k;
            }
            mesh->UnlockAttributeBuffer();
        }
    }

    ID3DXBuffer* ownAdjacency = nullptr;
    // The steps below work through this slot, so a caller's buffer is replaced in place and a
    // local one is released at the end.
    ID3DXBuffer** adjacencySlot = adjacency ? adjacency : &ownAdjacency;
    // A step that memory did not suffice for would leave another mesh than asked for: the mesh
    // (handed over by the caller) goes, and so does the failure.
    auto outOfMemory = [&] {
        mesh->Release();
        if (ownAdjacency)
            ownAdjacency->Release();
        return E_OUTOFMEMORY;
    };
    if (!*adjacencySlot) {
        ID3DXBuffer* made = nullptr;
        // Adjacency holds three entries per face, one for each edge's neighbour.
        HRESULT hr = D3DXCreateBuffer(faces * 3 * sizeof(DWORD), &made);
        if (SUCCEEDED(hr)) {
            hr = mesh->GenerateAdjacency(0.0f, static_cast<DWORD*>(made->GetBufferPointer()));
            if (SUCCEEDED(hr))
                *adjacencySlot = made;
            else
                made->Release();
        }
        // After any other failure the slot stays empty, and cleaning and sorting are skipped.
        if (hr == E_OUTOFMEMORY)
            return outOfMemory();
    }

    // Normals are computed without adjacency, so vertices that share a position but not an index
    // keep separate normals.
    if (computeNormals && D3DXComputeNormals(mesh, nullptr) == E_OUTOFMEMORY)
        return outOfMemory();

    if (*adjacencySlot) {
        ID3DXBuffer* cleanAdjacency = nullptr;
        ID3DXMesh* cleaned = nullptr;
        HRESULT hr = D3DXCreateBuffer(faces * 3 * sizeof(DWORD), &cleanAdjacency);
        if (SUCCEEDED(hr)) {
            const DWORD* in = static_cast<const DWORD*>((*adjacencySlot)->GetBufferPointer());
            DWORD* cleanOut = static_cast<DWORD*>(cleanAdjacency->GetBufferPointer());
            hr = D3DXCleanMesh(mesh, in, &cleaned, cleanOut);
            if (SUCCEEDED(hr)) {
                // The cleaned mesh and its adjacency replace the old pair together, since the
                // optimise step reads one by the face order of the other.
                mesh->Release();
                mesh = cleaned;
                (*adjacencySlot)->Release();
                *adjacencySlot = cleanAdjacency;
                // The slot owns the buffer now; clearing the local keeps the release below from
                // freeing it.
                cleanAdjacency = nullptr;
            }
            if (cleanAdjacency)
                cleanAdjacency->Release();
        }
        if (hr == E_OUTOFMEMORY)
            return outOfMemory();

        // Sorting gathers the faces of each id into one range, so a part can be drawn with a
        // single call.
        DWORD flags = D3DXMESHOPT_ATTRSORT;
        if (fullOptimize)
            flags |= D3DXMESHOPT_COMPACT | D3DXMESHOPT_VERTEXCACHE;
        ID3DXBuffer* optimizedAdjacency = nullptr;
        hr = D3DXCreateBuffer(mesh->GetNumFaces() * 3 * sizeof(DWORD), &optimizedAdjacency);
        if (SUCCEEDED(hr)) {
            hr = mesh->OptimizeInplace(flags, static_cast<const DWORD*>((*adjacencySlot)->GetBufferPointer()),
                                       static_cast<DWORD*>(optimizedAdjacency->GetBufferPointer()), nullptr, nullptr);
            if (SUCCEEDED(hr)) {
                (*adjacencySlot)->Release();
                *adjacencySlot = optimizedAdjacency;
            } else {
                optimizedAdjacency->Release();
            }
        }
        if (hr == E_OUTOFMEMORY)
            return outOfMemory();
    }
    if (ownAdjacency)
        ownAdjacency->Release();

    // The number of ranges is asked for separately, so that a table the constructor failed to
    // cache shows up as a differing count.
    DWORD ranges = 0;
    if (FAILED(mesh->GetAttributeTable(nullptr, &ranges)))
        ranges = 0;
    TLXMesh_* wrapper = new (std::nothrow) TLXMesh_(mesh, attributeBase);
    if (!wrapper) {
        // Without a wrapper the mesh reference is still held here; further down, releasing the
        // wrapper releases the mesh too.
        mesh->Release();
        return E_OUTOFMEMORY;
    }
    // Without its attribute table the mesh would draw none of its parts.
    if (wrapper->m_attributeCount != ranges) {
        wrapper->Release();
        return E_OUTOFMEMORY;
    }
    *out = wrapper;
    return S_OK;
}

// Tries the likely place first, then a binary search, then a scan. With base 4 and no faces in
// part 5, the table holds ids 4 and 6: part 6 misses at index 2 and the search finds it at entry
// 1, while part 5 fails all three and gives null.
const D3DXATTRIBUTERANGE* TLXMesh_::FindAttributeRange(uint32_t part) const
{
    auto matches = [part](const D3DXATTRIBUTERANGE& range) { return range.AttribId == part && range.FaceCount > 0; };
    // Parts without faces have no range: the entry at the part's place in the table is only the
    // part's own when no part before it lacks faces. The table is sorted by id; searched otherwise.
    const uint32_t index = part - m_attributeBase;
    if (part >= m_attributeBase && index < m_attributeCount && matches(m_attributes[index]))
        return &m_attributes[index];
    const D3DXATTRIBUTERANGE* begin = m_attributes;
    const D3DXATTRIBUTERANGE* end = begin + m_attributeCount;
    const D3DXATTRIBUTERANGE* found = std::lower_bound(
        begin, end, part, [](const D3DXATTRIBUTERANGE& range, uint32_t id) { return range.AttribId < id; });
    if (found != end && matches(*found))
        return found;
    // Still finds a range when the table is unsorted or when the first entry with this id has no
    // faces.
    const D3DXATTRIBUTERANGE* scanned = std::find_if(begin, end, matches);
    return scanned != end ? scanned : nullptr;
}

void TLXMesh_::BindStreams(bool flipped)
{
    if (!m_device)
        return;
    IDirect3DVertexBuffer8* buffer = CurrentVertexBuffer();
    // The slot goes with the current buffer, so stretched vertices get a flipped copy of their
    // own.
    IDirect3DVertexBuffer8** flippedSlot = m_currentFlipped ? m_currentFlipped : &m_flippedVertexBuffer;
    const DWORD fvf = m_mesh ? m_mesh->GetFVF() : 0;
    // Only with a plain XYZ position does the normal start right after three floats, at byte 12.
    // Other formats get no copy and are drawn with the unflipped buffer.
    if (flipped && !*flippedSlot && buffer && (fvf & D3DFVF_NORMAL) && (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZ) {
        const UINT size = m_mesh->GetNumVertices() * m_vertexSize;
        IDirect3DVertexBuffer8* copy = nullptr;
        BYTE* source = nullptr;
        BYTE* target = nullptr;
        if (SUCCEEDED(m_device->CreateVertexBuffer(size, 0, fvf, D3DPOOL_MANAGED, &copy))) {
            if (SUCCEEDED(buffer->Lock(0, 0, &source, D3DLOCK_READONLY))) {
                if (SUCCEEDED(copy->Lock(0, 0, &target, 0))) {
                    // The whole vertices are copied once and then only the normals are changed.
                    // Later changes to the source buffer do not reach a copy that already exists.
                    std::memcpy(target, source, size);
                    for (UINT v = 0; v < m_mesh->GetNumVertices(); ++v) {
                        float normal[3];
                        BYTE* at = target + size_t(v) * m_vertexSize + 3 * sizeof(float);
                        std::memcpy(normal, at, sizeof normal);
                        for (float& n : normal)
                            n = -n;
                        std::memcpy(at, normal, sizeof normal);
                    }
                    copy->Unlock();
                    *flippedSlot = copy;
                    // Ownership has passed to the slot. If a lock failed, the copy is released
                    // below, the slot stays empty and the next flipped call tries again.
                    copy = nullptr;
                }
                buffer->Unlock();
            }
            if (copy)
                copy->Release();
        }
    }
    if (flipped && *flippedSlot)
        buffer = *flippedSlot;
    m_device->SetStreamSource(0, buffer, m_vertexSize);
    m_device->SetIndices(m_indexBuffer, 0);
}
