// Brushes: solid colour, texture (an image repeated as its wrap mode says) and linear gradient
// (between two points, or across a rectangle in one of four directions).
#pragma once

#include "gdiplus/Color.h"
#include "gdiplus/Enums.h"

#include <memory>

typedef struct _cairo_pattern cairo_pattern_t;

namespace Gdiplus {
class Brush;
class Image;
}

namespace korvelin::gdiplus {
struct BrushPaint;
// A Cairo pattern for filling with the brush in world coordinates, sampled with `filter` (a
// cairo_filter_t). The caller destroys it; null for an unusable brush.
cairo_pattern_t* CreatePattern(const Gdiplus::Brush& brush, int filter);
}  // namespace korvelin::gdiplus

namespace Gdiplus {

class Brush {
public:
    virtual ~Brush();
    virtual Brush* Clone() const = 0;
    BrushType GetType() const { return type_; }
    Status GetLastStatus() const;

    Brush(const Brush&) = delete;
    Brush& operator=(const Brush&) = delete;

protected:
    explicit Brush(BrushType type);
    Status SetStatus(Status s) const;

    BrushType type_;
    mutable Status lastResult_ = Ok;
    std::shared_ptr<korvelin::gdiplus::BrushPaint> paint_;

    friend cairo_pattern_t* korvelin::gdiplus::CreatePattern(const Brush& brush, int filter);
};

class SolidBrush : public Brush {
public:
    SolidBrush(const Color& color);
    SolidBrush* Clone() const override;
    Status GetColor(Color* color) const;
    Status SetColor(const Color& color);
};

// Keeps a copy of the image (its active frame) as it was when the brush was made; the tiles start
// at the world origin.
class TextureBrush : public Brush {
public:
    TextureBrush(Image* image, WrapMode wrapMode = WrapModeTile);
    // Only the part `dstRect` of the image.
    TextureBrush(Image* image, WrapMode wrapMode, const RectF& dstRect);
    TextureBrush(Image* image, WrapMode wrapMode, const Rect& dstRect);
    TextureBrush* Clone() const override;
    WrapMode GetWrapMode() const;
    Status SetWrapMode(WrapMode wrapMode);

private:
    TextureBrush();
};

// Wraps as WrapModeTile unless told otherwise (WrapModeClamp is not allowed).
class LinearGradientBrush : public Brush {
public:
    LinearGradientBrush(const PointF& point1, const PointF& point2, const Color& color1, const Color& color2);
    LinearGradientBrush(const Point& point1, const Point& point2, const Color& color1, const Color& color2);
    // The rectangle's corners take the end colours: horizontal left to right, vertical top to
    // bottom, forward diagonal top-left to bottom-right, backward diagonal top-right to
    // bottom-left, with the colour lines running along the rectangle's other diagonal.
    LinearGradientBrush(const RectF& rect, const Color& color1, const Color& color2, LinearGradientMode mode);
    LinearGradientBrush(const Rect& rect, const Color& color1, const Color& color2, LinearGradientMode mode);
    LinearGradientBrush* Clone() const override;
    Status GetLinearColors(Color* colors) const;
    Status SetLinearColors(const Color& color1, const Color& color2);
    Status GetRectangle(RectF* rect) const;
    WrapMode GetWrapMode() const;
    Status SetWrapMode(WrapMode wrapMode);

private:
    LinearGradientBrush();
};

}  // namespace Gdiplus
