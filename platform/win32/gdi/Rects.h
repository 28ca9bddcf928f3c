// Rectangle helpers shared by GDI and the window layer.
#pragma once

#include "win32/kernel/Types.h"

BOOL SetRect(LPRECT r, int left, int top, int right, int bottom);
BOOL SetRectEmpty(LPRECT r);
BOOL CopyRect(LPRECT dst, const RECT* src);
BOOL OffsetRect(LPRECT r, int dx, int dy);
BOOL InflateRect(LPRECT r, int dx, int dy);
// In these three operations `dst` may also be one of the inputs. The answer is FALSE when the
// result is empty.
BOOL IntersectRect(LPRECT dst, const RECT* a, const RECT* b);
BOOL UnionRect(LPRECT dst, const RECT* a, const RECT* b);
BOOL SubtractRect(LPRECT dst, const RECT* a, const RECT* b);
BOOL PtInRect(const RECT* r, POINT p);
// Inverted edges count as empty too, as in IntersectRect's test for a common area.
BOOL IsRectEmpty(const RECT* r);
BOOL EqualRect(const RECT* a, const RECT* b);
