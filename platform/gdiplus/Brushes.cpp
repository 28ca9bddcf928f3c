/*
 * Turns brush objects into Cairo patterns. Each brush owns a BrushPaint, which its constructors
 * and setters fill in and CreatePattern reads, building a new pattern on every call, so a changed
 * colour or wrap mode shows in the next pattern. Cloning copies the BrushPaint, and the only thing
 * two brushes then share is the reference-counted texture surface. Failures are stored in the
 * brush and wait there until GetLastStatus hands them out and clears them.
 */
#include "gdiplus/Brushes.h"

#include "gdiplus/GdiplusStartup.h"
#include "gdiplus/Image.h"
#include "gdiplus/ImageContent.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace korvelin::gdiplus {

using namespace Gdiplus;

// What a brush paints with; copied when a brush is cloned.
struct BrushPaint {
    // The solid colour, or the gradient's colour at offset 0; color2 is the one at offset 1.
    ARGB color = 0xFF000000;
    // Texture: a premultiplied copy of the image, shared between clones (never changed).
    cairo_surface_t* texture = nullptr;
    WrapMode wrap = WrapModeTile;
    // Linear gradient.
    bool fromRect = false;
    // With fromRect set, rect and mode define the gradient; otherwise point1 and point2 do.
    RectF rect;
    LinearGradientMode mode = LinearGradientModeHorizontal;
    PointF point1, point2;
    ARGB color2 = 0xFF000000;

    BrushPaint() = default;
    // Runs the default constructor first, so that the assignment finds a null texture and not an
    // uninitialised pointer to destroy.
    BrushPaint(const BrushPaint& o) : BrushPaint() { *this = o; }
    BrushPaint& operator=(const BrushPaint& o)
    {
        // Without this check, self-assignment could free the texture just before taking a new
        // reference to it.
        if (this == &o)
            return *this;
        if (texture)
            cairo_surface_destroy(texture);
        color = o.color;
        // Takes a reference of its own, so each BrushPaint destroys exactly one and the surface
        // lives until its last user is gone.
        texture = o.texture ? cairo_surface_reference(o.texture) : nullptr;
        wrap = o.wrap;
        fromRect = o.fromRect;
        rect = o.rect;
        mode = o.mode;
        point1 = o.point1;
        point2 = o.point2;
        color2 = o.color2;
        return *this;
    }
    ~BrushPaint()
    {
        if (texture)
            cairo_surface_destroy(texture);
    }
};

namespace {

void addStop(cairo_pattern_t* p, double offset, ARGB c)
{
    cairo_pattern_add_color_stop_rgba(p, offset, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
                                      (c >> 24) / 255.0);
}

// The tile that repeats for the flip modes: the texture beside (and below) its mirror image.
cairo_surface_t* mirroredTile(cairo_surface_t* texture, bool flipX, bool flipY)
{
    int w = cairo_image_surface_get_width(texture), h = cairo_image_surface_get_height(texture);
    // Only a flipped axis doubles: a 10x6 texture with flipX alone gives a 20x6 tile.
    int tw = flipX ? 2 * w : w, th = flipY ? 2 * h : h;
    cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, tw, th);
    cairo_t* cr = cairo_create(tile);
    // SOURCE writes colour and alpha as they are instead of blending them with the tile.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    for (int i = 0; i < (flipX ? 2 : 1); ++i)
        for (int j = 0; j < (flipY ? 2 : 1); ++j) {
            cairo_save(cr);
            // A mirrored copy starts at the tile's far edge and runs backwards: with w = 10 and tw
            // = 20, source x = 0 lands at 20 and x = 10 at 10, so both copies meet at the same
            // source edge. The save and restore around it keep the transforms from adding up.
            cairo_translate(cr, i ? tw : 0, j ? th : 0);
            cairo_scale(cr, i ? -1 : 1, j ? -1 : 1);
            cairo_set_source_surface(cr, texture, 0, 0);
            cairo_rectangle(cr, 0, 0, w, h);
            cairo_fill(cr);
            cairo_restore(cr);
        }
    cairo_destroy(cr);
    return tile;
}

}  // namespace

// Reads only the paint, not the stored status. The switch relies on type_ matching the fields that
// the brush's constructor filled in.
cairo_pattern_t* CreatePattern(const Brush& brush, int filter)
{
    const BrushPaint* paint = brush.paint_.get();
    if (!paint)
        return nullptr;
    switch (brush.type_) {
    case BrushTypeSolidColor: {
        ARGB c = paint->color;
        return cairo_pattern_create_rgba(((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
                                         (c >> 24) / 255.0);
    }
    case BrushTypeTextureFill: {
        if (!paint->texture)
            return nullptr;
        cairo_pattern_t* p;
        bool flipX = paint->wrap == WrapModeTileFlipX || paint->wrap == WrapModeTileFlipXY;
        bool flipY = paint->wrap == WrapModeTileFlipY || paint->wrap == WrapModeTileFlipXY;
        if (flipX || flipY) {
            cairo_surface_t* tile = mirroredTile(paint->texture, flipX, flipY);
            p = cairo_pattern_create_for_surface(tile);
            // The pattern holds its own reference, so the tile now lives exactly as long as the
            // pattern.
            cairo_surface_destroy(tile);
        } else {
            p = cairo_pattern_create_for_surface(paint->texture);
        }
        // The flip modes repeat too, because the mirroring is already drawn into the tile. Clamp
        // shows the image once, with transparency around it.
        cairo_pattern_set_extend(p, paint->wrap == WrapModeClamp ? CAIRO_EXTEND_NONE : CAIRO_EXTEND_REPEAT);
        cairo_pattern_set_filter(p, static_cast<cairo_filter_t>(filter));
        return p;
    }
    case BrushTypeLinearGradient: {
        cairo_pattern_t* p;
        if (paint->fromRect) {
            // Made in the unit square, then stretched over the rectangle, so the corners take
            // the end colours.
            switch (paint->mode) {
            case LinearGradientModeVertical: p = cairo_pattern_create_linear(0, 0, 0, 1); break;
            case LinearGradientModeForwardDiagonal: p = cairo_pattern_create_linear(0, 0, 1, 1); break;
            case LinearGradientModeBackwardDiagonal: p = cairo_pattern_create_linear(1, 0, 0, 1); break;
            default: p = cairo_pattern_create_linear(0, 0, 1, 0); break;
            }
            const RectF& r = paint->rect;
            cairo_matrix_t m;
            // A pattern matrix maps from world space to pattern space, the inverse of placing the
            // gradient: x becomes (x - X) / Width. With X = 10 and Width = 20, world x = 10 gives
            // 0 and x = 30 gives 1.
            cairo_matrix_init(&m, 1.0 / r.Width, 0, 0, 1.0 / r.Height, -r.X / r.Width, -r.Y / r.Height);
            cairo_pattern_set_matrix(p, &m);
        } else {
            p = cairo_pattern_create_linear(paint->point1.X, paint->point1.Y, paint->point2.X, paint->point2.Y);
        }
        addStop(p, 0, paint->color);
        addStop(p, 1, paint->color2);
        // A linear gradient varies along one line only, so every flip mode comes down to REFLECT,
        // which runs the colours back again. REPEAT jumps from color2 straight to color at each
        // period.
        cairo_pattern_set_extend(p, paint->wrap == WrapModeTile ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_REFLECT);
        return p;
    }
    default:
        return nullptr;
    }
}

}  // namespace korvelin::gdiplus

namespace Gdiplus {

using korvelin::gdiplus::BrushPaint;

// Allocates the paint for every kind of brush, so derived constructors and methods use paint_
// without a null check.
Brush::Brush(BrushType type) : type_(type), paint_(std::make_shared<BrushPaint>())
{
    SetStatus(korvelin::gdiplus::StartedStatus());
}

Brush::~Brush() = default;

// Reading resets the status, so a second call returns Ok unless something failed in between.
Status Brush::GetLastStatus() const
{
    Status s = lastResult_;
    lastResult_ = Ok;
    return s;
}

// Ok never erases an earlier failure. The status is passed through so that callers can record and
// return it in one statement.
Status Brush::SetStatus(Status s) const
{
    if (s != Ok)
        lastResult_ = s;
    return s;
}

SolidBrush::SolidBrush(const Color& color) : Brush(BrushTypeSolidColor) { paint_->color = color.GetValue(); }

SolidBrush* SolidBrush::Clone() const
{
    auto* b = new SolidBrush(Color(paint_->color));
    // Replaces whatever the constructor recorded, so the clone carries the original's unread
    // failure, which also stays with the original.
    b->lastResult_ = lastResult_;
    return b;
}

Status SolidBrush::GetColor(Color* color) const
{
    if (!color)
        return SetStatus(InvalidParameter);
    color->SetValue(paint_->color);
    return Ok;
}

Status SolidBrush::SetColor(const Color& color)
{
    paint_->color = color.GetValue();
    return Ok;
}

TextureBrush::TextureBrush(Image* image, WrapMode wrapMode) : Brush(BrushTypeTextureFill)
{
    auto* content = korvelin::gdiplus::ContentOf(image);
    // On this path the texture stays null, which makes CreatePattern return null.
    if (!content || !content->pixels) {
        SetStatus(InvalidParameter);
        return;
    }
    // The brush owns this surface from here on; the BrushPaint destructor releases it.
    paint_->texture = content->pixels->snapshot();
    paint_->wrap = wrapMode;
    if (wrapMode < WrapModeTile || wrapMode > WrapModeClamp)
        SetStatus(InvalidParameter);
}

TextureBrush::TextureBrush(Image* image, WrapMode wrapMode, const RectF& dstRect) : TextureBrush(image, wrapMode)
{
    // The delegated constructor has already recorded why there is no texture.
    if (!paint_->texture)
        return;
    int w = cairo_image_surface_get_width(paint_->texture), h = cairo_image_surface_get_height(paint_->texture);
    // The part must lie wholly inside the image and cover at least one pixel each way. For an
    // image 100 wide, X = 90 with Width = 10 passes (right edge 100), and X = 91 fails.
    if (dstRect.X < 0 || dstRect.Y < 0 || dstRect.Width < 1 || dstRect.Height < 1 || dstRect.GetRight() > w ||
        dstRect.GetBottom() > h) {
        cairo_surface_destroy(paint_->texture);
        // Must be nulled after the destroy, or the BrushPaint destructor would release the surface
        // a second time.
        paint_->texture = nullptr;
        SetStatus(InvalidParameter);
        return;
    }
    // Fractions of the size are dropped: a width of 10.7 gives 10 pixels.
    int pw = static_cast<int>(dstRect.Width), ph = static_cast<int>(dstRect.Height);
    cairo_surface_t* part = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
    cairo_t* cr = cairo_create(part);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    // The negative offset brings the corner of dstRect to (0, 0) of the new surface.
    cairo_set_source_surface(cr, paint_->texture, -dstRect.X, -dstRect.Y);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(paint_->texture);
    paint_->texture = part;
}

TextureBrush::TextureBrush(Image* image, WrapMode wrapMode, const Rect& dstRect)
    : TextureBrush(image, wrapMode, RectF(dstRect))
{
}

TextureBrush::TextureBrush() : Brush(BrushTypeTextureFill) {}

TextureBrush* TextureBrush::Clone() const
{
    // Starts from an empty brush, since the public constructors would need an image. The copied
    // paint then refers to the same surface, while the wrap mode stays separate for each brush.
    auto* b = new TextureBrush();
    *b->paint_ = *paint_;
    b->lastResult_ = lastResult_;
    return b;
}

WrapMode TextureBrush::GetWrapMode() const { return paint_->wrap; }

Status TextureBrush::SetWrapMode(WrapMode wrapMode)
{
    // The range test depends on the enumerators running from WrapModeTile up to WrapModeClamp.
    if (wrapMode < WrapModeTile || wrapMode > WrapModeClamp)
        return SetStatus(InvalidParameter);
    paint_->wrap = wrapMode;
    return Ok;
}

LinearGradientBrush::LinearGradientBrush(const PointF& point1, const PointF& point2, const Color& color1,
                                         const Color& color2)
    : Brush(BrushTypeLinearGradient)
{
    paint_->point1 = point1;
    paint_->point2 = point2;
    paint_->color = color1.GetValue();
    paint_->color2 = color2.GetValue();
    if (point1.Equals(point2))
        SetStatus(InvalidParameter);  // no direction
}

LinearGradientBrush::LinearGradientBrush(const Point& point1, const Point& point2, const Color& color1, const Color& color2)
    : LinearGradientBrush(PointF(point1), PointF(point2), color1, color2)
{
}

LinearGradientBrush::LinearGradientBrush(const RectF& rect, const Color& color1, const Color& color2,
                                         LinearGradientMode mode)
    : Brush(BrushTypeLinearGradient)
{
    paint_->fromRect = true;
    paint_->rect = rect;
    paint_->mode = mode;
    paint_->color = color1.GetValue();
    paint_->color2 = color2.GetValue();
    paint_->point1 = PointF(rect.X, rect.Y);
    paint_->point2 = PointF(rect.GetRight(), rect.GetBottom());
    // CreatePattern divides by the width and height, so a zero in either is reported here.
    if (rect.Width == 0 || rect.Height == 0 || mode < LinearGradientModeHorizontal || mode > LinearGradientModeBackwardDiagonal)
        SetStatus(InvalidParameter);
}

LinearGradientBrush::LinearGradientBrush(const Rect& rect, const Color& color1, const Color& color2, LinearGradientMode mode)
    : LinearGradientBrush(RectF(rect), color1, color2, mode)
{
}

LinearGradientBrush::LinearGradientBrush() : Brush(BrushTypeLinearGradient) {}

LinearGradientBrush* LinearGradientBrush::Clone() const
{
    auto* b = new LinearGradientBrush();
    *b->paint_ = *paint_;
    b->lastResult_ = lastResult_;
    return b;
}

Status LinearGradientBrush::GetLinearColors(Color* colors) const
{
    // The caller's array must have room for two colours, start then end.
    if (!colors)
        return SetStatus(InvalidParameter);
    colors[0].SetValue(paint_->color);
    colors[1].SetValue(paint_->color2);
    return Ok;
}

Status LinearGradientBrush::SetLinearColors(const Color& color1, const Color& color2)
{
    paint_->color = color1.GetValue();
    paint_->color2 = color2.GetValue();
    return Ok;
}

Status LinearGradientBrush::GetRectangle(RectF* rect) const
{
    if (!rect)
        return SetStatus(InvalidParameter);
    if (paint_->fromRect) {
        *rect = paint_->rect;
    } else {
        // For a brush made from points this is their bounding box: (10, 5) and (4, 9) give X 4, Y
        // 5, width 6, height 4.
        const PointF& a = paint_->point1;
        const PointF& b = paint_->point2;
        *rect = RectF(std::min(a.X, b.X), std::min(a.Y, b.Y), std::abs(b.X - a.X), std::abs(b.Y - a.Y));
    }
    return Ok;
}

WrapMode LinearGradientBrush::GetWrapMode() const { return paint_->wrap; }

Status LinearGradientBrush::SetWrapMode(WrapMode wrapMode)
{
    // The >= shuts out WrapModeClamp, which TextureBrush::SetWrapMode accepts.
    if (wrapMode < WrapModeTile || wrapMode >= WrapModeClamp)
        return SetStatus(InvalidParameter);
    paint_->wrap = wrapMode;
    return Ok;
}

}  // namespace Gdiplus
