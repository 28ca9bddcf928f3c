// Gdiplus::CachedBitmap: a bitmap's pixels kept ready for fast drawing with
// Graphics::DrawCachedBitmap; later changes to the bitmap do not show.
#pragma once

#include "gdiplus/GdiplusTypes.h"

typedef struct _cairo_surface cairo_surface_t;

namespace Gdiplus {

class Bitmap;
class Graphics;

class CachedBitmap {
public:
    CachedBitmap(Bitmap* bitmap, Graphics* graphics);
    ~CachedBitmap();
    Status GetLastStatus() const;

    cairo_surface_t* surface() const { return surface_; }

    CachedBitmap(const CachedBitmap&) = delete;
    CachedBitmap& operator=(const CachedBitmap&) = delete;

private:
    cairo_surface_t* surface_ = nullptr;
    mutable Status lastResult_ = Ok;
};

}  // namespace Gdiplus
