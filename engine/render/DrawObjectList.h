// The draw order of one pass (or sub-pass): user clip planes, mirror surfaces over their
// reflections, depth-only objects, impostors, opaque objects, planar shadows, transparent objects
// from far to near, then light flares.
#pragma once

#include "d3d8/D3D8.h"
#include "d3dx8/D3DX8Math.h"

#include <cstdint>

class BackBufferPart_;
class Light_;
class Object_;
struct PassLists;
struct PassState;
struct RenderParamsStruct_TYP;

// Draws the pass's selection (lists) with the device. eye is the pass's eye point; reflect the
// reflection of mirrorPlane in a reflected pass; culled tells that the cell culler chose the
// objects (their cells' lights are enabled around each draw). The record's depth-only list is
// taken out while its objects are drawn and put back.
void DrawObjectList(RenderParamsStruct_TYP* params, uint32_t objectCount, Object_** objects, uint32_t lightCount,
                    Light_** lights, const float* mirrorPlane, IDirect3DDevice8* device, BackBufferPart_* part,
                    const D3DXVECTOR3* eye, uint32_t passMode, Light_* shadowLight, PassState* pass,
                    const D3DXMATRIX* reflect, PassLists& lists, bool culled, bool objectLightsOn, bool moreSubPasses);
