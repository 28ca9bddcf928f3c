/*
 * Shows a picture with up to three texts as a startup splash or an about window, and ties both to
 * the application object. The startup window is created and served on a thread of its own, so it
 * keeps painting while the caller is busy; the about window runs a modal loop on the caller's
 * thread. One event joins the two startup threads: it is set once window creation has been tried,
 * and again when the splash thread ends without deleting the object. Close either removes the
 * splash and deletes the object at once, or leaves both to the user and the splash thread.
 */
#include "framework/core/SplashDisplay.h"

#include "framework/core/CAFWinApp.h"
#include "framework/core/FrameworkUtilities.h"
#include "framework/core/RegisteredMessages.h"
#include "gdiplus/Bitmap.h"
#include "gdiplus/Brushes.h"
#include "gdiplus/Font.h"
#include "gdiplus/Graphics.h"
#include "mfc/Button.h"
#include "win32/kernel/CodePage.h"
#include "win32/kernel/KernelObject.h"
#include "win32/kernel/Sync.h"
#include "win32/kernel/Threads.h"
#include "win32/kernel/Time.h"
#include "win32/kernel/Wait.h"
#include "win32/user/Cursors.h"
#include "win32/user/Focus.h"
#include "win32/user/Input.h"
#include "win32/user/MessageQueue.h"
#include "win32/user/SystemMetrics.h"
#include "win32/user/Window.h"

#include <atomic>
#include <vector>

namespace {

const UINT wmSplashClosed = ::RegisterWindowMessageA(AFMSG_SPLASH_CLOSED);

constexpr UINT kPicture = 100;
// Used twice: as the string id of the button's caption and as the command id that WM_COMMAND
// reports.
constexpr UINT kCloseCommand = 2431;
constexpr UINT kCloseButtonRect = 2432;
// In milliseconds, as it is compared with GetTickCount differences.
constexpr DWORD kMinimumShowTime = 2500;
constexpr UINT kTopmostOption = 61;
constexpr UINT kNoTextOption = 12;

struct TextSource {
    UINT text;
    UINT position;
    int x;
    int y;
    UINT colour;
};
// Entry i fills m_texts[i], so the order must match the constructor, which presets entries 0 and 2
// by index. Negative coordinates count from the right or bottom edge.
const TextSource textSources[3] = {
    {2403, 2405, -50, -20, 2404},
    {2417, 2419, 5, -20, 2418},
    {2442, 2444, 10, 10, 2443},
};

void keepOnTop(HWND splash)
{
    if (::IsWindow(splash)) ::SetWindowPos(splash, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

}  // namespace

CAFSplashDisplay::CAFSplashDisplay(bool aboutMode, CWnd* owner) : m_owner(owner), m_aboutMode(aboutMode)
{
    m_picture = AFGetImage(kPicture);
    CAFWinAppImpl* app = AFGetAppImpl();
    // Without an application object this stays false, and Close then never waits for the user.
    m_optionSet = app && app->IsSplashOptionSet();
    // Presets come before the loop, which replaces a text only with a non-empty string resource.
    // Entry 1 has no preset, so without its resource it stays empty and Paint skips it.
    m_texts[0].text = "Version 4.0.916";
    if (app) app->GetSplashText(m_texts[2].text);
    for (int i = 0; i < 3; ++i) {
        CString text;
        if (AFLoadString(textSources[i].text, text) && !text.IsEmpty()) m_texts[i].text = text;
        GetPairResourceOr(m_texts[i].position, textSources[i].position, CPoint(textSources[i].x, textSources[i].y));
        GetColorResourceArgb(m_texts[i].colour, textSources[i].colour, 0xFF000000u);
    }
}

CAFSplashDisplay::~CAFSplashDisplay()
{
    delete m_picture;
    m_picture = nullptr;
    delete m_closeButton;
    m_closeButton = nullptr;
    if (m_event) ::CloseHandle(m_event);
    // Closing the handle does not end the thread, so this also works when the splash thread itself
    // deletes the object.
    if (m_thread) ::CloseHandle(m_thread);
}

// Turns negative coordinates into distances from the right or bottom edge: in a client area 400
// wide, x = -50 becomes 350. Zero still means the left or top edge.
POINT CAFSplashDisplay::Resolve(const CPoint& position) const
{
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    return POINT{position.x < 0 ? client.right + position.x : position.x,
                 position.y < 0 ? client.bottom + position.y : position.y};
}

// Must run on the thread that will pump the window's messages, since a window belongs to the
// thread that creates it. Needs m_picture, whose size becomes the window size.
bool CAFSplashDisplay::CreateSplashWindow()
{
    const int width = static_cast<int>(m_picture->GetWidth());
    const int height = static_cast<int>(m_picture->GetHeight());
    LPCSTR windowClass = AfxRegisterWndClass(0);
    if (m_aboutMode) {
        RECT ownerRect{};
        if (m_owner && m_owner->GetSafeHwnd()) ::GetWindowRect(m_owner->GetSafeHwnd(), &ownerRect);
        // Centres on the owner: edges 100 and 900 with a width of 400 give (100 + 900 - 400) / 2 =
        // 300.
        int x = (ownerRect.left + ownerRect.right - width) / 2;
        int y = (ownerRect.top + ownerRect.bottom - height) / 2;
        if (!CreateEx(0, windowClass, "", WS_POPUP, x, y, width, height, m_owner ? m_owner->GetSafeHwnd() : nullptr,
                      nullptr))
            return false;
        ShowWindow(SW_SHOW);
        EnableWindow(TRUE);
        SetFocus();
        return true;
    }
    const bool topmost = AFIsOptionEnabled(kTopmostOption);
    // The full screen is the starting value; the system call replaces it with the work area, which
    // leaves out the taskbar.
    RECT work{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    int x = (work.left + work.right - width) / 2;
    int y = (work.top + work.bottom - height) / 2;
    if (!CreateEx(WS_EX_TOOLWINDOW | (topmost ? WS_EX_TOPMOST : 0), windowClass, "", WS_POPUP | WS_VISIBLE, x, y, width,
                  height, nullptr, nullptr))
        return false;
    RECT buttonRect{};
    if (topmost && GetRectResource(kCloseButtonRect, buttonRect)) {
        // Each edge is resolved by itself, so a button can hang on the right or bottom border:
        // left = -90 in a width of 400 becomes 310.
        auto fromEdge = [](LONG v, int size) { return v < 0 ? size + v : v; };
        RECT r{fromEdge(buttonRect.left, width), fromEdge(buttonRect.top, height), fromEdge(buttonRect.right, width),
               fromEdge(buttonRect.bottom, height)};
        CString caption = "OK";
        CString text;
        if (AFLoadString(kCloseCommand, text) && !text.IsEmpty()) caption = text;
        m_closeButton = new CButton();
        m_closeButton->Create(caption, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, r, this, kCloseCommand);
    }
    UpdateWindow();
    return true;
}

DWORD WINAPI CAFSplashDisplay::SplashThread(LPVOID param)
{
    auto* self = static_cast<CAFSplashDisplay*>(param);
    // Event and window handle are kept in locals because the member m_hWnd is cleared when the
    // window is destroyed, while the loop still has to test the old handle.
    HANDLE event = self->m_event;
    bool created = self->CreateSplashWindow();
    HWND window = self->m_hWnd;
    ::SetEvent(event);
    if (created) {
        MSG msg;
        // Destroying the window posts no WM_QUIT, so IsWindow must be asked before each
        // GetMessage; otherwise the thread would block there after the splash has gone.
        while (::IsWindow(window) && ::GetMessageA(&msg, nullptr, 0, 0) > 0) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
    }
    if (self->m_closePending) {
        // The user closed it: nobody waits, the splash goes by itself.
        delete self;
    } else {
        ::SetEvent(event);
    }
    return 0;
}

// Starts the splash thread and returns once window creation has been tried. On false the object
// still exists and the caller must dispose of it through Close.
bool CAFSplashDisplay::ShowStartup()
{
    if (!m_picture) return false;
    // Manual reset: the event stays set until ShowStartup resets it, which frees it for the second
    // signal that Close waits for.
    m_event = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    DWORD id = 0;
    m_thread = ::CreateThread(nullptr, 0, SplashThread, this, 0, &id);
    if (!m_thread) return false;
    ::WaitForSingleObject(m_event, INFINITE);
    ::ResetEvent(m_event);
    m_shownTick = ::GetTickCount();
    if (!m_hWnd) {
        // The window could not be made: the thread has ended or ends at once.
        ::WaitForSingleObject(m_thread, INFINITE);
        return false;
    }
    return true;
}

// Returns with the window possibly still open; ShowAboutSplash destroys it. The key or click that
// ends the loop is not dispatched.
void CAFSplashDisplay::RunAbout()
{
    if (!m_picture || !CreateSplashWindow()) return;
    m_shownTick = ::GetTickCount();
    HWND window = m_hWnd;
    MSG msg;
    while (!m_modalDone && ::IsWindow(window) && ::GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_KEYDOWN && (msg.wParam == VK_RETURN || msg.wParam == VK_ESCAPE)) break;
        if (msg.message == WM_LBUTTONDOWN && msg.hwnd == window) break;
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
}

// With INFINITE it runs until m_event is set, otherwise until the time is up. Dispatching
// meanwhile lets this thread answer messages the splash thread sends to its windows, which a plain
// wait would leave hanging.
void CAFSplashDisplay::PumpMessages(DWORD timeout)
{
    const DWORD start = ::GetTickCount();
    for (;;) {
        MSG msg;
        // The queue is emptied before waiting, because MsgWaitForMultipleObjects wakes only for
        // input that has not been seen yet.
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
            if (msg.message != WM_PAINT) keepOnTop(m_hWnd);
        }
        DWORD wait = INFINITE;
        if (timeout != INFINITE) {
            // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
            // gives 32.
            DWORD elapsed = ::GetTickCount() - start;
            if (elapsed >= timeout) return;
            wait = timeout - elapsed;
        }
        DWORD result = ::MsgWaitForMultipleObjects(1, &m_event, FALSE, wait, QS_ALLINPUT);
        if (result == WAIT_OBJECT_0 && timeout == INFINITE) return;
        if (result == WAIT_TIMEOUT || result == WAIT_FAILED) {
            if (timeout == INFINITE) return;
        }
    }
}

// Returns true when the object has been deleted, false when the splash stays up for the user. In
// both cases the caller must not use the pointer again, since the splash thread deletes it later
// in the second case.
bool CAFSplashDisplay::Close(CWnd* reenable, bool now)
{
    HWND window = m_hWnd;
    if (!window || now || m_aboutMode || !m_optionSet) {
        HWND other = reenable ? reenable->GetSafeHwnd() : nullptr;
        // The other window is shown directly beneath the splash, so it can paint while still
        // covered. Only then is the minimum time kept: after 1000 ms on screen, another 1500 ms
        // are pumped.
        if (other && window) {
            ::ShowWindow(other, SW_SHOW);
            ::SetWindowPos(other, window, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            ::UpdateWindow(other);
            DWORD shown = ::GetTickCount() - m_shownTick;
            if (shown < kMinimumShowTime) PumpMessages(kMinimumShowTime - shown);
        }
        if (window) {
            // DestroyWindow works only on the thread that created the window, so the startup
            // splash is asked by a posted WM_CLOSE, which carries the window to raise in wParam.
            if (m_thread) {
                ::PostMessageA(window, WM_CLOSE, reinterpret_cast<WPARAM>(other), 0);
                PumpMessages(INFINITE);
                ::WaitForSingleObject(m_thread, INFINITE);
            } else {
                DestroyWindow();
            }
        }
        delete this;
        return true;
    }
    // The user closes it: with its button or a click.
    m_reenable = reenable ? reenable->GetSafeHwnd() : nullptr;
    // The window stays disabled while the splash is up; PostNcDestroy enables it again.
    if (m_reenable) ::EnableWindow(m_reenable, FALSE);
    m_closePending = true;
    return false;
}

void CAFSplashDisplay::Paint()
{
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    {
        Gdiplus::Graphics graphics(dc);
        RECT client{};
        ::GetClientRect(m_hWnd, &client);
        graphics.DrawImage(m_picture, 0, 0, client.right, client.bottom);
        if (!AFIsOptionEnabled(kNoTextOption)) {
            if (graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintClearTypeGridFit) != Gdiplus::Ok)
                graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
            Gdiplus::Font font(L"Tahoma", 7, Gdiplus::FontStyleBold, Gdiplus::UnitPoint);
            for (const TextItem& item : m_texts) {
                if (item.text.IsEmpty()) continue;
                std::wstring text = AFWideText(item.text);
                POINT at = Resolve(item.position);
                Gdiplus::SolidBrush brush{Gdiplus::Color(item.colour)};
                graphics.DrawString(text.c_str(), static_cast<INT>(text.size()), &font,
                                    Gdiplus::PointF(static_cast<Gdiplus::REAL>(at.x), static_cast<Gdiplus::REAL>(at.y)),
                                    &brush);
            }
        }
    }
    ::EndPaint(m_hWnd, &ps);
}

LRESULT CAFSplashDisplay::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: Paint(); return 0;
    // Reports the background as erased; the picture is stretched over the whole client area, and
    // erasing first would only flicker.
    case WM_ERASEBKGND: return 1;
    case WM_SETCURSOR:
        ::SetCursor(::LoadCursorA(nullptr, m_aboutMode || m_closePending ? IDC_ARROW : IDC_WAIT));
        return TRUE;
    case WM_LBUTTONDOWN:
        // Works before Close is called too: the window goes, but the object remains until Close
        // finds no window and deletes it.
        if (!m_aboutMode) PostMessage(WM_CLOSE, 0, 0);
        else m_modalDone = true;
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == kCloseCommand) {
            PostMessage(WM_CLOSE, 0, 0);
            return 0;
        }
        break;
    case WM_CLOSE:
        // wParam is a window handle only when Close posted the message; the button and a click
        // pass 0. Raising that window first keeps another program's window from coming up as the
        // splash disappears.
        if (HWND other = reinterpret_cast<HWND>(wParam))
            ::SetWindowPos(other, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        DestroyWindow();
        return 0;
    default: break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

// Runs on the splash thread once the window is gone, and acts only if Close left the closing to
// the user. The window is enabled before it is brought forward, as a disabled one cannot take
// input. The object is not deleted here, because SplashThread still reads it.
void CAFSplashDisplay::PostNcDestroy()
{
    if (!m_closePending || !m_reenable) return;
    ::EnableWindow(m_reenable, TRUE);
    ::BringWindowToTop(m_reenable);
    ::SetForegroundWindow(m_reenable);
    ::SendMessageA(m_reenable, wmSplashClosed, 0, 0);
}

// The application's splash.

void CAFWinAppImpl::ShowStartupSplash()
{
    if (!ShouldShowSplash(true)) return;
    // Stored before the start, so that a failed start can be cleaned up through CloseSplash.
    m_splash = new CAFSplashDisplay(false, GetSplashOwner(nullptr));
    if (!m_splash->ShowStartup()) CloseSplash(nullptr, true);
}

void CAFWinAppImpl::ShowAboutSplash()
{
    if (IsSplashSuppressed() || !ShouldShowSplash(false)) return;
    CWnd* main = AfxGetMainWnd();
    // Disabling the main window makes the about window modal.
    if (main) main->EnableWindow(FALSE);
    {
        CAFSplashDisplay* splash = new CAFSplashDisplay(true, main);
        splash->RunAbout();
        if (splash->GetSafeHwnd()) splash->DestroyWindow();
        delete splash;
    }
    if (main) {
        main->EnableWindow(TRUE);
        ::BringWindowToTop(main->GetSafeHwnd());
    }
}

void CAFWinAppImpl::CloseSplash(CWnd* reenable, bool now)
{
    CAFSplashDisplay* splash = m_splash;
    // Cleared before the call, because Close may delete the object. From here on ShowSplash does
    // nothing and GetSplashState gives 0, even if the splash is still waiting for the user.
    m_splash = nullptr;
    if (splash) splash->Close(reenable, now);
}

void CAFWinAppImpl::ShowSplash(bool show)
{
    if (m_splash && m_splash->GetSafeHwnd()) ::ShowWindow(m_splash->GetSafeHwnd(), show ? SW_SHOW : SW_HIDE);
}

int CAFWinAppImpl::GetSplashState() { return m_splash ? m_splash->GetState() : 0; }
