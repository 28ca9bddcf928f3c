// Clip regions of device contexts.
#pragma once

#include "win32/kernel/Types.h"

int SelectClipRgn(HDC dc, HRGN region);
int ExtSelectClipRgn(HDC dc, HRGN region, int mode);
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
int OffsetClipRgn(HDC dc, int dx, int dy);
// The box of what the DC may draw on, in logical coordinates.
int GetClipBox(HDC dc, LPRECT rect);
// 1 and a copy of the clip region, 0 when the DC has none, -1 on error.
int GetClipRgn(HDC dc, HRGN region);
BOOL PtVisible(HDC dc, int x, int y);
BOOL RectVisible(HDC dc, const RECT* rect);
