// Link-time defaults for what this library calls in code that comes later: the visibility query,
// outline drawing and outline lists, impostors and stage wings. They are weak: the real
// definitions replace them. Until then outlines draw no lines, no impostor is built (the objects
// are then drawn as they are) and no stage wing is drawn.
#include "engine/render/Impostors.h"
#include "engine/render/Model_.h"
#include "engine/render/Outlines.h"
#include "engine/render/RenderStageWings.h"
#include "engine/render/VisibilityQuery.h"

__attribute__((weak)) void VisibilityQuery::MarkPartVisible(bool, Object_*, uint32_t) {}

__attribute__((weak)) Material_* VisibilityQuery::GetIdMaterial(Object_*, uint32_t, Material_* material)
{
    return material;
}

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

__attribute__((weak)) void RenderStageWings(void*, int32_t, View_*, uint32_t, BackBufferPart_*,
                                            const RenderParamsStruct_TYP*, PassState*)
{
}
