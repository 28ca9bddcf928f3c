/*
 * Wraps a Cairo image surface and its context, and adds small whole-file read and write helpers.
 * Callers draw through cr(), may then grey the result once, and finally take the PNG bytes, which
 * leaves the picture unchanged. Failures to create, encode, open or write are reported as
 * std::runtime_error.
 */
#include "tools/assets/Canvas.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace assets {

// cr_ is created from surface_, so the order of the members in the class matters. Cairo returns an
// object in an error state instead of null, which is why the status is checked afterwards.
Canvas::Canvas(int width, int height)
    : width_(width), height_(height), surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
      cr_(cairo_create(surface_))
{
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("cannot create a drawing surface");
}

Canvas::~Canvas()
{
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

std::vector<uint8_t> Canvas::png() const
{
    cairo_surface_flush(surface_);
    std::vector<uint8_t> bytes;
    // A lambda without captures converts to the C callback type, so the vector travels through the
    // closure pointer. Cairo delivers the file in pieces, hence the append.
    auto append = [](void* closure, const unsigned char* data, unsigned int length) -> cairo_status_t {
        auto* out = static_cast<std::vector<uint8_t>*>(closure);
        out->insert(out->end(), data, data + length);
        return CAIRO_STATUS_SUCCESS;
    };
    if (cairo_surface_write_to_png_stream(surface_, append, &bytes) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("cannot encode a picture");
    return bytes;
}

void Canvas::makeGreyed()
{
    // Direct pixel access needs pending drawing flushed first and the surface marked dirty
    // afterwards, or Cairo may work with stale contents.
    cairo_surface_flush(surface_);
    unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    for (int y = 0; y < height_; ++y) {
        // Rows are stride bytes apart, which may be more than the width times 4.
        auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
        for (int x = 0; x < width_; ++x) {
            const uint32_t p = row[x];
            const uint32_t a = p >> 24;
            // Fully transparent pixels stay as they are; this also avoids dividing by zero below.
            if (a == 0)
                continue;
            // Premultiplied: un-premultiply, take the luminance, lighten it towards white.
            const double r = ((p >> 16) & 0xFF) * 255.0 / a;
            const double g = ((p >> 8) & 0xFF) * 255.0 / a;
            const double b = (p & 0xFF) * 255.0 / a;
            const double lum = 0.299 * r + 0.587 * g + 0.114 * b;
            // Black becomes 110 and white about 225, so dark ink loses most of its contrast.
            const double grey = std::min(255.0, 110.0 + lum * 0.45);
            const uint32_t na = static_cast<uint32_t>(a * 0.6 + 0.5);
            // Multiplied by the new alpha again, as the format requires. An opaque white pixel
            // ends with alpha 153 and channels of 135.
            const uint32_t c = static_cast<uint32_t>(grey * na / 255.0 + 0.5);
            row[x] = (na << 24) | (c << 16) | (c << 8) | c;
        }
    }
    cairo_surface_mark_dirty(surface_);
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    WriteFile(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace assets
