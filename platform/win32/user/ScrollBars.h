// Scroll bars: the standard ones of windows with WS_HSCROLL / WS_VSCROLL, drawn in the
// non-client area, and the geometry, drawing and mouse tracking that the scroll-bar control
// shares with them.
#pragma once

#include "win32/user/Messages.h"

#include <functional>

constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;
constexpr int SB_CTL = 2;
constexpr int SB_BOTH = 3;
constexpr WORD SB_LINEUP = 0;
constexpr WORD SB_LINELEFT = 0;
constexpr WORD SB_LINEDOWN = 1;
constexpr WORD SB_LINERIGHT = 1;
constexpr WORD SB_PAGEUP = 2;
constexpr WORD SB_PAGELEFT = 2;
constexpr WORD SB_PAGEDOWN = 3;
constexpr WORD SB_PAGERIGHT = 3;
constexpr WORD SB_THUMBPOSITION = 4;
constexpr WORD SB_THUMBTRACK = 5;
constexpr WORD SB_TOP = 6;
constexpr WORD SB_LEFT = 6;
constexpr WORD SB_BOTTOM = 7;
constexpr WORD SB_RIGHT = 7;
constexpr WORD SB_ENDSCROLL = 8;
constexpr UINT SIF_RANGE = 0x1;
constexpr UINT SIF_PAGE = 0x2;
constexpr UINT SIF_POS = 0x4;
constexpr UINT SIF_DISABLENOSCROLL = 0x8;
constexpr UINT SIF_TRACKPOS = 0x10;
constexpr UINT SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;
constexpr UINT ESB_ENABLE_BOTH = 0x0;
constexpr UINT ESB_DISABLE_LEFT = 0x1;
constexpr UINT ESB_DISABLE_UP = 0x1;
constexpr UINT ESB_DISABLE_LTUP = 0x1;
constexpr UINT ESB_DISABLE_RIGHT = 0x2;
constexpr UINT ESB_DISABLE_DOWN = 0x2;
constexpr UINT ESB_DISABLE_RTDN = 0x2;
constexpr UINT ESB_DISABLE_BOTH = 0x3;
// Messages of the scroll-bar control; SetScrollInfo and the rest send them for SB_CTL.
constexpr UINT SBM_SETPOS = 0x00E0;
constexpr UINT SBM_GETPOS = 0x00E1;
constexpr UINT SBM_SETRANGE = 0x00E2;
constexpr UINT SBM_GETRANGE = 0x00E3;
constexpr UINT SBM_ENABLE_ARROWS = 0x00E4;
constexpr UINT SBM_SETRANGEREDRAW = 0x00E6;
constexpr UINT SBM_SETSCROLLINFO = 0x00E9;
constexpr UINT SBM_GETSCROLLINFO = 0x00EA;

struct SCROLLINFO {
    UINT cbSize;
    UINT fMask;
    int nMin;
    int nMax;
    UINT nPage;
    int nPos;
    int nTrackPos;
};
typedef SCROLLINFO* LPSCROLLINFO;
typedef const SCROLLINFO* LPCSCROLLINFO;

// The position is kept within [nMin, nMax - max(nPage - 1, 0)] and the page within the range.
// For a window's own bars, a range that needs no scrolling (nMax <= nMin or a page beyond the
// range) hides the bar, or disables it with SIF_DISABLENOSCROLL; a range that does shows it.
// Answers the new position.
int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw);
// SIF_TRACKPOS answers the thumb's position while it is dragged. False for a window bar that
// was never set and is not shown.
BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info);
// Answers the previous position.
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);
int GetScrollPos(HWND hwnd, int bar);
BOOL SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw);
BOOL GetScrollRange(HWND hwnd, int bar, int* min, int* max);
BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show);
BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows);

namespace korvelin::user {

// The values of one scroll bar.
struct ScrollBarState {
    int min = 0, max = 0;
    UINT page = 0;
    int pos = 0;
    int trackPos = 0;
    UINT disabled = ESB_ENABLE_BOTH;  // ESB_DISABLE_* bits
    bool tracking = false;
    bool autoDisabled = false;  // disabled by SIF_DISABLENOSCROLL
    bool set = false;           // SetScrollInfo was called

    // Applies the fields of `info` that its mask names and normalises; answers the position.
    int Apply(const SCROLLINFO& info);
    void Fill(SCROLLINFO& info) const;
    // Whether the range needs scrolling at all.
    bool NeedsScrolling() const;
    int MaxPos() const;
};

enum class ScrollPart { Nowhere, LineUp, PageUp, Thumb, PageDown, LineDown };

struct ScrollGeometry {
    RECT lineUp{}, lineDown{}, track{}, thumb{};  // thumb empty when there is none
    bool vertical = true;
};

ScrollGeometry ScrollBarGeometry(const RECT& bar, bool vertical, const ScrollBarState& state);
ScrollPart ScrollBarHit(const ScrollGeometry& g, POINT p);
// Draws a bar into `bar` (DC coordinates); `track` fills the track (null: the button face).
void DrawScrollBar(HDC dc, const RECT& bar, bool vertical, const ScrollBarState& state, bool enabled, ScrollPart pressed,
                   HBRUSH track);

// What the mouse loop of a pressed scroll bar works on.
struct ScrollTracking {
    HWND window = nullptr;  // takes the capture while the button is down
    bool vertical = true;
    std::function<RECT()> barRect;  // screen coordinates
    std::function<ScrollBarState()> state;
    // Records the pressed part and the dragged thumb's position (tracking while true) and
    // draws the bar.
    std::function<void(ScrollPart pressed, bool tracking, int trackPos)> update;
    HWND notify = nullptr;  // receives `msg` (WM_HSCROLL or WM_VSCROLL)
    UINT msg = WM_VSCROLL;
    HWND control = nullptr;  // the lParam: the control, null for a window's own bar
};

// After a button press at `start` (screen): sends the part's code at once and again while the
// button stays down on it, drags the thumb with SB_THUMBTRACK and ends with SB_THUMBPOSITION,
// then SB_ENDSCROLL. Runs its own message loop until the button goes up or the capture is lost.
void TrackScrollBar(const ScrollTracking& t, POINT start);
// The code a part sends.
WORD ScrollCode(ScrollPart part);

// Lock held: the rectangle of a window's own bar in window coordinates (empty without it).
RECT WindowScrollBarRectLocked(const struct Window* w, int bar);
// Draws a window's own bars into a DC whose origin is the window's top-left.
void PaintWindowScrollBars(HWND hwnd, HDC dc);
// DefWindowProc's WM_NCLBUTTONDOWN on HTHSCROLL / HTVSCROLL.
void TrackWindowScrollBar(HWND hwnd, int bar, POINT screen);

}  // namespace korvelin::user
