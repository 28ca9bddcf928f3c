/*
 * Decodes a JPEG held in memory into opaque 32-bit pixels through libjpeg. Library errors jump
 * back into DecodeJpeg, which frees the decoder and returns false. The image size is checked from
 * the header before pixel memory is taken, and rows are then decoded straight into the caller's
 * buffer.
 */
#include "d3dx8/JpegDecoder.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace d3dx8 {

namespace {

// The manager must stay the first member, because jpegFail casts its address back to the whole
// struct.
struct JpegError {
    jpeg_error_mgr manager;
    jmp_buf jump;
};

void jpegFail(j_common_ptr info) { longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }

void jpegQuiet(j_common_ptr, int) {}

}  // namespace

// Kept free of objects with destructors between setjmp and any longjmp; `pixels` is the caller's.
bool DecodeJpeg(const uint8_t* data, size_t size, uint64_t maxPixels, unsigned& width, unsigned& height,
                PixelBuffer& pixels)
{
    jpeg_decompress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegFail;
    error.manager.emit_message = jpegQuiet;
    // Set before the first decoder call that can fail, so that jpegFail has a place to jump to.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || info.image_width == 0 || info.image_height == 0 ||
        static_cast<uint64_t>(info.image_width) * info.image_height > maxPixels) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.out_color_space = JCS_EXT_BGRA;  // little-endian 0xAARRGGBB words
    jpeg_start_decompress(&info);
    // A failure after this point returns false with the size and pixels already changed.
    width = info.output_width;
    height = info.output_height;
    pixels.resize(static_cast<size_t>(width) * height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(&pixels[static_cast<size_t>(info.output_scanline) * width]);
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    for (uint32_t& pixel : pixels)
        pixel |= 0xFF000000u;
    return true;
}

}  // namespace d3dx8
