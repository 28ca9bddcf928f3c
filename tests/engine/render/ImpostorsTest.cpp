/*
 * Checks impostors from the atlas arithmetic up to the drawn billboard. The layout test needs no
 * device: it covers the rectangle of a cell and the choice of a cell from a direction. The drawing
 * test follows the required order: set up the states and the fan, draw with them, then restore the
 * defaults. It reads the results from what the memory device recorded. The last test covers a
 * build that cannot get a render target and must leave the object as it was placed, without an
 * atlas.
 */
#include "SceneFixture.h"

#include "engine/core/BackBuffer_.h"
#include "engine/core/View_.h"
#include "engine/render/ImpostorAtlas.h"
#include "engine/render/Impostors.h"
#include "engine/render/ObjectInterface.h"
#include "engine/render/Object_.h"
#include "engine/render/Texture_.h"

#include <cmath>

namespace rendertest {
namespace {

TEST(ImpostorAtlasLayout, CellsAndTheCellOfADirection)
{
    // Five rows share 256 texels, 51.2 each. The tops are rounded to the nearest texel (3 * 51.2 =
    // 153.6 gives 154) while the height is cut to 51, so a texel row can stay unused between
    // cells, as between 153 and 154.
    const LONG tops[5] = {0, 51, 102, 154, 205};
    for (UINT row = 0; row < 5; ++row) {
        const RECT cell = ImpostorCellRect(3, row, 512, 256);
        EXPECT_EQ(tops[row], cell.top);
        EXPECT_EQ(192, cell.left);
        EXPECT_EQ(64, cell.right - cell.left);
        EXPECT_EQ(51, cell.bottom - cell.top);
    }
    const RECT large = ImpostorCellRect(7, 3, 1024, 512);
    EXPECT_EQ(896, large.left);
    EXPECT_EQ(307, large.top);
    EXPECT_EQ(128, large.right - large.left);
    EXPECT_EQ(102, large.bottom - large.top);

    struct Case {
        D3DXVECTOR3 d;
        int32_t column, row;
    };
    const float h = float(1 / std::sqrt(2.0));
    // The expected columns step by 45 degrees of azimuth, with 0 at column 4. The rows fit bands
    // of 36 degrees counted up from -90: an elevation of 45 is 135 / 36 = 3.75, row 3, and +90
    // gives exactly 5, one past the last row.
    const Case cases[] = {
        {{1, 0, 0}, 4, 2},     {{0, 1, 0}, 6, 2},  {{0, -1, 0}, 2, 2},
        {{-1, 0, 0}, 8, 2},    // azimuth +180: column 8, shown as column 0 through the wrap
        {{-1, -1e-6f, 0}, 0, 2},  // azimuth -180
        {{h, 0, h}, 4, 3},     {{0, 0, -1}, 4, 0}, {{0, 0, 1}, 4, 5},  // straight down: row 5, shown as row 0
    };
    for (const Case& c : cases) {
        // Starting at -1, which no case expects, exposes an output that was not written.
        int32_t column = -1, row = -1;
        ImpostorCell(c.d, &column, &row);
        EXPECT_EQ(c.column, column) << c.d.x << "," << c.d.y << "," << c.d.z;
        EXPECT_EQ(c.row, row) << c.d.x << "," << c.d.y << "," << c.d.z;
    }
}

class ImpostorsTest : public SceneFixture {};

TEST_F(ImpostorsTest, TheBillboardFacesTheEyeWithTheCellOfItsDirection)
{
    MemoryDevice* device = Primary();
    IDirect3DVertexBuffer8* fan = nullptr;
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);  // left by an alpha-tested material
    SetupImpostorStates(device, &fan);
    ASSERT_NE(nullptr, fan);
    EXPECT_EQ(D3DCULL_NONE, device->RenderState(D3DRS_CULLMODE));
    // A reference of 0 with NOTEQUAL drops the texels whose alpha is 0. Under the GREATEREQUAL set
    // above, a reference of 0 would let them all pass, so the setup has to replace the function as
    // well.
    EXPECT_EQ(0u, device->RenderState(D3DRS_ALPHAREF));
    EXPECT_EQ(D3DCMP_NOTEQUAL, device->RenderState(D3DRS_ALPHAFUNC));
    EXPECT_EQ(1u, device->RenderState(D3DRS_ALPHATESTENABLE));
    EXPECT_EQ(D3DTOP_MODULATE, device->StageState(0, D3DTSS_COLOROP));
    EXPECT_EQ(D3DTOP_SELECTARG1, device->StageState(0, D3DTSS_ALPHAOP));
    // Two transformed coordinates let the texture matrix move the fan's 0 to 1 range into one
    // atlas cell.
    EXPECT_EQ(D3DTTFF_COUNT2, device->StageState(0, D3DTSS_TEXTURETRANSFORMFLAGS));
    EXPECT_EQ(D3DTOP_DISABLE, device->StageState(1, D3DTSS_COLOROP));
    EXPECT_EQ(1.0f, device->m_material.Ambient.g);
    EXPECT_EQ(0.0f, device->m_material.Power);
    EXPECT_EQ(fan, device->m_stream);
    EXPECT_EQ(40u, device->m_stride);
    BYTE* bytes = nullptr;
    ASSERT_EQ(S_OK, fan->Lock(0, 0, &bytes, D3DLOCK_READONLY));
    // Ten vertices of ten floats, matching the 40-byte stride: position, normal and two pairs of
    // texture coordinates, the second pair zero.
    float vertices[10][10];
    std::memcpy(vertices, bytes, sizeof vertices);
    fan->Unlock();
    // Each row holds x, y, the normal, then u and v. The centre comes first, followed by the
    // square's rim, whose first point is repeated to close the fan: 10 vertices, 8 triangles. u is
    // (x + 1) / 2 and v is (1 - y) / 2, so (1, -1) maps to (1, 1). The normals face +z at the
    // centre and point outwards on the rim.
    const float expected[10][7] = {{0, 0, 0, 0, 1, 0.5f, 0.5f},   {1, 0, 1, 0, 0, 1, 0.5f}, {1, -1, 0.7071f, -0.7071f, 0, 1, 1},
                                   {0, -1, 0, -1, 0, 0.5f, 1},     {-1, -1, -0.7071f, -0.7071f, 0, 0, 1},
                                   {-1, 0, -1, 0, 0, 0, 0.5f},     {-1, 1, -0.7071f, 0.7071f, 0, 0, 0},
                                   {0, 1, 0, 1, 0, 0.5f, 0},       {1, 1, 0.7071f, 0.7071f, 0, 1, 0},
                                   {1, 0, 1, 0, 0, 1, 0.5f}};
    for (int i = 0; i < 10; ++i) {
        const float* v = vertices[i];
        const float* e = expected[i];
        EXPECT_EQ(e[0], v[0]) << i;
        EXPECT_EQ(e[1], v[1]) << i;
        EXPECT_EQ(0.0f, v[2]) << i;
        EXPECT_NEAR(e[2], v[3], 1e-4f) << i;
        EXPECT_NEAR(e[3], v[4], 1e-4f) << i;
        EXPECT_EQ(e[4], v[5]) << i;
        EXPECT_EQ(e[5], v[6]) << i;
        EXPECT_EQ(e[6], v[7]) << i;
        EXPECT_EQ(0.0f, v[8]) << i;
        EXPECT_EQ(0.0f, v[9]) << i;
    }

    // A cube of radius sqrt(3) at (10, 0, 0), seen from (10, -5, 0): direction -y, column 2, row 2.
    Model_* model = MakeModel(Cube(), {PartRecord(0, 12)});
    Object_* object = nullptr;
    D3DXMATRIX placement;
    D3DXMatrixTranslation(&placement, 10, 0, 0);
    ASSERT_EQ(S_OK, CreateObject(model, &object, &placement));
    const D3DVECTOR eye = {10, -5, 0}, at = {10, 0, 0}, up = {0, 0, 1};
    View_* view = nullptr;
    ASSERT_EQ(S_OK, CreateView(&eye, &at, &up, 0, 4, 4, 1, 100, &view));
    device->ClearRecords();
    // Without a picture the call reports false and issues no draw.
    EXPECT_FALSE(DrawImpostor(object, device, view));
    EXPECT_TRUE(device->m_draws.empty());

    const uint32_t texels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0};
    Texture_* picture = nullptr;
    ASSERT_EQ(S_OK, CreateTextureFromPixels(texels, nullptr, 2, 2, nullptr, &picture));
    object->SetImpostor(picture, 0);
    EXPECT_TRUE(DrawImpostor(object, device, view));
    ASSERT_EQ(1u, device->m_draws.size());
    EXPECT_EQ(D3DPT_TRIANGLEFAN, device->m_draws[0].type);
    EXPECT_EQ(8u, device->m_draws[0].primitiveCount);
    EXPECT_EQ(picture->GetDeviceTexture(device), device->m_textures[0]);
    // The cube's corners lie sqrt(3) from its centre. The fan spans -1 to 1, so scaling it by r
    // makes it as wide as the bounding sphere.
    const float r = float(std::sqrt(3.0));
    // Side +x, up +z, towards the eye -y, at the object's centre.
    const D3DXMATRIX world(r, 0, 0, 0, 0, 0, r, 0, 0, -r, 0, 0, 10, 0, 0, 1);
    const D3DMATRIX drawn = device->m_draws[0].world;
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR((&world._11)[i], (&drawn._11)[i], 1e-5f) << i;
    // Column 2 of 8 and row 2 of 5 give scales 1/8 and 1/5 and offsets 2/8 and 2/5. The offsets
    // sit in the third row because a two-component coordinate is extended with 1 there. The fan's
    // centre (0.5, 0.5) lands at (0.3125, 0.5).
    const D3DMATRIX cell = device->Transform(D3DTS_TEXTURE0);
    EXPECT_FLOAT_EQ(0.125f, cell._11);
    EXPECT_FLOAT_EQ(0.2f, cell._22);
    EXPECT_FLOAT_EQ(0.25f, cell._31);
    EXPECT_FLOAT_EQ(0.4f, cell._32);
    EXPECT_FLOAT_EQ(1.0f, cell._33);

    // This has to follow the draw, which uses the stream bound by the setup. It also clears the
    // caller's fan pointer.
    RestoreDefaultRenderStates(device, &fan);
    EXPECT_EQ(nullptr, fan);
    EXPECT_EQ(254u, device->RenderState(D3DRS_ALPHAREF));
    EXPECT_EQ(0u, device->RenderState(D3DRS_ALPHATESTENABLE));
    EXPECT_EQ(nullptr, device->m_stream);
    EXPECT_EQ(1u, device->RenderState(D3DRS_LIGHTING));
    picture->Release();
    ReleaseView(&view);
    ReleaseObject(&object);
}

// The memory device has no render targets: the build ends without an atlas and puts everything
// back.
TEST_F(ImpostorsTest, WithoutAnOffScreenTargetTheObjectHasNoImpostor)
{
    Model_* model = MakeModel(Cube(), {PartRecord(0, 12)});
    Object_* object = nullptr;
    D3DXMATRIX placement;
    D3DXMatrixTranslation(&placement, 1, 2, 3);
    ASSERT_EQ(S_OK, CreateObject(model, &object, &placement));
    const uint32_t texel = 0xFFFFFFFF;
    Texture_* earlier = nullptr;
    ASSERT_EQ(S_OK, CreateTextureFromPixels(&texel, nullptr, 1, 1, nullptr, &earlier));
    // An atlas is installed first so that the failing build has an old one to let go.
    object->SetImpostor(earlier, 0);
    object->BuildImpostor(2);
    EXPECT_EQ(nullptr, object->m_impostor);
    // The requested mode is kept even though no atlas was made.
    EXPECT_EQ(2, object->m_impostorMode);
    EXPECT_EQ(0, earlier->Release());  // the object let its old atlas go
    // Both matrices must match the placement again: a move of 3 along z has -3 in its inverse.
    EXPECT_EQ(3.0f, object->m_world->_43);
    EXPECT_EQ(-3.0f, object->m_inverseWorld->_43);
    EXPECT_EQ(nullptr, g_pSharedDepthSurface);
    ReleaseObject(&object);
}

}  // namespace
}  // namespace rendertest
