// Fixed-function lighting against a reference of Direct3D's lighting equations.
#include "D3D8TestSupport.h"
#include "support/FailingNew.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

using namespace d3dtest;

namespace {

// The reference is computed in double, so its own rounding stays far below the few steps of colour
// that the comparisons with the device allow.
struct Vec {
    double x, y, z;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(Vec a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// The argument must not have zero length: 1/0 gives infinity, and infinity times 0 turns the
// components into NaN.
Vec Normalize(Vec a) { return a * (1.0 / std::sqrt(Dot(a, a))); }
Vec FromD3D(const D3DVECTOR& v) { return {v.x, v.y, v.z}; }

struct Rgb {
    double r, g, b;
};
Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Rgb operator*(Rgb a, Rgb b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
Rgb operator*(Rgb a, double s) { return {a.r * s, a.g * s, a.b * s}; }
Rgb FromColor(const D3DCOLORVALUE& c) { return {c.r, c.g, c.b}; }
Rgb FromArgb(uint32_t c) { return {Red(c) / 255.0, Green(c) / 255.0, Blue(c) / 255.0}; }
Rgb Saturate(Rgb c) { return {std::clamp(c.r, 0.0, 1.0), std::clamp(c.g, 0.0, 1.0), std::clamp(c.b, 0.0, 1.0)}; }
// Alpha is fixed at 255. Channels are clamped and rounded to the nearest step, so 0.5 becomes
// 127.5 and then 128, where truncation would give 127.
uint32_t ToArgb(Rgb c)
{
    auto byte = [](double v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
    return 0xff000000u | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

// Direct3D's vertex lighting in camera space (the eye at the origin), local viewer.
struct LitColor {
    Rgb diffuse;
    Rgb specular;
};

// Position and normal are expected in camera space already, while the lights come in world space.
// Only the translation of the view is applied to them, so a view that rotates or scales would give
// wrong light positions and directions. The diffuse and ambient material colours are passed
// separately because they may come from the vertex; specular, emissive and power are read from the
// material.
LitColor Light(Vec position, Vec normal, const D3DMATERIAL8& m, Rgb materialDiffuse, Rgb materialAmbient,
               Rgb globalAmbient, const std::vector<D3DLIGHT8>& lights, const D3DMATRIX& view)
{
    const Vec n = Normalize(normal);
    Rgb ambient = globalAmbient, diffuse{0, 0, 0}, specular{0, 0, 0};
    for (const D3DLIGHT8& l : lights) {
        Vec toLight;
        double scale = 1;
        if (l.Type == D3DLIGHT_DIRECTIONAL) {
            // Direction is the way the light travels, so it is negated to point from the surface
            // to the light. The scale stays 1: distance, range and attenuation do not apply to a
            // directional light.
            toLight = Normalize(FromD3D(l.Direction)) * -1.0;
        } else {
            // Row 4 of the view matrix holds its translation. With a view of (0, 0, 5), a light at
            // (40, 20, -6) comes to (40, 20, -1) in camera space.
            const Vec lightPosition = FromD3D(l.Position) + Vec{view._41, view._42, view._43};
            const Vec d = lightPosition - position;
            const double dist = std::sqrt(Dot(d, d));
            toLight = d * (1.0 / dist);
            // Beyond Range the light gives nothing, its ambient part included. The three
            // attenuation factors must not all be zero, or the divisor would be zero.
            scale = dist <= l.Range ? 1.0 / (l.Attenuation0 + l.Attenuation1 * dist + l.Attenuation2 * dist * dist) : 0.0;
            if (l.Type == D3DLIGHT_SPOT) {
                // rho is the cosine of the angle between the spot's axis and the ray from the
                // light to the vertex. Theta and Phi are the full angles of the inner and outer
                // cone, hence the halves.
                const double rho = Dot(toLight * -1.0, Normalize(FromD3D(l.Direction)));
                const double cosTheta = std::cos(l.Theta / 2), cosPhi = std::cos(l.Phi / 2);
                // A larger angle has a smaller cosine, so rho at or below cosPhi lies outside the
                // outer cone, and rho above cosTheta keeps the full scale. With Theta 0.4, Phi 1.2
                // and Falloff 2 the limits are 0.980 and 0.825, and a rho of 0.9 gives (0.075 /
                // 0.155) squared, about 0.23. Equal cones never reach the division, since one of
                // the other two cases takes them.
                if (rho <= cosPhi)
                    scale = 0;
                else if (rho <= cosTheta)
                    scale *= std::pow((rho - cosPhi) / (cosTheta - cosPhi), l.Falloff);
            }
        }
        // The light's ambient part is added before the test of the normal, so it also reaches
        // surfaces that face away from the light.
        ambient = ambient + FromColor(l.Ambient) * scale;
        const double nDotL = Dot(n, toLight);
        if (nDotL > 0) {
            diffuse = diffuse + FromColor(l.Diffuse) * (nDotL * scale);
            // The eye is at the origin, so the negated position points to the viewer. It differs
            // from vertex to vertex, and h lies halfway between it and the direction to the light.
            const Vec h = Normalize(Normalize(position * -1.0) + toLight);
            const double nDotH = Dot(n, h);
            // Without this test an even power such as 12 would turn a negative cosine into a
            // highlight.
            if (nDotH > 0)
                specular = specular + FromColor(l.Specular) * (std::pow(nDotH, m.Power) * scale);
        }
    }
    // The two sums are clamped separately, before any texture is applied: the caller multiplies
    // the texel with a diffuse colour that is already limited to 1, then adds the specular.
    return {Saturate(FromColor(m.Emissive) + materialAmbient * ambient + materialDiffuse * diffuse),
            Saturate(FromColor(m.Specular) * specular)};
}

// Everything not set here is zero, including position, direction and the distance terms of the
// attenuation. With Attenuation0 at 1 the divisor is then 1, so a light keeps its full strength at
// any distance within the range until a test changes the factors.
D3DLIGHT8 MakeLight(D3DLIGHTTYPE type, Rgb diffuse, Rgb specular, Rgb ambient)
{
    D3DLIGHT8 l{};
    l.Type = type;
    l.Diffuse = {static_cast<float>(diffuse.r), static_cast<float>(diffuse.g), static_cast<float>(diffuse.b), 1};
    l.Specular = {static_cast<float>(specular.r), static_cast<float>(specular.g), static_cast<float>(specular.b), 1};
    l.Ambient = {static_cast<float>(ambient.r), static_cast<float>(ambient.g), static_cast<float>(ambient.b), 1};
    l.Range = 500;
    l.Attenuation0 = 1;
    return l;
}

constexpr int kGrid = 5;  // vertices per side, 12 pixels apart from pixel 8

class LightingTest : public DeviceTest, public ::testing::WithParamInterface<bool> {};

}  // namespace

// Parameter: the diffuse and ambient material colours come from the vertex colour.
TEST_P(LightingTest, LitTexturedGridMatchesTheLightingEquationAtItsVertices)
{
    const bool vertexColors = GetParam();
    // Orthographic projection: camera x and y are pixels (y down), camera z 0..20 is depth 0..1.
    D3DMATRIX projection{};
    // Pixel x becomes x / 32 - 1, so 8 maps to -0.75, a quarter of 32 pixels in from the left edge
    // of a target 64 wide. The vertices thus land on whole pixels, which are pixel centres in
    // Direct3D 8.
    projection._11 = 1.0f / 32;
    projection._41 = -1;
    projection._22 = -1.0f / 32;
    projection._42 = 1;
    projection._33 = 1.0f / 20;
    projection._44 = 1;
    // The shift puts the grid at camera z 7 to 10, and it makes world and camera space differ, so
    // a light position left untransformed would show.
    const D3DMATRIX view = Translation(0, 0, 5);
    const D3DMATRIX world = Identity();
    device_->SetTransform(D3DTS_PROJECTION, &projection);
    device_->SetTransform(D3DTS_VIEW, &view);
    device_->SetTransform(D3DTS_WORLD, &world);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device_->SetRenderState(D3DRS_LIGHTING, TRUE);
    device_->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    // The grid's normals are not of unit length: the one at the first corner is (-0.6, 0.5, -1),
    // about 1.27 long. The reference normalizes them too.
    device_->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
    // The same value is decoded again for the reference further down; the two must stay equal.
    device_->SetRenderState(D3DRS_AMBIENT, 0x00203040);
    const DWORD source = vertexColors ? D3DMCS_COLOR1 : D3DMCS_MATERIAL;
    device_->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, source);
    device_->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, source);
    device_->SetRenderState(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL);

    D3DMATERIAL8 material{};
    material.Diffuse = {0.7f, 0.8f, 0.6f, 1.0f};
    material.Ambient = {0.5f, 0.4f, 0.3f, 1.0f};
    material.Specular = {0.6f, 0.5f, 0.4f, 1.0f};
    material.Emissive = {0.05f, 0.02f, 0.0f, 0.0f};
    material.Power = 12;
    device_->SetMaterial(&material);

    std::vector<D3DLIGHT8> lights;
    D3DLIGHT8 directional = MakeLight(D3DLIGHT_DIRECTIONAL, {0.5, 0.45, 0.4}, {0.3, 0.3, 0.3}, {0.05, 0.05, 0.05});
    directional.Direction = {0.2f, -0.3f, 1.0f};
    lights.push_back(directional);
    D3DLIGHT8 point = MakeLight(D3DLIGHT_POINT, {0.4, 0.5, 0.6}, {0.4, 0.4, 0.4}, {0.02, 0.04, 0.06});
    point.Position = {40, 20, -6};
    // For the middle vertex the distance to this light is about 17.3, and 0.5 + 0.35 + 0.30 = 1.14
    // leaves about 0.87 of its strength.
    point.Attenuation0 = 0.5f;
    point.Attenuation1 = 0.02f;
    point.Attenuation2 = 0.001f;
    lights.push_back(point);
    D3DLIGHT8 spot = MakeLight(D3DLIGHT_SPOT, {0.6, 0.3, 0.2}, {0.2, 0.2, 0.2}, {0, 0, 0});
    spot.Position = {20, 44, -10};
    // The axis runs from (20, 44, -10) to (32, 32, 3), close to the middle vertex at (32, 32,
    // 3.5).
    spot.Direction = {12, -12, 13};
    // Among the vertices compared, these angles bring out each case of the cone: the middle one
    // lies in the inner cone, its right neighbour between the cones (rho about 0.95), and the
    // upper left one outside (rho about 0.78).
    spot.Theta = 0.4f;
    spot.Phi = 1.2f;
    spot.Falloff = 2;
    lights.push_back(spot);
    for (DWORD i = 0; i < lights.size(); ++i) {
        ASSERT_EQ(D3D_OK, device_->SetLight(i, &lights[i]));
        ASSERT_EQ(D3D_OK, device_->LightEnable(i, TRUE));
    }

    // Each texel differs from its neighbours, so a lookup that is off by one shows. The channels
    // stay within 120 to 230 and cannot carry into one another.
    std::vector<uint32_t> texels(16);
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            texels[j * 4 + i] = 0xff000000u | (120u + 30u * i) << 16 | (230u - 25u * j) << 8 | (150u + 10u * (i + j));
    IDirect3DTexture8* texture = MakeTexture(4, 4, texels);
    device_->SetTexture(0, texture);

    // The grid, through a vertex and an index buffer.
    IDirect3DVertexBuffer8* vb = nullptr;
    IDirect3DIndexBuffer8* ib = nullptr;
    ASSERT_EQ(D3D_OK, device_->CreateVertexBuffer(kGrid * kGrid * sizeof(ModelVertex), D3DUSAGE_WRITEONLY, kModelFvf,
                                                  D3DPOOL_MANAGED, &vb));
    // 4 x 4 cells with two triangles each take 96 indices of two bytes, 192 bytes in all.
    ASSERT_EQ(D3D_OK, device_->CreateIndexBuffer((kGrid - 1) * (kGrid - 1) * 6 * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib));
    // The vertices are kept here as well, because the reference reads them after the draw and the
    // buffer is write-only.
    std::array<ModelVertex, kGrid * kGrid> vertices{};
    BYTE* data = nullptr;
    ASSERT_EQ(D3D_OK, vb->Lock(0, 0, &data, 0));
    for (int j = 0; j < kGrid; ++j)
        for (int i = 0; i < kGrid; ++i) {
            ModelVertex& v = vertices[j * kGrid + i];
            // The texture coordinates put vertex i on the centre of texel i: for i = 1, 1.5 / 4 =
            // 0.375. The sample there is the plain texel, even with linear filtering. The normals
            // tilt outwards from the middle of the grid, so the lighting varies from vertex to
            // vertex.
            v = {8.0f + 12 * i, 8.0f + 12 * j, 2.0f + 0.5f * i + 0.25f * j, (i - 2) * 0.3f, (j - 2) * -0.25f, -1.0f,
                 0xff000000u | (200u - 30u * i) << 16 | (100u + 25u * j) << 8 | (60u + 20u * i),
                 (i + 0.5f) / 4, (j + 0.5f) / 4};
        }
    std::memcpy(data, vertices.data(), sizeof vertices);
    ASSERT_EQ(D3D_OK, vb->Unlock());
    ASSERT_EQ(D3D_OK, ib->Lock(0, 0, &data, 0));
    WORD* index = reinterpret_cast<WORD*>(data);
    for (int j = 0; j + 1 < kGrid; ++j)
        for (int i = 0; i + 1 < kGrid; ++i) {
            // a is the cell's upper left corner, b the upper right, c the lower left and d the
            // lower right. For i = 2 and j = 1 these are 7, 8, 12 and 13, giving the triangles 7,
            // 8, 12 and 8, 13, 12.
            const WORD a = static_cast<WORD>(j * kGrid + i), b = a + 1, c = a + kGrid, d = c + 1;
            for (WORD w : {a, b, c, b, d, c})
                *index++ = w;
        }
    ASSERT_EQ(D3D_OK, ib->Unlock());

    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
    device_->BeginScene();
    device_->SetVertexShader(kModelFvf);
    device_->SetStreamSource(0, vb, sizeof(ModelVertex));
    device_->SetIndices(ib, 0);
    ASSERT_EQ(D3D_OK, device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, kGrid * kGrid, 0, (kGrid - 1) * (kGrid - 1) * 2));
    device_->EndScene();

    const Picture p = Back();
    const Rgb globalAmbient = FromArgb(0x00203040);
    // Only inner vertices are compared. A pixel on the grid's border may fall outside the
    // triangles, and row or column 4 has no texel in the 4 x 4 array.
    for (int j = 1; j + 1 < kGrid; ++j)
        for (int i = 1; i + 1 < kGrid; ++i) {
            const ModelVertex& v = vertices[j * kGrid + i];
            // The world matrix is the identity and the view only a translation, so adding row 4 is
            // the whole transform and the normals can be passed unchanged.
            const Vec position{v.x + view._41, v.y + view._42, v.z + view._43};
            const Rgb materialDiffuse = vertexColors ? FromArgb(v.color) : FromColor(material.Diffuse);
            const Rgb materialAmbient = vertexColors ? FromArgb(v.color) : FromColor(material.Ambient);
            const LitColor lit = Light(position, {v.nx, v.ny, v.nz}, material, materialDiffuse, materialAmbient,
                                       globalAmbient, lights, view);
            // The texture modulates the diffuse colour only; the specular colour is added
            // afterwards and the sum clamped again.
            const uint32_t expected = ToArgb(Saturate(FromArgb(texels[j * 4 + i]) * lit.diffuse + lit.specular));
            const uint32_t actual = p.At(static_cast<UINT>(v.x), static_cast<UINT>(v.y));
            EXPECT_TRUE(Near(expected, actual, 3)) << "vertex " << i << "," << j << ": expected " << std::hex << expected
                                                   << " drew " << actual;
        }

    // The bindings are cleared first, so that the device gives up its references before the test
    // releases its own.
    device_->SetTexture(0, nullptr);
    device_->SetStreamSource(0, nullptr, 0);
    device_->SetIndices(nullptr, 0);
    texture->Release();
    vb->Release();
    ib->Release();
}

INSTANTIATE_TEST_SUITE_P(MaterialSources, LightingTest, ::testing::Values(false, true));

// The program leaves out what a black specular colour or an attenuation of (1, 0, 0) cannot
// change; a material or light that needs it again must bring it back, also within a frame.
TEST_F(DeviceTest, SpecularAndAttenuationFollowTheMaterialAndLightFromDrawToDraw)
{
    // A quad so small beside its distance from the light and the eye that every vertex sees the
    // highlight whole: the per-vertex colours are the centre's.
    const D3DMATRIX identity = Identity();
    // The quad's corners at 0.01 are scaled to 1, so it fills the target although it is tiny in
    // the space where the lighting happens.
    const D3DMATRIX projection = Scaling(100, 100, 1);
    device_->SetTransform(D3DTS_PROJECTION, &projection);
    device_->SetTransform(D3DTS_VIEW, &identity);
    device_->SetTransform(D3DTS_WORLD, &identity);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // The steps draw at one depth and clear only the colour target, so the depth test is kept out
    // of the result.
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device_->SetRenderState(D3DRS_LIGHTING, TRUE);
    device_->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    device_->SetRenderState(D3DRS_AMBIENT, 0);
    // A white specular point light straight in front of the quad: at the centre the highlight is
    // full (N = L = V), and the light adds nothing else.
    D3DLIGHT8 light = MakeLight(D3DLIGHT_POINT, {0, 0, 0}, {1, 1, 1}, {0, 0, 0});
    light.Position = {0, 0, -0.5f};
    device_->SetLight(0, &light);
    device_->LightEnable(0, TRUE);
    const float e = 0.01f;
    const ModelVertex quad[4] = {{-e, e, 0.5f, 0, 0, -1, 0xffffffff, 0, 0}, {e, e, 0.5f, 0, 0, -1, 0xffffffff, 1, 0},
                                 {e, -e, 0.5f, 0, 0, -1, 0xffffffff, 1, 1}, {-e, -e, 0.5f, 0, 0, -1, 0xffffffff, 0, 1}};
    // The stage passes the lit diffuse colour through without a texture. That colour is black
    // here, so what appears is the specular added after the stages.
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);

    D3DMATERIAL8 shiny{};
    shiny.Diffuse = {0, 0, 0, 1};
    shiny.Specular = {1, 1, 1, 1};
    shiny.Power = 4;
    // Only the specular colour differs between the two materials, so a change in the picture can
    // come from nothing else.
    D3DMATERIAL8 matt = shiny;
    matt.Specular = {0, 0, 0, 1};
    struct Step {
        const D3DMATERIAL8* material;
        float attenuation0;
        int centre;  // red, green and blue expected at the centre
    };
    // Each departure is followed by a return to the first state, so both directions are checked:
    // specular off and on again, then attenuation in and out again. An Attenuation0 of 2 halves
    // the highlight, 255 / 2 = 127.5, hence 128.
    const Step steps[] = {{&shiny, 1, 255}, {&matt, 1, 0}, {&shiny, 1, 255}, {&shiny, 2, 128}, {&shiny, 1, 255}};
    device_->BeginScene();
    device_->SetVertexShader(kModelFvf);
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "specular " << step.material->Specular.r << ", attenuation "
                                        << step.attenuation0);
        light.Attenuation0 = step.attenuation0;
        device_->SetLight(0, &light);
        device_->SetMaterial(step.material);
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000, 1.0f, 0);
        ASSERT_EQ(D3D_OK, device_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(ModelVertex)));
        // The picture is read while the scene is still open, so each step is checked within the
        // same frame.
        const uint32_t centre = Back().At(kSize / 2, kSize / 2);
        EXPECT_NEAR(step.centre, Red(centre), 2);
        EXPECT_NEAR(step.centre, Blue(centre), 2);
    }
    device_->EndScene();
}

// A lit draw whose allocations are refused in turn answers E_OUTOFMEMORY instead of throwing
// through the device's interface, and the next draw with memory lights the quad.
TEST_F(DeviceTest, ALitDrawThatMemoryRunsShortForAnswersOutOfMemory)
{
    const D3DMATRIX identity = Identity();
    device_->SetTransform(D3DTS_PROJECTION, &identity);
    device_->SetTransform(D3DTS_VIEW, &identity);
    device_->SetTransform(D3DTS_WORLD, &identity);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device_->SetRenderState(D3DRS_LIGHTING, TRUE);
    device_->SetRenderState(D3DRS_AMBIENT, 0);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    D3DMATERIAL8 material{};
    // The material and the vertex colours are both white, so the result does not depend on which
    // of them supplies the diffuse colour.
    material.Diffuse = {1, 1, 1, 1};
    device_->SetMaterial(&material);
    // The quad fills the target and faces the lights head on: N.L is 1, and each light adds
    // exactly its level.
    const ModelVertex quad[4] = {{-1, 1, 0.5f, 0, 0, -1, 0xffffffff, 0, 0}, {1, 1, 0.5f, 0, 0, -1, 0xffffffff, 1, 0},
                                 {1, -1, 0.5f, 0, 0, -1, 0xffffffff, 1, 1}, {-1, -1, 0.5f, 0, 0, -1, 0xffffffff, 0, 1}};
    device_->SetVertexShader(kModelFvf);
    device_->BeginScene();
    // In the first sweep each run lights the quad with one more light than the last (up to four),
    // so that the first runs make the programs for new sets of lights; in the second one light of
    // another strength each run keeps its program and uploads its uniforms.
    for (const DWORD kept : {0, 1}) {
        SCOPED_TRACE(kept ? "programs kept" : "programs made");
        // Starts again at zero for each sweep, so that it can be compared with that sweep's own
        // count of failed runs.
        uint64_t outOfMemory = 0;
        const testsupport::AllocationSweep sweep = testsupport::SweepAllocationFailures(
            [&](uint64_t n) {
                // In the first sweep n = 1 to 4 gives one to four lights, and n = 5 starts again
                // with one.
                const DWORD lights = kept ? 1 : DWORD(1 + (n - 1) % 4);
                // Four lights of 0.25 add up to exactly 1, so no count of lights is hidden by
                // clamping. The second sweep alternates between 0.5 and 0.375, so that the light's
                // values change from each run to the next.
                const double level = kept ? (n % 2 ? 0.5 : 0.375) : 0.25;
                // All four lights are set in each run and those beyond the count switched off;
                // otherwise lights from an earlier run would stay on and brighten the quad.
                for (DWORD i = 0; i < 4; ++i) {
                    D3DLIGHT8 light = MakeLight(D3DLIGHT_DIRECTIONAL, {level, level, level}, {0, 0, 0}, {0, 0, 0});
                    light.Direction = {0, 0, 1};  // onto the quad's face
                    device_->SetLight(i, &light);
                    device_->LightEnable(i, i < lights);
                }
                device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000, 1.0f, 0);
                HRESULT drawn = E_FAIL;
                uint64_t refused = 0;
                {
                    // The failure is confined to this block and so to the one draw. The count of
                    // refusals has to be read before the object goes out of scope.
                    const testsupport::FailNthAllocation fail(n, false, testsupport::CountedThreads::Calling);
                    drawn = device_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(ModelVertex));
                    refused = fail.Refused();
                }
                // E_OUTOFMEMORY is accepted only if an allocation was really refused; any other
                // failure is an error in either case.
                EXPECT_TRUE(drawn == D3D_OK || (refused && drawn == E_OUTOFMEMORY)) << "allocation " << n << ": " << drawn;
                outOfMemory += drawn == E_OUTOFMEMORY;
                // Cleared again so that the check below sees the second draw and not something the
                // first one left behind.
                device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000, 1.0f, 0);
                EXPECT_EQ(D3D_OK, device_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(ModelVertex)));
                // Three lights of 0.25, for example, give 255 * 0.75 = 191.25. A light lost or
                // left out after the refused draw would be off by about 64.
                EXPECT_NEAR(255 * level * lights, Red(Back().At(kSize / 2, kSize / 2)), 3) << "allocation " << n;
                // Tells the sweep whether this run met a refusal.
                return refused > 0;
            },
            10000, 1, 5);
        EXPECT_EQ(outOfMemory, sweep.failedRuns);
        // A draw that keeps its program needs no memory of the layer's (the lights' list and the
        // uniforms included): its sweep refuses nothing.
        if (kept)
            EXPECT_EQ(0u, sweep.failedRuns);
        else
            EXPECT_GT(outOfMemory, 0u);
    }
    device_->EndScene();
}
