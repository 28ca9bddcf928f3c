#include "RenderFixture.h"

#include "engine/core/Light_.h"
#include "engine/core/View_.h"
#include "engine/render/LightFlares.h"
#include "engine/render/RenderParamsStruct_TYP.h"
#include "engine/render/Texture_.h"

#include <cmath>
#include <cstring>

namespace rendertest {
namespace {

constexpr float kDegree = 3.14159265f / 180;

class LightFlaresTest : public RenderFixture {
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        Start();
        // Sprites of our own in place of the program's resources.
        const std::vector<uint8_t> bmp = ReadFixture("key4x4.bmp");
        for (int i = 0; i < 7; ++i) {
            Texture_* texture = nullptr;
            ASSERT_EQ(S_OK, CreateTextureFromMemory(bmp.data(), uint32_t(bmp.size()), nullptr, &texture, nullptr));
            (i < 3 ? g_pAllGlobals->m_ringFlares : g_pAllGlobals->m_spotFlares).push_back(texture);
        }
        const D3DVECTOR eye = {0, 0, 10}, at = {0, 0, 0}, up = {0, 1, 0};
        ASSERT_EQ(S_OK, CreateView(&eye, &at, &up, 0, 4, 4, 1, 100, &m_view));
        std::memset(&m_params, 0, sizeof m_params);
        m_params.view = m_view;
        LightDescSetDefaults(&m_desc);
        m_desc.flareStyle = 3;
    }

    void TearDown() override
    {
        ReleaseView(&m_view);
        RenderFixture::TearDown();
    }

    // Draws the light's rings and glow; answers the draws.
    std::vector<MemoryDraw> Flares(const D3DXMATRIX* transform = nullptr)
    {
        Light_* light = nullptr;
        EXPECT_EQ(S_OK, CreateLight(&m_desc, &light));
        LightSetTransform(light, transform);
        Primary()->ClearRecords();
        DrawLightFlareRings(light, Primary(), &m_params, nullptr);
        DrawLightFlareSpots(light, Primary(), &m_params, nullptr);
        ReleaseLight(&light);
        return Primary()->m_draws;
    }

    View_* m_view = nullptr;
    RenderParamsStruct_TYP m_params;
    LightDescStruct_TYP m_desc;
};

TEST_F(LightFlaresTest, RingsOfTheTableInTheLightsColourWithoutDepthTest)
{
    D3DXMATRIX behind;
    D3DXMatrixTranslation(&behind, 0, 1, -10);
    const std::vector<MemoryDraw> draws = Flares(&behind);
    ASSERT_EQ(4u, draws.size());
    // Table B: (0x1F, white) and (0x2F, 0xFF1F1F) at flare intensity 0.5, white light.
    EXPECT_EQ(0x10FFFFFFu, draws[0].textureFactor);
    EXPECT_EQ(0x18FF1F1Fu, draws[1].textureFactor);
    for (const MemoryDraw& draw : draws) {
        EXPECT_EQ(D3DPT_TRIANGLEFAN, draw.type);
        EXPECT_EQ(2u, draw.primitiveCount);
        EXPECT_EQ(0u, draw.zEnable);
        EXPECT_EQ(1u, draw.blend);
    }
    // The state after the sprites: lighting and depth test back on, no stream.
    EXPECT_EQ(1u, Primary()->RenderState(D3DRS_LIGHTING));
    EXPECT_EQ(1u, Primary()->RenderState(D3DRS_ZENABLE));
    EXPECT_EQ(nullptr, Primary()->m_stream);

    // A missing ring texture ends the light's rings there.
    Texture_* kept = g_pAllGlobals->m_ringFlares[1];
    g_pAllGlobals->m_ringFlares[1] = nullptr;
    EXPECT_EQ(1u, Flares(&behind).size());
    g_pAllGlobals->m_ringFlares[1] = kept;

    m_desc.flareStyle = 1;
    EXPECT_TRUE(Flares(&behind).empty());
    m_desc.flareStyle = 4;
    EXPECT_EQ(6u, Flares(&behind).size());
    m_desc.diffuseOn = m_desc.specularOn = m_desc.ambientOn = 0;
    EXPECT_TRUE(Flares(&behind).empty());
    m_desc.diffuseOn = 1;
    m_params.view = nullptr;
    EXPECT_TRUE(Flares(&behind).empty());
}

TEST_F(LightFlaresTest, DirectionalAndSpotLightsMustFaceTheViewer)
{
    m_desc.light.Type = D3DLIGHT_DIRECTIONAL;
    m_desc.glowStyle = 3;
    // Shining along -z, away from the eye at +z: neither rings nor glow.
    EXPECT_TRUE(Flares().empty());
    D3DXMATRIX turn;
    D3DXMatrixRotationX(&turn, 180 * kDegree);  // now along +z, toward the eye
    const std::vector<MemoryDraw> draws = Flares(&turn);
    ASSERT_EQ(5u, draws.size());
    // The glow: tested against depth without writing it, opacity 0.5.
    EXPECT_EQ(1u, draws[4].zEnable);
    EXPECT_EQ(0u, draws[4].zWrite);
    EXPECT_EQ(0x80FFFFFFu, draws[4].textureFactor);

    // A point light shows its rings whatever its direction.
    m_desc.light.Type = D3DLIGHT_POINT;
    EXPECT_EQ(5u, Flares().size());
    m_desc.glowStyle = 6;
    EXPECT_EQ(4u, Flares().size());

    // Spot light with a cone of 90 degrees, seen 50 degrees off its axis: nothing.
    LightDescStruct_TYP spot = m_desc;
    spot.light.Type = D3DLIGHT_SPOT;
    spot.light.Phi = 90 * kDegree;
    spot.light.Theta = 36 * kDegree;
    spot.light.Falloff = 1;
    spot.spotCone = 1;
    const D3DXVECTOR3 view(0, 0, -1);
    float weight = 0;
    auto axisAt = [](float degrees) { return D3DXVECTOR3(std::sin(degrees * kDegree), 0, std::cos(degrees * kDegree)); };
    EXPECT_FALSE(FlareRingWeight(spot, axisAt(50), view, &weight));
    ASSERT_TRUE(FlareRingWeight(spot, axisAt(20), view, &weight));
    EXPECT_NEAR((1 - (20 - 18) * 1.0f / 27) * 0.5f, weight, 1e-4f);
    ASSERT_TRUE(FlareRingWeight(spot, axisAt(10), view, &weight));
    EXPECT_NEAR(0.5f, weight, 1e-6f);
    spot.spotCone = 0;
    ASSERT_TRUE(FlareRingWeight(spot, axisAt(20), view, &weight));
    EXPECT_NEAR(0.5f, weight, 1e-6f);
}

}  // namespace
}  // namespace rendertest
