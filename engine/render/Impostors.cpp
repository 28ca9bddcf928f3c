/*
 * Draws objects as billboards textured with one cell of their impostor atlas. SetupImpostorStates
 * sets the common states and binds one unit fan, DrawImpostor then supplies a texture and two
 * matrices per object, and RestoreDefaultRenderStates releases the fan. DrawImpostor relies on the
 * stream and vertex format already being bound, so it belongs between the other two.
 */
#include "engine/render/Impostors.h"

#include "engine/core/View_.h"
#include "engine/render/ImpostorAtlas.h"
#include "engine/render/Model_.h"
#include "engine/render/Object_.h"
#include "engine/render/Texture_.h"

#include <cmath>
#include <cstring>

namespace {

// The centre, eight rim points and the first rim point again to close the fan, which makes eight
// triangles.
constexpr UINT kFanVertices = 10;
constexpr UINT kFanTriangles = 8;

struct FanVertex {
    float position[3];
    float normal[3];
    float uv0[2];
    float uv1[2];
};
static_assert(sizeof(FanVertex) == Model_::kVertexSize, "the model vertex layout");

// A fan around the centre over the square of side 2 in the XY plane; v grows downward.
void FillFan(FanVertex* out)
{
    const float diagonal = float(1.0 / std::sqrt(2.0));
    const float corners[kFanVertices][2] = {{0, 0}, {1, 0}, {1, -1}, {0, -1}, {-1, -1},
                                            {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}};
    for (UINT i = 0; i < kFanVertices; ++i) {
        const float x = corners[i][0], y = corners[i][1];
        FanVertex v = {};
        v.position[0] = x;
        v.position[1] = y;
        if (i == 0) {
            v.normal[2] = 1.0f;
        } else {
            // Rim normals point outward in the plane and are brought to unit length: the corner
            // (1, -1) becomes about (0.707, -0.707), while an edge midpoint already has length 1.
            const float scale = (x != 0.0f && y != 0.0f) ? diagonal : 1.0f;
            v.normal[0] = x * scale;
            v.normal[1] = y * scale;
        }
        // Maps x from -1..1 to u from 0..1, and y = 1 to v = 0, the top of the cell.
        v.uv0[0] = 0.5f + x / 2;
        v.uv0[1] = 0.5f - y / 2;
        out[i] = v;
    }
}

}  // namespace

void SetupImpostorStates(IDirect3DDevice8* device, IDirect3DVertexBuffer8** buffer)
{
    // Set to null before the checks, so that after an early return RestoreDefaultRenderStates
    // finds nothing to release.
    if (buffer)
        *buffer = nullptr;
    if (!device || !buffer)
        return;
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ALPHAREF, 0);
    // Empty texels (alpha 0) are left out whatever test a material left behind.
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_NOTEQUAL);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    // ImpostorCell can answer column 8, whose u runs from 1.0 to 1.125; wrapping makes it read
    // column 0.
    device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    // Alpha comes from the atlas alone, so the alpha test sees the cleared texels as 0 whatever
    // the material holds.
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    D3DMATERIAL8 material = {};
    material.Diffuse = {1, 1, 1, 1};
    material.Ambient = {1, 1, 1, 1};
    device->SetMaterial(&material);

    if (FAILED(device->CreateVertexBuffer(kFanVertices * Model_::kVertexSize, 0, Model_::kFvf, D3DPOOL_MANAGED, buffer))) {
        *buffer = nullptr;
        return;
    }
    BYTE* bytes = nullptr;
    if (SUCCEEDED((*buffer)->Lock(0, 0, &bytes, 0))) {
        FillFan(reinterpret_cast<FanVertex*>(bytes));
        (*buffer)->Unlock();
    }
    device->SetVertexShader(Model_::kFvf);
    device->SetStreamSource(0, *buffer, Model_::kVertexSize);
}

bool DrawImpostor(Object_* object, IDirect3DDevice8* device, View_* view)
{
    if (!object || !object->m_impostor)
        return false;
    if (!device || !view || !object->m_model || !object->IsAllocated())
        return false;
    // The world centre read below is only current once the bounds are valid.
    if (!object->m_boundsValid)
        object->ComputeBounds();
    const D3DXVECTOR3 worldEye(view->m_params.eye);
    const D3DXVECTOR3 worldCentre(object->m_worldCentre);
    D3DXVECTOR3 e, c;
    // The direction is needed in model space, because the atlas was taken with the object's own
    // world matrix replaced by the turns.
    D3DXVec3TransformCoord(&e, &worldEye, object->m_inverseWorld);
    D3DXVec3TransformCoord(&c, &worldCentre, object->m_inverseWorld);
    D3DXVECTOR3 d = e - c;
    D3DXVec3Normalize(&d, &d);
    // The billboard's side and up as the eye sees them, up keeping to the model's +Z.
    D3DXVECTOR3 s(-d.y, d.x, 0.0f);
    D3DXVec3Normalize(&s, &s);
    D3DXVECTOR3 t;
    // For d = (1, 0, 0) the side is (0, 1, 0) and the cross product gives up = (0, 0, 1).
    D3DXVec3Cross(&t, &d, &s);

    int32_t column = 0, row = 0;
    ImpostorCell(d, &column, &row);
    const float uL = float(column) * 0.125f;
    const float uR = float(column + 1) * 0.125f;
    const float vT = float(row) / float(kImpostorRows);
    const float vB = float(row + 1) / float(kImpostorRows);

    device->SetTexture(0, object->m_impostor->GetDeviceTexture(device));
    const float r = object->m_model->m_radius;
    // The rows are the billboard's axes scaled by the radius, with the centre last. The fan's side
    // of 2 becomes 2r, the width of the frame the shots were taken with. Multiplying by the
    // object's matrix then takes it from model to world space.
    const D3DXMATRIX billboard(s.x * r, s.y * r, s.z * r, 0, t.x * r, t.y * r, t.z * r, 0, d.x * r, d.y * r, d.z * r, 0,
                               c.x, c.y, c.z, 1);
    const D3DXMATRIX world = billboard * *object->m_world;
    device->SetTransform(D3DTS_WORLD, &world);
    // Scales the fan's coordinates to one cell and moves them there: (0, 0) becomes (uL, vT) and
    // (1, 1) becomes (uR, vB). The offset is in the third row because Direct3D extends two-part
    // texture coordinates with a 1 in third place.
    const D3DXMATRIX cell(uR - uL, 0, 0, 0, 0, vB - vT, 0, 0, uL, vT, 1, 0, 0, 0, 0, 1);
    device->SetTransform(D3DTS_TEXTURE0, &cell);
    device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, kFanTriangles);
    return true;
}

void RestoreDefaultRenderStates(IDirect3DDevice8* device, IDirect3DVertexBuffer8** buffer)
{
    if (buffer && *buffer) {
        (*buffer)->Release();
        *buffer = nullptr;
    }
    if (!device)
        return;
    // These are fixed values, not the states found before the setup, so a caller that needs others
    // must set them again.
    device->SetRenderState(D3DRS_ALPHAREF, 254);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    // The device holds its own reference to a bound stream, so unbinding it lets the released
    // buffer go.
    device->SetStreamSource(0, nullptr, 0);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
}
