/*
 * Implements indexed triangle meshes on Direct3D 8 buffers. D3DXCreateMeshFVF goes through
 * Mesh::create, which checks the sizes and makes both buffers; each face also carries an attribute
 * id. Cloning, adjacency and optimisation read the indices into 32-bit scratch arrays and work
 * there, and new contents go back through the write helpers. Optimize clones the mesh and reorders
 * the clone in place. The attribute table describes the current face order, so it is rebuilt or
 * dropped when that order or the ids may change, and DrawSubset copes with either state.
 */
#include "d3dx8/D3DXMesh.h"

#include "com/ComObject.h"
#include "d3dx8/AnswerOutOfMemory.h"
#include "d3dx8/MeshOptimizer.h"
#include "d3dx8/MeshTopology.h"
#include "d3dx8/VertexFormat.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace {

using d3dx8::VertexLayout;

// Turns mesh creation options into the usage and pool of one buffer. Write-only, dynamic, software
// processing and pool are chosen separately for vertices and indices; the clipping and
// primitive-kind bits apply to both buffers.
void bufferPlacement(DWORD options, bool index, DWORD& usage, D3DPOOL& pool)
{
    const int shift = index ? 4 : 0;  // the index-buffer bits sit four bits above the vertex-buffer bits
    usage = 0;
    // For example, D3DXMESH_VB_WRITEONLY (0x040) shifted by four is 0x400, which is
    // D3DXMESH_IB_WRITEONLY.
    if (options & (D3DXMESH_VB_WRITEONLY << shift))
        usage |= D3DUSAGE_WRITEONLY;
    if (options & (D3DXMESH_VB_DYNAMIC << shift))
        usage |= D3DUSAGE_DYNAMIC;
    // These two bits do not follow the shift of four: they are 0x8000 and 0x10000, one bit apart,
    // so each is named.
    if (options & (index ? D3DXMESH_IB_SOFTWAREPROCESSING : D3DXMESH_VB_SOFTWAREPROCESSING))
        usage |= D3DUSAGE_SOFTWAREPROCESSING;
    if (options & D3DXMESH_DONOTCLIP)
        usage |= D3DUSAGE_DONOTCLIP;
    if (options & D3DXMESH_POINTS)
        usage |= D3DUSAGE_POINTS;
    if (options & D3DXMESH_RTPATCHES)
        usage |= D3DUSAGE_RTPATCHES;
    if (options & D3DXMESH_NPATCHES)
        usage |= D3DUSAGE_NPATCHES;
    // System memory wins when both pool bits are set; with neither, the buffer goes to the default
    // pool.
    if (options & (D3DXMESH_VB_SYSTEMMEM << shift))
        pool = D3DPOOL_SYSTEMMEM;
    else if (options & (D3DXMESH_VB_MANAGED << shift))
        pool = D3DPOOL_MANAGED;
    else
        pool = D3DPOOL_DEFAULT;
}

// Shared by create and optimizeInplace, so that a vertex buffer replaced after optimisation gets
// the same usage and pool as the first one.
HRESULT createVertexBuffer(IDirect3DDevice8* device, DWORD options, DWORD fvf, UINT bytes,
                           IDirect3DVertexBuffer8** out)
{
    DWORD usage = 0;
    D3DPOOL pool = D3DPOOL_DEFAULT;
    bufferPlacement(options, false, usage, pool);
    return device->CreateVertexBuffer(bytes, usage, fvf, pool, out);
}

// The mesh object behind both interfaces. Its constructor is private, so instances come from
// create. The face count is fixed for life, while the vertex count and the vertex buffer can be
// replaced by optimizeInplace.
class Mesh final : public korvelin::com::ComObject<ID3DXMesh, IID_ID3DXBaseMesh, IID_ID3DXMesh> {
public:
    // Checks everything that can be checked before allocating, then builds the mesh in stages. On
    // failure *out stays null and the half-made mesh is released. The attribute ids of a new mesh
    // are 0; vertices and indices are for the caller to fill.
    static HRESULT create(DWORD faces, DWORD vertices, DWORD options, DWORD fvf, IDirect3DDevice8* device, Mesh** out)
    {
        *out = nullptr;
        if (!device || faces == 0 || vertices == 0)
            return D3DERR_INVALIDCALL;
        const VertexLayout layout = d3dx8::DescribeVertexFormat(fvf);
        if (!layout.valid || layout.size == 0)
            return D3DERR_INVALIDCALL;
        const bool wide = (options & D3DXMESH_32BIT) != 0;
        // With 16-bit indices at most 65535 vertices are accepted, so the highest index is 65534
        // and 0xFFFF is never needed.
        if (!wide && vertices > 0xFFFF)
            return D3DERR_INVALIDCALL;
        // Computed in 64 bits because the product can pass the range of UINT: 200,000,000 vertices
        // of 32 bytes are 6,400,000,000 bytes, which would wrap to a small size in 32 bits.
        const uint64_t vertexBytes = static_cast<uint64_t>(vertices) * layout.size;
        const uint64_t indexBytes = static_cast<uint64_t>(faces) * 3 * (wide ? 4 : 2);
        if (vertexBytes > std::numeric_limits<UINT>::max() || indexBytes > std::numeric_limits<UINT>::max())
            return D3DERR_INVALIDCALL;
        Mesh* mesh = new (std::nothrow) Mesh(device, options, fvf, layout, faces, vertices);
        if (!mesh)
            return E_OUTOFMEMORY;
        // The nothrow new covers only the object itself; the attribute array allocates on its own
        // and can still throw, so it gets its own handler.
        try {
            mesh->attributes_.assign(faces, 0);
        } catch (const std::bad_alloc&) {
            mesh->Release();
            return E_OUTOFMEMORY;
        }
        HRESULT hr = createVertexBuffer(device, options, fvf, static_cast<UINT>(vertexBytes), &mesh->vertexBuffer_);
        if (SUCCEEDED(hr)) {
            DWORD usage = 0;
            D3DPOOL pool = D3DPOOL_DEFAULT;
            bufferPlacement(options, true, usage, pool);
            hr = device->CreateIndexBuffer(static_cast<UINT>(indexBytes), usage, wide ? D3DFMT_INDEX32 : D3DFMT_INDEX16,
                                           pool, &mesh->indexBuffer_);
        }
        if (FAILED(hr)) {
            // Release also works for a mesh with one buffer or none, as the destructor tests each
            // pointer.
            mesh->Release();
            return hr;
        }
        *out = mesh;
        return S_OK;
    }

    // ID3DXBaseMesh
    HRESULT DrawSubset(DWORD attribId) override
    {
        // Binds the mesh's stream, indices and FVF and leaves them set on the device afterwards.
        // Materials, textures and transforms are up to the caller.
        HRESULT hr = device_->SetStreamSource(0, vertexBuffer_, layout_.size);
        if (SUCCEEDED(hr))
            hr = device_->SetIndices(indexBuffer_, 0);
        if (SUCCEEDED(hr))
            hr = device_->SetVertexShader(fvf_);
        if (FAILED(hr))
            return hr;
        // An id that is not in the table draws nothing and still succeeds. The loop does not stop
        // at the first match, because attributeTable opens a new range wherever the id changes, so
        // an id may occur more than once.
        if (!table_.empty()) {
            for (const D3DXATTRIBUTERANGE& range : table_)
                if (range.AttribId == attribId && range.FaceCount > 0) {
                    hr = device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, range.VertexStart, range.VertexCount,
                                                       range.FaceStart * 3, range.FaceCount);
                    if (FAILED(hr))
                        return hr;
                }
            return S_OK;
        }
        // Without a table, draw each run of faces that carries the id.
        DWORD face = 0;
        // For the ids {0, 0, 1, 0} and attribId 0 this draws faces 0 and 1 from index 0, then face
        // 3 from index 9. The whole vertex range is passed, as no table says which part a run
        // uses.
        while (face < faces_) {
            if (attributes_[face] != attribId) {
                ++face;
                continue;
            }
            DWORD end = face;
            while (end < faces_ && attributes_[end] == attribId)
                ++end;
            hr = device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, vertices_, face * 3, end - face);
            if (FAILED(hr))
                return hr;
            face = end;
        }
        return S_OK;
    }

    DWORD GetNumFaces() override { return faces_; }
    DWORD GetNumVertices() override { return vertices_; }
    DWORD GetFVF() override { return fvf_; }
    DWORD GetOptions() override { return options_; }

    HRESULT GetDevice(LPDIRECT3DDEVICE8* device) override
    {
        if (!device)
            return D3DERR_INVALIDCALL;
        // The caller gets a reference of its own and has to release it.
        device_->AddRef();
        *device = device_;
        return S_OK;
    }

    // Copies the mesh into new buffers, possibly with another vertex format, index width or
    // device. The face and vertex order stay the same, so indices, attribute ids and table carry
    // over unchanged.
    HRESULT CloneMeshFVF(DWORD options, DWORD fvf, LPDIRECT3DDEVICE8 device, LPD3DXMESH* cloneMesh) override
    {
        if (!cloneMesh)
            return D3DERR_INVALIDCALL;
        *cloneMesh = nullptr;
        return d3dx8::AnswerOutOfMemory([&]() -> HRESULT {
            std::vector<uint32_t> indices;
            std::vector<BYTE> vertexBytes;
            HRESULT hr = readIndices(indices);
            if (SUCCEEDED(hr))
                hr = readVertices(vertexBytes);
            if (FAILED(hr))
                return hr;
            if (!(options & D3DXMESH_32BIT) && vertices_ > 0xFFFF)
                return D3DERR_INVALIDCALL;
            // The clone's buffers are made before the scratch copy, as the copy is let go on the way
            // out and the buffers stay: made the other way round, every clone of a load left its
            // scratch as a hole below buffers on fresh pages. A failure after the clone is made
            // (also memory that runs short) lets it go.
            Mesh* made = nullptr;
            // A null device means the clone lives on this mesh's device.
            hr = create(faces_, vertices_, options, fvf, device ? device : device_, &made);
            if (FAILED(hr))
                return hr;
            struct Releaser {
                void operator()(Mesh* mesh) const { mesh->Release(); }
            };
            // From here on each early return, and an exception from an allocation, releases the
            // clone; clone.release() at the end gives it to the caller.
            std::unique_ptr<Mesh, Releaser> clone(made);
            // Source and clone each use their own stride: with 12-byte source and 24-byte clone
            // vertices, vertex 3 is read at byte 36 and written at byte 72.
            std::vector<BYTE> converted(static_cast<size_t>(vertices_) * clone->layout_.size);
            for (DWORD v = 0; v < vertices_; ++v)
                d3dx8::ConvertVertex(layout_, vertexBytes.data() + static_cast<size_t>(v) * layout_.size,
                                     clone->layout_, converted.data() + static_cast<size_t>(v) * clone->layout_.size);
            hr = clone->writeVertices(converted);
            if (SUCCEEDED(hr))
                hr = clone->writeIndices(indices);
            if (FAILED(hr))
                return hr;
            // Into the room the clone's attributes already have.
            clone->attributes_ = attributes_;
            // Still valid for the clone, since it has the same faces and vertices in the same
            // order.
            clone->table_ = table_;
            *cloneMesh = clone.release();
            return S_OK;
        });
    }

    HRESULT GetVertexBuffer(LPDIRECT3DVERTEXBUFFER8* vertexBuffer) override
    {
        if (!vertexBuffer)
            return D3DERR_INVALIDCALL;
        // This reference keeps the buffer alive but not current: when optimizeInplace changes the
        // vertex count, the mesh moves to another buffer and the caller still holds the old one.
        vertexBuffer_->AddRef();
        *vertexBuffer = vertexBuffer_;
        return S_OK;
    }

    HRESULT GetIndexBuffer(LPDIRECT3DINDEXBUFFER8* indexBuffer) override
    {
        if (!indexBuffer)
            return D3DERR_INVALIDCALL;
        indexBuffer_->AddRef();
        *indexBuffer = indexBuffer_;
        return S_OK;
    }

    HRESULT LockVertexBuffer(DWORD flags, BYTE** data) override
    {
        if (!data)
            return D3DERR_INVALIDCALL;
        // Offset 0 and size 0 lock the whole buffer; each successful lock needs its unlock before
        // the mesh is drawn or read again.
        return vertexBuffer_->Lock(0, 0, data, flags);
    }
    HRESULT UnlockVertexBuffer() override { return vertexBuffer_->Unlock(); }

    HRESULT LockIndexBuffer(DWORD flags, BYTE** data) override
    {
        if (!data)
            return D3DERR_INVALIDCALL;
        return indexBuffer_->Lock(0, 0, data, flags);
    }
    HRESULT UnlockIndexBuffer() override { return indexBuffer_->Unlock(); }

    // Meant for two calls: first with a null attribTable to learn the count, then with an array
    // that has room for that many entries. The incoming value of attribTableSize is not read. A
    // count of 0 means that the mesh has no table.
    HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* attribTable, DWORD* attribTableSize) override
    {
        if (!attribTableSize)
            return D3DERR_INVALIDCALL;
        if (attribTable)
            std::copy(table_.begin(), table_.end(), attribTable);
        *attribTableSize = static_cast<DWORD>(table_.size());
        return S_OK;
    }

    HRESULT ConvertPointRepsToAdjacency(const DWORD* pointReps, DWORD* adjacency) override
    {
        if (!adjacency)
            return D3DERR_INVALIDCALL;
        return d3dx8::AnswerOutOfMemory([&]() -> HRESULT {
            std::vector<uint32_t> indices;
            const HRESULT hr = readIndices(indices);
            if (FAILED(hr))
                return hr;
            // Each representative must name a vertex of this mesh, so bad entries are refused
            // before the topology code uses them. A null pointReps is allowed and passed on as it
            // is.
            if (pointReps)
                for (DWORD v = 0; v < vertices_; ++v)
                    if (pointReps[v] >= vertices_)
                        return D3DERR_INVALIDCALL;
            d3dx8::AdjacencyFromPointReps(indices.data(), faces_, pointReps, adjacency);
            return S_OK;
        });
    }

    // The reverse of ConvertPointRepsToAdjacency: adjacency holds three entries per face, and
    // pointReps receives one entry per vertex.
    HRESULT ConvertAdjacencyToPointReps(const DWORD* adjacency, DWORD* pointReps) override
    {
        if (!adjacency || !pointReps)
            return D3DERR_INVALIDCALL;
        return d3dx8::AnswerOutOfMemory([&]() -> HRESULT {
            std::vector<uint32_t> indices;
            const HRESULT hr = readIndices(indices);
            if (FAILED(hr))
                return hr;
            d3dx8::PointRepsFromAdjacency(indices.data(), faces_, vertices_, adjacency, pointReps);
            return S_OK;
        });
    }

    // Works in two steps: vertices whose positions agree within epsilon get a common
    // representative, then faces are matched through these representatives. Vertices split only by
    // normal or texture coordinate can thus still join their faces. Adjacency needs room for three
    // entries per face.
    HRESULT GenerateAdjacency(FLOAT epsilon, DWORD* adjacency) override
    {
        if (!adjacency || epsilon < 0.0f)
            return D3DERR_INVALIDCALL;
        return d3dx8::AnswerOutOfMemory([&]() -> HRESULT {
            std::vector<uint32_t> indices;
            HRESULT hr = readIndices(indices);
            if (FAILED(hr))
                return hr;
            // The positions are read where they lie.
            BYTE* vertexBytes = nullptr;
            hr = vertexBuffer_->Lock(0, 0, &vertexBytes, D3DLOCK_READONLY);
            if (FAILED(hr))
                return hr;
            std::vector<uint32_t> reps;
            // An allocation failure is caught here and not left to the outer handler, because the
            // vertex buffer is locked and has to be unlocked first.
            try {
                // An FVF vertex begins with its position, so the start of the data and the stride
                // are enough to find them.
                reps = d3dx8::PointRepsFromPositions(vertexBytes, vertices_, layout_.size, epsilon);
            } catch (const std::bad_alloc&) {
                vertexBuffer_->Unlock();
                return E_OUTOFMEMORY;
            }
            hr = vertexBuffer_->Unlock();
            if (FAILED(hr))
                return hr;
            d3dx8::AdjacencyFromPointReps(indices.data(), faces_, reps.data(), adjacency);
            return S_OK;
        });
    }

    // ID3DXMesh
    HRESULT LockAttributeBuffer(DWORD flags, DWORD** data) override
    {
        if (!data)
            return D3DERR_INVALIDCALL;
        // Whoever locks for writing may change ids, which would make the table's ranges wrong.
        // Without the table DrawSubset looks for runs in the ids themselves; a read-only lock
        // keeps it.
        if (!(flags & D3DLOCK_READONLY))
            table_.clear();
        *data = attributes_.data();
        return S_OK;
    }
    // Nothing to do, as the ids lie in ordinary memory. The pointer from the lock must not be used
    // after OptimizeInplace, which swaps the array for another.
    HRESULT UnlockAttributeBuffer() override { return S_OK; }

    // Leaves this mesh as it is: the clone is optimised, and it is handed out only when that has
    // succeeded.
    HRESULT Optimize(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                     LPD3DXBUFFER* vertexRemap, LPD3DXMESH* optMesh) override
    {
        if (!optMesh)
            return D3DERR_INVALIDCALL;
        *optMesh = nullptr;
        // Creation options may come with the optimisation flags; without any, the copy keeps ours.
        DWORD options = flags & 0x0001FFFFu & ~D3DXMESH_VB_SHARE;
        // The mask has dropped the optimisation bits and kept the creation bits:
        // D3DXMESHOPT_ATTRSORT | D3DXMESH_MANAGED (0x02000220) leaves 0x220. Bit 0x1000 is removed
        // too, because D3DXMESHOPT_SHAREVB has the same value as D3DXMESH_VB_SHARE.
        if (options == 0)
            options = options_;
        // The index width is carried over even when the caller gives other creation options;
        // otherwise a mesh of 70000 vertices would be refused by CloneMeshFVF.
        options |= options_ & D3DXMESH_32BIT;
        ID3DXMesh* clone = nullptr;
        HRESULT hr = CloneMeshFVF(options, fvf_, nullptr, &clone);
        if (FAILED(hr))
            return hr;
        hr = clone->OptimizeInplace(flags, adjacencyIn, adjacencyOut, faceRemap, vertexRemap);
        if (FAILED(hr)) {
            clone->Release();
            return hr;
        }
        *optMesh = clone;
        return S_OK;
    }

    HRESULT OptimizeInplace(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                            LPD3DXBUFFER* vertexRemap) override
    {
        // Cleared before any work, so that a failed call leaves null there.
        if (vertexRemap)
            *vertexRemap = nullptr;
        return d3dx8::AnswerOutOfMemory(
            [&] { return optimizeInplace(flags, adjacencyIn, adjacencyOut, faceRemap, vertexRemap); });
    }

private:
    // Everything the new order needs is made before the mesh changes; the change itself cannot fail
    // half-way for memory.
    HRESULT optimizeInplace(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                            LPD3DXBUFFER* vertexRemap)
    {
        std::vector<uint32_t> indices;
        HRESULT hr = readIndices(indices);
        if (FAILED(hr))
            return hr;
        // The indices serve as subscripts into oldToNewVertex below, and a caller can write
        // anything through LockIndexBuffer, so they are checked first.
        for (uint32_t index : indices)
            if (index >= vertices_)
                return D3DXERR_INVALIDMESH;

        d3dx8::MeshOrderRequest request;
        request.attributeSort = (flags & D3DXMESHOPT_ATTRSORT) != 0;
        request.vertexCache = (flags & D3DXMESHOPT_VERTEXCACHE) != 0;
        // Vertex cache order and strip order exclude each other; when both are asked for, the
        // cache order wins.
        request.stripOrder = (flags & D3DXMESHOPT_STRIPREORDER) != 0 && !request.vertexCache;
        request.compact = (flags & D3DXMESHOPT_COMPACT) != 0;
        // Also set when the flags name no optimisation at all.
        request.keepVertices = (flags & D3DXMESHOPT_IGNOREVERTS) != 0 ||
                               !(request.compact || request.attributeSort || request.vertexCache || request.stripOrder);
        const d3dx8::MeshOrder order =
            d3dx8::ComputeMeshOrder(indices.data(), attributes_.data(), faces_, vertices_, request);

        const DWORD newVertexCount = static_cast<DWORD>(order.vertexRemap.size());
        if (newVertexCount == 0)
            return D3DXERR_INVALIDMESH;
        // Both remaps go from new to old; rewriting indices and neighbours needs the reverse. With
        // three old vertices and vertexRemap {2, 0}, oldToNewVertex becomes {1, kNoFace, 0}: old
        // vertex 1 is gone and keeps the marker.
        std::vector<uint32_t> oldToNewVertex(vertices_, d3dx8::kNoFace);
        for (DWORD v = 0; v < newVertexCount; ++v)
            oldToNewVertex[order.vertexRemap[v]] = v;
        std::vector<uint32_t> oldToNewFace(faces_);
        for (DWORD f = 0; f < faces_; ++f)
            oldToNewFace[order.faceRemap[f]] = f;

        std::vector<uint32_t> newIndices(indices.size());
        std::vector<DWORD> newAttributes(faces_);
        // Whole faces move and each keeps its corner order k, so the winding, and with it culling,
        // does not change.
        for (DWORD f = 0; f < faces_; ++f) {
            const uint32_t old = order.faceRemap[f];
            for (int k = 0; k < 3; ++k)
                newIndices[f * 3 + k] = oldToNewVertex[indices[old * 3 + k]];
            newAttributes[f] = attributes_[old];
        }
        // The vertices in their new order, gathered from where they lie.
        std::vector<BYTE> newVertices(static_cast<size_t>(newVertexCount) * layout_.size);
        {
            BYTE* vertexBytes = nullptr;
            // The target array exists before the lock, so running out of memory cannot leave the
            // buffer locked.
            hr = vertexBuffer_->Lock(0, 0, &vertexBytes, D3DLOCK_READONLY);
            if (FAILED(hr))
                return hr;
            for (DWORD v = 0; v < newVertexCount; ++v)
                std::memcpy(newVertices.data() + static_cast<size_t>(v) * layout_.size,
                            vertexBytes + static_cast<size_t>(order.vertexRemap[v]) * layout_.size, layout_.size);
            hr = vertexBuffer_->Unlock();
            if (FAILED(hr))
                return hr;
        }

        // Built aside, so adjacencyIn and adjacencyOut may be the same array. The rows move and
        // their values are renumbered: with faceRemap {2, 0, 1}, new face 0 is old face 2, and its
        // neighbour old face 1 becomes 2. An entry outside the mesh, such as 0xFFFFFFFF for an
        // open edge, becomes kNoFace.
        std::vector<DWORD> newAdjacency;
        if (adjacencyOut && adjacencyIn) {
            newAdjacency.resize(static_cast<size_t>(faces_) * 3);
            for (DWORD f = 0; f < faces_; ++f)
                for (int k = 0; k < 3; ++k) {
                    const DWORD neighbour = adjacencyIn[order.faceRemap[f] * 3 + k];
                    newAdjacency[f * 3 + k] = neighbour < faces_ ? oldToNewFace[neighbour] : d3dx8::kNoFace;
                }
        }
        std::vector<D3DXATTRIBUTERANGE> newTable;
        // When none of these three is asked for, newTable stays empty, and the swap further down
        // drops the old table.
        if (request.attributeSort || request.vertexCache || request.stripOrder)
            newTable = attributeTable(newAttributes, newIndices);
        // From its creation until it is handed over at the end, each failing path has to release
        // this buffer.
        LPD3DXBUFFER remapBuffer = nullptr;
        if (vertexRemap) {
            hr = D3DXCreateBuffer(newVertexCount * sizeof(DWORD), &remapBuffer);
            if (FAILED(hr))
                return hr;
            std::memcpy(remapBuffer->GetBufferPointer(), order.vertexRemap.data(), newVertexCount * sizeof(DWORD));
        }

        // Commit: a smaller vertex count needs a new vertex buffer.
        if (newVertexCount != vertices_) {
            // The new buffer is made before the old one is released, so a failure here leaves the
            // mesh as it was. The count must change together with the buffer, because readVertices
            // and GenerateAdjacency size their reads by it.
            IDirect3DVertexBuffer8* buffer = nullptr;
            hr = createVertexBuffer(device_, options_, fvf_, newVertexCount * layout_.size, &buffer);
            if (FAILED(hr)) {
                if (remapBuffer)
                    remapBuffer->Release();
                return hr;
            }
            vertexBuffer_->Release();
            vertexBuffer_ = buffer;
            vertices_ = newVertexCount;
        }
        hr = writeVertices(newVertices);
        if (SUCCEEDED(hr))
            hr = writeIndices(newIndices);
        if (FAILED(hr)) {
            if (remapBuffer)
                remapBuffer->Release();
            return hr;
        }
        // Swapping allocates nothing, so this step cannot fail; the old arrays go when the
        // function returns.
        attributes_.swap(newAttributes);
        table_.swap(newTable);

        if (adjacencyOut) {
            // Given adjacency has been renumbered above. Without it, neighbours are worked out
            // from the positions with epsilon 0, which must wait until here because
            // GenerateAdjacency reads the buffers in their new order.
            if (adjacencyIn)
                std::copy(newAdjacency.begin(), newAdjacency.end(), adjacencyOut);
            else if (FAILED(hr = GenerateAdjacency(0.0f, adjacencyOut))) {
                if (remapBuffer)
                    remapBuffer->Release();
                return hr;
            }
        }
        // Needs room for one entry per face; entry f names the old face that is now face f.
        if (faceRemap)
            std::copy(order.faceRemap.begin(), order.faceRemap.end(), faceRemap);
        // The caller now owns this reference.
        if (vertexRemap)
            *vertexRemap = remapBuffer;
        return S_OK;
    }

    // The mesh holds a reference to the device for its whole life. The buffer pointers stay null
    // until create fills them.
    Mesh(IDirect3DDevice8* device, DWORD options, DWORD fvf, const VertexLayout& layout, DWORD faces, DWORD vertices)
        : device_(device), options_(options), fvf_(fvf), layout_(layout), faces_(faces), vertices_(vertices)
    {
        device_->AddRef();
    }

    // The buffer tests matter for a mesh that create gave up half-way. The device goes last, after
    // the buffers made on it.
    ~Mesh() override
    {
        if (indexBuffer_)
            indexBuffer_->Release();
        if (vertexBuffer_)
            vertexBuffer_->Release();
        device_->Release();
    }

    bool wideIndices() const { return (options_ & D3DXMESH_32BIT) != 0; }

    // Widens the indices to 32 bits whatever the buffer holds, so the callers deal with one width.
    // A 16-bit value is extended without sign: 0xFFFF becomes 65535.
    HRESULT readIndices(std::vector<uint32_t>& out)
    {
        // The room comes first: the buffer is not left locked when it cannot be had.
        out.resize(static_cast<size_t>(faces_) * 3);
        BYTE* data = nullptr;
        HRESULT hr = indexBuffer_->Lock(0, 0, &data, D3DLOCK_READONLY);
        if (FAILED(hr))
            return hr;
        if (wideIndices()) {
            std::memcpy(out.data(), data, out.size() * 4);
        } else {
            for (size_t i = 0; i < out.size(); ++i) {
                uint16_t value;
                std::memcpy(&value, data + i * 2, 2);
                out[i] = value;
            }
        }
        return indexBuffer_->Unlock();
    }

    HRESULT writeIndices(const std::vector<uint32_t>& indices)
    {
        // Checked before the lock, so a refused call leaves the buffer untouched and the narrowing
        // below loses nothing.
        if (!wideIndices())
            for (uint32_t index : indices)
                if (index > 0xFFFF)
                    return D3DERR_INVALIDCALL;
        BYTE* data = nullptr;
        HRESULT hr = indexBuffer_->Lock(0, 0, &data, 0);
        if (FAILED(hr))
            return hr;
        if (wideIndices()) {
            std::memcpy(data, indices.data(), indices.size() * 4);
        } else {
            for (size_t i = 0; i < indices.size(); ++i) {
                const uint16_t value = static_cast<uint16_t>(indices[i]);
                std::memcpy(data + i * 2, &value, 2);
            }
        }
        return indexBuffer_->Unlock();
    }

    HRESULT readVertices(std::vector<BYTE>& out)
    {
        // The room comes first (not cleared, the bytes fill it): the buffer is not left locked when
        // it cannot be had.
        const size_t size = static_cast<size_t>(vertices_) * layout_.size;
        out.reserve(size);
        BYTE* data = nullptr;
        HRESULT hr = vertexBuffer_->Lock(0, 0, &data, D3DLOCK_READONLY);
        if (FAILED(hr))
            return hr;
        // Fits into the room reserved above, so it does not allocate while the buffer is locked.
        out.assign(data, data + size);
        return vertexBuffer_->Unlock();
    }

    // The bytes must already have this mesh's layout and fit its current buffer; optimizeInplace
    // therefore swaps the buffer before it calls this.
    HRESULT writeVertices(const std::vector<BYTE>& bytes)
    {
        BYTE* data = nullptr;
        HRESULT hr = vertexBuffer_->Lock(0, 0, &data, 0);
        if (FAILED(hr))
            return hr;
        std::memcpy(data, bytes.data(), bytes.size());
        return vertexBuffer_->Unlock();
    }

    // The ranges of equal attributes over the faces, with the vertices each range uses.
    std::vector<D3DXATTRIBUTERANGE> attributeTable(const std::vector<DWORD>& attributes,
                                                   const std::vector<uint32_t>& indices) const
    {
        // For the ids {0, 0, 2} and the indices {0,1,2, 2,1,3, 4,5,6} this gives two ranges: id 0
        // with faces 0 to 1 and vertices 0 to 3, and id 2 with face 2 and vertices 4 to 6.
        std::vector<D3DXATTRIBUTERANGE> table;
        DWORD face = 0;
        while (face < faces_) {
            D3DXATTRIBUTERANGE range{attributes[face], face, 0, 0, 0};
            uint32_t lowest = 0xFFFFFFFFu, highest = 0;
            while (face < faces_ && attributes[face] == range.AttribId) {
                for (int k = 0; k < 3; ++k) {
                    lowest = std::min(lowest, indices[face * 3 + k]);
                    highest = std::max(highest, indices[face * 3 + k]);
                }
                ++face;
            }
            range.FaceCount = face - range.FaceStart;
            range.VertexStart = lowest;
            // Both ends count, hence the + 1: lowest 4 and highest 6 are three vertices. Vertices
            // inside the span that no face of the range uses are counted too.
            range.VertexCount = highest - lowest + 1;
            table.push_back(range);
        }
        return table;
    }

    IDirect3DDevice8* device_;
    DWORD options_;
    DWORD fvf_;
    // Derived from fvf_ at creation; its size is the stride used for drawing and for each vertex
    // offset.
    VertexLayout layout_;
    DWORD faces_;
    DWORD vertices_;
    IDirect3DVertexBuffer8* vertexBuffer_ = nullptr;
    IDirect3DIndexBuffer8* indexBuffer_ = nullptr;
    // One id per face, in the same order as the triples in the index buffer.
    std::vector<DWORD> attributes_;
    // Empty means that no ranges are known, not that the mesh has no faces.
    std::vector<D3DXATTRIBUTERANGE> table_;
};

}  // namespace

HRESULT D3DXCreateMeshFVF(DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf, LPDIRECT3DDEVICE8 device,
                          LPD3DXMESH* mesh)
{
    if (!mesh)
        return D3DERR_INVALIDCALL;
    // Stays null when create fails, so the caller's pointer is set in either case.
    Mesh* created = nullptr;
    const HRESULT hr = Mesh::create(numFaces, numVertices, options, fvf, device, &created);
    *mesh = created;
    return hr;
}
