// Stage wings drawn on the real device around a scene object: the picture lands where its
// placement puts it, cropped or with bands by its fit mode, mirrored when asked, behind or in front
// of the scene by its layer, and the device's lights come back as they were.
#include "engine/core/AllGlobals_.h"
#include "engine/core/BackBufferPart_.h"
#include "engine/core/BackBuffer_.h"
#include "engine/core/Device_.h"
#include "engine/core/View_.h"
#include "engine/core/client/StageWing.h"
#include "engine/render/Material_.h"
#include "engine/render/Model_.h"
#include "engine/render/ObjectInterface.h"
#include "engine/render/Object_.h"
#include "engine/render/RenderParamsStruct_TYP.h"
#include "engine/render/Texture_.h"
#include "win32/backend/headless/HeadlessBackend.h"
#include "win32/user/User.h"
#include "support/PixelColours.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using tolmVisEx::ItvxStageWing;

namespace {

// A 4:3 window of 200 x 150 pixels showing 4 x 3 units: 50 pixels a unit.
constexpr int kWidth = 200, kHeight = 150;
// Differs from every picture colour by far more than the tolerance of Near, so a band cannot pass
// for part of the picture.
constexpr uint32_t kBackground = 0x202020;
constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kMagenta = 0xFF00FF, kCyan = 0x00FFFF, kGreen = 0x00FF00,
                   kYellow = 0xFFFF00;

LRESULT CALLBACK PlainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

bool Near(uint32_t a, uint32_t b, int tolerance = 8)
{
    return testsupport::ColoursNear(a, b, tolerance);
}

class StageWingDrawingTest : public ::testing::Test {
protected:
    // An ASSERT that fails here returns at once and leaves the later members null; TearDown still
    // runs, which is why it tests each pointer before releasing it.
    void SetUp() override
    {
        m_backend = korvelin::headless::Install(1600, 1000);
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = PlainWindowProc;
        windowClass.lpszClassName = "StageWingView";
        RegisterClassA(&windowClass);
        m_window = CreateWindowExA(0, "StageWingView", "view", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr,
                                   nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, m_window);
        ASSERT_EQ(S_OK, TVStart(nullptr)) << "no OpenGL";
        ASSERT_EQ(S_OK, CreateBackBuffer(m_window, &m_backBuffer, nullptr));
        const D3DVECTOR eye = {0, -10, 0}, at = {0, 0, 0}, up = {0, 0, 1};
        ASSERT_EQ(S_OK, CreateView(&eye, &at, &up, 0, 4.0f, 3.0f, 1.0f, 100.0f, &m_view));

        // A 2:1 picture: green edge columns, red and blue halves above, magenta and cyan below.
        std::vector<uint32_t> pixels(16 * 8);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 16; ++x) {
                const bool top = y < 4;
                // Columns 0, 1, 14 and 15 are green, 2 to 7 the left half and 8 to 13 the right
                // half. With a colour of its own in each quarter, a single sample tells whether
                // the picture was mirrored, and along which axis.
                pixels[y * 16 + x] = 0xFF000000 | (x < 2 || x >= 14 ? kGreen
                                                   : x < 8           ? (top ? kRed : kMagenta)
                                                                     : (top ? kBlue : kCyan));
            }
        }
        ASSERT_EQ(S_OK, CreateTextureFromPixels(pixels.data(), nullptr, 16, 8, nullptr, &m_picture));

        // A yellow square facing the eye in the middle of the window.
        const float vertices[] = {-0.5f, 0, -0.5f, 0, 0, 0.5f, 0, -0.5f, 0, 0, 0.5f, 0, 0.5f, 0, 0, -0.5f, 0, 0.5f, 0, 0};
        // Two triangles share the diagonal from vertex 0 to vertex 2. The square lies in the plane
        // y = 0 and the eye looks along +y with z up, so world x and z are the window's x and y:
        // it covers -0.5 to 0.5 both ways.
        const uint32_t indices[] = {0, 1, 2, 0, 2, 3};
        Material_* yellow = new Material_(1, 1, 0, 1, false);
        ModelPart part;
        std::memset(&part, 0, sizeof part);
        part.faceCount = 2;
        part.material = yellow;
        // The constructor reports through this variable. Starting from a failure keeps a status
        // that was not written from passing the check below.
        HRESULT status = E_FAIL;
        m_model = new Model_(false, vertices, nullptr, 4, indices, 2, &part, 1, nullptr, nullptr, &status, false, 0, 0,
                             nullptr, true);
        // Given up before the status is checked, since a failed ASSERT would return and skip the
        // release.
        yellow->Release();
        ASSERT_EQ(S_OK, status);
        ASSERT_EQ(S_OK, CreateObject(m_model, &m_object, nullptr));
    }

    // Wings, object, model, picture, view and back buffer go while the engine still runs; the
    // window goes last, after the back buffer that was made for it.
    void TearDown() override
    {
        for (ItvxStageWing* wing : m_wings.GetArray())
            wing->Release();
        if (m_object)
            ReleaseObject(&m_object);
        if (m_model)
            m_model->Release();
        if (m_picture)
            ReleaseTexture(&m_picture);
        if (m_view)
            ReleaseView(&m_view);
        if (m_backBuffer)
            ReleaseBackBuffer(&m_backBuffer);
        // Repeats until the globals are gone, so that no start left open carries over into the
        // next test.
        while (g_pAllGlobals)
            TVStop();
        if (m_window)
            DestroyWindow(m_window);
    }

    // Makes a wing showing m_picture and lists it for Frame. Layer 1 is drawn behind the scene,
    // layer 0 in front. The reference taken here is the one TearDown releases for each entry of
    // m_wings, so a test that empties the list must release the wing itself first.
    ItvxStageWing* AddWing(uint8_t layer, int32_t fitMode = STAGEWING_COVER, uint8_t mirrorX = 0, uint8_t mirrorZ = 0)
    {
        StageWingDesc desc;
        desc.mirrorHorizontal = mirrorX;
        desc.mirrorVertical = mirrorZ;
        StageWingPlacement placement;
        placement.Init(layer);
        placement.fitMode = fitMode;
        ItvxStageWing* wing = CreateStageWing(desc, placement);
        wing->AddRef();
        wing->SetTexture(m_picture);
        m_wings.PushBack(wing);
        return wing;
    }

    IDirect3DDevice8* Device() const { return m_backBuffer->m_parts[0]->m_device->m_device; }

    // One frame as the render pass draws it: background, the wings behind, the scene, the wings in
    // front.
    void Frame(bool withObject = true)
    {
        BackBufferPart_* part = m_backBuffer->m_parts[0];
        IDirect3DDevice8* device = Device();
        ASSERT_EQ(D3D_OK, device->SetViewport(&part->m_viewport));
        device->BeginScene();
        // Colour and depth are both reset, so a second Frame in the same test shows nothing of the
        // first.
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000 | kBackground, 1.0f, 0);
        device->SetRenderState(D3DRS_ZENABLE, TRUE);
        device->SetRenderState(D3DRS_LIGHTING, TRUE);
        device->SetRenderState(D3DRS_AMBIENT, 0);
        D3DLIGHT8 sun = {};
        sun.Type = D3DLIGHT_DIRECTIONAL;
        sun.Diffuse = {1, 1, 1, 1};
        // Shines along +y, the direction in which the eye looks, and so falls straight onto the
        // side of the square that is seen. With ambient at 0 this is the light the scene sets up
        // for it.
        sun.Direction = {0, 1, 0};
        device->SetLight(0, &sun);
        device->LightEnable(0, TRUE);
        RenderParamsStruct_TYP params;
        std::memset(&params, 0, sizeof params);
        params.backBuffer = m_backBuffer;
        params.view = m_view;
        PassState pass = {};
        // The second argument picks the layer, the fourth is the number of lights the scene uses:
        // here the one sun.
        RenderStageWings(&m_wings, 1, m_view, 1, part, &params, &pass);
        // The object is drawn through the device's current transforms, so the view has to be
        // applied before Draw.
        ASSERT_EQ(S_OK, m_view->Apply(part));
        const D3DXVECTOR3 eye(0, -10, 0);
        if (withObject) {
            EXPECT_EQ(S_OK, m_object->Draw(part, &eye, 0, &params, nullptr, &pass));
        }
        RenderStageWings(&m_wings, 0, m_view, 1, part, &params, &pass);
        // The frame is not presented: Pixel reads the back buffer afterwards and needs the picture
        // still in it.
        device->EndScene();
    }

    // A pixel in the view's window units (x right, y up, origin at the centre).
    uint32_t Pixel(float x, float y)
    {
        IDirect3DSurface8* back = nullptr;
        EXPECT_EQ(D3D_OK, Device()->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back));
        // ASSERT cannot be used in a function that returns a value; the EXPECT above has already
        // recorded the failure, and this avoids calling through null.
        if (!back)
            return 0;
        D3DLOCKED_RECT locked = {};
        EXPECT_EQ(D3D_OK, back->LockRect(&locked, nullptr, D3DLOCK_READONLY));
        // The y axis is flipped because rows count downwards. (-1, 0.75) gives column (-1 + 2) *
        // 50 = 50 and row (1.5 - 0.75) * 50 = 37.5, cut to 37. Nothing is clamped: x must stay
        // below 2 and y above -1.5, or the read leaves the 200 x 150 picture.
        const int px = int((x + 2) * 50), py = int((1.5f - y) * 50);
        uint32_t pixel = 0;
        // Rows are Pitch bytes apart, which may be more than width * 4.
        std::memcpy(&pixel, static_cast<const uint8_t*>(locked.pBits) + py * locked.Pitch + px * 4, 4);
        back->UnlockRect();
        back->Release();
        return pixel & 0xFFFFFF;
    }

    struct Sample {
        float x, y;
        uint32_t colour;
    };
    void Expect(std::initializer_list<Sample> samples)
    {
        for (const Sample& s : samples)
            EXPECT_TRUE(Near(Pixel(s.x, s.y), s.colour)) << "at " << s.x << "," << s.y << ": " << std::hex
                                                           << Pixel(s.x, s.y) << " instead of " << s.colour;
    }

    std::shared_ptr<korvelin::headless::HeadlessBackend> m_backend;
    HWND m_window = nullptr;
    BackBuffer_* m_backBuffer = nullptr;
    View_* m_view = nullptr;
    Texture_* m_picture = nullptr;
    Model_* m_model = nullptr;
    Object_* m_object = nullptr;
    // Plain pointers, each standing for one reference held by the fixture.
    tolmVector<ItvxStageWing*> m_wings;
};

TEST_F(StageWingDrawingTest, CoveringWingIsCroppedLeftAndRightAndOverdrawnByTheScene)
{
    // To fill a height of 3 units the 2:1 picture becomes 6 units wide, 0.375 a column, from -3 to
    // 3. The green columns end at -2.25 and begin again at 2.25, beyond the window's edges at -2
    // and 2. The sample at -1.95 falls in column 2, the first red one.
    AddWing(1);
    Frame();
    // The picture's green edge columns lie outside the window.
    Expect({{-1, 0.75f, kRed}, {1, 0.75f, kBlue}, {-1, -0.75f, kMagenta}, {1, -0.75f, kCyan}, {-1.95f, 0.75f, kRed},
            {1.95f, -0.75f, kCyan}, {-1, 1.45f, kRed}, {1, -1.45f, kCyan}, {-0.25f, 0.25f, kYellow}});
}

TEST_F(StageWingDrawingTest, FittedWingShowsWholeWithBands)
{
    // Fitted to the width of 4 units the picture is 2 high, from -1 to 1, which leaves bands of
    // half a unit above and below; the samples at 1.25 and -1.25 lie in them. A column is 0.25
    // wide, so green reaches from -2 to -1.5.
    AddWing(1, STAGEWING_FIT_INSIDE);
    Frame(false);
    Expect({{-1.9f, 0.5f, kGreen}, {1.9f, -0.5f, kGreen}, {-1, 0.5f, kRed}, {1, -0.5f, kCyan},
            {0, 1.25f, kBackground}, {0, -1.25f, kBackground}});
}

TEST_F(StageWingDrawingTest, FrontLayerCoversTheSceneAndWingsMirror)
{
    // Mirrored left to right, blue moves to the upper left. The first sample lies inside the
    // yellow square and must be blue, as the wing is drawn over it.
    AddWing(0, STAGEWING_COVER, 1, 0);
    Frame();
    Expect({{-0.25f, 0.25f, kBlue}, {-1, 0.75f, kBlue}, {1, 0.75f, kRed}, {1, -0.75f, kMagenta}});

    // Released by hand because TearDown sees only what is still listed; clearing the list also
    // keeps this wing out of the next frame.
    m_wings.At(0)->Release();
    m_wings.Clear();
    AddWing(0, STAGEWING_COVER, 0, 1);
    Frame();
    Expect({{-1, 0.75f, kMagenta}, {1, -0.75f, kBlue}});
}

TEST_F(StageWingDrawingTest, TheScenesLightsComeBack)
{
    AddWing(1);
    BackBufferPart_* part = m_backBuffer->m_parts[0];
    IDirect3DDevice8* device = Device();
    // Unlike the directional light Frame uses, this is a point light with uneven values, so a
    // light replaced or only partly restored shows up. The fractions are exact in binary, which
    // allows comparing with EXPECT_EQ.
    D3DLIGHT8 lamp = {};
    lamp.Type = D3DLIGHT_POINT;
    lamp.Diffuse = {0.5f, 0.25f, 0.125f, 1};
    lamp.Position = {1, 2, 3};
    lamp.Range = 50;
    lamp.Attenuation0 = 1;
    device->SetLight(0, &lamp);
    device->LightEnable(0, TRUE);
    device->SetLight(1, &lamp);
    // Defined but switched off: being counted among the scene's two lights must not turn it on.
    device->LightEnable(1, FALSE);
    RenderParamsStruct_TYP params;
    std::memset(&params, 0, sizeof params);
    PassState pass = {};
    device->BeginScene();
    RenderStageWings(&m_wings, 1, m_view, 2, part, &params, &pass);
    device->EndScene();
    D3DLIGHT8 after = {};
    BOOL enabled = FALSE;
    ASSERT_EQ(D3D_OK, device->GetLight(0, &after));
    EXPECT_EQ(after.Type, D3DLIGHT_POINT);
    EXPECT_EQ(after.Diffuse.g, 0.25f);
    EXPECT_EQ(after.Position.z, 3.0f);
    device->GetLightEnable(0, &enabled);
    EXPECT_TRUE(enabled);
    device->GetLightEnable(1, &enabled);
    EXPECT_FALSE(enabled);

    // A scene without lights: the wings' light goes off again.
    device->LightEnable(0, FALSE);
    device->BeginScene();
    // With a light count of 0 the slot must end up disabled and still hold the lamp's definition,
    // not the one the wings were lit with.
    RenderStageWings(&m_wings, 1, m_view, 0, part, &params, &pass);
    device->EndScene();
    device->GetLightEnable(0, &enabled);
    EXPECT_FALSE(enabled);
    ASSERT_EQ(D3D_OK, device->GetLight(0, &after));
    EXPECT_EQ(after.Type, D3DLIGHT_POINT);
}

}  // namespace
