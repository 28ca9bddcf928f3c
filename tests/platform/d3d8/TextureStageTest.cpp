// Texture stages: operations and arguments, bump mapping, coordinate
// generation and transforms, and the alpha test.
#include "D3D8TestSupport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

using namespace d3dtest;

namespace {

// SetTextureStageState takes every value as a DWORD, so a float state travels as its bit pattern.
// A plain conversion would turn 0.5f into 0; memcpy copies the bits without breaking the aliasing
// rules.
DWORD FloatBits(float f)
{
    DWORD d;
    std::memcpy(&d, &f, sizeof d);
    return d;
}

// Starts each test from PlainState on a target with an alpha channel, so that the alpha a stage
// computes can be read back. The format is set in the constructor because that runs before SetUp.
class TextureStageTest : public DeviceTest {
protected:
    TextureStageTest() { backBufferFormat_ = D3DFMT_A8R8G8B8; }

    void SetUp() override
    {
        DeviceTest::SetUp();
        PlainState();
    }

    // Covers stages `first` to 3; a value of 4 or more does nothing. A disabled colour operation
    // also ends the chain of stages there. Arguments, RESULTARG and coordinate settings keep their
    // values, so callers reset those themselves.
    void DisableStagesFrom(DWORD first)
    {
        for (DWORD s = first; s < 4; ++s) {
            device_->SetTextureStageState(s, D3DTSS_COLOROP, D3DTOP_DISABLE);
            device_->SetTextureStageState(s, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        }
    }

    // A pre-transformed quad over the whole target with the same coordinates at every corner.
    void DrawFlatQuad(D3DCOLOR diffuse, float u, float v)
    {
        // Positions are already in pixels (rhw is 1). With equal coordinates at the corners there
        // is no gradient, so every pixel samples the same point and the magnification filter
        // applies.
        const ScreenVertex quad[4] = {{0, 0, 0.5f, 1, diffuse, u, v}, {64, 0, 0.5f, 1, diffuse, u, v},
                                      {64, 64, 0.5f, 1, diffuse, u, v}, {0, 64, 0.5f, 1, diffuse, u, v}};
        device_->SetVertexShader(kScreenFvf);
        // A failed ASSERT in a helper leaves only the helper; the calling test goes on. The caller
        // opens and closes the scene around this draw.
        ASSERT_EQ(D3D_OK, device_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(ScreenVertex)));
    }

    // A texture whose level 0 is filled with raw bytes, rows top first.
    IDirect3DTexture8* RawTexture(D3DFORMAT format, UINT width, UINT height, const std::vector<BYTE>& bytes, UINT bpp)
    {
        // The caller owns the returned reference and must release it; null comes back, with a
        // failure recorded, when creation fails. `bytes` must hold width * height * bpp bytes
        // without padding, bpp being bytes per pixel. Rows are copied one by one because the
        // locked Pitch may be wider than a row.
        IDirect3DTexture8* texture = nullptr;
        EXPECT_EQ(D3D_OK, device_->CreateTexture(width, height, 1, 0, format, D3DPOOL_MANAGED, &texture));
        if (!texture)
            return nullptr;
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(D3D_OK, texture->LockRect(0, &locked, nullptr, 0));
        for (UINT y = 0; y < height; ++y)
            std::memcpy(static_cast<BYTE*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch,
                        &bytes[static_cast<size_t>(y) * width * bpp], width * bpp);
        texture->UnlockRect(0);
        return texture;
    }
};

// Colours as r, g, b, a in 0..1.
using Color = std::array<double, 4>;
// Index 3 is alpha here, although alpha is the top byte of the packed colour: 0xcc336699 becomes
// {0.2, 0.4, 0.6, 0.8}.
Color Unpack(uint32_t c) { return {Red(c) / 255.0, Green(c) / 255.0, Blue(c) / 255.0, Alpha(c) / 255.0}; }

// One row of the table, filled by position, so the field order matters. Argument 0 counts only for
// operations with three operands, such as MULTIPLYADD; `result` chooses between CURRENT and TEMP
// as the stage's destination.
struct StageSetup {
    DWORD colorOp, colorArg0, colorArg1, colorArg2;
    DWORD alphaOp, alphaArg0, alphaArg1, alphaArg2;
    DWORD result;
};

// The stages are applied from stage 0 upwards. `expected` models the whole chain and takes
// diffuse, texel and factor in that order; it has to clamp for itself where the sum or product can
// pass 1.
struct StageCase {
    const char* name;
    std::vector<StageSetup> stages;
    std::function<Color(Color d, Color t, Color f)> expected;
};

constexpr uint32_t kDiffuse = 0xcc336699;
constexpr uint32_t kTexel = 0x808040ff;
constexpr uint32_t kFactor = 0x40ff8000;

// Applies `f` to alpha as well, so a case whose alpha operation differs from its colour operation
// overwrites element 3 afterwards.
Color Map(Color a, Color b, const std::function<double(double, double)>& f)
{
    return {f(a[0], b[0]), f(a[1], b[1]), f(a[2], b[2]), f(a[3], b[3])};
}
double Sat(double v) { return std::clamp(v, 0.0, 1.0); }

}  // namespace

TEST_F(TextureStageTest, OperationsAndArgumentsGiveTheirColours)
{
    const DWORD CUR = D3DTA_CURRENT, TEX = D3DTA_TEXTURE, DIF = D3DTA_DIFFUSE, TF = D3DTA_TFACTOR;
    // At stage 0 there is no earlier result, so CURRENT reads as the diffuse colour; that is why
    // the DISABLE case expects diffuse. In the TEMP case stage 0 writes only TEMP, so CURRENT is
    // still diffuse when stage 1 multiplies the two.
    const std::vector<StageCase> cases = {
        {"DISABLE", {{D3DTOP_DISABLE, CUR, TEX, CUR, D3DTOP_DISABLE, CUR, TEX, CUR, CUR}},
         [](Color d, Color, Color) { return d; }},
        {"SELECTARG1 texture", {{D3DTOP_SELECTARG1, CUR, TEX, CUR, D3DTOP_SELECTARG1, CUR, TEX, CUR, CUR}},
         [](Color, Color t, Color) { return t; }},
        {"SELECTARG2 diffuse", {{D3DTOP_SELECTARG2, CUR, TEX, DIF, D3DTOP_SELECTARG2, CUR, TEX, DIF, CUR}},
         [](Color d, Color, Color) { return d; }},
        {"MODULATE", {{D3DTOP_MODULATE, CUR, TEX, DIF, D3DTOP_MODULATE, CUR, TEX, DIF, CUR}},
         [](Color d, Color t, Color) { return Map(t, d, [](double a, double b) { return a * b; }); }},
        {"MODULATE2X", {{D3DTOP_MODULATE2X, CUR, TEX, DIF, D3DTOP_SELECTARG1, CUR, TEX, DIF, CUR}},
         [](Color d, Color t, Color) {
             Color c = Map(t, d, [](double a, double b) { return Sat(2 * a * b); });
             c[3] = t[3];
             return c;
         }},
        {"MODULATE4X", {{D3DTOP_MODULATE4X, CUR, TEX, DIF, D3DTOP_SELECTARG2, CUR, TEX, DIF, CUR}},
         [](Color d, Color t, Color) {
             Color c = Map(t, d, [](double a, double b) { return Sat(4 * a * b); });
             c[3] = d[3];
             return c;
         }},
        {"ADD", {{D3DTOP_ADD, CUR, TEX, DIF, D3DTOP_ADD, CUR, TEX, DIF, CUR}},
         [](Color d, Color t, Color) { return Map(t, d, [](double a, double b) { return Sat(a + b); }); }},
        {"BLENDFACTORALPHA", {{D3DTOP_BLENDFACTORALPHA, CUR, TEX, DIF, D3DTOP_BLENDFACTORALPHA, CUR, TEX, DIF, CUR}},
         [](Color d, Color t, Color f) { return Map(t, d, [&](double a, double b) { return a * f[3] + b * (1 - f[3]); }); }},
        {"MULTIPLYADD", {{D3DTOP_MULTIPLYADD, DIF, TEX, TF, D3DTOP_SELECTARG1, CUR, TF, CUR, CUR}},
         [](Color d, Color t, Color f) {
             // MULTIPLYADD is argument 0 plus argument 1 times argument 2. For red that is 0.2 +
             // 0.502 * 1.0, about 0.70. Alpha is selected separately from the factor.
             Color c{};
             for (int i = 0; i < 3; ++i)
                 c[i] = Sat(d[i] + t[i] * f[i]);
             c[3] = f[3];
             return c;
         }},
        {"TFACTOR", {{D3DTOP_SELECTARG1, CUR, TF, CUR, D3DTOP_SELECTARG1, CUR, TF, CUR, CUR}},
         [](Color, Color, Color f) { return f; }},
        {"COMPLEMENT", {{D3DTOP_SELECTARG1, CUR, TEX | D3DTA_COMPLEMENT, CUR, D3DTOP_SELECTARG1, CUR, DIF | D3DTA_COMPLEMENT, CUR, CUR}},
         [](Color d, Color t, Color) { return Color{1 - t[0], 1 - t[1], 1 - t[2], 1 - d[3]}; }},
        {"ALPHAREPLICATE", {{D3DTOP_SELECTARG1, CUR, DIF | D3DTA_ALPHAREPLICATE, CUR, D3DTOP_SELECTARG1, CUR, DIF, CUR, CUR}},
         [](Color d, Color, Color) { return Color{d[3], d[3], d[3], d[3]}; }},
        {"CURRENT carries to the next stage",
         {{D3DTOP_SELECTARG1, CUR, TEX, CUR, D3DTOP_SELECTARG1, CUR, TEX, CUR, CUR},
          {D3DTOP_MODULATE, CUR, CUR, DIF, D3DTOP_ADD, CUR, CUR, TF, CUR}},
         [](Color d, Color t, Color f) {
             // Stage 1 sees the texel as CURRENT. Its alpha adds 0x80 and 0x40, giving 0xc0, which
             // is below the clamp.
             return Color{t[0] * d[0], t[1] * d[1], t[2] * d[2], Sat(t[3] + f[3])};
         }},
        {"alpha DISABLE keeps the current alpha",
         {{D3DTOP_SELECTARG1, CUR, TEX, CUR, D3DTOP_SELECTARG1, CUR, DIF, CUR, CUR},
          {D3DTOP_MODULATE, CUR, CUR, TF, D3DTOP_DISABLE, CUR, CUR, CUR, CUR}},
         [](Color d, Color t, Color f) { return Color{t[0] * f[0], t[1] * f[1], t[2] * f[2], d[3]}; }},
        {"RESULTARG TEMP",
         {{D3DTOP_SELECTARG1, CUR, TF, CUR, D3DTOP_SELECTARG1, CUR, TF, CUR, D3DTA_TEMP},
          {D3DTOP_MODULATE, CUR, D3DTA_TEMP, CUR, D3DTOP_SELECTARG1, CUR, CUR, CUR, CUR}},
         [](Color d, Color, Color f) { return Color{f[0] * d[0], f[1] * d[1], f[2] * d[2], d[3]}; }},
    };

    // With a single texel the coordinates cannot influence the result, and both stages can share
    // the texture.
    IDirect3DTexture8* texture = MakeTexture(1, 1, {kTexel});
    device_->SetTexture(0, texture);
    device_->SetTexture(1, texture);
    device_->SetRenderState(D3DRS_TEXTUREFACTOR, kFactor);
    for (const StageCase& c : cases) {
        // Without this, stage 1 of a two-stage case would still be active in a one-stage case
        // after it.
        DisableStagesFrom(0);
        for (DWORD s = 0; s < c.stages.size(); ++s) {
            const StageSetup& st = c.stages[s];
            device_->SetTextureStageState(s, D3DTSS_COLOROP, st.colorOp);
            device_->SetTextureStageState(s, D3DTSS_COLORARG0, st.colorArg0);
            device_->SetTextureStageState(s, D3DTSS_COLORARG1, st.colorArg1);
            device_->SetTextureStageState(s, D3DTSS_COLORARG2, st.colorArg2);
            device_->SetTextureStageState(s, D3DTSS_ALPHAOP, st.alphaOp);
            device_->SetTextureStageState(s, D3DTSS_ALPHAARG0, st.alphaArg0);
            device_->SetTextureStageState(s, D3DTSS_ALPHAARG1, st.alphaArg1);
            device_->SetTextureStageState(s, D3DTSS_ALPHAARG2, st.alphaArg2);
            device_->SetTextureStageState(s, D3DTSS_RESULTARG, st.result);
            // ScreenVertex carries one coordinate set, while stage 1 would by default read set 1.
            device_->SetTextureStageState(s, D3DTSS_TEXCOORDINDEX, 0);
        }
        DWORD passes = 0;
        EXPECT_EQ(D3D_OK, device_->ValidateDevice(&passes)) << c.name;
        EXPECT_EQ(1u, passes);
        // Wipes the previous case's picture, so a draw that produces nothing cannot pass on old
        // pixels.
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        device_->BeginScene();
        DrawFlatQuad(kDiffuse, 0.5f, 0.5f);
        device_->EndScene();
        const Color e = c.expected(Unpack(kDiffuse), Unpack(kTexel), Unpack(kFactor));
        const uint32_t actual = Back().At(32, 32);
        const Color a = Unpack(actual);
        // The expectation is computed in doubles, so the tolerance of two and a half 8-bit steps
        // leaves room for rounding in each stage.
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(e[i], a[i], 2.5 / 255) << c.name << " channel " << "rgba"[i] << " drew " << std::hex << actual;
        // DisableStagesFrom does not touch RESULTARG, so the TEMP case would otherwise leave stage
        // 0 writing to TEMP.
        for (DWORD s = 0; s < c.stages.size(); ++s)
            device_->SetTextureStageState(s, D3DTSS_RESULTARG, D3DTA_CURRENT);
    }
    // A bound texture is also referenced by the device, so it is unbound before the test drops its
    // own reference.
    device_->SetTexture(0, nullptr);
    device_->SetTexture(1, nullptr);
    texture->Release();
}

// BUMPENVMAP yields no colour of its own: stage 0 reads a signed (du, dv), multiplies it by the
// bump matrix and adds it to the coordinates of stage 1, which then samples `colors`. That texture
// is one texel high, so u alone decides the colour.
TEST_F(TextureStageTest, BumpMapsOffsetTheNextStagesCoordinates)
{
    // Two bump texels: du = +0.5 on the left, du = -0.5 on the right; the matrix halves it.
    struct Format {
        D3DFORMAT format;
        UINT bpp;
        std::vector<BYTE> texels;
    };
    // The low byte or low bits hold U, as a signed value: 64 of 127 is about 0.504, and 8 of 15
    // about 0.533. Halved, these are 0.252 and 0.267, so 0.125 plus either stays within the second
    // texel, 0.25 to 0.5, and the formats can share their expectations.
    const Format formats[] = {
        {D3DFMT_V8U8, 2, {64, 0, 0xc0, 0}},
        {D3DFMT_L6V5U5, 2, {0x08, 0xfc, 0x18, 0xfc}},  // U = +8 / -8 of 15, L = 63
        {D3DFMT_X8L8V8U8, 4, {64, 0, 255, 0, 0xc0, 0, 255, 0}},
    };
    // The layout must match the vertex format: position with rhw, then two coordinate pairs, with
    // no colour between them. Set 0 spreads the bump texture over the target; set 1 stays at the
    // centre of the first colour texel.
    struct TwoSetVertex {
        float x, y, z, rhw;
        float u0, v0, u1, v1;
    };
    const DWORD fvf = D3DFVF_XYZRHW | D3DFVF_TEX2;
    // Pixel centres lie at whole coordinates in Direct3D 8, so the shift by half a pixel lines
    // texel edges up with pixel edges. Pixel 16 gets u = 16.5 / 64, inside the left bump texel.
    const TwoSetVertex quad[4] = {{-0.5f, -0.5f, 0.5f, 1, 0, 0, 0.125f, 0.5f}, {63.5f, -0.5f, 0.5f, 1, 1, 0, 0.125f, 0.5f},
                                  {63.5f, 63.5f, 0.5f, 1, 1, 1, 0.125f, 0.5f}, {-0.5f, 63.5f, 0.5f, 1, 0, 1, 0.125f, 0.5f}};
    IDirect3DTexture8* colors = MakeTexture(4, 1, {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff});
    for (const Format& f : formats) {
        IDirect3DTexture8* bump = RawTexture(f.format, 2, 1, f.texels, f.bpp);
        device_->SetTexture(0, bump);
        device_->SetTexture(1, colors);
        device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_BUMPENVMAP);
        device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device_->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
        // Entry 00 scales du into u and entry 10 scales dv into u.
        device_->SetTextureStageState(0, D3DTSS_BUMPENVMAT00, FloatBits(0.5f));
        device_->SetTextureStageState(0, D3DTSS_BUMPENVMAT10, FloatBits(0.0f));
        device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device_->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device_->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
        DisableStagesFrom(2);
        device_->BeginScene();
        device_->SetVertexShader(fvf);
        ASSERT_EQ(D3D_OK, device_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(TwoSetVertex)));
        device_->EndScene();
        // Alpha is masked out of the comparisons below because this test sets no alpha operation.
        const Picture p = Back();
        // 0.125 + 0.25 lands on the second texel; 0.125 - 0.25 wraps to the fourth.
        EXPECT_EQ(0x00ff00u, p.At(16, 32) & 0xffffff) << "format " << f.format;
        EXPECT_EQ(0xffffffu, p.At(48, 32) & 0xffffff) << "format " << f.format;
        device_->SetTexture(0, nullptr);
        bump->Release();
    }
    device_->SetTexture(1, nullptr);
    colors->Release();
}

// With the third row, u is 0.125 + 0.25 = 0.375, the green texel. Each wrong reading shows another
// colour: no translation stays on red, the fourth row alone gives 0.625 and blue, and both rows
// give 0.875 and white.
TEST_F(TextureStageTest, TwoCoordinateTransformTakesItsTranslationFromTheThirdRow)
{
    IDirect3DTexture8* colors = MakeTexture(4, 1, {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff});
    device_->SetTexture(0, colors);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device_->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    D3DMATRIX m = Identity();
    m._31 = 0.25f;  // (u, v) is read as (u, v, 1, 0)
    m._41 = 0.5f;   // so the fourth row does not move it
    device_->SetTransform(D3DTS_TEXTURE0, &m);
    device_->BeginScene();
    DrawFlatQuad(0xffffffff, 0.125f, 0.5f);
    device_->EndScene();
    EXPECT_EQ(0x00ff00u, Back().At(32, 32) & 0xffffff);
    device_->SetTexture(0, nullptr);
    colors->Release();
}

namespace {

// Has no texture coordinates, so the tests that draw it must have the stage generate them from
// position or normal.
struct PositionNormal {
    float x, y, z;
    float nx, ny, nz;
};

// A square at camera depth 2 that fills a 90-degree view, facing the eye.
void DrawFacingSquare(IDirect3DDevice8* device)
{
    // At depth 2 a 90-degree view reaches 2 * tan(45°) = 2 units to each side, which is where the
    // corners lie. Only the projection is set here, and it stays set; the corners are camera-space
    // positions only while world and view are identity.
    const D3DMATRIX projection = PerspectiveFov(3.14159265f / 2, 1.0f, 1.0f, 10.0f);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    const PositionNormal square[4] = {{-2, 2, 2, 0, 0, -1}, {2, 2, 2, 0, 0, -1}, {2, -2, 2, 0, 0, -1}, {-2, -2, 2, 0, 0, -1}};
    device->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL);
    EXPECT_EQ(D3D_OK, device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, square, sizeof(PositionNormal)));
}

}  // namespace

TEST_F(TextureStageTest, CameraSpacePositionProjectsThroughTheTextureMatrix)
{
    std::vector<uint32_t> texels(16);
    // Makes every texel different, so a swapped or flipped axis shows. Texel 5, for example, has
    // red 85, green 170 and blue 200.
    for (UINT i = 0; i < 16; ++i)
        texels[i] = 0xff000000u | (i * 17u << 16) | ((15 - i) * 17u << 8) | (i % 3) * 100u;
    IDirect3DTexture8* texture = MakeTexture(4, 4, texels);
    device_->SetTexture(0, texture);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device_->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
    // COUNT3 passes three components on, and PROJECTED divides the first two by the third for each
    // pixel.
    device_->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3 | D3DTTFF_PROJECTED);
    // (x, y, z) -> (x/z + 1, 1 - y/z, 2) / 2 after the division by the third component: the
    // texture lies over the view as a screen-space projection.
    D3DMATRIX m{};
    // Vectors are rows, so the corner (-2, 2, 2) gives u = -1 + 1 = 0, v = -1 + 1 = 0 and a
    // divisor of 2: the top left of the texture. The centre (0, 0, 2) gives (1, 1, 2), hence (0.5,
    // 0.5).
    m._11 = 0.5f;
    m._31 = 0.5f;
    m._22 = -0.5f;
    m._32 = 0.5f;
    m._33 = 1.0f;
    device_->SetTransform(D3DTS_TEXTURE0, &m);
    device_->BeginScene();
    DrawFacingSquare(device_);
    device_->EndScene();
    const Picture p = Back();
    // Each texel covers 16 by 16 pixels; reading near its middle keeps edge rounding out of the
    // check.
    for (UINT ty = 0; ty < 4; ++ty)
        for (UINT tx = 0; tx < 4; ++tx)
            EXPECT_EQ(texels[ty * 4 + tx], p.At(tx * 16 + 8, ty * 16 + 8)) << tx << "," << ty;
    device_->SetTexture(0, nullptr);
    texture->Release();
}

// The normal (0, 0, -1) flips only the z of the view direction, so x and y keep their signs.
// Towards the corner (-2, 2, 2) the reflection is about (-0.58, 0.58, -0.58), which gives u = v =
// 0.21 and the red quadrant.
TEST_F(TextureStageTest, ReflectionVectorMirrorsTheViewAboutTheNormal)
{
    // Quadrants: red top-left, green top-right, blue bottom-left, white bottom-right.
    IDirect3DTexture8* texture = MakeTexture(2, 2, {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff});
    device_->SetTexture(0, texture);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device_->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR);
    device_->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3);
    // u = (1 + r.x) / 2, v = (1 - r.y) / 2.
    D3DMATRIX m{};
    // Generated coordinates have three components followed by an implied 1, so here the fourth row
    // does supply the translation.
    m._11 = 0.5f;
    m._41 = 0.5f;
    m._22 = -0.5f;
    m._42 = 0.5f;
    device_->SetTransform(D3DTS_TEXTURE0, &m);
    device_->BeginScene();
    DrawFacingSquare(device_);
    device_->EndScene();
    const Picture p = Back();
    EXPECT_EQ(0xffff0000u, p.At(4, 4));
    EXPECT_EQ(0xff00ff00u, p.At(59, 4));
    EXPECT_EQ(0xff0000ffu, p.At(4, 59));
    EXPECT_EQ(0xffffffffu, p.At(59, 59));
    device_->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(TextureStageTest, AlphaTestDiscardsExactlyWhatTheReferenceSays)
{
    // Four texels across the target: alpha 253, 254, 255, 127.
    IDirect3DTexture8* texture = MakeTexture(4, 1, {0xfdff0000, 0xfeff0000, 0xffff0000, 0x7fff0000});
    device_->SetTexture(0, texture);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    // The quad's diffuse alpha is 255, so the product must equal the texel's alpha. An error of
    // one step in the multiplication would change which texels the NOTEQUAL case keeps.
    device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    struct Case {
        bool enabled;
        DWORD func;
        DWORD ref;
        std::array<bool, 4> kept;
    };
    // 253 and 255 lie one step on either side of the reference 254, so a test that rounds or
    // compares loosely fails. 127 is just below 128. The last case shows that NEVER has no effect
    // while the test is disabled.
    const Case cases[] = {
        {true, D3DCMP_NOTEQUAL, 254, {true, false, true, true}},
        {true, D3DCMP_GREATEREQUAL, 128, {true, true, true, false}},
        {false, D3DCMP_NEVER, 0, {true, true, true, true}},
    };
    for (const Case& c : cases) {
        device_->SetRenderState(D3DRS_ALPHATESTENABLE, c.enabled);
        device_->SetRenderState(D3DRS_ALPHAREF, c.ref);
        device_->SetRenderState(D3DRS_ALPHAFUNC, c.func);
        // The texels are red, so blue at a probe means that the pixel was discarded.
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff0000ff, 1.0f, 0);
        device_->BeginScene();
        DrawScreenQuad(-0.5f, -0.5f, 63.5f, 63.5f, 0xffffffff);
        device_->EndScene();
        const Picture p = Back();
        for (UINT i = 0; i < 4; ++i)
            EXPECT_EQ(c.kept[i] ? 0xff0000u : 0x0000ffu, p.At(i * 16 + 8, 32) & 0xffffff)
                << "function " << c.func << " reference " << c.ref << " texel " << i;
    }
    device_->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(TextureStageTest, AddressingModesAndFilters)
{
    // Four distinct colours, plus a border colour that is none of them, let the result name the
    // texel that was sampled.
    IDirect3DTexture8* colors = MakeTexture(4, 1, {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff});
    device_->SetTexture(0, colors);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device_->SetTextureStageState(0, D3DTSS_BORDERCOLOR, 0xff808000);
    struct Case {
        DWORD address;
        float u;
        uint32_t expected;
    };
    // u = 1.375 is past the right edge by one and a half texels.
    const Case cases[] = {
        {D3DTADDRESS_WRAP, 1.375f, 0xff00ff00},
        {D3DTADDRESS_MIRROR, 1.375f, 0xff0000ff},
        {D3DTADDRESS_CLAMP, 1.375f, 0xffffffff},
        {D3DTADDRESS_BORDER, 1.375f, 0xff808000},
    };
    for (const Case& c : cases) {
        device_->SetTextureStageState(0, D3DTSS_ADDRESSU, c.address);
        device_->BeginScene();
        DrawFlatQuad(0xffffffff, c.u, 0.5f);
        device_->EndScene();
        EXPECT_EQ(c.expected, Back().At(32, 32)) << "address mode " << c.address;
    }
    // Linear magnification halfway between the first two texels.
    device_->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    // At u = 0.25 the sample lies at 0.25 * 4 - 0.5 = 0.5, midway between red and green, so both
    // channels come out near 128. That equals the border colour, but clamping, set just before,
    // keeps the border out of it.
    device_->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    device_->BeginScene();
    DrawFlatQuad(0xffffffff, 0.25f, 0.5f);
    device_->EndScene();
    EXPECT_TRUE(Near(0xff808000, Back().At(32, 32), 2)) << std::hex << Back().At(32, 32);
    device_->SetTexture(0, nullptr);
    colors->Release();
}
