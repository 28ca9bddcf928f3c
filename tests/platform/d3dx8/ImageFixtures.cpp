/*
 * Encodes 0xAARRGGBB pixels as PNG or JPEG files in memory with libpng and libjpeg. The pixels are
 * read as tightly packed rows, top row first, so argb must hold width * height of them.
 */
#include "ImageFixtures.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

namespace testing_d3dx8 {

std::vector<uint8_t> EncodePng(const std::vector<uint32_t>& argb, unsigned width, unsigned height)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    // On a little-endian machine 0xAARRGGBB lies in memory as B, G, R, A.
    image.format = PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    // With no buffer libpng only reports the size needed; the second call writes the file.
    png_image_write_to_memory(&image, nullptr, &size, 0, argb.data(), 0, nullptr);
    std::vector<uint8_t> out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, argb.data(), 0, nullptr);
    out.resize(size);
    return out;
}

std::vector<uint8_t> EncodeJpeg(const std::vector<uint32_t>& argb, unsigned width, unsigned height)
{
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 4;
    info.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(const_cast<uint32_t*>(&argb[info.next_scanline * width]));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> out(buffer, buffer + size);
    // jpeg_mem_dest allocated this buffer with malloc, so it is freed by hand once copied.
    free(buffer);
    return out;
}

}  // namespace testing_d3dx8
