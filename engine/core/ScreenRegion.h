// A set of screen pixels kept as disjoint rectangles in bands: rows of equal height sorted from
// top to bottom, rectangles within a row sorted from left to right, and vertically adjacent rows
// with the same rectangles merged. Used to divide windows over the desktop's monitors.
#pragma once

#include "win32/kernel/Types.h"

#include <vector>

class ScreenRegion {
public:
    ScreenRegion() = default;
    explicit ScreenRegion(const RECT& rect);

    bool IsEmpty() const { return m_rects.empty(); }
    // One rectangle (or none).
    bool IsSimple() const { return m_rects.size() <= 1; }
    RECT GetBox() const;
    const std::vector<RECT>& GetRects() const { return m_rects; }

    ScreenRegion Union(const ScreenRegion& other) const;
    ScreenRegion Intersect(const ScreenRegion& other) const;
    ScreenRegion Subtract(const ScreenRegion& other) const;
    ScreenRegion Offset(LONG dx, LONG dy) const;

    bool operator==(const ScreenRegion& other) const;

private:
    enum class Op { Union, Intersect, Subtract };
    ScreenRegion Combine(const ScreenRegion& other, Op op) const;

    std::vector<RECT> m_rects;
};
