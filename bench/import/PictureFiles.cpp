/*
 * Finds the picture a model names and turns it into tightly packed pixel rows. ResolvePicture
 * yields a path or an empty string; DecodePictureFile takes a path, reads the whole file into
 * memory and picks the PNG or JPEG decoder by the leading bytes, not by the file extension. Both
 * libraries expect their error callback not to return, so each decoder sets a jump point first and
 * its callback jumps back there, which turns a decoding error into false. The decoders share no
 * state: source, error record and library structs are locals of each call.
 */
#include "bench/import/PictureFiles.h"

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace benchpictures {

namespace {

bool IsFile(const std::string& path)
{
    struct stat info;
    // stat follows symbolic links, so a link to a regular file counts, while a directory does not.
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool SameIgnoringCase(const std::string& a, const char* b)
{
    return std::strlen(b) == a.size() &&
           std::equal(a.begin(), a.end(), b, [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

bool ReadWhole(const std::string& path, std::vector<uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// ---- PNG ----

struct PngSource {
    const uint8_t* data;
    size_t size;
    size_t at;
};

void ReadPngBytes(png_structp png, png_bytep out, size_t n)
{
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    // at never passes size, so this subtraction cannot wrap, whereas at + n could. png_error does
    // not return, so the copy runs only when n bytes are left.
    if (n > source->size - source->at)
        png_error(png, "truncated");
    std::memcpy(out, source->data + source->at, n);
    source->at += n;
}

void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

bool DecodePng(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& pixels)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    PngSource source = {bytes.data(), bytes.size(), 0};
    // Declared before setjmp so that a jump back from libpng skips no destructor.
    std::vector<png_bytep> rows;
    bool ok = false;
    if (info && !setjmp(png_jmpbuf(png))) {
        png_set_read_fn(png, &source, ReadPngBytes);
        png_read_info(png, info);
        const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
        const int colorType = png_get_color_type(png, info), bitDepth = png_get_bit_depth(png, info);
        if (bitDepth == 16)
            png_set_scale_16(png);
        if (colorType == PNG_COLOR_TYPE_PALETTE)
            png_set_palette_to_rgb(png);
        if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
            png_set_expand_gray_1_2_4_to_8(png);
        if (png_get_valid(png, info, PNG_INFO_tRNS))
            png_set_tRNS_to_alpha(png);
        if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_gray_to_rgb(png);
        png_set_bgr(png);
        png_set_interlace_handling(png);
        // The transformations above change the row size, so it may be read only after this update:
        // ten palette pixels take 30 bytes as BGR, or 40 when a tRNS chunk adds alpha.
        png_read_update_info(png, info);
        const size_t stride = png_get_rowbytes(png, info);
        pixels.resize(stride * height);
        rows.resize(height);
        for (png_uint_32 y = 0; y < height; ++y)
            rows[y] = pixels.data() + y * stride;
        // An interlaced picture is read in several passes over the same rows, so all row pointers
        // must be set beforehand.
        png_read_image(png, rows.data());
        png_read_end(png, nullptr);
        ok = width > 0 && height > 0;
    }
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return ok;
}

// ---- JPEG ----

struct JpegError {
    // Must stay the first member: libjpeg hands back a pointer to it, and JpegExit casts that to
    // the whole JpegError.
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

void JpegExit(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
// Drops warnings too, so damage that libjpeg only warns about does not make the decode fail.
void JpegMessage(j_common_ptr) {}

bool DecodeJpeg(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& pixels)
{
    jpeg_decompress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.base);
    error.base.error_exit = JpegExit;
    error.base.output_message = JpegMessage;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    // libjpeg turns YCCK into CMYK but neither into RGB, so such files come out with four bytes
    // per pixel instead of three.
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
    jpeg_start_decompress(&info);
    const size_t stride = size_t(info.output_width) * info.output_components;
    pixels.resize(stride * info.output_height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels.data() + size_t(info.output_scanline) * stride;
        if (jpeg_read_scanlines(&info, &row, 1) != 1)
            break;
    }
    const bool ok = info.output_scanline == info.output_height && info.output_height > 0;
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return ok;
}

}  // namespace

std::string ResolvePicture(const std::string& modelDirectory, const std::string& name)
{
    std::string path = name;
    std::replace(path.begin(), path.end(), '\\', '/');
    // A path of another machine (a drive letter or a root) keeps only its file name.
    if (path.find(':') != std::string::npos || (!path.empty() && path[0] == '/')) {
        // "C:\pics\Wood.JPG" becomes "Wood.JPG", and "C:Wood.JPG", which has no slash, is cut
        // after the colon. A name that ends in a slash leaves nothing and gives "".
        const size_t slash = path.find_last_of('/');
        path = slash == std::string::npos ? path.substr(path.find(':') + 1) : path.substr(slash + 1);
    }
    if (path.empty())
        return "";
    if (IsFile(modelDirectory + "/" + path))
        return modelDirectory + "/" + path;
    // The fallback drops subfolders: "textures/Wood.png" is now sought as "wood.png" in any case
    // of letters, directly in the model's directory. The first match readdir delivers wins.
    const size_t slash = path.find_last_of('/');
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string found;
    if (DIR* dir = opendir(modelDirectory.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            if (SameIgnoringCase(file, entry->d_name)) {
                found = modelDirectory + "/" + entry->d_name;
                break;
            }
        }
        closedir(dir);
    }
    return found;
}

bool DecodePictureFile(const std::string& path, std::vector<uint8_t>& pixels)
{
    std::vector<uint8_t> bytes;
    // Eight bytes are the length of the PNG signature, so the comparisons below stay inside the
    // buffer.
    if (!ReadWhole(path, bytes) || bytes.size() < 8)
        return false;
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (std::memcmp(bytes.data(), kPng, 8) == 0)
        return DecodePng(bytes, pixels);
    if (bytes[0] == 0xFF && bytes[1] == 0xD8)
        return DecodeJpeg(bytes, pixels);
    return false;
}

}  // namespace benchpictures
