// The main road on the main sample, as a user walks it in the real player window: the start view,
// the house's joints close up, a walk towards it with the arrow keys, a rotate drag and a flick, the viewpoint flights from the drop-down, a storey from the floor box,
// the roof switch, shadows, the clip plane, reflections and backdrops, the context menu, the About
// box and a file that is no model and no project. Pixels are read back from the X server; every
// step leaves a screenshot in the build folder. The walk runs without a window manager and again
// under openbox.
#include "player/app/CMainWnd.h"
#include "player/app/InternetControlApp.h"
#include "player/viewer/ViewerClock.h"
#include "player/viewer/ViewerScene.h"
#include "resources/resource.h"

#include "engine/core/View_.h"
#include "framework/toolbars/CAFToolbarWithCMDTarget.h"
#include "gdiplus/Gdiplus.h"
#include "player/app/CFloorCB.h"
#include "win32/backend/d3d/D3DWindowSystem.h"
#include "win32/backend/x11/X11Backend.h"
#include "win32/controls/ComboBox.h"
#include "win32/kernel/Modules.h"
#include "win32/kernel/PathResolve.h"
#include "win32/kernel/Time.h"
#include "win32/user/MessageQueue.h"
#include "win32/user/PopupMenu.h"
#include "support/WindowManager.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

class TestApp : public InternetControlApp {
public:
    // Boxes the walk expects are shown for real; any other fails the walk.
    int DoMessageBox(LPCSTR prompt, UINT type, UINT help) override
    {
        if (expectBox) {
            expectBox = false;
            shownPrompt = prompt ? prompt : "";
            return InternetControlApp::DoMessageBox(prompt, type, help);
        }
        ADD_FAILURE() << "message box: " << (prompt ? prompt : "");
        return IDOK;
    }
    bool expectBox = false;
    std::string shownPrompt;
} theApp;

// Time stands still unless the walk moves it, or, while `step` is set, moves by `step` on every
// reading (so that a three-second flight takes a few dozen frames).
class WalkClock final : public IViewerClock {
public:
    DWORD GetTickCount() override { return tick += step; }
    void Sleep(DWORD milliseconds) override { tick += milliseconds; }
    DWORD tick = 500000;
    DWORD step = 0;
};

// How long the walk waits for anything it asked for: generous, for a loaded machine. Waits end as
// soon as what they wait for has happened.
constexpr DWORD kPatience = 60000;

// Runs an action from a timer of the thread once `ready` holds, so that it runs inside whatever
// modal loop (menu, dialog) is up by then. The condition is asked every 50 ms; past the deadline
// the action runs all the same (and the checks after it fail), so that no modal loop is left
// waiting for it.
std::function<bool()> g_ready;
std::function<void()> g_timed;
DWORD g_deadline = 0;
void WhenReady(std::function<bool()> ready, std::function<void()> action)
{
    g_ready = std::move(ready);
    g_timed = std::move(action);
    g_deadline = ::GetTickCount() + kPatience;
    ::SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR id, DWORD) {
        if (g_ready && !g_ready() && static_cast<int>(g_deadline - ::GetTickCount()) > 0)
            return;
        ::KillTimer(nullptr, id);
        g_ready = nullptr;
        if (auto action = std::move(g_timed)) {
            g_timed = nullptr;
            action();
        }
    });
}

// A visible top-level window of the class (null: any) and title (null: any).
bool Shown(const char* windowClass, const char* title)
{
    HWND window = ::FindWindowA(windowClass, title);
    return window && ::IsWindowVisible(window);
}
bool MenuShown()
{
    return Shown("#32768", nullptr);
}
// A visible dialog box that the window owns (a message box of the player, for one).
bool OwnedBoxShown(HWND owner)
{
    for (HWND w = ::FindWindowExA(nullptr, nullptr, "#32770", nullptr); w; w = ::FindWindowExA(nullptr, w, "#32770", nullptr))
        if (w != owner && ::IsWindowVisible(w) && ::GetAncestor(::GetWindow(w, GW_OWNER), GA_ROOT) == owner)
            return true;
    return false;
}
const char* const kAboutTitle = "\xDC" "ber Korvelin 3D Player";

struct Rgb {
    int r, g, b;
    float Luma() const { return 0.3f * float(r) + 0.59f * float(g) + 0.11f * float(b); }
    bool Brick() const { return r > g + 35 && r > b + 35; }
    // The pool's water (deep blue-green) and what it lets through: blue well above red.
    bool Water() const { return b > r + 40 && g > r + 10; }
    // Light and without a hue: plaster (and the paving's grey).
    bool Plaster() const { return std::max({r, g, b}) - std::min({r, g, b}) < 30 && Luma() > 130; }
    bool Grey() const { return std::max({r, g, b}) - std::min({r, g, b}) < 20; }
    bool Sky() const { return b > r + 40 && b > g + 15 && Luma() > 120; }
};

// A quadrilateral of the world (metres), corners in order.
struct Quad {
    float corners[4][3];
};

// Share of the pixels that pass the test; 0 for none.
template <typename Test>
float Share(const std::vector<Rgb>& pixels, Test test)
{
    size_t passed = 0;
    for (const Rgb& p : pixels)
        passed += test(p);
    return pixels.empty() ? 0.0f : float(passed) / float(pixels.size());
}
// The water's tint: how much blue exceeds green on average. The water adds it to whatever it is
// drawn over (the paving's grey has none, a brick wall's reflection little of its own).
float Tint(const std::vector<Rgb>& pixels)
{
    float sum = 0.0f;
    for (const Rgb& p : pixels)
        sum += float(p.b - p.g);
    return pixels.empty() ? 0.0f : sum / float(pixels.size());
}
float MeanLuma(const std::vector<Rgb>& pixels)
{
    float sum = 0.0f;
    for (const Rgb& p : pixels)
        sum += p.Luma();
    return pixels.empty() ? 0.0f : sum / float(pixels.size());
}
// Share of the pixels that differ clearly between two pictures of one region.
float ChangedShare(const std::vector<Rgb>& before, const std::vector<Rgb>& after)
{
    size_t changed = 0;
    for (size_t i = 0; i < before.size() && i < after.size(); ++i)
        changed += std::abs(before[i].r - after[i].r) + std::abs(before[i].g - after[i].g) +
                       std::abs(before[i].b - after[i].b) >
                   30;
    return before.empty() ? 0.0f : float(changed) / float(before.size());
}

class PlayerWalk : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display";
        if (GetParam()) {
            m_wm = std::make_unique<testsupport::WindowManager>();
            if (!m_wm->Running())
                GTEST_SKIP() << "openbox does not run here";
        }
        m_backend = korvelin::x11::Install();
        ASSERT_NE(nullptr, m_backend) << "cannot open the X display";
        korvelin::backend::InstallD3DWindowSystem();
        m_x = XOpenDisplay(nullptr);
        ASSERT_NE(nullptr, m_x);
        int event = 0, error = 0, major = 0, minor = 0;
        ASSERT_TRUE(XTestQueryExtension(m_x, &event, &error, &major, &minor)) << "the X server has no XTest";
        if (!::LoadLibraryA("d3d8.dll"))
            GTEST_SKIP() << "no Direct3D (no OpenGL)";
        SetViewerClock(&m_clock);
        m_shots = std::filesystem::path(KORVELIN_WALK_SHOTS) / (GetParam() ? "openbox" : "plain");
        std::filesystem::create_directories(m_shots);
    }

    void TearDown() override
    {
        if (m_window) {
            if (m_window->m_hWnd)
                m_window->DestroyWindow();
            m_window.reset();
        }
        if (m_backend)
            RunUntil(Idle, 5000);
        SetViewerClock(nullptr);
        korvelin::user::SetBackend(nullptr);
        m_backend.reset();
        if (m_x)
            XCloseDisplay(m_x);
        m_wm.reset();
    }

    // Dispatches messages for a while.
    void Run(DWORD milliseconds)
    {
        const DWORD end = ::GetTickCount() + milliseconds;
        for (;;) {
            XSync(m_x, False);
            m_backend->Sync();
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
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, std::min<DWORD>(end - now, 20), QS_ALLINPUT);
        }
    }

    // Runs until the condition holds or the time is up; the condition's last answer.
    bool RunUntil(const std::function<bool()>& condition, DWORD milliseconds)
    {
        const DWORD end = ::GetTickCount() + milliseconds;
        while (!condition()) {
            if (static_cast<int>(end - ::GetTickCount()) <= 0)
                return condition();
            Run(50);
        }
        return true;
    }

    // Nothing waits: no message, input or paint (timers not yet due aside).
    static bool Idle() { return LOWORD(::GetQueueStatus(QS_ALLINPUT)) == 0; }
    // Until the windows show the state that what came before left: every message and paint has
    // been handled, and so has the viewer's frame timer if it was running (it falls due within
    // one frame interval and then counts as waiting until it is handled; its tick draws a changed
    // frame).
    void Settle()
    {
        const DWORD start = ::GetTickCount();
        EXPECT_TRUE(RunUntil([&] { return ::GetTickCount() - start > 2 * VIEWER_FRAME_INTERVAL && Idle(); }, kPatience))
            << "the windows settled";
        // What the last paints drew is on the server.
        m_backend->Sync();
        XSync(m_x, False);
    }

    CInternetControl3D& Control() { return m_window->GetControl(); }

    // The X server's keyboard focus to the main window (a menu that closed may have left it on the
    // root window) and the window layer's to the view.
    void KeyboardToView()
    {
        const Window mainX = m_backend->XWindowOf(m_window->m_hWnd);
        XSetInputFocus(m_x, mainX, RevertToParent, CurrentTime);
        Control().SetFocus();
        EXPECT_TRUE(RunUntil(
            [&] {
                Window focus = None;
                int revert = 0;
                XGetInputFocus(m_x, &focus, &revert);
                return focus == mainX;
            },
            kPatience))
            << "the keyboard goes to the view";
    }
    ViewerScene& Scene() { return *Control().GetCurrentScene(); }

    POINT ScreenOf(HWND hwnd, int x, int y)
    {
        POINT p = {x, y};
        ::ClientToScreen(hwnd, &p);
        return p;
    }
    POINT ToolbarButton(UINT command)
    {
        CAFToolBarEx* bar = m_window->GetToolbar();
        const CRect item = bar->GetItemRect(bar->CommandToIndex(command));
        return ScreenOf(bar->m_hWnd, item.CenterPoint().x, item.CenterPoint().y);
    }

    // Input is only sent here: a click may open a menu or a dialog, whose modal loop the caller
    // answers from a timer it arms after the click (WhenReady), so nothing is dispatched yet.
    void MoveTo(POINT p)
    {
        XTestFakeMotionEvent(m_x, DefaultScreen(m_x), p.x, p.y, CurrentTime);
        XSync(m_x, False);
    }
    void Button(unsigned button, bool down)
    {
        XTestFakeButtonEvent(m_x, button, down, CurrentTime);
        XSync(m_x, False);
    }
    // Until the window layer has seen the pointer at the point and the left button in the state.
    void Delivered(POINT p, bool down)
    {
        EXPECT_TRUE(RunUntil(
            [p, down] {
                POINT at{};
                ::GetCursorPos(&at);
                return at.x == p.x && at.y == p.y && ((::GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0) == down;
            },
            kPatience))
            << "the pointer reached (" << p.x << ", " << p.y << ") with the button " << (down ? "down" : "up");
    }
    void Click(POINT p, unsigned button = 1)
    {
        MoveTo(p);
        Button(button, true);
        Button(button, false);
    }
    void Key(KeySym key, bool shift = false)
    {
        const KeyCode shiftCode = XKeysymToKeycode(m_x, XK_Shift_L);
        if (shift)
            XTestFakeKeyEvent(m_x, shiftCode, True, CurrentTime);
        const KeyCode code = XKeysymToKeycode(m_x, key);
        XTestFakeKeyEvent(m_x, code, True, CurrentTime);
        XTestFakeKeyEvent(m_x, code, False, CurrentTime);
        if (shift)
            XTestFakeKeyEvent(m_x, shiftCode, False, CurrentTime);
        XSync(m_x, False);
    }
    // Holds the key down until the condition holds (the view reads whether a key is down as it
    // handles the key), then lets it go; whether the condition came to hold.
    bool HoldKey(KeySym key, const std::function<bool()>& until)
    {
        const KeyCode code = XKeysymToKeycode(m_x, key);
        XTestFakeKeyEvent(m_x, code, True, CurrentTime);
        XSync(m_x, False);
        const bool held = RunUntil(until, kPatience);
        XTestFakeKeyEvent(m_x, code, False, CurrentTime);
        XSync(m_x, False);
        return held;
    }
    // A drag in the view from its centre by (dx, dy) in steps, taking `milliseconds` on the clock.
    void Drag(int dx, int dy, DWORD milliseconds)
    {
        CRect view;
        Control().GetClientRect(&view);
        const POINT from = ScreenOf(Control().m_hWnd, view.Width() / 2, view.Height() / 2);
        MoveTo(from);
        Delivered(from, false);
        Button(1, true);
        Delivered(from, true);
        constexpr int kSteps = 8;
        POINT to = from;
        for (int i = 1; i <= kSteps; ++i) {
            m_clock.tick += milliseconds / kSteps;
            to = {from.x + dx * i / kSteps, from.y + dy * i / kSteps};
            MoveTo(to);
            Delivered(to, true);
        }
        Button(1, false);
        Delivered(to, false);
        Settle();
    }

    // The view as the X server shows it.
    struct Picture {
        std::vector<Rgb> pixels;
        int width = 0, height = 0;
        Rgb At(int x, int y) const
        {
            x = std::clamp(x, 0, width - 1);
            y = std::clamp(y, 0, height - 1);
            return pixels[size_t(y) * size_t(width) + size_t(x)];
        }
        // The share of pixels that differ clearly from the other picture's.
        float Changed(const Picture& other) const
        {
            size_t changed = 0;
            for (size_t i = 0; i < pixels.size() && i < other.pixels.size(); ++i)
                changed += std::abs(pixels[i].r - other.pixels[i].r) + std::abs(pixels[i].g - other.pixels[i].g) +
                               std::abs(pixels[i].b - other.pixels[i].b) >
                           30;
            return pixels.empty() ? 0.0f : float(changed) / float(pixels.size());
        }
    };
    Picture Grab(HWND hwnd)
    {
        Settle();
        XSync(m_x, False);
        CRect rect;
        ::GetClientRect(hwnd, &rect);
        Picture picture;
        picture.width = rect.Width();
        picture.height = rect.Height();
        XImage* image = XGetImage(m_x, m_backend->XWindowOf(hwnd), 0, 0, unsigned(picture.width),
                                  unsigned(picture.height), AllPlanes, ZPixmap);
        if (!image) {
            ADD_FAILURE() << "no picture of the window";
            return picture;
        }
        picture.pixels.reserve(size_t(picture.width) * size_t(picture.height));
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                picture.pixels.push_back({int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)});
            }
        XDestroyImage(image);
        return picture;
    }
    Picture View() { return Grab(Control().m_hWnd); }

    // Saves what the screen shows of the main window, with its open lists and menus, as
    // NN-name.png.
    void Shot(const char* name)
    {
        Settle();
        CRect frame;
        m_window->GetWindowRect(&frame);
        Picture picture;
        picture.width = frame.Width();
        picture.height = frame.Height();
        XImage* image = XGetImage(m_x, DefaultRootWindow(m_x), frame.left, frame.top, unsigned(frame.Width()),
                                  unsigned(frame.Height()), AllPlanes, ZPixmap);
        ASSERT_NE(nullptr, image);
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                picture.pixels.push_back({int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)});
            }
        XDestroyImage(image);
        Gdiplus::Bitmap bitmap(picture.width, picture.height, PixelFormat32bppARGB);
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x) {
                const Rgb c = picture.At(x, y);
                bitmap.SetPixel(x, y, Gdiplus::Color(255, BYTE(c.r), BYTE(c.g), BYTE(c.b)));
            }
        char file[64];
        std::snprintf(file, sizeof file, "%02d-%s.png", ++m_shotCount, name);
        const std::wstring path = (m_shots / file).wstring();
        EXPECT_EQ(Gdiplus::Ok, bitmap.Save(path.c_str(), &Gdiplus::CLSID_PngCodec)) << file;
    }

    // Where a world point appears in the view (client pixels).
    POINT Project(float x, float y, float z)
    {
        View_* view = nullptr;
        Control().GetView(&view);
        D3DXMATRIX viewProjection;
        ViewGetViewProjection(view, &viewProjection);
        ReleaseView(&view);
        const D3DXVECTOR3 world(x, y, z);
        D3DXVECTOR3 ndc;
        D3DXVec3TransformCoord(&ndc, &world, &viewProjection);
        CRect rect;
        Control().GetClientRect(&rect);
        // The view's projection turns y over (window rows grow with it).
        return {LONG(std::lround((ndc.x + 1) / 2 * float(rect.Width()))),
                LONG(std::lround((ndc.y + 1) / 2 * float(rect.Height())))};
    }
    Rgb PixelOf(const Picture& picture, float x, float y, float z)
    {
        const POINT p = Project(x, y, z);
        return picture.At(p.x, p.y);
    }
    // The pixels of the picture inside a quadrilateral of the world (its corners in order, in
    // front of the eye), as the present view shows it.
    std::vector<Rgb> RegionOf(const Picture& picture, const Quad& quad)
    {
        std::vector<Rgb> pixels;
        ForEachPixelIn(picture, quad, [&](int x, int y) { pixels.push_back(picture.At(x, y)); });
        return pixels;
    }
    // Single pale pixels inside a quadrilateral of the world: brighter by far than all eight pixels
    // two steps away, which agree among themselves. A crack in a face, or a face behind it whose edge
    // lies on it, shows in such dots; textures, edges and thin parts have no pixel that stands alone.
    size_t PaleDotsIn(const Picture& picture, const Quad& quad)
    {
        size_t dots = 0;
        ForEachPixelIn(picture, quad, [&](int x, int y) {
            float low = 255.0f, high = 0.0f;
            for (const int dy : {-2, 0, 2})
                for (const int dx : {-2, 0, 2})
                    if (dx || dy) {
                        const float luma = picture.At(x + dx, y + dy).Luma();
                        low = std::min(low, luma);
                        high = std::max(high, luma);
                    }
            dots += high - low < 30.0f && picture.At(x, y).Luma() > high + 40.0f;
        });
        return dots;
    }
    template <typename Visit>
    void ForEachPixelIn(const Picture& picture, const Quad& quad, Visit visit)
    {
        POINT p[4];
        LONG left = picture.width, top = picture.height, right = 0, bottom = 0;
        for (int i = 0; i < 4; ++i) {
            p[i] = Project(quad.corners[i][0], quad.corners[i][1], quad.corners[i][2]);
            left = std::min(left, p[i].x), right = std::max(right, p[i].x);
            top = std::min(top, p[i].y), bottom = std::max(bottom, p[i].y);
        }
        for (LONG y = std::max(top, LONG(0)); y <= std::min(bottom, LONG(picture.height) - 1); ++y)
            for (LONG x = std::max(left, LONG(0)); x <= std::min(right, LONG(picture.width) - 1); ++x) {
                int positive = 0, negative = 0;
                for (int i = 0; i < 4; ++i) {
                    const POINT& a = p[i];
                    const POINT& b = p[(i + 1) % 4];
                    const LONG cross = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
                    positive += cross > 0;
                    negative += cross < 0;
                }
                if (positive == 0 || negative == 0)
                    visit(int(x), int(y));
            }
    }

    ::testing::AssertionResult CameraAt(const ViewParamsStruct_TYP& camera)
    {
        D3DXVECTOR3 eye, target;
        Control().GetCamera(&eye, &target, nullptr);
        const float de = std::fabs(eye.x - camera.eye.x) + std::fabs(eye.y - camera.eye.y) +
                         std::fabs(eye.z - camera.eye.z);
        const float dt = std::fabs(target.x - camera.lookAt.x) + std::fabs(target.y - camera.lookAt.y) +
                         std::fabs(target.z - camera.lookAt.z);
        if (de < 1e-3f && dt < 1e-3f)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "camera at (" << eye.x << ", " << eye.y << ", " << eye.z
                                             << ") looking at (" << target.x << ", " << target.y << ", "
                                             << target.z << ")";
    }

    // A viewpoint from the drop-down: a flight on the clock; whether it arrived.
    bool FlyTo(size_t index)
    {
        Click(ToolbarButton(ID_VIEWPOINTS));
        WhenReady(MenuShown, [this, index] {
            for (size_t k = 0; k < index + 2; ++k)  // past "Startposition" and the separator
                Key(XK_Down);
            m_clock.step = 100;
            Key(XK_Return);
        });
        const bool arrived = RunUntil([&] { return Scene().currentViewpoint == int(index); }, kPatience);
        m_clock.step = 0;
        return arrived;
    }

    // The clip plane switched on through its dialog at the height of one digit's key (metres).
    void ClipPlaneAt(KeySym digit)
    {
        Click(ToolbarButton(ID_CLIPPLANE));
        bool dialogSeen = false;
        WhenReady([] { return Shown(nullptr, "Clipebene"); }, [&] {
            dialogSeen = Shown(nullptr, "Clipebene");
            Key(XK_End);
            for (int i = 0; i < 12; ++i)
                Key(XK_BackSpace);
            Key(digit);
            Key(XK_Return);
        });
        RunUntil([this] { return !Shown(nullptr, "Clipebene") && Scene().clipPlane == 1; }, kPatience);
        EXPECT_TRUE(dialogSeen) << "the clip-plane dialog opened";
        EXPECT_EQ(1, Scene().clipPlane);
    }

    // The start view again, from the drop-down's first entry.
    void StartPosition()
    {
        Click(ToolbarButton(ID_VIEWPOINTS));
        WhenReady(MenuShown, [this] {
            Key(XK_Down);
            Key(XK_Return);
        });
        // Not done before the camera is there: the viewpoint is no longer the current one while
        // the command still waits behind the closed menu.
        RunUntil([this] { return !MenuShown() && Scene().currentViewpoint == -1 && AtStartView(); }, kPatience);
    }

    // Whether the camera is at the project's start view (a project without one has none to be at).
    bool AtStartView()
    {
        const R3EStartView* start = Scene().startView.get();
        if (!start || !start->present)
            return true;
        ViewParamsStruct_TYP camera = {};
        camera.eye = D3DXVECTOR3(start->eye[0], start->eye[1], start->eye[2]);
        camera.lookAt = D3DXVECTOR3(start->lookAt[0], start->lookAt[1], start->lookAt[2]);
        return bool(CameraAt(camera));
    }

    std::shared_ptr<korvelin::x11::X11Backend> m_backend;
    Display* m_x = nullptr;
    std::unique_ptr<testsupport::WindowManager> m_wm;
    WalkClock m_clock;
    std::unique_ptr<CMainWnd> m_window;
    std::filesystem::path m_shots;
    int m_shotCount = 0;
};

// A point of the sample house (metres): its ground floor's brick front wall.
constexpr float kFrontBrick[3] = {2.5f, -3.0f, 0.6f};
// Regions of the sample (metres), kept clear of edges: the pool's water inside its rim, the
// front walls below the windows of each storey, the roof's south slope, lawn in the house's shadow
// and in the sun.
constexpr Quad kPoolWater = {{{-2.6f, -10.1f, 0.1f}, {2.6f, -10.1f, 0.1f}, {2.6f, -6.9f, 0.1f}, {-2.6f, -6.9f, 0.1f}}};
constexpr Quad kGroundFront = {{{0.9f, -3.0f, 0.35f}, {3.8f, -3.0f, 0.35f}, {3.8f, -3.0f, 0.95f}, {0.9f, -3.0f, 0.95f}}};
constexpr Quad kUpperFront = {{{-3.8f, -3.0f, 3.4f}, {3.8f, -3.0f, 3.4f}, {3.8f, -3.0f, 3.95f}, {-3.8f, -3.0f, 3.95f}}};
constexpr Quad kRoofSouth = {{{-3.8f, -3.0f, 6.0f}, {3.8f, -3.0f, 6.0f}, {3.8f, -0.5f, 8.0f}, {-3.8f, -0.5f, 8.0f}}};
constexpr Quad kShadedLawnArea = {{{-7.2f, 1.3f, 0.0f}, {-5.8f, 1.3f, 0.0f}, {-5.8f, 2.7f, 0.0f}, {-7.2f, 2.7f, 0.0f}}};
constexpr Quad kSunnyLawnArea = {{{-9.0f, -10.0f, 0.0f}, {-7.0f, -10.0f, 0.0f}, {-7.0f, -8.0f, 0.0f}, {-9.0f, -8.0f, 0.0f}}};

// The house's outer faces (metres), where they meet other faces: the walls from the ground slab to
// the eaves and the gables.
constexpr Quad kFrontWall = {{{-4.0f, -3.0f, 0.0f}, {4.0f, -3.0f, 0.0f}, {4.0f, -3.0f, 6.0f}, {-4.0f, -3.0f, 6.0f}}};
constexpr Quad kBackWall = {{{4.0f, 3.0f, 0.0f}, {-4.0f, 3.0f, 0.0f}, {-4.0f, 3.0f, 6.0f}, {4.0f, 3.0f, 6.0f}}};
constexpr Quad kWestWall = {{{-4.0f, 3.0f, 0.0f}, {-4.0f, -3.0f, 0.0f}, {-4.0f, -3.0f, 6.0f}, {-4.0f, 3.0f, 6.0f}}};
constexpr Quad kEastWall = {{{4.0f, -3.0f, 0.0f}, {4.0f, 3.0f, 0.0f}, {4.0f, 3.0f, 6.0f}, {4.0f, -3.0f, 6.0f}}};
constexpr Quad kWestGable = {{{-4.0f, 3.0f, 6.0f}, {-4.0f, -3.0f, 6.0f}, {-4.0f, 0.0f, 8.4f}, {-4.0f, 0.0f, 8.4f}}};
constexpr Quad kEastGable = {{{4.0f, -3.0f, 6.0f}, {4.0f, 3.0f, 6.0f}, {4.0f, 0.0f, 8.4f}, {4.0f, 0.0f, 8.4f}}};
// The east gable's upper half, which the roof covers from the start view and nothing else of the
// house when the roof is hidden.
constexpr Quad kEastGableTop = {{{4.0f, -1.0f, 7.0f}, {4.0f, 1.0f, 7.0f}, {4.0f, 0.4f, 7.9f}, {4.0f, -0.4f, 7.9f}}};
// The wind wheel's mast from 3.5 m to 6 m mirrored in the pool's water (z = 0.1), as far as the pool
// shows it from the eye (-6, -16, 6) looking at (2, -5, 3).
constexpr Quad kMastInThePool = {{{6.9f, -2.0f, -3.3f}, {7.1f, -2.0f, -3.3f}, {7.1f, -2.0f, -5.8f}, {6.9f, -2.0f, -5.8f}}};
// The west wall where the gable stands on it, between the upper window and the gable's sloping edges.
constexpr Quad kWestEaves = {{{-4.0f, 2.2f, 5.5f}, {-4.0f, -2.2f, 5.5f}, {-4.0f, -2.2f, 6.4f}, {-4.0f, 2.2f, 6.4f}}};

// What the walk measured of a region, for the failure messages.
std::string Describe(const std::vector<Rgb>& pixels)
{
    char text[200];
    std::snprintf(text, sizeof text,
                  "%zu pixels: water %.2f, sky %.2f, brick %.2f, plaster %.2f, grey %.2f, luma %.0f, tint %.0f",
                  pixels.size(), double(Share(pixels, [](const Rgb& p) { return p.Water(); })),
                  double(Share(pixels, [](const Rgb& p) { return p.Sky(); })),
                  double(Share(pixels, [](const Rgb& p) { return p.Brick(); })),
                  double(Share(pixels, [](const Rgb& p) { return p.Plaster(); })),
                  double(Share(pixels, [](const Rgb& p) { return p.Grey(); })), double(MeanLuma(pixels)),
                  double(Tint(pixels)));
    return text;
}

}  // namespace

TEST_P(PlayerWalk, MainRoadOnTheSample)
{
    const std::string sample = std::string(KORVELIN_SAMPLES_DIR) + "/Musterhaus.qrb";
    ASSERT_TRUE(std::filesystem::exists(sample)) << sample;
    const DWORD started = ::GetTickCount();

    m_window = std::make_unique<CMainWnd>();
    m_window->SetFileName(korvelin::WindowsPathOf(sample).c_str());
    ASSERT_TRUE(m_window->Create(IDD_MAINWND, nullptr));
    m_window->SetWindowPos(nullptr, 40, 40, 900, 680, SWP_NOZORDER);
    m_window->ShowWindow(SW_SHOW);
    ASSERT_TRUE(RunUntil([this] { return Control().GetCurrentScene() && !Scene().objects.empty(); }, kPatience))
        << "the sample was loaded when the window showed";
    Settle();
    KeyboardToView();
    ASSERT_EQ(7u, Scene().objects.size());
    ASSERT_TRUE(Scene().viewpoints && Scene().viewpoints->size() == 4u);

    // 1. The start view shows the house on its lawn under the sky.
    const Picture start = View();
    Shot("start");
    EXPECT_TRUE(PixelOf(start, kFrontBrick[0], kFrontBrick[1], kFrontBrick[2]).Brick()) << "the brick front wall";
    const Rgb sky = start.At(start.width / 2, 2);
    EXPECT_GT(sky.b, sky.r + 30) << "a blue sky above";
    const auto water = [](const Rgb& p) { return p.Water(); };
    const auto brick = [](const Rgb& p) { return p.Brick(); };
    const auto plaster = [](const Rgb& p) { return p.Plaster(); };
    const auto skyBlue = [](const Rgb& p) { return p.Sky(); };
    {
        const std::vector<Rgb> pool = RegionOf(start, kPoolWater), ground = RegionOf(start, kGroundFront),
                               upper = RegionOf(start, kUpperFront);
        EXPECT_GT(pool.size(), 2000u) << "the pool in the start view";
        EXPECT_GT(Share(pool, water), 0.9f) << "the pool's water: " << Describe(pool);
        EXPECT_GT(Tint(pool), 20.0f) << "the pool's water: " << Describe(pool);
        EXPECT_GT(Share(ground, brick), 0.8f) << "the ground floor's brick: " << Describe(ground);
        EXPECT_GT(Share(upper, plaster), 0.8f) << "the upper floor's plaster: " << Describe(upper);
    }

    // Fit all (A) frames every object: the house and its garden, not a field that fades into the fog.
    Control().SetFocus();
    {
        // The key is held while the view handles it, as a hand holds it.
        const KeyCode a = XKeysymToKeycode(m_x, XK_a);
        XTestFakeKeyEvent(m_x, a, True, CurrentTime);
        XSync(m_x, False);
        Settle();
        XTestFakeKeyEvent(m_x, a, False, CurrentTime);
        XSync(m_x, False);
        const Picture fitted = View();
        Shot("fitall");
        const float red = Share(fitted.pixels, brick);
        std::printf("fit all: %.3f of the view brick or tiles\n", double(red));
        EXPECT_GT(red, 0.01f) << "the house's brick and tiles after fit all";
        EXPECT_TRUE(PixelOf(fitted, kFrontBrick[0], kFrontBrick[1], kFrontBrick[2]).Brick()) << "the front wall";
    }

    // The house close up where its faces meet, in the sun and shade of the project's light: the gable
    // wall and its corner with the back wall, the joint of the brick and plaster storeys, the upper
    // windows, the back gable and back wall. No face shows through another in rows of pale dots, and
    // no crack between faces lets what lies behind them through (a few single pixels may still fall
    // where faces of two parts meet, such as a face of the roof and a corner of a wall below it: the
    // project file rounds each part's corners within its own range).
    {
        const struct CloseUp {
            const char* name;
            D3DXVECTOR3 eye, target;
            float size;
            const Quad* faces[2];
        } closeUps[] = {
            {"closeup-gablewall", {-17, -21, 8.5f}, {-4, 1, 5}, 7, {&kWestWall, &kWestGable}},
            {"closeup-storeyjoint", {-8, -17, 5}, {-1.5f, -3, 3.1f}, 5, {&kFrontWall, &kWestWall}},
            {"closeup-upperwindows", {3, -15, 6.5f}, {0, -3, 4.5f}, 6, {&kFrontWall, nullptr}},
            {"closeup-backgable", {17, 21, 8.5f}, {4, 1, 5}, 7, {&kEastWall, &kEastGable}},
            {"closeup-backwall", {-6, 20, 5}, {0, 3, 3}, 9, {&kBackWall, &kWestWall}},
        };
        for (const CloseUp& closeUp : closeUps) {
            Control().SetCamera(&closeUp.eye, &closeUp.target, nullptr, false);
            Control().SetViewSize(closeUp.size);
            Control().RenderNow();
            const Picture picture = View();
            Shot(closeUp.name);
            for (const Quad* face : closeUp.faces) {
                if (face) {
                    EXPECT_LE(PaleDotsIn(picture, *face), 3u) << closeUp.name;
                }
            }
        }
    }

    StartPosition();
    EXPECT_LT(View().Changed(start), 0.02f) << "back at the start view";

    // Walking (3) from the start view towards the house, one press of the up arrow at a time: at no
    // step does the joint of the west gable and the wall below it let a pale dot through.
    {
        KeyboardToView();
        Key(XK_3);
        EXPECT_TRUE(RunUntil(
            [this] {
                int mode = -1;
                Control().GetMotionMode(&mode, nullptr);
                return mode == MOTION_WALK;
            },
            kPatience))
            << "walk mode";
        D3DXVECTOR3 eyeBefore;
        Control().GetCamera(&eyeBefore, nullptr, nullptr);
        // Each press is one step: the key is held until the eye has moved, and the server repeats
        // no key meanwhile.
        XAutoRepeatOff(m_x);
        constexpr int kSteps = 24;
        size_t dots = 0;
        for (int step = 1; step <= kSteps; ++step) {
            D3DXVECTOR3 eye;
            Control().GetCamera(&eye, nullptr, nullptr);
            const bool moved = HoldKey(XK_Up, [&] {
                D3DXVECTOR3 now;
                Control().GetCamera(&now, nullptr, nullptr);
                return now != eye;
            });
            if (!moved) {
                ADD_FAILURE() << "step " << step << " of the walk did not move the eye";
                break;
            }
            const size_t found = PaleDotsIn(View(), kWestEaves);
            if (found) {
                std::printf("walk step %d: %zu pale dots at the west gable's foot\n", step, found);
                Shot(std::string("walk-step").append(std::to_string(step)).c_str());
            }
            dots += found;
        }
        XAutoRepeatOn(m_x);
        Shot("walk");
        D3DXVECTOR3 eyeAfter;
        Control().GetCamera(&eyeAfter, nullptr, nullptr);
        const D3DXVECTOR3 gable(-4, 0, 6);
        const D3DXVECTOR3 before = eyeBefore - gable, after = eyeAfter - gable;
        std::printf("walk: %.1f m from the west gable's foot, then %.1f m\n", double(D3DXVec3Length(&before)),
                    double(D3DXVec3Length(&after)));
        EXPECT_LT(D3DXVec3Length(&after), 0.85f * D3DXVec3Length(&before)) << "the walk nears the house";
        EXPECT_EQ(0u, dots) << "pale dots where the gable stands on the wall";
        EXPECT_TRUE(HoldKey(XK_Escape, [this] {
            int mode = -1;
            Control().GetMotionMode(&mode, nullptr);
            return mode == MOTION_ROTATE;
        })) << "Escape goes back to rotating";
        StartPosition();
        EXPECT_LT(View().Changed(start), 0.02f) << "back at the start view after the walk";
    }

    // 2. A slow rotate drag turns the house and leaves it still.
    D3DXVECTOR3 eyeBefore, eyeAfter;
    Control().GetCamera(&eyeBefore, nullptr, nullptr);
    Drag(160, 0, 800);
    Control().GetCamera(&eyeAfter, nullptr, nullptr);
    EXPECT_GT(std::fabs(eyeAfter.x - eyeBefore.x) + std::fabs(eyeAfter.y - eyeBefore.y), 1.0f);
    const Picture turned = View();
    Shot("rotate");
    EXPECT_GT(turned.Changed(start), 0.2f) << "the picture follows the drag";
    float spinX = 0, spinY = 0;
    Control().GetSpin(&spinX, &spinY, nullptr);
    EXPECT_EQ(0.0f, spinX) << "a slow drag does not spin";

    // 3. A flick keeps the house spinning; the frames that follow turn it further.
    Drag(120, 0, 100);
    Control().GetSpin(&spinX, &spinY, nullptr);
    EXPECT_NE(0.0f, spinX) << "a fast drag spins";
    const Picture flicked = View();
    m_clock.tick += 400;
    Control().RenderNow();
    EXPECT_GT(View().Changed(flicked), 0.1f) << "the spin goes on";
    Shot("flick");
    Drag(10, 0, 800);  // a slow drag stops the spin
    Control().GetSpin(&spinX, &spinY, nullptr);
    EXPECT_EQ(0.0f, spinX);

    // 4. Each viewpoint of the drop-down: a flight (on the clock) that ends at the stored camera.
    const std::vector<R3EViewpoint> viewpoints = *Scene().viewpoints;
    constexpr size_t kEntrance = 0;  // "Eingang": the pool before the front door
    Picture entranceDry;
    for (size_t i = 0; i < viewpoints.size(); ++i) {
        EXPECT_TRUE(FlyTo(i)) << viewpoints[i].name;
        EXPECT_TRUE(CameraAt(viewpoints[i].camera)) << viewpoints[i].name;
        if (i == kEntrance)
            entranceDry = View();
        Shot(("viewpoint" + std::to_string(i + 1)).c_str());
        if (viewpoints[i].floorMode == 1) {
            EXPECT_EQ(1, Scene().floorMode) << viewpoints[i].name;
            EXPECT_EQ(int(viewpoints[i].floorIndex) - 1, Scene().currentFloor) << viewpoints[i].name;
            EXPECT_EQ(1, Scene().roofsHidden) << viewpoints[i].name;
        }
    }
    StartPosition();
    EXPECT_EQ(-1, Scene().currentViewpoint);
    EXPECT_EQ(0, Scene().floorMode);

    // 5. The floor box lists every storey in one drop-down; the ground floor hides the upper one
    // and the roof.
    const Picture allFloors = View();
    CFloorCB* box = m_window->GetFloorBox();
    ASSERT_NE(nullptr, box);
    CRect field;
    box->GetWindowRect(&field);
    Click({field.CenterPoint().x, field.CenterPoint().y});
    COMBOBOXINFO info{sizeof(COMBOBOXINFO)};
    ASSERT_TRUE(::GetComboBoxInfo(box->m_hWnd, &info));
    EXPECT_TRUE(RunUntil([&] { return ::IsWindowVisible(info.hwndList) != FALSE; }, kPatience)) << "the list opened";
    Settle();
    CRect list;
    ::GetWindowRect(info.hwndList, &list);
    const int row = int(box->SendMessage(CB_GETITEMHEIGHT, 0, 0));
    EXPECT_GE(list.Height(), 3 * row) << "the list shows all three entries";
    Shot("floorlist");
    Click({list.left + 20, list.top + row + row / 2});  // "Erdgeschoss"
    RunUntil([this] { return Scene().floorMode == 1; }, kPatience);
    EXPECT_EQ(1, Scene().floorMode);
    EXPECT_EQ(0, Scene().currentFloor);
    EXPECT_EQ(5u, Control().GetVisibleObjects().size());
    const Picture groundFloor = View();
    Shot("groundfloor");
    {
        const std::vector<Rgb> ground = RegionOf(groundFloor, kGroundFront), upper = RegionOf(groundFloor, kUpperFront),
                               roof = RegionOf(groundFloor, kRoofSouth), roofBefore = RegionOf(allFloors, kRoofSouth);
        EXPECT_GT(Share(ground, brick), 0.8f) << "the ground floor stays: " << Describe(ground);
        EXPECT_LT(Share(upper, plaster), 0.1f) << "the upper floor is gone: " << Describe(upper);
        EXPECT_GT(ChangedShare(roofBefore, roof), 0.9f) << "the roof is gone: " << Describe(roof);
    }
    // ">" shows the next storey, "<" the one before, also typed on a keyboard without the key
    // between Shift and Y (here: Shift with the full stop and the comma of a US layout).
    Control().SetFocus();
    Key(XK_period, true);
    RunUntil([this] { return Scene().currentFloor == 1; }, kPatience);
    EXPECT_EQ(1, Scene().currentFloor) << "\">\" steps up";
    Key(XK_comma, true);
    RunUntil([this] { return Scene().currentFloor == 0; }, kPatience);
    EXPECT_EQ(0, Scene().currentFloor) << "\"<\" steps down";
    Control().ExecuteCommand(ID_FLOOR_ALL);
    RunUntil([this] { return Scene().floorMode == 0; }, kPatience);
    EXPECT_EQ(0, Scene().floorMode);

    // 6. The roof switch hides the roof and brings it back.
    const Picture withRoof = View();
    Click(ToolbarButton(ID_ROOFS));
    RunUntil([this] { return Scene().roofsHidden == 1; }, kPatience);
    EXPECT_EQ(1, Scene().roofsHidden);
    const Picture withoutRoof = View();
    Shot("noroof");
    {
        // Where the roof's south slope was, the rooms of the upper floor and the sky show: nearly every
        // pixel changes, and the walls below stay.
        const std::vector<Rgb> before = RegionOf(withRoof, kRoofSouth), after = RegionOf(withoutRoof, kRoofSouth);
        EXPECT_GT(ChangedShare(before, after), 0.9f) << "the roof's tiles are gone: " << Describe(before) << " / "
                                                     << Describe(after);
        const std::vector<Rgb> upper = RegionOf(withoutRoof, kUpperFront);
        EXPECT_GT(Share(upper, plaster), 0.8f) << "the upper floor stays: " << Describe(upper);
        // The east gable stands, seen from within the house: where it stands the picture differs from
        // the ground floor's alone.
        const std::vector<Rgb> gable = RegionOf(withoutRoof, kEastGableTop),
                               behind = RegionOf(groundFloor, kEastGableTop);
        EXPECT_GT(gable.size(), 20u) << "the east gable in the start view";
        EXPECT_GT(ChangedShare(behind, gable), 0.9f) << "the east gable stands: " << Describe(behind) << " / "
                                                     << Describe(gable);
    }
    {
        // From the north-east the west gable stands likewise; then back to the start view.
        D3DXVECTOR3 startEye, startTarget;
        float startSize = 0.0f;
        Control().GetCamera(&startEye, &startTarget, nullptr);
        Control().GetViewSize(&startSize);
        const D3DXVECTOR3 eye(17, 21, 8.5f), target(0, 0, 3);
        Control().SetCamera(&eye, &target, nullptr, false);
        Control().RenderNow();
        Shot("noroof-northeast");
        Control().SetCamera(&startEye, &startTarget, nullptr, false);
        Control().SetViewSize(startSize);
        Control().RenderNow();
        EXPECT_LT(View().Changed(withoutRoof), 0.02f) << "back at the start view";
    }
    Click(ToolbarButton(ID_ROOFS));
    RunUntil([this] { return Scene().roofsHidden == 0; }, kPatience);
    EXPECT_EQ(0, Scene().roofsHidden);

    // 7. "Schatten": the lawn behind the house darkens, the sunny lawn stays lit.
    const Picture unshaded = View();
    Click(ToolbarButton(ID_SHADOWS));
    EXPECT_TRUE(RunUntil([this] { return Scene().shadows && !Control().GetShadowJob().IsBusy() &&
                                         Control().GetShadowJob().IsDone(); },
                         240000))
        << "the shadows were computed";
    Settle();
    const Picture shaded = View();
    Shot("shadows");
    const float shadeBefore = MeanLuma(RegionOf(unshaded, kShadedLawnArea));
    const float shadeAfter = MeanLuma(RegionOf(shaded, kShadedLawnArea));
    EXPECT_LT(shadeAfter, 0.75f * shadeBefore) << "the house's shadow on the lawn";
    const float sunBefore = MeanLuma(RegionOf(unshaded, kSunnyLawnArea));
    const float sunAfter = MeanLuma(RegionOf(shaded, kSunnyLawnArea));
    EXPECT_GT(sunAfter, 0.85f * sunBefore) << "the sunny lawn stays lit";
    const Rgb wall = PixelOf(shaded, kFrontBrick[0], kFrontBrick[1], kFrontBrick[2]);
    EXPECT_TRUE(wall.Brick() && wall.Luma() > 50) << "the sunny wall is no dark patch";
    Click(ToolbarButton(ID_SHADOWS));
    RunUntil([this] { return Scene().shadows == 0; }, kPatience);
    EXPECT_EQ(0, Scene().shadows);

    // 8. The clip plane at 3 m: the upper floor becomes background, the ground floor stays.
    const Picture uncut = View();
    ClipPlaneAt(XK_3);
    EXPECT_FLOAT_EQ(3.0f, Scene().clipHeight);
    const Picture cut = View();
    Shot("clipplane");
    {
        const std::vector<Rgb> ground = RegionOf(cut, kGroundFront), upper = RegionOf(cut, kUpperFront),
                               upperBefore = RegionOf(uncut, kUpperFront);
        EXPECT_GT(Share(ground, brick), 0.8f) << "below the cut: " << Describe(ground);
        EXPECT_GT(Share(upperBefore, plaster), 0.8f) << "the upper wall before the cut: " << Describe(upperBefore);
        EXPECT_LT(Share(upper, plaster), 0.1f) << "above the cut the wall is gone: " << Describe(upper);
    }
    Click(ToolbarButton(ID_CLIPPLANE));
    RunUntil([this] { return Scene().clipPlane == 0; }, kPatience);
    EXPECT_EQ(0, Scene().clipPlane);

    // 9. The context menu opens; its "Spiegelungen" shows the house in the pool.
    const Picture dry = View();
    CRect view;
    Control().GetClientRect(&view);
    const POINT middle = ScreenOf(Control().m_hWnd, view.Width() / 2, view.Height() / 3);
    bool menuSeen = false;
    Click(middle, 3);
    WhenReady(MenuShown, [&] {
        menuSeen = MenuShown();
        for (int i = 0; i < 3; ++i)  // "Bewegungsmodus", "Schatten", "Spiegelungen"
            Key(XK_Down);
        Key(XK_Return);
    });
    RunUntil([this] { return !MenuShown() && Scene().reflections == 1; }, kPatience);
    EXPECT_TRUE(menuSeen) << "the context menu opened";
    EXPECT_EQ(1, Scene().reflections);
    const Picture mirrored = View();
    Shot("reflections");
    {
        // The water stays over the reflection (no grey paving below it shows), and the reflection of
        // the sky changes the pool's picture and lightens it.
        const std::vector<Rgb> before = RegionOf(dry, kPoolWater), after = RegionOf(mirrored, kPoolWater);
        std::printf("pool, start view: %s; with reflections %s, %.2f changed\n", Describe(before).c_str(),
                    Describe(after).c_str(), double(ChangedShare(before, after)));
        EXPECT_GT(Share(after, water), 0.8f) << "the water over the reflection: " << Describe(after);
        EXPECT_GT(Tint(after), 20.0f) << "the water over the reflection: " << Describe(after);
        EXPECT_GT(ChangedShare(before, after), 0.5f) << "the reflection: " << Describe(before) << " / "
                                                     << Describe(after);
        EXPECT_GT(MeanLuma(after), MeanLuma(before) + 15.0f) << "the sky in the pool: " << Describe(before) << " / "
                                                           << Describe(after);
        EXPECT_GT(Share(after, skyBlue), Share(before, skyBlue) + 0.3f)
            << "the sky in the pool: " << Describe(before) << " / " << Describe(after);
    }
    // From the entrance the pool mirrors the brick front wall: its red shows through the water.
    EXPECT_TRUE(FlyTo(kEntrance));
    {
        const Picture entrance = View();
        Shot("reflections-entrance");
        const std::vector<Rgb> before = RegionOf(entranceDry, kPoolWater), after = RegionOf(entrance, kPoolWater);
        const auto redness = [](const std::vector<Rgb>& pixels) {
            float sum = 0.0f;
            for (const Rgb& p : pixels)
                sum += float(p.r - p.b);
            return pixels.empty() ? 0.0f : sum / float(pixels.size());
        };
        std::printf("pool, entrance: %s; with reflections %s, %.2f changed, redness %.0f -> %.0f\n",
                    Describe(before).c_str(), Describe(after).c_str(), double(ChangedShare(before, after)),
                    double(redness(before)), double(redness(after)));
        EXPECT_GT(Tint(after), 3.0f) << "the water over the reflection: " << Describe(after);
        EXPECT_GT(ChangedShare(before, after), 0.5f) << "the reflection: " << Describe(before) << " / "
                                                     << Describe(after);
        EXPECT_GT(redness(after), redness(before) + 15.0f) << "the brick wall in the pool: " << Describe(before)
                                                            << " / " << Describe(after);
    }
    // With the clip plane at 1 m the pool mirrors what the plane leaves: the walls below it, not the
    // wind wheel's mast above it.
    {
        const D3DXVECTOR3 eye(-6, -16, 6), target(2, -5, 3);
        Control().SetCamera(&eye, &target, nullptr, false);
        Control().SetViewSize(18);
        Control().RenderNow();
        const Picture whole = View();
        Shot("reflections-wheel");
        ClipPlaneAt(XK_1);
        EXPECT_FLOAT_EQ(1.0f, Scene().clipHeight);
        const Picture cutMirror = View();
        Shot("clipplane-reflections");
        const std::vector<Rgb> before = RegionOf(whole, kMastInThePool), after = RegionOf(cutMirror, kMastInThePool);
        EXPECT_GT(before.size(), 20u) << "the mast in the pool";
        EXPECT_GT(ChangedShare(before, after), 0.5f) << "the mast's reflection is cut: " << Describe(before) << " / "
                                                     << Describe(after);
        Click(ToolbarButton(ID_CLIPPLANE));
        RunUntil([this] { return Scene().clipPlane == 0; }, kPatience);
        EXPECT_EQ(0, Scene().clipPlane);
    }
    StartPosition();
    // A click outside every window of the player closes an open menu.
    // A menu that stays open past the deadline is ended, so that the walk goes on.
    bool menuOpenAfterClick = true;
    bool menuChecked = false;
    Click(middle, 3);
    WhenReady(MenuShown, [&] {
        Click({2, 2});
        WhenReady([] { return !MenuShown(); }, [&] {
            menuOpenAfterClick = MenuShown();
            menuChecked = true;
            if (menuOpenAfterClick)
                ::EndMenu();
        });
    });
    RunUntil([&] { return menuChecked; }, 2 * kPatience);
    EXPECT_FALSE(menuOpenAfterClick) << "the menu closed on the click outside";

    // 10. The backdrop switch hides the hills.
    const Picture withHills = View();
    Click(ToolbarButton(ID_BACKDROPS));
    RunUntil([this] { return Scene().backdropsShown == 0; }, kPatience);
    EXPECT_EQ(0, Scene().backdropsShown);
    {
        // The hills' green gives way to the sky behind them: of the pixels that change, the hills
        // had them green and the sky has them blue.
        const Picture withoutHills = View();
        std::vector<Rgb> hills, behind;
        for (size_t i = 0; i < withHills.pixels.size() && i < withoutHills.pixels.size(); ++i) {
            const Rgb& a = withHills.pixels[i];
            const Rgb& b = withoutHills.pixels[i];
            if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 30) {
                hills.push_back(a);
                behind.push_back(b);
            }
        }
        const auto green = [](const Rgb& p) { return p.g > p.b + 5 && p.g > p.r + 5; };
        const auto blue = [](const Rgb& p) { return p.b > p.g && p.b > p.r + 20; };
        EXPECT_GT(float(hills.size()), 0.01f * float(withHills.pixels.size())) << "the hills are gone";
        EXPECT_GT(Share(hills, green), 0.8f) << "the hills: " << Describe(hills);
        EXPECT_GT(Share(behind, blue), 0.8f) << "the sky behind them: " << Describe(behind);
    }
    Shot("nobackdrop");
    Click(ToolbarButton(ID_BACKDROPS));
    RunUntil([this] { return Scene().backdropsShown == 1; }, kPatience);
    EXPECT_EQ(1, Scene().backdropsShown);

    // 11. The About box opens (F1) and closes with Enter, as its OK button closes it.
    bool aboutSeen = false;
    bool aboutAnswered = false;
    bool escapeNeeded = false;
    Control().SetFocus();
    Key(XK_F1);
    WhenReady([] { return Shown(nullptr, kAboutTitle); }, [&] {
        aboutSeen = Shown(nullptr, kAboutTitle);
        Shot("about");
        Key(XK_Return);
        aboutAnswered = true;
        // Enter that leaves the box open fails the walk, and Escape lets it go on.
        WhenReady([] { return !Shown(nullptr, kAboutTitle); }, [&] {
            escapeNeeded = Shown(nullptr, kAboutTitle);
            if (escapeNeeded)
                Key(XK_Escape);
        });
    });
    RunUntil([&] { return aboutAnswered && !Shown(nullptr, kAboutTitle); }, 2 * kPatience);
    EXPECT_TRUE(aboutSeen) << "the About box opened";
    EXPECT_FALSE(escapeNeeded) << "Enter closed it";
    EXPECT_FALSE(Shown(nullptr, kAboutTitle)) << "and it is gone";

    // 12. A file that is neither a model nor a project is refused with a message that names it;
    // the scene stays.
    const std::filesystem::path text = m_shots / "kein-projekt.qrb";
    std::ofstream(text) << "Dies ist weder ein Modell noch ein Projekt.\n";
    const ViewerScene* before = Control().GetCurrentScene();
    const Picture kept = View();
    theApp.expectBox = true;
    theApp.shownPrompt.clear();
    bool boxSeen = false;
    const HWND main = m_window->m_hWnd;
    WhenReady([main] { return OwnedBoxShown(main); }, [&] {
        boxSeen = OwnedBoxShown(main);
        Shot("refused");
        Key(XK_Return);
    });
    Control().LoadProject(korvelin::WindowsPathOf(text.string()).c_str());
    RunUntil([main] { return !OwnedBoxShown(main); }, kPatience);
    Settle();
    EXPECT_TRUE(boxSeen) << "the message box showed";
    EXPECT_NE(std::string::npos, theApp.shownPrompt.find(text.filename().string())) << theApp.shownPrompt;
    EXPECT_FALSE(OwnedBoxShown(main)) << "Enter closed the message box";
    EXPECT_EQ(before, Control().GetCurrentScene());
    EXPECT_EQ(7u, Scene().objects.size());
    EXPECT_LT(View().Changed(kept), 0.02f) << "the picture stays";

    std::printf("walk took %.1f s\n", double(::GetTickCount() - started) / 1000.0);
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, PlayerWalk, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Openbox" : "NoWindowManager";
                         });
