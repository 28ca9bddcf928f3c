// Link-time defaults for what this library calls in code that comes later: keyframe animations,
// progressive meshes, the visibility query, outline drawing, the geometry container's reader and
// mesh encoder, and the model ray test. They are weak: the real definitions replace them. Until
// then no animation or progressive mesh can exist, model blobs neither load nor save (a clear
// failure), outlines draw no lines and rays hit nothing.
#include "engine/render/Animation_.h"
#include "engine/render/EncodeCompressedMesh.h"
#include "engine/render/Model_.h"
#include "engine/render/Outlines.h"
#include "engine/render/ProgressiveMesh.h"
#include "engine/render/ReadModelGeometryBlob.h"
#include "engine/render/VisibilityQuery.h"

__attribute__((weak)) void AnimationAddRef(Animation_*) {}

__attribute__((weak)) void ReleaseAnimationRef(Animation_** animation)
{
    if (animation)
        *animation = nullptr;
}

__attribute__((weak)) AnimationNode* AnimationGetPartTrack(Animation_*, int32_t)
{
    return nullptr;
}

__attribute__((weak)) AnimationSequence* AnimationGetSequence(Animation_*, int32_t)
{
    return nullptr;
}

__attribute__((weak)) void AnimationGetNodeMatrix(AnimationNode*, AnimationSequence*, float, D3DXMATRIX** matrix)
{
    if (matrix)
        *matrix = nullptr;
}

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

__attribute__((weak)) HRESULT ReadModelGeometryBlob(uint32_t, const void*, uint32_t, DWORD, IDirect3DDevice8*,
                                                    uint32_t* partCount, ID3DXMesh*** meshes, uint32_t* meshCount,
                                                    uint8_t*, float*, uint32_t* lightCount, ModelLightRecord** lights,
                                                    uint8_t*, std::vector<int32_t>*, float*)
{
    if (!partCount || !meshes || !meshCount)
        return E_INVALIDARG;
    *partCount = 0;
    *meshes = nullptr;
    *meshCount = 0;
    if (lightCount)
        *lightCount = 0;
    if (lights)
        *lights = nullptr;
    return E_NOTIMPL;
}

__attribute__((weak)) void EncodeCompressedMesh(uint32_t, uint32_t, uint32_t, uint32_t, const ModelPart*, ID3DXMesh*,
                                                uint32_t, bool, bool, uint8_t** record, uint32_t* size,
                                                uint32_t* firstStripSize)
{
    *record = nullptr;
    *size = 0;
    if (firstStripSize)
        *firstStripSize = 0;
}

__attribute__((weak)) HRESULT Model_::RayTest(bool, View_*, bool, const float*, const D3DXVECTOR3&, bool,
                                              uint8_t* hit, float*, int32_t*, int32_t*, D3DXVECTOR3*, uint32_t*,
                                              float*, float*)
{
    if (hit)
        *hit = 0;
    return S_OK;
}
