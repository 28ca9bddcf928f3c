/*
 * Draws a light's lens flares as blended, textured quads in world space: a chain of rings across
 * the view and a glow where the light stands. Both drawing functions reduce the light to a
 * normalised colour and to a position and direction mirrored for a reflected pass, then hand each
 * sprite to DrawFlareSprite. The rings ignore depth, while the glow is depth-tested so that nearer
 * geometry can hide it. The texture lists in g_pAllGlobals are loaded before they are indexed, and
 * a missing entry quietly ends the drawing.
 */
#include "engine/render/LightFlares.h"

#include "engine/core/AllGlobals_.h"
#include "engine/core/Light_.h"
#include "engine/core/View_.h"
#include "engine/render/RenderParamsStruct_TYP.h"
#include "engine/render/Texture_.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Negative positions lie across the look-at point from the light, positive ones on its side; the
// colour's top byte is the alpha before weighting.
constexpr FlareElement kTableA[] = {{-1.3f, 2.0f, 0, 0x1FFFFFFF}, {0.2f, 1.0f, 2, 0x2FFFFFFF}};
constexpr FlareElement kTableB[] = {{-1.3f, 2.0f, 0, 0x1FFFFFFF},
                                    {-0.7f, 1.0f, 1, 0x2FFF1F1F},
                                    {0.2f, 0.5f, 2, 0x2FFFFFFF},
                                    {0.7f, 0.1f, 1, 0x2F1F1FFF}};
constexpr FlareElement kTableC[] = {{-1.3f, 2.0f, 0, 0x1FFFFFFF}, {-0.9f, 1.5f, 1, 0x2F3F3FFF},
                                    {-0.5f, 0.7f, 1, 0x2FFF3FFF}, {-0.2f, 0.3f, 1, 0x2FFF3FFF},
                                    {0.7f, 0.1f, 2, 0x2FFFFFFF},  {1.3f, 0.05f, 1, 0x2F3F3FFF}};

// Clamping keeps a component outside 0 to 1 from spilling into its neighbour's byte in PackColor.
// Adding 0.5 rounds to nearest: 0.5 gives 127.5 + 0.5 = 128.
uint32_t ColorByte(float component)
{
    if (component >= 1.0f)
        return 255;
    if (component <= 0.0f)
        return 0;
    return static_cast<uint32_t>(component * 255.0f + 0.5f);
}

D3DCOLOR PackColor(float a, float r, float g, float b)
{
    return (ColorByte(a) << 24) | (ColorByte(r) << 16) | (ColorByte(g) << 8) | ColorByte(b);
}

// The light's colour as its switches add it up, scaled so that its largest component is 1; false
// when it is black.
bool FlareColor(const LightDescStruct_TYP& desc, D3DXVECTOR3& color)
{
    color = D3DXVECTOR3(0, 0, 0);
    const D3DLIGHT8& light = desc.light;
    if (desc.ambientOn)
        color = D3DXVECTOR3(light.Ambient.r, light.Ambient.g, light.Ambient.b);
    if (desc.diffuseOn)
        color += D3DXVECTOR3(light.Diffuse.r, light.Diffuse.g, light.Diffuse.b);
    if (desc.specularOn)
        color += D3DXVECTOR3(light.Specular.r, light.Specular.g, light.Specular.b);
    // Dividing by the largest component keeps the hue and drops the brightness: (0.5, 0.25, 0)
    // becomes (1, 0.5, 0). The early return also keeps the divisor above zero.
    const float largest = std::max({color.x, color.y, color.z});
    if (largest <= 0.0f)
        return false;
    color /= largest;
    return true;
}

// Position and direction of the light, reflected by the pass's mirror plane in a reflected pass.
void LightFrame(const Light_& light, const PassState* pass, D3DXVECTOR3& position, D3DXVECTOR3& direction)
{
    position = D3DXVECTOR3(light.m_desc.light.Position);
    direction = D3DXVECTOR3(light.m_desc.light.Direction);
    if (!pass || !pass->mirrorPlane)
        return;
    D3DXPLANE plane(pass->mirrorPlane[0], pass->mirrorPlane[1], pass->mirrorPlane[2], pass->mirrorPlane[3]);
    D3DXMATRIX reflect;
    D3DXMatrixReflect(&reflect, &plane);
    // TransformCoord also applies the plane's offset, which a direction must not take; subtracting
    // the image of the origin removes it.
    D3DXVECTOR3 origin(0, 0, 0), reflectedOrigin, reflectedDirection;
    D3DXVec3TransformCoord(&position, &position, &reflect);
    D3DXVec3TransformCoord(&reflectedDirection, &direction, &reflect);
    D3DXVec3TransformCoord(&reflectedOrigin, &origin, &reflect);
    direction = reflectedDirection - reflectedOrigin;
    D3DXVec3Normalize(&direction, &direction);
}

}  // namespace

const FlareElement* FlareTable(int32_t style, uint32_t* count)
{
    switch (style) {
    case 2: *count = std::size(kTableA); return kTableA;
    case 3: *count = std::size(kTableB); return kTableB;
    case 4: *count = std::size(kTableC); return kTableC;
    default: *count = 0; return nullptr;
    }
}

bool FlareRingWeight(const LightDescStruct_TYP& desc, const D3DXVECTOR3& direction, const D3DXVECTOR3& viewDirection,
                     float* weight)
{
    const D3DLIGHT8& d3d = desc.light;
    float w = 1.0f;
    if (d3d.Type != D3DLIGHT_POINT) {
        const D3DXVECTOR3 toward = -direction;
        const float q = D3DXVec3Dot(&viewDirection, &toward);
        if (q < 0.0f)
            return false;
        if (d3d.Type == D3DLIGHT_SPOT) {
            // Rounding can push q slightly above 1 when the view looks straight at the light, and
            // acos would then give NaN.
            const float angle = std::acos(std::min(q, 1.0f));
            if (angle > d3d.Phi / 2)
                return false;
            // Phi and Theta are full cone angles, hence the halves. Between the inner and outer
            // cone the weight falls linearly: with Phi 1.0, Theta 0.6 and Falloff 1, an angle of
            // 0.4 gives 1 - (0.4 - 0.3) * 1 / 0.2 = 0.5.
            if (desc.spotCone && angle > d3d.Theta / 2) {
                const float half = (d3d.Phi - d3d.Theta) / 2;
                if (half != 0.0f)
                    w *= 1.0f - (angle - d3d.Theta / 2) * d3d.Falloff / half;
            }
        }
    }
    *weight = w * desc.flareIntensity;
    return true;
}

void DrawLightFlareRings(Light_* light, IDirect3DDevice8* device, const RenderParamsStruct_TYP* params,
                         const PassState* pass)
{
    if (!light || !device || light->m_desc.flareStyle == 1 || !params || !params->view || !g_pAllGlobals)
        return;
    D3DXVECTOR3 color;
    if (!FlareColor(light->m_desc, color))
        return;
    g_pAllGlobals->LoadRingFlareTextures();
    View_* view = params->view;
    const D3DXVECTOR3 eye(view->m_params.eye), at(view->m_params.lookAt);
    const float width = view->m_params.windowRight - view->m_params.windowLeft;

    D3DXVECTOR3 position, direction;
    LightFrame(*light, pass, position, direction);
    D3DXVECTOR3 toLight = light->m_desc.light.Type == D3DLIGHT_DIRECTIONAL ? -direction : position - at;
    D3DXVECTOR3 viewDirection = at - eye;
    D3DXVECTOR3 across, axis;
    // The double cross product keeps only the part of toLight at right angles to the view, so the
    // rings lie in the plane through the look-at point that faces the eye. A light exactly on the
    // view line gives a zero axis, and the rings all fall on the look-at point.
    D3DXVec3Cross(&across, &toLight, &viewDirection);
    D3DXVec3Cross(&axis, &viewDirection, &across);
    axis /= width;
    // Normalised only now, because the axis scales with the full eye-to-look-at length while
    // FlareRingWeight needs a unit vector for its acos.
    D3DXVec3Normalize(&viewDirection, &viewDirection);

    float weight = 0.0f;
    if (!FlareRingWeight(light->m_desc, direction, viewDirection, &weight))
        return;

    uint32_t count = 0;
    const FlareElement* table = FlareTable(light->m_desc.flareStyle, &count);
    const std::vector<Texture_*>& rings = g_pAllGlobals->m_ringFlares;
    for (uint32_t i = 0; i < count; ++i) {
        const FlareElement& element = table[i];
        // Ends the whole chain, not just this ring; rings already drawn stay.
        if (element.texture >= rings.size() || !rings[element.texture])
            return;
        const D3DXVECTOR3 centre = at + element.position * axis;
        // The weight fades only the alpha, and the light's colour tints the table's: at weight 1
        // an alpha byte of 0x1F stays 31.
        const D3DCOLOR packed = PackColor(float((element.color >> 24) & 0xFF) / 255.0f * weight,
                                          float((element.color >> 16) & 0xFF) / 255.0f * color.x,
                                          float((element.color >> 8) & 0xFF) / 255.0f * color.y,
                                          float(element.color & 0xFF) / 255.0f * color.z);
        const float size = element.size * light->m_desc.flareSize;
        DrawFlareSprite(device, view, centre, size, size, rings[element.texture], packed, false);
    }
}

void DrawLightFlareSpots(Light_* light, IDirect3DDevice8* device, const RenderParamsStruct_TYP* params,
                         const PassState* pass)
{
    if (!light || !device || light->m_desc.glowStyle == 1 || !params || !params->view || !g_pAllGlobals)
        return;
    D3DXVECTOR3 color;
    if (!FlareColor(light->m_desc, color))
        return;
    D3DXVECTOR3 position, direction;
    LightFrame(*light, pass, position, direction);
    g_pAllGlobals->LoadSpotFlareTextures();
    View_* view = params->view;

    D3DXVECTOR3 place = position;
    float size = light->m_desc.glowSize;
    if (light->m_desc.light.Type == D3DLIGHT_DIRECTIONAL) {
        const D3DXVECTOR3 eye(view->m_params.eye), at(view->m_params.lookAt);
        const D3DXVECTOR3 toward = -direction, viewDirection = at - eye;
        // A light behind the eye must leave before the projection, whose divide would mirror it
        // onto the screen. Only the sign counts, so neither vector has to be unit length.
        if (D3DXVec3Dot(&toward, &viewDirection) < 0.0f)
            return;
        D3DXMATRIX viewProjection, inverse;
        if (FAILED(view->GetViewProjection(&viewProjection)) || FAILED(view->GetInverseViewProjection(&inverse)))
            return;
        // A point at the far end of the view, in the light's direction.
        D3DXVECTOR3 far = toward * 1e7f, projected;
        // Projecting, replacing the depth and projecting back keeps the place on screen but moves
        // the point just inside the far end of the depth range, where it isn't clipped and nearer
        // geometry still covers it.
        D3DXVec3TransformCoord(&projected, &far, &viewProjection);
        projected.z = 0.9999f;
        D3DXVec3TransformCoord(&place, &projected, &inverse);
        // The size grows with the far distance so that the glow doesn't look tiny out there: glow
        // size 0.1, far plane 1000 and window width 2 give 50.
        size = light->m_desc.glowSize * view->m_params.farPlane /
               (view->m_params.windowRight - view->m_params.windowLeft);
    }
    const int32_t style = light->m_desc.glowStyle;
    // Styles 2 to 5 pick glow textures 0 to 3. The check precedes the cast because a smaller style
    // would wrap to a huge index.
    if (style < 2 || style > 5)
        return;
    const size_t index = static_cast<size_t>(style - 2);
    const std::vector<Texture_*>& glows = g_pAllGlobals->m_spotFlares;
    if (index >= glows.size() || !glows[index])
        return;
    const D3DCOLOR packed = PackColor(light->m_desc.glowOpacity, color.x, color.y, color.z);
    DrawFlareSprite(device, view, place, size, size, glows[index], packed, true);
}

void DrawFlareSprite(IDirect3DDevice8* device, View_* view, const D3DXVECTOR3& centre, float width, float height,
                     Texture_* texture, D3DCOLOR color, bool depthTest)
{
    if (!device || !view || !texture)
        return;
    const D3DXVECTOR3 eye(view->m_params.eye), at(view->m_params.lookAt), up(view->m_params.up);
    // s runs sideways and t upwards, both at right angles to the view, so up need not be
    // perpendicular to d. Half sizes make the quad span the full width and height around the
    // centre.
    D3DXVECTOR3 d = at - eye, s, t;
    D3DXVec3Cross(&s, &d, &up);
    D3DXVec3Normalize(&s, &s);
    D3DXVec3Cross(&t, &s, &d);
    D3DXVec3Normalize(&t, &t);
    s *= width / 2;
    t *= height / 2;

    device->SetRenderState(D3DRS_TEXTUREFACTOR, color);
    // A mirrored view reverses the winding, so the quad must show from both sides.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetTexture(0, texture->GetDeviceTexture(device));
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    device->SetTransform(D3DTS_TEXTURE0, &identity);
    device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetTransform(D3DTS_WORLD, &identity);
    if (depthTest) {
        // Tested against the scene's depth without writing any, so the sprite's transparent parts
        // don't hide what is drawn later.
        device->SetRenderState(D3DRS_ZENABLE, TRUE);
        device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    } else {
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
    }

    // Must match D3DFVF_XYZ | D3DFVF_TEX1: three position floats, then one texture coordinate
    // pair.
    struct SpriteVertex {
        D3DXVECTOR3 position;
        float u, v;
    };
    const SpriteVertex corners[4] = {
        {centre - s - t, 0, 0}, {centre + s - t, 1, 0}, {centre + s + t, 1, 1}, {centre - s + t, 0, 1}};
    IDirect3DVertexBuffer8* buffer = nullptr;
    if (SUCCEEDED(device->CreateVertexBuffer(sizeof corners, 0, D3DFVF_XYZ | D3DFVF_TEX1, D3DPOOL_MANAGED, &buffer))) {
        BYTE* bytes = nullptr;
        if (SUCCEEDED(buffer->Lock(0, 0, &bytes, 0))) {
            std::memcpy(bytes, corners, sizeof corners);
            buffer->Unlock();
            device->SetVertexShader(D3DFVF_XYZ | D3DFVF_TEX1);
            device->SetStreamSource(0, buffer, sizeof(SpriteVertex));
            device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);
        }
        // The device holds its own reference to a bound stream, so the buffer lives until the null
        // source below releases it.
        buffer->Release();
    }
    device->SetStreamSource(0, nullptr, 0);
    // Lighting and depth testing end switched on whatever they were before the call, even when no
    // buffer could be made.
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
}
