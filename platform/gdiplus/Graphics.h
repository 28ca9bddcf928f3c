// Gdiplus::Graphics: drawing on a bitmap or on a GDI device context (in the DC's logical
// coordinates, inside its clipping), with a world transform, clipping and the rendering modes.
//
// Coordinates are pixels. Shapes follow the pixel-offset mode (by default a pixel's centre is at
// whole coordinates, so one-pixel lines at whole coordinates are crisp and antialiased fills
// there are soft-edged; PixelOffsetModeHalf/HighQuality puts centres at half coordinates);
// images, texture and gradient brushes and text map pixel areas to pixel areas in both modes.
// Clipping is always to whole pixels.
#pragma once

#include "gdiplus/Color.h"
#include "gdiplus/Enums.h"
#include "gdiplus/Imaging.h"

#include <memory>

namespace korvelin::gdiplus {
struct GraphicsTarget;
}

namespace Gdiplus {

class Brush;
class CachedBitmap;
class Font;
class Image;
class ImageAttributes;
class Matrix;
class Pen;
class Region;
class StringFormat;

typedef BOOL (*DrawImageAbort)(VOID* callbackData);

class Graphics {
public:
    // Not for images with indexed pixels; the image must outlive the graphics.
    Graphics(Image* image);
    Graphics(HDC hdc);
    static Graphics* FromImage(Image* image);
    static Graphics* FromHDC(HDC hdc);
    ~Graphics();

    // A DC for GDI drawing onto the same pixels (the DC itself for a graphics on a DC); drawing
    // through the Graphics waits for ReleaseHDC.
    HDC GetHDC();
    void ReleaseHDC(HDC hdc);
    // Brings what was drawn into the bitmap or the DC's pixels.
    void Flush(FlushIntention intention = FlushIntentionFlush);

    // Fills the clip area with the colour, ignoring the transform and the compositing mode.
    Status Clear(const Color& color);

    Status DrawImage(Image* image, INT x, INT y);
    Status DrawImage(Image* image, REAL x, REAL y);
    Status DrawImage(Image* image, const Point& point);
    Status DrawImage(Image* image, const PointF& point);
    Status DrawImage(Image* image, INT x, INT y, INT width, INT height);
    Status DrawImage(Image* image, REAL x, REAL y, REAL width, REAL height);
    Status DrawImage(Image* image, const Rect& rect);
    Status DrawImage(Image* image, const RectF& rect);
    // Part of the image at its own size.
    Status DrawImage(Image* image, INT x, INT y, INT srcx, INT srcy, INT srcwidth, INT srcheight, Unit srcUnit);
    Status DrawImage(Image* image, REAL x, REAL y, REAL srcx, REAL srcy, REAL srcwidth, REAL srcheight, Unit srcUnit);
    // Part of the image into the destination rectangle; the source is in pixels.
    Status DrawImage(Image* image, const Rect& destRect, INT srcx, INT srcy, INT srcwidth, INT srcheight, Unit srcUnit,
                     const ImageAttributes* imageAttributes = nullptr, DrawImageAbort callback = nullptr,
                     VOID* callbackData = nullptr);
    Status DrawImage(Image* image, const RectF& destRect, REAL srcx, REAL srcy, REAL srcwidth, REAL srcheight,
                     Unit srcUnit, const ImageAttributes* imageAttributes = nullptr, DrawImageAbort callback = nullptr,
                     VOID* callbackData = nullptr);
    // Only with a translation as world transform (WrongState otherwise).
    Status DrawCachedBitmap(CachedBitmap* cachedBitmap, INT x, INT y);

    Status FillRectangle(const Brush* brush, INT x, INT y, INT width, INT height);
    Status FillRectangle(const Brush* brush, REAL x, REAL y, REAL width, REAL height);
    Status FillRectangle(const Brush* brush, const Rect& rect);
    Status FillRectangle(const Brush* brush, const RectF& rect);
    Status FillPolygon(const Brush* brush, const PointF* points, INT count);
    Status FillPolygon(const Brush* brush, const PointF* points, INT count, FillMode fillMode);
    Status FillPolygon(const Brush* brush, const Point* points, INT count);
    Status FillPolygon(const Brush* brush, const Point* points, INT count, FillMode fillMode);
    Status FillRegion(const Brush* brush, const Region* region);
    Status DrawRectangle(const Pen* pen, INT x, INT y, INT width, INT height);
    Status DrawRectangle(const Pen* pen, REAL x, REAL y, REAL width, REAL height);
    Status DrawRectangle(const Pen* pen, const Rect& rect);
    Status DrawRectangle(const Pen* pen, const RectF& rect);
    Status DrawLine(const Pen* pen, INT x1, INT y1, INT x2, INT y2);
    Status DrawLine(const Pen* pen, REAL x1, REAL y1, REAL x2, REAL y2);
    Status DrawLine(const Pen* pen, const Point& pt1, const Point& pt2);
    Status DrawLine(const Pen* pen, const PointF& pt1, const PointF& pt2);

    // A length of -1 means up to the terminating zero.
    Status DrawString(const WCHAR* string, INT length, const Font* font, const RectF& layoutRect,
                      const StringFormat* stringFormat, const Brush* brush);
    Status DrawString(const WCHAR* string, INT length, const Font* font, const PointF& origin, const Brush* brush);
    Status DrawString(const WCHAR* string, INT length, const Font* font, const PointF& origin,
                      const StringFormat* stringFormat, const Brush* brush);
    Status MeasureString(const WCHAR* string, INT length, const Font* font, const RectF& layoutRect,
                         const StringFormat* stringFormat, RectF* boundingBox, INT* codepointsFitted = nullptr,
                         INT* linesFilled = nullptr) const;
    Status MeasureString(const WCHAR* string, INT length, const Font* font, const SizeF& layoutRectSize,
                         const StringFormat* stringFormat, SizeF* size, INT* codepointsFitted = nullptr,
                         INT* linesFilled = nullptr) const;
    Status MeasureString(const WCHAR* string, INT length, const Font* font, const PointF& origin,
                         const StringFormat* stringFormat, RectF* boundingBox) const;
    Status MeasureString(const WCHAR* string, INT length, const Font* font, const RectF& layoutRect,
                         RectF* boundingBox) const;
    Status MeasureString(const WCHAR* string, INT length, const Font* font, const PointF& origin,
                         RectF* boundingBox) const;

    Status SetTransform(const Matrix* matrix);
    Status GetTransform(Matrix* matrix) const;
    Status ResetTransform();
    Status MultiplyTransform(const Matrix* matrix, MatrixOrder order = MatrixOrderPrepend);
    Status TranslateTransform(REAL dx, REAL dy, MatrixOrder order = MatrixOrderPrepend);
    Status ScaleTransform(REAL sx, REAL sy, MatrixOrder order = MatrixOrderPrepend);
    Status RotateTransform(REAL angle, MatrixOrder order = MatrixOrderPrepend);

    // Shapes are given in world coordinates and kept as device pixels.
    Status SetClip(const Rect& rect, CombineMode combineMode = CombineModeReplace);
    Status SetClip(const RectF& rect, CombineMode combineMode = CombineModeReplace);
    Status SetClip(const Region* region, CombineMode combineMode = CombineModeReplace);
    Status IntersectClip(const Rect& rect);
    Status IntersectClip(const RectF& rect);
    Status IntersectClip(const Region* region);
    Status ExcludeClip(const Rect& rect);
    Status ExcludeClip(const RectF& rect);
    Status ExcludeClip(const Region* region);
    Status ResetClip();
    // In world coordinates.
    Status GetClip(Region* region) const;
    Status GetClipBounds(RectF* rect) const;
    Status GetClipBounds(Rect* rect) const;
    BOOL IsClipEmpty() const;

    Status SetSmoothingMode(SmoothingMode mode);
    SmoothingMode GetSmoothingMode() const;
    Status SetInterpolationMode(InterpolationMode mode);
    InterpolationMode GetInterpolationMode() const;
    Status SetPixelOffsetMode(PixelOffsetMode mode);
    PixelOffsetMode GetPixelOffsetMode() const;
    Status SetCompositingMode(CompositingMode mode);
    CompositingMode GetCompositingMode() const;
    Status SetCompositingQuality(CompositingQuality quality);
    CompositingQuality GetCompositingQuality() const;
    Status SetTextRenderingHint(TextRenderingHint hint);
    TextRenderingHint GetTextRenderingHint() const;
    REAL GetDpiX() const;
    REAL GetDpiY() const;

    Status GetLastStatus() const;

    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

private:
    Status setStatus(Status s) const;
    Status drawImage(Image* image, const RectF& dest, const RectF& source);
    Status combineClip(void* deviceRegion, CombineMode mode);

    std::unique_ptr<korvelin::gdiplus::GraphicsTarget> target_;
    mutable Status lastResult_ = Ok;
};

}  // namespace Gdiplus
