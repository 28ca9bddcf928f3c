/*
 * Lets a test drive windows on an X server and see what comes of it. Probe windows append selected
 * messages to one process-wide log and fill themselves with the colour kept in their user data.
 * The fixture installs the backend and opens a second connection, through which input is injected.
 * That input travels through the server to the backend and reaches the log once Settle() has
 * synced both connections and dispatched the queue, so a test settles before it examines the log
 * or the pixels.
 */
#include "X11TestSupport.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdlib>

namespace x11test {

namespace {

LRESULT probeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MOUSEWHEEL:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_ACTIVATE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_MOUSELEAVE:
        // The default procedure still runs after logging, so its usual follow-up messages are not
        // lost.
        Log().push_back(Logged{hwnd, msg, wParam, lParam});
        break;
    case WM_CLOSE:
        // Logged only: the test decides when windows go.
        Log().push_back(Logged{hwnd, msg, wParam, lParam});
        return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        Log().push_back(Logged{hwnd, msg, wParam, lParam});
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        // The user data is 0 until MakeProbe() has stored the colour, so a paint during creation
        // would come out black.
        HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(GetWindowLongPtrA(hwnd, GWLP_USERDATA)));
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(dc, &r, brush);
        DeleteObject(brush);
        EndPaint(hwnd, &ps);
        return 0;
    }
    default: break;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

void registerProbe()
{
    static bool done = false;
    if (done) return;
    WNDCLASSA wc{};
    // Without this style a quick second press arrives as another WM_LBUTTONDOWN instead of
    // WM_LBUTTONDBLCLK.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = probeProc;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = "Probe";
    RegisterClassA(&wc);
    done = true;
}

}  // namespace

std::vector<Logged>& Log()
{
    static std::vector<Logged> log;
    return log;
}

// Returns copies, so a result stays valid after ClearLog().
std::vector<Logged> LogOf(UINT msg)
{
    std::vector<Logged> out;
    for (const Logged& l : Log())
        if (l.msg == msg) out.push_back(l);
    return out;
}

void ClearLog() { Log().clear(); }

HWND MakeProbe(DWORD style, HWND parent, int x, int y, int w, int h, COLORREF colour, const char* title, DWORD exStyle)
{
    registerProbe();
    HWND hwnd = CreateWindowExA(exStyle, "Probe", title, style, x, y, w, h, parent, nullptr, nullptr, nullptr);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, static_cast<LONG_PTR>(colour));
    return hwnd;
}

Display* OpenDisplay()
{
    Display* d = nullptr;
    // Up to five tries without a pause; the result is null if none succeeds.
    for (int attempt = 0; attempt < 5 && !d; ++attempt) d = XOpenDisplay(nullptr);
    return d;
}

// Pixels are stored row by row, so (col, row) is at row * w + col. The result is empty if no image
// could be fetched.
std::vector<uint32_t> ReadPixels(Display* display, Window window, int x, int y, int w, int h)
{
    std::vector<uint32_t> pixels;
    XImage* image = XGetImage(display, window, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
    if (!image) return pixels;
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col) pixels.push_back(static_cast<uint32_t>(XGetPixel(image, col, row) & 0xFFFFFF));
    XDestroyImage(image);
    return pixels;
}

// A skip or a failed assertion leaves this function early, yet TearDown() still runs and may find
// members that were never set.
void X11Test::SetUp()
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    backend = korvelin::x11::Install();
    ASSERT_NE(nullptr, backend) << "cannot open the X display";
    x = OpenDisplay();
    ASSERT_NE(nullptr, x);
    int event = 0, error = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(x, &event, &error, &major, &minor)) << "the X server has no XTest";
    ClearLog();
}

void X11Test::TearDown()
{
    // Windows of this test go with it.
    std::vector<HWND> tops;
    // Handles are collected first, because the walk could not go on from a window already
    // destroyed.
    for (HWND h = GetTopWindow(nullptr); h; h = GetWindow(h, GW_HWNDNEXT)) tops.push_back(h);
    // An owner takes its owned windows with it, so a collected handle may be dead by its turn.
    for (HWND h : tops)
        if (IsWindow(h)) DestroyWindow(h);
    if (backend) Settle();
    // Uninstalled before the fixture drops its own reference.
    korvelin::user::SetBackend(nullptr);
    backend.reset();
    if (x) XCloseDisplay(x);
    x = nullptr;
}

void X11Test::Settle()
{
    // Dispatching can cause new requests and events, so the cycle is repeated. Three rounds are a
    // fixed number, not a wait for quiet; SettleUntil() is there for slower effects.
    for (int round = 0; round < 3; ++round) {
        // The server must have carried out the test's own requests before the backend looks for
        // their effects.
        XSync(x, False);
        backend->Sync();
        MSG m;
        // The guard ends the loop if messages never run out, for instance WM_PAINT for a window
        // that is never validated.
        for (int guard = 0; guard < 100000 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); ++guard) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    }
    backend->Sync();
}

// The condition is tested before the deadline, so it gets at least one try even with 0
// milliseconds.
bool X11Test::SettleUntil(const std::function<bool()>& condition, int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        Settle();
        if (condition()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        // Sleeps for up to 20 ms between tries, less if a message arrives.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

POINT X11Test::ScreenOf(Window window)
{
    int sx = 0, sy = 0;
    Window child;
    XTranslateCoordinates(x, window, DefaultRootWindow(x), 0, 0, &sx, &sy, &child);
    return POINT{sx, sy};
}

void X11Test::MovePointer(int px, int py)
{
    XTestFakeMotionEvent(x, DefaultScreen(x), px, py, CurrentTime);
    // The server has processed the motion on return, but the test must still call Settle() for the
    // backend to act on it.
    XSync(x, False);
}

// Buttons are numbered as X does: 1 left, 2 middle, 3 right, 4 and 5 for the wheel.
void X11Test::Button(unsigned int button, bool down)
{
    XTestFakeButtonEvent(x, button, down ? True : False, CurrentTime);
    XSync(x, False);
}

void X11Test::Click(unsigned int button)
{
    Button(button, true);
    Button(button, false);
}

// Takes a keycode, which names a key and not a character; the server's keyboard map decides what
// it types.
void X11Test::Key(KeyCode code, bool down)
{
    XTestFakeKeyEvent(x, code, down ? True : False, CurrentTime);
    XSync(x, False);
}

}  // namespace x11test
