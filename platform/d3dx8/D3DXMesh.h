// ID3DXMesh: an indexed triangle list with one attribute id per face, kept in a vertex buffer and
// an index buffer of its device (16-bit indices unless D3DXMESH_32BIT) and an attribute buffer in
// memory. D3DXMESH_* options choose the pools and usages of the two device buffers.
#pragma once

#include "d3d8/D3D8.h"
#include "d3dx8/D3DX8Types.h"
#include "d3dx8/D3DXBuffer.h"

struct ID3DXMesh;
typedef ID3DXMesh* LPD3DXMESH;

// {2A835771-BF4D-43F4-8E14-82A809F17D8A}
inline constexpr IID IID_ID3DXBaseMesh = {0x2a835771, 0xbf4d, 0x43f4, {0x8e, 0x14, 0x82, 0xa8, 0x09, 0xf1, 0x7d, 0x8a}};
// {CCAE5C3B-4DD1-4D0F-997E-4684CA64557F}
inline constexpr IID IID_ID3DXMesh = {0xccae5c3b, 0x4dd1, 0x4d0f, {0x99, 0x7e, 0x46, 0x84, 0xca, 0x64, 0x55, 0x7f}};

struct ID3DXBaseMesh : IUnknown {
    // Draws the faces of one attribute id through the device (the mesh's streams, indices and FVF).
    virtual HRESULT DrawSubset(DWORD attribId) = 0;
    virtual DWORD GetNumFaces() = 0;
    virtual DWORD GetNumVertices() = 0;
    virtual DWORD GetFVF() = 0;
    virtual DWORD GetOptions() = 0;
    virtual HRESULT GetDevice(LPDIRECT3DDEVICE8* device) = 0;
    // A copy with other options, another vertex format (components both formats have are kept,
    // the others zero) and possibly another device; attributes and attribute table are copied.
    virtual HRESULT CloneMeshFVF(DWORD options, DWORD fvf, LPDIRECT3DDEVICE8 device, LPD3DXMESH* cloneMesh) = 0;
    virtual HRESULT GetVertexBuffer(LPDIRECT3DVERTEXBUFFER8* vertexBuffer) = 0;
    virtual HRESULT GetIndexBuffer(LPDIRECT3DINDEXBUFFER8* indexBuffer) = 0;
    virtual HRESULT LockVertexBuffer(DWORD flags, BYTE** data) = 0;
    virtual HRESULT UnlockVertexBuffer() = 0;
    virtual HRESULT LockIndexBuffer(DWORD flags, BYTE** data) = 0;
    virtual HRESULT UnlockIndexBuffer() = 0;
    // With a null table, only the count is returned.
    virtual HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* attribTable, DWORD* attribTableSize) = 0;
    virtual HRESULT ConvertPointRepsToAdjacency(const DWORD* pointReps, DWORD* adjacency) = 0;
    virtual HRESULT ConvertAdjacencyToPointReps(const DWORD* adjacency, DWORD* pointReps) = 0;
    // Faces sharing an edge whose end points lie within epsilon of each other are neighbours.
    virtual HRESULT GenerateAdjacency(FLOAT epsilon, DWORD* adjacency) = 0;

protected:
    ~ID3DXBaseMesh() = default;
};
typedef ID3DXBaseMesh* LPD3DXBASEMESH;

struct ID3DXMesh : ID3DXBaseMesh {
    // Writing the attributes (a lock without D3DLOCK_READONLY) discards the attribute table.
    virtual HRESULT LockAttributeBuffer(DWORD flags, DWORD** data) = 0;
    virtual HRESULT UnlockAttributeBuffer() = 0;
    // faceRemap[new face] = old face; the vertex remap buffer holds old vertex per new vertex.
    virtual HRESULT Optimize(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                             LPD3DXBUFFER* vertexRemap, LPD3DXMESH* optMesh) = 0;
    virtual HRESULT OptimizeInplace(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                                    LPD3DXBUFFER* vertexRemap) = 0;

protected:
    ~ID3DXMesh() = default;
};

HRESULT D3DXCreateMeshFVF(DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf, LPDIRECT3DDEVICE8 device,
                          LPD3DXMESH* mesh);
