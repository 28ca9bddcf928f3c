// Update regions, WM_PAINT, and the DCs of windows.
#pragma once

#include "win32/gdi/Region.h"
#include "win32/user/Messages.h"

constexpr UINT RDW_INVALIDATE = 0x0001;
constexpr UINT RDW_INTERNALPAINT = 0x0002;
constexpr UINT RDW_ERASE = 0x0004;
constexpr UINT RDW_VALIDATE = 0x0008;
constexpr UINT RDW_NOINTERNALPAINT = 0x0010;
constexpr UINT RDW_NOERASE = 0x0020;
constexpr UINT RDW_NOCHILDREN = 0x0040;
constexpr UINT RDW_ALLCHILDREN = 0x0080;
constexpr UINT RDW_UPDATENOW = 0x0100;
constexpr UINT RDW_ERASENOW = 0x0200;
constexpr UINT RDW_FRAME = 0x0400;
constexpr UINT RDW_NOFRAME = 0x0800;
constexpr DWORD DCX_WINDOW = 0x1;
constexpr DWORD DCX_CACHE = 0x2;
constexpr DWORD DCX_NORESETATTRS = 0x4;
constexpr DWORD DCX_CLIPCHILDREN = 0x8;
constexpr DWORD DCX_CLIPSIBLINGS = 0x10;
constexpr DWORD DCX_PARENTCLIP = 0x20;
constexpr DWORD DCX_EXCLUDERGN = 0x40;
constexpr DWORD DCX_INTERSECTRGN = 0x80;
constexpr DWORD DCX_LOCKWINDOWUPDATE = 0x400;
constexpr DWORD DCX_USESTYLE = 0x10000;

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};
typedef PAINTSTRUCT* LPPAINTSTRUCT;

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL InvalidateRgn(HWND hwnd, HRGN region, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rect);
BOOL ValidateRgn(HWND hwnd, HRGN region);
// Without RDW_ALLCHILDREN or RDW_NOCHILDREN, children are included unless the window has
// WS_CLIPCHILDREN.
BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags);
// Sends WM_PAINT to the window and its children that have something to paint.
BOOL UpdateWindow(HWND hwnd);
BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase);
int GetUpdateRgn(HWND hwnd, HRGN region, BOOL erase);
BOOL LockWindowUpdate(HWND hwnd);
// Validates the update region, sends WM_NCPAINT and WM_ERASEBKGND when they are due, and
// answers a DC clipped to what was invalid.
HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT paint);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);
// The client area (GetDC) or the whole window (GetWindowDC); null means the screen.
HDC GetDC(HWND hwnd);
HDC GetWindowDC(HWND hwnd);
HDC GetDCEx(HWND hwnd, HRGN clip, DWORD flags);
int ReleaseDC(HWND hwnd, HDC dc);
HWND WindowFromDC(HDC dc);
BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip);
// Draws the window into any DC through WM_PRINT with these PRF_ flags.
BOOL PrintWindow(HWND hwnd, HDC dc, UINT flags);

namespace korvelin::user {

struct Window;
struct ThreadQueue;

// Lock held. `region` in client coordinates (null: the whole client area). std::bad_alloc where
// memory runs short, with each window's update region either as it was or marked.
void InvalidateLocked(Window* w, const gdi::Region* region, UINT flags);
// Lock held: invalidates the whole client area. It takes no memory where none is left: the window
// (and the children the flags name) are then marked to be painted whole.
void InvalidateWholeLocked(Window* w, UINT flags);
// Lock held: invalidates the part of the parent (or nothing for top-level windows) that a
// rectangle in the parent's client coordinates covers, with the siblings below; where memory runs
// short for that, the parent and its children are painted whole.
void InvalidateParentAreaLocked(Window* w, const RECT& rectInParent);
// Lock held: the first window of the calling thread (parents before children) that needs
// WM_PAINT and matches the filter.
HWND FindWindowToPaintLocked(ThreadQueue& q, HWND filter);
// Paints the non-client frame of a window into a DC whose origin is the window's top-left.
void PaintFrame(HWND hwnd, HDC dc);
void InflateRectBy(RECT& r, int d);

}  // namespace korvelin::user
