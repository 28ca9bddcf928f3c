// Decoding a 4096 x 4096 PNG and JPEG through the layer (Bitmap from a memory stream), against
// libpng and libjpeg-turbo called directly on the same bytes. The layer should reach at least 0.9
// of the libraries' speed: compare LayerPng* with DirectPng* and LayerJpeg with DirectJpeg.
#include "com/Stream.h"
#include "gdiplus/Gdiplus.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

// The Win32 types define INT32 already.
#define XMD_H
#include <jpeglib.h>

namespace {

// Side length used by the encoders and by the size check in layer(). With 4 channels a picture
// takes 4096 * 4096 * 4 = 67,108,864 bytes before encoding.
constexpr int kSize = 4096;
using Bytes = std::vector<unsigned char>;

// A photograph-like picture: smooth shading with fine noise, so that neither codec has it easy.
std::vector<unsigned char> picture(int channels)
{
    std::vector<unsigned char> px(static_cast<size_t>(kSize) * kSize * channels);
    // The fixed seed gives the same noise in every run, so the encoded inputs stay comparable
    // between runs. One number is drawn per pixel whatever the channel count, so the RGB and RGBA
    // pictures have the same colours.
    std::mt19937 random(7);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            // Rows are packed without padding: with 3 channels, pixel x = 2, y = 1 starts at (4096
            // + 2) * 3 = 12294.
            unsigned char* p = &px[(static_cast<size_t>(y) * kSize + x) * channels];
            int n = static_cast<int>(random() % 24);
            // The mask wraps bright values round to dark ones: x = 4095 with n = 23 gives 255 + 23
            // = 278, stored as 22.
            p[0] = static_cast<unsigned char>((x / 16 + n) & 0xFF);
            p[1] = static_cast<unsigned char>((y / 16 + n) & 0xFF);
            p[2] = static_cast<unsigned char>(((x + y) / 32 + n) & 0xFF);
            // Alpha falls slowly from 255 at the top left to 240 at the bottom right, where 4095 *
            // 4095 >> 20 is 15.
            if (channels == 4)
                p[3] = static_cast<unsigned char>(255 - ((x * y) >> 20));
        }
    return px;
}

// Called by libpng for each piece of encoded output. The I/O pointer is the Bytes object that
// makePng registers, so that object must outlive the writing.
void pngWrite(png_structp png, png_bytep data, size_t n)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

Bytes makePng(int channels)
{
    std::vector<unsigned char> px = picture(channels);
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, pngWrite, nullptr);
    png_set_IHDR(png, info, kSize, kSize, 8, channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < kSize; ++y)
        png_write_row(png, &px[static_cast<size_t>(y) * kSize * channels]);
    // Writes the closing chunk, so it has to come before the bytes are returned.
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes makeJpeg()
{
    std::vector<unsigned char> px = picture(3);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    // The error manager must be in place before jpeg_create_compress, which already reports
    // through it.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    // Starting from null makes jpeg_mem_dest allocate the buffer itself and leaves freeing it to
    // this function.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = kSize;
    cinfo.image_height = kSize;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first. They also reset the quality, so
    // jpeg_set_quality has to follow.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 85, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // jpeg_write_scanlines advances next_scanline, which both selects the row and ends the
        // loop.
        JSAMPROW row = &px[static_cast<size_t>(cinfo.next_scanline) * kSize * 3];
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    // Pointer and size are final only after jpeg_finish_compress. The copy lets the library's
    // buffer be freed below.
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

const Bytes& pngRgba()
{
    // Encoded once, on first use, then shared by the direct and the layer benchmark, even when the
    // benchmark library calls them several times.
    static const Bytes bytes = makePng(4);
    return bytes;
}

const Bytes& pngRgb()
{
    static const Bytes bytes = makePng(3);
    return bytes;
}

const Bytes& jpeg()
{
    static const Bytes bytes = makeJpeg();
    return bytes;
}

// Read cursor over encoded bytes it does not own; pngRead moves pos forward by what it hands out.
struct Reader {
    const Bytes* bytes;
    size_t pos;
};

void pngRead(png_structp png, png_bytep out, size_t n)
{
    auto* r = static_cast<Reader*>(png_get_io_ptr(png));
    std::memcpy(out, r->bytes->data() + r->pos, n);
    r->pos += n;
}

// libpng the plain way: read the header, allocate the image, read all rows.
void directPng(benchmark::State& state, const Bytes& bytes)
{
    for (auto _ : state) {
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // A new cursor per iteration, so each decode starts at the first byte.
        Reader reader{&bytes, 0};
        png_set_read_fn(png, &reader, pngRead);
        png_read_info(png, info);
        size_t rowBytes = png_get_rowbytes(png, info);
        png_uint_32 height = png_get_image_height(png, info);
        // Plain new[] leaves the bytes uninitialised, so the timing holds no clearing pass. An
        // RGBA row takes 4096 * 4 = 16384 bytes.
        std::unique_ptr<unsigned char[]> pixels(new unsigned char[rowBytes * height]);
        std::vector<png_bytep> rows(height);
        for (png_uint_32 y = 0; y < height; ++y)
            rows[y] = pixels.get() + rowBytes * y;
        png_read_image(png, rows.data());
        png_read_end(png, nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
        benchmark::DoNotOptimize(pixels.get());
    }
}

void directJpeg(benchmark::State& state)
{
    // Fetched before the timed loop, so the encoding is not measured.
    const Bytes& bytes = jpeg();
    for (auto _ : state) {
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr err;
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
        jpeg_read_header(&cinfo, TRUE);
        // jpeg_read_header picks a default output colour space, so the choice goes after it and
        // before jpeg_start_decompress.
        cinfo.out_color_space = JCS_RGB;
        jpeg_start_decompress(&cinfo);
        // output_width and output_height are set by jpeg_start_decompress. Three bytes per pixel
        // match JCS_RGB: 4096 * 3 = 12288.
        size_t rowBytes = static_cast<size_t>(cinfo.output_width) * 3;
        std::unique_ptr<unsigned char[]> pixels(new unsigned char[rowBytes * cinfo.output_height]);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = pixels.get() + rowBytes * cinfo.output_scanline;
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        benchmark::DoNotOptimize(pixels.get());
    }
}

// The layer as the system uses it: the file's bytes in a memory stream, a bitmap made from it.
void layer(benchmark::State& state, const Bytes& bytes)
{
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);
    IStream* stream = nullptr;
    // TRUE ties the memory block to the stream, so the last Release frees it too.
    CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
    for (auto _ : state) {
        LARGE_INTEGER zero;
        zero.QuadPart = 0;
        // Writing left the position at the end, and each decode moves it again, so every iteration
        // rewinds first.
        stream->Seek(zero, STREAM_SEEK_SET, nullptr);
        // Lives for one iteration, so its destruction is timed as well, and no bitmap is left when
        // GdiplusShutdown runs.
        Gdiplus::Bitmap bitmap(stream);
        if (bitmap.GetLastStatus() != Gdiplus::Ok || bitmap.GetWidth() != kSize)
            state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(bitmap.GetPixelFormat());
    }
    stream->Release();
    Gdiplus::GdiplusShutdown(token);
}

// The argument is evaluated before directPng is entered, which keeps the first-use encoding out of
// the timed loop.
void DirectPngRgba(benchmark::State& state) { directPng(state, pngRgba()); }
void LayerPngRgba(benchmark::State& state) { layer(state, pngRgba()); }
void DirectPngRgb(benchmark::State& state) { directPng(state, pngRgb()); }
void LayerPngRgb(benchmark::State& state) { layer(state, pngRgb()); }
void DirectJpeg(benchmark::State& state) { directJpeg(state); }
void LayerJpeg(benchmark::State& state) { layer(state, jpeg()); }

}  // namespace

// Each benchmark runs for at least two seconds, so that decodes lasting many milliseconds are
// averaged over several iterations.
BENCHMARK(DirectPngRgba)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(LayerPngRgba)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(DirectPngRgb)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(LayerPngRgb)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(DirectJpeg)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(LayerJpeg)->Unit(benchmark::kMillisecond)->MinTime(2);

BENCHMARK_MAIN();
