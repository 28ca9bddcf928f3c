/*
 * Does arithmetic on rectangles whose right and bottom edges lie outside them. Null pointers are
 * answered with FALSE, except that IsRectEmpty counts null as empty. The set operations rest on
 * IsRectEmpty to recognise results without area.
 */
#include "win32/gdi/Rects.h"

#include <algorithm>

BOOL SetRect(LPRECT r, int left, int top, int right, int bottom)
{
    if (!r) return FALSE;
    *r = RECT{left, top, right, bottom};
    return TRUE;
}

BOOL SetRectEmpty(LPRECT r) { return SetRect(r, 0, 0, 0, 0); }

BOOL CopyRect(LPRECT dst, const RECT* src)
{
    if (!dst || !src) return FALSE;
    *dst = *src;
    return TRUE;
}

BOOL OffsetRect(LPRECT r, int dx, int dy)
{
    if (!r) return FALSE;
    r->left += dx;
    r->right += dx;
    r->top += dy;
    r->bottom += dy;
    return TRUE;
}

// Negative amounts shrink the rectangle. Shrinking by more than half its size crosses the edges,
// which IsRectEmpty then reports as empty.
BOOL InflateRect(LPRECT r, int dx, int dy)
{
    if (!r) return FALSE;
    r->left -= dx;
    r->right += dx;
    r->top -= dy;
    r->bottom += dy;
    return TRUE;
}

BOOL IsRectEmpty(const RECT* r) { return !r || r->left >= r->right || r->top >= r->bottom; }

// The result is built in a local first, so `dst` may be the same rectangle as `a` or `b`.
// Rectangles that merely touch have no common area and give FALSE.
BOOL IntersectRect(LPRECT dst, const RECT* a, const RECT* b)
{
    if (!dst || !a || !b) return FALSE;
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right), std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&r)) {
        *dst = RECT{0, 0, 0, 0};
        return FALSE;
    }
    *dst = r;
    return TRUE;
}

// An empty input is left out, as its coordinates would otherwise stretch the bounding box.
BOOL UnionRect(LPRECT dst, const RECT* a, const RECT* b)
{
    if (!dst || !a || !b) return FALSE;
    if (IsRectEmpty(a)) {
        *dst = IsRectEmpty(b) ? RECT{0, 0, 0, 0} : *b;
    } else if (IsRectEmpty(b)) {
        *dst = *a;
    } else {
        *dst = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right), std::max(a->bottom, b->bottom)};
    }
    return !IsRectEmpty(dst);
}

BOOL SubtractRect(LPRECT dst, const RECT* a, const RECT* b)
{
    if (!dst || !a || !b) return FALSE;
    RECT r = *a;
    RECT i;
    // Taking {6,0,20,10} from {0,0,10,10} overlaps in {6,0,10,10}, which spans the full height and
    // ends at the right edge, so the result is {0,0,6,10}. A hole or a corner cut leaves `a`
    // whole.
    if (IntersectRect(&i, a, b)) {
        // Only a cut that leaves a rectangle changes the result.
        if (i.top == r.top && i.bottom == r.bottom) {
            // When `b` covers `a` completely, this moves left onto right, and the empty result
            // answers FALSE.
            if (i.left == r.left) r.left = i.right;
            else if (i.right == r.right) r.right = i.left;
        } else if (i.left == r.left && i.right == r.right) {
            if (i.top == r.top) r.top = i.bottom;
            else if (i.bottom == r.bottom) r.bottom = i.top;
        }
    }
    *dst = r;
    return !IsRectEmpty(dst);
}

BOOL PtInRect(const RECT* r, POINT p) { return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom; }

// Compares edges, not areas: two empty rectangles at different places are unequal.
BOOL EqualRect(const RECT* a, const RECT* b)
{
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}
