// Mesh services: normals, cleaning and validation, strips, ray tests and bounds.
#pragma once

#include "d3dx8/D3DX8Math.h"
#include "d3dx8/D3DXMesh.h"

UINT D3DXGetFVFVertexSize(DWORD fvf);

// Box and sphere around `numVertices` vertices laid out by `fvf` (positions first in each vertex).
HRESULT D3DXComputeBoundingBox(PVOID pointsFVF, DWORD numVertices, DWORD fvf, D3DXVECTOR3* min, D3DXVECTOR3* max);
HRESULT D3DXComputeBoundingSphere(PVOID pointsFVF, DWORD numVertices, DWORD fvf, D3DXVECTOR3* center, FLOAT* radius);

// Whether the ray from rayPosition along rayDirection meets the box (a start inside counts).
BOOL D3DXBoxBoundProbe(const D3DXVECTOR3* min, const D3DXVECTOR3* max, const D3DXVECTOR3* rayPosition,
                       const D3DXVECTOR3* rayDirection);

// Vertex normals as the area-weighted mean of the normals of the faces around each vertex; with an
// adjacency, vertices that adjacency joins (split copies of one point) share one normal.
HRESULT D3DXComputeNormals(LPD3DXBASEMESH mesh, const DWORD* adjacency = nullptr);

// A copy of the mesh in which every vertex shared by faces that do not meet through edges around
// it (a "bowtie") is split, so that each fan of faces has a vertex of its own; one-sided adjacency
// entries are dropped. The faces keep their order, so the adjacency stays face for face.
HRESULT D3DXCleanMesh(LPD3DXMESH meshIn, const DWORD* adjacencyIn, LPD3DXMESH* meshOut, DWORD* adjacencyOut,
                      LPD3DXBUFFER* errorsAndWarnings = nullptr);

// S_OK for a mesh whose indices, adjacency and vertex fans are sound, D3DXERR_INVALIDMESH otherwise
// (the reasons, one a line, in the optional text buffer).
HRESULT D3DXValidMesh(LPD3DXMESH meshIn, const DWORD* adjacency, LPD3DXBUFFER* errorsAndWarnings = nullptr);

// Triangle strips over the faces of one attribute id: an index buffer on the mesh's device (16-bit,
// or 32-bit with D3DXMESH_32BIT in ibOptions, pool and usage from the D3DXMESH_IB_* bits) with every
// strip's length + 2 indices, and a buffer of DWORD lengths in triangles.
HRESULT D3DXConvertMeshSubsetToStrips(LPD3DXBASEMESH meshIn, DWORD attribId, DWORD ibOptions,
                                      LPDIRECT3DINDEXBUFFER8* indexBuffer, DWORD* numIndices,
                                      LPD3DXBUFFER* stripLengths, DWORD* numStrips);

// Ray against the faces (of one attribute id), both sides; the nearest hit goes to the single
// outputs, every hit (in face order) to the optional D3DXINTERSECTINFO buffer.
HRESULT D3DXIntersectSubset(LPD3DXBASEMESH mesh, DWORD attribId, const D3DXVECTOR3* rayPos, const D3DXVECTOR3* rayDir,
                            BOOL* hit, DWORD* faceIndex, FLOAT* u, FLOAT* v, FLOAT* dist, LPD3DXBUFFER* allHits,
                            DWORD* countOfHits);
HRESULT D3DXIntersect(LPD3DXBASEMESH mesh, const D3DXVECTOR3* rayPos, const D3DXVECTOR3* rayDir, BOOL* hit,
                      DWORD* faceIndex, FLOAT* u, FLOAT* v, FLOAT* dist, LPD3DXBUFFER* allHits, DWORD* countOfHits);
