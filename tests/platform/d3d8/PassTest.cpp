// What the render passes rely on: stencil-masked mirror passes, user clip planes, fog,
// wireframe, colour write masks and rendering into textures.
#include "D3D8TestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace d3dtest;

namespace {

// SetRenderState takes every value as a DWORD, so the float states such as fog start and end
// travel as their bit pattern: 2.0f goes in as 0x40000000, where a plain cast would send 2. The
// memcpy reads those bits without breaking the aliasing rules.
DWORD FloatBits(float f)
{
    DWORD d;
    std::memcpy(&d, &f, sizeof d);
    return d;
}

// The member order has to match D3DFVF_XYZ | D3DFVF_DIFFUSE: three floats, then the packed colour.
// DrawRect passes sizeof(ColorVertex) as the stride, so an added member needs a matching vertex
// format.
struct ColorVertex {
    float x, y, z;
    D3DCOLOR color;
};

class PassTest : public DeviceTest {
protected:
    void SetUp() override
    {
        // The base fixture runs first, then PlainState puts the render states on a common footing,
        // so a test sets only those it is about.
        DeviceTest::SetUp();
        PlainState();
    }

    // A rectangle in world space at depth z, drawn with the current transforms.
    void DrawRect(float x0, float y0, float x1, float y1, float z, D3DCOLOR color)
    {
        // The corners run round the rectangle from (x0, y1), so the fan's two triangles, 0-1-2 and
        // 0-2-3, cover it without a gap or overlap.
        const ColorVertex quad[4] = {{x0, y1, z, color}, {x1, y1, z, color}, {x1, y0, z, color}, {x0, y0, z, color}};
        // The positions carry no rhw, so they pass through the world, view and projection
        // transforms. The clip plane and fog tests depend on that.
        device_->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
        EXPECT_EQ(D3D_OK, device_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(ColorVertex)));
    }
};

}  // namespace

TEST_F(PassTest, StencilMasksTheReflectedPassToTheMirror)
{
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xff000000, 1.0f, 0);
    device_->BeginScene();
    // Stencil pass: the mirror (left half) marks its group number, colour writes off.
    device_->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    // The clear left the stencil at 0. ALWAYS with REPLACE writes the reference 2 into columns 0
    // to 31 and leaves 0 in the rest.
    device_->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    device_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    device_->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
    device_->SetRenderState(D3DRS_STENCILREF, 2);
    DrawScreenQuad(0, 0, 32, 64, 0xffffffff);
    // Reflected pass: only where the stencil holds the group.
    device_->SetRenderState(D3DRS_COLORWRITEENABLE, 0xf);
    // The reference is still 2, so the red quad, though it covers the whole picture, passes only
    // in the left half. KEEP leaves the group number in place for the fill further down.
    device_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    device_->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    DrawScreenQuad(0, 0, 64, 64, 0xffff0000);
    // Final pass without stencil.
    device_->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    DrawScreenQuad(40, 40, 64, 64, 0xff00ff00);
    device_->EndScene();
    Picture p = Back();
    EXPECT_EQ(0xffff0000u, p.At(16, 16));
    // Columns 31 and 32 lie on either side of the mirror's edge. Column 32 was drawn by neither
    // the masked red quad nor the green one, so it still shows the black of the clear.
    EXPECT_EQ(0xffff0000u, p.At(31, 63));
    EXPECT_EQ(0xff000000u, p.At(32, 16));
    EXPECT_EQ(0xff00ff00u, p.At(50, 50));

    // Filling outside the mirror: GREATER with reference 1 passes where the stencil is 0 and
    // zeroes it; the mirror keeps its picture.
    device_->BeginScene();
    device_->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    // The reference stands on the left of the comparison: 1 > 0 passes outside the mirror, 1 > 2
    // fails inside it.
    device_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_GREATER);
    device_->SetRenderState(D3DRS_STENCILREF, 1);
    device_->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    device_->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_ZERO);
    DrawScreenQuad(0, 0, 64, 64, 0xff0000ff);
    device_->EndScene();
    p = Back();
    EXPECT_EQ(0xffff0000u, p.At(16, 16));
    EXPECT_EQ(0xff0000ffu, p.At(32, 16));
    // The green quad was drawn with the stencil off, so the value here stayed 0 and the blue fill
    // covers it.
    EXPECT_EQ(0xff0000ffu, p.At(50, 50));
}

TEST_F(PassTest, ColourWriteMaskKeepsTheOtherChannels)
{
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff0000ff, 1.0f, 0);
    device_->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_ALPHA);
    device_->BeginScene();
    DrawScreenQuad(0, 0, 64, 64, 0xffffffff);
    device_->EndScene();
    // Red comes from the white quad and blue from the clear; green stays at the clear's 0 because
    // its write is masked out.
    EXPECT_EQ(0xffff00ffu, Back().At(10, 10));
}

TEST_F(PassTest, MasksSetOnceHoldForTheDrawsAfterEveryClear)
{
    // A clear opens the colour, depth and stencil masks for itself; the next draws must get the
    // device's masks back although none of its render states changed in between.
    device_->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_ALPHA);
    device_->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    // The clear sets the stencil to 0. If the write mask of 0 were lost, INCR would raise it to 1
    // under the first quad and the second quad would fail EQUAL.
    device_->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    device_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    device_->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_INCR);
    device_->SetRenderState(D3DRS_STENCILWRITEMASK, 0);
    // The states are set once, before the loop. From the second round on, only a clear lies
    // between the previous draws and the next ones, so masks it left open would show up here.
    for (int round = 0; round < 3; ++round) {
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xff0000ff, 1.0f, 0);
        device_->BeginScene();
        DrawScreenQuad(0, 0, 64, 64, 0xffffffff, 0.2f);
        // Neither its depth nor a stencil increment was written: the far quad still passes both.
        DrawScreenQuad(0, 0, 32, 64, 0xff800000, 0.8f);
        device_->EndScene();
        const Picture p = Back();
        // On the left the first quad turns blue 0000ff into ff00ff, then the second replaces only
        // red with 80. On the right just the first quad was drawn.
        EXPECT_EQ(0xff8000ffu, p.At(10, 10)) << "round " << round;
        EXPECT_EQ(0xffff00ffu, p.At(50, 10)) << "round " << round;
    }
}

TEST_F(PassTest, EachOfFiveUserClipPlanesCutsInWorldSpace)
{
    // The view moves everything left by 0.5: world x 0.5 is the middle of the picture.
    const D3DMATRIX view = Translation(-0.5f, 0.0f, 0.0f);
    // World x from -0.5 to 1.5 lands on -1 to 1, so DrawRect fills the picture and the cut at 0.5
    // falls on column 32. Were the plane taken in view space, the cut would be at column 48 and
    // pixel 36 would be black.
    device_->SetTransform(D3DTS_VIEW, &view);
    const float keepRight[4] = {1, 0, 0, -0.5f};  // world x >= 0.5
    // Every point gives -1 against this plane, which is outside. If a plane that is not enabled
    // took part, nothing at all would be drawn.
    const float clipAll[4] = {0, 0, 0, -1};
    for (DWORD plane = 0; plane < 5; ++plane) {
        for (DWORD other = 0; other < 5; ++other)
            ASSERT_EQ(D3D_OK, device_->SetClipPlane(other, other == plane ? keepRight : clipAll));
        // Bit n enables plane n, so this round uses just the plane that holds keepRight.
        device_->SetRenderState(D3DRS_CLIPPLANEENABLE, 1u << plane);
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000, 1.0f, 0);
        device_->BeginScene();
        DrawRect(-0.5f, -1.0f, 1.5f, 1.0f, 0.5f, 0xffffffff);
        device_->EndScene();
        const Picture p = Back();
        // The samples stay about four columns away from the cut at 32, so the test does not hang
        // on how the edge itself is rasterised.
        EXPECT_EQ(0xff000000u, p.At(16, 32)) << "plane " << plane;
        EXPECT_EQ(0xff000000u, p.At(28, 32)) << "plane " << plane;
        EXPECT_EQ(0xffffffffu, p.At(36, 32)) << "plane " << plane;
        EXPECT_EQ(0xffffffffu, p.At(60, 32)) << "plane " << plane;
    }
    // Disabled planes do not clip.
    device_->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000, 1.0f, 0);
    device_->BeginScene();
    DrawRect(-0.5f, -1.0f, 1.5f, 1.0f, 0.5f, 0xffffffff);
    device_->EndScene();
    EXPECT_EQ(0xffffffffu, Back().At(16, 32));
    float plane[4] = {};
    EXPECT_EQ(D3D_OK, device_->GetClipPlane(3, plane));
    // The last round put keepRight into plane 4 and clipAll into the others, so plane 3 must still
    // read back -1 although it is disabled.
    EXPECT_FLOAT_EQ(-1.0f, plane[3]);
    EXPECT_EQ(D3DERR_INVALIDCALL, device_->SetClipPlane(6, keepRight));
}

// Parameter: table fog (true) or vertex fog (false).
class FogTest : public PassTest, public ::testing::WithParamInterface<bool> {};

// Five red strips stand at different depths, and the share of red left in each gives the fog
// factor directly, with green as its complement.
TEST_P(FogTest, LinearFogBlendsByDistanceFromTheEye)
{
    // With a field of view of 90 degrees the visible half width at depth d is d itself. Scaling
    // the corners by d below therefore gives strips of equal size on screen at every depth.
    const D3DMATRIX projection = PerspectiveFov(3.14159265f / 2, 1.0f, 1.0f, 20.0f);
    device_->SetTransform(D3DTS_PROJECTION, &projection);
    device_->SetRenderState(D3DRS_FOGENABLE, TRUE);
    device_->SetRenderState(GetParam() ? D3DRS_FOGTABLEMODE : D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    device_->SetRenderState(D3DRS_FOGCOLOR, 0x0000ff00);
    device_->SetRenderState(D3DRS_FOGSTART, FloatBits(2.0f));
    device_->SetRenderState(D3DRS_FOGEND, FloatBits(10.0f));
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000, 1.0f, 0);
    // One depth lies before the fog start and one beyond its end, to check the clamping: 1.5 gives
    // 1.06, held to 1, and 12 gives -0.25, held to 0. Those between give 0.75, 0.5 and 0.25.
    const float depths[5] = {1.5f, 4.0f, 6.0f, 8.0f, 12.0f};
    device_->BeginScene();
    for (int k = 0; k < 5; ++k) {
        const float d = depths[k];
        // Each strip takes 0.4 of a width of 2, which is 12.8 of the 64 columns.
        const float x0 = -1.0f + 0.4f * k, x1 = x0 + 0.4f;
        DrawRect(x0 * d, -d, x1 * d, d, d, 0xffff0000);
    }
    device_->EndScene();
    const Picture p = Back();
    for (int k = 0; k < 5; ++k) {
        // The distance is the depth along the view axis, not the length of the ray. In the outer
        // strips, centred at 0.8 of the half width, the ray is about 1.28 times as long.
        const double f = std::clamp((10.0 - depths[k]) / 8.0, 0.0, 1.0);
        // This is the middle of strip k: column 6 for the first, 19 for the second, 57 for the
        // last.
        const uint32_t actual = p.At(static_cast<UINT>(6.4 + 12.8 * k), 32);
        EXPECT_NEAR(255 * f, Red(actual), 3) << "depth " << depths[k];
        EXPECT_NEAR(255 * (1 - f), Green(actual), 3) << "depth " << depths[k];
    }
}

INSTANTIATE_TEST_SUITE_P(TableAndVertex, FogTest, ::testing::Values(true, false));

TEST_F(PassTest, WireframeDrawsOnlyTheEdges)
{
    // Solid comes second: the same edge checks must hold for both modes, and only the inside pixel
    // tells them apart.
    for (DWORD fill : {D3DFILL_WIREFRAME, D3DFILL_SOLID}) {
        device_->SetRenderState(D3DRS_FILLMODE, fill);
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000, 1.0f, 0);
        const ScreenVertex triangle[3] = {{4, 4, 0.5f, 1, 0xffffffff, 0, 0}, {60, 4, 0.5f, 1, 0xffffffff, 0, 0},
                                          {4, 60, 0.5f, 1, 0xffffffff, 0, 0}};
        device_->BeginScene();
        device_->SetVertexShader(kScreenFvf);
        device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(ScreenVertex));
        device_->EndScene();
        const Picture p = Back();
        EXPECT_EQ(0xffffffffu, p.At(30, 4));
        EXPECT_EQ(0xffffffffu, p.At(4, 30));
        // The long edge follows x + y = 64 through (32, 32). Which pixels a line touches depends
        // on rasterisation, so one white pixel in a 5 by 5 block is enough.
        bool diagonal = false;
        for (UINT y = 30; y <= 34; ++y)
            for (UINT x = 30; x <= 34; ++x)
                diagonal = diagonal || p.At(x, y) == 0xffffffffu;
        EXPECT_TRUE(diagonal);
        // 20 + 20 is below 64 and both legs are far off, so this pixel is well inside the
        // triangle.
        EXPECT_EQ(fill == D3DFILL_SOLID ? 0xffffffffu : 0xff000000u, p.At(20, 20));
    }
}

TEST_F(PassTest, RenderToTextureKeepsTheTopRowFirst)
{
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(D3D_OK, device_->CreateTexture(32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture));
    IDirect3DSurface8* level = nullptr;
    ASSERT_EQ(D3D_OK, texture->GetSurfaceLevel(0, &level));
    IDirect3DSurface8* depth = nullptr;
    ASSERT_EQ(D3D_OK, device_->CreateDepthStencilSurface(32, 32, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, &depth));
    IDirect3DSurface8* savedTarget = nullptr;
    IDirect3DSurface8* savedDepth = nullptr;
    // Both getters hand out a reference. They are needed to switch back to the back buffer and are
    // released at the end.
    ASSERT_EQ(D3D_OK, device_->GetRenderTarget(&savedTarget));
    ASSERT_EQ(D3D_OK, device_->GetDepthStencilSurface(&savedDepth));

    ASSERT_EQ(D3D_OK, device_->SetRenderTarget(level, depth));
    D3DVIEWPORT8 viewport{};
    device_->GetViewport(&viewport);
    // Setting a render target resets the viewport to the whole of it, so nothing sets it by hand
    // here.
    EXPECT_EQ(32u, viewport.Width);
    EXPECT_EQ(32u, viewport.Height);
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff0000ff, 1.0f, 0);
    device_->BeginScene();
    DrawScreenQuad(0, 0, 16, 16, 0xffff0000);
    device_->EndScene();
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    // The texture must stop being the render target before it is sampled below.
    ASSERT_EQ(D3D_OK, device_->SetRenderTarget(savedTarget, savedDepth));

    // Read back through the level.
    const Picture rendered = ReadSurface(level);
    EXPECT_EQ(0xffff0000u, rendered.At(0, 0));
    EXPECT_EQ(0xffff0000u, rendered.At(15, 15));
    // If the rows were stored bottom first, the red square would lie in rows 16 to 31, and (0, 0)
    // would be blue while (0, 16) was red.
    EXPECT_EQ(0xff0000ffu, rendered.At(16, 0));
    EXPECT_EQ(0xff0000ffu, rendered.At(0, 16));

    // Sampled as a texture: coordinate (0, 0) is the top-left corner.
    device_->SetTexture(0, texture);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device_->BeginScene();
    // Pixel centres lie at whole coordinates in Direct3D 8, so the half pixel shift lines the 32
    // texels up with 64 pixels, two for each. Pixel 8 reads texel 4, which is red; pixel 40 reads
    // texel 20, which is blue.
    DrawScreenQuad(-0.5f, -0.5f, 63.5f, 63.5f, 0xffffffff);
    device_->EndScene();
    const Picture p = Back();
    EXPECT_EQ(0xffff0000u, p.At(8, 8));
    EXPECT_EQ(0xff0000ffu, p.At(40, 8));
    EXPECT_EQ(0xff0000ffu, p.At(8, 40));
    // The device holds a reference to a bound texture, so it is unbound before the releases below.
    device_->SetTexture(0, nullptr);

    // A depth buffer smaller than the target is refused.
    IDirect3DSurface8* small = nullptr;
    ASSERT_EQ(D3D_OK, device_->CreateDepthStencilSurface(16, 16, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, &small));
    EXPECT_EQ(D3DERR_INVALIDCALL, device_->SetRenderTarget(level, small));
    small->Release();

    savedTarget->Release();
    savedDepth->Release();
    depth->Release();
    level->Release();
    texture->Release();
}
