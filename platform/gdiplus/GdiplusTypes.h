// Basic GDI+ types: status codes, REAL and the geometry classes.
#pragma once

#include "win32/kernel/Types.h"

#include <algorithm>

namespace Gdiplus {

// Single precision holds whole numbers exactly only up to 16777216, so larger INT coordinates can
// be rounded on conversion.
typedef float REAL;

// Ok is the only zero, so a nonzero status is a failure.
enum Status {
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    ObjectBusy = 4,
    InsufficientBuffer = 5,
    NotImplemented = 6,
    Win32Error = 7,
    WrongState = 8,
    Aborted = 9,
    FileNotFound = 10,
    ValueOverflow = 11,
    AccessDenied = 12,
    UnknownImageFormat = 13,
    FontFamilyNotFound = 14,
    FontStyleNotFound = 15,
    NotTrueTypeFont = 16,
    UnsupportedGdiplusVersion = 17,
    GdiplusNotInitialized = 18,
    PropertyNotFound = 19,
    PropertyNotSupported = 20,
    ProfileNotFound = 21,
};
// The name under which the flat functions return their status.
typedef Status GpStatus;

class SizeF;
class PointF;

// A whole-number extent. Nothing checks the fields, so operator- can leave them negative: 3 by 3
// less 5 by 5 is -2 by -2.
class Size {
public:
    Size() : Width(0), Height(0) {}
    Size(INT width, INT height) : Width(width), Height(height) {}
    Size operator+(const Size& o) const { return Size(Width + o.Width, Height + o.Height); }
    Size operator-(const Size& o) const { return Size(Width - o.Width, Height - o.Height); }
    BOOL Equals(const Size& o) const { return Width == o.Width && Height == o.Height; }
    // Both sides must be zero: 0 by 5 is not empty here, whereas Rect::IsEmptyArea needs only one
    // side at zero or below.
    BOOL Empty() const { return Width == 0 && Height == 0; }
    INT Width;
    INT Height;
};

class SizeF {
public:
    SizeF() : Width(0), Height(0) {}
    SizeF(REAL width, REAL height) : Width(width), Height(height) {}
    SizeF operator+(const SizeF& o) const { return SizeF(Width + o.Width, Height + o.Height); }
    SizeF operator-(const SizeF& o) const { return SizeF(Width - o.Width, Height - o.Height); }
    // An exact comparison without tolerance: sizes that differ only by rounding are unequal, and a
    // NaN equals nothing, itself included.
    BOOL Equals(const SizeF& o) const { return Width == o.Width && Height == o.Height; }
    BOOL Empty() const { return Width == 0 && Height == 0; }
    REAL Width;
    REAL Height;
};

class Point {
public:
    Point() : X(0), Y(0) {}
    Point(INT x, INT y) : X(x), Y(y) {}
    // Explicit, so a Size is not taken for a Point unless the caller asks for it.
    explicit Point(const Size& s) : X(s.Width), Y(s.Height) {}
    Point operator+(const Point& o) const { return Point(X + o.X, Y + o.Y); }
    Point operator-(const Point& o) const { return Point(X - o.X, Y - o.Y); }
    BOOL Equals(const Point& o) const { return X == o.X && Y == o.Y; }
    INT X;
    INT Y;
};

class PointF {
public:
    PointF() : X(0), Y(0) {}
    PointF(REAL x, REAL y) : X(x), Y(y) {}
    // Not explicit, so an integer Point can be passed where a PointF is expected. There is no
    // conversion back, which leaves the choice of rounding to the caller.
    PointF(const Point& p) : X(static_cast<REAL>(p.X)), Y(static_cast<REAL>(p.Y)) {}
    explicit PointF(const SizeF& s) : X(s.Width), Y(s.Height) {}
    PointF operator+(const PointF& o) const { return PointF(X + o.X, Y + o.Y); }
    PointF operator-(const PointF& o) const { return PointF(X - o.X, Y - o.Y); }
    BOOL Equals(const PointF& o) const { return X == o.X && Y == o.Y; }
    REAL X;
    REAL Y;
};

// A half-open rectangle: the left and top edges belong to it, the right and bottom ones do not.
// Those two are derived from position and size, so changing X moves the right edge as well. Width
// and Height may be zero or negative, and no method normalizes them.
class Rect {
public:
    Rect() : X(0), Y(0), Width(0), Height(0) {}
    Rect(INT x, INT y, INT width, INT height) : X(x), Y(y), Width(width), Height(height) {}
    Rect(const Point& location, const Size& size) : X(location.X), Y(location.Y), Width(size.Width), Height(size.Height) {}
    // The caller owns the copy and must delete it.
    Rect* Clone() const { return new Rect(*this); }
    void GetLocation(Point* p) const { p->X = X; p->Y = Y; }
    void GetSize(Size* s) const { s->Width = Width; s->Height = Height; }
    void GetBounds(Rect* r) const { *r = *this; }
    INT GetLeft() const { return X; }
    INT GetTop() const { return Y; }
    INT GetRight() const { return X + Width; }
    INT GetBottom() const { return Y + Height; }
    BOOL IsEmptyArea() const { return Width <= 0 || Height <= 0; }
    BOOL Equals(const Rect& r) const { return X == r.X && Y == r.Y && Width == r.Width && Height == r.Height; }
    // A rectangle at X 10 with Width 5 holds 10 to 14; 15 is outside, so neighbours that share an
    // edge share no point.
    BOOL Contains(INT x, INT y) const { return x >= X && x < X + Width && y >= Y && y < Y + Height; }
    BOOL Contains(const Point& p) const { return Contains(p.X, p.Y); }
    BOOL Contains(const Rect& r) const
    {
        // Edges may coincide, so a rectangle contains itself.
        return X <= r.X && r.GetRight() <= GetRight() && Y <= r.Y && r.GetBottom() <= GetBottom();
    }
    // Both sides move, so the size changes by twice the amount: (10, 10, 20, 20) inflated by 5 and
    // 5 becomes (5, 5, 30, 30). Negative amounts shrink it and can turn the size negative.
    void Inflate(INT dx, INT dy) { X -= dx; Y -= dy; Width += 2 * dx; Height += 2 * dy; }
    void Inflate(const Point& p) { Inflate(p.X, p.Y); }
    void Offset(INT dx, INT dy) { X += dx; Y += dy; }
    void Offset(const Point& p) { Offset(p.X, p.Y); }
    BOOL IntersectsWith(const Rect& r) const
    {
        // Strict comparisons, so touching is not enough: (0, 0, 10, 10) and (10, 0, 10, 10) do not
        // intersect.
        return GetLeft() < r.GetRight() && GetTop() < r.GetBottom() && GetRight() > r.GetLeft() && GetBottom() > r.GetTop();
    }
    BOOL Intersect(const Rect& r) { return Intersect(*this, *this, r); }
    static BOOL Intersect(Rect& c, const Rect& a, const Rect& b)
    {
        // The edges are worked out before c is written, because the one-argument Intersect passes
        // *this as both c and a.
        INT right = std::min(a.GetRight(), b.GetRight()), bottom = std::min(a.GetBottom(), b.GetBottom());
        INT left = std::max(a.GetLeft(), b.GetLeft()), top = std::max(a.GetTop(), b.GetTop());
        // c is written even when nothing overlaps: spans 0 to 10 and 20 to 30 give left 20 and
        // width -10, and the result is false.
        c = Rect(left, top, right - left, bottom - top);
        return !c.IsEmptyArea();
    }
    // The smallest rectangle around both, with the gap between them. An empty operand still
    // counts: Rect() joined with (10, 10, 5, 5) gives (0, 0, 15, 15).
    static BOOL Union(Rect& c, const Rect& a, const Rect& b)
    {
        INT right = std::max(a.GetRight(), b.GetRight()), bottom = std::max(a.GetBottom(), b.GetBottom());
        INT left = std::min(a.GetLeft(), b.GetLeft()), top = std::min(a.GetTop(), b.GetTop());
        c = Rect(left, top, right - left, bottom - top);
        return !c.IsEmptyArea();
    }
    INT X;
    INT Y;
    INT Width;
    INT Height;
};

// The rules of Rect in single precision. The right and bottom edges are float sums, so they can be
// rounded, and comparisons against them are exact.
class RectF {
public:
    RectF() : X(0), Y(0), Width(0), Height(0) {}
    RectF(REAL x, REAL y, REAL width, REAL height) : X(x), Y(y), Width(width), Height(height) {}
    RectF(const PointF& location, const SizeF& size) : X(location.X), Y(location.Y), Width(size.Width), Height(size.Height) {}
    // Not explicit, so a Rect can be passed where a RectF is expected.
    RectF(const Rect& r)
        : X(static_cast<REAL>(r.X)), Y(static_cast<REAL>(r.Y)), Width(static_cast<REAL>(r.Width)), Height(static_cast<REAL>(r.Height))
    {
    }
    RectF* Clone() const { return new RectF(*this); }
    void GetLocation(PointF* p) const { p->X = X; p->Y = Y; }
    void GetSize(SizeF* s) const { s->Width = Width; s->Height = Height; }
    void GetBounds(RectF* r) const { *r = *this; }
    REAL GetLeft() const { return X; }
    REAL GetTop() const { return Y; }
    REAL GetRight() const { return X + Width; }
    REAL GetBottom() const { return Y + Height; }
    BOOL IsEmptyArea() const { return Width <= 0 || Height <= 0; }
    BOOL Equals(const RectF& r) const { return X == r.X && Y == r.Y && Width == r.Width && Height == r.Height; }
    // The far edges are excluded here too: with X 0 and Width 10, 9.5 is inside and 10 is not.
    BOOL Contains(REAL x, REAL y) const { return x >= X && x < X + Width && y >= Y && y < Y + Height; }
    BOOL Contains(const PointF& p) const { return Contains(p.X, p.Y); }
    BOOL Contains(const RectF& r) const
    {
        return X <= r.X && r.GetRight() <= GetRight() && Y <= r.Y && r.GetBottom() <= GetBottom();
    }
    void Inflate(REAL dx, REAL dy) { X -= dx; Y -= dy; Width += 2 * dx; Height += 2 * dy; }
    void Inflate(const PointF& p) { Inflate(p.X, p.Y); }
    void Offset(REAL dx, REAL dy) { X += dx; Y += dy; }
    void Offset(const PointF& p) { Offset(p.X, p.Y); }
    BOOL IntersectsWith(const RectF& r) const
    {
        return GetLeft() < r.GetRight() && GetTop() < r.GetBottom() && GetRight() > r.GetLeft() && GetBottom() > r.GetTop();
    }
    BOOL Intersect(const RectF& r) { return Intersect(*this, *this, r); }
    static BOOL Intersect(RectF& c, const RectF& a, const RectF& b)
    {
        // As in Rect, c may be the same object as a, so the edges are read first.
        REAL right = std::min(a.GetRight(), b.GetRight()), bottom = std::min(a.GetBottom(), b.GetBottom());
        REAL left = std::max(a.GetLeft(), b.GetLeft()), top = std::max(a.GetTop(), b.GetTop());
        c = RectF(left, top, right - left, bottom - top);
        return !c.IsEmptyArea();
    }
    static BOOL Union(RectF& c, const RectF& a, const RectF& b)
    {
        REAL right = std::max(a.GetRight(), b.GetRight()), bottom = std::max(a.GetBottom(), b.GetBottom());
        REAL left = std::min(a.GetLeft(), b.GetLeft()), top = std::min(a.GetTop(), b.GetTop());
        c = RectF(left, top, right - left, bottom - top);
        // False when the joined area is empty, as for two zero-height rectangles on one line; c is
        // set all the same.
        return !c.IsEmptyArea();
    }
    REAL X;
    REAL Y;
    REAL Width;
    REAL Height;
};

}  // namespace Gdiplus
