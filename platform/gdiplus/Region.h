// Gdiplus::Region: an area built from rectangles (and the shapes transforms turn them into) with
// the combine operations. A region is kept as the tree of operations that made it; drawing turns
// it into device pixels (regions clip without antialiasing, a pixel belongs to a region when its
// centre does).
#pragma once

#include "gdiplus/Enums.h"
#include "gdiplus/GdiplusTypes.h"

#include <memory>

namespace Gdiplus {
class Graphics;
class Matrix;
class Region;
}  // namespace Gdiplus

namespace korvelin::gdiplus {
struct RegionNode;
const RegionNode* NodeOf(const Gdiplus::Region& region);
}  // namespace korvelin::gdiplus

namespace Gdiplus {

class Region {
public:
    // Infinite.
    Region();
    Region(const RectF& rect);
    Region(const Rect& rect);
    ~Region();

    Region* Clone() const;
    Status MakeInfinite();
    Status MakeEmpty();
    Status Intersect(const Rect& rect);
    Status Intersect(const RectF& rect);
    Status Intersect(const Region* region);
    Status Union(const Rect& rect);
    Status Union(const RectF& rect);
    Status Union(const Region* region);
    Status Xor(const Rect& rect);
    Status Xor(const RectF& rect);
    Status Xor(const Region* region);
    Status Exclude(const Rect& rect);
    Status Exclude(const RectF& rect);
    Status Exclude(const Region* region);
    // The given area minus this region.
    Status Complement(const Rect& rect);
    Status Complement(const RectF& rect);
    Status Complement(const Region* region);
    Status Translate(REAL dx, REAL dy);
    Status Translate(INT dx, INT dy);
    Status Transform(const Matrix* matrix);

    // Bounds in the region's own coordinates; an infinite region gives the documented
    // (-4194304, -4194304, 8388608, 8388608).
    Status GetBounds(RectF* rect, const Graphics* graphics) const;
    Status GetBounds(Rect* rect, const Graphics* graphics) const;
    // In the device space of `graphics` (its world transform applied).
    BOOL IsEmpty(const Graphics* graphics) const;
    BOOL IsInfinite(const Graphics* graphics) const;
    BOOL IsVisible(const PointF& point, const Graphics* graphics = nullptr) const;
    BOOL IsVisible(const Point& point, const Graphics* graphics = nullptr) const;
    BOOL IsVisible(REAL x, REAL y, const Graphics* graphics = nullptr) const;
    BOOL IsVisible(INT x, INT y, const Graphics* graphics = nullptr) const;
    Status GetLastStatus() const;

    Region(const Region&) = delete;
    Region& operator=(const Region&) = delete;

private:
    friend const korvelin::gdiplus::RegionNode* korvelin::gdiplus::NodeOf(const Region& region);
    Status combine(CombineMode mode, std::shared_ptr<const korvelin::gdiplus::RegionNode> other);
    Status setStatus(Status s) const;

    std::shared_ptr<const korvelin::gdiplus::RegionNode> root_;
    mutable Status lastResult_ = Ok;
};

}  // namespace Gdiplus
