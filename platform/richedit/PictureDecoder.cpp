/*
 * Turns PNG or JPEG bytes in memory into a new cairo image surface, or null on failure.
 * DecodePicture picks the decoder; both check the size stated in the header before allocating the
 * surface and then let the library write its rows straight into cairo's memory. PNG keeps its
 * alpha and is premultiplied afterwards, while JPEG becomes an opaque surface. Failure paths
 * release both the library's state and any surface already made.
 */
#include "richedit/PictureDecoder.h"

#include <cairo.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace korvelin::richedit {

namespace {

bool sizeAcceptable(uint64_t width, uint64_t height)
{
    // The sides are checked first, so the product cannot overflow. The pixel limit is 67,108,864:
    // 8192 by 8192 just fits, while 20000 by 4000 is refused although each side is allowed.
    return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
           width * height <= kMaxPicturePixels;
}

cairo_surface_t* decodePng(const unsigned char* data, size_t size)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) return nullptr;
    if (!sizeAcceptable(image.width, image.height)) {
        png_image_free(&image);
        return nullptr;
    }
    image.format = PNG_FORMAT_BGRA;  // cairo's ARGB32 byte order on little-endian machines
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(image.width),
                                                          static_cast<int>(image.height));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        png_image_free(&image);
        return nullptr;
    }
    int stride = cairo_image_surface_get_stride(surface);
    unsigned char* pixels = cairo_image_surface_get_data(surface);
    // Rows are written at cairo's own stride, which may be wider than the pixels need.
    if (!png_image_finish_read(&image, nullptr, pixels, stride, nullptr)) {
        png_image_free(&image);
        cairo_surface_destroy(surface);
        return nullptr;
    }
    // cairo wants premultiplied alpha.
    for (png_uint_32 y = 0; y < image.height; ++y) {
        unsigned char* row = pixels + static_cast<size_t>(y) * stride;
        for (png_uint_32 x = 0; x < image.width; ++x) {
            unsigned char* px = row + x * 4;
            unsigned a = px[3];
            if (a == 255) continue;
            // Adding 127 rounds to the nearest value: 200 at alpha 128 gives 25727 / 255 = 100,
            // and alpha 0 gives 0.
            for (int c = 0; c < 3; ++c) px[c] = static_cast<unsigned char>((px[c] * a + 127) / 255);
        }
    }
    // cairo must be told that its pixels were changed directly.
    cairo_surface_mark_dirty(surface);
    return surface;
}

// The manager has to stay the first member: jpegFail casts the library's pointer to it back to the
// whole record.
struct JpegError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

void jpegFail(j_common_ptr info)
{
    // libjpeg does not expect error_exit to return, so control jumps back to the setjmp in
    // decodeJpeg.
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

void jpegQuiet(j_common_ptr, int) {}

cairo_surface_t* decodeJpeg(const unsigned char* data, size_t size)
{
    if (size == 0) return nullptr;
    jpeg_decompress_struct info;
    JpegError err;
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegFail;
    err.mgr.emit_message = jpegQuiet;  // warnings (a truncated file) still give what was decoded
    // Set before setjmp so that a failure path sees the value.
    cairo_surface_t* volatile surface = nullptr;
    // Zero on the first pass; a later library error comes back here with 1. The jump must be set
    // before the first call that can fail.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        if (surface) cairo_surface_destroy(surface);
        return nullptr;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    if (!sizeAcceptable(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    // Has to be set between reading the header, which fills in the defaults, and starting
    // decompression.
    info.out_color_space = JCS_EXT_BGRX;  // cairo's RGB24 byte order
    jpeg_start_decompress(&info);
    surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(info.output_width),
                                         static_cast<int>(info.output_height));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    int stride = cairo_image_surface_get_stride(surface);
    unsigned char* pixels = cairo_image_surface_get_data(surface);
    // jpeg_read_scanlines advances output_scanline itself, which moves the row pointer and ends
    // the loop.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels + static_cast<size_t>(info.output_scanline) * stride;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    cairo_surface_mark_dirty(surface);
    return surface;
}

}  // namespace

cairo_surface_t* DecodePicture(PictureFormat format, const unsigned char* data, size_t size)
{
    if (!data) return nullptr;
    return format == PictureFormat::Png ? decodePng(data, size) : decodeJpeg(data, size);
}

}  // namespace korvelin::richedit
