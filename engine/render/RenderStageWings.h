// Stage wings (2D backdrops) of the render parameter record, drawn by the render pass: layer 1
// right after the background, layer 0 after the scene objects.
#pragma once

#include <cstdint>

class BackBufferPart_;
class View_;
struct PassState;
struct RenderParamsStruct_TYP;

void RenderStageWings(void* wings, int32_t layer, View_* view, uint32_t lightCount, BackBufferPart_* part,
                      const RenderParamsStruct_TYP* params, PassState* pass);
