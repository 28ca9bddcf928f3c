/*
 * Resets depth and then paints one colour over the pixels that a stencil test selects, using a
 * quad given in screen coordinates. FillStencilArea calls ClearDepth first, so depth is also reset
 * when the caller says the fill itself would change nothing. The test both picks the pixels and
 * sets their stencil to 0.
 */
#include "engine/render/FillStencilArea.h"

namespace {

constexpr DWORD kFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR color;
};
static_assert(sizeof(ScreenVertex) == 20, "20-byte vertex");

}  // namespace

void ClearDepth(IDirect3DDevice8* device, const RECT* area)
{
    if (!area) {
        device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        return;
    }
    // An empty or inverted area clears nothing.
    if (area->right <= area->left || area->bottom <= area->top)
        return;
    const D3DRECT rect = {area->left, area->top, area->right, area->bottom};
    device->Clear(1, &rect, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
}

HRESULT FillStencilArea(IDirect3DDevice8* device, D3DCOLOR color, bool finalPass, bool unchanged,
                        const RECT* depthArea)
{
    if (!device)
        return E_FAIL;
    ClearDepth(device, depthArea);
    // Outside the area the passes before drew nothing either: the pixels there are as the fill
    // leaves them.
    if (unchanged || (depthArea && (depthArea->right <= depthArea->left || depthArea->bottom <= depthArea->top)))
        return S_OK;
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // With the texture stages off, the vertex colour reaches the target unmodified.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    // Direct3D compares the reference with the stored value in that order: with reference 2,
    // stencil values 0 and 1 are filled and 2 is kept.
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_GREATER);
    device->SetRenderState(D3DRS_STENCILREF, finalPass ? 2 : 1);
    device->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_ZERO);
    // With depth off the quad cannot fail the depth test and writes no depth, so the values just
    // cleared survive.
    device->SetRenderState(D3DRS_ZENABLE, FALSE);

    D3DVIEWPORT8 viewport = {};
    device->GetViewport(&viewport);
    float x0 = 0, y0 = 0, x1 = float(viewport.Width), y1 = float(viewport.Height);
    if (depthArea) {
        x0 = float(depthArea->left), y0 = float(depthArea->top);
        x1 = float(depthArea->right), y1 = float(depthArea->bottom);
    }
    const ScreenVertex corners[4] = {
        {x0, y0, 0, 1, color}, {x1, y0, 0, 1, color}, {x1, y1, 0, 1, color}, {x0, y1, 0, 1, color}};
    // The four corners go with the draw: no vertex buffer is made for them (stream 0 is left
    // unset afterwards).
    device->SetVertexShader(kFvf);
    const HRESULT hr = device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, corners, sizeof(ScreenVertex));
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    return SUCCEEDED(hr) ? S_OK : E_FAIL;
}
