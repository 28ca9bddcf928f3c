// Stage wings (2D backdrops) of the render parameter record, drawn by the render pass: layer 1
// right after the background, layer 0 after the scene objects. Defined with the wings themselves
// in the client layer (engine/core/client/StageWing.cpp).
#pragma once

#include "engine/core/tolmVector.h"
#include "win32/kernel/Types.h"

#include <cstdint>

class BackBufferPart_;
class View_;
struct PassState;
struct RenderParamsStruct_TYP;
namespace tolmVisEx {
class ItvxStageWing;
}

// The list a render record carries in its stage-wing entry.
typedef ItolmVector<tolmVisEx::ItvxStageWing*> StageWingList;

// Draws the wings of the list whose layer is the one asked for (1 behind the scene, 0 in front),
// inside the render pass of the part. The first lightCount lights are switched off meanwhile.
// E_OUTOFMEMORY where memory ran short for a wing (the others are drawn): the frame is not whole.
HRESULT RenderStageWings(StageWingList* wings, uint8_t layer, View_* view, uint32_t lightCount,
                         BackBufferPart_* part, const RenderParamsStruct_TYP* params, PassState* pass);
