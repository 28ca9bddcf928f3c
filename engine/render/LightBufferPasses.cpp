/*
 * Computes the view used to render shadows onto a part's light-buffer rectangle, and combines
 * textures and colours over whole render targets. The three passes run alike: they take the device
 * from the target, set the shared states, set up the texture stages and have a screen-space quad
 * drawn, whose result they return. They put nothing back: the target, viewport, render states and
 * stage states stay as the pass left them, and only the texture bindings are cleared. A caller
 * that draws something else afterwards has to set its own.
 */
#include "engine/render/LightBufferPasses.h"

#include "engine/core/View_.h"
#include "engine/render/LightBufferRecord.h"
#include "engine/render/Model_.h"

#include <cmath>
#include <cstring>

namespace {

// The member order is the one Direct3D expects for kTexturedFvf, position with rhw first and then
// the coordinate pair, since DrawQuad copies the vertices as raw bytes. XYZRHW positions are
// already in pixels, so no world, view or projection matrix affects them.
struct TexturedVertex {
    float x, y, z, rhw;
    float u, v;
};
constexpr DWORD kTexturedFvf = D3DFVF_XYZRHW | D3DFVF_TEX1;

// Laid out for kColouredFvf in the same way; the colour has to follow rhw directly.
struct ColouredVertex {
    float x, y, z, rhw;
    D3DCOLOR colour;
};
constexpr DWORD kColouredFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

D3DXVECTOR3 Point(const D3DXMATRIX& m, float x, float y, float z)
{
    D3DXVECTOR3 out;
    const D3DXVECTOR3 p(x, y, z);
    D3DXVec3TransformCoord(&out, &p, &m);
    return out;
}

// 0..1 to a byte, rounded; 255 from 1 on.
DWORD RoundedByte(float value)
{
    const float scaled = std::round(value * 255.0f);
    // Written as a negation so that a NaN also ends here and never reaches the cast to DWORD.
    if (!(scaled > 0.0f))
        return 0;
    return scaled >= 255.0f ? 255 : DWORD(scaled);
}

// 0..1 to a byte, truncated; 255 above 1.
DWORD TruncatedByte(float value)
{
    if (value > 1.0f)
        return 255;
    if (!(value > 0.0f))
        return 0;
    // 0.5 gives 127 here, where RoundedByte gives 128.
    return DWORD(value * 255.0f);
}

// The states every full-target pass shares: nothing but the target's pixels counts.
void SetPassStates(IDirect3DDevice8* device, IDirect3DSurface8* target, IDirect3DSurface8* depth, UINT width,
                   UINT height, bool add)
{
    // The target comes before the viewport because SetRenderTarget resets the viewport to the
    // whole new target.
    device->SetRenderTarget(target, depth);
    const D3DVIEWPORT8 viewport = {0, 0, width, height, 0.0f, 1.0f};
    device->SetViewport(&viewport);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_FOGENABLE, FALSE);
    device->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, add ? TRUE : FALSE);
    if (add) {
        // One and one sum the source and what the target holds, and the sum saturates at full
        // brightness. Without add, blending is off and these factors don't matter.
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    }
}

// A texture on a stage, read with the first coordinate pair as it is.
void TextureStage(IDirect3DDevice8* device, DWORD stage, IDirect3DTexture8* texture)
{
    device->SetTexture(stage, texture);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    device->SetTransform(D3DTRANSFORMSTATETYPE(D3DTS_TEXTURE0 + stage), &identity);
    device->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    device->SetTextureStageState(stage, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetTextureStageState(stage, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    // The quad's vertices carry a single coordinate pair, so stage 1 has to be pointed at pair 0
    // as well; its default would be pair 1.
    device->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, 0);
}

// A disabled colour operation ends the stage cascade, so whatever earlier drawing left in later
// stages has no effect.
void Disable(IDirect3DDevice8* device, DWORD stage)
{
    device->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

// The two triangles covering the target, drawn from a vertex buffer of their own, as a scene of
// their own: the answer is the scene's.
template <class Vertex>
HRESULT DrawQuad(IDirect3DDevice8* device, const Vertex (&vertices)[4], DWORD fvf)
{
    IDirect3DVertexBuffer8* buffer = nullptr;
    HRESULT hr = device->CreateVertexBuffer(sizeof vertices, D3DUSAGE_WRITEONLY, fvf, D3DPOOL_MANAGED, &buffer);
    if (FAILED(hr) || !buffer)
        return FAILED(hr) ? hr : E_FAIL;
    BYTE* bytes = nullptr;
    hr = buffer->Lock(0, 0, &bytes, 0);
    if (SUCCEEDED(hr) && bytes) {
        std::memcpy(bytes, vertices, sizeof vertices);
        buffer->Unlock();
        device->SetVertexShader(fvf);
        device->SetStreamSource(0, buffer, sizeof(Vertex));
        const bool began = SUCCEEDED(device->BeginScene());
        // The fan makes triangles 0-1-2 and 0-2-3, so the four vertices must go round the
        // rectangle in order.
        hr = device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);
        // A draw that memory ran short for marks the scene: its end tells it.
        if (began) {
            const HRESULT ended = device->EndScene();
            // The scene's result replaces the draw's unless the draw failed and the scene ended
            // well; then the draw's error is kept. If BeginScene failed, EndScene is not called
            // and the draw's result stands.
            if (FAILED(ended) || SUCCEEDED(hr))
                hr = ended;
        }
        // Unbinds the buffer so that the device keeps no reference to it past the Release below.
        device->SetStreamSource(0, nullptr, 0);
    } else if (SUCCEEDED(hr)) {
        hr = E_FAIL;
    }
    buffer->Release();
    return hr;
}

void TexturedQuad(TexturedVertex (&quad)[4], UINT width, UINT height)
{
    const float w = float(width), h = float(height);
    const TexturedVertex corners[4] = {
        {0, 0, 0, 1, 0, 0}, {w, 0, 0, 1, 1, 0}, {w, h, 0, 1, 1, 1}, {0, h, 0, 1, 0, 1}};
    std::memcpy(quad, corners, sizeof corners);
}

}  // namespace

// Drops a perpendicular from the eye to the part's plane, looks along it and describes the
// rectangle as a window around its foot. The early returns leave *view null and *success false.
void ComputeShadowView(const D3DXVECTOR3& eye, const LightBufferRecord& record, bool directional, float offsetU,
                       float offsetV, const ModelPart& part, const D3DXMATRIX& world, View_** view, bool* success)
{
    *view = nullptr;
    *success = false;
    const D3DXVECTOR3 origin = Point(record.inverseWorldFrame, 0, 0, 0);
    D3DXVECTOR3 normal(record.direction);
    // A record without a direction of its own falls back on the part's.
    if (D3DXVec3LengthSq(&normal) < 1e-8f)
        normal = D3DXVECTOR3(part.alternativeDirection);
    D3DXVec3TransformNormal(&normal, &normal, &world);
    D3DXVec3Normalize(&normal, &normal);
    // Signed distance of the eye from the plane; the normal must have unit length by now, or the
    // world matrix's scale would enter it. The negated test below also turns away a NaN.
    const float h = D3DXVec3Dot(&normal, &eye) - D3DXVec3Dot(&normal, &origin);
    if (!(h >= 0.01f))
        return;

    const D3DXVECTOR3 u = Point(record.inverseWorldFrame, 1, 0, 0) - origin;
    const D3DXVECTOR3 v = Point(record.inverseWorldFrame, 0, 1, 0) - origin;
    const float lengthU = D3DXVec3Length(&u), lengthV = D3DXVec3Length(&v);
    // Both lengths are divisors in the next step.
    if (!(lengthU > 0.0f) || !(lengthV > 0.0f))
        return;
    // The offsets are world lengths, as u and v are divided by their own. The distance h is not
    // measured again, which relies on both sides lying in the part's plane.
    const D3DXVECTOR3 moved = eye + (offsetU / lengthU) * u + (offsetV / lengthV) * v;
    const D3DXVECTOR3 lookAt = moved - h * normal;
    // The foot of the perpendicular in the rectangle's own coordinates, where 0 to 1 spans each
    // side; outside that range the eye stands beside the rectangle.
    const D3DXVECTOR3 inFrame = Point(record.worldFrame, lookAt.x, lookAt.y, lookAt.z);

    ViewParamsStruct_TYP params = {};
    params.eye = moved;
    params.lookAt = lookAt;
    params.up = v;
    // Window edges are distances from the foot. With lengthU 4 and inFrame.x 0.25 they are -1 and
    // 3; with inFrame.x 1.5 they are -6 and -2, so both may lie on one side.
    params.windowLeft = params.secondLeft = -inFrame.x * lengthU;
    params.windowRight = params.secondRight = lengthU - inFrame.x * lengthU;
    params.windowBottom = params.secondBottom = -inFrame.y * lengthV;
    params.windowTop = params.secondTop = lengthV - inFrame.y * lengthV;
    params.nearPlane = directional ? 0.5f : 0.01f;
    // With h = 10 the far plane is at 9.995, which leaves out geometry lying in the part's own
    // plane.
    params.farPlane = h - 0.005f;
    params.parallel = 0;
    if (SUCCEEDED(CreateViewFromParams(&params, view)) && *view)
        *success = true;
}

HRESULT AddTexturePass(IDirect3DSurface8* target, IDirect3DSurface8* depth, IDirect3DTexture8* texture,
                       float factor, UINT width, UINT height, bool add)
{
    IDirect3DDevice8* device = nullptr;
    // GetDevice adds a reference to the device, which the Release at the end gives back.
    if (!target || !texture || FAILED(target->GetDevice(&device)) || !device)
        return E_INVALIDARG;
    SetPassStates(device, target, depth, width, height, add);
    TextureStage(device, 0, texture);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    // Alpha is taken from the texture unchanged; the factor scales only the colour.
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    Disable(device, 1);
    // A factor of 0.5 becomes 128, hence 0xFF808080. Anything above 1 draws like 1, and a negative
    // factor draws black.
    const DWORD g = RoundedByte(factor > 1.0f ? 1.0f : factor);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF000000u | g << 16 | g << 8 | g);
    TexturedVertex quad[4];
    TexturedQuad(quad, width, height);
    const HRESULT drawn = DrawQuad(device, quad, kTexturedFvf);
    device->SetTexture(0, nullptr);
    device->Release();
    return drawn;
}

HRESULT AddColourPass(const float colour[4], IDirect3DSurface8* target, IDirect3DSurface8* depth, UINT width,
                      UINT height)
{
    IDirect3DDevice8* device = nullptr;
    if (!target || FAILED(target->GetDevice(&device)) || !device)
        return E_INVALIDARG;
    SetPassStates(device, target, depth, width, height, true);
    device->SetTexture(0, nullptr);
    // With stage 0 disabled the vertex colour reaches the target unaltered.
    Disable(device, 0);
    // The input is ordered r, g, b, a but D3DCOLOR holds alpha in the top byte: {1, 0.5, 0, 1}
    // packs to 0xFFFF7F00. Components below 1/255 truncate to zero and add nothing.
    const D3DCOLOR c = TruncatedByte(colour[3]) << 24 | TruncatedByte(colour[0]) << 16 |
                       TruncatedByte(colour[1]) << 8 | TruncatedByte(colour[2]);
    const float w = float(width), h = float(height);
    const ColouredVertex quad[4] = {{0, 0, 0, 1, c}, {w, 0, 0, 1, c}, {w, h, 0, 1, c}, {0, h, 0, 1, c}};
    const HRESULT drawn = DrawQuad(device, quad, kColouredFvf);
    device->Release();
    return drawn;
}

HRESULT ModulateTexturePass(IDirect3DSurface8* target, IDirect3DSurface8* depth, UINT width, UINT height,
                            bool add, IDirect3DTexture8* texture, IDirect3DTexture8* second, const float* colour)
{
    IDirect3DDevice8* device = nullptr;
    if (!target || !texture || FAILED(target->GetDevice(&device)) || !device)
        return E_INVALIDARG;
    SetPassStates(device, target, depth, width, height, add);
    TextureStage(device, 0, texture);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    // The second texture takes precedence: when both are given, the colour is ignored.
    if (second) {
        TextureStage(device, 1, second);
        device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
        // CURRENT is the result of stage 0, that is, the first texture's colour.
        device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
        device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_TEXTURE);
        device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        Disable(device, 2);
    } else if (colour) {
        const DWORD r = RoundedByte(colour[0]), g = RoundedByte(colour[1]), b = RoundedByte(colour[2]);
        device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF000000u | r << 16 | g << 8 | b);
        // Stage 1 needs no texture here, as it multiplies the stage 0 result by the constant
        // factor.
        device->SetTexture(1, nullptr);
        device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
        device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_TFACTOR);
        device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        Disable(device, 2);
    } else {
        Disable(device, 1);
    }
    TexturedVertex quad[4];
    TexturedQuad(quad, width, height);
    const HRESULT drawn = DrawQuad(device, quad, kTexturedFvf);
    // Both stages are unbound, whichever branch ran, so that the device holds on to neither
    // texture and either can serve as a render target later.
    device->SetTexture(0, nullptr);
    device->SetTexture(1, nullptr);
    device->Release();
    return drawn;
}
