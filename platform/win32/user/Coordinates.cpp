/*
 * Converts points between client and screen coordinates and finds the window under a point. The
 * public functions take the state's lock, and the helpers below them expect it to be held already.
 * WindowFromPoint descends through the tree in screen coordinates, while ChildWindowFromPointEx
 * looks at one level only, in the parent's client coordinates. Both take the first fitting window
 * in list order.
 */
#include "win32/user/Coordinates.h"

#include "win32/user/UserState.h"
#include "win32/user/Window.h"
#include "win32/user/WindowTree.h"

using namespace korvelin::user;

namespace {

// Screen offset of a window's client area; the desktop (or null) is at (0, 0).
bool originOf(HWND hwnd, POINT& o)
{
    State& s = GetState();
    if (!hwnd || hwnd == s.desktop) {
        o = POINT{0, 0};
        return true;
    }
    Window* w = FindWindowLocked(hwnd);
    // An unknown window leaves o unset, so callers must check the result before using it.
    if (!w) return false;
    o = ClientOriginLocked(w);
    return true;
}

}  // namespace

BOOL ClientToScreen(HWND hwnd, LPPOINT p)
{
    State& s = GetState();
    std::lock_guard<std::mutex> g(s.lock);
    POINT o;
    // A null window is refused here, although originOf and MapWindowPoints take null as the
    // screen. With a client origin of (100, 50), the point (5, 5) becomes (105, 55).
    if (!p || !hwnd || !originOf(hwnd, o)) return FALSE;
    p->x += o.x;
    p->y += o.y;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT p)
{
    State& s = GetState();
    std::lock_guard<std::mutex> g(s.lock);
    POINT o;
    if (!p || !hwnd || !originOf(hwnd, o)) return FALSE;
    p->x -= o.x;
    p->y -= o.y;
    return TRUE;
}

int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count)
{
    State& s = GetState();
    std::lock_guard<std::mutex> g(s.lock);
    POINT a, b;
    // Both origins are found before any point is touched, so a failure leaves the array unchanged.
    if (!originOf(from, a) || !originOf(to, b)) return 0;
    // From an origin of (100, 50) to one of (30, 20) the shift is (70, 30), and the point (1, 2)
    // becomes (71, 32).
    LONG dx = a.x - b.x, dy = a.y - b.y;
    // A null array skips the loop, and the call still answers the shift.
    for (UINT i = 0; points && i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    // The shift (70, 30) is packed as 0x001E0046, x in the low word. Each part keeps only 16 bits,
    // and 0 can mean failure or equal origins.
    return static_cast<int>(MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy)));
}

namespace {

// The deepest child of `hwnd` (a visible window containing the point) that takes the point.
HWND deepest(HWND hwnd, POINT screen, const std::vector<HWND>& skip)
{
    Window* w = FindWindowLocked(hwnd);
    RECT c = ScreenClientRectLocked(w);
    // A point on the frame, outside the client area, belongs to this window, so its children are
    // not searched. Right and bottom edges lie outside.
    if (screen.x < c.left || screen.x >= c.right || screen.y < c.top || screen.y >= c.bottom) return hwnd;
    for (HWND ch : w->children) {
        Window* cw = FindWindowLocked(ch);
        if (!cw || !(cw->style & WS_VISIBLE)) continue;
        RECT r = ScreenWindowRectLocked(cw);
        if (screen.x < r.left || screen.x >= r.right || screen.y < r.top || screen.y >= r.bottom) continue;
        // Disabled children leave the point to their parent; transparent ones to siblings below.
        if (cw->style & WS_DISABLED) return hwnd;
        if ((cw->exStyle & WS_EX_TRANSPARENT) || std::find(skip.begin(), skip.end(), ch) != skip.end()) continue;
        // The search commits to this child: siblings further down the list are not tried, even if
        // nothing inside the child takes the point.
        return deepest(ch, screen, skip);
    }
    return hwnd;
}

}  // namespace

namespace korvelin::user {

HWND WindowFromPointLocked(POINT p, const std::vector<HWND>& skip)
{
    State& s = GetState();
    for (HWND h : s.topLevel) {
        Window* w = FindWindowLocked(h);
        // Disabled top-level windows are not passed over; only disabled children give up the
        // point.
        if (!w || !(w->style & WS_VISIBLE) || (w->exStyle & WS_EX_TRANSPARENT)) continue;
        if (std::find(skip.begin(), skip.end(), h) != skip.end()) continue;
        RECT r = ScreenWindowRectLocked(w);
        if (p.x < r.left || p.x >= r.right || p.y < r.top || p.y >= r.bottom) continue;
        // The skip list goes along, so it can exclude children as well as top-level windows.
        return deepest(h, p, skip);
    }
    return nullptr;
}

}  // namespace korvelin::user

HWND WindowFromPoint(POINT p)
{
    State& s = GetState();
    std::lock_guard<std::mutex> g(s.lock);
    return WindowFromPointLocked(p);
}

HWND ChildWindowFromPointEx(HWND parent, POINT p, UINT flags)
{
    State& s = GetState();
    std::lock_guard<std::mutex> g(s.lock);
    Window* w = FindWindowLocked(parent);
    if (!w) return nullptr;
    // The point is relative to the parent's client area, so the rectangle is moved to (0, 0). The
    // desktop uses its window rectangle instead, and its children are the top-level windows.
    RECT client{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
    if (parent == s.desktop) client = w->window;
    if (p.x < client.left || p.x >= client.right || p.y < client.top || p.y >= client.bottom) return nullptr;
    const std::vector<HWND>& list = parent == s.desktop ? s.topLevel : w->children;
    for (HWND ch : list) {
        Window* cw = FindWindowLocked(ch);
        if (!cw) continue;
        // Each flag filters by itself; with CWP_ALL even hidden and disabled children are found.
        if ((flags & CWP_SKIPINVISIBLE) && !(cw->style & WS_VISIBLE)) continue;
        if ((flags & CWP_SKIPDISABLED) && (cw->style & WS_DISABLED)) continue;
        if ((flags & CWP_SKIPTRANSPARENT) && (cw->exStyle & WS_EX_TRANSPARENT)) continue;
        const RECT& r = cw->window;
        if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) return ch;
    }
    // Inside the client area but on no accepted child the answer is the parent; a point outside it
    // has already given null.
    return parent;
}

HWND ChildWindowFromPoint(HWND parent, POINT p) { return ChildWindowFromPointEx(parent, p, CWP_ALL); }
HWND RealChildWindowFromPoint(HWND parent, POINT p) { return ChildWindowFromPointEx(parent, p, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT); }
