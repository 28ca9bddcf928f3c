// Multisampling: the types offered are those the OpenGL implementation gives, and a device made
// with one draws edges that blend into what lies behind them.
#include "D3D8TestSupport.h"

using namespace d3dtest;

namespace {

// The multisample types the first adapter offers for the back buffer and depth formats.
std::vector<D3DMULTISAMPLE_TYPE> OfferedTypes(IDirect3D8* d3d)
{
    std::vector<D3DMULTISAMPLE_TYPE> types;
    for (UINT n = 2; n <= 16; ++n) {
        const auto type = static_cast<D3DMULTISAMPLE_TYPE>(n);
        if (SUCCEEDED(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, type)) &&
            SUCCEEDED(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_D24S8, TRUE, type)))
            types.push_back(type);
    }
    return types;
}

// Pixels that are neither the black behind nor the white triangle: the smoothed edge.
int BlendedPixels(const Picture& picture)
{
    int blended = 0;
    for (uint32_t p : picture.pixels)
        blended += Green(p) > 24 && Green(p) < 231;
    return blended;
}

class MultisampleTest : public DeviceTest {
protected:
    // A white triangle with long slanted edges over black.
    void DrawTriangle()
    {
        PlainState();
        ASSERT_EQ(D3D_OK, device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1.0f, 0));
        const ScreenVertex triangle[3] = {
            {3, 5, 0.5f, 1, 0xffffffff, 0, 0}, {60, 20, 0.5f, 1, 0xffffffff, 0, 0}, {20, 61, 0.5f, 1, 0xffffffff, 0, 0}};
        device_->BeginScene();
        ASSERT_EQ(D3D_OK, device_->SetVertexShader(kScreenFvf));
        ASSERT_EQ(D3D_OK, device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(ScreenVertex)));
        device_->EndScene();
    }
};

}  // namespace

TEST_F(MultisampleTest, AMultisampledBackBufferSmoothsEdges)
{
    DrawTriangle();
    EXPECT_EQ(0, BlendedPixels(Back())) << "a single-sampled target has hard edges";

    const std::vector<D3DMULTISAMPLE_TYPE> offered = OfferedTypes(d3d_);
    if (offered.empty())
        GTEST_SKIP() << "the OpenGL implementation offers no multisampling";
    const D3DMULTISAMPLE_TYPE type = offered.back();

    // A copying swap effect would have to keep the samples: refused.
    D3DPRESENT_PARAMETERS copying = parameters_;
    copying.MultiSampleType = type;
    copying.SwapEffect = D3DSWAPEFFECT_COPY;
    EXPECT_EQ(D3DERR_INVALIDCALL, device_->Reset(&copying));
    parameters_.MultiSampleType = type;
    ASSERT_EQ(D3D_OK, device_->Reset(&parameters_));

    IDirect3DSurface8* back = nullptr;
    ASSERT_EQ(D3D_OK, device_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back));
    D3DSURFACE_DESC desc{};
    back->GetDesc(&desc);
    EXPECT_EQ(type, desc.MultiSampleType);
    back->Release();
    IDirect3DSurface8* depth = nullptr;
    ASSERT_EQ(D3D_OK, device_->GetDepthStencilSurface(&depth));
    depth->GetDesc(&desc);
    EXPECT_EQ(type, desc.MultiSampleType);
    depth->Release();

    DrawTriangle();
    const Picture picture = Back();
    EXPECT_GT(BlendedPixels(picture), 40) << "no smoothed edge with " << type << " samples";
    // Inside and outside stay as drawn.
    EXPECT_TRUE(Near(0xffffffff, picture.At(25, 25), 0));
    EXPECT_TRUE(Near(0xff000000, picture.At(60, 60), 0));
}

TEST_F(MultisampleTest, SurfacesOfAnOfferedTypeAndMatchingTargets)
{
    const std::vector<D3DMULTISAMPLE_TYPE> offered = OfferedTypes(d3d_);
    IDirect3DSurface8* target = nullptr;
    IDirect3DSurface8* depth = nullptr;
    // Not a multisample type of this implementation.
    const auto missing = static_cast<D3DMULTISAMPLE_TYPE>(offered.empty() ? 2 : 1);
    EXPECT_EQ(D3DERR_INVALIDCALL, device_->CreateRenderTarget(16, 16, D3DFMT_X8R8G8B8, missing, FALSE, &target));
    EXPECT_EQ(D3DERR_INVALIDCALL, device_->CreateDepthStencilSurface(16, 16, D3DFMT_D24S8, missing, &depth));
    if (offered.empty())
        GTEST_SKIP() << "the OpenGL implementation offers no multisampling";

    const D3DMULTISAMPLE_TYPE type = offered.front();
    ASSERT_EQ(D3D_OK, device_->CreateRenderTarget(16, 16, D3DFMT_X8R8G8B8, type, TRUE, &target));
    ASSERT_EQ(D3D_OK, device_->CreateDepthStencilSurface(16, 16, D3DFMT_D24S8, type, &depth));
    IDirect3DSurface8* plainDepth = nullptr;
    ASSERT_EQ(D3D_OK, device_->GetDepthStencilSurface(&plainDepth));
    // Target and depth buffer must agree on their samples.
    EXPECT_EQ(D3DERR_INVALIDCALL, device_->SetRenderTarget(target, plainDepth));
    ASSERT_EQ(D3D_OK, device_->SetRenderTarget(target, depth));
    ASSERT_EQ(D3D_OK, device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff204060, 1.0f, 0));
    const Picture picture = ReadSurface(target);
    EXPECT_TRUE(Near(0xff204060, picture.At(8, 8), 1));
    plainDepth->Release();
    depth->Release();
    target->Release();
}
