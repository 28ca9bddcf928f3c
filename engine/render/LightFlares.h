// Lens flares of a light: the rings along the line from the light through the look-at point, and
// the glow sprite at the light. The render pass draws them at the end of a pass for every scene
// light and every model light an object holds.
#pragma once

#include "d3d8/D3D8.h"
#include "d3dx8/D3DX8Math.h"

#include <cstdint>

class Light_;
struct LightDescStruct_TYP;
class Texture_;
class View_;
struct PassState;
struct RenderParamsStruct_TYP;

// One ring of a flare table.
struct FlareElement {
    float position;  // along the flare axis
    float size;      // times the light's flare size
    uint32_t texture;  // ring texture 0 to 2
    D3DCOLOR color;
};

// The elements of flare style 2, 3 or 4 (tables A, B, C); null with count 0 for other styles.
const FlareElement* FlareTable(int32_t style, uint32_t* count);

// The weight of the rings (with the light's flare intensity) for a light shining along `direction`
// seen along `viewDirection` (unit, eye to look-at); false when the light shows no rings: a
// directional or spot light facing away, or a spot light seen outside its cone.
bool FlareRingWeight(const LightDescStruct_TYP& desc, const D3DXVECTOR3& direction, const D3DXVECTOR3& viewDirection,
                     float* weight);

void DrawLightFlareRings(Light_* light, IDirect3DDevice8* device, const RenderParamsStruct_TYP* params,
                         const PassState* pass);
void DrawLightFlareSpots(Light_* light, IDirect3DDevice8* device, const RenderParamsStruct_TYP* params,
                         const PassState* pass);
// A square sprite facing the view's eye: the texture modulated by the colour (0xAARRGGBB), blended
// with the pass's blend factors, with or without depth test.
void DrawFlareSprite(IDirect3DDevice8* device, View_* view, const D3DXVECTOR3& centre, float width, float height,
                     Texture_* texture, D3DCOLOR color, bool depthTest);
