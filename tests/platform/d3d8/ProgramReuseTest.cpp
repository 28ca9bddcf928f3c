// Changing values (materials, textures, matrices, colours) never builds a new program.
#include "D3D8TestSupport.h"

#include "d3d8/Statistics.h"

using namespace d3dtest;

// Draws the same frame of thirty quads twice, with new materials, textures, matrices and colours
// before each draw, and compares the device's statistics after each frame. The first frame may
// build programs, while the second must add thirty draw calls and no program. Linear table fog is
// then switched on, and the third frame must build exactly one more.
TEST_F(DeviceTest, ValuesChangeWithoutNewPrograms)
{
    IDirect3DTexture8* textures[3] = {MakeTexture(1, 1, {0xffff0000}), MakeTexture(1, 1, {0xff00ff00}),
                                      MakeTexture(1, 1, {0xff0000ff})};
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 1};
    light.Direction = {0, 0, 1};
    device_->SetLight(0, &light);
    device_->LightEnable(0, TRUE);
    const ModelVertex quad[4] = {{-1, 1, 0.5f, 0, 0, -1, 0xffffffff, 0, 0}, {1, 1, 0.5f, 0, 0, -1, 0xffffffff, 1, 0},
                                 {1, -1, 0.5f, 0, 0, -1, 0xffffffff, 1, 1}, {-1, -1, 0.5f, 0, 0, -1, 0xffffffff, 0, 1}};
    auto frame = [&] {
        device_->BeginScene();
        device_->SetVertexShader(kModelFvf);
        for (int i = 0; i < 30; ++i) {
            D3DMATERIAL8 material{};
            material.Diffuse = {i / 30.0f, 0.5f, 1 - i / 30.0f, 1};
            material.Ambient = {0.1f * (i % 3), 0.2f, 0.3f, 1};
            device_->SetMaterial(&material);
            device_->SetTexture(0, textures[i % 3]);
            const D3DMATRIX world = Translation(0.01f * i, 0, 0);
            device_->SetTransform(D3DTS_WORLD, &world);
            device_->SetRenderState(D3DRS_TEXTUREFACTOR, 0xff000000u | i);
            // The factor puts i into the red, green and blue bytes alike; i stops at 29, giving
            // 0x001d1d1d, so no byte carries into the next.
            device_->SetRenderState(D3DRS_AMBIENT, 0x00010101u * i);
            EXPECT_EQ(D3D_OK, device_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(ModelVertex)));
        }
        device_->EndScene();
    };
    frame();
    korvelin::d3d::DeviceStatistics first{};
    ASSERT_TRUE(korvelin::d3d::GetDeviceStatistics(device_, &first));
    EXPECT_GE(first.programsCreated, 1u);
    frame();
    korvelin::d3d::DeviceStatistics second{};
    korvelin::d3d::GetDeviceStatistics(device_, &second);
    EXPECT_EQ(first.programsCreated, second.programsCreated);
    EXPECT_EQ(first.drawCalls + 30, second.drawCalls);

    // A state that changes the code does make one.
    device_->SetRenderState(D3DRS_FOGENABLE, TRUE);
    device_->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    frame();
    korvelin::d3d::GetDeviceStatistics(device_, &second);
    // The second frame left the count at first.programsCreated, so the one extra program belongs
    // to the fog frame alone.
    EXPECT_EQ(first.programsCreated + 1, second.programsCreated);

    // Stage 0 still has the last texture bound, so it is emptied before the references are given
    // up.
    device_->SetTexture(0, nullptr);
    for (IDirect3DTexture8* t : textures)
        t->Release();
}
