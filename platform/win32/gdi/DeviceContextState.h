// Inside of a device context, shared by the GDI drawing components.
#pragma once

#include "win32/gdi/Region.h"

#include <functional>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo cairo_t;

struct HDC__ {
    enum class Kind { Memory, Surface, Info };

    struct Attributes {
        HGDIOBJ brush = nullptr, pen = nullptr, font = nullptr, bitmap = nullptr;
        COLORREF text = 0, bk = 0xFFFFFF, dcBrush = 0xFFFFFF, dcPen = 0;
        int bkMode = 2, rop2 = 13, stretchMode = 1, mapMode = 1;
        UINT textAlign = 0;
        POINT viewportOrg{0, 0}, windowOrg{0, 0}, brushOrg{0, 0}, pos{0, 0};
        korvelin::gdi::Region clip;
        bool hasClip = false;
    };

    Kind kind = Kind::Memory;
    cairo_surface_t* surface = nullptr;  // window surface (Surface kind); memory DCs use the bitmap's
    POINT origin{0, 0};
    SIZE size{0, 0};
    korvelin::gdi::Region visible;  // device coordinates
    Attributes a;
    std::vector<Attributes> saved;
    void* owner = nullptr;
    std::function<void(HDC)> onRelease;
};

namespace korvelin::gdi {

// A DC handle that is alive, or null.
HDC__* LookupDC(HDC dc);
COLORREF ResolveBrushColor(HDC__* dc, bool& isNull);

// One drawing operation on a DC: the target pixels, the offset from logical coordinates to
// surface pixels and the effective clip in surface pixels.
class Canvas {
public:
    explicit Canvas(HDC dc);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    explicit operator bool() const { return dc_ != nullptr && surface_ != nullptr; }
    // Not had because memory ran short for the clip (ERROR_NOT_ENOUGH_MEMORY is the last error).
    bool ranShortOfMemory() const { return ranShort_; }
    HDC__* dc() const { return dc_; }
    int offsetX() const { return offX_; }
    int offsetY() const { return offY_; }
    const Region& clip() const { return clip_; }
    int width() const { return width_; }
    int height() const { return height_; }
    uint32_t* row(int y) { return reinterpret_cast<uint32_t*>(data_ + static_cast<size_t>(y) * stride_); }
    // Logical rectangle to surface pixels.
    RECT toSurface(const RECT& r) const { return RECT{r.left + offX_, r.top + offY_, r.right + offX_, r.bottom + offY_}; }
    // Cairo drawing in logical coordinates, clipped, without antialiasing.
    cairo_t* cairo();
    void modified() { modified_ = true; }
    // Runs f(x, y, pixel&) for every surface pixel of `surfaceRect` inside the clip.
    template <typename F>
    void forEachPixel(const RECT& surfaceRect, F&& f)
    {
        flushCairo();
        for (const RECT& c : clip_.rects()) {
            LONG l = std::max(c.left, surfaceRect.left), r = std::min(c.right, surfaceRect.right);
            LONG t = std::max(c.top, surfaceRect.top), b = std::min(c.bottom, surfaceRect.bottom);
            for (LONG y = t; y < b; ++y) {
                uint32_t* p = row(y);
                for (LONG x = l; x < r; ++x) f(static_cast<int>(x), static_cast<int>(y), p[x]);
            }
        }
        modified_ = true;
    }
    void flushCairo();

private:
    HDC__* dc_ = nullptr;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    uint8_t* data_ = nullptr;
    int stride_ = 0, width_ = 0, height_ = 0;
    int offX_ = 0, offY_ = 0;
    Region clip_;
    bool modified_ = false;
    bool dataDirty_ = false;
    bool ranShort_ = false;
};

// 0x00BBGGRR to the surface's 0xXXRRGGBB and back.
inline uint32_t ToPixel(COLORREF c) { return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
inline COLORREF FromPixel(uint32_t p) { return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16); }

}  // namespace korvelin::gdi
