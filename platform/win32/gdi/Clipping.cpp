#include "win32/gdi/Clipping.h"

#include "win32/gdi/DeviceContextState.h"
#include "win32/gdi/Region.h"

using namespace korvelin::gdi;

namespace {

POINT logicalToDevice(HDC__* dc) { return POINT{dc->a.viewportOrg.x - dc->a.windowOrg.x, dc->a.viewportOrg.y - dc->a.windowOrg.y}; }

Region deviceArea(HDC__* dc)
{
    if (dc->kind == HDC__::Kind::Surface) return dc->visible;
    return Region(RECT{0, 0, std::max<LONG>(dc->size.cx, 32767), std::max<LONG>(dc->size.cy, 32767)});
}

// What the DC may touch, in device coordinates.
Region effective(HDC__* dc)
{
    Region r = deviceArea(dc);
    if (dc->kind == HDC__::Kind::Memory) {
        Canvas c(dc);  // refreshes the bitmap size
        r = Region(RECT{0, 0, dc->size.cx, dc->size.cy});
    }
    if (dc->a.hasClip) r = r & dc->a.clip;
    return r;
}

int combineClip(HDC__* dc, const Region& rgn, int mode)
{
    if (!dc->a.hasClip) {
        dc->a.clip = deviceArea(dc);
        if (dc->kind == HDC__::Kind::Memory) dc->a.clip = Region(RECT{0, 0, 32767, 32767});
        dc->a.hasClip = true;
    }
    dc->a.clip = Region::combine(dc->a.clip, rgn, mode);
    return effective(dc).complexity();
}

}  // namespace

int ExtSelectClipRgn(HDC handle, HRGN region, int mode)
{
    HDC__* dc = LookupDC(handle);
    if (!dc) return ERROR;
    if (!region) {
        if (mode != RGN_COPY) return ERROR;
        dc->a.hasClip = false;
        dc->a.clip = Region();
        return effective(dc).complexity();
    }
    Region* r = RegionFromHandle(region);
    if (!r || mode < RGN_AND || mode > RGN_COPY) return ERROR;
    if (mode == RGN_COPY) {
        dc->a.clip = *r;
        dc->a.hasClip = true;
        return effective(dc).complexity();
    }
    return combineClip(dc, *r, mode);
}

int SelectClipRgn(HDC dc, HRGN region) { return ExtSelectClipRgn(dc, region, RGN_COPY); }

int IntersectClipRect(HDC handle, int left, int top, int right, int bottom)
{
    HDC__* dc = LookupDC(handle);
    if (!dc) return ERROR;
    POINT o = logicalToDevice(dc);
    return combineClip(dc, Region(RECT{left + o.x, top + o.y, right + o.x, bottom + o.y}), RGN_AND);
}

int ExcludeClipRect(HDC handle, int left, int top, int right, int bottom)
{
    HDC__* dc = LookupDC(handle);
    if (!dc) return ERROR;
    POINT o = logicalToDevice(dc);
    return combineClip(dc, Region(RECT{left + o.x, top + o.y, right + o.x, bottom + o.y}), RGN_DIFF);
}

int OffsetClipRgn(HDC handle, int dx, int dy)
{
    HDC__* dc = LookupDC(handle);
    if (!dc) return ERROR;
    if (dc->a.hasClip) dc->a.clip.offset(dx, dy);
    return effective(dc).complexity();
}

int GetClipBox(HDC handle, LPRECT rect)
{
    HDC__* dc = LookupDC(handle);
    if (!dc || !rect) return ERROR;
    Region r = effective(dc);
    RECT b = r.bounds();
    POINT o = logicalToDevice(dc);
    *rect = RECT{b.left - o.x, b.top - o.y, b.right - o.x, b.bottom - o.y};
    return r.complexity();
}

int GetClipRgn(HDC handle, HRGN region)
{
    HDC__* dc = LookupDC(handle);
    Region* r = RegionFromHandle(region);
    if (!dc || !r) return -1;
    if (!dc->a.hasClip) return 0;
    *r = dc->a.clip;
    return 1;
}

BOOL PtVisible(HDC handle, int x, int y)
{
    HDC__* dc = LookupDC(handle);
    if (!dc) return FALSE;
    POINT o = logicalToDevice(dc);
    return effective(dc).contains(x + o.x, y + o.y);
}

BOOL RectVisible(HDC handle, const RECT* rect)
{
    HDC__* dc = LookupDC(handle);
    if (!dc || !rect) return FALSE;
    POINT o = logicalToDevice(dc);
    return effective(dc).intersects(RECT{rect->left + o.x, rect->top + o.y, rect->right + o.x, rect->bottom + o.y});
}
