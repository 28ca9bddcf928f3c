#include "win32/backend/x11/X11Backend.h"

#include "win32/backend/x11/ClipboardSelection.h"
#include "win32/backend/x11/CursorShapes.h"
#include "win32/backend/x11/KeyMapping.h"
#include "win32/backend/x11/PixelUpload.h"
#include "win32/backend/x11/RandrMonitors.h"
#include "win32/backend/x11/WindowManagerHints.h"
#include "win32/gdi/SurfaceDC.h"
#include "win32/kernel/LastError.h"
#include "win32/kernel/Threads.h"
#include "win32/user/Focus.h"
#include "win32/user/Input.h"
#include "win32/user/MessageQueue.h"
#include "win32/user/Painting.h"
#include "win32/user/UserState.h"
#include "win32/user/Window.h"
#include "win32/user/WindowClass.h"
#include "win32/user/WindowPos.h"
#include "win32/user/WindowTree.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <cairo.h>

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <cstring>
#include <map>
#include <optional>

namespace korvelin::x11 {

namespace {

// X errors come asynchronously for requests on windows that went away meanwhile (and for focus
// requests on windows a window manager has not mapped yet); none of them is fatal here.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

constexpr long kTopLevelEvents = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask |
                                 LeaveWindowMask | KeyPressMask | KeyReleaseMask | KeymapStateMask | StructureNotifyMask |
                                 FocusChangeMask | PropertyChangeMask;
// Children leave input to their top-level window: X passes it up with root coordinates.
constexpr long kChildEvents = ExposureMask;

constexpr int kWheelDelta = 120;

RECT deflate(const RECT& r, const RECT& by) { return RECT{r.left + by.left, r.top + by.top, r.right - by.right, r.bottom - by.bottom}; }

bool sameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

struct X11Backend::Box {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Box&) const = default;
};

struct X11Backend::Win {
    HWND hwnd = nullptr;
    Window xid = 0;
    HWND parent = nullptr;   // the window layer's parent; null for top-level windows
    bool popup = false;      // override-redirect
    bool decorated = false;  // caption and frame drawn by the window manager
    RECT insets{};           // the part of the window rectangle outside the X window
    Box placed;              // relative to the X parent, as last asked for or reported
    unsigned long configureSerial = 0;
    bool mapped = false;
    bool iconic = false;
    bool reparented = false;  // inside a window manager's frame
    bool native = false;
    bool synced = false;
    std::string title;
    bool titled = false;
    cairo_surface_t* surface = nullptr;  // top-level windows
    bool topLevel() const { return parent == nullptr; }
};

struct X11Backend::Facts {
    HWND hwnd = nullptr;
    bool exists = false;
    DWORD style = 0, exStyle = 0;
    HWND parent = nullptr, owner = nullptr;  // owner: a top-level window
    bool ownerDisabled = false;
    RECT screen{};
    std::string text;
    bool active = false;
};

struct X11Backend::Pending {
    std::optional<RECT> geometry;
    int activate = 0;  // 1 activate, -1 deactivate
    int show = -1;     // a ShowWindow command
    bool woken = false;
};

struct X11Backend::Action {
    enum Kind { Move, Button, Wheel, Key, Repaint, Close, ScreenChanged } kind;
    int x = 0, y = 0;
    int button = 0;
    bool down = false;
    BYTE vk = 0;
    char ch = 0;
    HWND hwnd = nullptr;
};

namespace {

void classify(DWORD style, DWORD exStyle, bool topLevel, bool& popup, bool& decorated, RECT& insets)
{
    decorated = topLevel && (style & WS_CAPTION) == WS_CAPTION;
    popup = topLevel && !decorated && (style & WS_POPUP);
    // The window manager draws the caption and the frame; edges inside the frame stay ours.
    insets = decorated ? user::FrameInsets(style, exStyle & ~(WS_EX_CLIENTEDGE | WS_EX_STATICEDGE), false) : RECT{};
}

}  // namespace

// ---- Opening and closing -------------------------------------------------------------------

std::shared_ptr<X11Backend> X11Backend::Open(const char* displayName)
{
    XInitThreads();
    // A server busy with other connections now and then drops one during its setup; another
    // try gets through.
    Display* display = nullptr;
    for (int attempt = 0; attempt < 3 && !display; ++attempt) display = XOpenDisplay(displayName);
    if (!display) return nullptr;
    XSetErrorHandler(ignoreErrors);
    std::unique_ptr<X11Backend> made;
    try {
        made.reset(new X11Backend(display, DisplayString(display)));
    } catch (const std::bad_alloc&) {
        XCloseDisplay(display);  // the backend that would have closed it was not made
        throw;
    }
    return std::shared_ptr<X11Backend>(std::move(made));
}

X11Backend::X11Backend(Display* display, std::string displayName)
    : display_(display), displayName_(std::move(displayName)), hints_(std::make_unique<WindowManagerHints>(display))
{
    const int screen = DefaultScreen(display_);
    root_ = RootWindow(display_, screen);
    upload_ = std::make_unique<PixelUpload>(display_, DefaultVisual(display_, screen), DefaultDepth(display_, screen));
    cursors_ = std::make_unique<CursorShapes>(display_);

    XSetWindowAttributes a{};
    a.event_mask = PropertyChangeMask;
    helper_ = XCreateWindow(display_, root_, -10, -10, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent, CWEventMask, &a);
    clipboard_ = std::make_unique<ClipboardSelection>(display_, helper_);

    XGCValues gv{};
    gv.graphics_exposures = False;
    drawGc_ = XCreateGC(display_, root_, GCGraphicsExposures, &gv);
    gv.subwindow_mode = IncludeInferiors;
    throughGc_ = XCreateGC(display_, root_, GCGraphicsExposures | GCSubwindowMode, &gv);

    // A window manager comes and goes with a root property; the screen size with RandR events.
    XSelectInput(display_, root_, PropertyChangeMask);
    int errorBase = 0;
    if (XRRQueryExtension(display_, &randrEvent_, &errorBase)) XRRSelectInput(display_, root_, RRScreenChangeNotifyMask);
    else randrEvent_ = -1;
    // Held keys repeat as presses alone, as on Windows.
    XkbSetDetectableAutoRepeat(display_, True, nullptr);

    // GetMessage waits on one descriptor: the connection, and a wake-up for events that our
    // own round trips read into the queue while nobody was waiting.
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = ConnectionNumber(display_);
    epoll_ctl(epoll_, EPOLL_CTL_ADD, ConnectionNumber(display_), &ev);
    ev.data.fd = wake_;
    epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &ev);
    XFlush(display_);
}

X11Backend::~X11Backend()
{
    for (auto& [h, w] : windows_)
        if (w->surface) cairo_surface_destroy(w->surface);
    // Destroying the top-level windows takes their children along.
    for (auto& [h, w] : windows_)
        if (w->topLevel()) XDestroyWindow(display_, w->xid);
    clipboard_.reset();
    cursors_.reset();
    XFreeGC(display_, drawGc_);
    XFreeGC(display_, throughGc_);
    XDestroyWindow(display_, helper_);
    XCloseDisplay(display_);
    close(epoll_);
    close(wake_);
}

std::shared_ptr<X11Backend> Install(const char* displayName)
{
    std::shared_ptr<X11Backend> backend;
    try {
        backend = X11Backend::Open(displayName);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return backend && user::SetBackend(backend) ? backend : nullptr;
}

void X11Backend::finishLocked()
{
    XFlush(display_);
    // Round trips may have read events that no poll() will announce any more.
    if (XEventsQueued(display_, QueuedAlready) > 0) {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(wake_, &one, sizeof one);
    }
}

// ---- What the window layer says about a window -------------------------------------------

X11Backend::Facts X11Backend::factsOf(HWND hwnd, bool withText)
{
    Facts f;
    f.hwnd = hwnd;
    if (!IsWindow(hwnd)) return f;
    f.exists = true;
    f.style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
    f.exStyle = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_EXSTYLE));
    HWND parent = GetAncestor(hwnd, GA_PARENT);
    f.parent = parent && parent != GetDesktopWindow() ? parent : nullptr;
    // A window owned by a child window belongs to that child's top-level window.
    HWND owner = f.parent ? nullptr : GetWindow(hwnd, GW_OWNER);
    f.owner = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
    f.ownerDisabled = f.owner && !IsWindowEnabled(f.owner);
    GetWindowRect(hwnd, &f.screen);
    f.active = GetForegroundWindow() == hwnd;
    if (withText && !f.parent) {
        int n = GetWindowTextLengthA(hwnd);
        std::string text(static_cast<size_t>(std::max(n, 0)) + 1, '\0');
        text.resize(static_cast<size_t>(std::max(0, GetWindowTextA(hwnd, text.data(), static_cast<int>(text.size())))));
        f.text = std::move(text);
    }
    return f;
}

X11Backend::Win* X11Backend::find(HWND hwnd)
{
    auto it = windows_.find(hwnd);
    return it == windows_.end() ? nullptr : it->second.get();
}

void X11Backend::WindowCreated(HWND hwnd)
{
    Facts f = factsOf(hwnd, true);
    if (!f.exists) return;
    std::lock_guard<std::mutex> g(lock_);
    if (!find(hwnd)) createLocked(f);
    finishLocked();
}

void X11Backend::WindowChanged(HWND hwnd, UINT changes)
{
    Facts f = factsOf(hwnd, (changes & user::kChangedText) != 0);
    if (!f.exists) return;
    char className[16] = {};
    const bool menu = GetClassNameA(hwnd, className, sizeof className) && std::strcmp(className, user::kMenuClass) == 0;
    std::lock_guard<std::mutex> g(lock_);
    if (Win* w = find(hwnd)) applyLocked(*w, f, changes);
    else createLocked(f);
    if (menu) menuGrabLocked(hwnd, find(hwnd));
    finishLocked();
}

void X11Backend::menuGrabLocked(HWND hwnd, const Win* w)
{
    if (w && w->mapped && !menuGrab_) {
        // Events over the program's own windows go to them as before; all others come here, where
        // the menu sees a click outside itself.
        if (XGrabPointer(display_, w->xid, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                         GrabModeAsync, GrabModeAsync, None, None, CurrentTime) == GrabSuccess)
            menuGrab_ = hwnd;
    } else if (menuGrab_ == hwnd && (!w || !w->mapped)) {
        XUngrabPointer(display_, CurrentTime);
        menuGrab_ = nullptr;
    }
}

void X11Backend::WindowDestroyed(HWND hwnd)
{
    std::lock_guard<std::mutex> g(lock_);
    if (menuGrab_ == hwnd) menuGrabLocked(hwnd, nullptr);
    auto it = windows_.find(hwnd);
    if (it != windows_.end()) {
        Win& w = *it->second;
        if (w.surface) cairo_surface_destroy(w.surface);
        // Children destroyed with an X parent before are gone already; the error is ignored.
        XDestroyWindow(display_, w.xid);
        byX_.erase(w.xid);
        windows_.erase(it);
    }
    pending_.erase(hwnd);
    finishLocked();
}

// ---- X windows -----------------------------------------------------------------------------

POINT X11Backend::xOriginLocked(HWND hwnd)
{
    RECT r{};
    GetWindowRect(hwnd, &r);
    Win* w = find(hwnd);
    return w ? POINT{r.left + w->insets.left, r.top + w->insets.top} : POINT{r.left, r.top};
}

X11Backend::Box X11Backend::boxLocked(const Win& w, const Facts& f)
{
    RECT inner = deflate(f.screen, w.insets);
    POINT o{inner.left, inner.top};
    if (w.parent) {
        POINT po = xOriginLocked(w.parent);
        o.x -= po.x;
        o.y -= po.y;
    }
    return Box{o.x, o.y, std::max<int>(1, inner.right - inner.left), std::max<int>(1, inner.bottom - inner.top)};
}

void X11Backend::createLocked(const Facts& f)
{
    Window xparent = root_;
    if (f.parent) {
        Win* p = find(f.parent);
        // A parent made before this backend came gets its X window first.
        if (!p) {
            Facts pf = factsOf(f.parent, false);
            if (pf.exists) createLocked(pf);
            p = find(f.parent);
        }
        if (p) xparent = p->xid;
    }
    auto owned = std::make_unique<Win>();
    Win& w = *owned;
    w.hwnd = f.hwnd;
    w.parent = f.parent;
    classify(f.style, f.exStyle, w.topLevel(), w.popup, w.decorated, w.insets);
    Box box = boxLocked(w, f);

    XSetWindowAttributes a{};
    a.background_pixmap = None;  // never cleared by the server: Expose is answered from the surface
    a.bit_gravity = NorthWestGravity;
    a.event_mask = w.topLevel() ? kTopLevelEvents : kChildEvents;
    a.override_redirect = w.popup ? True : False;
    a.cursor = cursor_;
    unsigned long mask = CWBackPixmap | CWBitGravity | CWEventMask | CWOverrideRedirect | (w.topLevel() && cursor_ ? CWCursor : 0);
    w.xid = XCreateWindow(display_, xparent, box.x, box.y, static_cast<unsigned>(box.w), static_cast<unsigned>(box.h), 0,
                          CopyFromParent, InputOutput, CopyFromParent, mask, &a);
    w.placed = box;
    byX_[w.xid] = f.hwnd;
    windows_[f.hwnd] = std::move(owned);
    if (w.topLevel()) {
        setTopLevelPropertiesLocked(w, f);
        setTitleLocked(w, f.text);
        if (!w.popup) setSizeHintsLocked(w, f);
    } else {
        restackChildrenLocked(f.parent);
    }
    applyLocked(w, f, user::kChangedVisibility | user::kChangedActivation);
}

void X11Backend::applyLocked(Win& w, const Facts& f, UINT changes)
{
    const int screen = DefaultScreen(display_);
    const bool wasTopLevel = w.topLevel();
    const bool wasPopup = w.popup;
    const RECT oldInsets = w.insets;
    const bool reparent = f.parent != w.parent;
    Window xparent = root_;
    if (f.parent) {
        if (Win* p = find(f.parent)) xparent = p->xid;
    }
    w.parent = f.parent;
    classify(f.style, f.exStyle, w.topLevel(), w.popup, w.decorated, w.insets);

    // Override-redirect takes effect when a window is mapped.
    if (w.popup != wasPopup || w.topLevel() != wasTopLevel) {
        if (w.mapped) {
            XUnmapWindow(display_, w.xid);
            w.mapped = false;
        }
        XSetWindowAttributes a{};
        a.override_redirect = w.popup ? True : False;
        XChangeWindowAttributes(display_, w.xid, CWOverrideRedirect, &a);
    }
    Box box = boxLocked(w, f);
    if (reparent) {
        XReparentWindow(display_, w.xid, xparent, box.x, box.y);
        w.placed.x = box.x;
        w.placed.y = box.y;
        w.reparented = false;
        XSelectInput(display_, w.xid, w.topLevel() ? kTopLevelEvents : kChildEvents);
        // Children show their top-level window's cursor and draw on its surface.
        if (w.topLevel()) {
            if (cursor_) XDefineCursor(display_, w.xid, cursor_);
        } else {
            XUndefineCursor(display_, w.xid);
            if (w.surface) cairo_surface_destroy(w.surface);
            w.surface = nullptr;
            restackChildrenLocked(w.parent);
        }
    }
    if (w.topLevel() && (reparent || (changes & user::kChangedStyle))) setTopLevelPropertiesLocked(w, f);
    if (!(box == w.placed)) {
        w.configureSerial = NextRequest(display_);
        XMoveResizeWindow(display_, w.xid, box.x, box.y, static_cast<unsigned>(box.w), static_cast<unsigned>(box.h));
        w.placed = box;
        if (w.topLevel() && !w.popup) setSizeHintsLocked(w, f);
    }
    if (!sameRect(oldInsets, w.insets)) placeChildrenLocked(w);

    // Visibility; a minimised top-level window is iconified, and a window without area unmapped.
    RECT inner = deflate(f.screen, w.insets);
    bool empty = inner.right <= inner.left || inner.bottom <= inner.top;
    bool want = (f.style & WS_VISIBLE) && !empty;
    bool managed = w.topLevel() && !w.popup;
    bool iconic = want && managed && (f.style & WS_MINIMIZE);
    if (want && !w.mapped) {
        if (managed) {
            // Modality is known only now: a modal loop disables the owner after creating the window.
            setTopLevelPropertiesLocked(w, f);
            hints_->SetInitialState(w.xid, iconic);
        }
        if (w.popup) XMapRaised(display_, w.xid);
        else XMapWindow(display_, w.xid);
        w.mapped = true;
        w.iconic = iconic;
    } else if (want && w.mapped && iconic != w.iconic) {
        if (iconic) XIconifyWindow(display_, w.xid, screen);
        else XMapWindow(display_, w.xid);
        w.iconic = iconic;
    } else if (!want && w.mapped) {
        if (managed) XWithdrawWindow(display_, w.xid, screen);
        else XUnmapWindow(display_, w.xid);
        w.mapped = false;
        w.iconic = false;
    }

    if (changes & user::kChangedZOrder) {
        if (w.parent) restackChildrenLocked(w.parent);
        else if (w.mapped && GetTopWindow(nullptr) == w.hwnd) XRaiseWindow(display_, w.xid);
    }
    if (w.topLevel() && (changes & user::kChangedText)) setTitleLocked(w, f.text);
    if (w.topLevel() && (changes & user::kChangedActivation) && f.active) focusLocked(w);
}

void X11Backend::placeChildrenLocked(const Win& parent)
{
    for (auto& [h, c] : windows_) {
        if (c->parent != parent.hwnd) continue;
        Facts cf;
        cf.hwnd = h;
        GetWindowRect(h, &cf.screen);
        Box box = boxLocked(*c, cf);
        if (box.x != c->placed.x || box.y != c->placed.y) {
            XMoveWindow(display_, c->xid, box.x, box.y);
            c->placed.x = box.x;
            c->placed.y = box.y;
        }
    }
}

void X11Backend::restackChildrenLocked(HWND parent)
{
    // The window layer lists children from the top; so does XRestackWindows.
    std::vector<Window> order;
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (Win* cw = find(c)) order.push_back(cw->xid);
    if (order.size() > 1) XRestackWindows(display_, order.data(), static_cast<int>(order.size()));
}

void X11Backend::setTopLevelPropertiesLocked(Win& w, const Facts& f)
{
    WindowManagerHints::Role role;
    role.popup = w.popup;
    role.decorated = w.decorated;
    role.resizable = (f.style & WS_THICKFRAME) != 0;
    role.minimizeBox = (f.style & WS_MINIMIZEBOX) != 0;
    role.maximizeBox = (f.style & WS_MAXIMIZEBOX) != 0;
    role.toolWindow = (f.exStyle & WS_EX_TOOLWINDOW) != 0;
    role.noActivate = (f.exStyle & WS_EX_NOACTIVATE) != 0;
    role.topmost = (f.exStyle & WS_EX_TOPMOST) != 0;
    Win* owner = f.owner ? find(f.owner) : nullptr;
    role.owner = owner ? owner->xid : 0;
    // As on Windows, a window whose owner is disabled while it is enabled is modal to it.
    role.modal = f.ownerDisabled && !(f.style & WS_DISABLED);
    hints_->Describe(w.xid, role, w.mapped);
}

void X11Backend::setTitleLocked(Win& w, const std::string& ansi)
{
    if (w.titled && w.title == ansi) return;
    w.title = ansi;
    w.titled = true;
    hints_->SetTitle(w.xid, ansi);
}

void X11Backend::setSizeHintsLocked(Win& w, const Facts& f)
{
    hints_->SetGeometry(w.xid, w.placed.x, w.placed.y, w.placed.w, w.placed.h, (f.style & WS_THICKFRAME) != 0);
}

void X11Backend::focusLocked(Win& w)
{
    if (!w.mapped || w.iconic) return;
    // Managed windows ask the window manager, which may also raise them.
    if (!w.popup && hints_->ManagerRunning()) {
        hints_->RequestActivation(w.xid, lastTime_);
        return;
    }
    focusSerial_ = NextRequest(display_);
    XSetInputFocus(display_, w.xid, RevertToParent, CurrentTime);
}

// ---- Pixels --------------------------------------------------------------------------------

user::SurfaceInfo X11Backend::GetSurface(HWND window)
{
    HWND top = GetAncestor(window, GA_ROOT);
    RECT r;
    if (!top || !GetWindowRect(top, &r)) return {};
    int width = std::max<LONG>(1, r.right - r.left), height = std::max<LONG>(1, r.bottom - r.top);
    std::lock_guard<std::mutex> g(lock_);
    Win* t = find(top);
    if (!t) return {};
    if (t->surface && (cairo_image_surface_get_width(t->surface) != width || cairo_image_surface_get_height(t->surface) != height)) {
        cairo_surface_destroy(t->surface);
        t->surface = nullptr;
    }
    if (!t->surface) {
        // A surface that memory ran short for is not kept: the window's next DC makes it.
        cairo_surface_t* made = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        if (cairo_surface_status(made) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(made);
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return {};
        }
        t->surface = made;
    }
    return user::SurfaceInfo{t->surface, top};
}

void X11Backend::Present(HWND base, const RECT& rect)
{
    std::lock_guard<std::mutex> g(lock_);
    Win* w = find(base);
    if (!w || !w->surface || w->native || !w->mapped) return;
    RECT xr{std::max<LONG>(0, rect.left - w->insets.left), std::max<LONG>(0, rect.top - w->insets.top),
            std::min<LONG>(w->placed.w, rect.right - w->insets.left), std::min<LONG>(w->placed.h, rect.bottom - w->insets.top)};
    if (xr.right > xr.left && xr.bottom > xr.top) putLocked(*w, *w, xr, true);
    finishLocked();
}

void X11Backend::putLocked(Win& target, Win& top, const RECT& xr, bool throughChildren)
{
    // Where the target's X window lies on the top-level window's surface.
    POINT origin{top.insets.left, top.insets.top};
    if (&target != &top) {
        POINT to = xOriginLocked(target.hwnd);
        RECT tr{};
        GetWindowRect(top.hwnd, &tr);
        origin = POINT{to.x - tr.left, to.y - tr.top};
    }
    Region clip = XCreateRegion();
    XRectangle whole{static_cast<short>(xr.left), static_cast<short>(xr.top), static_cast<unsigned short>(xr.right - xr.left),
                     static_cast<unsigned short>(xr.bottom - xr.top)};
    XUnionRectWithRegion(&whole, clip, clip);
    if (throughChildren) {
        // Windows drawn by another layer keep their pixels.
        POINT base = xOriginLocked(target.hwnd);
        for (auto& [h, n] : windows_) {
            if (!n->native || !n->mapped || n.get() == &target || GetAncestor(h, GA_ROOT) != top.hwnd) continue;
            RECT nr{};
            GetWindowRect(h, &nr);
            XRectangle hole{static_cast<short>(nr.left - base.x), static_cast<short>(nr.top - base.y),
                            static_cast<unsigned short>(nr.right - nr.left), static_cast<unsigned short>(nr.bottom - nr.top)};
            Region holeRegion = XCreateRegion();
            XUnionRectWithRegion(&hole, holeRegion, holeRegion);
            XSubtractRegion(clip, holeRegion, clip);
            XDestroyRegion(holeRegion);
        }
    }
    // Only the pixels that can land are sent: none when windows of another layer cover the whole
    // rectangle (a frame presented to such a window releases a DC of it each time).
    if (XEmptyRegion(clip)) {
        XDestroyRegion(clip);
        return;
    }
    XRectangle box{};
    XClipBox(clip, &box);
    GC gc = throughChildren ? throughGc_ : drawGc_;
    XSetRegion(display_, gc, clip);
    XDestroyRegion(clip);
    upload_->Put(target.xid, gc, top.surface, origin.x + box.x, origin.y + box.y, box.x, box.y, box.width, box.height);
}

uintptr_t X11Backend::NativeHandle(HWND window)
{
    std::lock_guard<std::mutex> g(lock_);
    Win* w = find(window);
    if (!w) return 0;
    w->native = true;
    if (!w->synced) {
        // The other layer talks to the server on its own connection: the window must exist
        // there before it is handed out.
        XSync(display_, False);
        w->synced = true;
    }
    finishLocked();
    return w->xid;
}

void* X11Backend::NativeDisplay()
{
    static std::mutex lock;
    static auto* connections = new std::map<std::string, Display*>;
    std::lock_guard<std::mutex> g(lock);
    Display*& d = (*connections)[displayName_];
    for (int attempt = 0; attempt < 3 && !d; ++attempt) d = XOpenDisplay(displayName_.c_str());
    return d;
}

unsigned long X11Backend::XWindowOf(HWND window)
{
    std::lock_guard<std::mutex> g(lock_);
    Win* w = find(window);
    XSync(display_, False);
    finishLocked();
    return w ? w->xid : 0;
}

void X11Backend::Sync()
{
    std::lock_guard<std::mutex> g(lock_);
    XSync(display_, False);
    finishLocked();
}

// ---- Monitors, cursor, clipboard, bell ------------------------------------------------------

std::vector<user::MonitorDesc> X11Backend::Monitors()
{
    // Asked each time: RandR announces new outputs, but not every change of its monitors.
    std::lock_guard<std::mutex> g(lock_);
    std::vector<user::MonitorDesc> monitors = QueryMonitors(display_, DefaultScreen(display_));
    finishLocked();
    return monitors;
}

void X11Backend::SetCursorShape(HCURSOR cursor, UINT systemId)
{
    std::lock_guard<std::mutex> g(lock_);
    Cursor c = cursors_->For(cursor, systemId);
    if (c == cursor_) return;
    cursor_ = c;
    // Children take their top-level window's cursor.
    for (auto& [h, w] : windows_)
        if (w->topLevel()) XDefineCursor(display_, w->xid, c);
    finishLocked();
}

bool X11Backend::WarpPointer(POINT screen)
{
    std::lock_guard<std::mutex> g(lock_);
    XWarpPointer(display_, None, root_, 0, 0, 0, 0, screen.x, screen.y);
    finishLocked();
    return true;
}

bool X11Backend::SetClipboardText(const std::string& utf8)
{
    std::lock_guard<std::mutex> g(lock_);
    bool ok = clipboard_->Own(utf8);
    finishLocked();
    return ok;
}

bool X11Backend::GetClipboardText(std::string& utf8)
{
    std::lock_guard<std::mutex> g(lock_);
    bool ok = clipboard_->Fetch(utf8);
    finishLocked();
    return ok;
}

void X11Backend::Beep()
{
    std::lock_guard<std::mutex> g(lock_);
    XBell(display_, 0);
    finishLocked();
}

// ---- Events --------------------------------------------------------------------------------

int X11Backend::EventDescriptor() { return epoll_; }

void X11Backend::DispatchEvents()
{
    std::vector<Action> actions;
    {
        std::lock_guard<std::mutex> g(lock_);
        uint64_t count;
        while (read(wake_, &count, sizeof count) > 0) {
        }
        while (XPending(display_)) {
            XEvent e;
            XNextEvent(display_, &e);
            handleLocked(e, actions);
        }
        if (focusCheck_) checkFocusLocked();
        finishLocked();
    }
    perform(actions);
    runPending();
}

void X11Backend::handleLocked(XEvent& e, std::vector<Action>& actions)
{
    if (clipboard_->Handle(e)) return;
    if (randrEvent_ >= 0 && e.type == randrEvent_ + RRScreenChangeNotify) {
        XRRUpdateConfiguration(&e);
        actions.push_back(Action{Action::ScreenChanged});
        return;
    }
    HWND hwnd = nullptr;
    if (auto it = byX_.find(e.xany.window); it != byX_.end()) hwnd = it->second;
    Win* w = hwnd ? find(hwnd) : nullptr;
    switch (e.type) {
    case Expose: {
        if (!w) break;
        if (w->native) {
            if (e.xexpose.count == 0) actions.push_back(Action{Action::Repaint, 0, 0, 0, false, 0, 0, hwnd});
            break;
        }
        Win* top = w->topLevel() ? w : find(GetAncestor(hwnd, GA_ROOT));
        if (!top || !top->surface) break;
        RECT xr{e.xexpose.x, e.xexpose.y, e.xexpose.x + e.xexpose.width, e.xexpose.y + e.xexpose.height};
        putLocked(*w, *top, xr, false);
        break;
    }
    case ButtonPress:
    case ButtonRelease: {
        lastTime_ = e.xbutton.time;
        bool down = e.type == ButtonPress;
        actions.push_back(Action{Action::Move, e.xbutton.x_root, e.xbutton.y_root});
        switch (e.xbutton.button) {
        case Button1: actions.push_back(Action{Action::Button, 0, 0, 0, down}); break;
        case Button2: actions.push_back(Action{Action::Button, 0, 0, 2, down}); break;
        case Button3: actions.push_back(Action{Action::Button, 0, 0, 1, down}); break;
        case Button4:
            if (down) actions.push_back(Action{Action::Wheel, kWheelDelta});
            break;
        case Button5:
            if (down) actions.push_back(Action{Action::Wheel, -kWheelDelta});
            break;
        default: break;
        }
        break;
    }
    case MotionNotify:
        lastTime_ = e.xmotion.time;
        actions.push_back(Action{Action::Move, e.xmotion.x_root, e.xmotion.y_root});
        break;
    case EnterNotify:
    case LeaveNotify:
        lastTime_ = e.xcrossing.time;
        // Leaving into a child is no leaving; leaving the window lets the window layer see
        // where the pointer went (possibly no window of ours).
        if (e.xcrossing.mode == NotifyNormal && e.xcrossing.detail != NotifyInferior)
            actions.push_back(Action{Action::Move, e.xcrossing.x_root, e.xcrossing.y_root});
        break;
    case KeyPress:
    case KeyRelease: {
        lastTime_ = e.xkey.time;
        KeyStroke k = TranslateKey(e.xkey);
        if (!k.vk && !k.ch) break;
        Action key{Action::Key};
        key.vk = k.vk;
        key.down = e.type == KeyPress;
        key.ch = k.ch;
        actions.push_back(key);
        break;
    }
    case FocusIn:
        if (!w || !w->topLevel() || e.xfocus.mode == NotifyGrab || e.xfocus.mode == NotifyUngrab ||
            e.xfocus.detail == NotifyPointer || e.xfocus.detail == NotifyPointerRoot || e.xfocus.detail == NotifyDetailNone)
            break;
        focusCheck_ = false;
        // Focus given before our own last focus request is history.
        if (e.xfocus.serial < focusSerial_) break;
        pending_[hwnd].activate = 1;
        break;
    case FocusOut:
        if (w && w->topLevel() && e.xfocus.mode != NotifyGrab && e.xfocus.mode != NotifyUngrab && e.xfocus.detail != NotifyInferior &&
            e.xfocus.detail != NotifyPointer)
            focusCheck_ = true;
        break;
    case ClientMessage: {
        if (!w) break;
        WindowManagerHints::Protocol protocol = hints_->ProtocolOf(e.xclient);
        if (protocol == WindowManagerHints::Protocol::Close) {
            actions.push_back(Action{Action::Close, 0, 0, 0, false, 0, 0, hwnd});
        } else if (protocol == WindowManagerHints::Protocol::TakeFocus) {
            // A window disabled under a modal dialog hands the focus on to the dialog.
            HWND target = hwnd;
            if (!IsWindowEnabled(hwnd)) {
                HWND popup = GetWindow(hwnd, GW_ENABLEDPOPUP);
                if (popup && popup != hwnd) target = popup;
            }
            Win* t = find(target);
            if (t && t->mapped) {
                focusSerial_ = NextRequest(display_);
                XSetInputFocus(display_, t->xid, RevertToParent, static_cast<Time>(e.xclient.data.l[1]));
            }
        }
        break;
    }
    case ConfigureNotify: {
        if (!w || !w->topLevel() || w->popup || e.xconfigure.window != w->xid) break;
        // Answers to sizes asked for before our last request are history.
        if (!e.xconfigure.send_event && e.xconfigure.serial < w->configureSerial) break;
        int x = e.xconfigure.x, y = e.xconfigure.y;
        if (!e.xconfigure.send_event && w->reparented) {
            Window child;
            XTranslateCoordinates(display_, w->xid, root_, 0, 0, &x, &y, &child);
        }
        Box now{x, y, e.xconfigure.width, e.xconfigure.height};
        if (now == w->placed) break;
        w->placed = now;
        RECT wr{x - w->insets.left, y - w->insets.top, x + now.w + w->insets.right, y + now.h + w->insets.bottom};
        RECT current{};
        GetWindowRect(hwnd, &current);
        if (!sameRect(wr, current)) pending_[hwnd].geometry = wr;
        break;
    }
    case ReparentNotify:
        if (w && e.xreparent.window == w->xid) w->reparented = e.xreparent.parent != root_;
        break;
    case PropertyNotify:
        if (hints_->IsManagerProperty(e.xproperty)) {
            hints_->ManagerMayHaveChanged();
        } else if (w && w->topLevel()) {
            // The window manager minimised or restored the window.
            long state = hints_->StateAfter(e.xproperty);
            if (state == IconicState && !w->iconic) {
                w->iconic = true;
                pending_[hwnd].show = SW_MINIMIZE;
            } else if (state == NormalState && w->iconic) {
                w->iconic = false;
                pending_[hwnd].show = SW_RESTORE;
            }
        }
        break;
    case KeymapNotify:
        // The keyboard as it is when the focus comes back: modifiers let go of while another
        // program had the focus are released here too, or every key would stay shifted or a
        // system key.
        for (BYTE vk : ModifiersUp(display_, e.xkeymap)) {
            if (!(GetAsyncKeyState(vk) & 0x8000)) continue;
            Action up{Action::Key};
            up.vk = vk;
            actions.push_back(up);
        }
        break;
    case MappingNotify:
        XRefreshKeyboardMapping(&e.xmapping);
        break;
    default: break;
    }
}

void X11Backend::checkFocusLocked()
{
    focusCheck_ = false;
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    if (focus != None && focus != PointerRoot && byX_.count(focus)) return;
    // The focus went to another program: no window of ours is active any more.
    HWND active = GetForegroundWindow();
    if (active) pending_[active].activate = -1;
}

void X11Backend::perform(const std::vector<Action>& actions)
{
    for (const Action& a : actions) {
        switch (a.kind) {
        case Action::Move: user::InjectMouseMove(a.x, a.y); break;
        case Action::Button: user::InjectMouseButton(a.button, a.down); break;
        case Action::Wheel: user::InjectMouseWheel(a.x); break;
        case Action::Key: user::InjectKey(a.vk, a.down, a.ch); break;
        case Action::Repaint: InvalidateRect(a.hwnd, nullptr, FALSE); break;
        case Action::Close:
            // Like the close button of a frame: nothing while a modal dialog disables the window.
            if (IsWindow(a.hwnd) && IsWindowEnabled(a.hwnd)) PostMessageA(a.hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
            break;
        case Action::ScreenChanged:
            for (const user::MonitorDesc& m : Monitors())
                if (m.primary) gdi::SetScreenSize(m.monitor.right - m.monitor.left, m.monitor.bottom - m.monitor.top);
            break;
        }
    }
}

void X11Backend::runPending()
{
    // Changes that send messages run on the window's own thread; others are woken to do them.
    const DWORD me = GetCurrentThreadId();
    std::vector<std::pair<HWND, Pending>> mine;
    std::vector<HWND> wake;
    {
        std::lock_guard<std::mutex> g(lock_);
        for (auto it = pending_.begin(); it != pending_.end();) {
            DWORD thread = GetWindowThreadProcessId(it->first, nullptr);
            if (thread == 0) {
                it = pending_.erase(it);
            } else if (thread == me) {
                mine.emplace_back(it->first, it->second);
                it = pending_.erase(it);
            } else {
                if (!it->second.woken) wake.push_back(it->first);
                it->second.woken = true;
                ++it;
            }
        }
    }
    for (HWND h : wake) PostMessageA(h, WM_NULL, 0, 0);
    for (auto& [h, p] : mine) {
        if (p.show >= 0) ShowWindow(h, p.show);
        if (p.geometry) {
            const RECT& r = *p.geometry;
            SetWindowPos(h, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
        }
        if (p.activate > 0) {
            HWND target = h;
            if (!IsWindowEnabled(h)) {
                HWND popup = GetWindow(h, GW_ENABLEDPOPUP);
                if (popup) target = popup;
            }
            if (IsWindowVisible(target) && GetForegroundWindow() != target) user::ActivateWindow(target, WA_ACTIVE);
        } else if (p.activate < 0 && GetForegroundWindow() == h) {
            user::ActivateWindow(nullptr, WA_INACTIVE);
        }
    }
}

}  // namespace korvelin::x11
