// One D3DX mesh of a model with 16-bit indices, with its attribute table cached so that drawing
// needs no query, and the vertex buffers drawing and ray tests use.
#pragma once

#include "d3dx8/D3DXMesh.h"

#include <cstdint>
#include <utility>
#include <vector>

struct ModelPart;

class TLXMesh_ {
public:
    // Takes over one reference of the mesh.
    TLXMesh_(ID3DXMesh* mesh, uint32_t attributeBase);
    TLXMesh_(const TLXMesh_&) = delete;
    TLXMesh_& operator=(const TLXMesh_&) = delete;
    virtual ~TLXMesh_();

    long AddRef() { return ++m_refCount; }
    long Release();

    // Prepares a mesh for drawing and wraps it. Part k of `parts` gets attribute id
    // attributeBase + k on its faces; the mesh is cleaned and sorted by attribute (fully optimised
    // on request). The adjacency buffer is made when null and replaced when a step makes a new one.
    // Takes over the caller's reference of the mesh; *out is null when no wrapper could be made,
    // and E_OUTOFMEMORY is answered when memory did not suffice for a step.
    static HRESULT CreateFromMesh(ID3DXMesh* mesh, ID3DXBuffer** adjacency, bool computeNormals,
                                  const ModelPart* parts, uint32_t partCount, uint32_t attributeBase,
                                  TLXMesh_** out, bool fullOptimize);

    // Sets stream 0 to the current vertex buffer (or, flipped, to its copy with negated normals,
    // made on first need) and the index source to the index buffer.
    void BindStreams(bool flipped);
    // The attribute range of a part of the model (its attribute id is the part's index); null when
    // the part has no faces in this mesh.
    const D3DXATTRIBUTERANGE* FindAttributeRange(uint32_t part) const;
    // The buffer drawing and bounds read: the current one, else the own one.
    IDirect3DVertexBuffer8* CurrentVertexBuffer() const
    {
        return m_currentVertexBuffer ? m_currentVertexBuffer : m_vertexBuffer;
    }
    // Makes the own vertices current again.
    void UseOwnVertices()
    {
        m_currentVertexBuffer = m_vertexBuffer;
        m_currentFlipped = &m_flippedVertexBuffer;
    }

    int32_t m_refCount;
    ID3DXMesh* m_mesh;
    D3DXATTRIBUTERANGE* m_attributes;
    DWORD m_attributeCount;
    IDirect3DVertexBuffer8* m_vertexBuffer;
    // What drawing and ray tests use: the own buffer or an instance group's; not counted.
    IDirect3DVertexBuffer8* m_currentVertexBuffer;
    // The own buffer with negated normals, made on first need.
    IDirect3DVertexBuffer8* m_flippedVertexBuffer;
    // The flipped-copy slot that belongs to the current buffer.
    IDirect3DVertexBuffer8** m_currentFlipped;
    // Per instance group of the model: {stretched vertices, their flipped copy}.
    std::vector<std::pair<IDirect3DVertexBuffer8*, IDirect3DVertexBuffer8*>> m_groupBuffers;
    IDirect3DIndexBuffer8* m_indexBuffer;
    IDirect3DDevice8* m_device;
    UINT m_vertexSize;
    // Model index of the first part stored in this mesh.
    uint32_t m_attributeBase;
    uint32_t m_reserved;
};
