/*
 * Does set arithmetic on pixel regions and wraps it in HRGN handles. Region::combine cuts both
 * inputs into horizontal bands, merges the x spans of each band and joins equal neighbours, which
 * gives one list of rectangles for each set of pixels. The handle calls resolve their HRGN through
 * RegionFromHandle and work on the Region inside the object. Those that build a new region answer
 * failure when memory runs out, leaving the target as it was.
 */
#include "win32/gdi/Region.h"

#include "win32/gdi/GdiObjects.h"
#include "win32/kernel/LastError.h"

#include <algorithm>
#include <new>

namespace korvelin::gdi {

namespace {

// A half-open run [l, r) of x positions within one band.
struct Span {
    LONG l, r;
    bool operator==(const Span& o) const { return l == o.l && r == o.r; }
};

// The x spans of a banded rectangle list that cover the whole band [y0, y1).
std::vector<Span> spansAt(const std::vector<RECT>& rects, LONG y0, LONG y1)
{
    std::vector<Span> out;
    for (const RECT& r : rects) {
        // The caller cuts bands at the top and bottom edges of both inputs, so a rectangle covers
        // a band entirely or not at all. As the list is sorted by top, the search can stop at the
        // first rectangle that starts below y0.
        if (r.top <= y0 && r.bottom >= y1) out.push_back({r.left, r.right});
        else if (r.top > y0) break;
    }
    return out;
}

bool keep(int mode, bool inA, bool inB)
{
    switch (mode) {
    case RGN_AND: return inA && inB;
    case RGN_OR: return inA || inB;
    case RGN_XOR: return inA != inB;
    case RGN_DIFF: return inA && !inB;
    // Unknown modes behave like a copy of the first region.
    default: return inA;
    }
}

// Cuts the band at each span edge and asks `keep` about each piece. For [0,10) XOR [5,15) the cuts
// are 0, 5, 10 and 15. The middle piece lies in both and drops out, leaving [0,5) and [10,15).
std::vector<Span> combineSpans(const std::vector<Span>& a, const std::vector<Span>& b, int mode)
{
    std::vector<LONG> xs;
    for (const Span& s : a) { xs.push_back(s.l); xs.push_back(s.r); }
    for (const Span& s : b) { xs.push_back(s.l); xs.push_back(s.r); }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::vector<Span> out;
    // Both span lists run left to right, so these indexes just move forward and each list is
    // walked once.
    size_t ia = 0, ib = 0;
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
        LONG x0 = xs[i], x1 = xs[i + 1];
        while (ia < a.size() && a[ia].r <= x0) ++ia;
        while (ib < b.size() && b[ib].r <= x0) ++ib;
        bool inA = ia < a.size() && a[ia].l <= x0;
        bool inB = ib < b.size() && b[ib].l <= x0;
        if (!keep(mode, inA, inB)) continue;
        // Joins pieces that touch, so OR of the same two spans yields one span [0,15) and not
        // three.
        if (!out.empty() && out.back().r == x0) out.back().r = x1;
        else out.push_back({x0, x1});
    }
    return out;
}

}  // namespace

Region::Region(const RECT& r)
{
    // Empty or inverted input gives an empty region, so the list holds no rectangle without area.
    if (r.left < r.right && r.top < r.bottom) rects_.push_back(r);
}

RECT Region::bounds() const
{
    if (rects_.empty()) return RECT{0, 0, 0, 0};
    RECT b = rects_.front();
    for (const RECT& r : rects_) {
        b.left = std::min(b.left, r.left);
        b.top = std::min(b.top, r.top);
        b.right = std::max(b.right, r.right);
        b.bottom = std::max(b.bottom, r.bottom);
    }
    return b;
}

int Region::complexity() const
{
    if (rects_.empty()) return NULLREGION;
    return rects_.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

bool Region::contains(int x, int y) const
{
    for (const RECT& r : rects_)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
    return false;
}

bool Region::intersects(const RECT& q) const
{
    for (const RECT& r : rects_)
        if (std::max(r.left, q.left) < std::min(r.right, q.right) && std::max(r.top, q.top) < std::min(r.bottom, q.bottom))
            return true;
    return false;
}

void Region::offset(int dx, int dy)
{
    for (RECT& r : rects_) {
        r.left += dx;
        r.right += dx;
        r.top += dy;
        r.bottom += dy;
    }
}

// Comparing the lists is enough because combine joins touching spans and equal bands: the same
// pixels give the same rectangles in the same order.
bool Region::operator==(const Region& o) const
{
    if (rects_.size() != o.rects_.size()) return false;
    for (size_t i = 0; i < rects_.size(); ++i)
        if (std::memcmp(&rects_[i], &o.rects_[i], sizeof(RECT)) != 0) return false;
    return true;
}

Region Region::combine(const Region& a, const Region& b, int mode)
{
    if (mode == RGN_COPY) return a;
    std::vector<LONG> ys;
    for (const RECT& r : a.rects_) { ys.push_back(r.top); ys.push_back(r.bottom); }
    for (const RECT& r : b.rects_) { ys.push_back(r.top); ys.push_back(r.bottom); }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    Region out;
    std::vector<Span> prev;
    // Marks where the latest band begins in `out`, so growing that band leaves earlier ones alone.
    size_t prevStart = 0;  // index of the previous band's first rectangle
    LONG prevBottom = 0;
    bool havePrev = false;
    for (size_t i = 0; i + 1 < ys.size(); ++i) {
        LONG y0 = ys[i], y1 = ys[i + 1];
        std::vector<Span> spans = combineSpans(spansAt(a.rects_, y0, y1), spansAt(b.rects_, y0, y1), mode);
        if (spans.empty()) {
            // A gap ends the run: equal spans below it must start new rectangles.
            havePrev = false;
            continue;
        }
        // Joining {0,0,10,10} and {0,10,10,20} with OR finds the span [0,10) in both bands. The
        // first rectangle's bottom moves to 20, and the result counts as SIMPLEREGION.
        if (havePrev && prevBottom == y0 && spans == prev) {
            // Same spans as the band just above: grow it instead of starting a new band.
            for (size_t k = prevStart; k < out.rects_.size(); ++k) out.rects_[k].bottom = y1;
        } else {
            prevStart = out.rects_.size();
            for (const Span& s : spans) out.rects_.push_back(RECT{s.l, y0, s.r, y1});
            prev = std::move(spans);
        }
        prevBottom = y1;
        havePrev = true;
    }
    return out;
}

namespace {

// Pairs the handle type with the GDI bookkeeping. The cast in `handle` yields the address of the
// HRGN__ base, which may differ from that of the GdiObject base.
struct RegionObject : HRGN__, GdiObject {
    Region rgn;
    RegionObject() : GdiObject(OBJ_REGION) {}
    HGDIOBJ handle() override { return static_cast<HRGN__*>(this); }
};

}  // namespace

void NoteRegionShortOfMemory() { SetLastError(ERROR_NOT_ENOUGH_MEMORY); }

// Points into the object itself, so changes show through the handle, and the pointer must not be
// used once the object is gone.
Region* RegionFromHandle(HRGN rgn)
{
    auto* o = LookupObject<RegionObject>(rgn, OBJ_REGION);
    return o ? &o->rgn : nullptr;
}

}  // namespace korvelin::gdi

using korvelin::gdi::Region;
using korvelin::gdi::RegionFromHandle;

HRGN CreateRectRgn(int left, int top, int right, int bottom)
{
    try {
        auto obj = std::make_unique<korvelin::gdi::RegionObject>();
        // Swapped edges are put in order. Equal edges still give a valid handle, to an empty
        // region.
        obj->rgn = Region(RECT{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)});
        return static_cast<HRGN>(korvelin::gdi::RegisterObject(std::move(obj)));
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

HRGN CreateRectRgnIndirect(const RECT* r)
{
    if (!r) return nullptr;
    return CreateRectRgn(r->left, r->top, r->right, r->bottom);
}

BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom)
{
    Region* r = RegionFromHandle(rgn);
    if (!r) return FALSE;
    if (!korvelin::gdi::ReplaceRegion(*r, [&] {
            return Region(RECT{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)});
        }))
        return FALSE;
    return TRUE;
}

// `dest` must already exist and may be one of the sources, since ReplaceRegion builds the result
// before assigning it. RGN_COPY does not look at `src2`.
int CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode)
{
    Region* d = RegionFromHandle(dest);
    Region* a = RegionFromHandle(src1);
    if (!d || !a || mode < RGN_AND || mode > RGN_COPY) return ERROR;
    if (mode == RGN_COPY) return korvelin::gdi::ReplaceRegion(*d, [&] { return *a; }) ? d->complexity() : ERROR;
    Region* b = RegionFromHandle(src2);
    if (!b) return ERROR;
    return korvelin::gdi::ReplaceRegion(*d, [&] { return Region::combine(*a, *b, mode); }) ? d->complexity() : ERROR;
}

int OffsetRgn(HRGN rgn, int dx, int dy)
{
    Region* r = RegionFromHandle(rgn);
    if (!r) return ERROR;
    // Moves the rectangles in place and allocates nothing, so ReplaceRegion is not needed.
    r->offset(dx, dy);
    return r->complexity();
}

int GetRgnBox(HRGN rgn, LPRECT rect)
{
    Region* r = RegionFromHandle(rgn);
    if (!r || !rect) return ERROR;
    *rect = r->bounds();
    return r->complexity();
}

DWORD GetRegionData(HRGN rgn, DWORD size, LPRGNDATA data)
{
    Region* r = RegionFromHandle(rgn);
    if (!r) return 0;
    const auto& rects = r->rects();
    // With 32-bit fields the header takes 32 bytes and a rectangle 16, so two rectangles need 64
    // bytes.
    DWORD need = static_cast<DWORD>(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
    if (!data || size < need) return need;
    data->rdh.dwSize = sizeof(RGNDATAHEADER);
    data->rdh.iType = RDH_RECTANGLES;
    data->rdh.nCount = static_cast<DWORD>(rects.size());
    data->rdh.nRgnSize = static_cast<DWORD>(rects.size() * sizeof(RECT));
    data->rdh.rcBound = r->bounds();
    // An empty vector may answer a null pointer, which memcpy must not be given.
    if (!rects.empty()) std::memcpy(data->Buffer, rects.data(), rects.size() * sizeof(RECT));
    return need;
}

BOOL PtInRegion(HRGN rgn, int x, int y)
{
    Region* r = RegionFromHandle(rgn);
    return r && r->contains(x, y);
}

// An empty or inverted rectangle touches nothing and gives FALSE.
BOOL RectInRegion(HRGN rgn, const RECT* rect)
{
    Region* r = RegionFromHandle(rgn);
    return r && rect && r->intersects(*rect);
}

BOOL EqualRgn(HRGN a, HRGN b)
{
    Region* ra = RegionFromHandle(a);
    Region* rb = RegionFromHandle(b);
    return ra && rb && *ra == *rb;
}
