// Link-time defaults for what this library calls in code that comes later: progressive meshes,
// the visibility query, outline drawing and the model ray test. They are weak: the real
// definitions replace them. Until then no progressive mesh can exist, outlines draw no lines and
// rays hit nothing.
#include "engine/render/Model_.h"
#include "engine/render/Outlines.h"
#include "engine/render/ProgressiveMesh.h"
#include "engine/render/VisibilityQuery.h"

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

__attribute__((weak)) void VisibilityQuery::MarkPartVisible(bool, Object_*, uint32_t) {}

__attribute__((weak)) Material_* VisibilityQuery::GetIdMaterial(Object_*, uint32_t, Material_* material)
{
    return material;
}

__attribute__((weak)) void DrawOutlineSegments(TLXMesh_*, const ModelPart&) {}

__attribute__((weak)) HRESULT Model_::RayTest(bool, View_*, bool, const float*, const D3DXVECTOR3&, bool,
                                              uint8_t* hit, float*, int32_t*, int32_t*, D3DXVECTOR3*, uint32_t*,
                                              float*, float*)
{
    if (hit)
        *hit = 0;
    return S_OK;
}
