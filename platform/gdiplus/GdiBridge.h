// What the layer needs from the window layer: the drawing surface behind a device context, a
// device context over a bitmap's pixels, and the conversions between GDI bitmaps and icons and
// 32-bit pixels. The window layer installs the functions at start-up; until it has, the calls
// that need them fail (Graphics on a DC and Bitmap::FromHBITMAP/GetHBITMAP/FromHICON/GetHICON
// report NotImplemented).
#pragma once

#include "win32/kernel/Types.h"

#include <cstdint>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_region cairo_region_t;

namespace korvelin::gdiplus {

// Where a device context draws.
struct DcSurface {
    cairo_surface_t* surface = nullptr;  // borrowed until endDcDrawing
    double originX = 0;                  // where the DC's (0, 0) lies on the surface
    double originY = 0;
    cairo_region_t* clip = nullptr;      // the DC's clipping in surface pixels, or null for none; borrowed
    int width = 0;                       // the DC's drawable extent from its origin
    int height = 0;
};

// 32-bit pixels, rows top-down, 0xAARRGGBB.
struct ArgbPixels {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

struct GdiBridge {
    // A Graphics on a DC asks for its surface once and gives it back when it is deleted.
    bool (*beginDcDrawing)(HDC dc, DcSurface* out) = nullptr;
    void (*endDcDrawing)(HDC dc, const DcSurface& surface) = nullptr;
    // Graphics::GetHDC on a bitmap: a memory DC drawing on the bitmap's surface, and its release.
    HDC (*createSurfaceDc)(cairo_surface_t* surface) = nullptr;
    void (*deleteSurfaceDc)(HDC dc) = nullptr;
    // Bitmap::FromHBITMAP: the bitmap's colours (alpha is not used).
    bool (*readBitmap)(HBITMAP bitmap, HPALETTE palette, ArgbPixels* out) = nullptr;
    // Bitmap::GetHBITMAP: a 32-bit DIB section of premultiplied pixels.
    HBITMAP (*createBitmap)(const ArgbPixels& premultiplied) = nullptr;
    // Bitmap::FromHICON and GetHICON, straight (not premultiplied) alpha.
    bool (*readIcon)(HICON icon, ArgbPixels* out) = nullptr;
    HICON (*createIcon)(const ArgbPixels& pixels) = nullptr;
};

void InstallGdiBridge(const GdiBridge& bridge);
const GdiBridge& InstalledGdiBridge();

}  // namespace korvelin::gdiplus
