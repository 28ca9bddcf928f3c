// Putting pixels of a cairo image surface (RGB24/ARGB32) onto an X drawable, in whatever format
// the screen's visual has.
#pragma once

#include <X11/Xlib.h>

typedef struct _cairo_surface cairo_surface_t;

namespace korvelin::x11 {

class PixelUpload {
public:
    PixelUpload(Display* display, Visual* visual, int depth);

    // Copies the w x h pixels at (sx, sy) of the surface to (dx, dy) of the drawable; the part
    // outside the surface is left alone.
    void Put(Drawable drawable, GC gc, cairo_surface_t* surface, int sx, int sy, int dx, int dy, int w, int h) const;

private:
    Display* display_;
    Visual* visual_;
    int depth_;
    bool direct_;  // the visual takes cairo's 32-bit xRGB words as they are
};

}  // namespace korvelin::x11
