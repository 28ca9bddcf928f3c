/*
 * Checks the BMP codec in both directions, with files built and kept in memory. A table pairs each
 * header layout with one function for the stored pixel values and one for the colours they must
 * decode to; the reading test builds a file from the first and compares against the second. The
 * writing test saves bitmaps, looks at the header bytes and decodes them again through the same
 * helper. The last test damages a good file in two ways that must still decode.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace Gdiplus;
using testsupport::ARGB;
using testsupport::BmpLayout;
using testsupport::Bytes;
using testsupport::Hex;

namespace {

// Five pixels a row leave padding at 1, 4, 8, 16 and 24 bits; a 24-bit row is 15 bytes padded to
// 16. A wrong row stride therefore shows from the second stored row on.
constexpr int W = 5, H = 3;

// The stream reference is released before the bitmap is used, so the bitmap must not depend on the
// caller keeping it. A failed decode still returns an object; callers check GetLastStatus first.
std::unique_ptr<Bitmap> decode(const Bytes& bytes)
{
    IStream* s = testsupport::StreamOf(bytes);
    auto b = std::make_unique<Bitmap>(s);
    s->Release();
    return b;
}

// Stretches a channel to 8 bits by repeating its high bits at the bottom, so that the largest
// value gives 255: for 5 bits, 31 gives 248 | 7 = 255 and 6 gives 48 | 1 = 49. Widths other than
// 8, 6 and 5 are taken as 4 bits, where v * 17 does the same.
unsigned widen(unsigned v, int bits) { return bits == 8 ? v : bits == 6 ? (v << 2) | (v >> 4) : bits == 5 ? (v << 3) | (v >> 2) : v * 17; }

// raw gives what is stored for a pixel, a palette index or a packed value, and expected the colour
// it must decode to. Both use picture coordinates, whether the rows are stored top-down or
// bottom-up.
struct Case {
    const char* name;
    BmpLayout layout;
    PixelFormat format;
    std::function<DWORD(int, int)> raw;
    std::function<ARGB(int, int)> expected;
};

// Masks are given in the order red, green, blue, alpha, and those left out keep their default. The
// count is not checked here, so a caller must not pass more than BmpLayout holds.
BmpLayout layout(int infoSize, int bits, DWORD compression, std::initializer_list<DWORD> masks = {}, bool topDown = false)
{
    BmpLayout s;
    s.infoSize = infoSize;
    s.bitCount = bits;
    s.compression = compression;
    int i = 0;
    for (DWORD m : masks)
        s.masks[i++] = m;
    s.topDown = topDown;
    return s;
}

std::vector<Case> cases()
{
    const std::vector<ARGB> palette = {0xFF000000, 0xFFFFFFFF, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF808080,
                                       0xFF123456, 0xFF654321, 0xFFABCDEF, 0xFF0F0F0F, 0xFFF0F0F0, 0xFF111111,
                                       0xFF222222, 0xFF333333, 0xFF444444, 0xFF555555};
    // Both lambdas must use the same formula, or index and colour drift apart. With mod 16 the
    // largest index is 4 + 2 * 2 = 8. Everything is captured by value, since the functions outlive
    // this call inside the returned cases.
    auto index = [](int mod) { return [mod](int x, int y) { return static_cast<DWORD>((x + 2 * y) % mod); }; };
    auto fromPalette = [palette](int mod) { return [palette, mod](int x, int y) { return palette[(x + 2 * y) % mod]; }; };
    auto rgb24 = [](int x, int y) { return static_cast<DWORD>(0x102030 * (x + 1) + 0x010101 * y) & 0xFFFFFF; };
    auto rgb24Argb = [rgb24](int x, int y) { return 0xFF000000u | rgb24(x, y); };
    // The factors keep each channel within its 5 bits: at (4, 2) they are 24, 18 and 6, packed as
    // 0x6246 and expected as 0xFFC69431.
    auto p555 = [](int x, int y) { return static_cast<DWORD>(((x * 6) << 10) | ((y * 9) << 5) | (x + y)); };
    auto p555Argb = [p555](int x, int y) {
        DWORD v = p555(x, y);
        return 0xFF000000u | (widen((v >> 10) & 31, 5) << 16) | (widen((v >> 5) & 31, 5) << 8) | widen(v & 31, 5);
    };
    auto p565 = [](int x, int y) { return static_cast<DWORD>(((x * 6) << 11) | ((y * 20) << 5) | (x + y)); };
    auto p565Argb = [p565](int x, int y) {
        DWORD v = p565(x, y);
        return 0xFF000000u | (widen(v >> 11, 5) << 16) | (widen((v >> 5) & 63, 6) << 8) | widen(v & 31, 5);
    };
    // Only odd columns have the alpha bit. The even ones must decode with alpha 0 and their colour
    // kept, not cleared to zero.
    auto p1555 = [p555](int x, int y) { return p555(x, y) | ((x % 2) ? 0x8000u : 0u); };
    auto p1555Argb = [p555Argb](int x, int y) { return (x % 2) ? p555Argb(x, y) : (p555Argb(x, y) & 0x00FFFFFFu); };
    auto argb32 = [](int x, int y) { return static_cast<DWORD>(((x * 50) << 24) | (0x203040 * (y + 1))); };
    auto argb32Expected = [argb32](int x, int y) { return static_cast<ARGB>(argb32(x, y)); };
    // Alpha is x, red y, green x + y and blue full: (4, 2) is stored as 0x426F and must become
    // 0x442266FF.
    auto p4444 = [](int x, int y) { return static_cast<DWORD>((x << 12) | (y << 8) | ((x + y) << 4) | 15); };
    auto p4444Argb = [p4444](int x, int y) {
        DWORD v = p4444(x, y);
        return ((v >> 12) * 17u << 24) | (((v >> 8) & 15) * 17u << 16) | (((v >> 4) & 15) * 17u << 8) | (v & 15) * 17u;
    };

    BmpLayout onebit = layout(40, 1, 0);
    onebit.palette.assign(palette.begin(), palette.begin() + 2);
    BmpLayout fourbit = layout(40, 4, 0);
    fourbit.palette.assign(palette.begin(), palette.begin() + 3);
    // The colour table holds three entries instead of sixteen, so the pixels start earlier;
    // index(3) keeps every pixel inside it.
    fourbit.colorsUsed = 3;
    BmpLayout eightbit = layout(40, 8, 0, {}, true);
    eightbit.palette = palette;
    eightbit.palette.resize(256, 0xFF000000);
    BmpLayout core8 = layout(12, 8, 0);
    core8.palette = palette;
    core8.palette.resize(256, 0xFF000000);
    BmpLayout crazyCount = layout(40, 8, 0);  // more colours claimed than 8 bits hold
    crazyCount.palette = eightbit.palette;
    crazyCount.colorsUsed = 100000;

    // Compression 0 is plain RGB, 3 is bit fields and 6 is bit fields with alpha. Palette images
    // are expected as 24-bit, and 4444, which has no pixel format of its own, as 32-bit ARGB. The
    // plain RGB case with masks stores varying top bytes but expects them all opaque.
    return {
        {"core 24", layout(12, 24, 0), PixelFormat24bppRGB, rgb24, rgb24Argb},
        {"core 8 with three-byte palette", core8, PixelFormat24bppRGB, index(16), fromPalette(16)},
        {"info 1", onebit, PixelFormat24bppRGB, index(2), fromPalette(2)},
        {"info 4, three colours used", fourbit, PixelFormat24bppRGB, index(3), fromPalette(3)},
        {"info 8 top-down", eightbit, PixelFormat24bppRGB, index(16), fromPalette(16)},
        {"info 8, colours used too large", crazyCount, PixelFormat24bppRGB, index(16), fromPalette(16)},
        {"info 16", layout(40, 16, 0), PixelFormat16bppRGB555, p555, p555Argb},
        {"info 16 bit fields 565", layout(40, 16, 3, {0xF800, 0x07E0, 0x001F}), PixelFormat16bppRGB565, p565, p565Argb},
        {"info 24 top-down", layout(40, 24, 0, {}, true), PixelFormat24bppRGB, rgb24, rgb24Argb},
        {"info 32", layout(40, 32, 0), PixelFormat32bppRGB, rgb24, rgb24Argb},
        {"info 32 bit fields", layout(40, 32, 3, {0xFF0000, 0xFF00, 0xFF}), PixelFormat32bppRGB, rgb24, rgb24Argb},
        {"info 16 alpha bit fields 4444", layout(40, 16, 6, {0x0F00, 0x00F0, 0x000F, 0xF000}), PixelFormat32bppARGB, p4444,
         p4444Argb},
        {"52 with masks 565", layout(52, 16, 3, {0xF800, 0x07E0, 0x001F}), PixelFormat16bppRGB565, p565, p565Argb},
        {"56 with alpha", layout(56, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}), PixelFormat32bppARGB, argb32, argb32Expected},
        {"v4 32 with alpha", layout(108, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}), PixelFormat32bppARGB, argb32,
         argb32Expected},
        {"v4 16 1555", layout(108, 16, 3, {0x7C00, 0x03E0, 0x001F, 0x8000}), PixelFormat16bppARGB1555, p1555, p1555Argb},
        {"v4 32 BI_RGB ignores the masks", layout(108, 32, 0, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}), PixelFormat32bppRGB,
         argb32, [argb32](int x, int y) { return argb32(x, y) | 0xFF000000u; }},
        {"v5 24", layout(124, 24, 0), PixelFormat24bppRGB, rgb24, rgb24Argb},
        {"v5 32 top-down", layout(124, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, true), PixelFormat32bppARGB, argb32,
         argb32Expected},
    };
}

}  // namespace

TEST(BmpCodec, ReadsEveryHeaderFormAndDepth)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        auto b = decode(testsupport::MakeBmp(c.layout, W, H, c.raw));
        ASSERT_EQ(b->GetLastStatus(), Ok);
        EXPECT_EQ(b->GetPixelFormat(), c.format);
        // The raw format names the kind of file, whatever pixel format the decoder chose.
        GUID raw;
        b->GetRawFormat(&raw);
        EXPECT_EQ(raw, ImageFormatBMP);
        // The size is asserted before the loop, so that no pixel outside the bitmap is asked for.
        ASSERT_EQ(b->GetWidth(), static_cast<UINT>(W));
        ASSERT_EQ(b->GetHeight(), static_cast<UINT>(H));
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                ASSERT_EQ(Hex(testsupport::PixelAt(*b, x, y)), Hex(c.expected(x, y))) << x << "," << y;
    }
}

TEST(BmpCodec, WritesEachFormatSoThatItReadsBack)
{
    // readsAs differs from format where the file cannot keep it: premultiplied pixels and 1555
    // both come back as 32-bit ARGB. Formats with alpha need the 108-byte header, the others the
    // 40-byte one.
    struct Write {
        PixelFormat format, readsAs;
        DWORD infoSize, compression;
        WORD bitCount;
    };
    const Write writes[] = {
        {PixelFormat24bppRGB, PixelFormat24bppRGB, 40, 0, 24},
        {PixelFormat32bppRGB, PixelFormat32bppRGB, 40, 0, 32},
        {PixelFormat16bppRGB555, PixelFormat16bppRGB555, 40, 0, 16},
        {PixelFormat16bppRGB565, PixelFormat16bppRGB565, 40, 3, 16},
        {PixelFormat32bppARGB, PixelFormat32bppARGB, 108, 3, 32},
        {PixelFormat32bppPARGB, PixelFormat32bppARGB, 108, 3, 32},
        {PixelFormat16bppARGB1555, PixelFormat32bppARGB, 108, 3, 32},
    };
    for (const Write& w : writes) {
        SCOPED_TRACE(Hex(w.format));
        Bitmap b(7, 4, w.format);
        // Alpha is only 0 or 255, which even the one-bit format can hold. Seven pixels a row force
        // padding at 16 and 24 bits.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 7; ++x)
                b.SetPixel(x, y, Color(x % 2 ? 255 : 0, static_cast<BYTE>(x * 36), static_cast<BYTE>(y * 80), 200));
        IStream* s = nullptr;
        CreateStreamOnHGlobal(nullptr, TRUE, &s);
        ASSERT_EQ(b.Save(s, &CLSID_BmpCodec), Ok);
        // The stream owns its memory and frees it at the last Release, so the bytes are taken out
        // first.
        Bytes bytes = testsupport::BytesOf(s);
        s->Release();
        // 54 is the file header plus the smallest info header written here; it keeps the byte
        // reads below in range.
        ASSERT_GT(bytes.size(), 54u);
        EXPECT_EQ(bytes[14] | (bytes[15] << 8), static_cast<int>(w.infoSize));
        EXPECT_EQ(bytes[28], w.bitCount);
        EXPECT_EQ(bytes[30], w.compression);
        auto back = decode(bytes);
        ASSERT_EQ(back->GetLastStatus(), Ok);
        EXPECT_EQ(back->GetPixelFormat(), w.readsAs);
        // The comparison is with what the bitmap holds, not with the colours set above, so
        // rounding to 5 or 6 bits by SetPixel does not count as an error.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 7; ++x)
                ASSERT_EQ(Hex(testsupport::PixelAt(*back, x, y)), Hex(testsupport::PixelAt(b, x, y))) << x << "," << y;
    }
}

TEST(BmpCodec, ToleratesAMissingOffsetAndShortLastRow)
{
    Bytes bmp = testsupport::MakeBmp(layout(40, 24, 0), W, H, [](int x, int y) { return static_cast<DWORD>(x * 40 + y); });
    Bytes noOffset = bmp;
    // Bytes 10 to 13 hold the offset of the pixels. With zero there, the decoder has to work out
    // 14 + 40 = 54 from the headers.
    noOffset[10] = noOffset[11] = noOffset[12] = noOffset[13] = 0;
    auto a = decode(noOffset);
    ASSERT_EQ(a->GetLastStatus(), Ok);
    // Rows are stored from the bottom, so y = 2 comes first in the file. 4 * 40 + 2 = 162 = 0xA2,
    // in blue alone.
    EXPECT_EQ(testsupport::PixelAt(*a, 4, 2), 0xFF0000A2u);

    // Some writers leave out the padding of the last row.
    Bytes shortRow(bmp.begin(), bmp.end() - 1);
    // The missing byte is the one padding byte after the 15 bytes of the top row, which is stored
    // last. Its last pixel, 4 * 40 = 0xA0, must still be read.
    auto b = decode(shortRow);
    ASSERT_EQ(b->GetLastStatus(), Ok);
    EXPECT_EQ(testsupport::PixelAt(*b, 4, 0), 0xFF0000A0u);
}
