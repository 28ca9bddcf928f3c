/*
 * Runs a scroll bar control whose range, position and arrow state live in a per-window record. The
 * SBM_ messages change that record and may redraw from it, while mouse and key input is reported
 * to the parent as scroll messages. Input leaves the stored position alone: the bar's resting
 * place moves when someone sends a new position back, typically the parent while it handles the
 * scroll message. Painting reads the same record, so a change must be stored before the redraw
 * that shows it.
 */
#include "win32/controls/ScrollBar.h"

#include "win32/controls/ControlSupport.h"

namespace korvelin::controls {

namespace {

struct ScrollBarControl {
    user::ScrollBarState state;
    // The part drawn as held down. The tracking callback sets it, and Nowhere means none.
    user::ScrollPart pressed = user::ScrollPart::Nowhere;
};

bool vertical(HWND hwnd) { return (GetWindowLongA(hwnd, GWL_STYLE) & SBS_VERT) != 0; }

void paint(HWND hwnd, HDC dc, ScrollBarControl& s)
{
    RECT client;
    GetClientRect(hwnd, &client);
    HBRUSH track = ControlColors(hwnd, dc, WM_CTLCOLORSCROLLBAR);
    user::DrawScrollBar(dc, client, vertical(hwnd), s.state, IsWindowEnabled(hwnd) != FALSE, s.pressed, track);
}

void redraw(HWND hwnd, ScrollBarControl& s)
{
    // Drawing goes straight to a window DC instead of waiting for WM_PAINT, so a drag shows at
    // once. A hidden bar can skip it because WM_PAINT draws from the same state later.
    if (!IsWindowVisible(hwnd)) return;
    HDC dc = GetDC(hwnd);
    paint(hwnd, dc, s);
    ReleaseDC(hwnd, dc);
}

int apply(HWND hwnd, ScrollBarControl& s, const SCROLLINFO& info, bool draw)
{
    int pos = s.state.Apply(info);
    if (draw) redraw(hwnd, s);
    return pos;
}

void scroll(HWND hwnd, WORD code)
{
    // The send is synchronous, so the parent may set a new position on this control before the
    // call returns.
    SendMessageA(GetParent(hwnd), vertical(hwnd) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, 0), reinterpret_cast<LPARAM>(hwnd));
}

}  // namespace

LRESULT ScrollBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    ScrollBarControl* s = TrackState<ScrollBarControl>(hwnd, msg);
    if (!s) return DefWindowProcA(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (dc) paint(hwnd, dc, *s);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_PRINTCLIENT: paint(hwnd, reinterpret_cast<HDC>(wParam), *s); return 0;
    // Reports the background as erased, leaving all drawing to paint and avoiding a flash between
    // the two.
    case WM_ERASEBKGND: return 1;
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, FALSE); return 0;
    case WM_LBUTTONDOWN:
    // A fast second click arrives as a double click and has to scroll like the first.
    case WM_LBUTTONDBLCLK: {
        if (GetWindowLongA(hwnd, GWL_STYLE) & WS_TABSTOP) SetFocus(hwnd);
        user::ScrollTracking t;
        t.window = hwnd;
        t.vertical = vertical(hwnd);
        t.notify = GetParent(hwnd);
        t.msg = t.vertical ? WM_VSCROLL : WM_HSCROLL;
        t.control = hwnd;
        t.barRect = [hwnd] {
            RECT r;
            GetClientRect(hwnd, &r);
            // Treats the rectangle as two points, converting both corners to screen coordinates,
            // the same space as the click point passed below.
            MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&r), 2);
            return r;
        };
        t.state = [hwnd] {
            // The callbacks hold the window handle and look the state up each time, since a
            // parent's scroll handler could destroy the control during tracking. A missing state
            // yields an empty one here and ends the update below.
            ScrollBarControl* c = StateOf<ScrollBarControl>(hwnd);
            return c ? c->state : user::ScrollBarState{};
        };
        t.update = [hwnd](user::ScrollPart pressed, bool tracking, int trackPos) {
            ScrollBarControl* c = StateOf<ScrollBarControl>(hwnd);
            if (!c) return;
            c->pressed = pressed;
            c->state.tracking = tracking;
            c->state.trackPos = trackPos;
            redraw(hwnd, *c);
        };
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ClientToScreen(hwnd, &p);
        user::TrackScrollBar(t, p);
        return 0;
    }
    case WM_KEYDOWN: {
        bool v = vertical(hwnd);
        WORD code;
        switch (wParam) {
        // 0xFFFF marks a key that does nothing: on a vertical bar Up gives SB_LINEUP, while Left
        // gives 0xFFFF and sends no message.
        case VK_UP: code = v ? SB_LINEUP : 0xFFFF; break;
        case VK_LEFT: code = v ? 0xFFFF : SB_LINELEFT; break;
        case VK_DOWN: code = v ? SB_LINEDOWN : 0xFFFF; break;
        case VK_RIGHT: code = v ? 0xFFFF : SB_LINERIGHT; break;
        case VK_PRIOR: code = SB_PAGEUP; break;
        case VK_NEXT: code = SB_PAGEDOWN; break;
        case VK_HOME: code = SB_TOP; break;
        case VK_END: code = SB_BOTTOM; break;
        default: code = 0xFFFF; break;
        }
        if (code != 0xFFFF) scroll(hwnd, code);
        return 0;
    }
    case WM_KEYUP:
        if (wParam == VK_UP || wParam == VK_DOWN || wParam == VK_LEFT || wParam == VK_RIGHT || wParam == VK_PRIOR ||
            wParam == VK_NEXT || wParam == VK_HOME || wParam == VK_END)
            scroll(hwnd, SB_ENDSCROLL);
        return 0;
    case SBM_SETPOS: {
        // Read before apply overwrites it, because the reply is the previous position.
        int old = s->state.pos;
        SCROLLINFO si{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, static_cast<int>(wParam), 0};
        apply(hwnd, *s, si, lParam != 0);
        return old;
    }
    case SBM_GETPOS: return s->state.pos;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
        int old = s->state.pos;
        SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE, static_cast<int>(wParam), static_cast<int>(lParam), 0, 0, 0};
        apply(hwnd, *s, si, msg == SBM_SETRANGEREDRAW);
        return old;
    }
    case SBM_GETRANGE:
        if (wParam) *reinterpret_cast<int*>(wParam) = s->state.min;
        if (lParam) *reinterpret_cast<int*>(lParam) = s->state.max;
        return 0;
    case SBM_ENABLE_ARROWS:
        // The mask keeps just the two arrow bits, so 0 enables both arrows.
        s->state.disabled = static_cast<UINT>(wParam) & ESB_DISABLE_BOTH;
        redraw(hwnd, *s);
        return TRUE;
    case SBM_SETSCROLLINFO: {
        auto* si = reinterpret_cast<const SCROLLINFO*>(lParam);
        if (!si) return s->state.pos;
        int pos = apply(hwnd, *s, *si, wParam != 0);
        // A control disables itself for a range that needs no scrolling only when asked to.
        if (si->fMask & SIF_DISABLENOSCROLL) {
            bool needed = s->state.NeedsScrolling();
            // A range that fits disables both arrows. Once scrolling is needed again, only the
            // fully disabled state is lifted, so a single arrow turned off through
            // SBM_ENABLE_ARROWS stays off.
            if (!needed) s->state.disabled = ESB_DISABLE_BOTH;
            else if (s->state.disabled == ESB_DISABLE_BOTH) s->state.disabled = ESB_ENABLE_BOTH;
            // apply has already drawn the bar with the earlier arrow state, so it is drawn again.
            if (wParam) redraw(hwnd, *s);
        }
        return pos;
    }
    case SBM_GETSCROLLINFO: {
        auto* si = reinterpret_cast<SCROLLINFO*>(lParam);
        if (!si) return FALSE;
        s->state.Fill(*si);
        return TRUE;
    }
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

}  // namespace korvelin::controls
