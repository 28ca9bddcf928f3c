#include "win32/gdi/Clipping.h"

#include "win32/gdi/DeviceContextState.h"
#include "win32/gdi/Region.h"

#include <new>

using namespace korvelin::gdi;

// Every call here answers ERROR (GetClipRgn -1, the questions FALSE) where memory runs short for
// its regions, with the DC's clip region as it was and ERROR_NOT_ENOUGH_MEMORY as the last error.
namespace {

POINT logicalToDevice(HDC__* dc) { return POINT{dc->a.viewportOrg.x - dc->a.windowOrg.x, dc->a.viewportOrg.y - dc->a.windowOrg.y}; }

Region deviceArea(HDC__* dc)
{
    if (dc->kind == HDC__::Kind::Surface) return dc->visible;
    return Region(RECT{0, 0, std::max<LONG>(dc->size.cx, 32767), std::max<LONG>(dc->size.cy, 32767)});
}

// What the DC may touch, in device coordinates, with `clip` as its clip region (null: none).
Region effectiveWith(HDC__* dc, const Region* clip)
{
    Region r = deviceArea(dc);
    if (dc->kind == HDC__::Kind::Memory) {
        Canvas c(dc);  // refreshes the bitmap size
        r = Region(RECT{0, 0, dc->size.cx, dc->size.cy});
    }
    if (clip) r = r & *clip;
    return r;
}

Region effective(HDC__* dc) { return effectiveWith(dc, dc->a.hasClip ? &dc->a.clip : nullptr); }

// The complexity of what the DC may touch, or ERROR.
int effectiveComplexity(HDC__* dc)
{
    try {
        return effective(dc).complexity();
    } catch (const std::bad_alloc&) {
        NoteRegionShortOfMemory();
        return ERROR;
    }
}

// Sets the DC's clip region to what `make` answers (none without `hasClip`) and answers the
// complexity of what the DC may then touch.
template <typename Make>
int setClip(HDC__* dc, bool hasClip, Make&& make)
{
    Region clip, touched;
    try {
        clip = make();
        touched = effectiveWith(dc, hasClip ? &clip : nullptr);
    } catch (const std::bad_alloc&) {
        NoteRegionShortOfMemory();
        return ERROR;
    }
    dc->a.clip = std::move(clip);
    dc->a.hasClip = hasClip;
    return touched.complexity();
}

// The clip region a combination starts from: the DC's own, or all it may touch without one.
Region clipBase(HDC__* dc)
{
    if (dc->a.hasClip) return dc->a.clip;
    if (dc->kind == HDC__::Kind::Memory) return Region(RECT{0, 0, 32767, 32767});
    return deviceArea(dc);
}

// Combines the clip region with what `operand` answers.
template <typename Operand>
int combineClip(HDC__* dc, Operand&& operand, int mode)
{
    return setClip(dc, true, [&] { return Region::combine(clipBase(dc), operand(), mode); });
}

}  // namespace

int ExtSelectClipRgn(HDC handle, HRGN region, int mode)
{
    HDC__* dc = LookupDC(handle);
    if (!dc) return ERROR;
    if (!region) {
        if (mode != RGN_COPY) return ERROR;
        return setClip(dc, false, [] { return Region(); });
    }
    Region* r = RegionFromHandle(region);
    if (!r || mode < RGN_AND || mode > RGN_COPY) return ERROR;
    if (mode == RGN_COPY) return setClip(dc, true, [&] { return *r; });
    return combineClip(dc, [&]() -> const Region& { return *r; }, mode);
}

int SelectClipRgn(HDC dc, HRGN region) { return ExtSelectClipRgn(dc, region, RGN_COPY); }

int IntersectClipRect(HDC handle, int left, int top, int right, int bottom)
{
    HDC__* dc = LookupDC(handle);
    if (!dc) return ERROR;
    POINT o = logicalToDevice(dc);
    return combineClip(dc, [&] { return Region(RECT{left + o.x, top + o.y, right + o.x, bottom + o.y}); }, RGN_AND);
}

int ExcludeClipRect(HDC handle, int left, int top, int right, int bottom)
{
    HDC__* dc = LookupDC(handle);
    if (!dc) return ERROR;
    POINT o = logicalToDevice(dc);
    return combineClip(dc, [&] { return Region(RECT{left + o.x, top + o.y, right + o.x, bottom + o.y}); }, RGN_DIFF);
}

int OffsetClipRgn(HDC handle, int dx, int dy)
{
    HDC__* dc = LookupDC(handle);
    if (!dc) return ERROR;
    if (dc->a.hasClip) dc->a.clip.offset(dx, dy);
    const int complexity = effectiveComplexity(dc);
    if (complexity == ERROR && dc->a.hasClip) dc->a.clip.offset(-dx, -dy);
    return complexity;
}

int GetClipBox(HDC handle, LPRECT rect)
{
    HDC__* dc = LookupDC(handle);
    if (!dc || !rect) return ERROR;
    Region r;
    if (!ReplaceRegion(r, [&] { return effective(dc); })) return ERROR;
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
    return ReplaceRegion(*r, [&] { return dc->a.clip; }) ? 1 : -1;
}

BOOL PtVisible(HDC handle, int x, int y)
{
    HDC__* dc = LookupDC(handle);
    if (!dc) return FALSE;
    POINT o = logicalToDevice(dc);
    Region r;
    return ReplaceRegion(r, [&] { return effective(dc); }) && r.contains(x + o.x, y + o.y);
}

BOOL RectVisible(HDC handle, const RECT* rect)
{
    HDC__* dc = LookupDC(handle);
    if (!dc || !rect) return FALSE;
    POINT o = logicalToDevice(dc);
    Region r;
    return ReplaceRegion(r, [&] { return effective(dc); }) &&
           r.intersects(RECT{rect->left + o.x, rect->top + o.y, rect->right + o.x, rect->bottom + o.y});
}
