/*
 * Gives the Direct3D 8 tests a device, simple matrices, and ways to draw and to read pixels back.
 * DeviceTest makes a fresh Direct3D object and device for each test and checks on the way out that
 * nothing still refers to them. A typical test calls PlainState, draws, and compares the Picture
 * from Back, which is a copy that stays valid after the surface is released.
 */
#include "D3D8TestSupport.h"

#include "support/PixelColours.h"
#include "win32/kernel/Modules.h"

#include <cmath>
#include <cstring>

namespace d3dtest {

// Null when the module does not load or lacks the entry point. The caller owns the returned object
// and uses it after this function's module reference is gone.
IDirect3D8* CreateDirect3D()
{
    HMODULE module = LoadLibraryA("d3d8.dll");
    if (!module)
        return nullptr;
    auto create = reinterpret_cast<PFN_Direct3DCreate8>(reinterpret_cast<void (*)()>(GetProcAddress(module, "Direct3DCreate8")));
    IDirect3D8* d3d = create ? create(D3D_SDK_VERSION) : nullptr;
    FreeLibrary(module);
    return d3d;
}

// Copies row by row, since Pitch may be larger than the row: 3 pixels take 12 bytes even where
// rows lie 16 apart. Pixels are taken as 4 bytes, so the surface needs a 32-bit format. A failed
// lock records a test failure and returns the picture unfilled.
Picture ReadSurface(IDirect3DSurface8* surface)
{
    Picture picture;
    D3DSURFACE_DESC desc{};
    EXPECT_EQ(D3D_OK, surface->GetDesc(&desc));
    D3DLOCKED_RECT locked{};
    if (surface->LockRect(&locked, nullptr, D3DLOCK_READONLY) != D3D_OK) {
        ADD_FAILURE() << "LockRect failed";
        return picture;
    }
    picture.width = desc.Width;
    picture.height = desc.Height;
    picture.pixels.resize(static_cast<size_t>(desc.Width) * desc.Height);
    for (UINT y = 0; y < desc.Height; ++y)
        std::memcpy(&picture.pixels[static_cast<size_t>(y) * desc.Width],
                    static_cast<const BYTE*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch, desc.Width * 4);
    surface->UnlockRect();
    return picture;
}

bool Near(uint32_t a, uint32_t b, int tolerance)
{
    return testsupport::ColoursNear(a, b, tolerance);
}

D3DMATRIX Identity()
{
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1;
    return m;
}

// The offsets sit in the fourth row because Direct3D multiplies row vectors from the left.
D3DMATRIX Translation(float x, float y, float z)
{
    D3DMATRIX m = Identity();
    m._41 = x;
    m._42 = y;
    m._43 = z;
    return m;
}

D3DMATRIX Scaling(float x, float y, float z)
{
    D3DMATRIX m = Identity();
    m._11 = x;
    m._22 = y;
    m._33 = z;
    return m;
}

// Left-handed, with w taking the view-space z and depth running from 0 at `zn` to 1 at `zf`. For 1
// and 101, _33 is 1.01 and _43 is -1.01: z = 1 gives 0, and z = 101 gives 101 / 101 = 1. `fovY` is
// in radians, and the two planes must differ.
D3DMATRIX PerspectiveFov(float fovY, float aspect, float zn, float zf)
{
    const float h = 1.0f / std::tan(fovY / 2);
    D3DMATRIX m{};
    m._11 = h / aspect;
    m._22 = h;
    m._33 = zf / (zf - zn);
    m._34 = 1;
    m._43 = -zn * zf / (zf - zn);
    return m;
}

void DeviceTest::SetUp()
{
    d3d_ = CreateDirect3D();
    ASSERT_NE(nullptr, d3d_) << "no OpenGL";
    parameters_ = {};
    parameters_.BackBufferWidth = kSize;
    parameters_.BackBufferHeight = kSize;
    parameters_.BackBufferFormat = backBufferFormat_;
    parameters_.BackBufferCount = 1;
    parameters_.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters_.Windowed = TRUE;
    parameters_.EnableAutoDepthStencil = TRUE;
    parameters_.AutoDepthStencilFormat = D3DFMT_D24S8;
    ASSERT_EQ(D3D_OK, d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters_,
                                         &device_));
}

// The device goes first, then the object that made it. A count above 0 means a test kept a
// reference, and fails it. The null checks cover a SetUp that stopped early.
void DeviceTest::TearDown()
{
    if (device_) {
        EXPECT_EQ(0u, device_->Release());
    }
    if (d3d_) {
        EXPECT_EQ(0u, d3d_->Release());
    }
}

Picture DeviceTest::Back()
{
    IDirect3DSurface8* surface = nullptr;
    EXPECT_EQ(D3D_OK, device_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &surface));
    if (!surface)
        return {};
    Picture picture = ReadSurface(surface);
    surface->Release();
    return picture;
}

// Corners run round the quad, so the fan's two triangles are 0-1-2 and 0-2-3. `z` matters only
// while depth testing is on. The vertex shader setting stays changed afterwards.
void DeviceTest::DrawScreenQuad(float x0, float y0, float x1, float y1, D3DCOLOR color, float z)
{
    const ScreenVertex quad[4] = {
        {x0, y0, z, 1, color, 0, 0},
        {x1, y0, z, 1, color, 1, 0},
        {x1, y1, z, 1, color, 1, 1},
        {x0, y1, z, 1, color, 0, 1},
    };
    EXPECT_EQ(D3D_OK, device_->SetVertexShader(kScreenFvf));
    EXPECT_EQ(D3D_OK, device_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(ScreenVertex)));
}

// Shows the vertex colour and alpha unchanged, whatever texture is set. It turns depth testing
// off, so a test that needs depth enables it after this call.
void DeviceTest::PlainState()
{
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
}

// `pixels` holds at least width * height A8R8G8B8 values, top row first; in a 2 x 2 texture the
// second row starts at index 2. The caller releases the texture.
IDirect3DTexture8* DeviceTest::MakeTexture(UINT width, UINT height, const std::vector<uint32_t>& pixels)
{
    IDirect3DTexture8* texture = nullptr;
    EXPECT_EQ(D3D_OK, device_->CreateTexture(width, height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture));
    if (!texture)
        return nullptr;
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(D3D_OK, texture->LockRect(0, &locked, nullptr, 0));
    for (UINT y = 0; y < height; ++y)
        std::memcpy(static_cast<BYTE*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch,
                    &pixels[static_cast<size_t>(y) * width], width * 4);
    EXPECT_EQ(D3D_OK, texture->UnlockRect(0));
    return texture;
}

}  // namespace d3dtest
