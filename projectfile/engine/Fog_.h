// Linear fog.
#pragma once

#include "win32/kernel/Types.h"

class Fog_;

extern "C" {
// color: four floats RGBA, or null.
HRESULT CreateFog(float start, float end, const float* color, BYTE fill, Fog_** fog);
HRESULT FogAddRef(Fog_* fog);
HRESULT ReleaseFog(Fog_** fog);
// Every output may be null; color receives four floats.
HRESULT FogGetValues(Fog_* fog, float* start, float* end, float* color, BYTE* fill, BYTE* enabled);
}
