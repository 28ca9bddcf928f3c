// The shadow computation of a scene: the light buffers of every part of every object, baked on
// request with progress and cancel, and thrown away again.
#pragma once

#include "engine/render/LightBufferSettings.h"
#include "engine/render/LightBuffers.h"
#include "win32/kernel/Types.h"

#include <cstdint>

class IVisibilityFilter;
class Light_;
class Model_;
class Object_;

struct LightBufferParamsStruct_TYP {
    uint32_t objectCount;  // 0: nothing to do
    Object_** objects;     // null entries are skipped
    uint32_t lightCount;
    Light_** lights;
    const float* lightFactor;  // scales the lights' ambient share, or null
    const float* brightness;   // turns material diffuse colours into ambient ones, or null
    const LightSettingsStruct_TYP* settings;  // null: the defaults
    const float* shadowLightOrigin;  // 3 floats: where directional lights and occlusion directions start
    IVisibilityFilter* filter;
    LightBufferProgress progress;  // (count or index, fraction, user); false stops
    void* progressUser;
};

// The two helper models the lit surfaces are rendered with: a unit square of 360 x 360 vertices
// (per-vertex lighting) and one of two triangles (directional lights). Each holds one reference.
HRESULT CreateLightBufferHelperModels(Model_** grid, Model_** quad);

extern "C" {
// 0, also when stopped through the progress callback (the objects done so far keep their
// buffers); E_INVALIDARG for a missing object list, E_FAIL when the engine is not started.
// E_OUTOFMEMORY when memory ran short for a pass of a part (its frame, a render, the read-back of
// its result): the computation ends there, that part has no buffer and the objects before keep
// theirs; a caller that shows shadows throws them away or computes again.
HRESULT ComputeLightBuffers(LightBufferParamsStruct_TYP params);
// Releases the light buffers of every object (null entries skipped).
HRESULT ResetLightBuffers(uint32_t objectCount, Object_** objects);
}
