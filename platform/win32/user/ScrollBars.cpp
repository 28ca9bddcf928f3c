/*
 * Keeps the values of scroll bars, works out where their parts lie, draws them and runs the mouse
 * loop while a part is pressed. A window's own two bars live in its scroll and scrollPressed
 * arrays, indexed by SB_HORZ and SB_VERT and guarded by the State lock; SB_CTL requests are handed
 * to the control's window instead. Drawing, hit testing and dragging share ScrollBarGeometry, so
 * what is seen and what is clicked agree. Changes are made under the lock and shown after it is
 * released, since redrawing takes the same lock again.
 */
#include "win32/user/ScrollBars.h"

#include "win32/gdi/Brushes.h"
#include "win32/gdi/DeviceContext.h"
#include "win32/gdi/GdiObjects.h"
#include "win32/gdi/Pens.h"
#include "win32/gdi/Rects.h"
#include "win32/gdi/Shapes.h"
#include "win32/gdi/SystemColors.h"
#include "win32/user/Input.h"
#include "win32/user/MessageQueue.h"
#include "win32/user/Painting.h"
#include "win32/user/SystemMetrics.h"
#include "win32/user/Timers.h"
#include "win32/user/UserState.h"
#include "win32/user/Window.h"
#include "win32/user/WindowPos.h"

namespace korvelin::user {

namespace {

// Runs on the tracked window itself, so that window must not use this id for a timer of its own:
// TrackScrollBar would replace and then kill it.
constexpr UINT_PTR kRepeatTimer = 0xFFFB;
// Milliseconds. The first wait is longer than the later ones so that a short click scrolls a
// single step.
constexpr UINT kFirstRepeatDelay = 300;
constexpr UINT kRepeatDelay = 50;
// In pixels. It is the shortest thumb and also the shortest track that still gets one.
constexpr int kMinThumb = 8;

// The right and bottom edges are outside, so a point on the border of two neighbouring parts
// belongs to just one of them.
bool inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

int along(POINT p, bool vertical) { return vertical ? p.y : p.x; }

}  // namespace

// The last position that still shows a full page: for 0 to 99 with a page of 10 it is 90, which
// shows 90 to 99. A page of 0 allows max itself, and a page larger than the range gives min.
int ScrollBarState::MaxPos() const
{
    int span = page > 0 ? static_cast<int>(page) - 1 : 0;
    return std::max(min, max - span);
}

bool ScrollBarState::NeedsScrolling() const
{
    // A page that covers the whole range leaves nothing to scroll: for 0 to 99 a page of 99 still
    // scrolls, a page of 100 does not. The sums are 64-bit because max - min can exceed an int.
    return max > min && (page == 0 || static_cast<long long>(page) <= static_cast<long long>(max) - min);
}

int ScrollBarState::Apply(const SCROLLINFO& info)
{
    // Remembered so that GetScrollInfo still answers for a bar whose style bit has been taken
    // away.
    set = true;
    if (info.fMask & SIF_RANGE) {
        min = info.nMin;
        max = std::max(info.nMin, info.nMax);
    }
    if (info.fMask & SIF_PAGE) page = info.nPage;
    if (info.fMask & SIF_POS) pos = info.nPos;
    long long range = static_cast<long long>(max) - min + 1;
    // Page is limited before the position because MaxPos depends on it. Both limits run whatever
    // the mask says, so a smaller range or larger page can move the position by itself: with 0 to
    // 99 and page 10, a position of 95 becomes 90.
    if (static_cast<long long>(page) > range) page = static_cast<UINT>(range);
    pos = std::clamp(pos, min, MaxPos());
    return pos;
}

void ScrollBarState::Fill(SCROLLINFO& info) const
{
    if (info.fMask & SIF_RANGE) {
        info.nMin = min;
        info.nMax = max;
    }
    if (info.fMask & SIF_PAGE) info.nPage = page;
    if (info.fMask & SIF_POS) info.nPos = pos;
    // During a drag only trackPos moves, while SIF_POS keeps giving the position last set. Outside
    // a drag both give the same value.
    if (info.fMask & SIF_TRACKPOS) info.nTrackPos = tracking ? trackPos : pos;
}

ScrollGeometry ScrollBarGeometry(const RECT& bar, bool vertical, const ScrollBarState& state)
{
    ScrollGeometry g;
    g.vertical = vertical;
    int length = vertical ? bar.bottom - bar.top : bar.right - bar.left;
    int thickness = vertical ? bar.right - bar.left : bar.bottom - bar.top;
    // A bar too short for two square arrows is split between them: 20 long and 16 thick gives two
    // arrows of 10 and no track.
    int arrow = std::min(thickness, length / 2);
    auto span = [&](int from, int to) {
        return vertical ? RECT{bar.left, bar.top + from, bar.right, bar.top + to} : RECT{bar.left + from, bar.top, bar.left + to, bar.bottom};
    };
    g.lineUp = span(0, arrow);
    g.lineDown = span(length - arrow, length);
    g.track = span(arrow, length - arrow);
    int trackLength = length - 2 * arrow;
    long long range = static_cast<long long>(state.max) - state.min;
    // Returns with g.thumb not filled in; ScrollBarHit and DrawScrollBar test for a missing thumb
    // with IsRectEmpty.
    if (range <= 0 || trackLength < kMinThumb || state.disabled == ESB_DISABLE_BOTH) return g;
    // The thumb takes the page's share of the track, or is as long as the bar is thick when there
    // is no page. A bar 16 wide and 200 high has a track of 168; for 0 to 99 with page 10 the
    // thumb is 168 * 10 / 100 = 16 long.
    int thumb = state.page ? static_cast<int>(trackLength * static_cast<long long>(state.page) / (range + 1)) : thickness;
    thumb = std::clamp(thumb, std::min(kMinThumb, trackLength), trackLength);
    int travel = trackLength - thumb;
    long long steps = static_cast<long long>(state.MaxPos()) - state.min;
    int at = state.tracking ? state.trackPos : state.pos;
    // Maps min to MaxPos onto the free travel. With a track of 168 and a thumb of 16 the travel is
    // 152, so position 45 of 90 gives offset 76. Zero steps would divide by zero, so the thumb
    // then stays at the start.
    int offset = steps > 0 ? static_cast<int>(travel * (static_cast<long long>(at) - state.min) / steps) : 0;
    offset = std::clamp(offset, 0, travel);
    g.thumb = span(arrow + offset, arrow + offset + thumb);
    return g;
}

// The point must be in the same coordinates as the rectangle given to ScrollBarGeometry.
ScrollPart ScrollBarHit(const ScrollGeometry& g, POINT p)
{
    if (inside(g.lineUp, p)) return ScrollPart::LineUp;
    if (inside(g.lineDown, p)) return ScrollPart::LineDown;
    if (!inside(g.track, p)) return ScrollPart::Nowhere;
    // Without a thumb there is no side to page towards, so the track does not react.
    if (IsRectEmpty(&g.thumb)) return ScrollPart::Nowhere;
    if (inside(g.thumb, p)) return ScrollPart::Thumb;
    return along(p, g.vertical) < (g.vertical ? g.thumb.top : g.thumb.left) ? ScrollPart::PageUp : ScrollPart::PageDown;
}

WORD ScrollCode(ScrollPart part)
{
    // Horizontal bars use the same codes, as SB_LINELEFT and its kin have the values of the up and
    // down ones.
    switch (part) {
    case ScrollPart::LineUp: return SB_LINEUP;
    case ScrollPart::LineDown: return SB_LINEDOWN;
    case ScrollPart::PageUp: return SB_PAGEUP;
    case ScrollPart::PageDown: return SB_PAGEDOWN;
    default: return SB_THUMBTRACK;
    }
}

namespace {

// A small filled triangle pointing up, down, left or right, centred in `r`.
void drawArrow(HDC dc, const RECT& r, bool vertical, bool forward, COLORREF color)
{
    int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    // A quarter of the shorter side: a 16x16 button gives 4, so a downward arrow centred at 8,8
    // has the corners 4,6 and 12,6 and its tip at 8,10.
    int size = std::max(2, std::min(r.right - r.left, r.bottom - r.top) / 4);
    POINT pts[3];
    if (vertical) {
        int dir = forward ? 1 : -1;
        pts[0] = POINT{cx - size, cy - dir * size / 2};
        pts[1] = POINT{cx + size, cy - dir * size / 2};
        pts[2] = POINT{cx, cy + dir * (size - size / 2)};
    } else {
        int dir = forward ? 1 : -1;
        pts[0] = POINT{cx - dir * size / 2, cy - size};
        pts[1] = POINT{cx - dir * size / 2, cy + size};
        pts[2] = POINT{cx + dir * (size - size / 2), cy};
    }
    HBRUSH brush = CreateSolidBrush(color);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    Polygon(dc, pts, 3);
    // The old objects go back first, because a brush must not be deleted while it is selected into
    // a DC.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(brush);
}

}  // namespace

void DrawScrollBar(HDC dc, const RECT& bar, bool vertical, const ScrollBarState& state, bool enabled, ScrollPart pressed,
                   HBRUSH track)
{
    ScrollGeometry g = ScrollBarGeometry(bar, vertical, state);
    HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
    FillRect(dc, &g.track, track ? track : face);
    // An arrow is greyed when the window is disabled, its own side is disabled, or the range is
    // empty.
    bool upOn = enabled && !(state.disabled & ESB_DISABLE_LTUP) && state.max > state.min;
    bool downOn = enabled && !(state.disabled & ESB_DISABLE_RTDN) && state.max > state.min;
    FillRect(dc, &g.lineUp, pressed == ScrollPart::LineUp ? GetSysColorBrush(COLOR_SCROLLBAR) : face);
    FillRect(dc, &g.lineDown, pressed == ScrollPart::LineDown ? GetSysColorBrush(COLOR_SCROLLBAR) : face);
    drawArrow(dc, g.lineUp, vertical, false, GetSysColor(upOn ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    drawArrow(dc, g.lineDown, vertical, true, GetSysColor(downOn ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    if (enabled && !IsRectEmpty(&g.thumb)) {
        RECT t = g.thumb;
        // A flat thumb, inset from the bar's long sides.
        if (vertical) InflateRect(&t, -2, -1);
        else InflateRect(&t, -1, -2);
        FillRect(dc, &t, GetSysColorBrush(pressed == ScrollPart::Thumb ? COLOR_BTNSHADOW : COLOR_SCROLLBAR));
    }
    // The pressed strip reaches from the arrow to the near edge of the thumb, so it is cut at that
    // edge and does not paint over the thumb.
    if (pressed == ScrollPart::PageUp || pressed == ScrollPart::PageDown) {
        RECT p = g.track;
        if (!IsRectEmpty(&g.thumb)) {
            if (pressed == ScrollPart::PageUp) (vertical ? p.bottom : p.right) = vertical ? g.thumb.top : g.thumb.left;
            else (vertical ? p.top : p.left) = vertical ? g.thumb.bottom : g.thumb.right;
        }
        FillRect(dc, &p, GetSysColorBrush(COLOR_3DLIGHT));
    }
}

namespace {

// The reverse of the offset sum in ScrollBarGeometry, rounded to the nearest step by adding half
// the travel. With travel 152 and 90 steps, 77 pixels give (6930 + 76) / 152 = 46. Pointers beyond
// the track's ends give min or MaxPos.
int trackPosFor(const ScrollGeometry& g, const ScrollBarState& s, int thumbStart)
{
    int trackStart = g.vertical ? g.track.top : g.track.left;
    int trackLength = g.vertical ? g.track.bottom - g.track.top : g.track.right - g.track.left;
    int thumb = g.vertical ? g.thumb.bottom - g.thumb.top : g.thumb.right - g.thumb.left;
    int travel = trackLength - thumb;
    // A thumb that fills the track cannot move, and the division below would be by zero.
    if (travel <= 0) return s.min;
    long long steps = static_cast<long long>(s.MaxPos()) - s.min;
    int offset = std::clamp(thumbStart - trackStart, 0, travel);
    return s.min + static_cast<int>((offset * steps + travel / 2) / travel);
}

}  // namespace

void TrackScrollBar(const ScrollTracking& t, POINT start)
{
    // Blocks in its own message loop until the button is released, the capture is lost or the
    // program quits. barRect must answer in screen coordinates, because it is compared with
    // msg.pt.
    ScrollBarState s = t.state();
    RECT bar = t.barRect();
    ScrollGeometry g = ScrollBarGeometry(bar, t.vertical, s);
    ScrollPart part = ScrollBarHit(g, start);
    if (part == ScrollPart::Nowhere) return;
    // A disabled side refuses paging as well as its arrow; the thumb can still be dragged when
    // only one side is disabled.
    if ((part == ScrollPart::LineUp || part == ScrollPart::PageUp) && (s.disabled & ESB_DISABLE_LTUP)) return;
    if ((part == ScrollPart::LineDown || part == ScrollPart::PageDown) && (s.disabled & ESB_DISABLE_RTDN)) return;
    // The message carries only the low 16 bits of the position: 70000 arrives as 4464. During a
    // drag a window's handler can read the full value with GetScrollInfo and SIF_TRACKPOS.
    auto notify = [&](WORD code, int pos) {
        SendMessageA(t.notify, t.msg, MAKEWPARAM(code, static_cast<WORD>(pos)), reinterpret_cast<LPARAM>(t.control));
    };
    // Capture brings mouse moves from outside the window, and losing it is what ends the loop from
    // elsewhere.
    SetCapture(t.window);
    // The distance from the thumb's start to the pointer, kept so the thumb does not jump: pressed
    // at 100 on a thumb starting at 92, it is 8, and a move to 110 puts the thumb at 102.
    int grab = part == ScrollPart::Thumb ? along(start, t.vertical) - (t.vertical ? g.thumb.top : g.thumb.left) : 0;
    int trackPos = s.pos;
    bool over = true;
    t.update(part, part == ScrollPart::Thumb, trackPos);
    if (part != ScrollPart::Thumb) {
        // The first step is sent at once; the timer only adds the repeats.
        notify(ScrollCode(part), 0);
        SetTimer(t.window, kRepeatTimer, kFirstRepeatDelay, nullptr);
    }
    POINT mouse = start;
    MSG msg;
    while (GetCapture() == t.window) {
        if (!GetMessageA(&msg, nullptr, 0, 0)) {
            // Taking WM_QUIT here would hide it from the program's main loop, so it is posted
            // again.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        // Non-client messages count too, since a window's own bars lie outside its client area.
        // msg.pt is in screen coordinates for both kinds.
        bool mouseMsg = msg.hwnd == t.window && (msg.message == WM_MOUSEMOVE || msg.message == WM_NCMOUSEMOVE ||
                                                  msg.message == WM_LBUTTONUP || msg.message == WM_NCLBUTTONUP);
        if (mouseMsg) mouse = msg.pt;
        bool up = mouseMsg && (msg.message == WM_LBUTTONUP || msg.message == WM_NCLBUTTONUP);
        if (msg.hwnd == t.window && msg.message == WM_TIMER && msg.wParam == kRepeatTimer) {
            // Setting the same id again replaces the first, longer delay with the short one.
            SetTimer(t.window, kRepeatTimer, kRepeatDelay, nullptr);
            // Read afresh because the last notification may have moved the thumb. Once paging
            // brings the thumb under the mouse, the hit is Thumb and the repeats stop.
            s = t.state();
            g = ScrollBarGeometry(t.barRect(), t.vertical, s);
            // Paging goes on while the mouse stays on the same side of the thumb.
            if (ScrollBarHit(g, mouse) == part) notify(ScrollCode(part), 0);
            continue;
        }
        if (!mouseMsg) {
            // Keys and the rest go their usual way; clicks elsewhere are dropped.
            if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) continue;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
            continue;
        }
        s = t.state();
        g = ScrollBarGeometry(t.barRect(), t.vertical, s);
        if (part == ScrollPart::Thumb) {
            int pos = trackPosFor(g, s, along(mouse, t.vertical) - grab);
            // Moves too small to reach another position send nothing.
            if (pos != trackPos) {
                trackPos = pos;
                // Updated before the message goes out, so a handler that asks for SIF_TRACKPOS
                // gets the new position.
                t.update(part, true, trackPos);
                notify(SB_THUMBTRACK, trackPos);
            }
        } else {
            // The part looks released while the mouse is off it and pressed again on return; the
            // timer keeps running but sends nothing meanwhile.
            bool now = ScrollBarHit(g, mouse) == part;
            if (now != over) {
                over = now;
                t.update(over ? part : ScrollPart::Nowhere, false, 0);
            }
        }
        // Checked last, so that the place where the button was released still counts for the drag.
        if (up) break;
    }
    KillTimer(t.window, kRepeatTimer);
    // Another window may have taken the capture, which must then be left alone.
    if (GetCapture() == t.window) ReleaseCapture();
    t.update(ScrollPart::Nowhere, false, 0);
    if (part == ScrollPart::Thumb) notify(SB_THUMBPOSITION, trackPos);
    // Sent on every way out of the loop, including lost capture and quitting.
    notify(SB_ENDSCROLL, 0);
}

// The caller holds the State lock. The result is relative to the window's top left corner, with
// the bars directly right of and below the client area: a window at 100 with its client area from
// 104 to 284 has its vertical bar start at 184. A bar whose style bit is missing gives an empty
// rectangle.
RECT WindowScrollBarRectLocked(const Window* w, int bar)
{
    RECT c{w->client.left - w->window.left, w->client.top - w->window.top, w->client.right - w->window.left,
           w->client.bottom - w->window.top};
    if (bar == SB_VERT && (w->style & WS_VSCROLL)) return RECT{c.right, c.top, c.right + GetSystemMetrics(SM_CXVSCROLL), c.bottom};
    if (bar == SB_HORZ && (w->style & WS_HSCROLL)) return RECT{c.left, c.bottom, c.right, c.bottom + GetSystemMetrics(SM_CYHSCROLL)};
    return RECT{0, 0, 0, 0};
}

// Copies what it needs under the lock and draws after releasing it. The DC must have its origin at
// the window's corner, as GetWindowDC gives it.
void PaintWindowScrollBars(HWND hwnd, HDC dc)
{
    RECT rects[2];
    ScrollBarState states[2];
    DWORD style;
    ScrollPart pressed[2];
    {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        Window* w = FindWindowLocked(hwnd);
        if (!w) return;
        style = w->style;
        for (int bar = SB_HORZ; bar <= SB_VERT; ++bar) {
            rects[bar] = WindowScrollBarRectLocked(w, bar);
            states[bar] = w->scroll[bar];
            pressed[bar] = w->scrollPressed[bar];
        }
    }
    bool enabled = !(style & WS_DISABLED);
    if (style & WS_HSCROLL) DrawScrollBar(dc, rects[SB_HORZ], false, states[SB_HORZ], enabled, pressed[SB_HORZ], nullptr);
    if (style & WS_VSCROLL) DrawScrollBar(dc, rects[SB_VERT], true, states[SB_VERT], enabled, pressed[SB_VERT], nullptr);
    // The square where both bars meet belongs to neither, so it is filled separately.
    if ((style & WS_HSCROLL) && (style & WS_VSCROLL)) {
        RECT corner{rects[SB_VERT].left, rects[SB_HORZ].top, rects[SB_VERT].right, rects[SB_HORZ].bottom};
        FillRect(dc, &corner, GetSysColorBrush(COLOR_BTNFACE));
    }
}

namespace {

// Must be called without the State lock, which PaintWindowScrollBars takes itself and which cannot
// be taken twice by one thread.
void redrawWindowBars(HWND hwnd)
{
    HDC dc = GetWindowDC(hwnd);
    if (!dc) return;
    PaintWindowScrollBars(hwnd, dc);
    ReleaseDC(hwnd, dc);
}

}  // namespace

void TrackWindowScrollBar(HWND hwnd, int bar, POINT screen)
{
    // The callbacks look the window up by handle on each call instead of keeping a pointer,
    // because a scroll handler may destroy it while the loop runs. They then answer an empty
    // rectangle or default values.
    ScrollTracking t;
    t.window = hwnd;
    t.vertical = bar == SB_VERT;
    t.notify = hwnd;
    t.msg = bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
    t.barRect = [hwnd, bar] {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        Window* w = FindWindowLocked(hwnd);
        if (!w) return RECT{0, 0, 0, 0};
        RECT r = WindowScrollBarRectLocked(w, bar);
        POINT o = WindowOriginLocked(w);
        OffsetRect(&r, o.x, o.y);
        return r;
    };
    t.state = [hwnd, bar] {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        Window* w = FindWindowLocked(hwnd);
        return w ? w->scroll[bar] : ScrollBarState{};
    };
    t.update = [hwnd, bar](ScrollPart pressed, bool tracking, int trackPos) {
        {
            State& s = GetState();
            std::lock_guard<std::mutex> g(s.lock);
            Window* w = FindWindowLocked(hwnd);
            if (!w) return;
            w->scrollPressed[bar] = pressed;
            w->scroll[bar].tracking = tracking;
            w->scroll[bar].trackPos = trackPos;
        }
        // Outside the block above, so the lock is free again before the redraw takes it.
        redrawWindowBars(hwnd);
    };
    TrackScrollBar(t, screen);
}

}  // namespace korvelin::user

using namespace korvelin::user;

namespace {

// A window's own bar after a change: shown, hidden, enabled or drawn as the values ask.
void afterChange(HWND hwnd, int bar, bool rangeChanged, bool disableNoScroll, BOOL redraw)
{
    bool frameChange = false;
    {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        Window* w = FindWindowLocked(hwnd);
        if (!w) return;
        ScrollBarState& st = w->scroll[bar];
        DWORD flag = bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
        // A change of position alone neither shows nor hides the bar.
        if (rangeChanged) {
            bool needed = st.NeedsScrolling();
            DWORD before = w->style;
            if (needed) {
                w->style |= flag;
                // Lifts only a disabling made below for want of anything to scroll. One asked for
                // through EnableScrollBar stays, because that call clears autoDisabled.
                if (st.autoDisabled) {
                    st.disabled = ESB_ENABLE_BOTH;
                    st.autoDisabled = false;
                }
            } else if (disableNoScroll) {
                w->style |= flag;
                st.disabled = ESB_DISABLE_BOTH;
                st.autoDisabled = true;
            } else {
                w->style &= ~flag;
            }
            frameChange = before != w->style;
        }
    }
    // A bar that appears or goes changes the client area, so the frame is recalculated whatever
    // redraw says. This waits until the lock is free, as SetWindowPos sends messages to the
    // window.
    if (frameChange) SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    else if (redraw && IsWindowVisible(hwnd)) redrawWindowBars(hwnd);
}

bool isControl(HWND hwnd, int bar) { return bar == SB_CTL && IsWindow(hwnd); }

}  // namespace

int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw)
{
    if (!info) return 0;
    if (bar == SB_CTL) return static_cast<int>(SendMessageA(hwnd, SBM_SETSCROLLINFO, redraw, reinterpret_cast<LPARAM>(info)));
    if (bar != SB_HORZ && bar != SB_VERT) return 0;
    int pos;
    {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        Window* w = FindWindowLocked(hwnd);
        if (!w) return 0;
        // Apply answers the position after limiting, which may differ from the one asked for.
        pos = w->scroll[bar].Apply(*info);
    }
    afterChange(hwnd, bar, (info->fMask & (SIF_RANGE | SIF_PAGE)) != 0, (info->fMask & SIF_DISABLENOSCROLL) != 0, redraw);
    return pos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info)
{
    if (!info) return FALSE;
    if (bar == SB_CTL) return static_cast<BOOL>(SendMessageA(hwnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)));
    if (bar != SB_HORZ && bar != SB_VERT) return FALSE;
    State& s = GetState();
    std::lock_guard<std::mutex> g(s.lock);
    Window* w = FindWindowLocked(hwnd);
    if (!w) return FALSE;
    const ScrollBarState& st = w->scroll[bar];
    // A hidden bar still answers once values have been set; one that was neither shown nor set
    // fails.
    if (!st.set && !(w->style & (bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL))) return FALSE;
    st.Fill(*info);
    return TRUE;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw)
{
    if (isControl(hwnd, bar)) return static_cast<int>(SendMessageA(hwnd, SBM_SETPOS, static_cast<WPARAM>(pos), redraw));
    SCROLLINFO old{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
    // Read before the change, as the previous position is the result. If the call fails, old keeps
    // its 0.
    GetScrollInfo(hwnd, bar, &old);
    SCROLLINFO si{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, pos, 0};
    SetScrollInfo(hwnd, bar, &si, redraw);
    return old.nPos;
}

int GetScrollPos(HWND hwnd, int bar)
{
    if (isControl(hwnd, bar)) return static_cast<int>(SendMessageA(hwnd, SBM_GETPOS, 0, 0));
    SCROLLINFO si{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
    // An answer of 0 can mean position 0 or a failure; GetScrollInfo tells them apart.
    return GetScrollInfo(hwnd, bar, &si) ? si.nPos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw)
{
    if (isControl(hwnd, bar)) {
        SendMessageA(hwnd, redraw ? SBM_SETRANGEREDRAW : SBM_SETRANGE, static_cast<WPARAM>(min), max);
        return TRUE;
    }
    // The page is kept and the position is limited to the new range. An empty range such as 0 to 0
    // also hides the bar, through afterChange.
    SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE, min, max, 0, 0, 0};
    SetScrollInfo(hwnd, bar, &si, redraw);
    return IsWindow(hwnd);
}

BOOL GetScrollRange(HWND hwnd, int bar, int* min, int* max)
{
    if (!min || !max) return FALSE;
    if (isControl(hwnd, bar)) {
        SendMessageA(hwnd, SBM_GETRANGE, reinterpret_cast<WPARAM>(min), reinterpret_cast<LPARAM>(max));
        return TRUE;
    }
    SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE, 0, 0, 0, 0, 0};
    BOOL ok = GetScrollInfo(hwnd, bar, &si);
    *min = ok ? si.nMin : 0;
    *max = ok ? si.nMax : 0;
    return ok;
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show)
{
    if (bar == SB_CTL) {
        ShowWindow(hwnd, show ? SW_SHOW : SW_HIDE);
        return IsWindow(hwnd);
    }
    // An unknown bar value gives no flags and is refused.
    DWORD flags = bar == SB_BOTH ? (WS_HSCROLL | WS_VSCROLL) : bar == SB_VERT ? WS_VSCROLL : bar == SB_HORZ ? WS_HSCROLL : 0;
    if (!flags) return FALSE;
    bool changed;
    {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        Window* w = FindWindowLocked(hwnd);
        if (!w) return FALSE;
        DWORD before = w->style;
        // Only the style bits change; range, page and position stay for when the bar is shown
        // again.
        if (show) w->style |= flags;
        else w->style &= ~flags;
        changed = before != w->style;
    }
    if (changed) SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return TRUE;
}

BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows)
{
    if (bar == SB_CTL) return static_cast<BOOL>(SendMessageA(hwnd, SBM_ENABLE_ARROWS, arrows, 0));
    bool changed = false;
    {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        Window* w = FindWindowLocked(hwnd);
        if (!w) return FALSE;
        for (int b = SB_HORZ; b <= SB_VERT; ++b) {
            if (bar != SB_BOTH && static_cast<int>(bar) != b) continue;
            changed |= w->scroll[b].disabled != (arrows & ESB_DISABLE_BOTH);
            w->scroll[b].disabled = arrows & ESB_DISABLE_BOTH;
            // The setting now counts as the caller's own, so a later range change does not undo
            // it.
            w->scroll[b].autoDisabled = false;
        }
    }
    if (changed && IsWindowVisible(hwnd)) redrawWindowBars(hwnd);
    // TRUE only when a setting differed from before; repeating the same call answers FALSE.
    return changed;
}
