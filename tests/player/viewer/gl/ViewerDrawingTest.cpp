// The viewer on the real device: a model file loaded into the scene is drawn into the viewer's
// window on WM_PAINT, and turning the camera turns the picture; a frame in which only the animation
// moved paints just its area, with the pixels a whole frame would have there.
#include "TestData.h"
#include "engine/core/AllGlobals_.h"
#include "engine/render/ObjectInterface.h"
#include "framework/core/RegisteredMessages.h"
#include "gdiplus/Gdiplus.h"
#include "engine/core/View_.h"
#include "player/app/ProducerIds.h"
#include "player/viewer/ViewerClock.h"
#include "player/viewer/ViewerScene.h"
#include "mfc/WinApp.h"
#include "player/viewer/tolm3DViewerImpl.h"
#include "win32/backend/d3d/D3DWindowSystem.h"
#include "win32/backend/headless/HeadlessBackend.h"
#include "win32/gdi/Bitmap.h"
#include "win32/gdi/Gdi.h"
#include "win32/kernel/LastError.h"
#include "win32/user/User.h"
#include "player/viewer/LightBufsJob.h"
#include "support/DriverDoubles.h"
#include "support/FailingNew.h"
#include "ViewerWindowFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace viewertest;

bool Reddish(uint32_t pixel) { return (pixel >> 16 & 0xFF) > 200 && (pixel >> 8 & 0xFF) < 60 && (pixel & 0xFF) < 60; }

class ViewerDrawingTest : public ViewerWindowFixture {};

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
    const std::string& file = snapshotFile;
    static int reports = 0;
    reports = 0;
    auto progress = [](float) {
        ++reports;
        return true;
    };
    ASSERT_TRUE(viewer->RenderToImageFile(nullptr, file.c_str(), kWidth, kHeight, "image/png", 2, progress));
    EXPECT_GT(reports, 0);
    {
        const SavedPicture image = ReadSnapshot();
        ASSERT_EQ(UINT(kWidth), image.width);
        ASSERT_EQ(UINT(kHeight), image.height);
        // The same view as the window: background in the corner, the model in the middle.
        const uint32_t corner = image.At(2, 2) & 0xFFFFFF;
        EXPECT_EQ(At(window, 2, 2), corner);
        EXPECT_NE(corner, image.At(kWidth / 2, kHeight / 2) & 0xFFFFFF);
    }

    // At factor 1 too: the window's background in the corners, the model in the middle, all opaque.
    ASSERT_TRUE(viewer->RenderToImageFile(nullptr, file.c_str(), kWidth, kHeight, "image/png", 1, nullptr));
    {
        const SavedPicture image = ReadSnapshot();
        ASSERT_EQ(UINT(kWidth), image.width);
        ASSERT_EQ(UINT(kHeight), image.height);
        const uint32_t corner = image.At(2, 2);
        const uint32_t middle = image.At(kWidth / 2, kHeight / 2);
        EXPECT_EQ(0xFF000000u | At(window, 2, 2), corner);
        EXPECT_EQ(0xFF000000u | At(window, kWidth - 1, kHeight - 1), image.At(kWidth - 1, kHeight - 1));
        EXPECT_EQ(0xFFu, middle >> 24);
        EXPECT_NE(corner, middle);
    }

    // No encoder for the type: no file, and a failure.
    EXPECT_FALSE(viewer->RenderToImageFile(nullptr, file.c_str(), kWidth, kHeight, "image/x-none", 1, nullptr));
    EXPECT_FALSE(std::filesystem::exists(file));
    // A cancelled rendering writes nothing either.
    EXPECT_FALSE(viewer->RenderToImageFile(nullptr, file.c_str(), kWidth, kHeight, "image/png", 1,
                                           [](float) { return false; }));
    EXPECT_FALSE(std::filesystem::exists(file));
}

// The viewer's message boxes, collected and answered while one lives.
class MessageBoxes : public CWinApp {
public:
    int DoMessageBox(LPCSTR prompt, UINT, UINT) override
    {
        texts.push_back(prompt ? prompt : "");
        return IDOK;
    }
    std::vector<std::string> texts;
};

// A snapshot whose frame memory ran short for (the first program of the model's making refused)
// writes no file and says why; the next one writes the picture.
TEST_F(ViewerDrawingTest, ASnapshotWhoseFrameMemoryRanShortForIsNotWritten)
{
    const auto path = testdata::shared("3ds/cubes_with_alpha.3DS");
    KORVELIN_REQUIRE_SHARED(path);
    if (!testsupport::FailNthAllocation::PathFilterWorks())
        GTEST_SKIP() << "no symbolizer to tell the allocations apart";
    // Hidden, the viewer draws nothing of its own: the snapshot's frame makes the model's programs.
    viewer->ShowWindow(SW_HIDE);
    ASSERT_TRUE(viewer->LoadFile(path.string().c_str(), nullptr));
    const std::string& file = snapshotFile;
    {
        const testsupport::FailNthAllocation fail(1, false, testsupport::CountedThreads::All,
                                                  {"korvelin::d3d::ProgramCache::Find"});
        ::SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(viewer->RenderToImageFile(nullptr, file.c_str(), kWidth, kHeight, "image/png", 1, nullptr));
        EXPECT_EQ(ERROR_NOT_ENOUGH_MEMORY, ::GetLastError());
        EXPECT_EQ(1u, fail.Refused());
    }
    EXPECT_FALSE(std::filesystem::exists(file));

    ASSERT_TRUE(viewer->RenderToImageFile(nullptr, file.c_str(), kWidth, kHeight, "image/png", 1, nullptr));
    const SavedPicture image = ReadSnapshot();
    ASSERT_EQ(UINT(kWidth), image.width);
    EXPECT_NE(image.At(2, 2), image.At(kWidth / 2, kHeight / 2)) << "the model in the middle";
}

// A snapshot whose frame could not be prepared for want of memory (its view made again after the
// camera moved, or its standard lights), or whose picture's back buffer memory ran short for, writes
// nothing and says why; the view is made by the next snapshot, which is written.
TEST_F(ViewerDrawingTest, ASnapshotWhoseViewOrLightsMemoryRanShortForIsNotWritten)
{
    const auto path = testdata::shared("3ds/cubes_with_alpha.3DS");
    KORVELIN_REQUIRE_SHARED(path);
    if (!testsupport::FailNthAllocation::PathFilterWorks())
        GTEST_SKIP() << "no symbolizer to tell the allocations apart";
    viewer->ShowWindow(SW_HIDE);
    ASSERT_TRUE(viewer->LoadFile(path.string().c_str(), nullptr));
    const std::string& file = snapshotFile;
    const std::vector<std::vector<std::string>> refusals = {
        {"CreateViewFromParams"},
        {"tolm3DViewerImpl::BuildStandardLights"},
        {"tolmvis::CTVSceneToBitmap::RenderSingle", "CreateBackBuffer"}};
    for (const std::vector<std::string>& within : refusals) {
        SCOPED_TRACE(within.back());
        D3DXVECTOR3 eye, target, up;
        viewer->GetCamera(&eye, &target, &up);
        viewer->SetCamera(&eye, &target, &up, false);  // the view is made again by the next frame
        {
            const testsupport::FailNthAllocation fail(1, false, testsupport::CountedThreads::All, within);
            ::SetLastError(ERROR_SUCCESS);
            EXPECT_FALSE(viewer->RenderToImageFile(nullptr, file.c_str(), kWidth, kHeight, "image/png", 1, nullptr));
            EXPECT_EQ(ERROR_NOT_ENOUGH_MEMORY, ::GetLastError());
            EXPECT_EQ(1u, fail.Refused());
        }
        EXPECT_FALSE(std::filesystem::exists(file));
        ASSERT_TRUE(viewer->RenderToImageFile(nullptr, file.c_str(), kWidth, kHeight, "image/png", 1, nullptr));
        const SavedPicture image = ReadSnapshot();
        ASSERT_EQ(UINT(kWidth), image.width);
        EXPECT_NE(image.At(2, 2), image.At(kWidth / 2, kHeight / 2)) << "the model in the middle";
    }
}

// A viewer whose first scene memory ran short for is not made, says so and leaves no engine of its
// own running; the next one draws.
TEST_F(ViewerDrawingTest, AViewerWhoseSceneMemoryRanShortForIsNotMadeAndTheNextIs)
{
    if (!testsupport::FailNthAllocation::PathFilterWorks())
        GTEST_SKIP() << "no symbolizer to tell the allocations apart";
    viewer->DestroyWindow();
    delete viewer;
    viewer = new SampleHost();
    ASSERT_EQ(nullptr, g_pAllGlobals);
    const CRect place(20, 10, 20 + kWidth, 10 + kHeight);
    {
        const testsupport::FailNthAllocation fail(1, false, testsupport::CountedThreads::All,
                                                  {"tolm3DViewerImpl::CreateScene"});
        ::SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(viewer->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, place, &parent, 1));
        EXPECT_EQ(ERROR_NOT_ENOUGH_MEMORY, ::GetLastError());
        EXPECT_EQ(1u, fail.Refused());
    }
    EXPECT_EQ(nullptr, g_pAllGlobals) << "the engine of a viewer that was not made runs on";
    delete viewer;
    viewer = new SampleHost();
    ASSERT_TRUE(viewer->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, place, &parent, 1));
    ASSERT_TRUE(viewer->LoadFile(testdata::shared("3ds/cubes_with_alpha.3DS").string().c_str(), nullptr));
    const std::vector<uint32_t> picture = Picture();
    EXPECT_NE(At(picture, 2, 2), At(picture, kWidth / 2, kHeight / 2)) << "the model in the middle";
}

// A snapshot whose shadows memory ran short for (the device tells GL_OUT_OF_MEMORY at the end of
// their computation's first scene) writes no file and says why, the shadows switched off as after
// any failed computation; switched on again, they are computed and the snapshot is written (and
// the viewer, closed with them, lets its scene go).
TEST_F(ViewerDrawingTest, ASnapshotWhoseShadowsMemoryRanShortForIsNotWritten)
{
    // Hidden, the viewer draws nothing of its own: the snapshot computes the shadows.
    viewer->ShowWindow(SW_HIDE);
    const GUID* const producers[] = {&kDesignProducer, nullptr};
    viewer->AddAcceptedIds(producers);
    ASSERT_TRUE(viewer->LoadFile(KORVELIN_SAMPLES_DIR "/Musterhaus.qrb", nullptr));
    ViewerScene* scene = viewer->GetCurrentScene();
    ASSERT_NE(nullptr, scene);
    scene->shadows = 1;
    const std::string& file = snapshotFile;

    d3dtest::ReportOutOfMemoryOnce();
    ::SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(viewer->RenderToImageFile(nullptr, file.c_str(), kWidth, kHeight, "image/png", 1, nullptr));
    EXPECT_EQ(ERROR_NOT_ENOUGH_MEMORY, ::GetLastError());
    EXPECT_TRUE(viewer->GetShadowJob().RanShortOfMemory());
    EXPECT_FALSE(viewer->GetShadowJob().IsDone());
    EXPECT_EQ(0, scene->shadows);
    EXPECT_FALSE(std::filesystem::exists(file));

    viewer->SetShadows(1);
    EXPECT_TRUE(viewer->GetShadowJob().IsDone());
    EXPECT_FALSE(viewer->GetShadowJob().RanShortOfMemory());
    EXPECT_TRUE(viewer->RenderToImageFile(nullptr, file.c_str(), kWidth, kHeight, "image/png", 1, nullptr));
    EXPECT_EQ(UINT(kWidth), ReadSnapshot().width);
}

class ViewerShortOfMemoryTest : public ViewerDrawingTest {
protected:
    void TearDown() override
    {
        // A test that stopped half-way leaves the driver as it found it.
        d3dtest::ReportOutOfMemoryAtEveryQuestion(false);
        d3dtest::FailFramebufferChecks(0);
        ViewerDrawingTest::TearDown();
    }

    // The model loaded while the viewer does not render, and no paint pending: the next frame makes
    // the model's programs. Answers the background's colour.
    uint32_t LoadUndrawn()
    {
        const std::vector<uint32_t> empty = Picture();
        viewer->EnableRendering(FALSE);
        EXPECT_TRUE(viewer->LoadFile(testdata::shared("3ds/cubes_with_alpha.3DS").string().c_str(), nullptr));
        Pump();
        viewer->EnableRendering(TRUE);
        viewer->ValidateRect(nullptr);
        EXPECT_EQ(empty, Shown());
        return At(empty, kWidth / 2, kHeight / 2);
    }

    // Pumps messages until the window shows the model in its middle, for at most a few seconds.
    bool WaitForTheModel(uint32_t background)
    {
        for (int i = 0; i < 500 && At(Shown(), kWidth / 2, kHeight / 2) == background; ++i) {
            Pump();
            ::usleep(10000);
        }
        return At(Shown(), kWidth / 2, kHeight / 2) != background;
    }

    MessageBoxes boxes;
};

// A frame that memory ran short for (its first program's making refused) shows nothing and is
// drawn again by the frame timer, unsaid.
TEST_F(ViewerShortOfMemoryTest, AFrameMemoryRanShortForIsDrawnAgain)
{
    KORVELIN_REQUIRE_SHARED(testdata::shared("3ds/cubes_with_alpha.3DS"));
    if (!testsupport::FailNthAllocation::PathFilterWorks())
        GTEST_SKIP() << "no symbolizer to tell the allocations apart";
    const uint32_t background = LoadUndrawn();
    uint32_t before = 0, after = 0, milliseconds = 0;
    viewer->GetFrameStats(&before, &milliseconds);
    {
        const testsupport::FailNthAllocation fail(1, false, testsupport::CountedThreads::All,
                                                  {"korvelin::d3d::ProgramCache::Find"});
        viewer->RenderNow();
        EXPECT_EQ(1u, fail.Refused());
    }
    EXPECT_EQ(background, At(Shown(), kWidth / 2, kHeight / 2)) << "the failed frame is not shown";
    EXPECT_TRUE(WaitForTheModel(background));
    // The failed frame is not counted; the one drawn again is.
    viewer->GetFrameStats(&after, &milliseconds);
    EXPECT_GE(after, before + 1);
    EXPECT_TRUE(boxes.texts.empty());
}

// A frame whose picture memory ran short for showing (every allocation of the window's DC and its
// drawing refused) leaves the window as it was and is drawn again by the frame timer, unsaid.
TEST_F(ViewerShortOfMemoryTest, AFrameThatCouldNotBeShownIsDrawnAgain)
{
    KORVELIN_REQUIRE_SHARED(testdata::shared("3ds/cubes_with_alpha.3DS"));
    if (!testsupport::FailNthAllocation::PathFilterWorks())
        GTEST_SKIP() << "no symbolizer to tell the allocations apart";
    const uint32_t background = LoadUndrawn();
    uint32_t before = 0, after = 0, milliseconds = 0;
    viewer->GetFrameStats(&before, &milliseconds);
    {
        const testsupport::FailNthAllocation fail(1, true, testsupport::CountedThreads::All, {"PresentPixels"});
        try {
            viewer->RenderNow();
        } catch (const std::bad_alloc&) {
            ADD_FAILURE() << "std::bad_alloc thrown through the frame's present";
        }
        EXPECT_GT(fail.Refused(), 0u);
    }
    EXPECT_EQ(background, At(Shown(), kWidth / 2, kHeight / 2)) << "the frame was not shown";
    EXPECT_TRUE(WaitForTheModel(background));
    // The failed frame is not counted; the one drawn again is.
    viewer->GetFrameStats(&after, &milliseconds);
    EXPECT_GE(after, before + 1);
    EXPECT_TRUE(boxes.texts.empty());
}

// A paint whose DC memory ran short for (every allocation of BeginPaint refused) shows nothing and
// is drawn again by the frame timer, unsaid; the framework took it for a failed paint and
// validated the view for good.
TEST_F(ViewerShortOfMemoryTest, APaintWithoutItsDCIsDrawnAgain)
{
    KORVELIN_REQUIRE_SHARED(testdata::shared("3ds/cubes_with_alpha.3DS"));
    if (!testsupport::FailNthAllocation::PathFilterWorks())
        GTEST_SKIP() << "no symbolizer to tell the allocations apart";
    const uint32_t background = LoadUndrawn();
    {
        const testsupport::FailNthAllocation fail(1, true, testsupport::CountedThreads::All, {"BeginPaint"});
        viewer->Invalidate(FALSE);
        Pump();
        EXPECT_GT(fail.Refused(), 0u);
    }
    EXPECT_EQ(background, At(Shown(), kWidth / 2, kHeight / 2)) << "no frame without the paint's DC";
    EXPECT_TRUE(WaitForTheModel(background));
    EXPECT_TRUE(boxes.texts.empty());
}

// Frames that keep failing (every program's making refused) are told once; the view is drawn once
// memory suffices again.
TEST_F(ViewerShortOfMemoryTest, FramesThatKeepFailingAreToldOnce)
{
    KORVELIN_REQUIRE_SHARED(testdata::shared("3ds/cubes_with_alpha.3DS"));
    if (!testsupport::FailNthAllocation::PathFilterWorks())
        GTEST_SKIP() << "no symbolizer to tell the allocations apart";
    const uint32_t background = LoadUndrawn();
    {
        const testsupport::FailNthAllocation fail(1, true, testsupport::CountedThreads::All,
                                                  {"korvelin::d3d::ProgramCache::Find"});
        viewer->RenderNow();
        for (int i = 0; i < 1000 && boxes.texts.empty(); ++i) {
            Pump();
            ::usleep(10000);
        }
        EXPECT_GT(fail.Refused(), 10u);
        EXPECT_EQ(background, At(Shown(), kWidth / 2, kHeight / 2));
    }
    ASSERT_EQ(1u, boxes.texts.size());
    EXPECT_NE(std::string::npos, boxes.texts[0].find("Arbeitsspeicher")) << boxes.texts[0];
    EXPECT_TRUE(WaitForTheModel(background));
    EXPECT_EQ(1u, boxes.texts.size());
}

// Frames that keep failing are tried ever more rarely once the user was told why: a handful of
// frames over 200 frame-timer ticks, where each tick drew one and kept a core busy. OpenGL short of
// memory at every frame is told as memory, and the view shows the background's plain colour, not
// the last picture or what other windows (the message) left on it; a framebuffer OpenGL never takes
// as complete is told as the graphics output refusing the view (its frames answered
// D3DERR_INVALIDCALL and counted as drawn, unsaid). Once the cause is gone, the model shows within
// the longest pause.
TEST_F(ViewerShortOfMemoryTest, FramesThatKeepFailingAreTriedEverMoreRarelyOnceTold)
{
    KORVELIN_REQUIRE_SHARED(testdata::shared("3ds/cubes_with_alpha.3DS"));
    const uint32_t background = LoadUndrawn();
    viewer->RenderNow();
    const uint32_t model = At(Shown(), kWidth / 2, kHeight / 2);
    ASSERT_NE(background, model);
    // Frame-timer ticks dispatched to the viewer until `count` came (or far too long passed).
    const auto ticks = [this](int count) {
        int seen = 0;
        for (int idle = 0; seen < count && idle < 20000;) {
            MSG message;
            if (!::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
                ::usleep(1000);
                ++idle;
                continue;
            }
            seen += message.message == WM_TIMER && message.hwnd == viewer->GetSafeHwnd() &&
                    message.wParam == VIEWER_FRAME_TIMER;
            ::TranslateMessage(&message);
            ::DispatchMessageA(&message);
        }
        return seen;
    };
    struct Case {
        const char* what;
        void (*fail)(bool on);
        const char* told;    // in the message
        bool cleared;        // the view shows the plain background
    };
    const Case cases[] = {
        {"OpenGL short of memory at every frame", d3dtest::ReportOutOfMemoryAtEveryQuestion, "Arbeitsspeicher", true},
        {"the framebuffer never complete", [](bool on) { d3dtest::FailFramebufferChecks(on ? -1 : 0); },
         "Grafikausgabe", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.texts.clear();
        c.fail(true);
        viewer->RenderNow();
        for (int i = 0; i < 200 && boxes.texts.empty(); ++i)
            ticks(1);
        ASSERT_EQ(1u, boxes.texts.size()) << "told when the frames keep failing";
        EXPECT_NE(std::string::npos, boxes.texts[0].find(c.told)) << boxes.texts[0];
        const int tried = viewer->draws;
        EXPECT_EQ(200, ticks(200));
        const int triedSinceTold = viewer->draws - tried;
        EXPECT_GE(triedSinceTold, 4) << "tried again while the failures last";
        EXPECT_LE(triedSinceTold, 12) << "frames tried over 200 ticks";
        if (c.cleared) {
            // The plain background's colour all over, as a frame without the model shows it.
            const std::vector<uint32_t> shown = Shown();
            EXPECT_EQ(size_t(kWidth) * kHeight, size_t(std::count(shown.begin(), shown.end(), background)))
                << "the view cleared, not the last picture: " << std::hex << At(shown, kWidth / 2, kHeight / 2);
        }

        c.fail(false);
        const int before = viewer->draws;
        for (int i = 0; i < 100 && At(Shown(), kWidth / 2, kHeight / 2) != model; ++i)
            ticks(1);
        EXPECT_EQ(model, At(Shown(), kWidth / 2, kHeight / 2));
        EXPECT_LE(viewer->draws - before, 2) << "the next try draws the frame";
        EXPECT_EQ(1u, boxes.texts.size());
    }
}

// A frame whose back buffer OpenGL left incomplete (its storage not made as the window grew,
// nothing told) is drawn again, unsaid, on storage made again: the view shows the model, and the
// area the resize added the background. Before, every later frame failed on the back buffer
// without storage until the next resize, and the added area was never painted.
TEST_F(ViewerShortOfMemoryTest, AFrameWhoseBackBufferOpenGlLeftIncompleteIsDrawnAgain)
{
    KORVELIN_REQUIRE_SHARED(testdata::shared("3ds/cubes_with_alpha.3DS"));
    const uint32_t background = LoadUndrawn();
    viewer->RenderNow();
    const uint32_t model = At(Shown(), width / 2, height / 2);
    ASSERT_NE(background, model);
    d3dtest::SkipNextTexImage();
    Resize(width + 40, height + 30);  // its frame grows the back buffer's storage
    const auto whole = [&] {
        const std::vector<uint32_t> shown = Shown();
        return At(shown, width / 2, height / 2) == model && At(shown, width - 2, height - 2) == background;
    };
    for (int i = 0; i < 300 && !whole(); ++i) {
        Pump();
        ::usleep(10000);
    }
    const std::vector<uint32_t> shown = Shown();
    EXPECT_EQ(model, At(shown, width / 2, height / 2));
    EXPECT_EQ(background, At(shown, width - 2, height - 2)) << "the area the resize added";
    EXPECT_TRUE(boxes.texts.empty());
}

// A frame that fails while memory runs short for the frame timer too (the timers' list full, its
// growth refused) leaves the window invalid, so that its paint draws the frame again once memory
// is back: before, the failed frame was never drawn again until other input came.
TEST_F(ViewerShortOfMemoryTest, AFrameWithoutItsTimerIsDrawnByTheNextPaint)
{
    KORVELIN_REQUIRE_SHARED(testdata::shared("3ds/cubes_with_alpha.3DS"));
    if (!testsupport::FailNthAllocation::PathFilterWorks())
        GTEST_SKIP() << "no symbolizer to tell the allocations apart";
    const uint32_t background = LoadUndrawn();
    viewer->KillTimer(VIEWER_FRAME_TIMER);
    std::vector<UINT_PTR> filling;
    {
        // Thread timers of the test's own fill the list until the next one needs it to grow.
        const testsupport::FailNthAllocation full(1, true, testsupport::CountedThreads::Calling, {"setTimer"});
        for (int i = 0; i < 10000; ++i) {
            const UINT_PTR id = ::SetTimer(nullptr, 0, 100000, nullptr);
            if (!id)
                break;
            filling.push_back(id);
        }
        ASSERT_GT(full.Refused(), 0u) << "the list never filled";
        d3dtest::ReportOutOfMemoryOnce();
        viewer->RenderNow();
        EXPECT_EQ(2u, full.Refused()) << "the frame timer's growth refused";
    }
    EXPECT_EQ(background, At(Shown(), kWidth / 2, kHeight / 2)) << "the failed frame is not shown";
    Pump();
    EXPECT_NE(background, At(Shown(), kWidth / 2, kHeight / 2)) << "the paint drew the model";
    for (UINT_PTR id : filling)
        ::KillTimer(nullptr, id);
}

// Frames that keep failing while the frame timer cannot be set either (the timers' list full, its
// growth refused): the paints that stand in for its ticks tell the user once and try ever more
// rarely, a tick's interval apart, as the timer does. Before, each failed frame's paint drew the
// next at once, without end (a busy core), and the user was never told.
TEST_F(ViewerShortOfMemoryTest, FramesWithoutTheirTimerAreToldAndTriedEverMoreRarely)
{
    KORVELIN_REQUIRE_SHARED(testdata::shared("3ds/cubes_with_alpha.3DS"));
    if (!testsupport::FailNthAllocation::PathFilterWorks())
        GTEST_SKIP() << "no symbolizer to tell the allocations apart";
    const uint32_t background = LoadUndrawn();
    viewer->RenderNow();
    const uint32_t model = At(Shown(), kWidth / 2, kHeight / 2);
    ASSERT_NE(background, model);
    viewer->KillTimer(VIEWER_FRAME_TIMER);
    // Messages dispatched for the given time.
    const auto pumpFor = [](int milliseconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end) {
            MSG message;
            if (!::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
                ::usleep(1000);
                continue;
            }
            ::TranslateMessage(&message);
            ::DispatchMessageA(&message);
        }
    };
    std::vector<UINT_PTR> filling;
    {
        const testsupport::FailNthAllocation full(1, true, testsupport::CountedThreads::Calling, {"setTimer"});
        for (int i = 0; i < 10000; ++i) {
            const UINT_PTR id = ::SetTimer(nullptr, 0, 100000, nullptr);
            if (!id)
                break;
            filling.push_back(id);
        }
        ASSERT_GT(full.Refused(), 0u) << "the list never filled";
        d3dtest::ReportOutOfMemoryAtEveryQuestion(true);
        viewer->RenderNow();
        // About 30 ticks' tries before the user is told, then a handful over the rest.
        pumpFor(3000);
        EXPECT_GT(full.Refused(), 30u) << "the frame timer never set";
        EXPECT_EQ(1u, boxes.texts.size()) << "told when the frames keep failing";
        EXPECT_GE(viewer->draws, 32);
        EXPECT_LE(viewer->draws, 60) << "frames tried over about 90 ticks";
        d3dtest::ReportOutOfMemoryAtEveryQuestion(false);
        // Memory back, the model shows within the longest pause.
        for (int i = 0; i < 30 && At(Shown(), kWidth / 2, kHeight / 2) != model; ++i)
            pumpFor(100);
        EXPECT_EQ(model, At(Shown(), kWidth / 2, kHeight / 2));
    }
    for (UINT_PTR id : filling)
        ::KillTimer(nullptr, id);
    EXPECT_EQ(1u, boxes.texts.size());
}

// A back buffer that memory ran short for (the window given a new size while its making is
// refused) is made by a later frame from the frame timer, and the view shows the model unsaid.
TEST_F(ViewerShortOfMemoryTest, ABackBufferMemoryRanShortForIsMadeByALaterFrame)
{
    KORVELIN_REQUIRE_SHARED(testdata::shared("3ds/cubes_with_alpha.3DS"));
    if (!testsupport::FailNthAllocation::PathFilterWorks())
        GTEST_SKIP() << "no symbolizer to tell the allocations apart";
    const uint32_t background = LoadUndrawn();
    viewer->RenderNow();
    const uint32_t model = At(Shown(), width / 2, height / 2);
    ASSERT_NE(background, model);
    uint32_t frames = 0, milliseconds = 0;
    {
        const testsupport::FailNthAllocation fail(1, true, testsupport::CountedThreads::All, {"CreateBackBuffer"});
        Resize(width + 16, height + 16);
        viewer->RenderNow();
        EXPECT_GT(fail.Refused(), 0u);
        EXPECT_NE(model, At(Shown(), width / 2, height / 2)) << "no frame without a back buffer";
        viewer->GetFrameStats(&frames, &milliseconds);
    }
    uint32_t after = frames;
    for (int i = 0; i < 500 && (after == frames || At(Shown(), width / 2, height / 2) != model); ++i) {
        Pump();
        ::usleep(10000);
        viewer->GetFrameStats(&after, &milliseconds);
    }
    EXPECT_GT(after, frames);
    EXPECT_EQ(model, At(Shown(), width / 2, height / 2));
    EXPECT_TRUE(boxes.texts.empty());
}

// A frame whose objects' selection memory ran short for is not counted as drawn: the frame
// statistics count the later frame that shows the model, and what waits for the first frame (the
// player's start) does not take the failed one for the picture.
TEST_F(ViewerShortOfMemoryTest, AFrameMemoryRanShortForIsNotCountedAsDrawn)
{
    KORVELIN_REQUIRE_SHARED(testdata::shared("3ds/cubes_with_alpha.3DS"));
    if (!testsupport::FailNthAllocation::PathFilterWorks())
        GTEST_SKIP() << "no symbolizer to tell the allocations apart";
    const uint32_t background = LoadUndrawn();
    viewer->GetFrameStats(nullptr, nullptr);
    uint32_t frames = 0, milliseconds = 0;
    {
        const testsupport::FailNthAllocation fail(1, true, testsupport::CountedThreads::All, {"SelectObjects"});
        viewer->RenderNow();
        EXPECT_GT(fail.Refused(), 0u);
        viewer->GetFrameStats(&frames, &milliseconds);
    }
    EXPECT_EQ(0u, frames) << "a frame that showed nothing was counted";
    for (int i = 0; i < 500 && frames == 0; ++i) {
        Pump();
        ::usleep(10000);
        viewer->GetFrameStats(&frames, &milliseconds);
    }
    ASSERT_GT(frames, 0u);
    EXPECT_NE(background, At(Shown(), width / 2, height / 2)) << "the counted frame shows no model";
    EXPECT_TRUE(boxes.texts.empty());
}

// A model loaded while memory runs short for the back buffer that its fit needs (the window has a
// new size) is fitted by the frame that makes the buffer: the view shows what fitting it with
// memory shows, not the model placed against the window's old size.
TEST_F(ViewerShortOfMemoryTest, AFitWhoseBackBufferMemoryRanShortForIsMadeByALaterFrame)
{
    KORVELIN_REQUIRE_SHARED(testdata::shared("3ds/cubes_with_alpha.3DS"));
    if (!testsupport::FailNthAllocation::PathFilterWorks())
        GTEST_SKIP() << "no symbolizer to tell the allocations apart";
    {
        const testsupport::FailNthAllocation fail(1, true, testsupport::CountedThreads::All, {"CreateBackBuffer"});
        Resize(width + 60, height - 40);
        ASSERT_TRUE(viewer->LoadFile(testdata::shared("3ds/cubes_with_alpha.3DS").string().c_str(), nullptr));
        EXPECT_GT(fail.Refused(), 0u);
    }
    uint32_t frames = 0, milliseconds = 0;
    for (int i = 0; i < 500 && frames == 0; ++i) {
        Pump();
        ::usleep(10000);
        viewer->GetFrameStats(&frames, &milliseconds);
    }
    ASSERT_GT(frames, 0u);
    const std::vector<uint32_t> loaded = Picture();
    viewer->FitAll();
    EXPECT_EQ(Picture(), loaded) << "the model was fitted against the window's old size";
    EXPECT_TRUE(boxes.texts.empty());
}

// The same for a hidden viewer, whose fit draws no frame: the snapshot that makes the back buffer
// shows the model fitted to it.
TEST_F(ViewerShortOfMemoryTest, AHiddenViewsFitWhoseBackBufferMemoryRanShortForIsMadeByItsSnapshot)
{
    KORVELIN_REQUIRE_SHARED(testdata::shared("3ds/cubes_with_alpha.3DS"));
    if (!testsupport::FailNthAllocation::PathFilterWorks())
        GTEST_SKIP() << "no symbolizer to tell the allocations apart";
    viewer->ShowWindow(SW_HIDE);
    {
        const testsupport::FailNthAllocation fail(1, true, testsupport::CountedThreads::All, {"CreateBackBuffer"});
        Resize(width + 60, height - 40);
        ASSERT_TRUE(viewer->LoadFile(testdata::shared("3ds/cubes_with_alpha.3DS").string().c_str(), nullptr));
        EXPECT_GT(fail.Refused(), 0u);
    }
    const auto snapshot = [&] {
        EXPECT_TRUE(viewer->RenderToImageFile(nullptr, snapshotFile.c_str(), width, height, "image/png", 1, nullptr));
        return ReadSnapshot().argb;
    };
    const std::vector<uint32_t> loaded = snapshot();
    viewer->FitAll();
    const std::vector<uint32_t> fitted = snapshot();
    ASSERT_EQ(size_t(width) * size_t(height), fitted.size());
    EXPECT_TRUE(loaded == fitted) << "the snapshot shows the model where no fit put it";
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
    ASSERT_TRUE(LoadSample());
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
    ASSERT_TRUE(LoadSample());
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

// With the roofs hidden the sample's gables stand as its walls do, seen from every side: from the
// start view (south-west) the east gable shows from within the house, from the north-east the west
// gable. Where the far gable stands, the picture changes when the upper storey is hidden as well.
TEST_F(ViewerDrawingTest, WithTheRoofsHiddenTheSamplesGablesStandFromEverySide)
{
    ASSERT_TRUE(LoadSample());
    viewer->SetRenderFlags(0);
    const std::vector<Object_*>& objects = viewer->GetCurrentScene()->objects;
    ASSERT_EQ(7u, objects.size());
    Object_* const upperStorey = objects[3];
    Object_* const roof = objects[4];
    const struct Side {
        const char* name;
        D3DXVECTOR3 eye, target;
        float x;  // of the far gable's outer face
    } sides[] = {{"the east gable from the start view", {-17, -21, 8.5f}, {4, 0, 7}, 4.0f},
                 {"the west gable from the north-east", {17, 21, 8.5f}, {-4, 0, 7}, -4.0f}};
    for (const Side& side : sides) {
        SCOPED_TRACE(side.name);
        viewer->SetCamera(&side.eye, &side.target, nullptr, false);
        viewer->SetViewSize(8.0f);
        viewer->left = {roof};
        const std::vector<uint32_t> roofless = Picture();
        viewer->left = {roof, upperStorey};  // the ground floor alone
        const std::vector<uint32_t> groundFloor = Picture();
        viewer->left.clear();
        // The gable's upper half, which nothing else of the house hides from the eye without the roof.
        const float x = side.x;
        const std::vector<size_t> gable = RegionOf({{x, -1.0f, 7.0f}, {x, 1.0f, 7.0f}, {x, 0.4f, 7.9f}, {x, -0.4f, 7.9f}});
        ASSERT_GT(gable.size(), 100u) << "the gable in the view";
        EXPECT_GT(Differing(roofless, groundFloor, gable), gable.size() * 95 / 100) << "the gable stands";
    }
}

// With reflections and the clip plane at 1 m the pool mirrors what the plane leaves: the wind wheel's
// mast and rotor stand above it, so the pool shows nothing of them; without the clip plane, and with
// it at 4.5 m (where the mast's lower part stays), their reflection shows in the pool.
TEST_F(ViewerDrawingTest, TheSamplesPoolMirrorsWhatTheClipPlaneLeaves)
{
    SteppedClock clock;
    ASSERT_TRUE(LoadSample());
    const std::vector<Object_*>& objects = viewer->GetCurrentScene()->objects;
    ASSERT_EQ(7u, objects.size());
    const std::vector<Object_*> windWheel = {objects[5], objects[6]};
    viewer->SetRenderFlags(0x20000);
    const D3DXVECTOR3 eye(-6.0f, -16.0f, 6.0f), target(2.0f, -5.0f, 3.0f);
    viewer->SetCamera(&eye, &target, nullptr, false);
    viewer->SetViewSize(18.0f);
    // The water inside the pool's rim.
    const std::vector<size_t> pool =
        RegionOf({{-2.9f, -10.4f, 0.1f}, {2.9f, -10.4f, 0.1f}, {2.9f, -6.6f, 0.1f}, {-2.9f, -6.6f, 0.1f}});
    ASSERT_GT(pool.size(), 1000u) << "the pool in the view";

    // As the player sets it: what lies above the height goes. The wheel's pixels in the pool: the
    // pictures with and without the wheel differ there.
    auto wheelInThePool = [&](bool clipped, float height) {
        viewer->clipped = clipped;
        viewer->clipPlane[2] = -1.0f;
        viewer->clipPlane[3] = height;
        viewer->left.clear();
        const std::vector<uint32_t> withWheel = Picture();
        viewer->left = windWheel;
        const std::vector<uint32_t> withoutWheel = Picture();
        viewer->left.clear();
        return Differing(withWheel, withoutWheel, pool);
    };
    const size_t uncut = wheelInThePool(false, 0), atOne = wheelInThePool(true, 1.0f),
                 atFourAndAHalf = wheelInThePool(true, 4.5f);
    std::printf("pixels of the pool that show the wind wheel: %zu without clip plane, %zu with it at 1 m, %zu at "
                "4.5 m\n",
                uncut, atOne, atFourAndAHalf);
    EXPECT_GT(uncut, 100u) << "the wind wheel's reflection";
    EXPECT_LE(atOne, 3u) << "the pool mirrors what the clip plane cut away";
    EXPECT_GT(atFourAndAHalf, 10u) << "the mast's lower part in the pool";
    EXPECT_LT(atFourAndAHalf, uncut / 2) << "the upper part of the wheel is cut in the pool";
    viewer->clipped = false;
}
