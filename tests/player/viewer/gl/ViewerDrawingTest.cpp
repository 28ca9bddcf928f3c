// The viewer on the real device: a model file loaded into the scene is drawn into the viewer's
// window on WM_PAINT, and turning the camera turns the picture.
#include "TestData.h"
#include "engine/core/AllGlobals_.h"
#include "engine/render/ObjectInterface.h"
#include "player/viewer/ViewerScene.h"
#include "player/viewer/tolm3DViewerImpl.h"
#include "win32/backend/d3d/D3DWindowSystem.h"
#include "win32/backend/headless/HeadlessBackend.h"
#include "win32/gdi/Bitmap.h"
#include "win32/gdi/Gdi.h"
#include "win32/user/User.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

constexpr int kWidth = 240;
constexpr int kHeight = 180;

void Pump()
{
    MSG message;
    while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageA(&message);
    }
}

class ViewerDrawingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        backend = korvelin::headless::Install(1600, 1000);
        korvelin::backend::InstallD3DWindowSystem();
        ASSERT_TRUE(parent.CreateEx(0, AfxWndClassName(), "parent", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                                    nullptr));
        viewer = new tolm3DViewerImpl();
        ASSERT_TRUE(viewer->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(20, 10, 20 + kWidth, 10 + kHeight),
                                   &parent, 1));
        ASSERT_NE(nullptr, g_pAllGlobals) << "no engine";
        Pump();
    }

    void TearDown() override
    {
        viewer->DestroyWindow();
        delete viewer;
        parent.DestroyWindow();
        Pump();
        while (g_pAllGlobals)
            TVStop();
    }

    // The viewer's pixels as 0x00RRGGBB, row by row.
    std::vector<uint32_t> Picture()
    {
        viewer->Invalidate(FALSE);
        viewer->UpdateWindow();
        HBITMAP shot = korvelin::headless::Screenshot(viewer->GetSafeHwnd());
        int width = 0;
        int height = 0;
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(korvelin::gdi::ReadBitmapPixels(shot, width, height, pixels));
        ::DeleteObject(shot);
        EXPECT_EQ(kWidth, width);
        EXPECT_EQ(kHeight, height);
        for (uint32_t& pixel : pixels)
            pixel &= 0xFFFFFF;
        return pixels;
    }

    static uint32_t At(const std::vector<uint32_t>& pixels, int x, int y) { return pixels[size_t(y) * kWidth + x]; }

    std::shared_ptr<korvelin::headless::HeadlessBackend> backend;
    CWnd parent;
    tolm3DViewerImpl* viewer = nullptr;
};

TEST_F(ViewerDrawingTest, ALoadedModelIsDrawnInTheMiddleOfTheViewerOverTheBackground)
{
    const auto path = testdata::shared("3ds/cubes_with_alpha.3DS");
    KORVELIN_REQUIRE_SHARED(path);
    const std::vector<uint32_t> empty = Picture();
    const uint32_t background = At(empty, kWidth / 2, kHeight / 2);
    EXPECT_EQ(background, At(empty, 2, 2));

    ASSERT_TRUE(viewer->LoadFile(path.string().c_str(), nullptr));
    const std::vector<uint32_t> drawn = Picture();
    // Fitted: the model covers the middle, the corners keep the background.
    EXPECT_NE(background, At(drawn, kWidth / 2, kHeight / 2));
    EXPECT_EQ(background, At(drawn, 1, 1));
    EXPECT_EQ(background, At(drawn, kWidth - 2, kHeight - 2));

    // A quarter turn about the scene centre shows another picture.
    viewer->GetCurrentScene()->camera.Orbit(viewer->GetCurrentScene()->centre, 0.0f, 100.0f);
    viewer->GetCurrentScene()->viewUpdateNeeded = 1;
    EXPECT_NE(drawn, Picture());
}

}  // namespace
