#include "MemoryDirect3D.h"

#include "engine/render/TexEffect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace rendertest {
namespace {

D3DXVECTOR2 Apply(const D3DXMATRIX& m, float u, float v)
{
    // Two-dimensional coordinates: translation from row 3 (the effects) or row 2 (stage matrices).
    return D3DXVECTOR2(u * m._11 + v * m._21 + m._41, u * m._12 + v * m._22 + m._42);
}

void ExpectPoint(const D3DXVECTOR2& p, float u, float v)
{
    EXPECT_NEAR(u, p.x, 1e-5f);
    EXPECT_NEAR(v, p.y, 1e-5f);
}

TEST(TexEffect, EffectMatricesOverTheCycle)
{
    D3DXMATRIX m;
    CFloatingTexEffect floating;
    const float speeds[3] = {2, 3, 0};
    floating.Compute(0.5f, speeds, nullptr, &m);
    ExpectPoint(Apply(m, 0, 0), 1.0f, 1.5f);
    ExpectPoint(Apply(m, 1, 1), 2.0f, 2.5f);

    CSubPicAnimTexEffect sheet;
    const float grid[3] = {4, 2, 0};
    struct Frame {
        float t;
        float u, v;  // where the texture's origin lands
    } frames[] = {{0.0f, 0, 0}, {0.124f, 0, 0}, {0.126f, 0.25f, 0}, {0.5f, 0, 0.5f}, {0.99f, 0.75f, 0.5f}};
    for (const Frame& f : frames) {
        sheet.Compute(f.t, grid, nullptr, &m);
        ExpectPoint(Apply(m, 0, 0), f.u, f.v);
        ExpectPoint(Apply(m, 1, 1), f.u + 0.25f, f.v + 0.5f);  // one frame of the sheet
    }
    const float zero[3] = {0, 0, 0};
    sheet.Compute(0.7f, zero, nullptr, &m);  // 0 columns and rows: the whole texture
    ExpectPoint(Apply(m, 1, 1), 1, 1);

    CSpiralEffect spiral;
    spiral.Compute(0.3f, zero, nullptr, &m);  // scale 0 counts as 1, no turns
    ExpectPoint(Apply(m, 0.2f, 0.9f), 0.2f, 0.9f);
    const float turn[3] = {0.25f, 1, 3};  // a quarter turn per cycle, scale from 1 to 3
    spiral.Compute(1.0f, turn, nullptr, &m);
    // (1, 0.5) about the centre: (0.5, 0) turned a quarter is (0, 0.5), scaled by 3, moved back by 0.5/3.
    ExpectPoint(Apply(m, 1, 0.5f), 0.5f / 3, 1.5f + 0.5f / 3);
    spiral.Compute(0.5f, turn, nullptr, &m);  // scale 2, an eighth of a turn
    const D3DXVECTOR2 p = Apply(m, 0.5f, 0.5f);
    ExpectPoint(p, 0.25f, 0.25f);  // the centre only moves by the last translation

    UINT count = 0;
    const float* defaults = nullptr;
    const float* minimums = nullptr;
    const float* maximums = nullptr;
    void* extra1 = &count;
    void* extra2 = &count;
    spiral.Describe(&count, &defaults, &minimums, &maximums, &extra1, &extra2);
    EXPECT_EQ(3u, count);
    EXPECT_EQ(0.01f, minimums[1]);
    EXPECT_EQ(100.0f, maximums[2]);
    EXPECT_EQ(nullptr, extra1);
    EXPECT_EQ(nullptr, extra2);
    sheet.Describe(&count, &defaults, &minimums, nullptr, nullptr, nullptr);
    EXPECT_EQ(2u, count);
    EXPECT_EQ(1.0f, minimums[0]);
    floating.Describe(&count, &defaults, nullptr, &maximums, nullptr, nullptr);
    EXPECT_EQ(1000.0f, maximums[1]);
}

TextureStageStruct_TYP Animated(float speed, bool pingPong)
{
    TextureStageStruct_TYP stage = DefaultTextureStage();
    stage.animated = 1;
    stage.speed = speed;
    stage.pingPong = pingPong ? 1 : 0;
    return stage;
}

TEST(TexEffect, PhaseFromTheCreationTime)
{
    struct Case {
        float speed;
        bool pingPong;
        uint32_t created, now;
        float phase;
    } cases[] = {
        {0.0f, false, 0, 5000, 0.0f},          // no speed: phase 0
        {0.5f, false, 1000, 4000, 0.5f},       // 1.5 cycles
        {1.0f, true, 0, 250, 0.25f},           // an even cycle runs forwards
        {1.0f, true, 0, 1250, 0.75f},          // an odd one backwards
        {1.0f, true, 0, 2250, 0.25f},
        {2.0f, false, 0xFFFFFF00u, 0x100, 0.024f},  // across the wrap of the clock: 512 ms
        {-1.0f, false, 0, 250, 0.75f},         // running backwards
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.speed << " " << c.created << " " << c.now);
        EXPECT_NEAR(c.phase, CTexEffect::Phase(Animated(c.speed, c.pingPong), c.created, c.now), 1e-5f);
    }
}

TEST(TexEffect, StageStatesAndMatricesOnTheDevice)
{
    MemoryDevice device(nullptr, MemoryAdapter{});
    CFloatingTexEffect effect;
    D3DXMATRIX placement;
    D3DXMatrixIdentity(&placement);
    auto matrix = [&](DWORD stage) { return D3DXMATRIX(device.Transform(D3DTRANSFORMSTATETYPE(D3DTS_TEXTURE0 + stage))); };

    // Without a record: the defaults, whatever the stage had before.
    device.SetTextureStageState(2, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    device.SetTextureStageState(2, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    D3DXMATRIX stale;
    D3DXMatrixScaling(&stale, 3, 3, 3);
    device.SetTransform(D3DTRANSFORMSTATETYPE(D3DTS_TEXTURE0 + 2), &stale);
    effect.ApplyToStageAt(&placement, &device, 0, nullptr, nullptr, 2, 2, 0);
    EXPECT_EQ(DWORD(D3DTADDRESS_WRAP), device.StageState(2, D3DTSS_ADDRESSU));
    EXPECT_EQ(DWORD(D3DTADDRESS_WRAP), device.StageState(2, D3DTSS_ADDRESSV));
    EXPECT_EQ(DWORD(D3DTEXF_LINEAR), device.StageState(2, D3DTSS_MAGFILTER));
    EXPECT_EQ(DWORD(D3DTTFF_COUNT2), device.StageState(2, D3DTSS_TEXTURETRANSFORMFLAGS));
    EXPECT_TRUE(D3DXMatrixIsIdentity(&effect.m_identity));
    EXPECT_EQ(0, std::memcmp(&effect.m_identity, &device.m_transforms[D3DTRANSFORMSTATETYPE(D3DTS_TEXTURE0 + 2)],
                             sizeof(D3DMATRIX)));

    // A still record on two stages: its addressing and filter, translation moved to row 2.
    TextureStageStruct_TYP still = DefaultTextureStage();
    still.addressU = D3DTADDRESS_MIRROR;
    still.addressV = D3DTADDRESS_BORDER;
    still.borderColor = 0xFF123456;
    still.pointFilter = 1;
    still.matrix[3][0] = 0.25f;
    still.matrix[3][1] = 0.5f;
    uint8_t animating = 0;
    effect.ApplyToStageAt(&placement, &device, 0, &still, &animating, 0, 1, 0);
    for (DWORD stage : {0u, 1u}) {
        EXPECT_EQ(DWORD(D3DTADDRESS_MIRROR), device.StageState(stage, D3DTSS_ADDRESSU));
        EXPECT_EQ(DWORD(D3DTADDRESS_BORDER), device.StageState(stage, D3DTSS_ADDRESSV));
        EXPECT_EQ(0xFF123456u, device.StageState(stage, D3DTSS_BORDERCOLOR));
        EXPECT_EQ(DWORD(D3DTEXF_POINT), device.StageState(stage, D3DTSS_MAGFILTER));
        EXPECT_EQ(0.25f, matrix(stage)._31);
        EXPECT_EQ(0.5f, matrix(stage)._32);
    }
    EXPECT_EQ(0, animating);

    // Animated: the record's matrix times the effect's, and the viewer is asked for frames.
    TextureStageStruct_TYP moving = Animated(0.5f, false);
    moving.effectParams[0] = 1;
    moving.effectParams[1] = 2;
    moving.matrix[0][0] = 2;
    effect.ApplyToStageAt(&placement, &device, 1000, &moving, &animating, 3, 3, 2000);  // phase 0.5
    EXPECT_EQ(1, animating);
    EXPECT_EQ(2.0f, matrix(3)._11);
    EXPECT_EQ(0.5f, matrix(3)._31);
    EXPECT_EQ(1.0f, matrix(3)._32);
    animating = 0;
    moving.speed = 0;
    effect.ApplyToStageAt(&placement, &device, 1000, &moving, &animating, 3, 3, 2000);
    EXPECT_EQ(0, animating);
    EXPECT_EQ(0.0f, matrix(3)._31);

    // Projective: from camera space through the inverse view and placement, divisor in column 4.
    TextureStageStruct_TYP projector = DefaultTextureStage();
    projector.matrix[0][3] = 1.0f;
    D3DXMATRIX view, inverseView;
    D3DXMatrixTranslation(&view, 0, 0, 5);
    device.SetTransform(D3DTS_VIEW, &view);
    D3DXMatrixTranslation(&placement, 1, 0, 0);
    effect.ApplyToStageAt(&placement, &device, 0, &projector, nullptr, 1, 1, 0);
    EXPECT_EQ(DWORD(D3DTTFF_COUNT3 | D3DTTFF_PROJECTED), device.StageState(1, D3DTSS_TEXTURETRANSFORMFLAGS));
    D3DXMATRIX expected, record;
    D3DXMatrixInverse(&inverseView, nullptr, &view);
    std::memcpy(record.m, projector.matrix, sizeof record.m);
    D3DXMatrixMultiply(&expected, &inverseView, &placement);
    D3DXMatrixMultiply(&expected, &expected, &record);
    const D3DXMATRIX got = matrix(1);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(expected.m[i][3], got.m[i][2]) << i;
        EXPECT_FLOAT_EQ(expected.m[i][0], got.m[i][0]) << i;
    }
}

}  // namespace
}  // namespace rendertest
