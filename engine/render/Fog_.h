// Linear fog: the render pass applies it after the background, or lets it fill the background with
// its colour. Fogs are counted handles of the engine interface.
#pragma once

#include "d3d8/D3D8.h"

#include <cstdint>

class Fog_ {
public:
    Fog_(float start, float end, const float* color, uint8_t fill);

    // Fog on with the fog's colour and distances.
    void Apply(IDirect3DDevice8* device) const;
    // Fills the target with the fog colour (only outside the mirrors in a reflected or final pass,
    // clearing depth within `depthArea` when given), then applies the fog.
    void FillBackground(IDirect3DDevice8* device, bool reflected, bool finalPass,
                        const RECT* depthArea = nullptr) const;

    float m_start;
    float m_end;
    float m_color[4];
    D3DCOLOR m_colorWord;  // 0 when no colour was given
    uint8_t m_fill;        // the render pass fills the background with the fog colour
    uint8_t m_enabled;
    int32_t m_refCount;
};

extern "C" {
// color: red, green, blue, alpha, or null.
HRESULT CreateFog(float start, float end, const float* color, uint8_t fill, Fog_** fog);
HRESULT FogAddRef(Fog_* fog);
HRESULT ReleaseFog(Fog_** fog);
// Every output may be null.
HRESULT FogGetValues(Fog_* fog, float* start, float* end, float* color, uint8_t* fill, uint8_t* enabled);
}
