// The engine's light: a transform and a description that begins with a Direct3D 8 light and adds
// the engine's own settings (colour switches, attenuation preset, flare and glow, intensity,
// shadows). Lights are counted handles; objects, the viewer and the render pass hold them.
#pragma once

#include "d3d8/D3D8Types.h"
#include "d3dx8/D3DX8Math.h"
#include "win32/kernel/Types.h"

#include <cstdint>

// The light description (148 bytes in memory; stored as the "TVLG" blob).
struct LightDescStruct_TYP {
    D3DLIGHT8 light;
    uint8_t diffuseOn;
    uint8_t specularOn;
    uint8_t ambientOn;  // also the ambient share of the baked shadows
    uint8_t spotCone;   // use Falloff and Theta; otherwise a spot light has a hard cone
    int32_t attenuationPreset;  // 1 to 6 set the attenuation factors; other values keep them
    int32_t glowStyle;          // 1 none, 2 to 5 glow sprite 0 to 3
    int32_t flareStyle;         // 1 none, 2 to 4 flare tables A to C
    float glowSize;             // world units
    float flareSize;            // world units per table size unit
    float intensity;            // scales the colours
    float flareIntensity;
    float glowOpacity;
    uint8_t castsShadows;
    float shadowSharpness;  // 1 = hard, lower = softer
};
static_assert(sizeof(LightDescStruct_TYP) == 148, "148-byte description");

class Light_ {
public:
    // A new light has the identity transform: it stands at the origin and shines along -z, whatever
    // place its description gives (that place is kept for the stored form, see StoredDescription).
    explicit Light_(const LightDescStruct_TYP& desc);
    Light_(const Light_&) = delete;
    Light_& operator=(const Light_&) = delete;
    virtual ~Light_();

    // False when the transform could not be allocated.
    bool IsAllocated() const { return m_transform != nullptr; }

    // Takes the description with opaque colours and its attenuation preset applied; position and
    // direction follow the transform.
    void SetDescription(const LightDescStruct_TYP& desc);
    // The transform (identity for null) places the light: position = the origin, direction = -z.
    void SetTransform(const D3DXMATRIX* matrix);
    // Moves the light to a point with the identity transform; it then shines away from the origin.
    // The render pass moves an object's model lights so, each frame; what is stored stays.
    void SetPosition(const D3DXVECTOR3& point);

    // The description as it is stored (the "TVLG" blob): until a transform is set, position and
    // direction are those of the description the light was made from or given last, so that a
    // stored light reads and writes back unchanged; once placed, those the transform gives.
    LightDescStruct_TYP StoredDescription() const;

private:
    // The description with opaque colours and its attenuation preset; position and direction as given.
    void TakeDescription(const LightDescStruct_TYP& desc);
    // Position and direction from the transform (identity for null), which becomes the light's.
    void Place(const D3DXMATRIX* matrix);

public:
    D3DXMATRIX* m_transform;
    int32_t m_refCount;
    LightDescStruct_TYP m_desc;
    // The Direct3D light slot the render pass set the light to last.
    uint32_t m_slot;

private:
    D3DVECTOR m_storedPlace[2];  // position and direction of the stored description
    bool m_keepsStoredPlace;     // no transform was set since the light was made
};

extern "C" {
HRESULT LightDescSetDefaults(LightDescStruct_TYP* desc);
HRESULT CreateLight(const LightDescStruct_TYP* desc, Light_** light);
// `size` is the number of bytes readable at `blob`; the blob is never read beyond it.
HRESULT CreateLightFromBlob(const void* blob, Light_** light, uint32_t* consumed, uint32_t size);
HRESULT LightAddRef(Light_* light);
HRESULT ReleaseLight(Light_** light);
HRESULT LightGetDescription(Light_* light, LightDescStruct_TYP* desc);
HRESULT LightGetTransform(Light_* light, D3DXMATRIX* matrix);
HRESULT LightSetDescription(Light_* light, const LightDescStruct_TYP* desc);
HRESULT LightSetTransform(Light_* light, const D3DXMATRIX* matrix);
// A new blob (free it with the engine's array free) and its size.
HRESULT LightSaveToBlob(Light_* light, uint8_t** blob, uint32_t* size);
}
