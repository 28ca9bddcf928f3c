// The lights of a render pass: the headlight, the scene's lights and the lights objects carry, set
// in consecutive Direct3D light slots.
#pragma once

#include "d3d8/D3D8.h"
#include "d3dx8/D3DX8Math.h"

#include <cstdint>

class Light_;
class Object_;
class View_;
struct LightDescStruct_TYP;
struct RenderParamsStruct_TYP;

// The Direct3D light of a description: placed by the matrix when one is given, colours switched
// and scaled by the description's intensity times the factor, a hard cone unless the description
// asks for a soft one.
void LightDescToD3DLight(const LightDescStruct_TYP& desc, D3DLIGHT8* out, float factor, const D3DXMATRIX* matrix);

struct PassLightSetup {
    IDirect3DDevice8* device;
    RenderParamsStruct_TYP* params;
    View_* view;
    uint32_t passMode;          // low 12 bits of the mode word
    const D3DXMATRIX* mirror;   // reflection of a reflected pass, or null
    bool culled;                // the cell culler enables scene lights per object
    bool objectLightsOn;        // modes 0 to 5: lights carried by objects
    int32_t lightLimit;         // of the device; negative: unlimited
};

// Sets the pass's lights and disables the slots the previous pass enabled beyond them; answers
// the number of slots set.
uint32_t SetPassLights(const PassLightSetup& setup, uint32_t lightCount, Light_** lights, uint32_t objectCount,
                       Object_** objects);

// The number of light slots the last pass enabled (engine-wide).
uint32_t EnabledLightSlots();
