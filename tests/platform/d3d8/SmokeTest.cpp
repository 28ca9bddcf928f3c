/*
 * Clears the back buffer to one colour, draws a red quad over part of it, and reads pixels on both
 * sides of the quad's right edge.
 */
#include "D3D8TestSupport.h"

using namespace d3dtest;

TEST_F(DeviceTest, Smoke)
{
    ASSERT_EQ(D3D_OK, device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff336699, 1.0f, 0));
    Picture p = Back();
    EXPECT_EQ(0xff336699u, p.At(0, 0));
    PlainState();
    device_->BeginScene();
    DrawScreenQuad(0, 0, 32, 64, 0xffff0000);
    device_->EndScene();
    p = Back();
    EXPECT_EQ(0xffff0000u, p.At(0, 0));
    EXPECT_EQ(0xffff0000u, p.At(31, 63));
    EXPECT_EQ(0xff336699u, p.At(32, 0));
}
