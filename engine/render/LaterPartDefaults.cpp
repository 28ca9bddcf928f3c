// Link-time defaults for what this library calls in code that comes later: progressive meshes,
// outline drawing and outline lists, the geometry container's reader and
// mesh encoder, impostors and stage wings. They are weak: the real definitions replace them. Until
// then no progressive mesh can exist, model blobs neither load nor save (a clear failure),
// outlines draw no lines, no impostor is built (the objects are then drawn as they are) and no
// stage wing is drawn.
#include "engine/render/EncodeCompressedMesh.h"
#include "engine/render/Impostors.h"
#include "engine/render/Model_.h"
#include "engine/render/Outlines.h"
#include "engine/render/ProgressiveMesh.h"
#include "engine/render/ReadModelGeometryBlob.h"
#include "engine/render/RenderStageWings.h"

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

__attribute__((weak)) void RenderStageWings(void*, int32_t, View_*, uint32_t, BackBufferPart_*,
                                            const RenderParamsStruct_TYP*, PassState*)
{
}
