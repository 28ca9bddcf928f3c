/*
 * Makes picture bytes in memory for the rich edit tests. Cairo encodes the PNG and libjpeg the
 * JPEG, both as plain fields of one colour. PictGroup then wraps such bytes as hex text in an RTF
 * picture group, so a test can place them in a document string.
 */
#include "Pictures.h"

#include <cairo.h>

#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace testpictures {

std::string Png(int width, int height, unsigned rgb)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, ((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0);
    cairo_paint(cr);
    cairo_destroy(cr);
    std::string out;
    // Cairo may hand over the file in several pieces, so the callback appends each one to the
    // string passed as closure.
    cairo_surface_write_to_png_stream(
        s,
        [](void* closure, const unsigned char* data, unsigned int length) {
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &out);
    cairo_surface_destroy(s);
    return out;
}

std::string Jpeg(int width, int height, unsigned rgb)
{
    jpeg_compress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    // A null buffer and zero size make libjpeg allocate the memory itself and grow it as needed.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    // One row is filled once and written for each scanline, as the whole picture has one colour.
    std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
    for (int x = 0; x < width; ++x) {
        row[x * 3] = static_cast<unsigned char>(rgb >> 16);
        row[x * 3 + 1] = static_cast<unsigned char>(rgb >> 8);
        row[x * 3 + 2] = static_cast<unsigned char>(rgb);
    }
    while (info.next_scanline < info.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&info, &r, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string out(reinterpret_cast<char*>(buffer), size);
    // The buffer came from malloc inside libjpeg and belongs to the caller, so it is freed once
    // copied.
    free(buffer);
    return out;
}

std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        auto b = static_cast<unsigned char>(bytes[i]);
        out += digits[b >> 4];
        out += digits[b & 15];
        // Breaks the line after 64 bytes, which is 128 digits.
        if (i % 64 == 63) out += "\r\n";
    }
    return out;
}

std::string PictGroup(const char* blip, const std::string& bytes, int goalWidth, int goalHeight)
{
    std::string g = std::string("{\\pict\\") + blip;
    if (goalWidth) g += "\\picwgoal" + std::to_string(goalWidth);
    if (goalHeight) g += "\\pichgoal" + std::to_string(goalHeight);
    return g + " " + Hex(bytes) + "}";
}

}  // namespace testpictures
