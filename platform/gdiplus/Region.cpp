/*
 * Keeps an area as a tree of nodes whose leaves are empty, infinite, box or polygon, and answers
 * questions about it. Each edit points root_ at another node and leaves the old ones to whoever
 * still shares them. Questions take two paths: contains and bounds walk the geometry, while
 * Rasterize turns each leaf into a cairo region and applies the combine modes to those. GetBounds
 * uses both, since geometry alone can't tell that a combination cancels out. All the recursive
 * walks rely on a Combine node having both children set.
 */
#include "gdiplus/Region.h"

#include "gdiplus/Graphics.h"
#include "gdiplus/Matrix.h"
#include "gdiplus/RegionRaster.h"

#include <algorithm>
#include <cmath>

namespace korvelin::gdiplus {

using namespace Gdiplus;

// The pointer is borrowed: it stays valid only while something holds that node, so an edit of the
// region can end its life.
const RegionNode* NodeOf(const Region& region) { return region.root_.get(); }

namespace {

using Node = std::shared_ptr<const RegionNode>;

Node makeEmpty()
{
    // One node serves every empty region, which works because nodes are handed out as pointers to
    // const.
    static const Node n = std::make_shared<RegionNode>();
    return n;
}

Node makeInfinite()
{
    static const Node n = [] {
        auto r = std::make_shared<RegionNode>();
        r->kind = RegionNode::Infinite;
        return r;
    }();
    return n;
}

Node makeBox(const RectF& rect)
{
    auto n = std::make_shared<RegionNode>();
    n->kind = RegionNode::Box;
    // Negative sizes are flipped so that contains and IsEmptyArea can rely on left <= right: X 10
    // with Width -4 becomes 6 to 10.
    REAL x0 = std::min(rect.X, rect.X + rect.Width), x1 = std::max(rect.X, rect.X + rect.Width);
    REAL y0 = std::min(rect.Y, rect.Y + rect.Height), y1 = std::max(rect.Y, rect.Y + rect.Height);
    n->box = RectF(x0, y0, x1 - x0, y1 - y0);
    return n;
}

// Returns a node for the transformed area without touching the given one, which clones and other
// trees may share. Empty and Infinite look the same under the transform and are returned as they
// are.
Node transformNode(const Node& node, const DeviceTransform& t)
{
    // The point is a row vector, so m[2] carries y into x and m[1] carries x into y. The sums run
    // in double and are narrowed to REAL only at the end.
    auto apply = [&t](REAL x, REAL y) {
        return PointF(static_cast<REAL>(x * t.m[0] + y * t.m[2] + t.m[4]), static_cast<REAL>(x * t.m[1] + y * t.m[3] + t.m[5]));
    };
    switch (node->kind) {
    case RegionNode::Empty:
    case RegionNode::Infinite:
        return node;
    case RegionNode::Box: {
        const RectF& b = node->box;
        PointF p0 = apply(b.X, b.Y), p1 = apply(b.GetRight(), b.Y), p2 = apply(b.GetRight(), b.GetBottom()),
               p3 = apply(b.X, b.GetBottom());
        // Two opposite corners are enough when there is no rotation or shear. A mirroring scale
        // swaps them, and makeBox puts them back in order: x from 2 to 5 scaled by -1 gives X -2,
        // Width -3, stored as -5 to -2. A quarter turn has a non-zero m[1], so it takes the
        // polygon path, and a later turn back leaves a polygon.
        if (t.axisAligned())
            return makeBox(RectF(p0.X, p0.Y, p2.X - p0.X, p2.Y - p0.Y));
        auto n = std::make_shared<RegionNode>();
        n->kind = RegionNode::Polygon;
        n->points = {p0, p1, p2, p3};
        return n;
    }
    case RegionNode::Polygon: {
        // Copy first, then edit the copy: it becomes const to everyone else once returned.
        auto n = std::make_shared<RegionNode>(*node);
        for (PointF& p : n->points)
            p = apply(p.X, p.Y);
        return n;
    }
    case RegionNode::Combine: {
        auto n = std::make_shared<RegionNode>(*node);
        n->a = transformNode(node->a, t);
        n->b = transformNode(node->b, t);
        return n;
    }
    }
    return node;
}

// Tests the exact point, not a pixel. Left and top edges belong to a box, right and bottom edges
// don't, so two boxes sharing an edge never both claim a point on it.
bool contains(const RegionNode& n, double x, double y)
{
    switch (n.kind) {
    case RegionNode::Empty:
        return false;
    case RegionNode::Infinite:
        return true;
    case RegionNode::Box:
        return x >= n.box.X && x < n.box.GetRight() && y >= n.box.Y && y < n.box.GetBottom();
    case RegionNode::Polygon: {
        bool inside = false;
        size_t count = n.points.size();
        // j trails i by one and starts at the last point, which closes the outline.
        for (size_t i = 0, j = count - 1; i < count; j = i++) {
            const PointF& a = n.points[i];
            const PointF& b = n.points[j];
            // The first test holds only for an edge with one end above y and the other not, so b.Y
            // - a.Y can't be zero in the division, and a vertex shared by two edges isn't counted
            // twice when the outline passes through it. Each crossing to the right of x flips the
            // even-odd state.
            if ((a.Y > y) != (b.Y > y) && x < (b.X - a.X) * (y - a.Y) / (b.Y - a.Y) + a.X)
                inside = !inside;
        }
        return inside;
    }
    case RegionNode::Combine: {
        bool a = contains(*n.a, x, y), b = contains(*n.b, x, y);
        switch (n.mode) {
        case CombineModeReplace: return b;
        case CombineModeIntersect: return a && b;
        case CombineModeUnion: return a || b;
        case CombineModeXor: return a != b;
        case CombineModeExclude: return a && !b;
        case CombineModeComplement: return b && !a;
        }
    }
    }
    return false;
}

// Geometric bounds: exact for rectangles, a safe cover for exclusions.
bool bounds(const RegionNode& n, RectF& out, bool& infinite)
{
    // The result has three forms: false means no area, true with infinite set means out holds
    // nothing useful, and true alone means out is the cover. Callers must look at infinite before
    // out.
    infinite = false;
    switch (n.kind) {
    case RegionNode::Empty:
        return false;
    case RegionNode::Infinite:
        infinite = true;
        return true;
    case RegionNode::Box:
        out = n.box;
        return !n.box.IsEmptyArea();
    case RegionNode::Polygon: {
        // transformNode builds polygons from the four corners of a box, so there is a first point
        // to start from.
        REAL x0 = n.points[0].X, x1 = x0, y0 = n.points[0].Y, y1 = y0;
        for (const PointF& p : n.points) {
            x0 = std::min(x0, p.X);
            x1 = std::max(x1, p.X);
            y0 = std::min(y0, p.Y);
            y1 = std::max(y1, p.Y);
        }
        out = RectF(x0, y0, x1 - x0, y1 - y0);
        return !out.IsEmptyArea();
    }
    case RegionNode::Combine: {
        RectF ra, rb;
        bool ia = false, ib = false;
        bool ha = bounds(*n.a, ra, ia), hb = bounds(*n.b, rb, ib);
        switch (n.mode) {
        case CombineModeReplace:
            out = rb;
            infinite = ib;
            return hb;
        case CombineModeIntersect:
            if (!ha || !hb)
                return false;
            // An infinite side doesn't limit the other, so the finite side's rectangle is the
            // answer. Only two infinite sides stay infinite.
            if (ia || ib) {
                out = ia ? rb : ra;
                infinite = ia && ib;
                return true;
            }
            return RectF::Intersect(out, ra, rb);
        case CombineModeUnion:
        case CombineModeXor:
            // An empty side must stay out of the union: its rectangle is still the default one and
            // would stretch the cover to the origin.
            if (!ha || !hb) {
                out = ha ? ra : rb;
                infinite = ha ? ia : ib;
                return ha || hb;
            }
            infinite = ia || ib;
            RectF::Union(out, ra, rb);
            return true;
        case CombineModeExclude:
            // What is cut away is ignored, so the cover can be larger than the area left;
            // GetBounds checks separately for nothing being left.
            out = ra;
            infinite = ia;
            return ha;
        case CombineModeComplement:
            out = rb;
            infinite = ib;
            return hb;
        }
    }
    }
    return false;
}

cairo_rectangle_int_t clampRect(double x0, double y0, double x1, double y1, const cairo_rectangle_int_t& b)
{
    // A pixel belongs when its centre lies in [x0, x1) x [y0, y1).
    auto edge = [](double v, int lo, int hi) {
        // Gives the first pixel whose centre is at or after v: 0.5 gives 0 and 2.5 gives 2, so the
        // span 0.5 to 2.5 covers pixels 0 and 1. Clamping happens in double, before the cast,
        // because a coordinate too large for int can't be converted.
        double e = std::ceil(v - 0.5);
        return static_cast<int>(std::clamp(e, static_cast<double>(lo), static_cast<double>(hi)));
    };
    int left = edge(x0, b.x, b.x + b.width), right = edge(x1, b.x, b.x + b.width);
    int top = edge(y0, b.y, b.y + b.height), bottom = edge(y1, b.y, b.y + b.height);
    return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

// Fills a polygon by the even-odd rule, one pixel row at a time, sampling at the height of the
// pixel centres. Fewer than three points give an empty region.
cairo_region_t* scanPolygon(const std::vector<PointF>& pts, const cairo_rectangle_int_t& bounds)
{
    cairo_region_t* region = cairo_region_create();
    if (pts.size() < 3)
        return region;
    double minY = pts[0].Y, maxY = pts[0].Y;
    for (const PointF& p : pts) {
        minY = std::min<double>(minY, p.Y);
        maxY = std::max<double>(maxY, p.Y);
    }
    // Only rows that the polygon reaches inside bounds are visited; the last row is exclusive.
    int y0 = std::max(bounds.y, static_cast<int>(std::floor(minY)));
    int y1 = std::min(bounds.y + bounds.height, static_cast<int>(std::ceil(maxY)));
    std::vector<double> xs;
    std::vector<cairo_rectangle_int_t> spans;
    for (int y = y0; y < y1; ++y) {
        double yc = y + 0.5;
        xs.clear();
        for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
            double ay = pts[i].Y, by = pts[j].Y;
            // The half-open comparison skips horizontal edges, so by - ay is never zero, and makes
            // a closed outline yield an even number of crossings. For an edge from (0,0) to (4,4)
            // at yc 1.5, the crossing is 0 + 1.5 * 4 / 4 = 1.5.
            if ((ay <= yc) != (by <= yc))
                xs.push_back(pts[i].X + (yc - ay) * (pts[j].X - pts[i].X) / (by - ay));
        }
        std::sort(xs.begin(), xs.end());
        // After sorting, the inside lies between crossings 0 and 1, 2 and 3, and so on. The y
        // range yc - 0.5 to yc + 0.5 makes clampRect return exactly this row.
        for (size_t k = 0; k + 1 < xs.size(); k += 2) {
            cairo_rectangle_int_t r = clampRect(xs[k], yc - 0.5, xs[k + 1], yc + 0.5, bounds);
            if (r.width > 0 && r.height > 0)
                spans.push_back(r);
        }
    }
    for (const auto& r : spans)
        cairo_region_union_rectangle(region, &r);
    return region;
}

}  // namespace

cairo_region_t* RasterizeRect(const RectF& rect, const DeviceTransform& t, const cairo_rectangle_int_t& bounds,
                              const cairo_rectangle_int_t& scanBounds)
{
    // transformNode decides the shape: what is still a box becomes one rectangle with no scan, and
    // otherwise the node is a polygon of four corners.
    Node box = transformNode(makeBox(rect), t);
    if (box->kind == RegionNode::Box) {
        cairo_rectangle_int_t r = clampRect(box->box.X, box->box.Y, box->box.GetRight(), box->box.GetBottom(), bounds);
        return cairo_region_create_rectangle(&r);
    }
    return scanPolygon(box->points, scanBounds);
}

cairo_region_t* Rasterize(const RegionNode& node, const DeviceTransform& t, const cairo_rectangle_int_t& bounds,
                          const cairo_rectangle_int_t& scanBounds)
{
    switch (node.kind) {
    case RegionNode::Empty:
        return cairo_region_create();
    case RegionNode::Infinite:
        return cairo_region_create_rectangle(&bounds);
    case RegionNode::Box:
        return RasterizeRect(node.box, t, bounds, scanBounds);
    case RegionNode::Polygon: {
        // The points are copied because the node is const and may be shared.
        std::vector<PointF> pts = node.points;
        for (PointF& p : pts) {
            double x = p.X, y = p.Y;
            p = PointF(static_cast<REAL>(x * t.m[0] + y * t.m[2] + t.m[4]), static_cast<REAL>(x * t.m[1] + y * t.m[3] + t.m[5]));
        }
        return scanPolygon(pts, scanBounds);
    }
    case RegionNode::Combine:
        break;
    }
    // Both results are owned here. The cairo operations write into their first argument, so each
    // path below returns one region and destroys the other.
    cairo_region_t* a = Rasterize(*node.a, t, bounds, scanBounds);
    cairo_region_t* b = Rasterize(*node.b, t, bounds, scanBounds);
    switch (node.mode) {
    case CombineModeReplace:
        cairo_region_destroy(a);
        return b;
    case CombineModeIntersect: cairo_region_intersect(a, b); break;
    case CombineModeUnion: cairo_region_union(a, b); break;
    case CombineModeXor: cairo_region_xor(a, b); break;
    case CombineModeExclude: cairo_region_subtract(a, b); break;
    case CombineModeComplement:
        // Here the operands are reversed, so the result ends up in b and a is the one to free.
        cairo_region_subtract(b, a);
        cairo_region_destroy(a);
        return b;
    }
    cairo_region_destroy(b);
    return a;
}

}  // namespace korvelin::gdiplus

namespace Gdiplus {

using korvelin::gdiplus::DeviceTransform;
using korvelin::gdiplus::RegionNode;

namespace {

// Null graphics gives the identity, so the region is then measured in its own coordinates.
DeviceTransform transformOf(const Graphics* graphics)
{
    DeviceTransform t;
    if (graphics) {
        Matrix m;
        graphics->GetTransform(&m);
        REAL e[6];
        m.GetElements(e);
        for (int i = 0; i < 6; ++i)
            t.m[i] = e[i];
    }
    return t;
}

}  // namespace

// Each constructor sets root_, and edits replace it with another node, so the other methods use it
// without a null check.
Region::Region() : root_(korvelin::gdiplus::makeInfinite()) {}
Region::Region(const RectF& rect) : root_(korvelin::gdiplus::makeBox(rect)) {}
Region::Region(const Rect& rect) : root_(korvelin::gdiplus::makeBox(RectF(rect))) {}
Region::~Region() = default;

// Shares the whole tree, so the cost doesn't depend on its size. The copy starts with its own Ok
// status, and the caller owns it.
Region* Region::Clone() const
{
    auto* r = new Region();
    r->root_ = root_;  // nodes are never changed in place
    return r;
}

Status Region::MakeInfinite()
{
    root_ = korvelin::gdiplus::makeInfinite();
    return Ok;
}

Status Region::MakeEmpty()
{
    root_ = korvelin::gdiplus::makeEmpty();
    return Ok;
}

// Replaces root_ with the combination of the current area (a) and other (b). When one side decides
// the result, an existing node is reused; otherwise a Combine node is put on top and the tree
// grows by a level.
Status Region::combine(CombineMode mode, std::shared_ptr<const RegionNode> other)
{
    // Trivial cases keep the tree small.
    const bool empty = root_->kind == RegionNode::Empty, infinite = root_->kind == RegionNode::Infinite;
    // The kinds are read before other is moved from, since the tests after each move still need
    // them.
    const bool otherEmpty = other->kind == RegionNode::Empty, otherInfinite = other->kind == RegionNode::Infinite;
    switch (mode) {
    case CombineModeReplace:
        root_ = std::move(other);
        return Ok;
    case CombineModeIntersect:
        // Other wins when this area is infinite or other is empty; in the two remaining simple
        // cases root_ already is the result.
        if (infinite || otherEmpty)
            root_ = std::move(other);
        if (infinite || otherEmpty || otherInfinite || empty)
            return Ok;
        break;
    case CombineModeUnion:
        if (empty || otherInfinite)
            root_ = std::move(other);
        if (empty || otherInfinite || otherEmpty || infinite)
            return Ok;
        break;
    // An infinite side gets no shortcut here, because its result is the inverse of the other side
    // and no leaf kind can express that.
    case CombineModeXor:
        if (empty)
            root_ = std::move(other);
        if (empty || otherEmpty)
            return Ok;
        break;
    case CombineModeExclude:
        if (empty || otherEmpty)
            return Ok;
        break;
    case CombineModeComplement:
        if (empty || otherEmpty) {
            // Complement is other minus this: with nothing to take away the result is other, and
            // with nothing to take from it is empty.
            root_ = empty ? std::move(other) : korvelin::gdiplus::makeEmpty();
            return Ok;
        }
        break;
    }
    auto n = std::make_shared<RegionNode>();
    n->kind = RegionNode::Combine;
    n->mode = mode;
    n->a = root_;
    n->b = std::move(other);
    root_ = std::move(n);
    return Ok;
}

Status Region::Intersect(const Rect& rect) { return combine(CombineModeIntersect, korvelin::gdiplus::makeBox(RectF(rect))); }
Status Region::Intersect(const RectF& rect) { return combine(CombineModeIntersect, korvelin::gdiplus::makeBox(rect)); }
// The argument's root is shared, not copied node by node. Later edits to that region don't show
// here, because they replace its root_. Passing the region itself works too, as combine gets its
// own pointer. Null leaves the area unchanged and records InvalidParameter.
Status Region::Intersect(const Region* region)
{
    return region ? combine(CombineModeIntersect, region->root_) : setStatus(InvalidParameter);
}
Status Region::Union(const Rect& rect) { return combine(CombineModeUnion, korvelin::gdiplus::makeBox(RectF(rect))); }
Status Region::Union(const RectF& rect) { return combine(CombineModeUnion, korvelin::gdiplus::makeBox(rect)); }
Status Region::Union(const Region* region) { return region ? combine(CombineModeUnion, region->root_) : setStatus(InvalidParameter); }
Status Region::Xor(const Rect& rect) { return combine(CombineModeXor, korvelin::gdiplus::makeBox(RectF(rect))); }
Status Region::Xor(const RectF& rect) { return combine(CombineModeXor, korvelin::gdiplus::makeBox(rect)); }
Status Region::Xor(const Region* region) { return region ? combine(CombineModeXor, region->root_) : setStatus(InvalidParameter); }
Status Region::Exclude(const Rect& rect) { return combine(CombineModeExclude, korvelin::gdiplus::makeBox(RectF(rect))); }
Status Region::Exclude(const RectF& rect) { return combine(CombineModeExclude, korvelin::gdiplus::makeBox(rect)); }
Status Region::Exclude(const Region* region)
{
    return region ? combine(CombineModeExclude, region->root_) : setStatus(InvalidParameter);
}
Status Region::Complement(const Rect& rect) { return combine(CombineModeComplement, korvelin::gdiplus::makeBox(RectF(rect))); }
Status Region::Complement(const RectF& rect) { return combine(CombineModeComplement, korvelin::gdiplus::makeBox(rect)); }
// This region is still the first operand; the mode does the reversing. With this region at 0 to 2
// and the argument at 0 to 5, what remains is 2 to 5.
Status Region::Complement(const Region* region)
{
    return region ? combine(CombineModeComplement, region->root_) : setStatus(InvalidParameter);
}

Status Region::Translate(REAL dx, REAL dy)
{
    // Starts as the identity, so the transform stays axis-aligned and boxes remain boxes.
    DeviceTransform t;
    t.m[4] = dx;
    t.m[5] = dy;
    root_ = korvelin::gdiplus::transformNode(root_, t);
    return Ok;
}

Status Region::Translate(INT dx, INT dy) { return Translate(static_cast<REAL>(dx), static_cast<REAL>(dy)); }

Status Region::Transform(const Matrix* matrix)
{
    if (!matrix)
        return setStatus(InvalidParameter);
    DeviceTransform t;
    REAL e[6];
    matrix->GetElements(e);
    for (int i = 0; i < 6; ++i)
        t.m[i] = e[i];
    root_ = korvelin::gdiplus::transformNode(root_, t);
    return Ok;
}

Status Region::GetBounds(RectF* rect, const Graphics*) const
{
    if (!rect)
        return setStatus(InvalidParameter);
    RectF b;
    bool infinite = false;
    bool any = korvelin::gdiplus::bounds(*root_, b, infinite);
    // Must come before b is used, since bounds leaves it unset for an infinite area.
    if (infinite) {
        *rect = RectF(korvelin::gdiplus::kInfiniteOrigin, korvelin::gdiplus::kInfiniteOrigin,
                      korvelin::gdiplus::kInfiniteSize, korvelin::gdiplus::kInfiniteSize);
        return Ok;
    }
    // A cover that holds no pixel at all (such as a rectangle minus itself) is empty.
    if (any) {
        // Rasterizing uses the identity, so the pixel test is made in the region's own
        // coordinates, over the same extent that stands for infinite.
        cairo_rectangle_int_t big = korvelin::gdiplus::InfiniteBounds();
        cairo_region_t* r = korvelin::gdiplus::Rasterize(*root_, DeviceTransform(), big, big);
        any = !cairo_region_is_empty(r);
        cairo_region_destroy(r);
    }
    *rect = any ? b : RectF();
    return Ok;
}

Status Region::GetBounds(Rect* rect, const Graphics* graphics) const
{
    if (!rect)
        return setStatus(InvalidParameter);
    RectF b;
    Status s = GetBounds(&b, graphics);
    if (s != Ok)
        return s;
    // Rounds outwards so that the integer rectangle covers the whole area: 1.2 to 3.5 becomes 1 to
    // 4, Width 3. The infinite bounds are whole numbers that REAL holds exactly, so they pass
    // through unchanged.
    INT x0 = static_cast<INT>(std::floor(b.X)), y0 = static_cast<INT>(std::floor(b.Y));
    INT x1 = static_cast<INT>(std::ceil(b.GetRight())), y1 = static_cast<INT>(std::ceil(b.GetBottom()));
    *rect = Rect(x0, y0, x1 - x0, y1 - y0);
    return Ok;
}

// Empty means that no pixel centre is covered, so the scale matters: a box from 0.1 to 0.4 on both
// axes is empty at identity, but scaled by 10 it covers pixels 1 to 3 each way.
BOOL Region::IsEmpty(const Graphics* graphics) const
{
    cairo_rectangle_int_t big = korvelin::gdiplus::InfiniteBounds();
    cairo_region_t* r = korvelin::gdiplus::Rasterize(*root_, transformOf(graphics), big, big);
    bool empty = cairo_region_is_empty(r);
    cairo_region_destroy(r);
    return empty;
}

BOOL Region::IsInfinite(const Graphics* graphics) const
{
    cairo_rectangle_int_t big = korvelin::gdiplus::InfiniteBounds();
    cairo_region_t* r = korvelin::gdiplus::Rasterize(*root_, transformOf(graphics), big, big);
    // Compares pixels, not node kinds, so a finite box that fills the whole extent counts as
    // infinite too.
    cairo_region_t* all = cairo_region_create_rectangle(&big);
    bool infinite = cairo_region_equal(r, all);
    cairo_region_destroy(all);
    cairo_region_destroy(r);
    return infinite;
}

BOOL Region::IsVisible(const PointF& point, const Graphics*) const
{
    return korvelin::gdiplus::contains(*root_, point.X, point.Y);
}
BOOL Region::IsVisible(const Point& point, const Graphics* g) const { return IsVisible(PointF(point), g); }
BOOL Region::IsVisible(REAL x, REAL y, const Graphics* g) const { return IsVisible(PointF(x, y), g); }
BOOL Region::IsVisible(INT x, INT y, const Graphics* g) const { return IsVisible(PointF(Point(x, y)), g); }

// Reading the status also resets it, so a second call returns Ok unless something failed in
// between.
Status Region::GetLastStatus() const
{
    Status s = lastResult_;
    lastResult_ = Ok;
    return s;
}

Status Region::setStatus(Status s) const
{
    // Success doesn't clear an earlier failure; that stays until GetLastStatus reads it.
    // lastResult_ is mutable so that const queries such as GetBounds can record errors.
    if (s != Ok)
        lastResult_ = s;
    return s;
}

}  // namespace Gdiplus
