/*
 * Draws the same folder shape at two list sizes and returns the PNGs by image id. Measures derive
 * from the canvas size, so both pictures share one routine.
 */
#include "tools/assets/FolderOverlays.h"

#include "tools/assets/Canvas.h"

namespace assets {

namespace {

// A folder with a tab, outlined, filling the canvas.
std::vector<uint8_t> folder(int width, int height)
{
    Canvas c(width, height);
    cairo_t* cr = c.cr();
    const double line = width >= 20 ? 1.5 : 1.0;
    // Inset by half the line width so that the outline is not clipped: 24 wide gives edges at 0.75
    // and 23.25.
    const double l = line / 2, t = line / 2, r = width - line / 2, b = height - line / 2;
    const double tabHeight = height * 0.22, tabWidth = width * 0.42;
    // The back with its tab.
    cairo_move_to(cr, l, t + tabHeight);
    cairo_line_to(cr, l, t);
    cairo_line_to(cr, l + tabWidth * 0.8, t);
    cairo_line_to(cr, l + tabWidth, t + tabHeight);
    cairo_line_to(cr, r, t + tabHeight);
    cairo_line_to(cr, r, b);
    cairo_line_to(cr, l, b);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 0.93, 0.72, 0.25);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.45, 0.30, 0.05);
    cairo_set_line_width(cr, line);
    cairo_stroke(cr);
    // The front, lighter, a little lower.
    const double front = t + tabHeight + height * 0.15;
    cairo_rectangle(cr, l, front, r - l, b - front);
    cairo_set_source_rgb(cr, 0.99, 0.84, 0.40);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.45, 0.30, 0.05);
    cairo_stroke(cr);
    return c.png();
}

}  // namespace

std::map<int, std::vector<uint8_t>> DrawFolderOverlays() { return {{3338, folder(24, 20)}, {3339, folder(12, 10)}}; }

}  // namespace assets
