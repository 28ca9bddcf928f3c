/*
 * Does set arithmetic on screen areas held as lists of disjoint rectangles. Union, Intersect and
 * Subtract all go through Combine, which cuts both operands along their horizontal edges, works
 * out one row at a time with SpansAt and Inside, and writes the rows out in banded order.
 * Rectangles are half-open: the left and top edges belong to them, the right and bottom edges do
 * not. The set operations and Offset return a new region and leave their operands alone.
 */
#include "engine/core/ScreenRegion.h"

#include <algorithm>
#include <utility>

namespace {

typedef std::pair<LONG, LONG> Span;

bool IsEmptyRect(const RECT& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

// The spans of a banded rectangle list that cover the row [top, bottom).
std::vector<Span> SpansAt(const std::vector<RECT>& rects, LONG top, LONG bottom)
{
    std::vector<Span> spans;
    for (const RECT& r : rects) {
        // The row limits are neighbouring edges collected from both operands, so a rectangle
        // either covers the whole row or misses it; a partial overlap cannot occur.
        if (r.top <= top && r.bottom >= bottom)
            spans.emplace_back(r.left, r.right);
    }
    return spans;
}

bool Inside(const std::vector<Span>& spans, LONG x)
{
    for (const Span& s : spans) {
        if (x >= s.first && x < s.second)
            return true;
    }
    return false;
}

}  // namespace

ScreenRegion::ScreenRegion(const RECT& rect)
{
    // An empty or inverted rectangle gives the empty region, so the list holds no rectangle
    // without area.
    if (!IsEmptyRect(rect))
        m_rects.push_back(rect);
}

RECT ScreenRegion::GetBox() const
{
    if (m_rects.empty())
        return RECT{0, 0, 0, 0};
    RECT box = m_rects.front();
    for (const RECT& r : m_rects) {
        box.left = std::min(box.left, r.left);
        box.top = std::min(box.top, r.top);
        box.right = std::max(box.right, r.right);
        box.bottom = std::max(box.bottom, r.bottom);
    }
    return box;
}

// For example {0,0,10,10} minus {5,5,15,15} has the row edges 0, 5, 10 and 15: row 0-5 keeps 0-10,
// row 5-10 keeps 0-5 and row 10-15 keeps nothing, which leaves {0,0,10,5} and {0,5,5,10}.
ScreenRegion ScreenRegion::Combine(const ScreenRegion& other, Op op) const
{
    std::vector<LONG> ys;
    for (const auto* list : {&m_rects, &other.m_rects}) {
        for (const RECT& r : *list) {
            ys.push_back(r.top);
            ys.push_back(r.bottom);
        }
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());

    ScreenRegion result;
    std::vector<Span> previous;
    size_t previousStart = 0;  // index of the first rectangle of the previous row
    LONG previousBottom = 0;
    for (size_t i = 0; i + 1 < ys.size(); ++i) {
        const LONG top = ys[i];
        const LONG bottom = ys[i + 1];
        const std::vector<Span> a = SpansAt(m_rects, top, bottom);
        const std::vector<Span> b = SpansAt(other.m_rects, top, bottom);

        std::vector<LONG> xs;
        for (const auto* spans : {&a, &b}) {
            for (const Span& s : *spans) {
                xs.push_back(s.first);
                xs.push_back(s.second);
            }
        }
        std::sort(xs.begin(), xs.end());
        xs.erase(std::unique(xs.begin(), xs.end()), xs.end());

        std::vector<Span> row;
        for (size_t j = 0; j + 1 < xs.size(); ++j) {
            // No span begins or ends between two neighbouring x edges, so the left edge answers
            // for the whole cell.
            const bool inA = Inside(a, xs[j]);
            const bool inB = Inside(b, xs[j]);
            const bool in = op == Op::Union ? (inA || inB) : op == Op::Intersect ? (inA && inB) : (inA && !inB);
            if (!in)
                continue;
            // Touching cells grow into one span; left apart, rows covering the same pixels could
            // differ and would not merge below.
            if (!row.empty() && row.back().second == xs[j])
                row.back().second = xs[j + 1];
            else
                row.emplace_back(xs[j], xs[j + 1]);
        }

        if (row.empty()) {
            previous.clear();
            continue;
        }
        // The same spans directly below: the previous row's rectangles, which run from
        // previousStart to the end of the list, are stretched instead of new ones being added.
        if (!previous.empty() && previousBottom == top && row == previous) {
            for (size_t k = previousStart; k < result.m_rects.size(); ++k)
                result.m_rects[k].bottom = bottom;
        } else {
            previousStart = result.m_rects.size();
            for (const Span& s : row)
                result.m_rects.push_back(RECT{s.first, top, s.second, bottom});
            previous = row;
        }
        previousBottom = bottom;
    }
    return result;
}

ScreenRegion ScreenRegion::Union(const ScreenRegion& other) const
{
    return Combine(other, Op::Union);
}

ScreenRegion ScreenRegion::Intersect(const ScreenRegion& other) const
{
    return Combine(other, Op::Intersect);
}

ScreenRegion ScreenRegion::Subtract(const ScreenRegion& other) const
{
    return Combine(other, Op::Subtract);
}

ScreenRegion ScreenRegion::Offset(LONG dx, LONG dy) const
{
    ScreenRegion moved = *this;
    for (RECT& r : moved.m_rects) {
        r.left += dx;
        r.right += dx;
        r.top += dy;
        r.bottom += dy;
    }
    return moved;
}

// Equal areas have equal lists, because Combine joins spans and rows as far as they go, so
// comparing in order is enough.
bool ScreenRegion::operator==(const ScreenRegion& other) const
{
    if (m_rects.size() != other.m_rects.size())
        return false;
    for (size_t i = 0; i < m_rects.size(); ++i) {
        const RECT& a = m_rects[i];
        const RECT& b = other.m_rects[i];
        if (a.left != b.left || a.top != b.top || a.right != b.right || a.bottom != b.bottom)
            return false;
    }
    return true;
}
