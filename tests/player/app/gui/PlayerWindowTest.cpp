// The player as the user meets it: the main window opens a model file, the model shows in the
// view, a toolbar button and a key switch the motion mode; and what the user sees where OpenGL's
// memory runs short (the driver's answers stood in for): the frames of a lasting shortage, a view
// given a new size, the shadows.
#include "TestData.h"
#include "player/app/CMainWnd.h"
#include "player/app/InternetControlApp.h"
#include "player/viewer/LightBufsJob.h"
#include "player/viewer/ViewerScene.h"
#include "player/viewer/tolm3DViewerImpl.h"
#include "resources/resource.h"
#include "framework/toolbars/CAFToolbarWithCMDTarget.h"
#include "support/DriverDoubles.h"
#include "win32/backend/d3d/D3DWindowSystem.h"
#include "win32/backend/x11/X11Backend.h"
#include "win32/kernel/Modules.h"
#include "win32/kernel/PathResolve.h"
#include "win32/kernel/Time.h"
#include "win32/user/MessageQueue.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The player's own application object. A message box fails the test unless the test expects
// boxes: then their texts are kept, and with `shown` the box is shown as the user sees it.
class TestApp : public InternetControlApp {
public:
    int DoMessageBox(LPCSTR prompt, UINT type, UINT help) override
    {
        const std::string text = prompt ? prompt : "";
        if (!boxesExpected) {
            ADD_FAILURE() << "message box: " << text;
            return IDOK;
        }
        texts.push_back(text);
        if (onBox)
            onBox();
        return shown ? InternetControlApp::DoMessageBox(prompt, type, help) : IDOK;
    }
    void Expect(bool show)
    {
        boxesExpected = true;
        shown = show;
        texts.clear();
        onBox = nullptr;
    }

    bool boxesExpected = false;
    bool shown = false;
    std::vector<std::string> texts;
    std::function<void()> onBox;  // as each box comes, before it shows
} theApp;

// The pixels of a window's X window as 0xRRGGBB, row by row (empty where it cannot be read).
struct WindowPixels {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    // How many pixels of the rectangle (clipped to the picture) are not `colour`.
    long Differing(const RECT& r, uint32_t colour) const
    {
        long differing = 0;
        for (int y = std::max<int>(0, r.top); y < std::min<int>(height, r.bottom); ++y)
            for (int x = std::max<int>(0, r.left); x < std::min<int>(width, r.right); ++x)
                differing += At(x, y) != colour;
        return differing;
    }
};

class PlayerWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display";
        backend = korvelin::x11::Install();
        ASSERT_NE(nullptr, backend) << "cannot open the X display";
        korvelin::backend::InstallD3DWindowSystem();
        x = XOpenDisplay(nullptr);
        ASSERT_NE(nullptr, x);
        int event = 0, error = 0, major = 0, minor = 0;
        ASSERT_TRUE(XTestQueryExtension(x, &event, &error, &major, &minor)) << "the X server has no XTest";
    }

    void TearDown() override
    {
        d3dtest::ReportOutOfMemoryAtEveryQuestion(false);
        theApp.boxesExpected = theApp.shown = false;
        theApp.onBox = nullptr;
        if (window) {
            if (window->m_hWnd)
                window->DestroyWindow();
            window.reset();
        }
        if (backend)
            RunUntil([] { return LOWORD(::GetQueueStatus(QS_ALLINPUT)) == 0; }, 5000);
        korvelin::user::SetBackend(nullptr);
        backend.reset();
        if (x)
            XCloseDisplay(x);
    }

    // Dispatches messages for a while (frames come from the viewer's timer).
    void Run(DWORD milliseconds)
    {
        const DWORD end = ::GetTickCount() + milliseconds;
        for (;;) {
            XSync(x, False);
            backend->Sync();
            MSG message;
            while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
                if (AfxPreTranslateMessage(&message))
                    continue;
                ::TranslateMessage(&message);
                ::DispatchMessageA(&message);
            }
            const DWORD now = ::GetTickCount();
            if (static_cast<int>(end - now) <= 0)
                return;
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, end - now, QS_ALLINPUT);
        }
    }

    // Dispatches messages until the condition holds or a generous deadline (for a loaded machine)
    // has passed; the condition's last answer.
    bool RunUntil(const std::function<bool()>& condition, DWORD milliseconds = 60000)
    {
        const DWORD end = ::GetTickCount() + milliseconds;
        while (!condition()) {
            if (static_cast<int>(end - ::GetTickCount()) <= 0)
                return condition();
            Run(50);
        }
        return true;
    }

    POINT ScreenOf(HWND hwnd, int dx, int dy)
    {
        POINT p = {dx, dy};
        ::ClientToScreen(hwnd, &p);
        return p;
    }

    void ClickAt(POINT p)
    {
        XTestFakeMotionEvent(x, DefaultScreen(x), p.x, p.y, CurrentTime);
        XTestFakeButtonEvent(x, 1, True, CurrentTime);
        XTestFakeButtonEvent(x, 1, False, CurrentTime);
        XSync(x, False);
    }

    void PressKey(KeySym key)
    {
        const KeyCode code = XKeysymToKeycode(x, key);
        XTestFakeKeyEvent(x, code, True, CurrentTime);
        XTestFakeKeyEvent(x, code, False, CurrentTime);
        XSync(x, False);
    }

    int MotionMode()
    {
        int mode = -1;
        window->GetControl().GetMotionMode(&mode, nullptr);
        return mode;
    }

    // The main window at (20, 20), 800 x 600, opening the file, once its view shows the model.
    bool Open(const std::filesystem::path& file)
    {
        if (!::LoadLibraryA("d3d8.dll"))
            return false;
        window = std::make_unique<CMainWnd>();
        window->SetFileName(korvelin::WindowsPathOf(file.string()).c_str());
        EXPECT_TRUE(window->Create(IDD_MAINWND, nullptr));
        window->SetWindowPos(nullptr, 20, 20, 800, 600, SWP_NOZORDER);
        window->ShowWindow(SW_SHOW);
        CInternetControl3D& control = window->GetControl();
        RunUntil([&] { return control.GetCurrentScene() && !control.GetCurrentScene()->objects.empty(); });
        EXPECT_TRUE(control.GetCurrentScene() && !control.GetCurrentScene()->objects.empty()) << "loaded when shown";
        EXPECT_TRUE(RunUntil([&] { return ModelShown(); })) << "the model drawn";
        return true;
    }

    WindowPixels Pixels(HWND hwnd)
    {
        WindowPixels picture;
        CRect client;
        ::GetClientRect(hwnd, &client);
        XSync(x, False);
        XImage* image = XGetImage(x, backend->XWindowOf(hwnd), 0, 0, unsigned(client.Width()),
                                  unsigned(client.Height()), AllPlanes, ZPixmap);
        if (!image)
            return picture;
        picture.width = client.Width();
        picture.height = client.Height();
        picture.pixels.resize(size_t(picture.width) * size_t(picture.height));
        for (int py = 0; py < picture.height; ++py)
            for (int px = 0; px < picture.width; ++px)
                picture.pixels[size_t(py) * size_t(picture.width) + size_t(px)] = XGetPixel(image, px, py) & 0xFFFFFF;
        XDestroyImage(image);
        return picture;
    }

    WindowPixels ViewPixels() { return Pixels(window->GetControl().m_hWnd); }

    // Many pixels of the view differ from its top-left corner's (the background), but not all.
    bool ModelShown()
    {
        const WindowPixels view = ViewPixels();
        if (view.pixels.empty())
            return false;
        const RECT all = {0, 0, view.width, view.height};
        const long differing = view.Differing(all, view.At(2, 2));
        return differing > long(view.pixels.size()) / 50 && differing < long(view.pixels.size());
    }

    // A message box that shows next is closed with its OK button, clicked through X, once it
    // shows; where it lay over the view (view coordinates) is kept in boxOnView.
    void CloseTheBoxSoon()
    {
        s_running = this;
        ::SetTimer(nullptr, 0, 300, [](HWND, UINT, UINT_PTR id, DWORD) {
            PlayerWindow* test = s_running;
            const HWND box = ::GetActiveWindow();
            const HWND ok = box ? ::GetDlgItem(box, IDOK) : nullptr;
            if (!ok || box == test->window->m_hWnd || !::IsWindowVisible(box))
                return;
            ::KillTimer(nullptr, id);
            RECT onScreen = {};
            ::GetWindowRect(box, &onScreen);
            POINT corners[2] = {{onScreen.left, onScreen.top}, {onScreen.right, onScreen.bottom}};
            ::MapWindowPoints(nullptr, test->window->GetControl().m_hWnd, corners, 2);
            test->boxOnView = RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
            RECT button = {};
            ::GetClientRect(ok, &button);
            test->ClickAt(test->ScreenOf(ok, button.right / 2, button.bottom / 2));
            test->boxClosed = true;
        });
    }

    // Dispatches messages until `count` ticks of the view's frame timer came (or a generous
    // deadline passed); the ticks that came.
    int FrameTicks(int count)
    {
        const HWND view = window->GetControl().m_hWnd;
        const DWORD end = ::GetTickCount() + DWORD(count) * 200 + 5000;
        int seen = 0;
        while (seen < count && static_cast<int>(end - ::GetTickCount()) > 0) {
            XSync(x, False);
            backend->Sync();
            MSG message;
            if (!::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
                ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
                continue;
            }
            seen += message.message == WM_TIMER && message.hwnd == view && message.wParam == VIEWER_FRAME_TIMER;
            if (!AfxPreTranslateMessage(&message)) {
                ::TranslateMessage(&message);
                ::DispatchMessageA(&message);
            }
        }
        return seen;
    }

    std::shared_ptr<korvelin::x11::X11Backend> backend;
    Display* x = nullptr;
    std::unique_ptr<CMainWnd> window;
    RECT boxOnView = {};
    bool boxClosed = false;
    static inline PlayerWindow* s_running = nullptr;
};

}  // namespace

TEST_F(PlayerWindow, ShowsTheModelAndTakesToolbarAndKeys)
{
    const auto model = testdata::shared("x/Testwuson.X");
    KORVELIN_REQUIRE_SHARED(model);
    // The view shows the model once it has drawn it: many pixels differ from the background at
    // the corner, not all.
    if (!Open(model))
        GTEST_SKIP() << "no Direct3D (no OpenGL)";
    CInternetControl3D& control = window->GetControl();
    ASSERT_NE(nullptr, control.GetCurrentScene());
    ASSERT_EQ(1u, control.GetCurrentScene()->objects.size()) << "the model file was loaded when shown";

    // A toolbar button: "Objekt betrachten (verschieben)" switches to panning.
    CAFToolBarEx* bar = window->GetToolbar();
    ASSERT_NE(nullptr, bar);
    const CRect pan = bar->GetItemRect(bar->CommandToIndex(ID_MODE_PAN));
    ClickAt(ScreenOf(bar->m_hWnd, pan.CenterPoint().x, pan.CenterPoint().y));
    RunUntil([&] { return MotionMode() == MOTION_PAN; });
    EXPECT_EQ(MOTION_PAN, MotionMode());

    // A key in the view: 3 walks, 1 turns the model again.
    const Window mainX = backend->XWindowOf(window->m_hWnd);
    XSetInputFocus(x, mainX, RevertToParent, CurrentTime);
    EXPECT_TRUE(RunUntil([&] {
        Window focus = None;
        int revert = 0;
        XGetInputFocus(x, &focus, &revert);
        return focus == mainX;
    })) << "the keyboard goes to the main window";
    control.SetFocus();
    PressKey(XK_3);
    RunUntil([&] { return MotionMode() == MOTION_WALK; });
    EXPECT_EQ(MOTION_WALK, MotionMode());
    PressKey(XK_1);
    RunUntil([&] { return MotionMode() == MOTION_ROTATE; });
    EXPECT_EQ(MOTION_ROTATE, MotionMode());
}

// OpenGL short of memory at every frame: the user is told once; then the frames are tried ever
// more rarely (a handful over 200 ticks of the frame timer, where each tick drew a frame and kept a
// core busy), and the view shows its background's plain colour: the box's picture, which a frame
// that is not shown would leave on the view (X keeps no picture of a covered window), is gone once
// the box is. Memory back, the model shows again.
TEST_F(PlayerWindow, ALastingShortageIsToldOnceTriedEverMoreRarelyAndTheViewCleared)
{
    const auto model = testdata::shared("x/Testwuson.X");
    KORVELIN_REQUIRE_SHARED(model);
    if (!Open(model))
        GTEST_SKIP() << "no Direct3D (no OpenGL)";
    const HWND view = window->GetControl().m_hWnd;
    // The box as the user sees it, closed with its OK button.
    theApp.Expect(true);
    theApp.onBox = [this] { CloseTheBoxSoon(); };
    d3dtest::ReportOutOfMemoryAtEveryQuestion(true);
    EXPECT_TRUE(RunUntil([&] { return boxClosed; }, 30000)) << "the box came and was closed";
    ASSERT_EQ(1u, theApp.texts.size());
    EXPECT_NE(std::string::npos, theApp.texts[0].find("Arbeitsspeicher")) << theApp.texts[0];
    RECT viewRect = {};
    ::GetClientRect(view, &viewRect);
    RECT covered = {};
    ASSERT_TRUE(::IntersectRect(&covered, &boxOnView, &viewRect)) << "the box lay over the view";

    const uint64_t asked = d3dtest::ErrorQueries();
    EXPECT_EQ(200, FrameTicks(200));
    // Each frame asks OpenGL once for its errors, which takes two questions here.
    const uint64_t frames = (d3dtest::ErrorQueries() - asked) / 2;
    EXPECT_GE(frames, 4u) << "tried again while the shortage lasts";
    EXPECT_LE(frames, 12u) << "frames tried over 200 ticks";
    const WindowPixels shown = ViewPixels();
    ASSERT_FALSE(shown.pixels.empty());
    const uint32_t plain = shown.At(shown.width - 2, shown.height - 2);
    EXPECT_EQ(0, shown.Differing(covered, plain)) << "where the box was, the view shows its background";
    EXPECT_EQ(0, shown.Differing(viewRect, plain)) << "the whole view cleared, no picture of the last frame";
    EXPECT_EQ(1u, theApp.texts.size()) << "told once";

    d3dtest::ReportOutOfMemoryAtEveryQuestion(false);
    EXPECT_TRUE(RunUntil([&] { return ModelShown(); }, 10000)) << "memory back, the model shows";
    EXPECT_EQ(1u, theApp.texts.size());
}

// The back buffer's OpenGL storage refused once while the window grows, for want of memory or
// unsaid (a size the implementation did not take): the frame that failed is drawn again, and the
// view shows the model over its whole new size, unsaid. Before, the view stopped drawing until the
// next resize: the area the resize added stayed as X left it.
TEST_F(PlayerWindow, AViewWhoseStorageWasRefusedInAResizeIsDrawnAgain)
{
    const auto model = testdata::shared("x/Testwuson.X");
    KORVELIN_REQUIRE_SHARED(model);
    if (!Open(model))
        GTEST_SKIP() << "no Direct3D (no OpenGL)";
    struct Case {
        const char* what;
        void (*refuseNext)();
        int width, height;
    };
    const Case cases[] = {{"for want of memory", d3dtest::FailNextTexImage, 960, 720},
                          {"unsaid", d3dtest::SkipNextTexImage, 1040, 780}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Given its new size as the window manager gives it, through X.
        c.refuseNext();
        XResizeWindow(x, backend->XWindowOf(window->m_hWnd), c.width, c.height);
        XSync(x, False);
        // The area the resize added shows the background, as the corner the view had before does,
        // and the model is drawn at the new size.
        const auto whole = [&] {
            const WindowPixels view = ViewPixels();
            if (view.pixels.empty() || view.width < c.width - 60)
                return false;
            const RECT added = {view.width - 60, view.height - 50, view.width, view.height};
            return view.Differing(added, view.At(2, 2)) == 0 && ModelShown();
        };
        EXPECT_TRUE(RunUntil(whole, 15000));
    }
}

// Shadows that memory ran short for (OpenGL refused the storage of their computation) are switched
// off: the toolbar's button shows them off when the user is told why, without waiting for the next
// idle time, and looks as it did before the click.
TEST_F(PlayerWindow, ShadowsMemoryRanShortForAreSwitchedOffAtOnceAndSaid)
{
    if (!Open(KORVELIN_SAMPLES_DIR "/Musterhaus.qrb"))
        GTEST_SKIP() << "no Direct3D (no OpenGL)";
    CInternetControl3D& control = window->GetControl();
    ASSERT_TRUE(control.GetCurrentScene()->lightSettings) << "the sample offers shadows";
    CAFToolBarEx* bar = window->GetToolbar();
    window->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
    Run(300);
    ASSERT_EQ(0u, bar->GetItemStateByCommand(ID_SHADOWS) & AFTBI_CHECKED);
    const CRect button = bar->GetItemRect(bar->CommandToIndex(ID_SHADOWS));
    const POINT away = ScreenOf(bar->m_hWnd, button.right + 200, button.bottom + 200);
    XTestFakeMotionEvent(x, DefaultScreen(x), away.x, away.y, CurrentTime);
    Run(300);
    const auto buttonPixels = [&] {
        const WindowPixels toolbar = Pixels(bar->m_hWnd);
        std::vector<uint32_t> inside;
        for (int py = button.top; py < button.bottom; ++py)
            for (int px = button.left; px < button.right; ++px)
                inside.push_back(toolbar.At(px, py));
        return inside;
    };
    const std::vector<uint32_t> off = buttonPixels();

    theApp.Expect(false);
    uint32_t stateWhenTold = AFTBI_CHECKED;
    theApp.onBox = [&] { stateWhenTold = bar->GetItemStateByCommand(ID_SHADOWS); };
    // The computation's first storage (a frame of a model shown makes none) is refused.
    d3dtest::FailNextTexImage();
    ClickAt(ScreenOf(bar->m_hWnd, button.CenterPoint().x, button.CenterPoint().y));
    EXPECT_TRUE(RunUntil([&] { return !theApp.texts.empty(); }, 20000));
    ASSERT_EQ(1u, theApp.texts.size());
    EXPECT_NE(std::string::npos, theApp.texts[0].find("Schatten")) << theApp.texts[0];
    EXPECT_NE(std::string::npos, theApp.texts[0].find("Arbeitsspeicher")) << theApp.texts[0];
    EXPECT_TRUE(control.GetShadowJob().RanShortOfMemory());
    EXPECT_EQ(0, control.GetCurrentScene()->shadows);
    EXPECT_EQ(0u, stateWhenTold & AFTBI_CHECKED) << "the button still pressed when the user is told";
    XTestFakeMotionEvent(x, DefaultScreen(x), away.x, away.y, CurrentTime);
    Run(300);
    EXPECT_EQ(0u, bar->GetItemStateByCommand(ID_SHADOWS) & AFTBI_CHECKED);
    EXPECT_EQ(off, buttonPixels()) << "the button looks switched off";
}
