/*
 * Keeps the device contexts, their attributes and the way from a handle to pixels. Handles are
 * checked against a locked registry by LookupDC, and the public calls then work on the attributes
 * of the DC found. Drawing goes through a Canvas, which takes the DC's surface, works out clip and
 * offset in surface pixels, and on destruction hands the changes back. Memory DCs borrow the
 * surface of the selected bitmap for the life of a Canvas, while surface DCs hold a reference of
 * their own. Each object in a current or saved attribute set is counted with AddSelection, so code
 * that copies or drops such a set must keep the counts level.
 */
#include "win32/gdi/DeviceContext.h"

#include "win32/gdi/Bitmap.h"
#include "win32/gdi/Brushes.h"
#include "win32/gdi/DeviceContextState.h"
#include "win32/gdi/Font.h"
#include "win32/gdi/GdiObjects.h"
#include "win32/gdi/Pens.h"
#include "win32/gdi/SurfaceDC.h"
#include "win32/kernel/LastError.h"
#include "win32/kernel/NeverDestroyed.h"

#include <cairo.h>

#include <memory>
#include <mutex>
#include <new>
#include <unordered_set>
#include <strings.h>

namespace korvelin::gdi {

namespace {

// One lock guards both the set of live DCs and the screen size. The set does not own its DCs:
// DeleteDC takes the entry out and frees the object.
struct Registry {
    std::mutex lock;
    std::unordered_set<HDC__*> dcs;
    SIZE screen{1600, 1000};
};

Registry& registry()
{
    static korvelin::NeverDestroyed<Registry> r;
    return r.get();
}

// A DC of the kind with the stock objects selected, or null with ERROR_NOT_ENOUGH_MEMORY where
// memory runs short for it.
HDC__* newDC(HDC__::Kind kind)
{
    std::unique_ptr<HDC__> dc(new (std::nothrow) HDC__);
    if (!dc) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    dc->kind = kind;
    dc->a.brush = GetStockObject(WHITE_BRUSH);
    dc->a.pen = GetStockObject(BLACK_PEN);
    dc->a.font = GetStockObject(SYSTEM_FONT);
    if (!dc->a.brush || !dc->a.pen || !dc->a.font) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);  // a stock object memory ran short for
        return nullptr;
    }
    {
        // Registering comes before the selections are counted, so running short of memory here
        // leaves no counts to undo; the unique_ptr frees the DC.
        Registry& r = registry();
        std::lock_guard<std::mutex> g(r.lock);
        try {
            r.dcs.insert(dc.get());
        } catch (const std::bad_alloc&) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
    }
    AddSelection(dc->a.brush);
    AddSelection(dc->a.pen);
    AddSelection(dc->a.font);
    return dc.release();
}

// Calls f once for each object an attribute set refers to. Only the bitmap may be absent, since
// surface and information DCs have none.
void selectionsOf(const HDC__::Attributes& a, void (*f)(HGDIOBJ))
{
    f(a.brush);
    f(a.pen);
    f(a.font);
    if (a.bitmap) f(a.bitmap);
}

// Drops the saved states and returns the attributes to their defaults, clip region and origins
// included. The bitmap is carried over; its count is taken away with the old set and added again
// with the new one.
void resetAttributes(HDC__* dc)
{
    selectionsOf(dc->a, RemoveSelection);
    for (auto& s : dc->saved) selectionsOf(s, RemoveSelection);
    dc->saved.clear();
    HGDIOBJ bitmap = dc->a.bitmap;
    dc->a = HDC__::Attributes{};
    dc->a.bitmap = bitmap;
    dc->a.brush = GetStockObject(WHITE_BRUSH);
    dc->a.pen = GetStockObject(BLACK_PEN);
    dc->a.font = GetStockObject(SYSTEM_FONT);
    selectionsOf(dc->a, AddSelection);
}

}  // namespace

HDC__* LookupDC(HDC dc)
{
    if (!dc) return nullptr;
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    // The handle is only compared with the set, never followed, so a stale one gives null. The
    // lock ends with this call, so the caller must see to it that the DC is not deleted while in
    // use.
    return r.dcs.count(dc) ? dc : nullptr;
}

// The colour for a solid fill. isNull is true both for a null brush and for a handle that
// GetBrushInfo does not know, and the colour is then 0. A pattern brush counts as not null and
// gives its stored colour, which CreatePatternBrush sets to 0. DC_BRUSH is tested first because
// its colour lives in the DC, not in the brush.
COLORREF ResolveBrushColor(HDC__* dc, bool& isNull)
{
    BrushInfo info;
    isNull = true;
    if (dc->a.brush == GetStockObject(DC_BRUSH)) {
        isNull = false;
        return dc->a.dcBrush;
    }
    if (!GetBrushInfo(static_cast<HBRUSH>(dc->a.brush), info) || info.style == BS_NULL) return 0;
    isNull = false;
    return info.color;
}

HDC CreateSurfaceDC(const SurfaceTarget& target, void* owner, std::function<void(HDC)> onRelease)
{
    HDC__* dc = newDC(HDC__::Kind::Surface);
    if (!dc) return nullptr;
    dc->owner = owner;
    if (!RetargetSurfaceDC(dc, target)) {
        DeleteDC(dc);  // nothing was drawn on it: nothing to present
        return nullptr;
    }
    dc->onRelease = std::move(onRelease);
    return dc;
}

bool RetargetSurfaceDC(HDC dcHandle, const SurfaceTarget& target)
{
    HDC__* dc = LookupDC(dcHandle);
    if (!dc) return false;
    Region visible;
    // The new region is built before anything in the DC changes, so a failure leaves the old
    // target in place.
    if (!ReplaceRegion(visible, [&] { return target.visible & Region(RECT{0, 0, target.size.cx, target.size.cy}); }))
        return false;
    // The new reference is taken before the old one is dropped: if both are the same surface, the
    // other order could free it in between.
    if (target.surface) cairo_surface_reference(target.surface);
    if (dc->surface) cairo_surface_destroy(dc->surface);
    dc->surface = target.surface;
    dc->origin = target.origin;
    dc->size = target.size;
    dc->visible = std::move(visible);
    resetAttributes(dc);
    return true;
}

void* SurfaceDCOwner(HDC dcHandle)
{
    HDC__* dc = LookupDC(dcHandle);
    return dc ? dc->owner : nullptr;
}

void DiscardSurfaceDC(HDC dcHandle)
{
    if (HDC__* dc = LookupDC(dcHandle)) {
        // Without the callback DeleteDC frees the DC and its surface reference but tells nobody.
        dc->onRelease = nullptr;
        DeleteDC(dc);
    }
}

bool RestrictSurfaceDC(HDC dcHandle, const Region& region)
{
    HDC__* dc = LookupDC(dcHandle);
    // Each call can only shrink the visible region; RetargetSurfaceDC is what sets it afresh.
    return dc && ReplaceRegion(dc->visible, [&] { return dc->visible & region; });
}

void SetScreenSize(int width, int height)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    r.screen = SIZE{width, height};
}

SIZE ScreenSize()
{
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    return r.screen;
}

// Prepares direct access to the DC's pixels. For an unknown handle, an information DC or a missing
// surface it returns early with no surface, and callers must test the canvas before use. The DC
// has to outlive the canvas and keep the same bitmap selected, because the destructor reads both
// again.
Canvas::Canvas(HDC handle)
{
    dc_ = LookupDC(handle);
    if (!dc_ || dc_->kind == HDC__::Kind::Info) return;
    if (dc_->kind == HDC__::Kind::Memory) {
        surface_ = AcquireBitmapSurface(static_cast<HBITMAP>(dc_->a.bitmap));
        if (!surface_) return;
        // The bitmap may have changed since the last canvas, so the DC's size is refreshed here;
        // the clipping code builds a canvas just for this.
        dc_->size = SIZE{cairo_image_surface_get_width(surface_), cairo_image_surface_get_height(surface_)};
    } else {
        surface_ = dc_->surface;
        if (!surface_) return;
    }
    // Cairo may still hold drawing back, so it is flushed before the pixels are read or written
    // directly.
    cairo_surface_flush(surface_);
    data_ = cairo_image_surface_get_data(surface_);
    stride_ = cairo_image_surface_get_stride(surface_);
    width_ = cairo_image_surface_get_width(surface_);
    height_ = cairo_image_surface_get_height(surface_);
    // Where memory runs short for the clip, the canvas is not had: the drawing call fails and
    // touches nothing.
    const bool clipped = ReplaceRegion(clip_, [&] {
        Region device = dc_->kind == HDC__::Kind::Memory ? Region(RECT{0, 0, dc_->size.cx, dc_->size.cy}) : dc_->visible;
        if (dc_->a.hasClip) device = device & dc_->a.clip;
        // The clip moves from device coordinates to surface pixels and is then cut to the surface.
        // With origin (100, 50), a visible box of 0,0 to 200,100 becomes 100,50 to 300,150; on a
        // surface 250 wide the right edge ends at 250.
        POINT o = dc_->kind == HDC__::Kind::Memory ? POINT{0, 0} : dc_->origin;
        device.offset(o.x, o.y);
        return device & Region(RECT{0, 0, width_, height_});
    });
    if (!clipped) {
        // The bitmap surface must be given back here, since the destructor does nothing once
        // surface_ is null.
        if (dc_->kind == HDC__::Kind::Memory) ReleaseBitmapSurface(static_cast<HBITMAP>(dc_->a.bitmap), false);
        surface_ = nullptr;
        data_ = nullptr;
        ranShort_ = true;
        return;
    }
    POINT o = dc_->kind == HDC__::Kind::Memory ? POINT{0, 0} : dc_->origin;
    // These offsets take a logical point straight to a surface pixel. With origin 100, viewport 10
    // and window 4 the offset is 106, so logical x 5 is column 111.
    offX_ = o.x + dc_->a.viewportOrg.x - dc_->a.windowOrg.x;
    offY_ = o.y + dc_->a.viewportOrg.y - dc_->a.windowOrg.y;
}

Canvas::~Canvas()
{
    // The cairo context is finished first, so its drawing is in the surface before that is marked
    // dirty and released.
    flushCairo();
    if (!dc_ || !surface_) return;
    if (modified_) cairo_surface_mark_dirty(surface_);
    if (dc_->kind == HDC__::Kind::Memory) ReleaseBitmapSurface(static_cast<HBITMAP>(dc_->a.bitmap), modified_);
}

// Makes the context on first use and hands out the same one until flushCairo. Asking for it
// already counts as modifying the surface, whether or not anything is drawn.
cairo_t* Canvas::cairo()
{
    if (!cr_) {
        cr_ = cairo_create(surface_);
        // The clip is in surface pixels, so it has to be set before the translation to logical
        // coordinates. An empty clip adds no rectangles, and cairo then clips everything away.
        for (const RECT& r : clip_.rects()) cairo_rectangle(cr_, r.left, r.top, r.right - r.left, r.bottom - r.top);
        cairo_clip(cr_);
        cairo_translate(cr_, offX_, offY_);
        cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
    }
    modified_ = true;
    return cr_;
}

// Call this before touching pixels directly after cairo drawing. The context is destroyed, so the
// next cairo() starts from a fresh one with default source, line width and the like.
void Canvas::flushCairo()
{
    if (cr_) {
        cairo_destroy(cr_);
        cr_ = nullptr;
        cairo_surface_flush(surface_);
    }
}

namespace {
// Only the address of this key matters: it marks the user data under which BeginCairo stores its
// canvas.
cairo_user_data_key_t canvasKey;
}

// Gives out a cairo context for longer than one call, so the canvas behind it lives on the heap.
// Each context obtained here must go to EndCairo, which is what deletes the canvas and gives the
// surface back.
cairo_t* BeginCairo(HDC handle)
{
    auto* canvas = new (std::nothrow) Canvas(handle);
    if (!canvas) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (!*canvas) {
        delete canvas;
        return nullptr;
    }
    cairo_t* cr = canvas->cairo();
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    cairo_reference(cr);  // the caller's reference; the canvas keeps its own
    // There is no destroy callback, because the canvas holds a reference to the context and is
    // itself the one to release it.
    cairo_set_user_data(cr, &canvasKey, canvas, nullptr);
    return cr;
}

void EndCairo(HDC, cairo_t* cr)
{
    if (!cr) return;
    // The canvas is fetched while the caller's reference still stands. After that reference is
    // dropped, the canvas's own one keeps the context alive until the delete, whose destructor
    // flushes the drawing.
    auto* canvas = static_cast<Canvas*>(cairo_get_user_data(cr, &canvasKey));
    cairo_destroy(cr);
    delete canvas;
}

}  // namespace korvelin::gdi

using namespace korvelin::gdi;

HDC CreateCompatibleDC(HDC)
{
    HDC__* dc = newDC(HDC__::Kind::Memory);
    if (!dc) return nullptr;
    // A new memory DC holds a 1 x 1 monochrome bitmap, as on Windows.
    static HBITMAP stockBitmap = [] {
        // This runs once, and each new memory DC starts with the same bitmap.
        HBITMAP b = CreateBitmap(1, 1, 1, 1, nullptr);
        if (GdiObject* o = LookupObject(b)) o->stock = true;
        return b;
    }();
    // newDC leaves the bitmap slot empty, so it is filled directly, with no earlier bitmap to
    // release.
    dc->a.bitmap = stockBitmap;
    AddSelection(stockBitmap);
    return dc;
}

HDC CreateDCA(LPCSTR driver, LPCSTR, LPCSTR, const void*)
{
    // The driver name is compared without regard to case; any other name, or none, gives no DC.
    if (!driver || strcasecmp(driver, "DISPLAY") != 0) return nullptr;
    HDC__* dc = newDC(HDC__::Kind::Info);
    if (!dc) return nullptr;
    dc->size = ScreenSize();
    return dc;
}

BOOL DeleteDC(HDC handle)
{
    HDC__* dc = LookupDC(handle);
    if (!dc) return FALSE;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> g(r.lock);
        // The DC leaves the registry before the callback runs. The callback thus gets a handle
        // that LookupDC no longer accepts, and a nested DeleteDC on it answers FALSE instead of
        // freeing twice. Surface and selections are still held until the callback returns.
        r.dcs.erase(dc);
    }
    if (dc->onRelease) dc->onRelease(handle);
    selectionsOf(dc->a, RemoveSelection);
    for (auto& s : dc->saved) selectionsOf(s, RemoveSelection);
    if (dc->surface) cairo_surface_destroy(dc->surface);
    delete dc;
    return TRUE;
}

// Finds the attribute slot for the object's type, swaps the object in and returns the one it
// replaces. Regions are the exception: they are copied into the clip region, and no slot or
// selection count is involved.
HGDIOBJ SelectObject(HDC handle, HGDIOBJ object)
{
    HDC__* dc = LookupDC(handle);
    GdiObject* o = LookupObject(object);
    if (!dc || !o) return nullptr;
    HGDIOBJ* slot = nullptr;
    switch (o->type) {
    case OBJ_BRUSH: slot = &dc->a.brush; break;
    case OBJ_PEN: slot = &dc->a.pen; break;
    case OBJ_FONT: slot = &dc->a.font; break;
    case OBJ_BITMAP:
        // Only memory DCs take bitmaps, and a bitmap sits in one memory DC at a time.
        if (dc->kind != HDC__::Kind::Memory) return nullptr;
        // Selecting the bitmap this DC already holds is let through, and ends below as a swap that
        // changes nothing.
        if (o->selected > 0 && object != dc->a.bitmap) return nullptr;
        slot = &dc->a.bitmap;
        break;
    case OBJ_REGION: {
        // Selecting a region sets the clip region; the answer is the region's complexity.
        Region* r = RegionFromHandle(static_cast<HRGN>(object));
        if (!ReplaceRegion(dc->a.clip, [&] { return *r; })) return HGDI_ERROR;
        dc->a.hasClip = true;
        // The result is a small complexity number cast to a handle, not an object to select back
        // later.
        return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(r->complexity()));
    }
    default: return nullptr;
    }
    HGDIOBJ old = *slot;
    // Selecting the same object again leaves its count alone.
    if (old == object) return old;
    AddSelection(object);
    *slot = object;
    RemoveSelection(old);
    return old;
}

HGDIOBJ GetCurrentObject(HDC handle, UINT type)
{
    HDC__* dc = LookupDC(handle);
    if (!dc) return nullptr;
    switch (type) {
    case OBJ_BRUSH: return dc->a.brush;
    case OBJ_PEN: return dc->a.pen;
    case OBJ_FONT: return dc->a.font;
    case OBJ_BITMAP: return dc->a.bitmap;
    default: return nullptr;
    }
}

int SaveDC(HDC handle)
{
    HDC__* dc = LookupDC(handle);
    if (!dc) return 0;
    try {
        // The copy is stored before the counts are raised, so a failed save has nothing to undo.
        dc->saved.push_back(dc->a);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    // The saved copy refers to the same objects as the current set, so each is counted a second
    // time. The level returned starts at 1, which leaves 0 free to mean failure.
    selectionsOf(dc->a, AddSelection);
    return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC handle, int level)
{
    HDC__* dc = LookupDC(handle);
    if (!dc) return FALSE;
    int n = static_cast<int>(dc->saved.size());
    // Negative levels count back from the newest: with 3 states saved, -1 becomes 3 and -3 becomes
    // 1.
    if (level < 0) level = n + 1 + level;
    if (level < 1 || level > n) return FALSE;
    // States newer than the wanted one are dropped on the way. Restoring level 1 of 3 pops the
    // third and second, releasing their objects, and then makes the first current. That state is
    // used up as well, leaving nothing saved.
    while (static_cast<int>(dc->saved.size()) >= level) {
        HDC__::Attributes s = std::move(dc->saved.back());
        dc->saved.pop_back();
        if (static_cast<int>(dc->saved.size()) + 1 == level) {
            HDC__::Attributes old = std::move(dc->a);
            dc->a = std::move(s);
            // The restored set brings its own counts along from SaveDC, so only the objects of the
            // replaced set are released.
            selectionsOf(old, RemoveSelection);
        } else {
            selectionsOf(s, RemoveSelection);
        }
    }
    return TRUE;
}

// Generates a setter that returns the previous value and a getter, both answering the failure
// value for an unknown DC. Values are stored unchecked. The map mode is merely remembered: the
// coordinate conversions here use the two origins alone.
#define KORVELIN_DC_ATTR(Setter, Getter, Type, field, failure)  \
    Type Setter(HDC handle, Type value)                          \
    {                                                            \
        HDC__* dc = LookupDC(handle);                            \
        if (!dc) return failure;                                 \
        Type old = dc->a.field;                                  \
        dc->a.field = value;                                     \
        return old;                                              \
    }                                                            \
    Type Getter(HDC handle)                                      \
    {                                                            \
        HDC__* dc = LookupDC(handle);                            \
        return dc ? dc->a.field : failure;                       \
    }
KORVELIN_DC_ATTR(SetBkColor, GetBkColor, COLORREF, bk, CLR_INVALID)
KORVELIN_DC_ATTR(SetTextColor, GetTextColor, COLORREF, text, CLR_INVALID)
KORVELIN_DC_ATTR(SetROP2, GetROP2, int, rop2, 0)
KORVELIN_DC_ATTR(SetStretchBltMode, GetStretchBltMode, int, stretchMode, 0)
KORVELIN_DC_ATTR(SetMapMode, GetMapMode, int, mapMode, 0)
#undef KORVELIN_DC_ATTR

int SetBkMode(HDC handle, int mode)
{
    HDC__* dc = LookupDC(handle);
    // Only the two known modes are accepted, which is why this setter is not made by the macro
    // above.
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    int old = dc->a.bkMode;
    dc->a.bkMode = mode;
    return old;
}

int GetBkMode(HDC handle)
{
    HDC__* dc = LookupDC(handle);
    return dc ? dc->a.bkMode : 0;
}

COLORREF SetDCBrushColor(HDC handle, COLORREF color)
{
    HDC__* dc = LookupDC(handle);
    if (!dc) return CLR_INVALID;
    COLORREF old = dc->a.dcBrush;
    dc->a.dcBrush = color;
    return old;
}

COLORREF SetDCPenColor(HDC handle, COLORREF color)
{
    HDC__* dc = LookupDC(handle);
    if (!dc) return CLR_INVALID;
    COLORREF old = dc->a.dcPen;
    dc->a.dcPen = color;
    return old;
}

namespace {

// Shared by the origin and position setters, which name the point through a member pointer. The
// previous value goes to old, if given, before the change; with relative set, x and y are added
// instead of stored.
BOOL setPoint(HDC handle, POINT HDC__::Attributes::*field, int x, int y, LPPOINT old, bool relative)
{
    HDC__* dc = LookupDC(handle);
    if (!dc) return FALSE;
    POINT& p = dc->a.*field;
    if (old) *old = p;
    if (relative) {
        p.x += x;
        p.y += y;
    } else {
        p = POINT{x, y};
    }
    return TRUE;
}

BOOL getPoint(HDC handle, POINT HDC__::Attributes::*field, LPPOINT out)
{
    HDC__* dc = LookupDC(handle);
    if (!dc || !out) return FALSE;
    *out = dc->a.*field;
    return TRUE;
}

}  // namespace

BOOL SetBrushOrgEx(HDC dc, int x, int y, LPPOINT old) { return setPoint(dc, &HDC__::Attributes::brushOrg, x, y, old, false); }
BOOL SetViewportOrgEx(HDC dc, int x, int y, LPPOINT old) { return setPoint(dc, &HDC__::Attributes::viewportOrg, x, y, old, false); }
BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, LPPOINT old) { return setPoint(dc, &HDC__::Attributes::viewportOrg, dx, dy, old, true); }
BOOL GetViewportOrgEx(HDC dc, LPPOINT org) { return getPoint(dc, &HDC__::Attributes::viewportOrg, org); }
BOOL SetWindowOrgEx(HDC dc, int x, int y, LPPOINT old) { return setPoint(dc, &HDC__::Attributes::windowOrg, x, y, old, false); }
BOOL GetWindowOrgEx(HDC dc, LPPOINT org) { return getPoint(dc, &HDC__::Attributes::windowOrg, org); }
BOOL MoveToEx(HDC dc, int x, int y, LPPOINT old) { return setPoint(dc, &HDC__::Attributes::pos, x, y, old, false); }
BOOL GetCurrentPositionEx(HDC dc, LPPOINT pos) { return getPoint(dc, &HDC__::Attributes::pos, pos); }

// Shifts points by the viewport origin minus the window origin, without scaling. With viewport 10
// and window 4, x 5 becomes 11, and DPtoLP turns 11 back into 5. The place of a surface DC on its
// surface is not included. A null array is accepted when the count is not positive.
BOOL LPtoDP(HDC handle, LPPOINT points, int count)
{
    HDC__* dc = LookupDC(handle);
    if (!dc || (count > 0 && !points)) return FALSE;
    for (int i = 0; i < count; ++i) {
        points[i].x += dc->a.viewportOrg.x - dc->a.windowOrg.x;
        points[i].y += dc->a.viewportOrg.y - dc->a.windowOrg.y;
    }
    return TRUE;
}

BOOL DPtoLP(HDC handle, LPPOINT points, int count)
{
    HDC__* dc = LookupDC(handle);
    if (!dc || (count > 0 && !points)) return FALSE;
    for (int i = 0; i < count; ++i) {
        points[i].x -= dc->a.viewportOrg.x - dc->a.windowOrg.x;
        points[i].y -= dc->a.viewportOrg.y - dc->a.windowOrg.y;
    }
    return TRUE;
}

COLORREF GetPixel(HDC handle, int x, int y)
{
    Canvas c(handle);
    if (!c) return CLR_INVALID;
    int sx = x + c.offsetX(), sy = y + c.offsetY();
    // The clip never reaches beyond the surface, so this test also keeps the row access within
    // bounds.
    if (!c.clip().contains(sx, sy)) return CLR_INVALID;
    return FromPixel(c.row(sy)[sx]);
}

COLORREF SetPixel(HDC handle, int x, int y, COLORREF color)
{
    Canvas c(handle);
    if (!c) return CLR_INVALID;
    int sx = x + c.offsetX(), sy = y + c.offsetY();
    if (!c.clip().contains(sx, sy)) return CLR_INVALID;
    c.row(sy)[sx] = ToPixel(color);
    // Without this the destructor would neither mark the surface dirty nor report the bitmap as
    // changed.
    c.modified();
    return color & 0xFFFFFF;
}

// This comparison works because a successful SetPixel returns at most 0xFFFFFF, which cannot equal
// CLR_INVALID.
BOOL SetPixelV(HDC dc, int x, int y, COLORREF color) { return SetPixel(dc, x, y, color) != CLR_INVALID; }

// Answers from the screen size and fixed values, whatever kind of DC is given. An unknown index
// gives 0, just as an unknown DC does.
int GetDeviceCaps(HDC handle, int index)
{
    if (!LookupDC(handle)) return 0;
    SIZE s = ScreenSize();
    switch (index) {
    case TECHNOLOGY: return DT_RASDISPLAY;
    // Millimetres at 96 pixels per inch: 254 / 960 is 25.4 / 96 in whole numbers. Multiplying
    // first keeps the precision: 1600 pixels give 406400 / 960 = 423.
    case HORZSIZE: return s.cx * 254 / 960;
    case VERTSIZE: return s.cy * 254 / 960;
    case HORZRES:
    case DESKTOPHORZRES: return s.cx;
    case VERTRES:
    case DESKTOPVERTRES: return s.cy;
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case RASTERCAPS: return RC_BITBLT | RC_STRETCHBLT | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHDIB;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case SIZEPALETTE: return 0;
    case COLORRES: return 24;
    case VREFRESH: return 60;
    case SHADEBLENDCAPS: return 0;
    default: return 0;
    }
}
