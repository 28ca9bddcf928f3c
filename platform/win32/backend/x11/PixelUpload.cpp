/*
 * Copies a rectangle of a cairo image surface to an X drawable. The constructor decides once
 * whether the visual stores pixels as cairo does; if so, the surface's memory is sent as it is,
 * else the rectangle is converted into a temporary image. The surface must have 32-bit pixels with
 * red, green and blue in the low three bytes.
 */
#include "win32/backend/x11/PixelUpload.h"

#include <X11/Xutil.h>
#include <cairo.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>

namespace korvelin::x11 {

namespace {

// Moves an 8-bit channel into the bits of `mask`.
unsigned long channel(uint32_t value8, unsigned long mask)
{
    if (!mask) return 0;
    int shift = std::countr_zero(mask);
    int bits = std::popcount(mask);
    // Narrow channels drop low bits: 0xFF under the mask 0xF800 becomes 0xFF >> 3 = 31, then 31 <<
    // 11 = 0xF800. The bits of a mask must be adjacent.
    unsigned long v = bits >= 8 ? (static_cast<unsigned long>(value8) << (bits - 8)) : (value8 >> (8 - bits));
    return (v << shift) & mask;
}

}  // namespace

PixelUpload::PixelUpload(Display* display, Visual* visual, int depth) : display_(display), visual_(visual), depth_(depth)
{
    direct_ = visual->c_class == TrueColor && (depth == 24 || depth == 32) && visual->red_mask == 0xFF0000 &&
              visual->green_mask == 0xFF00 && visual->blue_mask == 0xFF;
}

void PixelUpload::Put(Drawable drawable, GC gc, cairo_surface_t* surface, int sx, int sy, int dx, int dy, int w,
                      int h) const
{
    if (!surface) return;
    const int sw = cairo_image_surface_get_width(surface), sh = cairo_image_surface_get_height(surface);
    // Clip the source rectangle to the surface.
    if (sx < 0) { dx -= sx; w += sx; sx = 0; }
    // The target moves with the clipped edge: sy = -5, dy = 10, h = 20 becomes sy = 0, dy = 15, h
    // = 15. A start beyond the surface leaves a size of zero or less, and nothing is drawn.
    if (sy < 0) { dy -= sy; h += sy; sy = 0; }
    w = std::min(w, sw - sx);
    h = std::min(h, sh - sy);
    if (w <= 0 || h <= 0) return;
    // Cairo may hold back drawing; the flush must come before the pixels are read directly.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    if (!data) return;

    if (direct_) {
        XImage* image = XCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0,
                                     reinterpret_cast<char*>(data), static_cast<unsigned>(sw), static_cast<unsigned>(sh),
                                     32, stride);
        if (!image) return;
        // Cairo keeps its words in the machine's order.
        image->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
        XPutImage(display_, drawable, gc, image, sx, sy, dx, dy, static_cast<unsigned>(w), static_cast<unsigned>(h));
        image->data = nullptr;  // the surface's, not the image's
        XDestroyImage(image);
        return;
    }
    // Any other visual: convert the rectangle pixel by pixel.
    XImage* image = XCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0, nullptr,
                                 static_cast<unsigned>(w), static_cast<unsigned>(h), 32, 0);
    if (!image) return;
    // Xlib has worked out the row length for this depth, padding included. The memory must come
    // from malloc or calloc, because XDestroyImage frees it.
    image->data = static_cast<char*>(std::calloc(static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(h), 1));
    if (!image->data) {
        XDestroyImage(image);
        return;
    }
    for (int y = 0; y < h; ++y) {
        // The stride is in bytes, so the row is found before the cast, and `sx` is added in whole
        // pixels.
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(sy + y) * stride) + sx;
        for (int x = 0; x < w; ++x) {
            uint32_t p = row[x];
            unsigned long pixel = channel((p >> 16) & 0xFF, visual_->red_mask) | channel((p >> 8) & 0xFF, visual_->green_mask) |
                                  channel(p & 0xFF, visual_->blue_mask);
            XPutPixel(image, x, y, pixel);
        }
    }
    // This image holds just the clipped rectangle, so its source corner is 0, 0 and not sx, sy.
    XPutImage(display_, drawable, gc, image, 0, 0, dx, dy, static_cast<unsigned>(w), static_cast<unsigned>(h));
    XDestroyImage(image);
}

}  // namespace korvelin::x11
