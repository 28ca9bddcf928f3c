// The operations the light-buffer computation composes its result from: the perspective view from
// a light onto a part's light-buffer rectangle, and full-target passes that scale, add and
// multiply textures and colours on the device.
#pragma once

#include "d3d8/D3D8.h"
#include "d3dx8/D3DX8Math.h"

class View_;
struct LightBufferRecord;
struct ModelPart;

// A view from the eye (moved by the offsets along the rectangle's sides) whose off-centre window
// covers exactly the record's rectangle and whose far plane lies just in front of it. No view
// (*success false) when the eye is less than 0.01 in front of the part's plane.
void ComputeShadowView(const D3DXVECTOR3& eye, const LightBufferRecord& record, bool directional, float offsetU,
                       float offsetV, const ModelPart& part, const D3DXMATRIX& world, View_** view, bool* success);

// Each pass is a scene of its own and answers as the device's EndScene does: E_OUTOFMEMORY when
// memory ran short for the pass (or for device work since the last scene), so that the target
// does not hold what it should. Missing arguments answer E_INVALIDARG.

// Draws the texture times the grey factor (at most 1) over the whole target, written or added.
HRESULT AddTexturePass(IDirect3DSurface8* target, IDirect3DSurface8* depth, IDirect3DTexture8* texture, float factor,
                    UINT width, UINT height, bool add);
// Adds the colour (r, g, b, a) to the whole target.
HRESULT AddColourPass(const float colour[4], IDirect3DSurface8* target, IDirect3DSurface8* depth, UINT width,
                   UINT height);
// Draws the texture times a second texture, times a colour (r, g, b), or alone over the whole
// target, written or added.
HRESULT ModulateTexturePass(IDirect3DSurface8* target, IDirect3DSurface8* depth, UINT width, UINT height, bool add,
                         IDirect3DTexture8* texture, IDirect3DTexture8* second, const float* colour);
