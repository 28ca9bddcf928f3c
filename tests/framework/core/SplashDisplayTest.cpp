/*
 * Runs the start-up and about splashes through real windows and checks which thread a splash lives
 * on, how long it stays, who closes it and what happens to the main window meanwhile. Each test
 * builds its own SplashApp, which can switch options on or withhold the picture, and then looks at
 * the window handles directly. The fixture supplies a main window whose procedure counts the
 * splash-closed message in a file-wide counter, reset in SetUp.
 */
#include "FrameworkTestSupport.h"

#include "framework/core/RegisteredMessages.h"
#include "framework/core/SplashDisplay.h"
#include "gdiplus/Gdiplus.h"
#include "win32/kernel/Time.h"
#include "win32/user/Input.h"
#include "win32/user/MessageQueue.h"
#include "win32/user/Window.h"
#include "win32/user/WindowClass.h"

using namespace fwtest;

namespace {

// The number is handed out at run time, so the window procedure has to compare it with an if; it
// cannot be a case label.
const UINT wmSplashClosed = ::RegisterWindowMessageA(AFMSG_SPLASH_CLOSED);
int splashClosedCount = 0;

LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == wmSplashClosed) ++splashClosedCount;
    return ::DefWindowProcA(window, message, wParam, lParam);
}

class SplashApp : public CTestApp {
public:
    // Options can only be switched on here: an id missing from the set still gets the answer of
    // CTestApp.
    bool IsOptionEnabled(const UINT& id) override { return options.count(id) != 0 || CTestApp::IsOptionEnabled(id); }
    Gdiplus::Bitmap* GetImage(UINT id) override { return withPicture ? CTestApp::GetImage(id) : nullptr; }
    std::set<UINT> options;
    bool withPicture = true;
};

class SplashTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&token, &input, nullptr);
        // The static local runs the registration once per process. Registering the same class name
        // again for the next test would fail, and the assertion below with it.
        static const bool registered = [] {
            WNDCLASSA wc{};
            wc.lpfnWndProc = mainWindowProc;
            wc.lpszClassName = "SplashTestMain";
            return ::RegisterClassA(&wc) != 0;
        }();
        ASSERT_TRUE(registered);
        // Created without WS_VISIBLE, so a main window that is visible later was shown by the code
        // under test.
        main.Attach(::CreateWindowExA(0, "SplashTestMain", "Main", WS_POPUP, 100, 100, 400, 300, nullptr, nullptr,
                                      nullptr, nullptr));
        splashClosedCount = 0;
    }
    void TearDown() override
    {
        main.DestroyWindow();
        WindowTest::TearDown();
        // GDI+ shuts down last, after the windows are gone, because GDI+ objects must not be used
        // or freed past this call.
        Gdiplus::GdiplusShutdown(token);
    }
    ULONG_PTR token = 0;
    CWnd main;
};

}  // namespace

TEST_F(SplashTest, NoPictureNoSplash)
{
    SplashApp app;
    app.withPicture = false;
    app.ShowStartupSplash();
    EXPECT_EQ(nullptr, app.m_splash);
    EXPECT_EQ(0, app.GetSplashState());
}

TEST_F(SplashTest, StartupSplashOnItsOwnThread)
{
    SplashApp app;
    app.ShowStartupSplash();
    ASSERT_NE(nullptr, app.m_splash);
    HWND splash = app.m_splash->GetSafeHwnd();
    ASSERT_TRUE(::IsWindow(splash));
    EXPECT_NE(::GetCurrentThreadId(), ::GetWindowThreadProcessId(splash, nullptr));
    EXPECT_TRUE(::IsWindowVisible(splash));
    RECT r{};
    ::GetWindowRect(splash, &r);
    EXPECT_EQ(6, r.right - r.left);
    EXPECT_EQ(5, r.bottom - r.top);
    EXPECT_FALSE(::GetWindowLongA(splash, GWL_EXSTYLE) & WS_EX_TOPMOST);
    app.ShowSplash(false);
    EXPECT_FALSE(::IsWindowVisible(splash));

    // Given the main window, it stays up for its time, with the main window shown below it.
    app.m_splash->m_shownTick = ::GetTickCount() - 2400;
    // With the shown tick set 2400 ms into the past, at least 90 ms of display time must still be
    // waited out in the closing call. The unsigned subtraction stays right even if the tick count
    // wraps.
    DWORD before = ::GetTickCount();
    app.CloseSplash(&main, true);
    EXPECT_GE(::GetTickCount() - before, 90u);
    EXPECT_EQ(nullptr, app.m_splash);
    // The window belongs to another thread, yet it must be gone by the time CloseSplash returns.
    EXPECT_FALSE(::IsWindow(splash));
    EXPECT_TRUE(::IsWindowVisible(main.GetSafeHwnd()));
    EXPECT_EQ(0, splashClosedCount);
}

TEST_F(SplashTest, TheUserClosesTheTopmostSplash)
{
    SplashApp app;
    // With these two options set the splash is topmost and outlives CloseSplash until it is
    // clicked.
    app.options.insert(61);
    app.options.insert(58);
    app.ShowStartupSplash();
    ASSERT_NE(nullptr, app.m_splash);
    HWND splash = app.m_splash->GetSafeHwnd();
    EXPECT_TRUE(::GetWindowLongA(splash, GWL_EXSTYLE) & WS_EX_TOPMOST);
    app.CloseSplash(&main, false);
    EXPECT_EQ(nullptr, app.m_splash) << "the application forgets it";
    EXPECT_TRUE(::IsWindow(splash)) << "it waits for the user";
    EXPECT_FALSE(::IsWindowEnabled(main.GetSafeHwnd()));
    ::PostMessageA(splash, WM_LBUTTONDOWN, MK_LBUTTON, 0);
    // The 10 second limit turns a lost message into a failed test instead of a hang. The wait
    // wakes for input or after 100 ms, and Pump then dispatches what lets the main window count
    // the message.
    DWORD start = ::GetTickCount();
    while (splashClosedCount == 0 && ::GetTickCount() - start < 10000) {
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
        Pump();
    }
    EXPECT_EQ(1, splashClosedCount);
    EXPECT_TRUE(::IsWindowEnabled(main.GetSafeHwnd()));
    EXPECT_FALSE(::IsWindow(splash));
}

TEST_F(SplashTest, AboutSplashOverTheDisabledMainWindow)
{
    SplashApp app;
    app.m_pMainWnd = &main;
    // Escape ends the about splash's loop.
    ::PostThreadMessageA(::GetCurrentThreadId(), WM_KEYDOWN, VK_ESCAPE, 0);
    // This call runs its own loop and returns only when that ends, so the key had to be in the
    // thread's queue beforehand.
    app.ShowAboutSplash();
    EXPECT_TRUE(::IsWindowEnabled(main.GetSafeHwnd()));
    // The fixture owns the main window and destroys it in TearDown, so the application lets go of
    // the pointer first.
    app.m_pMainWnd = nullptr;
    std::vector<HWND> popups;
    ::EnumWindows(
        [](HWND h, LPARAM p) {
            reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&popups));
    EXPECT_EQ(1u, popups.size()) << "only the main window is left";
}
