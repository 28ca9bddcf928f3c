// Loading meshes from .x files (text, binary and compressed encodings).
#pragma once

#include "d3dx8/D3DXMesh.h"
#include "d3dx8/XFileFailure.h"

// Every mesh of the file, placed by its frames' transforms, joined into one mesh with the file's
// materials (D3DXMATERIAL records, texture names inside the same buffer) and the face adjacency
// (three DWORDs per face). The mesh's vertex format holds a position and, as the file provides
// them, normals, a diffuse colour and one texture-coordinate set; its attribute table is sorted.
// When the joined meshes hold more vertices than 16-bit indices reach, the mesh is made with 32-bit
// indices even without D3DXMESH_32BIT: callers see it in the mesh's options.
// A file that is not a .x file or whose data contradicts itself gives D3DXERR_INVALIDDATA; one
// without any mesh gives D3DXERR_LOADEDMESHHASNODATA. Never reads beyond `sizeOfMemory` bytes.
HRESULT D3DXLoadMeshFromXInMemory(const void* memory, DWORD sizeOfMemory, DWORD options, LPDIRECT3DDEVICE8 device,
                                  LPD3DXBUFFER* adjacency, LPD3DXBUFFER* materials, DWORD* numMaterials,
                                  LPD3DXMESH* mesh);

namespace d3dx8 {
// D3DXLoadMeshFromXInMemory that says why it refused a file (D3DXERR_INVALIDDATA,
// D3DXERR_LOADEDMESHHASNODATA) in *failure (may be null); its problem is None otherwise.
HRESULT LoadMeshFromXInMemory(const void* memory, DWORD sizeOfMemory, DWORD options, LPDIRECT3DDEVICE8 device,
                              LPD3DXBUFFER* adjacency, LPD3DXBUFFER* materials, DWORD* numMaterials, LPD3DXMESH* mesh,
                              XFileFailure* failure);
}  // namespace d3dx8

// The same from a file; the name is a path in the file system's encoding.
HRESULT D3DXLoadMeshFromX(const char* filename, DWORD options, LPDIRECT3DDEVICE8 device, LPD3DXBUFFER* adjacency,
                          LPD3DXBUFFER* materials, DWORD* numMaterials, LPD3DXMESH* mesh);
