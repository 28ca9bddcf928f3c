// Where pixels land: clears, viewports, pixel centres, depth range, matrices, winding.
#include "D3D8TestSupport.h"

#include <cstring>

using namespace d3dtest;

namespace {

// Clears or draws simple shapes, reads the back buffer into a Picture and compares single pixels,
// mostly on both sides of an expected edge. Shapes come either as ScreenVertex data already in
// pixels or as TransformedVertex data that passes through the matrices and the viewport. The
// expected positions are worked out for a target of 64 by 64 pixels. Draws sit between BeginScene
// and EndScene, and the picture is taken after EndScene.
struct TransformedVertex {
    float x, y, z;
    D3DCOLOR color;
};
constexpr DWORD kTransformedFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;

class RasterTest : public DeviceTest {
protected:
    // Selects the vertex format on every call, so a draw does not depend on what an earlier one
    // left set. The count is in triangles, so the array must hold three vertices for each.
    void DrawTransformed(const TransformedVertex* vertices, UINT triangles)
    {
        device_->SetVertexShader(kTransformedFvf);
        EXPECT_EQ(D3D_OK, device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, triangles, vertices, sizeof(TransformedVertex)));
    }
};

}  // namespace

TEST_F(RasterTest, ClearFillsTheViewportAndRectanglesFromTheTopLeft)
{
    ASSERT_EQ(D3D_OK, device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff0000ff, 1.0f, 0));
    // The viewport covers x 8 to 27 and y 16 to 25, because the far edges 8 + 20 = 28 and 16 + 10
    // = 26 are exclusive.
    const D3DVIEWPORT8 viewport = {8, 16, 20, 10, 0.0f, 1.0f};
    ASSERT_EQ(D3D_OK, device_->SetViewport(&viewport));
    ASSERT_EQ(D3D_OK, device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff00ff00, 1.0f, 0));
    // A rectangle reaching outside the viewport is cut to it.
    const D3DRECT rect = {0, 0, 10, 18};
    ASSERT_EQ(D3D_OK, device_->Clear(1, &rect, D3DCLEAR_TARGET, 0xffff0000, 1.0f, 0));

    const Picture p = Back();
    // The rectangle ends before x 10 and y 18, so only x 8 to 9 and y 16 to 17 are left of it
    // inside the viewport.
    EXPECT_EQ(0xffff0000u, p.At(8, 16));
    EXPECT_EQ(0xffff0000u, p.At(9, 17));
    EXPECT_EQ(0xff00ff00u, p.At(10, 16));
    EXPECT_EQ(0xff00ff00u, p.At(8, 18));
    EXPECT_EQ(0xff00ff00u, p.At(27, 25));
    // The next four pixels lie one step outside the left, top, right and bottom edges and must
    // keep the blue of the first clear.
    EXPECT_EQ(0xff0000ffu, p.At(7, 16));
    EXPECT_EQ(0xff0000ffu, p.At(8, 15));
    EXPECT_EQ(0xff0000ffu, p.At(28, 25));
    EXPECT_EQ(0xff0000ffu, p.At(27, 26));
    EXPECT_EQ(0xff0000ffu, p.At(0, 0));

    // Bad arguments.
    EXPECT_EQ(D3DERR_INVALIDCALL, device_->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0));
    // 60 + 10 = 70 runs past the target's width of 64, so the viewport is refused.
    const D3DVIEWPORT8 outside = {60, 0, 10, 10, 0.0f, 1.0f};
    EXPECT_EQ(D3DERR_INVALIDCALL, device_->SetViewport(&outside));
}

TEST_F(RasterTest, AScissorRectangleLimitsDrawsAndClearsUntilLiftedOrANewTargetIsSet)
{
    PlainState();
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000, 1.0f, 0);
    // A RECT holds left, top, right and bottom, so this one covers x 4 to 11 and y 6 to 8.
    const RECT scissor = {4, 6, 12, 9};
    ASSERT_EQ(D3D_OK, device_->SetScissorRect(&scissor));
    // The viewport is not narrowed here, so only the scissor can keep this blue clear away from
    // the black around it.
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff0000ff, 1.0f, 0);
    device_->BeginScene();
    // The quad covers x 0 to 7 and meets the scissor in x 4 to 7. The rest of the scissor, x 8 to
    // 11, stays blue.
    DrawScreenQuad(0.0f, 0.0f, 8.0f, 20.0f, 0xffffffff);
    device_->EndScene();
    Picture p = Back();
    EXPECT_EQ(0xff000000u, p.At(3, 6));
    EXPECT_EQ(0xff000000u, p.At(4, 5));
    EXPECT_EQ(0xffffffffu, p.At(4, 6));
    EXPECT_EQ(0xffffffffu, p.At(7, 8));
    EXPECT_EQ(0xff0000ffu, p.At(8, 6));
    EXPECT_EQ(0xff0000ffu, p.At(11, 8));
    EXPECT_EQ(0xff000000u, p.At(12, 8));
    EXPECT_EQ(0xff000000u, p.At(4, 9));
    // This pixel is inside the quad but below the scissor, so a draw that ignored the scissor
    // would turn it white.
    EXPECT_EQ(0xff000000u, p.At(2, 12));

    // A null rectangle lifts the limit; pixel (1, 1), outside the old scissor, can then be drawn.
    ASSERT_EQ(D3D_OK, device_->SetScissorRect(nullptr));
    device_->BeginScene();
    DrawScreenQuad(0.0f, 0.0f, 2.0f, 2.0f, 0xffffffff);
    device_->EndScene();
    EXPECT_EQ(0xffffffffu, Back().At(1, 1));

    // Setting the render target lifts the limit.
    ASSERT_EQ(D3D_OK, device_->SetScissorRect(&scissor));
    IDirect3DSurface8* target = nullptr;
    // Both getters hand back a reference that this test must release.
    ASSERT_EQ(D3D_OK, device_->GetRenderTarget(&target));
    IDirect3DSurface8* depth = nullptr;
    device_->GetDepthStencilSurface(&depth);
    // Setting the target that is already current is enough to lift the scissor, so the clear
    // reaches (0, 0).
    ASSERT_EQ(D3D_OK, device_->SetRenderTarget(target, depth));
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff00ff00, 1.0f, 0);
    EXPECT_EQ(0xff00ff00u, Back().At(0, 0));
    target->Release();
    if (depth)
        depth->Release();

    // Left 5 is greater than right 4, and such a rectangle is refused.
    const RECT inverted = {5, 5, 4, 6};
    EXPECT_EQ(D3DERR_INVALIDCALL, device_->SetScissorRect(&inverted));
}

TEST_F(RasterTest, TransformedGeometryFillsTheViewportWithYUp)
{
    PlainState();
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000, 1.0f, 0);
    const D3DVIEWPORT8 viewport = {16, 16, 32, 32, 0.0f, 1.0f};
    // On the screen the triangle has its corners at (16, 16), (48, 16) and (16, 48). Pixel (46,
    // 16) is inside, as 46 + 16 = 62 is below the diagonal's 64, and (46, 46) is not. With y
    // pointing down, the lower-left half would be covered instead.
    device_->SetViewport(&viewport);
    // The upper-left half of clip space: (-1, 1) is the viewport's top-left corner.
    const TransformedVertex triangle[3] = {{-1, 1, 0.5f, 0xffffffff}, {1, 1, 0.5f, 0xffffffff}, {-1, -1, 0.5f, 0xffffffff}};
    device_->BeginScene();
    DrawTransformed(triangle, 1);
    device_->EndScene();
    const Picture p = Back();
    EXPECT_EQ(0xffffffffu, p.At(16, 16));
    EXPECT_EQ(0xffffffffu, p.At(46, 16));
    EXPECT_EQ(0xffffffffu, p.At(16, 46));
    EXPECT_EQ(0xff000000u, p.At(46, 46));
    EXPECT_EQ(0xff000000u, p.At(15, 16));
    EXPECT_EQ(0xff000000u, p.At(16, 15));
}

TEST_F(RasterTest, PretransformedPixelCentresAreOnIntegerCoordinates)
{
    PlainState();
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000, 1.0f, 0);
    device_->BeginScene();
    // The span from 0.5 to 2.5 contains the integers 1 and 2, so a block of two by two pixels is
    // lit. If centres were at half coordinates, pixels 0 and 1 would be lit instead.
    DrawScreenQuad(0.5f, 0.5f, 2.5f, 2.5f, 0xffffffff);
    device_->EndScene();
    const Picture p = Back();
    EXPECT_EQ(0xff000000u, p.At(0, 0));
    EXPECT_EQ(0xffffffffu, p.At(1, 1));
    EXPECT_EQ(0xffffffffu, p.At(2, 2));
    EXPECT_EQ(0xff000000u, p.At(3, 3));
    EXPECT_EQ(0xff000000u, p.At(3, 1));
}

TEST_F(RasterTest, TexelsMapOneToOneOnAQuadOffsetByHalfAPixel)
{
    PlainState();
    std::vector<uint32_t> texels(16);
    // Red rises and blue falls with i, so the sixteen texels all differ and a shift or flip is
    // noticed. For i = 5 the texel is 0xff5000a0.
    for (UINT i = 0; i < 16; ++i)
        texels[i] = 0xff000000u | (i * 16u << 16) | ((15u - i) * 16u);
    IDirect3DTexture8* texture = MakeTexture(4, 4, texels);
    device_->SetTexture(0, texture);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device_->BeginScene();
    // With the texture laid once over the quad, pixel x samples at (x + 0.5) / 4, the centre of
    // texel x: pixel 1 reads u = 0.375.
    DrawScreenQuad(-0.5f, -0.5f, 3.5f, 3.5f, 0xffffffff);
    device_->EndScene();
    const Picture p = Back();
    for (UINT y = 0; y < 4; ++y)
        for (UINT x = 0; x < 4; ++x)
            EXPECT_EQ(texels[y * 4 + x], p.At(x, y)) << x << "," << y;
    device_->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(RasterTest, DepthRangeIsZeroToOneAndNearClipsAtZero)
{
    PlainState();
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    // The depth buffer starts at 0.5, so with D3DCMP_LESS the strip at 0.3 passes and the one at
    // 0.7 fails.
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 0.5f, 0);
    // Three strips with identity matrices: z is the depth-buffer value directly.
    const float depths[3] = {0.3f, 0.7f, -0.1f};
    device_->BeginScene();
    for (int i = 0; i < 3; ++i) {
        // Each strip is 2/3 of clip space wide, about 21 pixels, so the columns 10, 32 and 54 read
        // below fall near the strip middles.
        const float x0 = -1.0f + i * 2.0f / 3.0f, x1 = x0 + 2.0f / 3.0f;
        const float z = depths[i];
        const TransformedVertex strip[6] = {{x0, 1, z, 0xffffffff}, {x1, 1, z, 0xffffffff}, {x0, -1, z, 0xffffffff},
                                            {x1, 1, z, 0xffffffff}, {x1, -1, z, 0xffffffff}, {x0, -1, z, 0xffffffff}};
        // With the depth test off, only clipping at z = 0 can remove the strip at -0.1. Under
        // OpenGL's default clip range of -1 to 1 it would be drawn.
        if (i == 2)
            device_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);  // behind the eye even without depth test
        DrawTransformed(strip, 2);
    }
    device_->EndScene();
    const Picture p = Back();
    EXPECT_EQ(0xffffffffu, p.At(10, 32));
    EXPECT_EQ(0xff000000u, p.At(32, 32));
    EXPECT_EQ(0xff000000u, p.At(54, 32));
}

TEST_F(RasterTest, MatricesTakeRowVectors)
{
    PlainState();
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000, 1.0f, 0);
    // A square of half the view, moved right by a quarter of the view through _41 of the world
    // and scaled through the projection.
    const D3DMATRIX world = Translation(0.5f, 0.0f, 0.0f);
    const D3DMATRIX projection = Scaling(0.5f, 0.5f, 1.0f);
    device_->SetTransform(D3DTS_WORLD, &world);
    device_->SetTransform(D3DTS_PROJECTION, &projection);
    const TransformedVertex square[6] = {{-1, 1, 0.5f, 0xffffffff}, {1, 1, 0.5f, 0xffffffff}, {-1, -1, 0.5f, 0xffffffff},
                                         {1, 1, 0.5f, 0xffffffff}, {1, -1, 0.5f, 0xffffffff}, {-1, -1, 0.5f, 0xffffffff}};
    device_->BeginScene();
    DrawTransformed(square, 2);
    device_->EndScene();
    // World x from -0.5 to 1.5, scaled to clip -0.25 .. 0.75: pixels 24 to 55.
    const Picture p = Back();
    EXPECT_EQ(0xff000000u, p.At(23, 32));
    EXPECT_EQ(0xffffffffu, p.At(24, 32));
    EXPECT_EQ(0xffffffffu, p.At(55, 32));
    EXPECT_EQ(0xff000000u, p.At(56, 32));
    // Height is only scaled: y from -0.5 to 0.5 covers rows 16 to 47.
    EXPECT_EQ(0xffffffffu, p.At(40, 16));
    EXPECT_EQ(0xff000000u, p.At(40, 15));

    D3DMATRIX product{};
    // The stored world matrix becomes projection times world. The other order would halve the
    // translation too and leave 0.25 in _41.
    ASSERT_EQ(D3D_OK, device_->MultiplyTransform(D3DTS_WORLD, &projection));
    ASSERT_EQ(D3D_OK, device_->GetTransform(D3DTS_WORLD, &product));
    // The given matrix first, then the current one: scale, then translate.
    EXPECT_FLOAT_EQ(0.5f, product._11);
    EXPECT_FLOAT_EQ(0.5f, product._41);
}

TEST_F(RasterTest, ClockwiseTrianglesFaceFrontAndCullModesFollow)
{
    PlainState();
    // Each row pairs a cull mode and a winding with the expected outcome. Both vertex paths are
    // listed, because a winding has to mean the same for pretransformed vertices and for those
    // that go through the matrices.
    struct Case {
        DWORD cull;
        bool clockwise;
        bool pretransformed;
        bool drawn;
    };
    const Case cases[] = {
        {D3DCULL_CCW, true, true, true},    {D3DCULL_CCW, false, true, false}, {D3DCULL_CW, true, true, false},
        {D3DCULL_CW, false, true, true},    {D3DCULL_NONE, false, true, true}, {D3DCULL_CCW, true, false, true},
        {D3DCULL_CCW, false, false, false}, {D3DCULL_CW, true, false, false},  {D3DCULL_NONE, true, false, true},
    };
    for (const Case& c : cases) {
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000, 1.0f, 0);
        device_->SetRenderState(D3DRS_CULLMODE, c.cull);
        device_->BeginScene();
        if (c.pretransformed) {
            // Top-left, top-right, bottom-left is clockwise on the screen.
            ScreenVertex v[3] = {{0, 0, 0.5f, 1, 0xffffffff, 0, 0}, {64, 0, 0.5f, 1, 0xffffffff, 0, 0},
                                 {0, 64, 0.5f, 1, 0xffffffff, 0, 0}};
            // Swapping the last two vertices reverses the winding but covers the same pixels, so
            // (8, 8) is inside the triangle either way.
            if (!c.clockwise)
                std::swap(v[1], v[2]);
            device_->SetVertexShader(kScreenFvf);
            device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(ScreenVertex));
        } else {
            // These are the same three screen corners in clip space, where y = 1 is the top, so
            // this order is clockwise too.
            TransformedVertex v[3] = {{-1, 1, 0.5f, 0xffffffff}, {1, 1, 0.5f, 0xffffffff}, {-1, -1, 0.5f, 0xffffffff}};
            if (!c.clockwise)
                std::swap(v[1], v[2]);
            DrawTransformed(v, 1);
        }
        device_->EndScene();
        EXPECT_EQ(c.drawn ? 0xffffffffu : 0xff000000u, Back().At(8, 8))
            << "cull " << c.cull << (c.clockwise ? " clockwise" : " counter-clockwise")
            << (c.pretransformed ? " pre-transformed" : "");
    }
}

TEST_F(RasterTest, ColoursKeepTheirByteOrder)
{
    PlainState();
    device_->BeginScene();
    // The three colour bytes differ from one another, so exchanged channels would show. The alpha
    // of 0x80 must not reach the value read back.
    DrawScreenQuad(0, 0, 64, 64, 0x80123456);
    device_->EndScene();
    const Picture p = Back();
    EXPECT_EQ(0xff123456u, p.At(5, 5));  // the X byte reads back opaque
}

TEST_F(RasterTest, EveryPrimitiveTypeDrawsItsShape)
{
    PlainState();
    auto v = [](float x, float y) { return ScreenVertex{x, y, 0.5f, 1, 0xffffffff, 0, 0}; };
    struct Case {
        const char* name;
        D3DPRIMITIVETYPE type;
        // Counts primitives, not vertices: two lines take four vertices in a list but three in a
        // strip.
        UINT count;
        std::vector<ScreenVertex> vertices;
        std::vector<std::pair<UINT, UINT>> lit;
        // Pixels outside the shape. For points and the line list they are direct neighbours, which
        // checks that the shape is one pixel thick there.
        std::vector<std::pair<UINT, UINT>> dark;
    };
    // In the fan the shared diagonal runs from (0, 0) to (32, 32), so (25, 5) tests the first
    // triangle and (5, 25) the second.
    const Case cases[] = {
        {"points", D3DPT_POINTLIST, 2, {v(5, 5), v(20, 7)}, {{5, 5}, {20, 7}}, {{6, 5}, {5, 6}}},
        {"line list", D3DPT_LINELIST, 2, {v(2, 10), v(60, 10), v(10, 20), v(10, 50)}, {{30, 10}, {10, 35}}, {{30, 11}, {11, 35}}},
        {"line strip", D3DPT_LINESTRIP, 2, {v(2, 10), v(40, 10), v(40, 50)}, {{20, 10}, {40, 30}}, {{20, 30}}},
        {"triangle strip", D3DPT_TRIANGLESTRIP, 2, {v(0, 0), v(32, 0), v(0, 32), v(32, 32)}, {{5, 25}, {25, 5}}, {{40, 5}}},
        {"triangle fan", D3DPT_TRIANGLEFAN, 2, {v(0, 0), v(32, 0), v(32, 32), v(0, 32)}, {{5, 25}, {25, 5}}, {{5, 40}}},
    };
    for (const Case& c : cases) {
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000, 1.0f, 0);
        device_->BeginScene();
        device_->SetVertexShader(kScreenFvf);
        EXPECT_EQ(D3D_OK, device_->DrawPrimitiveUP(c.type, c.count, c.vertices.data(), sizeof(ScreenVertex))) << c.name;
        device_->EndScene();
        const Picture p = Back();
        for (auto [x, y] : c.lit)
            EXPECT_EQ(0xffffffffu, p.At(x, y)) << c.name << " at " << x << "," << y;
        for (auto [x, y] : c.dark)
            EXPECT_EQ(0xff000000u, p.At(x, y)) << c.name << " at " << x << "," << y;
    }
}

TEST_F(RasterTest, FlatShadingTakesTheFirstVertexColour)
{
    PlainState();
    device_->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    // The three corners have different colours, so blending between them or taking another corner
    // shows up. OpenGL's default takes the last vertex, which would give black here.
    const ScreenVertex triangle[3] = {{0, 0, 0.5f, 1, 0xff204080, 0, 0}, {64, 0, 0.5f, 1, 0xffffffff, 0, 0},
                                      {0, 64, 0.5f, 1, 0xff000000, 0, 0}};
    device_->BeginScene();
    device_->SetVertexShader(kScreenFvf);
    device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(ScreenVertex));
    device_->EndScene();
    const Picture p = Back();
    EXPECT_EQ(0xff204080u, p.At(30, 2));
    EXPECT_EQ(0xff204080u, p.At(2, 30));
}

TEST_F(RasterTest, BlendingMixesBySourceAlpha)
{
    PlainState();
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff0000ff, 1.0f, 0);
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device_->BeginScene();
    // Alpha 0x40 is 64/255, about 0.25. Red becomes 255 * 0.25, about 0x40, and the blue already
    // there keeps 255 * 0.75, about 0xbf.
    DrawScreenQuad(0, 0, 64, 64, 0x40ff0000);
    device_->EndScene();
    // The tolerance of 2 leaves room for rounding in the blend.
    EXPECT_TRUE(Near(0xff4000bf, Back().At(10, 10), 2)) << std::hex << Back().At(10, 10);
}
