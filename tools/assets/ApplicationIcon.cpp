/*
 * Builds a complete .ico file in memory. One vector drawing is rendered at three sizes on a Canvas
 * and encoded as PNG, then a directory is written in front of the pictures with little-endian
 * helpers. The directory stores absolute offsets, so the pictures must follow it in the same order
 * with nothing in between.
 */
#include "tools/assets/ApplicationIcon.h"

#include "tools/assets/Canvas.h"

namespace assets {

namespace {

std::vector<uint8_t> drawPicture(int size)
{
    Canvas c(size, size);
    cairo_t* cr = c.cr();
    // The drawing uses a 48-unit grid. At size 16 the scale is 1/3, and the 2-unit outline shrinks
    // with it to about 0.67 pixels.
    cairo_scale(cr, size / 48.0, size / 48.0);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, 2.0);
    // Ground plate in perspective.
    cairo_move_to(cr, 3, 38);
    cairo_line_to(cr, 16, 30);
    cairo_line_to(cr, 45, 30);
    cairo_line_to(cr, 32, 38);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 0.55, 0.74, 0.45);
    cairo_fill(cr);
    // Walls: front and side.
    cairo_rectangle(cr, 10, 20, 18, 16);
    cairo_set_source_rgb(cr, 0.95, 0.90, 0.78);
    // Filling with preserve keeps the path so that the outline can be stroked along it; a plain
    // fill would clear it. Later shapes paint over earlier ones, so the roof has to come after the
    // walls.
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.20, 0.25, 0.31);
    cairo_stroke(cr);
    cairo_move_to(cr, 28, 20);
    cairo_line_to(cr, 38, 14);
    cairo_line_to(cr, 38, 30);
    cairo_line_to(cr, 28, 36);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 0.80, 0.74, 0.62);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.20, 0.25, 0.31);
    cairo_stroke(cr);
    // Roof: gable and its slope.
    cairo_move_to(cr, 8, 21);
    cairo_line_to(cr, 19, 8);
    cairo_line_to(cr, 30, 21);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 0.75, 0.22, 0.17);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.20, 0.25, 0.31);
    cairo_stroke(cr);
    cairo_move_to(cr, 19, 8);
    cairo_line_to(cr, 29, 2);
    cairo_line_to(cr, 40, 15);
    cairo_line_to(cr, 30, 21);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 0.58, 0.16, 0.12);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.20, 0.25, 0.31);
    cairo_stroke(cr);
    // Door and window.
    cairo_rectangle(cr, 16, 27, 6, 9);
    cairo_set_source_rgb(cr, 0.18, 0.43, 0.71);
    cairo_fill(cr);
    return c.png();
}

// Low byte first: 0x1234 is written as 34 12.
void u16(std::vector<uint8_t>& out, unsigned v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void u32(std::vector<uint8_t>& out, unsigned v)
{
    u16(out, v & 0xFFFF);
    u16(out, v >> 16);
}

}  // namespace

std::vector<uint8_t> DrawApplicationIcon()
{
    // Width and height are stored in one byte each, where 0 stands for 256, so a size has to stay
    // at or below 255 to be written as it is.
    const int sizes[] = {16, 32, 48};
    std::vector<std::vector<uint8_t>> pictures;
    for (int size : sizes)
        pictures.push_back(drawPicture(size));
    // ICONDIR, then one 16-byte entry per picture, then the pictures.
    std::vector<uint8_t> out;
    u16(out, 0);
    // Type 1 marks an icon file; 2 would be a cursor.
    u16(out, 1);
    u16(out, static_cast<unsigned>(pictures.size()));
    // With three pictures the data starts at 6 + 16 * 3 = 54.
    unsigned offset = 6 + 16 * static_cast<unsigned>(pictures.size());
    for (size_t i = 0; i < pictures.size(); ++i) {
        out.push_back(static_cast<uint8_t>(sizes[i]));
        out.push_back(static_cast<uint8_t>(sizes[i]));
        out.push_back(0);  // no palette
        out.push_back(0);
        u16(out, 1);   // planes
        u16(out, 32);  // bits per pixel
        u32(out, static_cast<unsigned>(pictures[i].size()));
        u32(out, offset);
        // The next picture starts where this one ends, so the second entry holds 54 plus the first
        // PNG's length.
        offset += static_cast<unsigned>(pictures[i].size());
    }
    for (const auto& picture : pictures)
        out.insert(out.end(), picture.begin(), picture.end());
    return out;
}

}  // namespace assets
