/*
 * Checks PNG reading and writing through the GDI+ Bitmap class with images that libpng builds from
 * a pixel function. The function goes through MakePng into file bytes, the bytes go through a
 * stream into a Bitmap, and the same function then gives the value expected at each point. The
 * saving tests go the other way as well: a Bitmap is encoded to a stream, a file or memory, and
 * the result is decoded again or compared byte by byte.
 */
#include "TestSupport.h"

#include "gdiplus/SaveToMemory.h"

#include <gtest/gtest.h>
#include <png.h>

using namespace Gdiplus;
using testsupport::ARGB;
using testsupport::Bytes;
using testsupport::Hex;

namespace {

// Gives neighbouring pixels different values in all four channels, so swapped channels or shifted
// rows show up. x and y must stay below 16, or x * 16 would spill into alpha. pattern(1, 2) has
// alpha 37 + 22 = 0x3B and blue 3 * 8 = 0x18, giving 0x3B102018.
ARGB pattern(int x, int y)
{
    return (static_cast<ARGB>((x * 37 + y * 11) & 0xFF) << 24) | (static_cast<ARGB>(x * 16) << 16) |
           (static_cast<ARGB>(y * 16) << 8) | static_cast<ARGB>((x ^ y) * 8);
}

std::unique_ptr<Bitmap> decode(const Bytes& bytes)
{
    // The local reference is dropped once the Bitmap is constructed. A decoding failure is not
    // reported here; callers read it from GetLastStatus.
    IStream* s = testsupport::StreamOf(bytes);
    auto b = std::make_unique<Bitmap>(s);
    s->Release();
    return b;
}

}  // namespace

TEST(PngCodec, DecodesEveryColourTypeWithItsFormat)
{
    struct Case {
        const char* name;
        int colorType, bitDepth;
        bool interlaced;
        PixelFormat format;
        std::function<ARGB(int, int)> pixel;
    };
    auto opaque = [](int x, int y) { return pattern(x, y) | 0xFF000000u; };
    // The multiplication copies one byte into red, green and blue: (3, 5) gives 0x35 and so
    // 0xFF353535.
    auto grey = [](int x, int y) { ARGB v = (x * 16 + y) & 0xFF; return 0xFF000000u | v * 0x010101u; };
    auto greyAlpha = [](int x, int y) { ARGB v = (x * 16 + y) & 0xFF; return (static_cast<ARGB>(y * 30) << 24) | v * 0x010101u; };
    // Three colours in diagonal stripes: fully transparent, opaque red and half-transparent blue,
    // so the palette needs its alpha entries.
    auto fewColours = [](int x, int y) { return ((x + y) % 3 == 0) ? 0x00000000u : ((x + y) % 3 == 1) ? 0xFFFF0000u : 0x800000FFu; };
    // Sources without alpha are expected as 24bppRGB, even grey ones, and those with alpha as
    // 32bppARGB. The 16-bit case can be compared exactly because MakePng puts the same byte in
    // both halves of a sample.
    const Case cases[] = {
        {"rgba", PNG_COLOR_TYPE_RGBA, 8, false, PixelFormat32bppARGB, pattern},
        {"rgb", PNG_COLOR_TYPE_RGB, 8, false, PixelFormat24bppRGB, opaque},
        {"rgb interlaced", PNG_COLOR_TYPE_RGB, 8, true, PixelFormat24bppRGB, opaque},
        {"rgba 16-bit", PNG_COLOR_TYPE_RGBA, 16, false, PixelFormat32bppARGB, pattern},
        {"grey", PNG_COLOR_TYPE_GRAY, 8, false, PixelFormat24bppRGB, grey},
        {"grey alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, PixelFormat32bppARGB, greyAlpha},
        {"palette with transparency", PNG_COLOR_TYPE_PALETTE, 8, false, PixelFormat32bppARGB, fewColours},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto b = decode(testsupport::MakePng(16, 8, c.colorType, c.bitDepth, c.pixel, c.interlaced));
        ASSERT_EQ(b->GetLastStatus(), Ok);
        EXPECT_EQ(b->GetWidth(), 16u);
        EXPECT_EQ(b->GetHeight(), 8u);
        EXPECT_EQ(b->GetPixelFormat(), c.format);
        GUID raw;
        b->GetRawFormat(&raw);
        EXPECT_EQ(raw, ImageFormatPNG);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(Hex(testsupport::PixelAt(*b, x, y)), Hex(c.pixel(x, y))) << x << "," << y;
    }
}

TEST(PngCodec, ReencodesLosslesslyToStreamAndFile)
{
    auto b = decode(testsupport::MakePng(13, 7, PNG_COLOR_TYPE_RGBA, 8, pattern));
    ASSERT_EQ(b->GetLastStatus(), Ok);

    IStream* out = nullptr;
    CreateStreamOnHGlobal(nullptr, TRUE, &out);
    out->Write("head", 4, nullptr);  // saving starts at the stream's position
    ASSERT_EQ(b->Save(out, &CLSID_PngCodec), Ok);
    STATSTG st;
    out->Stat(&st, STATFLAG_NONAME);
    ULARGE_INTEGER pos;
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    // Moving by zero from the current position only reports it. This has to come before BytesOf,
    // which rewinds the stream.
    out->Seek(zero, STREAM_SEEK_CUR, &pos);
    EXPECT_EQ(pos.QuadPart, st.cbSize.QuadPart);  // the position ends behind the image
    Bytes saved = testsupport::BytesOf(out);
    out->Release();
    ASSERT_GT(saved.size(), 12u);
    EXPECT_EQ(std::string(saved.begin(), saved.begin() + 4), "head");
    // Without the prefix the bytes are a plain PNG that decodes from offset 0.
    saved.erase(saved.begin(), saved.begin() + 4);

    auto again = decode(saved);
    ASSERT_EQ(again->GetLastStatus(), Ok);
    EXPECT_EQ(again->GetPixelFormat(), PixelFormat32bppARGB);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 13; ++x)
            ASSERT_EQ(testsupport::PixelAt(*again, x, y), pattern(x, y));

    // Through a file, with a wide path.
    std::string path = testsupport::TempPath("round.png");
    // Widens byte by byte, which suits a plain ASCII path.
    std::wstring wide(path.begin(), path.end());
    ASSERT_EQ(b->Save(wide.c_str(), &CLSID_PngCodec), Ok);
    Bitmap fromFile(wide.c_str());
    ASSERT_EQ(fromFile.GetLastStatus(), Ok);
    EXPECT_EQ(testsupport::PixelAt(fromFile, 12, 6), pattern(12, 6));
    std::remove(path.c_str());

    // Opaque formats are written without alpha.
    Bitmap rgb(3, 3, PixelFormat24bppRGB);
    rgb.SetPixel(1, 1, Color(0xFF123456));
    IStream* s = nullptr;
    CreateStreamOnHGlobal(nullptr, TRUE, &s);
    ASSERT_EQ(rgb.Save(s, &CLSID_PngCodec), Ok);
    Bytes bytes = testsupport::BytesOf(s);
    s->Release();
    // Byte 25 is the colour type in the header chunk: 8 signature, 4 length, 4 chunk type, 4
    // width, 4 height and 1 bit depth come before it.
    EXPECT_EQ(bytes[25], PNG_COLOR_TYPE_RGB);
    auto back = decode(bytes);
    EXPECT_EQ(back->GetPixelFormat(), PixelFormat24bppRGB);
    EXPECT_EQ(testsupport::PixelAt(*back, 1, 1), 0xFF123456u);
}

TEST(PngCodec, SavesToMemoryTheBytesOfAStream)
{
    auto b = decode(testsupport::MakePng(13, 7, PNG_COLOR_TYPE_RGBA, 8, pattern));
    ASSERT_EQ(b->GetLastStatus(), Ok);
    IStream* stream = nullptr;
    CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    ASSERT_EQ(b->Save(stream, &CLSID_PngCodec), Ok);
    const Bytes saved = testsupport::BytesOf(stream);
    stream->Release();
    // The old contents must be replaced: bytes appended to them would fail the comparison below.
    Bytes bytes = {1, 2, 3};
    ASSERT_EQ(korvelin::gdiplus::SaveToMemory(*b, CLSID_PngCodec, nullptr, bytes), Ok);
    EXPECT_TRUE(bytes == saved);

    // What Save refuses: an unknown encoder, a locked image; nothing is handed out then.
    EXPECT_EQ(korvelin::gdiplus::SaveToMemory(*b, CLSID_NULL, nullptr, bytes), UnknownImageFormat);
    EXPECT_TRUE(bytes.empty());
    Rect all(0, 0, 13, 7);
    BitmapData data;
    ASSERT_EQ(b->LockBits(&all, ImageLockModeRead, PixelFormat32bppARGB, &data), Ok);
    // Filled again because the refusal above emptied it; otherwise the last check would pass
    // without the call clearing anything.
    bytes = {1};
    EXPECT_EQ(korvelin::gdiplus::SaveToMemory(*b, CLSID_PngCodec, nullptr, bytes), WrongState);
    EXPECT_TRUE(bytes.empty());
    b->UnlockBits(&data);
}
