// Link-time defaults for what this library calls in code that comes later: the visibility query
// and stage wings. They are weak: the real definitions replace them. Until then no stage wing is
// drawn.
#include "engine/render/RenderStageWings.h"
#include "engine/render/VisibilityQuery.h"

__attribute__((weak)) void VisibilityQuery::MarkPartVisible(bool, Object_*, uint32_t) {}

__attribute__((weak)) Material_* VisibilityQuery::GetIdMaterial(Object_*, uint32_t, Material_* material)
{
    return material;
}

__attribute__((weak)) void RenderStageWings(void*, int32_t, View_*, uint32_t, BackBufferPart_*,
                                            const RenderParamsStruct_TYP*, PassState*)
{
}
