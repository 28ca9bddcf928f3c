/*
 * Draws filled areas, outlines, lines and edges on the canvas of a device context. Fills, frames
 * and one-pixel solid straight lines are written pixel by pixel, where `mix` can apply the raster
 * operation. Curves, polygons and wide or dashed lines go through cairo, which paints plain
 * colours. Rounded rectangles, ellipses and polygons share fillAndStroke, to which each passes a
 * function that builds its path. Pens are read through penOf, so a null or unknown pen draws no
 * outline.
 */
#include "win32/gdi/Shapes.h"

#include "win32/gdi/Brushes.h"
#include "win32/gdi/DeviceContext.h"
#include "win32/gdi/DeviceContextState.h"
#include "win32/gdi/GdiObjects.h"
#include "win32/gdi/Pens.h"
#include "win32/gdi/Region.h"
#include "win32/gdi/SystemColors.h"

#include <cairo.h>

#include <cmath>

using namespace korvelin::gdi;

namespace {

// Applies a binary raster operation of the pen or a solid fill.
uint32_t mix(int rop2, uint32_t dst, uint32_t src)
{
    // Raster operations not listed here act as a plain copy.
    switch (rop2) {
    case R2_BLACK: return 0xFF000000u;
    case R2_WHITE: return 0xFFFFFFFFu;
    case R2_NOT: return dst ^ 0x00FFFFFFu;
    // XOR of two opaque pixels clears the alpha byte, so it is set again.
    case R2_XORPEN: return (dst ^ src) | 0xFF000000u;
    default: return src;
    }
}

// Fills surface pixels of `surfaceRect` with a brush; false for an invalid brush.
bool fillWithBrush(Canvas& c, const RECT& surfaceRect, HBRUSH brush, int rop2 = R2_COPYPEN)
{
    BrushInfo info;
    // The stock DC brush takes its colour from the device context, so it is handled before
    // GetBrushInfo is asked.
    if (brush == GetStockObject(DC_BRUSH)) {
        info.style = BS_SOLID;
        info.color = c.dc()->a.dcBrush;
    } else if (!GetBrushInfo(brush, info)) {
        return false;
    }
    // A null brush counts as success with nothing painted.
    if (info.style == BS_NULL) return true;
    if (info.style == BS_PATTERN && info.pattern) {
        HDC__* dc = c.dc();
        // The pattern's origin on the surface: the canvas offset with the viewport origin taken
        // out and the window and brush origins added. Moving brushOrg therefore shifts the tiling.
        int ox = c.offsetX() - dc->a.viewportOrg.x + dc->a.windowOrg.x + dc->a.brushOrg.x;
        int oy = c.offsetY() - dc->a.viewportOrg.y + dc->a.windowOrg.y + dc->a.brushOrg.y;
        int pw = info.patternWidth, ph = info.patternHeight;
        c.forEachPixel(surfaceRect, [&](int x, int y, uint32_t& p) {
            // In C++ the remainder of a negative number is negative. For x - ox = -3 and a width
            // of 8, -3 % 8 is -3, and adding 8 gives column 5.
            int px = ((x - ox) % pw + pw) % pw, py = ((y - oy) % ph + ph) % ph;
            p = mix(rop2, p, 0xFF000000u | info.pattern[static_cast<size_t>(py) * pw + px]);
        });
        return true;
    }
    uint32_t px = ToPixel(info.color);
    c.forEachPixel(surfaceRect, [&](int, int, uint32_t& p) { p = mix(rop2, p, px); });
    return true;
}

RECT normalized(int l, int t, int r, int b) { return RECT{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)}; }

// The defaults describe a pen that draws nothing. penOf clears `null` once it has found a real
// pen.
struct PenState {
    bool null = true;
    COLORREF color = 0;
    int width = 1;
    int style = PS_SOLID;
};

PenState penOf(HDC__* dc)
{
    PenState s;
    LOGPEN lp;
    // The stock DC pen is a solid pen one pixel wide whose colour lives in the device context.
    if (dc->a.pen == GetStockObject(DC_PEN)) {
        s.null = false;
        s.color = dc->a.dcPen;
        return s;
    }
    if (!GetPenInfo(static_cast<HPEN>(dc->a.pen), lp) || lp.lopnStyle == PS_NULL) return s;
    s.null = false;
    s.color = lp.lopnColor;
    // A width of 0 or less means one pixel.
    s.width = std::max<LONG>(1, lp.lopnWidth.x);
    s.style = static_cast<int>(lp.lopnStyle);
    return s;
}

void setPen(cairo_t* cr, const PenState& pen)
{
    cairo_set_source_rgb(cr, GetRValue(pen.color) / 255.0, GetGValue(pen.color) / 255.0, GetBValue(pen.color) / 255.0);
    cairo_set_line_width(cr, pen.width);
    // Lengths of dash and gap in turn. The count passed to cairo_set_dash must match the length of
    // the array.
    static const double dash[] = {6, 2}, dot[] = {1, 1}, dashDot[] = {6, 2, 1, 2}, dashDotDot[] = {6, 2, 1, 2, 1, 2};
    switch (pen.style) {
    case PS_DASH: cairo_set_dash(cr, dash, 2, 0); break;
    case PS_DOT: cairo_set_dash(cr, dot, 2, 0); break;
    case PS_DASHDOT: cairo_set_dash(cr, dashDot, 4, 0); break;
    case PS_DASHDOTDOT: cairo_set_dash(cr, dashDotDot, 6, 0); break;
    // PS_SOLID and PS_INSIDEFRAME both end here. Zero entries switch off dashes set by an earlier
    // pen.
    default: cairo_set_dash(cr, nullptr, 0, 0); break;
    }
}

void setBrushSource(cairo_t* cr, COLORREF color)
{
    cairo_set_source_rgb(cr, GetRValue(color) / 255.0, GetGValue(color) / 255.0, GetBValue(color) / 255.0);
}

// Fills and outlines a path built in logical coordinates with pixel centres at +0.5.
void fillAndStroke(Canvas& c, void (*build)(cairo_t*, const void*), const void* arg)
{
    HDC__* dc = c.dc();
    cairo_t* cr = c.cairo();
    bool nullBrush = true;
    // The interior takes this single colour, so the path shapes do not tile patterns as
    // fillWithBrush does.
    COLORREF bc = ResolveBrushColor(dc, nullBrush);
    PenState pen = penOf(dc);
    cairo_save(cr);
    build(cr, arg);
    if (!nullBrush) {
        setBrushSource(cr, bc);
        // Keeps the path, which the stroke below still needs.
        cairo_fill_preserve(cr);
    }
    if (!pen.null) {
        setPen(cr, pen);
        cairo_stroke(cr);
    }
    // The path is not part of the state that cairo_restore brings back, so it is cleared here lest
    // it leak into the next drawing.
    cairo_new_path(cr);
    cairo_restore(cr);
}

}  // namespace

int FillRect(HDC dc, const RECT* rect, HBRUSH brush)
{
    Canvas c(dc);
    if (!c || !rect) return 0;
    RECT r = normalized(rect->left, rect->top, rect->right, rect->bottom);
    // An empty or inverted rectangle succeeds without painting, while FrameRect answers 0 for it.
    if (rect->left >= rect->right || rect->top >= rect->bottom) return 1;
    return fillWithBrush(c, c.toSurface(r), brush) ? 1 : 0;
}

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush)
{
    Canvas c(dc);
    if (!c || !rect || rect->left >= rect->right || rect->top >= rect->bottom) return 0;
    RECT r = c.toSurface(*rect);
    // The left and right sides leave the first and last row to the top and bottom sides. For
    // {0,0,4,4} the left side is {0,1,1,3}.
    RECT sides[4] = {{r.left, r.top, r.right, r.top + 1}, {r.left, r.bottom - 1, r.right, r.bottom},
                     {r.left, r.top + 1, r.left + 1, r.bottom - 1}, {r.right - 1, r.top + 1, r.right, r.bottom - 1}};
    for (const RECT& s : sides)
        if (!fillWithBrush(c, s, brush)) return 0;
    return 1;
}

BOOL InvertRect(HDC dc, const RECT* rect)
{
    Canvas c(dc);
    if (!c || !rect) return FALSE;
    // Flips the colour bits and keeps alpha, so a second call restores the picture.
    c.forEachPixel(c.toSurface(*rect), [](int, int, uint32_t& p) { p ^= 0x00FFFFFFu; });
    return TRUE;
}

BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush)
{
    Canvas c(dc);
    Region* r = RegionFromHandle(region);
    if (!c || !r) return FALSE;
    // A region's rectangles do not overlap, so each pixel is painted once. With an empty region
    // the loop does not run and the brush goes unchecked.
    for (const RECT& rect : r->rects())
        if (!fillWithBrush(c, c.toSurface(rect), brush)) return FALSE;
    return TRUE;
}

BOOL PaintRgn(HDC dc, HRGN region)
{
    HDC__* state = LookupDC(dc);
    return state && FillRgn(dc, region, static_cast<HBRUSH>(state->a.brush));
}

BOOL FrameRgn(HDC dc, HRGN region, HBRUSH brush, int width, int height)
{
    Region* r = RegionFromHandle(region);
    if (!r || width <= 0 || height <= 0) return FALSE;
    // The frame is the region minus the region shrunk by (width, height) on every side.
    Region frame;
    // The whole frame is computed before the first pixel is painted, so running out of memory
    // draws nothing.
    if (!ReplaceRegion(frame, [&] {
            Region inner = *r;
            // A pixel is inside if its neighbours at that distance also belong to the region. For
            // {0,0,10,10} with width 2 and height 1, the shifted copies leave {2,1,8,9}, and the
            // frame is what lies around it.
            for (int dx : {-width, width}) {
                Region moved = *r;
                moved.offset(dx, 0);
                inner = inner & moved;
            }
            for (int dy : {-height, height}) {
                Region moved = *r;
                moved.offset(0, dy);
                inner = inner & moved;
            }
            return *r - inner;
        }))
        return FALSE;
    Canvas c(dc);
    if (!c) return FALSE;
    for (const RECT& rect : frame.rects())
        if (!fillWithBrush(c, c.toSurface(rect), brush)) return FALSE;
    return TRUE;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom)
{
    Canvas c(dc);
    if (!c) return FALSE;
    RECT r = normalized(left, top, right, bottom);
    PenState pen = penOf(c.dc());
    // The fill leaves a one-pixel border free for the outline. Without a pen it covers the whole
    // rectangle.
    int inset = pen.null ? 0 : 1;
    // With an outline, a rectangle two pixels wide or high has no interior left.
    if (r.right - r.left > 2 * inset && r.bottom - r.top > 2 * inset)
        fillWithBrush(c, c.toSurface(RECT{r.left + inset, r.top + inset, r.right - inset, r.bottom - inset}),
                      static_cast<HBRUSH>(c.dc()->a.brush));
    if (pen.null) return TRUE;
    // Visiting each border pixel once matters for operations such as R2_XORPEN, where painting a
    // corner twice would undo it.
    if (pen.width == 1 && pen.style == PS_SOLID) {
        RECT s = c.toSurface(r);
        uint32_t px = ToPixel(pen.color);
        int rop = c.dc()->a.rop2;
        c.forEachPixel(s, [&](int x, int y, uint32_t& p) {
            if (x == s.left || x == s.right - 1 || y == s.top || y == s.bottom - 1) p = mix(rop, p, px);
        });
        return TRUE;
    }
    cairo_t* cr = c.cairo();
    setPen(cr, pen);
    // Cairo centres a stroke on its path, so the path moves in by half the pen width. For
    // {0,0,10,10} and width 4 it runs from 2 to 8, and the stroke covers 0 to 10.
    cairo_rectangle(cr, r.left + pen.width / 2.0, r.top + pen.width / 2.0, r.right - r.left - pen.width, r.bottom - r.top - pen.width);
    cairo_stroke(cr);
    return TRUE;
}

BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height)
{
    Canvas c(dc);
    if (!c) return FALSE;
    struct Arg {
        RECT r;
        double rx, ry;
    } arg{normalized(left, top, right, bottom), width / 2.0, height / 2.0};
    // The lambda captures nothing, as it must convert to a plain function pointer. Its data
    // arrives through `arg`, which lives until the call returns.
    fillAndStroke(c, [](cairo_t* cr, const void* p) {
        const Arg& a = *static_cast<const Arg*>(p);
        // Runs through the centres of the outermost pixels: a right edge of 10 gives 9.5, the
        // middle of column 9.
        double l = a.r.left + 0.5, t = a.r.top + 0.5, r = a.r.right - 0.5, b = a.r.bottom - 0.5;
        // Limits the radii to half the sides, so opposite corners cannot overlap.
        double rx = std::min(a.rx, (r - l) / 2), ry = std::min(a.ry, (b - t) / 2);
        // Zero radii need their own path, because scaling by zero would give cairo an invalid
        // matrix.
        if (rx <= 0 || ry <= 0) {
            cairo_rectangle(cr, l, t, r - l, b - t);
            return;
        }
        cairo_save(cr);
        // Starts afresh, so that no line joins an earlier point to the first arc.
        cairo_new_sub_path(cr);
        cairo_translate(cr, 0, 0);
        auto corner = [&](double cx, double cy, double a0) {
            // The scale turns a unit circle into an ellipse. It is undone before stroking, so the
            // pen keeps an even width; points already in the path keep their places.
            cairo_save(cr);
            cairo_translate(cr, cx, cy);
            cairo_scale(cr, rx, ry);
            cairo_arc(cr, 0, 0, 1, a0, a0 + M_PI / 2);
            cairo_restore(cr);
        };
        // Goes clockwise from the top right. cairo_arc draws a line from the current point to its
        // start, which makes the straight sides.
        corner(r - rx, t + ry, -M_PI / 2);
        corner(r - rx, b - ry, 0);
        corner(l + rx, b - ry, M_PI / 2);
        corner(l + rx, t + ry, M_PI);
        cairo_close_path(cr);
        cairo_restore(cr);
    }, &arg);
    return TRUE;
}

BOOL Ellipse(HDC dc, int left, int top, int right, int bottom)
{
    Canvas c(dc);
    if (!c) return FALSE;
    RECT r = normalized(left, top, right, bottom);
    fillAndStroke(c, [](cairo_t* cr, const void* p) {
        const RECT& r = *static_cast<const RECT*>(p);
        // A box 10 pixels wide gives w = 9, so the curve runs from 0.5 to 9.5 and a one-pixel pen
        // stays within the box.
        double w = r.right - r.left - 1, h = r.bottom - r.top - 1;
        // A box of one pixel or less in either direction leaves the path empty: nothing is drawn,
        // yet Ellipse answers TRUE.
        if (w <= 0 || h <= 0) return;
        cairo_save(cr);
        cairo_translate(cr, r.left + 0.5 + w / 2, r.top + 0.5 + h / 2);
        cairo_scale(cr, w / 2, h / 2);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        cairo_restore(cr);
    }, &r);
    return TRUE;
}

BOOL Polygon(HDC dc, const POINT* points, int count)
{
    Canvas c(dc);
    if (!c || !points || count < 2) return FALSE;
    struct Arg {
        const POINT* p;
        int n;
    } arg{points, count};
    fillAndStroke(c, [](cairo_t* cr, const void* v) {
        const Arg& a = *static_cast<const Arg*>(v);
        cairo_move_to(cr, a.p[0].x + 0.5, a.p[0].y + 0.5);
        for (int i = 1; i < a.n; ++i) cairo_line_to(cr, a.p[i].x + 0.5, a.p[i].y + 0.5);
        // Joins the last point to the first, so the caller need not repeat it.
        cairo_close_path(cr);
    }, &arg);
    return TRUE;
}

// Leaves the current position alone, unlike LineTo, and does not close the figure.
BOOL Polyline(HDC dc, const POINT* points, int count)
{
    Canvas c(dc);
    if (!c || !points || count < 2) return FALSE;
    PenState pen = penOf(c.dc());
    if (pen.null) return TRUE;
    cairo_t* cr = c.cairo();
    setPen(cr, pen);
    cairo_move_to(cr, points[0].x + 0.5, points[0].y + 0.5);
    for (int i = 1; i < count; ++i) cairo_line_to(cr, points[i].x + 0.5, points[i].y + 0.5);
    cairo_stroke(cr);
    return TRUE;
}

BOOL LineTo(HDC dc, int x, int y)
{
    HDC__* state = LookupDC(dc);
    if (!state) return FALSE;
    POINT from = state->a.pos;
    // The position moves before the canvas and pen are checked, so it advances even when nothing
    // can be drawn.
    state->a.pos = POINT{x, y};
    Canvas c(dc);
    if (!c) return TRUE;
    PenState pen = penOf(state);
    if (pen.null) return TRUE;
    // From x = 5 to 2 the rectangle covers columns 3 to 5, and from 2 to 5 columns 2 to 4. The
    // start is painted and the end is not, so joined lines do not paint a shared point twice. A
    // line to its own start is empty.
    if (pen.width == 1 && pen.style == PS_SOLID && (from.x == x || from.y == y)) {
        // Axis-aligned lines exactly as GDI draws them: the end point is left out.
        RECT r = from.x == x ? RECT{x, std::min(from.y, y) + (y < from.y ? 1 : 0), x + 1, std::max(from.y, y) + (y < from.y ? 1 : 0)}
                             : RECT{std::min(from.x, x) + (x < from.x ? 1 : 0), y, std::max(from.x, x) + (x < from.x ? 1 : 0), y + 1};
        uint32_t px = ToPixel(pen.color);
        int rop = state->a.rop2;
        c.forEachPixel(c.toSurface(r), [&](int, int, uint32_t& p) { p = mix(rop, p, px); });
        return TRUE;
    }
    cairo_t* cr = c.cairo();
    setPen(cr, pen);
    cairo_move_to(cr, from.x + 0.5, from.y + 0.5);
    cairo_line_to(cr, x + 0.5, y + 0.5);
    cairo_stroke(cr);
    return TRUE;
}

BOOL DrawEdge(HDC dc, LPRECT rect, UINT edge, UINT flags)
{
    Canvas c(dc);
    if (!c || !rect) return FALSE;
    RECT r = *rect;
    auto line = [&](const RECT& lr, int color) {
        uint32_t px = ToPixel(GetSysColor(color));
        c.forEachPixel(c.toSurface(lr), [px](int, int, uint32_t& p) { p = px; });
    };
    // Outer then inner ring: colours of the top-left and bottom-right sides.
    struct Ring {
        UINT raised, sunken;
        int raisedTL, raisedBR, sunkenTL, sunkenBR;
    } rings[2] = {{BDR_RAISEDOUTER, BDR_SUNKENOUTER, COLOR_3DLIGHT, COLOR_3DDKSHADOW, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT},
                  {BDR_RAISEDINNER, BDR_SUNKENINNER, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW, COLOR_3DDKSHADOW, COLOR_3DLIGHT}};
    // A ring without its bit in `edge` is skipped without shrinking `r`, so an inner ring on its
    // own sits at the outer border.
    for (const Ring& ring : rings) {
        int tl, br;
        // Raised wins if both bits of a ring are set.
        if (edge & ring.raised) {
            tl = ring.raisedTL;
            br = ring.raisedBR;
        } else if (edge & ring.sunken) {
            tl = ring.sunkenTL;
            br = ring.sunkenBR;
        } else {
            continue;
        }
        if (flags & BF_FLAT) tl = br = COLOR_BTNSHADOW;
        // Tested after BF_FLAT, so BF_MONO wins when both are given.
        if (flags & BF_MONO) tl = br = COLOR_WINDOWFRAME;
        if (r.left >= r.right || r.top >= r.bottom) break;
        if (flags & BF_TOP) line(RECT{r.left, r.top, r.right, r.top + 1}, tl);
        if (flags & BF_LEFT) line(RECT{r.left, r.top, r.left + 1, r.bottom}, tl);
        // Drawn after the top and left sides, so the bottom and right colours take the corners
        // they share with them.
        if (flags & BF_BOTTOM) line(RECT{r.left, r.bottom - 1, r.right, r.bottom}, br);
        if (flags & BF_RIGHT) line(RECT{r.right - 1, r.top, r.right, r.bottom}, br);
        // Shrinks just the sides that were asked for, so the next ring nests inside. Two rings on
        // all four sides turn {0,0,10,10} into {2,2,8,8}.
        if (flags & BF_LEFT) ++r.left;
        if (flags & BF_TOP) ++r.top;
        if (flags & BF_RIGHT) --r.right;
        if (flags & BF_BOTTOM) --r.bottom;
    }
    if ((flags & BF_MIDDLE) && r.left < r.right && r.top < r.bottom) line(r, COLOR_BTNFACE);
    // Gives the caller the area left inside the edges.
    if (flags & BF_ADJUST) *rect = r;
    return TRUE;
}

BOOL DrawFocusRect(HDC dc, const RECT* rect)
{
    Canvas c(dc);
    if (!c || !rect || rect->left >= rect->right || rect->top >= rect->bottom) return FALSE;
    RECT s = c.toSurface(*rect);
    c.forEachPixel(s, [&](int x, int y, uint32_t& p) {
        bool border = x == s.left || x == s.right - 1 || y == s.top || y == s.bottom - 1;
        // Inverts every second border pixel, counted from the rectangle's own corner: columns 0, 2
        // and 4 of the top row. Drawing the same rectangle again removes it.
        if (border && ((x - s.left) + (y - s.top)) % 2 == 0) p ^= 0x00FFFFFFu;
    });
    return TRUE;
}
