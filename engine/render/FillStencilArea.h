// Fills the part of the target that no mirror reflection covers: every pixel whose stencil value is
// below the reference (2 in the final pass, else 1) takes the colour and gets stencil 0.
#pragma once

#include "d3d8/D3D8.h"

// Clears the depth buffer to 1.0 first. With `depthArea` (the target's pixels) the passes before
// drew only there, after a stencil pass that filled the target: depth is cleared and the target
// filled only within it. `unchanged` tells that every pixel below the reference already has the
// colour and stencil 0 (the first reflected pass after the stencil pass cleared the target with
// this colour): only the depth is cleared then. E_FAIL when the quad cannot be drawn.
HRESULT FillStencilArea(IDirect3DDevice8* device, D3DCOLOR color, bool finalPass, bool unchanged = false,
                        const RECT* depthArea = nullptr);

// Clears the depth to 1.0, keeping the stencil: within the area (the target's pixels) when given,
// else the whole viewport.
void ClearDepth(IDirect3DDevice8* device, const RECT* area);
