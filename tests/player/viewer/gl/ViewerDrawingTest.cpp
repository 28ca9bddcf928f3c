// The viewer on the real device: a model file loaded into the scene is drawn into the viewer's
// window on WM_PAINT, and turning the camera turns the picture; a frame in which only the animation
// moved paints just its area, with the pixels a whole frame would have there.
#include "TestData.h"
#include "engine/core/AllGlobals_.h"
#include "engine/render/ObjectInterface.h"
#include "framework/core/RegisteredMessages.h"
#include "gdiplus/Gdiplus.h"
#include "player/app/ProducerIds.h"
#include "player/viewer/ViewerClock.h"
#include "player/viewer/ViewerScene.h"
#include "player/viewer/tolm3DViewerImpl.h"
#include "win32/backend/d3d/D3DWindowSystem.h"
#include "win32/backend/headless/HeadlessBackend.h"
#include "win32/gdi/Bitmap.h"
#include "win32/gdi/Gdi.h"
#include "win32/user/User.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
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

// A parent that paints its background (plain red) for a child as framework containers do.
class PaintingParent : public CWnd {
protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        static const UINT isContainer = ::RegisterWindowMessageA(AFMSG_DC_IS_DIALOG_CONTAINER);
        static const UINT drawBackground = ::RegisterWindowMessageA(AFMSG_DRAW_CHILD_BACKGROUND);
        if (message == isContainer)
            return 42;
        if (message == drawBackground) {
            if (wParam)
                reinterpret_cast<Gdiplus::Graphics*>(wParam)->Clear(Gdiplus::Color(255, 255, 0, 0));
            return 1;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

bool Reddish(uint32_t pixel) { return (pixel >> 16 & 0xFF) > 200 && (pixel >> 8 & 0xFF) < 60 && (pixel & 0xFF) < 60; }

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

    // The viewer's pixels as 0x00RRGGBB, row by row, after a whole frame.
    std::vector<uint32_t> Picture()
    {
        viewer->Invalidate(FALSE);
        viewer->UpdateWindow();
        return Shown();
    }

    // What the window shows now.
    std::vector<uint32_t> Shown()
    {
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
    PaintingParent parent;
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

TEST_F(ViewerDrawingTest, ASnapshotIsRenderedLargerAndSavedAtTheAskedSize)
{
    const auto path = testdata::shared("3ds/cubes_with_alpha.3DS");
    KORVELIN_REQUIRE_SHARED(path);
    ASSERT_TRUE(viewer->LoadFile(path.string().c_str(), nullptr));
    const std::vector<uint32_t> window = Picture();
    const std::string file =
        (std::filesystem::temp_directory_path() / ("viewer_snapshot_" + std::to_string(::getpid()) + ".png")).string();
    static int reports = 0;
    reports = 0;
    auto progress = [](float) {
        ++reports;
        return true;
    };
    ASSERT_TRUE(viewer->RenderToImageFile(nullptr, file.c_str(), kWidth, kHeight, "image/png", 2, progress));
    EXPECT_GT(reports, 0);
    {
        const std::wstring wide(file.begin(), file.end());
        Gdiplus::Bitmap image(wide.c_str());
        ASSERT_EQ(Gdiplus::Ok, image.GetLastStatus());
        EXPECT_EQ(UINT(kWidth), image.GetWidth());
        EXPECT_EQ(UINT(kHeight), image.GetHeight());
        // The same view as the window: background in the corner, the model in the middle.
        Gdiplus::Color corner, middle;
        image.GetPixel(2, 2, &corner);
        image.GetPixel(kWidth / 2, kHeight / 2, &middle);
        EXPECT_EQ(At(window, 2, 2), corner.GetValue() & 0xFFFFFF);
        EXPECT_NE(corner.GetValue() & 0xFFFFFF, middle.GetValue() & 0xFFFFFF);
    }
    std::remove(file.c_str());

    // At factor 1 too: the window's background in the corners, the model in the middle, all opaque.
    ASSERT_TRUE(viewer->RenderToImageFile(nullptr, file.c_str(), kWidth, kHeight, "image/png", 1, nullptr));
    {
        const std::wstring wide(file.begin(), file.end());
        Gdiplus::Bitmap image(wide.c_str());
        ASSERT_EQ(Gdiplus::Ok, image.GetLastStatus());
        EXPECT_EQ(UINT(kWidth), image.GetWidth());
        EXPECT_EQ(UINT(kHeight), image.GetHeight());
        Gdiplus::Color corner, last, middle;
        image.GetPixel(2, 2, &corner);
        image.GetPixel(kWidth - 1, kHeight - 1, &last);
        image.GetPixel(kWidth / 2, kHeight / 2, &middle);
        EXPECT_EQ(0xFF000000u | At(window, 2, 2), corner.GetValue());
        EXPECT_EQ(0xFF000000u | At(window, kWidth - 1, kHeight - 1), last.GetValue());
        EXPECT_EQ(0xFFu, middle.GetAlpha());
        EXPECT_NE(corner.GetValue(), middle.GetValue());
    }
    std::remove(file.c_str());

    // No encoder for the type: no file, and a failure.
    EXPECT_FALSE(viewer->RenderToImageFile(nullptr, file.c_str(), kWidth, kHeight, "image/x-none", 1, nullptr));
    EXPECT_FALSE(std::filesystem::exists(file));
    // A cancelled rendering writes nothing either.
    EXPECT_FALSE(viewer->RenderToImageFile(nullptr, file.c_str(), kWidth, kHeight, "image/png", 1,
                                           [](float) { return false; }));
    EXPECT_FALSE(std::filesystem::exists(file));
}

// The viewer's clock while the test runs.
class SteppedClock : public IViewerClock {
public:
    SteppedClock() { SetViewerClock(this); }
    ~SteppedClock() { SetViewerClock(nullptr); }
    DWORD GetTickCount() override { return now; }
    void Sleep(DWORD milliseconds) override { now += milliseconds; }
    DWORD now = 5000;
};

// A pixel the frame did not paint keeps what was put there before it.
constexpr uint32_t kMark = 0x00FF00FF;

void PutMark(HWND window, int x, int y)
{
    HDC dc = ::GetDC(window);
    ::SetPixel(dc, x, y, RGB(0xFF, 0x00, 0xFF));
    ::ReleaseDC(window, dc);
}

TEST_F(ViewerDrawingTest, AFrameInWhichOnlyTheWheelTurnedPaintsItsAreaAsAWholeFrameWould)
{
    SteppedClock clock;
    const std::string sample = KORVELIN_SAMPLES_DIR "/Musterhaus.qrb";
    const GUID* const producers[] = {&kDesignProducer, nullptr};
    viewer->AddAcceptedIds(producers);
    ASSERT_TRUE(viewer->LoadFile(sample.c_str(), nullptr));
    HWND window = viewer->GetSafeHwnd();
    const RECT whole = {0, 0, kWidth, kHeight};
    Picture();
    // The wheel in the upper right, the pool in front, where the wheel shows reflected.
    const D3DXVECTOR3 eye(-6.0f, -16.0f, 6.0f), target(2.0f, -5.0f, 3.0f);
    viewer->SetCamera(&eye, &target, nullptr, false);
    viewer->SetViewSize(18.0f);

    // Without reflections (as the player draws) and with: the pool mirrors the scene, so a frame of
    // the second round also paints the pool, where the wheel may show reflected.
    size_t moved[2] = {};
    for (const bool reflections : {false, true}) {
        SCOPED_TRACE(reflections ? "reflections" : "no reflections");
        viewer->SetRenderFlags(reflections ? 0x20000 : 0);
        std::vector<uint32_t> before = Picture();
        for (int step = 0; step < 3; ++step) {
            clock.now += 130;
            // The frame timer's tick asks for the wheel's area only.
            ::SendMessageA(window, WM_TIMER, VIEWER_FRAME_TIMER, 0);
            RECT asked = {};
            ASSERT_TRUE(::GetUpdateRect(window, &asked, FALSE));
            EXPECT_GT(asked.right - asked.left, 4);
            EXPECT_LT((asked.right - asked.left) * (asked.bottom - asked.top), kWidth * kHeight / 4);
            PutMark(window, 0, 0);
            viewer->UpdateWindow();
            const std::vector<uint32_t> painted = Shown();
            // The same clock, a whole frame: every pixel the same but the mark outside the wheel's
            // and the pool's area, which only a whole frame paints over.
            const std::vector<uint32_t> full = Picture();
            EXPECT_EQ(kMark, At(painted, 0, 0));
            size_t differing = 0;
            for (size_t i = 1; i < full.size(); ++i)
                differing += full[i] != painted[i];
            EXPECT_EQ(0u, differing);
            EXPECT_NE(before, full) << "the wheel turned";
            for (size_t i = 0; i < full.size(); ++i)
                moved[reflections] += full[i] != before[i];
            before = full;
        }
    }
    EXPECT_GT(moved[1], moved[0] + 100) << "the wheel's reflection turns in the pool too";

    // Anything else that changes (here the camera) paints the whole window.
    viewer->SetRenderFlags(0);
    Picture();
    clock.now += 130;
    viewer->GetCurrentScene()->camera.Orbit(viewer->GetCurrentScene()->centre, 0.0f, 10.0f);
    ::SendMessageA(window, WM_TIMER, VIEWER_FRAME_TIMER, 0);
    RECT asked = {};
    ASSERT_TRUE(::GetUpdateRect(window, &asked, FALSE));
    EXPECT_TRUE(::EqualRect(&asked, &whole));
    viewer->UpdateWindow();
}

TEST_F(ViewerDrawingTest, TheParentsPaintedBackgroundBecomesTheScenesBackground)
{
    viewer->SetBackgroundFromParent();
    EXPECT_EQ(1, viewer->GetCurrentScene()->backgroundFromParent);
    EXPECT_EQ(1, viewer->GetCurrentScene()->useDescription);
    const std::vector<uint32_t> picture = Picture();
    EXPECT_TRUE(Reddish(At(picture, 2, 2))) << std::hex << At(picture, 2, 2);
    EXPECT_TRUE(Reddish(At(picture, kWidth / 2, kHeight / 2))) << std::hex << At(picture, kWidth / 2, kHeight / 2);
}

}  // namespace

// The sample's roof seen close from the front: its tiles are red throughout. A wall edge lying on
// the tiled surface shows through it as a row of pale dots wherever the depth test takes the wall's
// side.
TEST_F(ViewerDrawingTest, TheSampleRoofShowsNoWallThroughItsTiles)
{
    const std::string sample = KORVELIN_SAMPLES_DIR "/Musterhaus.qrb";
    const GUID* const producers[] = {&kDesignProducer, nullptr};
    viewer->AddAcceptedIds(producers);
    ASSERT_TRUE(viewer->LoadFile(sample.c_str(), nullptr));
    viewer->SetRenderFlags(0);
    for (const float side : {-1.0f, 1.0f}) {
        SCOPED_TRACE(side < 0 ? "front slope" : "back slope");
        const D3DXVECTOR3 eye(1.0f, side * 16.0f, 13.0f), target(0.0f, side * 2.0f, 7.0f);
        viewer->SetCamera(&eye, &target, nullptr, false);
        viewer->SetViewSize(8.0f);
        const std::vector<uint32_t> picture = Picture();
        auto tile = [](uint32_t p) {
            const int r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
            return r > 60 && r > 2 * g && r > 2 * b;
        };
        auto pale = [](uint32_t p) { return (p >> 16 & 0xFF) > 150 && (p >> 8 & 0xFF) > 150 && (p & 0xFF) > 150; };
        // A pale pixel with tiles a few pixels to its left, right, above and below lies in the
        // tiled area, not at its border.
        size_t tiles = 0, dots = 0;
        for (int y = 4; y < kHeight - 4; ++y) {
            for (int x = 4; x < kWidth - 4; ++x) {
                const uint32_t p = At(picture, x, y);
                tiles += tile(p);
                if (pale(p) && tile(At(picture, x - 3, y)) && tile(At(picture, x + 3, y)) &&
                    tile(At(picture, x, y - 3)) && tile(At(picture, x, y + 3)))
                    ++dots;
            }
        }
        EXPECT_GT(tiles, size_t(kWidth * kHeight / 4)) << "the roof fills the view";
        EXPECT_EQ(0u, dots) << "pale dots in the tiles";
    }
}
