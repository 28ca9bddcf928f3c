// Turning regions into device pixels (inside the layer only).
#pragma once

#include "gdiplus/Region.h"

#include <cairo.h>

#include <vector>

namespace korvelin::gdiplus {

struct RegionNode {
    enum Kind { Empty, Infinite, Box, Polygon, Combine } kind = Empty;
    Gdiplus::RectF box;                   // Box: normalised (non-negative size)
    std::vector<Gdiplus::PointF> points;  // Polygon, even-odd
    Gdiplus::CombineMode mode = Gdiplus::CombineModeReplace;
    std::shared_ptr<const RegionNode> a, b;  // Combine: a is combined with b
};

// The extent used for infinite regions, as GDI+ reports it.
constexpr int kInfiniteOrigin = -4194304;
constexpr int kInfiniteSize = 8388608;
inline cairo_rectangle_int_t InfiniteBounds() { return {kInfiniteOrigin, kInfiniteOrigin, kInfiniteSize, kInfiniteSize}; }

// A world-to-device transform as m11, m12, m21, m22, dx, dy.
struct DeviceTransform {
    double m[6] = {1, 0, 0, 1, 0, 0};
    bool axisAligned() const { return m[1] == 0 && m[2] == 0; }
};

// The device pixels of a region, limited to `bounds`; shapes that are not axis-aligned
// rectangles are scanned only within `scanBounds` (the surface). The caller destroys the result.
cairo_region_t* Rasterize(const RegionNode& node, const DeviceTransform& toDevice, const cairo_rectangle_int_t& bounds,
                          const cairo_rectangle_int_t& scanBounds);
// One rectangle, the same way.
cairo_region_t* RasterizeRect(const Gdiplus::RectF& rect, const DeviceTransform& toDevice,
                              const cairo_rectangle_int_t& bounds, const cairo_rectangle_int_t& scanBounds);

}  // namespace korvelin::gdiplus
