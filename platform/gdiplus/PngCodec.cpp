#include "gdiplus/PngCodec.h"

#include <png.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace korvelin::gdiplus {

using namespace Gdiplus;

namespace {

// libpng answers its own allocation failures (and zlib's under it) as it answers damage, with its
// error; the C library's ENOMEM, left by the allocation that failed (nothing else here makes a
// system call: the bytes come from memory), tells them apart.
struct LibraryErrno {
    LibraryErrno() { errno = 0; }
    bool RanShort() const { return errno == ENOMEM; }
};

struct Reader {
    const BYTE* data;
    size_t size;
    size_t pos;
};

void readBytes(png_structp png, png_bytep out, size_t n)
{
    auto* r = static_cast<Reader*>(png_get_io_ptr(png));
    if (n > r->size - r->pos)
        png_error(png, "truncated");
    std::memcpy(out, r->data + r->pos, n);
    r->pos += n;
}

void onError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void onWarning(png_structp, png_const_charp) {}

struct DecodeState {
    std::shared_ptr<PixelStore> store;
    std::vector<png_bytep> rows;
    Status status = GenericError;
};

// libpng reports errors by longjmp: everything that must be destroyed lives in `st`.
void decode(png_structp png, png_infop info, DecodeState& st)
{
    if (setjmp(png_jmpbuf(png)))
        return;
    png_set_user_limits(png, kMaxDimension, kMaxDimension);
    png_read_info(png, info);
    png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    Status size = CheckPictureSize(width, height);
    if (size != Ok) {
        st.status = size;
        return;
    }
    int colorType = png_get_color_type(png, info), bitDepth = png_get_bit_depth(png, info);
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
    png_read_update_info(png, info);
    int channels = png_get_channels(png, info);
    if (channels != 3 && channels != 4)
        return;
    st.store = PixelStore::create(static_cast<int>(width), static_cast<int>(height),
                                  channels == 4 ? PixelFormat32bppARGB : PixelFormat24bppRGB, false);
    if (!st.store) {
        st.status = OutOfMemory;
        return;
    }
    // Memory that runs short here leaves through the caller, which frees libpng's structures.
    try {
        st.rows.resize(height);
    } catch (const std::bad_alloc&) {
        st.status = OutOfMemory;
        return;
    }
    for (png_uint_32 y = 0; y < height; ++y)
        st.rows[y] = st.store->row(static_cast<int>(y));
    png_read_image(png, st.rows.data());
    // Reading to the end also catches a file cut short after its image data.
    png_read_end(png, nullptr);
    st.status = Ok;
}

struct Writer {
    std::vector<BYTE>* out;
    std::vector<BYTE> line;
    bool outOfMemory = false;
};

void writeBytes(png_structp png, png_bytep data, size_t n)
{
    auto* w = static_cast<Writer*>(png_get_io_ptr(png));
    try {
        w->out->insert(w->out->end(), data, data + n);
    } catch (const std::bad_alloc&) {
        w->outOfMemory = true;
    }
    // libpng's error leaves by longjmp: never from inside a handler, whose exception would not be
    // ended (and its memory never freed).
    if (w->outOfMemory)
        png_error(png, "out of memory");
}

void flushBytes(png_structp) {}

bool encode(png_structp png, png_infop info, PixelStore& pixels, Writer& w)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    const bool alpha = IsAlphaPixelFormat(pixels.format());
    const PixelFormat rowFormat = alpha ? PixelFormat32bppARGB : PixelFormat24bppRGB;
    png_set_write_fn(png, &w, writeBytes, flushBytes);
    // Two row filters and a middle compression level write rendered pictures about twice as fast
    // as trying all five filters at the default level, for files a few per cent larger.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB | PNG_FILTER_UP);
    png_set_compression_level(png, 4);
    png_set_IHDR(png, info, static_cast<png_uint_32>(pixels.width()), static_cast<png_uint_32>(pixels.height()), 8,
                 alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_bgr(png);
    for (int y = 0; y < pixels.height(); ++y) {
        BYTE* row = pixels.row(y);
        if (pixels.format() != rowFormat) {
            ConvertRow(pixels.format(), row, rowFormat, w.line.data(), pixels.width());
            row = w.line.data();
        }
        png_write_row(png, row);
    }
    png_write_end(png, info);
    return true;
}

}  // namespace

Status DecodePng(const BYTE* data, size_t size, ImageContent& out)
{
    if (size < 8 || png_sig_cmp(data, 0, 8) != 0)
        return UnknownImageFormat;
    LibraryErrno libraryErrno;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
    if (!png)
        return OutOfMemory;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return OutOfMemory;
    }
    Reader reader{data, size, 0};
    png_set_read_fn(png, &reader, readBytes);
    DecodeState st;
    decode(png, info, st);
    png_destroy_read_struct(&png, &info, nullptr);
    if (st.status == GenericError && libraryErrno.RanShort())
        st.status = OutOfMemory;
    if (st.status != Ok)
        return st.status;
    st.store->bufferChanged();
    out.pixels = std::move(st.store);
    return Ok;
}

Status EncodePng(PixelStore& pixels, const EncoderParameters*, std::vector<BYTE>& out)
{
    out.clear();
    LibraryErrno libraryErrno;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
    if (!png)
        return OutOfMemory;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return OutOfMemory;
    }
    Status status = GenericError;
    try {
        Writer w{&out, std::vector<BYTE>(static_cast<size_t>(pixels.width()) * 4)};
        if (encode(png, info, pixels, w))
            status = Ok;
        else if (w.outOfMemory || libraryErrno.RanShort())
            status = OutOfMemory;
    } catch (const std::bad_alloc&) {
        status = OutOfMemory;
    }
    png_destroy_write_struct(&png, &info);
    if (status != Ok)
        out.clear();
    return status;
}

}  // namespace korvelin::gdiplus
