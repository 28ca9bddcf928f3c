// A model drawn through a view into a window's back buffer on the real device: its parts appear lit
// in their materials' colours where the view puts them, the background everywhere else.
#include "engine/core/AllGlobals_.h"
#include "engine/core/BackBufferPart_.h"
#include "engine/core/BackBuffer_.h"
#include "engine/core/Device_.h"
#include "engine/core/View_.h"
#include "engine/render/Material_.h"
#include "engine/render/Model_.h"
#include "engine/render/Object_.h"
#include "engine/render/ObjectInterface.h"
#include "win32/backend/headless/HeadlessBackend.h"
#include "win32/user/User.h"
#include "support/PixelColours.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kSize = 200;  // the window, and the back-buffer part
constexpr uint32_t kBackground = 0x000040;

LRESULT CALLBACK PlainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

bool Near(uint32_t a, uint32_t b, int tolerance = 3)
{
    return testsupport::ColoursNear(a, b, tolerance);
}

class ModelDrawingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_backend = korvelin::headless::Install(1600, 1000);
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = PlainWindowProc;
        windowClass.lpszClassName = "ModelDrawingView";
        RegisterClassA(&windowClass);
        m_window = CreateWindowExA(0, "ModelDrawingView", "view", WS_POPUP | WS_VISIBLE, 0, 0, kSize, kSize, nullptr,
                                   nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, m_window);
        ASSERT_EQ(S_OK, TVStart(nullptr)) << "no OpenGL";
        ASSERT_EQ(S_OK, CreateBackBuffer(m_window, &m_backBuffer, nullptr));
        // 4 x 4 units at the look-at point: 50 pixels a unit.
        const D3DVECTOR eye = {0, 0, 10}, at = {0, 0, 0}, up = {0, 1, 0};
        ASSERT_EQ(S_OK, CreateView(&eye, &at, &up, 0, 4.0f, 4.0f, 1.0f, 100.0f, &m_view));
    }

    void TearDown() override
    {
        if (m_view)
            ReleaseView(&m_view);
        if (m_backBuffer)
            ReleaseBackBuffer(&m_backBuffer);
        while (g_pAllGlobals)
            TVStop();
        if (m_window)
            DestroyWindow(m_window);
    }

    // One frame: the object drawn as the render pass would, lit by a white light from the eye.
    void Frame(Object_* object)
    {
        BackBufferPart_* part = m_backBuffer->m_parts[0];
        IDirect3DDevice8* device = part->m_device->m_device;
        ASSERT_EQ(D3D_OK, device->SetViewport(&part->m_viewport));
        ASSERT_EQ(S_OK, m_view->Apply(part));
        device->BeginScene();
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000 | kBackground, 1.0f, 0);
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        device->SetRenderState(D3DRS_LIGHTING, TRUE);
        device->SetRenderState(D3DRS_AMBIENT, 0);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        D3DLIGHT8 sun = {};
        sun.Type = D3DLIGHT_DIRECTIONAL;
        sun.Diffuse = {1, 1, 1, 1};
        sun.Direction = {0, 0, -1};
        device->SetLight(0, &sun);
        device->LightEnable(0, TRUE);
        const D3DXVECTOR3 eye(0, 0, 10);
        EXPECT_EQ(S_OK, object->Draw(part, &eye, 0, nullptr, nullptr, nullptr));
        device->EndScene();
    }

    // A pixel of the part, in the view's window units (x right, y up, origin at the centre).
    uint32_t Pixel(float x, float y)
    {
        IDirect3DDevice8* device = m_backBuffer->m_parts[0]->m_device->m_device;
        IDirect3DSurface8* back = nullptr;
        EXPECT_EQ(D3D_OK, device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back));
        if (!back)
            return 0;
        D3DLOCKED_RECT locked = {};
        EXPECT_EQ(D3D_OK, back->LockRect(&locked, nullptr, D3DLOCK_READONLY));
        const int px = int((x + 2) / 4 * kSize), py = int((2 - y) / 4 * kSize);
        uint32_t pixel = 0;
        std::memcpy(&pixel, static_cast<const uint8_t*>(locked.pBits) + py * locked.Pitch + px * 4, 4);
        back->UnlockRect();
        back->Release();
        return pixel & 0xFFFFFF;
    }

    std::shared_ptr<korvelin::headless::HeadlessBackend> m_backend;
    HWND m_window = nullptr;
    BackBuffer_* m_backBuffer = nullptr;
    View_* m_view = nullptr;
};

TEST_F(ModelDrawingTest, PartsAppearInTheirMaterialsWhereTheViewPutsThem)
{
    // Two squares facing the eye: red on the left, half-transparent green on the right.
    const float vertices[] = {-1.5f, -0.5f, 0, 0, 0, -0.5f, -0.5f, 0, 0, 0, -0.5f, 0.5f, 0, 0, 0, -1.5f, 0.5f, 0, 0, 0,
                              0.5f,  -0.5f, 0, 0, 0, 1.5f,  -0.5f, 0, 0, 0, 1.5f,  0.5f, 0, 0, 0, 0.5f,  0.5f, 0, 0, 0};
    const uint32_t indices[] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    Material_* red = new Material_(1, 0, 0, 1, false);
    Material_* green = new Material_(0, 1, 0, 0.5f, false);
    ModelPart parts[2];
    std::memset(parts, 0, sizeof parts);
    parts[0].faceCount = 2;
    parts[0].material = red;
    parts[1].firstFace = 2;
    parts[1].faceCount = 2;
    parts[1].material = green;
    HRESULT status = E_FAIL;
    auto* model = new Model_(false, vertices, nullptr, 8, indices, 4, parts, 2, nullptr, nullptr, &status, true, 0, 0,
                             nullptr, true);
    ASSERT_EQ(S_OK, status);
    red->Release();
    green->Release();

    // Placed half a unit up.
    D3DXMATRIX up;
    D3DXMatrixTranslation(&up, 0, 0.5f, 0);
    Object_* object = nullptr;
    ASSERT_EQ(S_OK, CreateObject(model, &object, &up));
    model->Release();
    Frame(object);

    EXPECT_TRUE(Near(0xFF0000, Pixel(-1.0f, 0.5f))) << std::hex << Pixel(-1.0f, 0.5f);
    // Green at half alpha over the background.
    EXPECT_TRUE(Near(0x007F20, Pixel(1.0f, 0.5f))) << std::hex << Pixel(1.0f, 0.5f);
    for (auto [x, y] : {std::pair{0.0f, 0.5f}, {-1.0f, -0.25f}, {1.0f, 1.25f}, {-1.9f, 1.9f}})
        EXPECT_EQ(kBackground, Pixel(x, y)) << x << "," << y;
    EXPECT_EQ(1, object->m_drawable);

    // Turned round (seen from behind) the one-sided squares are culled.
    D3DXMATRIX turn;
    D3DXMatrixRotationY(&turn, 3.14159265f);
    ObjectSetTransform(object, &turn);
    Frame(object);
    EXPECT_EQ(kBackground, Pixel(1.0f, 0.0f));
    ReleaseObject(&object);
}

}  // namespace
