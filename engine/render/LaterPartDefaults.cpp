// Link-time defaults for what this library calls in code that comes later: progressive meshes,
// outline drawing and outline lists, and impostors. They are weak: the real definitions replace
// them. Until then no progressive mesh can exist, outlines draw no lines and no impostor is built
// (the objects are then drawn as they are).
#include "engine/render/Impostors.h"
#include "engine/render/Model_.h"
#include "engine/render/Outlines.h"
#include "engine/render/ProgressiveMesh.h"

__attribute__((weak)) void ProgressiveMesh::SetLevel(uint32_t) {}

__attribute__((weak)) uint32_t ProgressiveMesh::GetCapacity() const
{
    return 0;
}

__attribute__((weak)) TLXMesh_* ProgressiveMesh::GetMesh() const
{
    return nullptr;
}

__attribute__((weak)) void ProgressiveMesh::GetCounts(uint32_t* minVertices, uint32_t* maxVertices,
                                                      uint32_t* minFaces, uint32_t* maxFaces) const
{
    *minVertices = *maxVertices = *minFaces = *maxFaces = 0;
}

__attribute__((weak)) void ProgressiveMesh::Release() {}

__attribute__((weak)) void DrawOutlineSegments(TLXMesh_*, const ModelPart&) {}

__attribute__((weak)) void Model_::BuildSilhouetteEdges(View_*, bool) {}

__attribute__((weak)) void Model_::BuildSilhouetteSegments(View_*, bool) {}

__attribute__((weak)) void Model_::FreeSilhouetteEdges() {}

__attribute__((weak)) void Model_::FreeSilhouetteSegments() {}

__attribute__((weak)) void Object_::BuildImpostor(int32_t) {}

__attribute__((weak)) void SetupImpostorStates(IDirect3DDevice8*, IDirect3DVertexBuffer8** buffer)
{
    if (buffer)
        *buffer = nullptr;
}

__attribute__((weak)) bool DrawImpostor(Object_*, IDirect3DDevice8*, View_*)
{
    return false;
}

__attribute__((weak)) void RestoreDefaultRenderStates(IDirect3DDevice8*, IDirect3DVertexBuffer8** buffer)
{
    if (buffer && *buffer) {
        (*buffer)->Release();
        *buffer = nullptr;
    }
}
