/*
 * Supplies the GDI+ tests with a running library, generated image files and pixel helpers. A
 * global test environment starts GDI+ before the first test and stops it after the last, through a
 * token that tests can reach too. The Make functions call a pixel function or take frame data and
 * return complete files as bytes, which StreamOf turns into a stream for a Bitmap; BytesOf goes
 * the other way. PNG, JPEG and GIF are written by their own libraries and BMP by hand, so decoders
 * are tested on input that the layer under test did not produce.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include <gif_lib.h>
#include <png.h>
// The Win32 types define INT32 already.
#define XMD_H
#include <jpeglib.h>

namespace testsupport {

namespace {

// Holds one start of GDI+ for the whole run. Both methods go through StartupToken(), so a test
// that stops and restarts the layer must store the new token there for TearDown to end the right
// start.
class GdiplusEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        Gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(Gdiplus::GdiplusStartup(&StartupToken(), &input, nullptr), Gdiplus::Ok);
    }
    void TearDown() override { Gdiplus::GdiplusShutdown(StartupToken()); }
};

// Registration happens during static initialisation, before main can run the tests. GoogleTest
// takes ownership of the environment, so nothing here deletes it.
const bool registered = [] {
    ::testing::AddGlobalTestEnvironment(new GdiplusEnvironment);
    return true;
}();

// libpng's write callback: the io pointer is the Bytes object passed to png_set_write_fn, and each
// block is appended to it.
void pngWrite(png_structp png, png_bytep data, size_t n)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

// Nothing is buffered, but the function must exist: given a null flush callback, libpng falls back
// to its own, which takes the io pointer for a FILE.
void pngFlush(png_structp) {}

}  // namespace

// Returns a reference so that callers can both read and replace the token. The local static is
// ready on first use, whichever source file asks first.
ULONG_PTR& StartupToken()
{
    static ULONG_PTR token = 0;
    return token;
}

// The caller owns the returned reference and must Release it; the stream frees its memory with the
// last one.
IStream* StreamOf(const Bytes& bytes)
{
    IStream* s = nullptr;
    CreateStreamOnHGlobal(nullptr, TRUE, &s);
    if (!bytes.empty())
        s->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
    // Writing leaves the position at the end, where a decoder would find nothing to read.
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    s->Seek(zero, STREAM_SEEK_SET, nullptr);
    return s;
}

// Reads from the start whatever the current position is, and leaves the stream at its end. The
// caller keeps its reference.
Bytes BytesOf(IStream* stream)
{
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    Bytes out;
    BYTE buf[4096];
    ULONG n = 0;
    // The end shows as a successful read of zero bytes, so the count has to be tested too: 5000
    // bytes arrive as 4096, 904 and 0.
    while (SUCCEEDED(stream->Read(buf, sizeof buf, &n)) && n > 0)
        out.insert(out.end(), buf, buf + n);
    return out;
}

// A file that cannot be opened gives an empty result, not an error.
Bytes ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Makes the directory but not the file, which the caller creates and removes. Process id and test
// name keep parallel runs and tests apart, as in "4711-SomeTest-round.png"; outside a test the
// name is "x".
std::string TempPath(const std::string& name)
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string dir = (std::filesystem::temp_directory_path() / "korvelin-gdiplus-tests").string();
    std::filesystem::create_directories(dir);
    return dir + "/" + std::to_string(::getpid()) + "-" + (info ? info->name() : "x") + "-" + name;
}

// Handles 8 and 16 bits per sample, and palettes at 8 bits. Grey types take their value from the
// red channel, and types without alpha drop it. The pixel function is called several times for a
// point, so it must give the same answer each time. A libpng error gives an empty result.
Bytes MakePng(int width, int height, int colorType, int bitDepth, const std::function<ARGB(int, int)>& pixel, bool interlaced)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here with a non-zero value, so this must be set before
    // the calls that may fail.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, pngWrite, pngFlush);
    png_set_IHDR(png, info, width, height, bitDepth, colorType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<ARGB> palette;
    std::vector<png_byte> trns;
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        // Palette of the distinct colours, with transparency entries when needed.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (std::find(palette.begin(), palette.end(), pixel(x, y)) == palette.end())
                    palette.push_back(pixel(x, y));
        std::vector<png_color> colors;
        // Colours and alphas go in the same order, so entry i of both chunks describes index i.
        for (ARGB c : palette) {
            colors.push_back({static_cast<png_byte>(c >> 16), static_cast<png_byte>(c >> 8), static_cast<png_byte>(c)});
            trns.push_back(static_cast<png_byte>(c >> 24));
        }
        png_set_PLTE(png, info, colors.data(), static_cast<int>(colors.size()));
        png_set_tRNS(png, info, trns.data(), static_cast<int>(trns.size()), nullptr);
    }
    // Writes the header chunks, so size, palette and transparency must all be set by now.
    png_write_info(png, info);
    // Gives 7 passes for Adam7 and 1 otherwise. In every pass libpng wants all the full rows and
    // picks the pixels that belong to it, hence the outer loop below.
    int passes = png_set_interlace_handling(png);
    const int channels = colorType == PNG_COLOR_TYPE_RGBA ? 4 : colorType == PNG_COLOR_TYPE_RGB ? 3
                       : colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1;
    const int bytesPerSample = bitDepth == 16 ? 2 : 1;
    std::vector<png_byte> row(static_cast<size_t>(width) * channels * bytesPerSample);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                ARGB c = pixel(x, y);
                int values[4];
                int n = 0;
                if (colorType == PNG_COLOR_TYPE_PALETTE) {
                    // The index is the place of first appearance, and the search always succeeds
                    // because the same function filled the palette.
                    values[n++] = static_cast<int>(std::find(palette.begin(), palette.end(), c) - palette.begin());
                } else if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
                    values[n++] = (c >> 16) & 0xFF;
                    if (colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
                        values[n++] = c >> 24;
                } else {
                    values[n++] = (c >> 16) & 0xFF;
                    values[n++] = (c >> 8) & 0xFF;
                    values[n++] = c & 0xFF;
                    if (colorType == PNG_COLOR_TYPE_RGBA)
                        values[n++] = c >> 24;
                }
                for (int i = 0; i < n; ++i) {
                    // Byte offset of sample i: for 16-bit RGBA, the green of pixel 2 is at (2 * 4
                    // + 1) * 2 = 18.
                    size_t at = (static_cast<size_t>(x) * channels + i) * bytesPerSample;
                    if (bytesPerSample == 2) {
                        row[at] = static_cast<png_byte>(values[i]);  // v * 257 == v in both bytes
                        row[at + 1] = static_cast<png_byte>(values[i]);
                    } else {
                        row[at] = static_cast<png_byte>(values[i]);
                    }
                }
            }
            png_write_row(png, row.data());
        }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Grey images take the red channel; alpha is ignored in both kinds.
Bytes MakeJpeg(int width, int height, int quality, bool grey, const std::function<ARGB(int, int)>& pixel)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    // The standard handler ends the process on a fatal error, so there is no failure result to
    // check.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer libjpeg allocates the memory itself and enlarges it as needed; freeing it
    // is left to this function.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = grey ? 1 : 3;
    cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on the input colour space, so that is set first, and they include a
    // quality, so the wanted one is set afterwards.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
    // jpeg_write_scanlines advances next_scanline, which drives the loop and tells which row to
    // fill.
    while (cinfo.next_scanline < cinfo.image_height) {
        int y = static_cast<int>(cinfo.next_scanline);
        for (int x = 0; x < width; ++x) {
            ARGB c = pixel(x, y);
            if (grey) {
                row[x] = static_cast<unsigned char>(c >> 16);
            } else {
                row[3 * x] = static_cast<unsigned char>(c >> 16);
                row[3 * x + 1] = static_cast<unsigned char>(c >> 8);
                row[3 * x + 2] = static_cast<unsigned char>(c);
            }
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    // Buffer and size are final only after this call; the bytes are then copied out before the
    // buffer is freed.
    jpeg_finish_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

// Gives reference pixels, packed and opaque, to compare with what a Bitmap decodes.
std::vector<ARGB> DecodeJpegDirectly(const Bytes& jpeg, int* width, int* height)
{
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    // Must stand between reading the header, which chooses a default, and starting the
    // decompression. Grey files then also deliver three bytes per pixel.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    *width = static_cast<int>(cinfo.output_width);
    *height = static_cast<int>(cinfo.output_height);
    std::vector<ARGB> out(static_cast<size_t>(*width) * *height);
    std::vector<unsigned char> row(static_cast<size_t>(*width) * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        int y = static_cast<int>(cinfo.output_scanline);
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&cinfo, &r, 1);
        for (int x = 0; x < *width; ++x)
            out[static_cast<size_t>(y) * *width + x] = 0xFF000000u | (row[3 * x] << 16) | (row[3 * x + 1] << 8) | row[3 * x + 2];
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return out;
}

// Reads the size without decoding. The first chunk's type is at offset 12, behind 8 signature and
// 4 length bytes; width and height follow at 16 and 20, hence the minimum of 24 bytes. On false
// the outputs stay untouched.
bool PngSize(const Bytes& png, int* width, int* height)
{
    if (png.size() < 24 || std::memcmp(png.data() + 12, "IHDR", 4) != 0)
        return false;
    // PNG numbers have the high byte first: 00 00 01 00 is 256.
    auto be32 = [&](size_t at) { return (png[at] << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3]; };
    *width = be32(16);
    *height = be32(20);
    return true;
}

namespace {

// giflib's write callback; it must return the number of bytes taken, as any other count is treated
// as a write error.
int gifWrite(GifFileType* gif, const GifByteType* data, int n)
{
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + n);
    return n;
}

// GIF colour tables have a power of two entries, at least 2, so five colours become a table of 8
// with three black ones at the end. Alpha is dropped; transparency is set per frame. The caller
// frees the map.
ColorMapObject* mapOf(const std::vector<ARGB>& palette)
{
    int size = 2;
    while (size < static_cast<int>(palette.size()))
        size *= 2;
    std::vector<GifColorType> colors(static_cast<size_t>(size), GifColorType{0, 0, 0});
    for (size_t i = 0; i < palette.size(); ++i)
        colors[i] = GifColorType{static_cast<GifByteType>(palette[i] >> 16), static_cast<GifByteType>(palette[i] >> 8),
                                 static_cast<GifByteType>(palette[i])};
    return GifMakeMapObject(size, colors.data());
}

}  // namespace

// Gives every frame its own colour table and writes no global one. A negative loopCount leaves out
// the loop extension. Each frame needs width * height indices, stored from top to bottom even when
// interlaced.
Bytes MakeGif(int width, int height, const std::vector<GifFrame>& frames, int loopCount)
{
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, gifWrite, &error);
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, width, height, 8, 0, nullptr);
    if (loopCount >= 0) {
        EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
        EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0");
        // The count is stored low byte first: 300 becomes 0x2C, 0x01.
        unsigned char loop[3] = {1, static_cast<unsigned char>(loopCount & 0xFF), static_cast<unsigned char>(loopCount >> 8)};
        EGifPutExtensionBlock(gif, 3, loop);
        EGifPutExtensionTrailer(gif);
    }
    for (const GifFrame& f : frames) {
        // The control block applies to the image after it, so it is written before that frame's
        // descriptor.
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = f.disposal;
        gcb.DelayTime = f.delay;
        gcb.TransparentColor = f.transparent;
        GifByteType ext[4];
        size_t len = EGifGCBToExtension(&gcb, ext);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(len), ext);
        ColorMapObject* map = mapOf(f.palette);
        EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlaced, map);
        std::vector<int> order;
        // giflib only records the interlace flag and writes lines as they come, so the order is
        // made here. Ten rows go out as 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
        if (f.interlaced) {
            static const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int y = start[pass]; y < f.height; y += step[pass])
                    order.push_back(y);
        } else {
            for (int y = 0; y < f.height; ++y)
                order.push_back(y);
        }
        for (int y : order)
            EGifPutLine(gif, const_cast<GifPixelType*>(f.indices.data()) + static_cast<size_t>(y) * f.width, f.width);
        GifFreeMapObject(map);
    }
    // Closing writes the trailer and frees the handle, so the bytes are complete only afterwards.
    EGifCloseFile(gif, &error);
    return out;
}

// Stores what raw returns as it is: a palette index or the pixel's bits in the layout's own
// format. Compression only goes into the header; no run-length coding is done.
Bytes MakeBmp(const BmpLayout& layout, int width, int height, const std::function<DWORD(int, int)>& raw)
{
    Bytes info;
    auto put16 = [&info](unsigned v) { info.push_back(static_cast<BYTE>(v)); info.push_back(static_cast<BYTE>(v >> 8)); };
    auto put32 = [&info](DWORD v) { for (int i = 0; i < 4; ++i) info.push_back(static_cast<BYTE>(v >> (8 * i))); };
    if (layout.infoSize == 12) {
        put32(12);
        put16(static_cast<unsigned>(width));
        put16(static_cast<unsigned>(height));
        put16(1);
        put16(static_cast<unsigned>(layout.bitCount));
    } else {
        put32(static_cast<DWORD>(layout.infoSize));
        put32(static_cast<DWORD>(width));
        // A negative height marks rows stored from the top down.
        put32(static_cast<DWORD>(layout.topDown ? -height : height));
        put16(1);
        put16(static_cast<unsigned>(layout.bitCount));
        put32(layout.compression);
        put32(0);
        put32(2835);
        put32(2835);
        put32(layout.colorsUsed);
        put32(0);
        if (layout.infoSize >= 52)
            for (int i = 0; i < (layout.infoSize >= 56 ? 4 : 3); ++i)
                put32(layout.masks[i]);
        // Fills the header up to its declared size: with 124 bytes, 56 are written above and 68
        // zeros follow.
        info.resize(static_cast<size_t>(layout.infoSize), 0);
        // A 40-byte header has no room for masks, so they follow it, before any palette.
        if (layout.infoSize == 40 && (layout.compression == 3 || layout.compression == 6))
            for (int i = 0; i < (layout.compression == 6 ? 4 : 3); ++i)
                put32(layout.masks[i]);
    }
    for (ARGB c : layout.palette) {
        info.push_back(static_cast<BYTE>(c));
        info.push_back(static_cast<BYTE>(c >> 8));
        info.push_back(static_cast<BYTE>(c >> 16));
        // Entries after the 12-byte header have three bytes, the others four.
        if (layout.infoSize != 12)
            info.push_back(0);
    }
    // Rows are rounded up to 4 bytes: 13 pixels of 24 bits need 39 bytes and take (312 + 31) / 32
    // * 4 = 40.
    const size_t stride = ((static_cast<size_t>(width) * layout.bitCount + 31) / 32) * 4;
    Bytes pixels(stride * height, 0);
    for (int y = 0; y < height; ++y) {
        BYTE* row = pixels.data() + stride * static_cast<size_t>(layout.topDown ? y : height - 1 - y);
        for (int x = 0; x < width; ++x) {
            DWORD v = raw(x, y);
            if (layout.bitCount < 8) {
                int perByte = 8 / layout.bitCount;
                // The leftmost pixel takes the highest bits: at 4 bits, x = 0 shifts by 4 and x =
                // 1 by 0. The value must fit in bitCount bits or it would mix with its neighbours.
                row[x / perByte] |= static_cast<BYTE>(v << ((perByte - 1 - x % perByte) * layout.bitCount));
            } else {
                for (int i = 0; i < layout.bitCount / 8; ++i)
                    row[static_cast<size_t>(x) * (layout.bitCount / 8) + i] = static_cast<BYTE>(v >> (8 * i));
            }
        }
    }
    Bytes file = {'B', 'M'};
    auto fput32 = [&file](DWORD v) { for (int i = 0; i < 4; ++i) file.push_back(static_cast<BYTE>(v >> (8 * i))); };
    // The file header is 14 bytes, so a 40-byte header with two palette entries puts the pixels at
    // 14 + 40 + 8 = 62.
    DWORD offset = static_cast<DWORD>(14 + info.size());
    fput32(static_cast<DWORD>(offset + pixels.size()));
    fput32(0);
    fput32(offset);
    file.insert(file.end(), info.begin(), info.end());
    file.insert(file.end(), pixels.begin(), pixels.end());
    return file;
}

// A failed read is recorded with its position, but the test goes on.
ARGB PixelAt(Gdiplus::Bitmap& bitmap, int x, int y)
{
    Gdiplus::Color c;
    EXPECT_EQ(bitmap.GetPixel(x, y, &c), Gdiplus::Ok) << "at " << x << "," << y;
    return c.GetValue();
}

// Compares all four channels, alpha included, and the limit itself still passes: 0xFF102030 and
// 0xFF122030 are near with tolerance 2 but not with 1.
bool Near(ARGB a, ARGB b, int tolerance)
{
    for (int shift = 0; shift < 32; shift += 8) {
        int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance)
            return false;
    }
    return true;
}

std::string Hex(ARGB c)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", c);
    return buf;
}

}  // namespace testsupport
