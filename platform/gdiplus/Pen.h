// Gdiplus::Pen: a width, a colour or brush, and a dash style. Dashes are multiples of the width
// (dash 3 on 1 off, dot 1 on 1 off, and so on) with flat ends. A pen thinner than one device
// pixel draws one pixel wide.
#pragma once

#include "gdiplus/Color.h"
#include "gdiplus/Enums.h"

#include <memory>

namespace Gdiplus {

class Brush;

class Pen {
public:
    Pen(const Color& color, REAL width = 1.0f);
    Pen(const Brush* brush, REAL width = 1.0f);
    ~Pen();

    Pen* Clone() const;
    REAL GetWidth() const { return width_; }
    Status SetWidth(REAL width);
    Status GetColor(Color* color) const;
    Status SetColor(const Color& color);
    Brush* GetBrush() const;
    Status SetBrush(const Brush* brush);
    DashStyle GetDashStyle() const { return dashStyle_; }
    Status SetDashStyle(DashStyle dashStyle);
    Status GetLastStatus() const;

    // The brush strokes are filled with (never null for a valid pen).
    const Brush* brush() const { return brush_.get(); }

    Pen(const Pen&) = delete;
    Pen& operator=(const Pen&) = delete;

private:
    Status setStatus(Status s) const;

    std::unique_ptr<Brush> brush_;
    REAL width_;
    DashStyle dashStyle_ = DashStyleSolid;
    mutable Status lastResult_ = Ok;
};

}  // namespace Gdiplus
