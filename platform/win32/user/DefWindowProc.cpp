/*
 * Gives the default answer to messages that a window procedure leaves alone: frame layout and hit
 * testing, painting and printing, text, cursor, activation, sizing and system commands. Handlers
 * that send messages or draw first copy what they need of the window into a Snapshot under the
 * state lock and then work without it, while plain fields such as the font and icons are read or
 * written in place under the lock. Several messages climb from child to parent through this same
 * function, and others are split into further messages that the window's own procedure sees first.
 */
#include "win32/user/DefWindowProc.h"

#include "win32/gdi/Clipping.h"
#include "win32/gdi/DeviceContext.h"
#include "win32/gdi/Region.h"
#include "win32/gdi/Shapes.h"
#include "win32/gdi/SystemColors.h"
#include "win32/user/ClassData.h"
#include "win32/user/Cursors.h"
#include "win32/user/Focus.h"
#include "win32/user/Input.h"
#include "win32/user/MessageQueue.h"
#include "win32/user/Painting.h"
#include "win32/user/ScrollBars.h"
#include "win32/user/SystemMetrics.h"
#include "win32/user/UserState.h"
#include "win32/user/Window.h"
#include "win32/user/WindowPos.h"
#include "win32/user/WindowTree.h"

using namespace korvelin::user;

namespace {

// A copy of the window's data that stays usable after the lock is released, even if a handler then
// destroys the window. The rectangles window and client share one origin, so their difference is
// the frame offset; the other two are in screen coordinates. Nothing but ok may be relied on while
// ok is false.
struct Snapshot {
    DWORD style = 0, exStyle = 0;
    HWND parent = nullptr;
    RECT window{}, client{}, screenWindow{}, screenClient{};
    bool hasMenu = false;
    HBRUSH background = nullptr;
    HCURSOR cursor = nullptr;
    bool ok = false;
};

Snapshot snapshot(HWND hwnd)
{
    Snapshot sn;
    State& s = GetState();
    std::lock_guard<std::mutex> g(s.lock);
    Window* w = FindWindowLocked(hwnd);
    if (!w) return sn;
    sn.style = w->style;
    sn.exStyle = w->exStyle;
    sn.parent = w->parent;
    sn.window = w->window;
    sn.client = w->client;
    sn.screenWindow = ScreenWindowRectLocked(w);
    sn.screenClient = ScreenClientRectLocked(w);
    // For a child window the menu argument of its creation carries the control id, so only a
    // window without a parent can count as having a menu.
    sn.hasMenu = !w->parent && w->menu;
    sn.background = w->cls->background;
    sn.cursor = w->cls->cursor;
    sn.ok = true;
    return sn;
}

// Takes the frame off a window rectangle and then the scroll bars off the right and bottom. With
// insets of 4 and a bar of 17, a window from 0 to 100 gets a client from 4 to 79. At a width of 10
// the right edge would be -11, so it is raised to 4 and the client is empty rather than inverted.
RECT ncClient(const RECT& window, const Snapshot& sn)
{
    RECT in = FrameInsets(sn.style, sn.exStyle, sn.hasMenu);
    RECT c{window.left + in.left, window.top + in.top, window.right - in.right, window.bottom - in.bottom};
    if (sn.style & WS_VSCROLL) c.right -= GetSystemMetrics(SM_CXVSCROLL);
    if (sn.style & WS_HSCROLL) c.bottom -= GetSystemMetrics(SM_CYHSCROLL);
    if (c.right < c.left) c.right = c.left;
    if (c.bottom < c.top) c.bottom = c.top;
    return c;
}

// Tests from the inside out, and the first match wins: client, scroll bars, sizing border,
// caption, and the plain border for what is left. Right and bottom edges are exclusive, so in a
// window from 0 to 100 the point 100 is already outside.
LRESULT hitTest(const Snapshot& sn, POINT p)
{
    const RECT& w = sn.screenWindow;
    if (p.x < w.left || p.x >= w.right || p.y < w.top || p.y >= w.bottom) return HTNOWHERE;
    const RECT& c = sn.screenClient;
    if (p.x >= c.left && p.x < c.right && p.y >= c.top && p.y < c.bottom) return HTCLIENT;
    // The bars lie directly outside the client rectangle, in the strip that ncClient took off. The
    // square where both bars meet belongs to neither.
    if ((sn.style & WS_VSCROLL) && p.x >= c.right && p.x < c.right + GetSystemMetrics(SM_CXVSCROLL) && p.y >= c.top && p.y < c.bottom)
        return HTVSCROLL;
    if ((sn.style & WS_HSCROLL) && p.y >= c.bottom && p.y < c.bottom + GetSystemMetrics(SM_CYHSCROLL) && p.x >= c.left && p.x < c.right)
        return HTHSCROLL;
    if (sn.style & WS_THICKFRAME) {
        int fx = GetSystemMetrics(SM_CXSIZEFRAME), fy = GetSystemMetrics(SM_CYSIZEFRAME);
        bool left = p.x < w.left + fx, right = p.x >= w.right - fx, top = p.y < w.top + fy, bottom = p.y >= w.bottom - fy;
        // Corners come before sides, as a point in a corner also meets the conditions of two
        // sides.
        if (top && left) return HTTOPLEFT;
        if (top && right) return HTTOPRIGHT;
        if (bottom && left) return HTBOTTOMLEFT;
        if (bottom && right) return HTBOTTOMRIGHT;
        if (left) return HTLEFT;
        if (right) return HTRIGHT;
        if (top) return HTTOP;
        if (bottom) return HTBOTTOM;
    }
    // WS_CAPTION is made of two style bits, one of them WS_BORDER, so the whole mask is compared;
    // a mere non-zero test would take any bordered window for one with a caption.
    if ((sn.style & WS_CAPTION) == WS_CAPTION && p.y < c.top) return HTCAPTION;
    return HTBORDER;
}

LRESULT printWindow(HWND hwnd, HDC dc, LPARAM flags);

// Collects the visible children under the lock and prints them after releasing it, because
// WM_PRINT runs their procedures, which may need the lock themselves. Expects the origin of the DC
// at the parent's client corner.
void printChildren(HWND hwnd, HDC dc, LPARAM flags)
{
    std::vector<std::pair<HWND, POINT>> children;
    {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        Window* w = FindWindowLocked(hwnd);
        if (!w) return;
        // Bottom of the z-order first, so that upper windows end on top.
        for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
            Window* c = FindWindowLocked(*it);
            if (c && (c->style & WS_VISIBLE)) children.push_back({*it, POINT{c->window.left, c->window.top}});
        }
    }
    for (auto& [child, pos] : children) {
        POINT old;
        int saved = SaveDC(dc);
        // Moves the origin to the child's corner and clips to its size, so that it cannot draw
        // over its siblings. SaveDC and RestoreDC undo both before the next child.
        OffsetViewportOrgEx(dc, pos.x, pos.y, &old);
        RECT r;
        GetWindowRect(child, &r);
        IntersectClipRect(dc, 0, 0, r.right - r.left, r.bottom - r.top);
        // The child prints itself completely, whatever parts were asked of the parent.
        // PRF_CHECKVISIBLE is dropped because IsWindowVisible also looks at the ancestors, and the
        // children of a hidden parent would then be left out.
        SendMessageA(child, WM_PRINT, reinterpret_cast<WPARAM>(dc), (flags | PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND | PRF_CHILDREN) & ~PRF_CHECKVISIBLE);
        RestoreDC(dc, saved);
    }
}

// Prints the parts asked for from back to front: frame, background, client, children. The origin
// of the DC starts at the window's corner if the frame is wanted, otherwise at the client's
// corner.
LRESULT printWindow(HWND hwnd, HDC dc, LPARAM flags)
{
    Snapshot sn = snapshot(hwnd);
    if (!sn.ok) return 0;
    if ((flags & PRF_CHECKVISIBLE) && !IsWindowVisible(hwnd)) return 0;
    int saved = SaveDC(dc);
    if (flags & PRF_NONCLIENT) {
        PaintFrame(hwnd, dc);
        // After the frame the origin moves to the client area: with the window at 10 and its
        // client at 14 it shifts by 4.
        OffsetViewportOrgEx(dc, sn.client.left - sn.window.left, sn.client.top - sn.window.top, nullptr);
    }
    IntersectClipRect(dc, 0, 0, sn.client.right - sn.client.left, sn.client.bottom - sn.client.top);
    if (flags & PRF_ERASEBKGND) SendMessageA(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    // PRF_CHILDREN is taken out because the children are printed in the next step; the default
    // WM_PRINTCLIENT would print them a first time.
    if (flags & PRF_CLIENT) SendMessageA(hwnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), flags & ~PRF_CHILDREN);
    if (flags & PRF_CHILDREN) printChildren(hwnd, dc, flags);
    RestoreDC(dc, saved);
    return 0;
}

void setText(HWND hwnd, LPCSTR text)
{
    {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        Window* w = FindWindowLocked(hwnd);
        if (!w) {
            // A handle that FindWindowLocked does not answer may still be in the map, and its text
            // is set all the same.
            auto it = s.windows.find(reinterpret_cast<uintptr_t>(hwnd));
            if (it == s.windows.end()) return;
            w = it->second.get();
        }
        w->text = text ? text : "";
        // Only a window with a caption needs its frame painted again. The flag is set before the
        // queue is woken, so the woken thread finds it.
        if ((w->style & WS_CAPTION) == WS_CAPTION) w->ncPaint = true;
        if (w->queue) Wake(*w->queue);
    }
    NotifyBackend(hwnd, kChangedText);
}

}  // namespace

// No message may be sent from here with the state lock held: it is a plain mutex, and a handler on
// the same thread that takes a snapshot would wait for itself.
LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_NCCREATE: {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
        // An integer resource name is not a pointer to text and must not be copied. TRUE lets the
        // creation go on.
        if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) setText(hwnd, cs->lpszName);
        return TRUE;
    }
    case WM_NCCALCSIZE: {
        Snapshot sn = snapshot(hwnd);
        if (!sn.ok || !lParam) return 0;
        // With wParam set, lParam points to NCCALCSIZE_PARAMS and its first rectangle is the
        // proposed window; otherwise it points to a single RECT. Either is replaced in place by
        // the client rectangle.
        RECT* r = wParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0] : reinterpret_cast<RECT*>(lParam);
        *r = ncClient(*r, sn);
        return 0;
    }
    case WM_NCHITTEST: {
        Snapshot sn = snapshot(hwnd);
        if (!sn.ok) return HTNOWHERE;
        return hitTest(sn, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    }
    case WM_NCPAINT: {
        Snapshot sn = snapshot(hwnd);
        // Where window and client are the same there is no frame to paint.
        if (!sn.ok || std::memcmp(&sn.window, &sn.client, sizeof(RECT)) == 0) return 0;
        HDC dc = GetWindowDC(hwnd);
        if (!dc) return 0;
        // The window DC covers the client area too, so that area is cut out, in coordinates
        // relative to the window's corner, before the frame is drawn.
        ExcludeClipRect(dc, sn.client.left - sn.window.left, sn.client.top - sn.window.top, sn.client.right - sn.window.left,
                        sn.client.bottom - sn.window.top);
        PaintFrame(hwnd, dc);
        ReleaseDC(hwnd, dc);
        return 0;
    }
    case WM_NCLBUTTONDOWN:
        if (wParam == static_cast<WPARAM>(HTVSCROLL) || wParam == static_cast<WPARAM>(HTHSCROLL))
            TrackWindowScrollBar(hwnd, wParam == static_cast<WPARAM>(HTVSCROLL) ? SB_VERT : SB_HORZ,
                                 POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case WM_NCACTIVATE: {
        Snapshot sn = snapshot(hwnd);
        if (sn.ok && (sn.style & WS_CAPTION) == WS_CAPTION) RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_NOCHILDREN);
        return TRUE;
    }
    case WM_ACTIVATE:
        // The high word is set for a minimized window, which takes no focus. Focus that already
        // lies in this window or in a child stays where it is.
        if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam)) {
            HWND focus = GetFocus();
            if (!focus || (focus != hwnd && !IsChild(hwnd, focus))) SetFocus(hwnd);
        }
        return 0;
    case WM_MOUSEACTIVATE: {
        Snapshot sn = snapshot(hwnd);
        if (sn.ok && (sn.style & WS_CHILD) && sn.parent) {
            // The parent is asked first, and a non-zero answer from it stands; since its default
            // does the same, the question climbs to the outermost parent.
            LRESULT r = SendMessageA(sn.parent, WM_MOUSEACTIVATE, wParam, lParam);
            if (r) return r;
        }
        return MA_ACTIVATE;
    }
    case WM_SETCURSOR: {
        Snapshot sn = snapshot(hwnd);
        if (!sn.ok) return FALSE;
        if ((sn.style & WS_CHILD) && sn.parent && SendMessageA(sn.parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
        // Hit codes can be negative: HTERROR is -2 but arrives in the low word as 65534, and the
        // cast to short brings the sign back.
        int hit = static_cast<short>(LOWORD(lParam));
        if (hit == HTCLIENT) {
            if (sn.cursor) {
                SetCursor(sn.cursor);
                return TRUE;
            }
            return FALSE;
        }
        if (hit == HTERROR) {
            UINT mouse = HIWORD(lParam);
            if (mouse == WM_LBUTTONDOWN || mouse == WM_RBUTTONDOWN || mouse == WM_MBUTTONDOWN) MessageBeep(0);
            return FALSE;
        }
        LPCSTR shape = IDC_ARROW;
        // Opposite edges and opposite corners share a shape; the caption, scroll bars and plain
        // border keep the arrow.
        if (hit == HTLEFT || hit == HTRIGHT) shape = IDC_SIZEWE;
        else if (hit == HTTOP || hit == HTBOTTOM) shape = IDC_SIZENS;
        else if (hit == HTTOPLEFT || hit == HTBOTTOMRIGHT) shape = IDC_SIZENWSE;
        else if (hit == HTTOPRIGHT || hit == HTBOTTOMLEFT) shape = IDC_SIZENESW;
        SetCursor(LoadCursorA(nullptr, shape));
        return TRUE;
    }
    case WM_ERASEBKGND: {
        Snapshot sn = snapshot(hwnd);
        // 0 tells the sender that the background was not erased, 1 below that it was.
        if (!sn.ok || !sn.background) return 0;
        RECT r{0, 0, sn.client.right - sn.client.left, sn.client.bottom - sn.client.top};
        FillRect(reinterpret_cast<HDC>(wParam), &r, sn.background);
        return 1;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // Beginning and ending the paint validates the update region; without that WM_PAINT would
        // keep coming.
        if (BeginPaint(hwnd, &ps)) EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_PRINT: return printWindow(hwnd, reinterpret_cast<HDC>(wParam), lParam);
    case WM_PRINTCLIENT: {
        // Plain windows have no client drawing of their own; children are drawn on request.
        HDC dc = reinterpret_cast<HDC>(wParam);
        if (lParam & PRF_ERASEBKGND) SendMessageA(hwnd, WM_ERASEBKGND, wParam, 0);
        if (lParam & PRF_CHILDREN) printChildren(hwnd, dc, lParam);
        return 0;
    }
    case WM_SETTEXT:
        setText(hwnd, reinterpret_cast<LPCSTR>(lParam));
        return TRUE;
    case WM_GETTEXT: {
        auto* buf = reinterpret_cast<char*>(lParam);
        if (!buf || wParam == 0) return 0;
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        Window* w = FindWindowLocked(hwnd);
        if (!w) return 0;
        // wParam counts the terminator, so one byte is kept for it: a size of 5 turns "Window"
        // into "Wind" and answers 4. A size of 0 has been refused above, since 0 - 1 would wrap to
        // a huge value.
        size_t n = std::min(w->text.size(), static_cast<size_t>(wParam) - 1);
        std::memcpy(buf, w->text.data(), n);
        buf[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        Window* w = FindWindowLocked(hwnd);
        return w ? static_cast<LRESULT>(w->text.size()) : 0;
    }
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_WINDOWPOSCHANGING: {
        Snapshot sn = snapshot(hwnd);
        auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
        // Size limits hold only for a window that is not a child, is really being resized and is
        // neither minimized nor maximized. A popup is limited only if it has a sizing frame.
        if (sn.ok && wp && !(wp->flags & SWP_NOSIZE) && !(sn.style & WS_CHILD) && ((sn.style & WS_THICKFRAME) || !(sn.style & WS_POPUP)) &&
            !(sn.style & (WS_MINIMIZE | WS_MAXIMIZE))) {
            MINMAXINFO mmi{};
            mmi.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
            mmi.ptMaxTrackSize = POINT{GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
            mmi.ptMaxSize = POINT{GetSystemMetrics(SM_CXMAXIMIZED), GetSystemMetrics(SM_CYMAXIMIZED)};
            if (!(sn.style & WS_THICKFRAME)) mmi.ptMinTrackSize = POINT{0, 0};
            // The window can change the limits before they are applied; without a sizing frame the
            // minimum offered to it is 0.
            SendMessageA(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
            // std::clamp needs a lower bound no greater than the upper one, so a maximum below the
            // minimum is raised to it: with 200 and 100 the width becomes 200.
            wp->cx = std::clamp<int>(wp->cx, mmi.ptMinTrackSize.x, std::max(mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x));
            wp->cy = std::clamp<int>(wp->cy, mmi.ptMinTrackSize.y, std::max(mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y));
        }
        return 0;
    }
    case WM_WINDOWPOSCHANGED: {
        auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
        if (!wp) return 0;
        RECT client;
        DWORD style;
        {
            State& s = GetState();
            std::lock_guard<std::mutex> g(s.lock);
            Window* w = FindWindowLocked(hwnd);
            if (!w) return 0;
            client = w->client;
            style = w->style;
            // needSize is cleared in exactly the cases in which WM_SIZE goes out below, and before
            // it is sent, so a value set by the handler survives.
            if (!(wp->flags & SWP_NOSIZE) || (wp->flags & SWP_FRAMECHANGED)) w->needSize = false;
        }
        // WM_MOVE carries the client's corner, not the window's, and it comes before WM_SIZE.
        if (!(wp->flags & SWP_NOMOVE)) SendMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(client.left, client.top));
        // A changed frame can alter the client size while the outer size stays the same, so it
        // also brings a WM_SIZE.
        if (!(wp->flags & SWP_NOSIZE) || (wp->flags & SWP_FRAMECHANGED)) {
            WPARAM type = (style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : (style & WS_MINIMIZE) ? SIZE_MINIMIZED : SIZE_RESTORED;
            SendMessageA(hwnd, WM_SIZE, type, MAKELPARAM(client.right - client.left, client.bottom - client.top));
        }
        return 0;
    }
    case WM_SETREDRAW: {
        // Drawing is off while the visible style is cleared, without hiding the window.
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        Window* w = FindWindowLocked(hwnd);
        if (!w) return 0;
        if (wParam) w->style |= WS_VISIBLE;
        else w->style &= ~WS_VISIBLE;
        return 0;
    }
    case WM_SETFONT: {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        if (Window* w = FindWindowLocked(hwnd)) w->font = reinterpret_cast<HFONT>(wParam);
        return 0;
    }
    case WM_GETFONT: {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        Window* w = FindWindowLocked(hwnd);
        return w ? reinterpret_cast<LRESULT>(w->font) : 0;
    }
    case WM_SETICON: {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        Window* w = FindWindowLocked(hwnd);
        if (!w) return 0;
        // A reference, so that the old icon is read from and the new one written to the same slot.
        // Any wParam other than ICON_BIG means the small icon.
        HICON& slot = wParam == ICON_BIG ? w->iconBig : w->iconSmall;
        HICON old = slot;
        slot = reinterpret_cast<HICON>(lParam);
        return reinterpret_cast<LRESULT>(old);
    }
    case WM_GETICON: {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        Window* w = FindWindowLocked(hwnd);
        if (!w) return 0;
        return reinterpret_cast<LRESULT>(wParam == ICON_BIG ? w->iconBig : w->iconSmall);
    }
    case WM_CANCELMODE:
        if (GetCapture() == hwnd) ReleaseCapture();
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits of the command are reserved for the system and are masked off: 0xF063
        // becomes 0xF060, which is SC_CLOSE.
        switch (wParam & 0xFFF0) {
        // Goes through WM_CLOSE rather than destroying directly, so that the window's procedure
        // can refuse or ask first.
        case SC_CLOSE: SendMessageA(hwnd, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); break;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
        default: break;
        }
        return 0;
    case WM_SYSKEYDOWN:
        // Bit 29 says that Alt was down. The focus may be in a child, so the close command goes to
        // the root window; it is posted, so this key message is finished before the window closes.
        if (wParam == VK_F4 && (lParam & (1 << 29))) {
            HWND top = GetAncestor(hwnd, 2);
            PostMessageA(top, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        return 0;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORSCROLLBAR: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        // The control fills its background with this brush. It belongs to the system, and the
        // receiver must not delete it.
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetBkColor(dc, GetSysColor(COLOR_WINDOW));
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
    }
    case WM_MOUSEWHEEL:
    case WM_CONTEXTMENU:
    case WM_HELP: {
        // Children pass these on to their parents.
        Snapshot sn = snapshot(hwnd);
        // The parent's answer becomes the child's. The climb ends at a window without WS_CHILD,
        // which answers 0.
        if (sn.ok && (sn.style & WS_CHILD) && sn.parent) return SendMessageA(sn.parent, msg, msg == WM_CONTEXTMENU ? wParam : wParam, lParam);
        return 0;
    }
    default: return 0;
    }
}
