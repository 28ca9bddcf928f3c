/*
 * Draws a blinking caret by inverting pixels, with its state held per thread so that only the
 * blink time is shared. Every inversion goes through setDrawn, which acts only when the wanted
 * state differs from the drawn flag; that flag must match the screen, or the next inversion would
 * leave a caret behind instead of removing it. A new caret is hidden until ShowCaret draws it and
 * starts the timer. Hiding, moving and painting take it off first.
 */
#include "win32/user/Caret.h"

#include "win32/gdi/Blit.h"
#include "win32/gdi/Bitmap.h"
#include "win32/gdi/Brushes.h"
#include "win32/gdi/DeviceContext.h"
#include "win32/gdi/GdiObjects.h"
#include "win32/gdi/Shapes.h"
#include "win32/kernel/LastError.h"
#include "win32/user/Painting.h"
#include "win32/user/SystemMetrics.h"
#include "win32/user/Timers.h"
#include "win32/user/UserState.h"
#include "win32/user/Window.h"

using namespace korvelin::user;

namespace {

// In milliseconds, and atomic because the carets of all threads read it.
std::atomic<UINT> g_blinkTime{530};

struct CaretState {
    HWND hwnd = nullptr;
    POINT pos{0, 0};
    SIZE size{0, 0};
    HBITMAP bitmap = nullptr;  // null: solid; (HBITMAP)1: grey
    // A count, not a flag: the caret may be drawn only at 0, and starting at 1 means one ShowCaret
    // reveals it.
    int hidden = 1;
    bool drawn = false;
    int paintHold = 0;  // BeginPaint without EndPaint on the caret's window
    UINT_PTR timer = 0;
};

thread_local CaretState t_caret;

HBITMAP greyCaret() { return reinterpret_cast<HBITMAP>(static_cast<uintptr_t>(1)); }

// Inverts the caret's pixels: drawing it twice restores them.
void invert()
{
    CaretState& c = t_caret;
    if (!IsWindow(c.hwnd)) return;
    HDC dc = GetDCEx(c.hwnd, nullptr, DCX_USESTYLE);
    if (!dc) return;
    if (c.bitmap && c.bitmap != greyCaret()) {
        HDC src = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(src, c.bitmap);
        BitBlt(dc, c.pos.x, c.pos.y, c.size.cx, c.size.cy, src, 0, 0, SRCINVERT);
        SelectObject(src, old);
        DeleteDC(src);
    } else if (c.bitmap == greyCaret()) {
        // Inverting with 128 flips the top bit of each colour channel: 255 becomes 127, and the
        // second pass makes it 255 again.
        HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
        HGDIOBJ old = SelectObject(dc, grey);
        PatBlt(dc, c.pos.x, c.pos.y, c.size.cx, c.size.cy, PATINVERT);
        SelectObject(dc, old);
        DeleteObject(grey);
    } else {
        PatBlt(dc, c.pos.x, c.pos.y, c.size.cx, c.size.cy, DSTINVERT);
    }
    ReleaseDC(c.hwnd, dc);
}

void setDrawn(bool on)
{
    CaretState& c = t_caret;
    if (c.drawn == on) return;
    // Only switching on is refused; a caret already on the screen can be taken off in any state.
    if (on && (c.hidden > 0 || c.paintHold > 0)) return;
    invert();
    c.drawn = on;
}

void blink(HWND, UINT, UINT_PTR, DWORD)
{
    CaretState& c = t_caret;
    // The timer keeps running while the caret is hidden or held for painting, and its ticks then
    // do nothing.
    if (!c.hwnd || c.hidden > 0 || c.paintHold > 0) return;
    setDrawn(!c.drawn);
}

// The blink starts again with the caret on: a moved or shown caret is seen at once.
void restartBlink()
{
    CaretState& c = t_caret;
    // A timer without a window gets a new id on every SetTimer, so the old one must be killed or
    // both would toggle the caret.
    if (c.timer) KillTimer(nullptr, c.timer);
    c.timer = SetTimer(nullptr, 0, g_blinkTime.load(), blink);
}

bool owns(HWND hwnd) { return t_caret.hwnd && (!hwnd || hwnd == t_caret.hwnd); }

}  // namespace

BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height)
{
    if (!IsWindow(hwnd) || GetWindowThreadProcessId(hwnd, nullptr) != GetCurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Takes the earlier caret off the screen while its position and size are still known.
    DestroyCaret();
    CaretState& c = t_caret;
    c.hwnd = hwnd;
    c.bitmap = bitmap;
    if (bitmap && bitmap != greyCaret()) {
        int bw = 0, bh = 0, bpp = 0;
        korvelin::gdi::GetBitmapSize(bitmap, bw, bh, bpp);
        c.size = SIZE{bw, bh};
    } else {
        // Each zero is replaced on its own: width 0 and height 16 make a caret one border wide and
        // 16 high.
        c.size = SIZE{width ? width : GetSystemMetrics(SM_CXBORDER), height ? height : GetSystemMetrics(SM_CYBORDER)};
    }
    c.pos = POINT{0, 0};
    c.hidden = 1;
    c.drawn = false;
    c.paintHold = 0;
    return TRUE;
}

BOOL DestroyCaret()
{
    CaretState& c = t_caret;
    if (!c.hwnd) return FALSE;
    setDrawn(false);
    if (c.timer) KillTimer(nullptr, c.timer);
    c = CaretState{};
    return TRUE;
}

BOOL ShowCaret(HWND hwnd)
{
    CaretState& c = t_caret;
    if (!owns(hwnd)) return FALSE;
    // After two HideCaret calls on a shown caret the count is 2: the first ShowCaret makes it 1
    // and draws nothing, the second reaches 0 and draws. Further calls leave it at 0, so one
    // HideCaret still hides.
    if (c.hidden > 0 && --c.hidden == 0) {
        setDrawn(true);
        restartBlink();
    }
    return TRUE;
}

BOOL HideCaret(HWND hwnd)
{
    CaretState& c = t_caret;
    if (!owns(hwnd)) return FALSE;
    setDrawn(false);
    ++c.hidden;
    return TRUE;
}

BOOL SetCaretPos(int x, int y)
{
    CaretState& c = t_caret;
    if (!c.hwnd) return FALSE;
    if (c.pos.x == x && c.pos.y == y) return TRUE;
    bool was = c.drawn;
    // The old place must be inverted back before pos changes, since invert works at the current
    // pos.
    setDrawn(false);
    c.pos = POINT{x, y};
    if (c.hidden == 0) {
        setDrawn(true);
        if (was || c.timer) restartBlink();
    }
    return TRUE;
}

BOOL GetCaretPos(LPPOINT point)
{
    if (!point || !t_caret.hwnd) return FALSE;
    *point = t_caret.pos;
    return TRUE;
}

UINT GetCaretBlinkTime() { return g_blinkTime.load(); }

BOOL SetCaretBlinkTime(UINT milliseconds)
{
    g_blinkTime = std::max<UINT>(milliseconds, USER_TIMER_MINIMUM);
    // Only this thread's timer is restarted; another thread's caret takes the new time at its own
    // next restart.
    if (t_caret.timer) restartBlink();
    return TRUE;
}

namespace korvelin::user {

void CaretPaintBegins(HWND hwnd)
{
    CaretState& c = t_caret;
    if (c.hwnd != hwnd) return;
    setDrawn(false);
    ++c.paintHold;
}

void CaretPaintEnds(HWND hwnd)
{
    CaretState& c = t_caret;
    // A count of 0 here means the painting began before this caret was created, so there is
    // nothing to release.
    if (c.hwnd != hwnd || c.paintHold == 0) return;
    if (--c.paintHold == 0) setDrawn(true);
}

void CaretWindowDestroyed(HWND hwnd)
{
    CaretState& c = t_caret;
    if (c.hwnd != hwnd) return;
    c.drawn = false;  // its pixels go with the window
    DestroyCaret();
}

}  // namespace korvelin::user
