/*
 * Copies, stretches and fills pixels between device contexts and paints colour gradients. The four
 * blit functions check their arguments and share transfer, which evens out negative sizes, takes a
 * copy of the source and combines it with brush and destination one pixel at a time. Smooth
 * scaling is the exception and goes through cairo. GradientFill works apart from these and
 * computes each pixel's colour from the vertices. Loops over the destination run in surface
 * coordinates, and a Canvas's offsets convert between those and logical ones.
 */
#include "win32/gdi/Blit.h"

#include "win32/gdi/Brushes.h"
#include "win32/gdi/DeviceContext.h"
#include "win32/gdi/DeviceContextState.h"
#include "win32/gdi/GdiObjects.h"

#include <cairo.h>

#include <vector>

using namespace korvelin::gdi;

namespace {

// The operation index is a truth table of eight results. The source matters if some result changes
// when the source bit alone flips, that is between entries two apart. SRCCOPY (0xCC) gives 0x33
// here, PATCOPY (0xF0) gives 0.
bool usesSource(DWORD rop)
{
    unsigned r = (rop >> 16) & 0xFF;
    return (((r >> 2) ^ r) & 0x33) != 0;
}

// Same test for the pattern bit, whose entries lie four apart: 0xF0 gives 0x0F, 0xCC gives 0.
bool usesPattern(DWORD rop)
{
    unsigned r = (rop >> 16) & 0xFF;
    return (((r >> 4) ^ r) & 0x0F) != 0;
}

// A ternary raster operation on 24-bit colours: bit i of the operation index is the result for
// pattern, source and destination bits (P << 2 | S << 1 | D).
inline uint32_t rop3(unsigned r, uint32_t p, uint32_t s, uint32_t d)
{
    switch (r) {
    case 0xCC: return s;
    case 0xF0: return p;
    case 0x00: return 0;
    case 0xFF: return 0xFFFFFF;
    case 0xEE: return s | d;
    case 0x88: return s & d;
    case 0x66: return s ^ d;
    case 0x55: return ~d & 0xFFFFFF;
    case 0x5A: return p ^ d;
    default: break;
    }
    uint32_t out = 0;
    // Each set bit adds the pixels bits where all three inputs match its index. For 0xC0, bits 6
    // and 7 add P & S & ~D and P & S & D, which together make P & S.
    for (unsigned i = 0; i < 8; ++i) {
        if (!((r >> i) & 1)) continue;
        out |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    }
    // The complements above also set the top byte, which is no part of the colour.
    return out & 0xFFFFFF;
}

// The brush as a colour source: ox and oy give the surface position where a tile starts.
struct Pattern {
    BrushInfo info;
    int ox = 0, oy = 0;
    uint32_t at(int x, int y) const
    {
        if (info.style == BS_PATTERN && info.pattern) {
            int pw = info.patternWidth, ph = info.patternHeight;
            // The remainder of a negative number is negative in C++, so the width is added and the
            // remainder taken again: -3 with a tile 8 wide gives 5.
            int px = ((x - ox) % pw + pw) % pw, py = ((y - oy) % ph + ph) % ph;
            return info.pattern[static_cast<size_t>(py) * pw + px] & 0xFFFFFF;
        }
        return ToPixel(info.color) & 0xFFFFFF;
    }
};

Pattern patternOf(Canvas& c)
{
    Pattern p;
    HDC__* dc = c.dc();
    // The colour of this stock brush is held in the device context, not in the brush.
    if (dc->a.brush == GetStockObject(DC_BRUSH)) {
        p.info.style = BS_SOLID;
        p.info.color = dc->a.dcBrush;
    } else if (!GetBrushInfo(static_cast<HBRUSH>(dc->a.brush), p.info) || p.info.style == BS_NULL) {
        p.info.style = BS_SOLID;
        p.info.color = 0;
    }
    // Takes the viewport and window origins back out of the canvas offset, so that moving the
    // logical origin does not shift the tiles; the brush origin does. Offset 30, viewport 10,
    // window 0 and brush origin 2 give 22.
    p.ox = c.offsetX() - dc->a.viewportOrg.x + dc->a.windowOrg.x + dc->a.brushOrg.x;
    p.oy = c.offsetY() - dc->a.viewportOrg.y + dc->a.windowOrg.y + dc->a.brushOrg.y;
    return p;
}

// Source pixels of a logical rectangle, copied so that source and destination may overlap.
struct SourcePixels {
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    // 1 for pixels that lay on the source surface, 0 for those outside it.
    std::vector<uint8_t> valid;
};

// Expects sizes that are already positive. The source canvas is closed again on return, before
// transfer opens the destination.
bool readSource(HDC src, int sx, int sy, int sw, int sh, SourcePixels& out)
{
    Canvas s(src);
    if (!s) return false;
    out.w = sw;
    out.h = sh;
    out.px.assign(static_cast<size_t>(sw) * sh, 0);
    out.valid.assign(static_cast<size_t>(sw) * sh, 0);
    int ox = sx + s.offsetX(), oy = sy + s.offsetY();
    for (int y = 0; y < sh; ++y) {
        int syy = oy + y;
        if (syy < 0 || syy >= s.height()) continue;
        const uint32_t* row = s.row(syy);
        for (int x = 0; x < sw; ++x) {
            int sxx = ox + x;
            if (sxx < 0 || sxx >= s.width()) continue;
            out.px[static_cast<size_t>(y) * sw + x] = row[sxx];
            out.valid[static_cast<size_t>(y) * sw + x] = 1;
        }
    }
    return true;
}

// `filter` asks for smooth scaling; a non-null `transparent` is a colour to leave out and makes
// the raster operation irrelevant. An empty destination counts as success before either device
// context is touched.
BOOL transfer(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, DWORD rop, bool filter,
              const UINT* transparent)
{
    if (w == 0 || h == 0) return TRUE;
    bool needSource = transparent || usesSource(rop);
    // Mirroring: a negative size on one side only flips the picture.
    bool flipX = (w < 0) != (sw < 0), flipY = (h < 0) != (sh < 0);
    if (w < 0) {
        // With a negative width x is the rightmost pixel: x = 10, w = -4 becomes x = 7, w = 4,
        // covering 7 to 10. The flip flags are worked out above, while the signs are still there.
        x += w + 1;
        w = -w;
    }
    if (h < 0) {
        y += h + 1;
        h = -h;
    }
    if (sw < 0) {
        sx += sw + 1;
        sw = -sw;
    }
    if (sh < 0) {
        sy += sh + 1;
        sh = -sh;
    }
    SourcePixels source;
    if (needSource && (sw == 0 || sh == 0 || !readSource(src, sx, sy, sw, sh, source))) return FALSE;
    Canvas d(dst);
    if (!d) return FALSE;
    unsigned r = (rop >> 16) & 0xFF;
    Pattern pat;
    if (usesPattern(rop)) pat = patternOf(d);
    RECT target = d.toSurface(RECT{x, y, x + w, y + h});
    int tx = target.left, ty = target.top;
    // Limited to plain copies that change size: other operations need exact source bits, and
    // unscaled copies need no filter.
    if (filter && needSource && !transparent && r == 0xCC && (sw != w || sh != h)) {
        // Smooth scaling through cairo for HALFTONE.
        cairo_surface_t* tmp = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(source.px.data()),
                                                                   CAIRO_FORMAT_RGB24, sw, sh, sw * 4);
        cairo_t* cr = d.cairo();
        cairo_save(cr);
        // The target is already in surface coordinates, so any transformation on the context would
        // apply twice.
        cairo_identity_matrix(cr);
        cairo_rectangle(cr, tx, ty, w, h);
        cairo_clip(cr);
        // A mirrored axis starts at the far edge and runs back with a negative scale.
        cairo_translate(cr, flipX ? tx + w : tx, flipY ? ty + h : ty);
        cairo_scale(cr, (flipX ? -1.0 : 1.0) * w / sw, (flipY ? -1.0 : 1.0) * h / sh);
        cairo_set_source_surface(cr, tmp, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        // Repeats the border pixels, so that the filter does not blend the edges with the
        // emptiness around the picture.
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        cairo_paint(cr);
        cairo_restore(cr);
        d.flushCairo();
        // The temporary surface points into source.px and so has to go before that vector does.
        cairo_surface_destroy(tmp);
        return TRUE;
    }
    d.forEachPixel(target, [&](int px, int py, uint32_t& p) {
        uint32_t s = 0;
        if (needSource) {
            int u = px - tx, v = py - ty;
            if (flipX) u = w - 1 - u;
            if (flipY) v = h - 1 - v;
            // Nearest source pixel, rounded down: scaling 50 to 100, u = 99 gives 49, so the index
            // stays below the source size. The product is taken in 64 bits to avoid overflow.
            int su = static_cast<int>(static_cast<int64_t>(u) * sw / w), sv = static_cast<int>(static_cast<int64_t>(v) * sh / h);
            size_t idx = static_cast<size_t>(sv) * sw + su;
            // Where the source had no pixel the destination keeps its own.
            if (!source.valid[idx]) return;
            s = source.px[idx] & 0xFFFFFF;
            if (transparent && s == (ToPixel(*transparent) & 0xFFFFFF)) return;
            if (transparent) {
                p = 0xFF000000u | s;
                return;
            }
        }
        uint32_t pp = usesPattern(rop) ? pat.at(px, py) : 0;
        p = 0xFF000000u | rop3(r, pp, s, p & 0xFFFFFF);
    });
    return TRUE;
}

}  // namespace

BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop)
{
    return transfer(dst, x, y, width, height, src, srcX, srcY, width, height, rop, false, nullptr);
}

BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth, int srcHeight,
                DWORD rop)
{
    HDC__* d = LookupDC(dst);
    bool filter = d && d->a.stretchMode == HALFTONE;
    return transfer(dst, x, y, width, height, src, srcX, srcY, srcWidth, srcHeight, rop, filter, nullptr);
}

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop)
{
    // There is no source context here, so an operation that needs one cannot be carried out.
    if (usesSource(rop)) return FALSE;
    return transfer(dc, x, y, width, height, nullptr, 0, 0, 0, 0, rop, false, nullptr);
}

BOOL TransparentBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth,
                    int srcHeight, UINT transparent)
{
    if (width < 0 || height < 0 || srcWidth <= 0 || srcHeight <= 0) return FALSE;
    // No filter: smoothing would mix the transparent colour into its neighbours, and they would no
    // longer match it exactly.
    return transfer(dst, x, y, width, height, src, srcX, srcY, srcWidth, srcHeight, SRCCOPY, false, &transparent);
}

// Indices are checked shape by shape, so those painted before a bad index stay on the surface
// although the call returns FALSE.
BOOL GradientFill(HDC dc, TRIVERTEX* v, ULONG count, void* mesh, ULONG meshCount, ULONG mode)
{
    if (!v || !mesh || mode > GRADIENT_FILL_TRIANGLE) return FALSE;
    Canvas c(dc);
    if (!c) return FALSE;
    auto colour = [](int64_t r, int64_t g, int64_t b) {
        // Vertex colours have 16 bits per channel; the high byte is what gets painted.
        return 0xFF000000u | (static_cast<uint32_t>(r >> 8) << 16) | (static_cast<uint32_t>(g >> 8) << 8) | static_cast<uint32_t>(b >> 8);
    };
    if (mode == GRADIENT_FILL_TRIANGLE) {
        auto* tris = static_cast<GRADIENT_TRIANGLE*>(mesh);
        for (ULONG i = 0; i < meshCount; ++i) {
            if (tris[i].Vertex1 >= count || tris[i].Vertex2 >= count || tris[i].Vertex3 >= count) return FALSE;
            const TRIVERTEX& a = v[tris[i].Vertex1];
            const TRIVERTEX& b = v[tris[i].Vertex2];
            const TRIVERTEX& t = v[tris[i].Vertex3];
            // Twice the signed area of the triangle; its sign tells the winding, and 0 means the
            // corners lie on one line.
            int64_t den = static_cast<int64_t>(b.y - t.y) * (a.x - t.x) + static_cast<int64_t>(t.x - b.x) * (a.y - t.y);
            if (den == 0) continue;
            RECT box{std::min({a.x, b.x, t.x}), std::min({a.y, b.y, t.y}), std::max({a.x, b.x, t.x}) + 1, std::max({a.y, b.y, t.y}) + 1};
            int ox = c.offsetX(), oy = c.offsetY();
            c.forEachPixel(c.toSurface(box), [&](int px, int py, uint32_t& p) {
                int64_t X = px - ox, Y = py - oy;
                // Weights of the three corners, which add up to den. For a (0,0), b (10,0), t
                // (0,10), den is 100 and the point (5,0) gets 50, 50 and 0: an even mix of a and
                // b.
                int64_t w1 = (static_cast<int64_t>(b.y - t.y) * (X - t.x) + static_cast<int64_t>(t.x - b.x) * (Y - t.y));
                int64_t w2 = (static_cast<int64_t>(t.y - a.y) * (X - t.x) + static_cast<int64_t>(a.x - t.x) * (Y - t.y));
                int64_t w3 = den - w1 - w2;
                // The other winding turns all weights negative inside the triangle, so the signs
                // are flipped before the test. A weight of 0 is on an edge and is painted, which
                // is why the box reaches one further.
                if (den < 0) {
                    w1 = -w1;
                    w2 = -w2;
                    w3 = -w3;
                }
                if (w1 < 0 || w2 < 0 || w3 < 0) return;
                int64_t d = den < 0 ? -den : den;
                p = colour((a.Red * w1 + b.Red * w2 + t.Red * w3) / d, (a.Green * w1 + b.Green * w2 + t.Green * w3) / d,
                           (a.Blue * w1 + b.Blue * w2 + t.Blue * w3) / d);
            });
        }
        return TRUE;
    }
    auto* rects = static_cast<GRADIENT_RECT*>(mesh);
    for (ULONG i = 0; i < meshCount; ++i) {
        if (rects[i].UpperLeft >= count || rects[i].LowerRight >= count) return FALSE;
        TRIVERTEX a = v[rects[i].UpperLeft], b = v[rects[i].LowerRight];
        // The colours run from the left (or top) edge whichever vertex lies there.
        bool horizontal = mode == GRADIENT_FILL_RECT_H;
        if ((horizontal && a.x > b.x) || (!horizontal && a.y > b.y)) std::swap(a, b);
        // The swap orders the vertices along the gradient alone, so the other axis still needs min
        // and max.
        RECT r{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
        int64_t span = horizontal ? r.right - r.left : r.bottom - r.top;
        if (span <= 0) continue;
        int ox = c.offsetX(), oy = c.offsetY();
        c.forEachPixel(c.toSurface(r), [&](int px, int py, uint32_t& p) {
            // Runs from 0 to span - 1, so the end colour is approached but not reached: red from 0
            // to 0xFF00 over 10 pixels ends at 58752, painted as 229.
            int64_t k = horizontal ? (px - ox) - r.left : (py - oy) - r.top;
            p = colour(a.Red + (static_cast<int64_t>(b.Red) - a.Red) * k / span,
                       a.Green + (static_cast<int64_t>(b.Green) - a.Green) * k / span,
                       a.Blue + (static_cast<int64_t>(b.Blue) - a.Blue) * k / span);
        });
    }
    return TRUE;
}
