// Conversions between screen and client coordinates, and hit testing by position.
#pragma once

#include "win32/user/Messages.h"

constexpr UINT CWP_ALL = 0x0;
constexpr UINT CWP_SKIPINVISIBLE = 0x1;
constexpr UINT CWP_SKIPDISABLED = 0x2;
constexpr UINT CWP_SKIPTRANSPARENT = 0x4;

BOOL ClientToScreen(HWND hwnd, LPPOINT point);
BOOL ScreenToClient(HWND hwnd, LPPOINT point);
// Null stands for the desktop (screen coordinates). Answers the horizontal offset in the low
// word and the vertical one in the high word.
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count);
// The deepest visible, enabled window under a screen point.
HWND WindowFromPoint(POINT point);
// A direct child under a client point of the parent, the parent itself, or null outside it.
HWND ChildWindowFromPoint(HWND parent, POINT point);
HWND ChildWindowFromPointEx(HWND parent, POINT point, UINT flags);
HWND RealChildWindowFromPoint(HWND parent, POINT point);
