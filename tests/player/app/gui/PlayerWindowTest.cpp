// The player as the user meets it: the main window opens a model file, the model shows in the
// view, a toolbar button and a key switch the motion mode.
#include "TestData.h"
#include "player/app/CMainWnd.h"
#include "player/app/InternetControlApp.h"
#include "player/viewer/ViewerScene.h"
#include "resources/resource.h"
#include "framework/toolbars/CAFToolbarWithCMDTarget.h"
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

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>

namespace {

// The player's own application object, with message boxes failing the test.
class TestApp : public InternetControlApp {
public:
    int DoMessageBox(LPCSTR prompt, UINT, UINT) override
    {
        ADD_FAILURE() << "message box: " << (prompt ? prompt : "");
        return IDOK;
    }
} theApp;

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

    std::shared_ptr<korvelin::x11::X11Backend> backend;
    Display* x = nullptr;
    std::unique_ptr<CMainWnd> window;
};

}  // namespace

TEST_F(PlayerWindow, ShowsTheModelAndTakesToolbarAndKeys)
{
    const auto model = testdata::shared("x/Testwuson.X");
    KORVELIN_REQUIRE_SHARED(model);
    if (!::LoadLibraryA("d3d8.dll"))
        GTEST_SKIP() << "no Direct3D (no OpenGL)";

    window = std::make_unique<CMainWnd>();
    window->SetFileName(korvelin::WindowsPathOf(model.string()).c_str());
    ASSERT_TRUE(window->Create(IDD_MAINWND, nullptr));
    window->SetWindowPos(nullptr, 20, 20, 800, 600, SWP_NOZORDER);
    window->ShowWindow(SW_SHOW);
    CInternetControl3D& control = window->GetControl();
    RunUntil([&] { return control.GetCurrentScene() && !control.GetCurrentScene()->objects.empty(); });
    ASSERT_NE(nullptr, control.GetCurrentScene());
    ASSERT_EQ(1u, control.GetCurrentScene()->objects.size()) << "the model file was loaded when shown";

    // The view shows the model once it has drawn it: many pixels differ from the background at
    // the corner.
    CRect view;
    control.GetClientRect(&view);
    const long samples = long(view.Width() / 2) * long(view.Height() / 2);
    auto differingPixels = [&] {
        XImage* image = XGetImage(x, backend->XWindowOf(control.m_hWnd), 0, 0, view.Width(), view.Height(), AllPlanes,
                                  ZPixmap);
        if (!image)
            return -1L;
        const unsigned long background = XGetPixel(image, 2, 2) & 0xFFFFFF;
        long differing = 0;
        for (int py = 0; py < view.Height(); py += 2)
            for (int px = 0; px < view.Width(); px += 2)
                differing += (XGetPixel(image, px, py) & 0xFFFFFF) != background;
        XDestroyImage(image);
        return differing;
    };
    RunUntil([&] { return differingPixels() > samples / 50; });
    const long differing = differingPixels();
    ASSERT_GE(differing, 0) << "a picture of the view";
    EXPECT_GT(differing, samples / 50) << "the model covers part of the view";
    EXPECT_LT(differing, samples) << "and the background the rest";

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
