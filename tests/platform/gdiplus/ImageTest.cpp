/*
 * Checks how images are opened, identified, saved, turned, shrunk and cloned, both through the
 * classes and through the flat DllExports calls. Most inputs are real files: a test writes one to
 * a temporary path, loads it and removes it at the end, while the fixtures come from the test data
 * folder. Where pixels have to be traced, sixColours paints the source and six gives the colour
 * expected for the same source coordinates. The tests share no state, so they can run in any
 * order.
 */
#include "TestData.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>

using namespace Gdiplus;
using testsupport::ARGB;
using testsupport::Bytes;
using testsupport::Hex;

namespace {

// Each char becomes one wchar_t with no decoding, so the path has to be plain ASCII.
std::wstring widePath(const std::string& path) { return std::wstring(path.begin(), path.end()); }

// A 3 x 2 bitmap with a different colour in each pixel.
std::unique_ptr<Bitmap> sixColours(PixelFormat format = PixelFormat32bppARGB)
{
    // The colours are opaque, so they read back the same from a format without alpha.
    auto b = std::make_unique<Bitmap>(3, 2, format);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            b->SetPixel(x, y, Color(0xFF000000u | static_cast<ARGB>(0x10 * (y * 3 + x + 1))));
    return b;
}

// Repeats the formula in sixColours, so the two have to change together. Pixel (2, 1) gives 0x10 *
// (3 + 2 + 1), that is 0xFF000060.
ARGB six(int x, int y) { return 0xFF000000u | static_cast<ARGB>(0x10 * (y * 3 + x + 1)); }

}  // namespace

TEST(Image, FilesThatCannotBeOpenedOrRead)
{
    Bitmap missing(L"/nonexistent/folder/picture.png");
    EXPECT_EQ(missing.GetLastStatus(), FileNotFound);
    // A failed load still leaves an object that can be asked: its size is zero and reading a pixel
    // is refused.
    EXPECT_EQ(missing.GetWidth(), 0u);
    Color c;
    EXPECT_EQ(missing.GetPixel(0, 0, &c), InvalidParameter);

    std::string text = testsupport::TempPath("note.png");
    // Plain text under a .png name: the contents, not the extension, have to decide the result.
    testsupport::WriteFileBytes(text, Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
    Bitmap notImage(widePath(text).c_str());
    EXPECT_EQ(notImage.GetLastStatus(), UnknownImageFormat);
    std::remove(text.c_str());

    // A directory exists but holds no image; which error comes back is left open.
    Bitmap directory(L"/tmp");
    EXPECT_NE(directory.GetLastStatus(), Ok);
}

TEST(Image, FactoriesGiveBitmapsAndTheFlatCallsWork)
{
    std::string path = testsupport::TempPath("flat.png");
    testsupport::WriteFileBytes(path, testsupport::MakePng(4, 3, PNG_COLOR_TYPE_RGB, 8, [](int, int) { return 0xFF102030u; }));
    std::unique_ptr<Image> image(Image::FromFile(widePath(path).c_str()));
    ASSERT_EQ(image->GetLastStatus(), Ok);
    ASSERT_NE(dynamic_cast<Bitmap*>(image.get()), nullptr);  // safe to use as a bitmap
    EXPECT_EQ(image->GetType(), ImageTypeBitmap);

    // The flat call hands back an object that is given up through GdipDisposeImage, unlike the one
    // from FromFile, which the unique_ptr deletes.
    GpBitmap* flat = nullptr;
    ASSERT_EQ(DllExports::GdipCreateBitmapFromFile(widePath(path).c_str(), &flat), Ok);
    EXPECT_EQ(flat->GetWidth(), 4u);
    UINT count = 0;
    EXPECT_EQ(DllExports::GdipImageGetFrameDimensionsCount(flat, &count), Ok);
    EXPECT_EQ(count, 1u);
    GUID dimension;
    // The array length passed here matches the count of one checked just above.
    EXPECT_EQ(DllExports::GdipImageGetFrameDimensionsList(flat, &dimension, 1), Ok);
    EXPECT_EQ(dimension, FrameDimensionPage);
    EXPECT_EQ(DllExports::GdipImageGetFrameCount(flat, &FrameDimensionPage, &count), Ok);
    EXPECT_EQ(count, 1u);
    UINT size = 0;
    EXPECT_EQ(DllExports::GdipGetPropertyItemSize(flat, PropertyTagFrameDelay, &size), PropertyNotFound);
    EXPECT_EQ(DllExports::GdipDisposeImage(flat), Ok);
    std::remove(path.c_str());

    // Starts as a non-null dummy, so the check for nullptr proves that the failing call cleared
    // it.
    GpBitmap* none = reinterpret_cast<GpBitmap*>(1);
    EXPECT_EQ(DllExports::GdipCreateBitmapFromFile(L"/nonexistent.png", &none), FileNotFound);
    EXPECT_EQ(none, nullptr);
}

TEST(Image, SavingNeedsAKnownEncoderAndAWritablePlace)
{
    auto b = sixColours();
    CLSID unknown = GUID_NULL;
    // The folder itself is there, so the failure comes from the encoder id; the next call turns
    // this round, with a known encoder and a missing folder.
    EXPECT_EQ(b->Save(L"/tmp/never-written.png", &unknown), UnknownImageFormat);
    EXPECT_EQ(b->Save(L"/nonexistent/folder/out.png", &CLSID_PngCodec), FileNotFound);
    // The cast picks the stream overload; a bare nullptr would fit the file name overload as well.
    EXPECT_EQ(b->Save(static_cast<IStream*>(nullptr), &CLSID_PngCodec), InvalidParameter);
}

TEST(Image, RotateAndFlipMoveEveryPixel)
{
    // Where pixel (x, y) of the 3 x 2 source ends up, for each turn and flip.
    struct Case {
        RotateFlipType type;
        int width;
        std::function<std::pair<int, int>(int, int)> to;
    };
    // These are the eight distinct orientations; the remaining RotateFlipType names are aliases of
    // them. The turn comes first, then the flip: Rotate90FlipNone sends (2, 1) to (0, 2), and
    // flipping that across a width of 2 gives (1, 2), which is the (y, x) of Rotate90FlipX.
    const Case cases[] = {
        {RotateNoneFlipNone, 3, [](int x, int y) { return std::make_pair(x, y); }},
        {Rotate90FlipNone, 2, [](int x, int y) { return std::make_pair(1 - y, x); }},
        {Rotate180FlipNone, 3, [](int x, int y) { return std::make_pair(2 - x, 1 - y); }},
        {Rotate270FlipNone, 2, [](int x, int y) { return std::make_pair(y, 2 - x); }},
        {RotateNoneFlipX, 3, [](int x, int y) { return std::make_pair(2 - x, y); }},
        {RotateNoneFlipY, 3, [](int x, int y) { return std::make_pair(x, 1 - y); }},
        {Rotate90FlipX, 2, [](int x, int y) { return std::make_pair(y, x); }},
        {Rotate270FlipX, 2, [](int x, int y) { return std::make_pair(1 - y, 2 - x); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto b = sixColours(PixelFormat24bppRGB);
        ASSERT_EQ(b->RotateFlip(c.type), Ok);
        EXPECT_EQ(b->GetWidth(), static_cast<UINT>(c.width));
        EXPECT_EQ(b->GetPixelFormat(), PixelFormat24bppRGB);
        // The loops run over the source, so their bounds stay 3 x 2 even when the result is 2 x 3.
        // Six sources go to six different places, so no pixel of the result is left unchecked.
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                auto [tx, ty] = c.to(x, y);
                ASSERT_EQ(Hex(testsupport::PixelAt(*b, tx, ty)), Hex(six(x, y))) << x << "," << y;
            }
    }
}

TEST(Image, ThumbnailsAreScaledCopies)
{
    Bitmap big(40, 20, PixelFormat24bppRGB);
    {
        // The Graphics lives in its own block so that it is gone, and its drawing finished, before
        // the thumbnail is taken.
        Graphics g(&big);
        SolidBrush red(Color(255, 255, 0, 0)), blue(Color(255, 0, 0, 255));
        g.FillRectangle(&red, 0, 0, 20, 20);
        g.FillRectangle(&blue, 20, 0, 20, 20);
    }
    std::unique_ptr<Image> thumb(big.GetThumbnailImage(8, 8));
    ASSERT_NE(thumb, nullptr);
    auto* t = static_cast<Bitmap*>(thumb.get());
    EXPECT_EQ(t->GetWidth(), 8u);
    EXPECT_EQ(t->GetHeight(), 8u);
    // The colours meet at x = 20 of 40, which is x = 4 of 8. Columns 1 and 6 lie far enough from
    // that edge for smoothing not to mix the two.
    EXPECT_EQ(testsupport::PixelAt(*t, 1, 4), 0xFFFF0000u);
    EXPECT_EQ(testsupport::PixelAt(*t, 6, 7), 0xFF0000FFu);

    // Zero for both sizes asks for the default size, which here keeps the 2:1 shape of the source.
    std::unique_ptr<Image> standard(big.GetThumbnailImage(0, 0));
    ASSERT_NE(standard, nullptr);
    EXPECT_EQ(standard->GetWidth(), 120u);
    EXPECT_EQ(standard->GetHeight(), 60u);

    // A callback that returns TRUE cancels the work: no image comes back, and the reason is kept
    // in the source's status.
    EXPECT_EQ(big.GetThumbnailImage(8, 8, [](VOID*) { return TRUE; }, nullptr), nullptr);
    EXPECT_EQ(big.GetLastStatus(), Aborted);
}

TEST(Image, PlainImagesCloneAsImages)
{
    std::string path = testsupport::TempPath("plain.png");
    // The left column is fully transparent and the right one half transparent, so the file really
    // has alpha to report.
    testsupport::WriteFileBytes(path, testsupport::MakePng(2, 2, PNG_COLOR_TYPE_RGBA, 8, [](int x, int) { return x ? 0x80FFFFFFu : 0u; }));
    Image plain(widePath(path).c_str());
    ASSERT_EQ(plain.GetLastStatus(), Ok);
    EXPECT_TRUE(plain.GetFlags() & ImageFlagsHasAlpha);
    std::unique_ptr<Image> copy(plain.Clone());
    ASSERT_NE(copy, nullptr);
    // A clone of a plain Image is not a Bitmap, whereas FromFile gives an object that is one.
    EXPECT_EQ(dynamic_cast<Bitmap*>(copy.get()), nullptr);
    EXPECT_EQ(copy->GetWidth(), 2u);
    GUID raw;
    copy->GetRawFormat(&raw);
    EXPECT_EQ(raw, ImageFormatPNG);
    std::remove(path.c_str());
}

TEST(Image, FixtureFilesDecode)
{
    // The small files kept with the tests (also the fuzzer's seeds).
    struct Fixture {
        const char* name;
        UINT width, height, frames;
        PixelFormat format;
    };
    // The format is the one the decoded bitmap reports, not the one in the file: palette and grey
    // files come out as 24 or 32 bits per pixel. Only the animation has more than one frame.
    const Fixture fixtures[] = {
        {"rgba.png", 6, 5, 1, PixelFormat32bppARGB},      {"interlaced.png", 9, 9, 1, PixelFormat24bppRGB},
        {"palette.png", 6, 5, 1, PixelFormat32bppARGB},   {"colour.jpg", 16, 16, 1, PixelFormat24bppRGB},
        {"grey.jpg", 9, 7, 1, PixelFormat24bppRGB},       {"animated.gif", 6, 5, 3, PixelFormat32bppARGB},
        {"rgb24.bmp", 5, 3, 1, PixelFormat24bppRGB},      {"palette8.bmp", 5, 3, 1, PixelFormat24bppRGB},
        {"core4.bmp", 5, 3, 1, PixelFormat24bppRGB},      {"v5alpha.bmp", 5, 3, 1, PixelFormat32bppARGB},
        {"rgb565.bmp", 5, 3, 1, PixelFormat16bppRGB565},
    };
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.name);
        std::wstring path = testdata::local(std::string("images/") + f.name).wstring();
        Bitmap b(path.c_str());
        ASSERT_EQ(b.GetLastStatus(), Ok);
        EXPECT_EQ(b.GetWidth(), f.width);
        EXPECT_EQ(b.GetHeight(), f.height);
        EXPECT_EQ(b.GetPixelFormat(), f.format);
        // The dimension is asked from the image and passed back, so the same code serves
        // animations and single pictures.
        GUID dimension;
        ASSERT_EQ(b.GetFrameDimensionsList(&dimension, 1), Ok);
        EXPECT_EQ(b.GetFrameCount(&dimension), f.frames);
    }
}

TEST(Image, WindowsPathsFindFilesWithoutRegardToCase)
{
    std::string dir = testsupport::TempPath("Folder");
    std::filesystem::create_directories(dir);
    testsupport::WriteFileBytes(dir + "/Picture.PNG", testsupport::MakePng(3, 2, PNG_COLOR_TYPE_RGB, 8, [](int, int) { return 0xFF112233u; }));
    // Backslashes, and a name that differs in case from the one on disk.
    std::string windows = dir + "\\picture.png";
    Bitmap b(widePath(windows).c_str());
    ASSERT_EQ(b.GetLastStatus(), Ok);
    EXPECT_EQ(b.GetWidth(), 3u);
    // Saving into the same folder under another spelling of its name.
    std::string upper = dir;
    // The last match is replaced, so a parent folder that happens to contain the same word keeps
    // its spelling.
    upper.replace(upper.rfind("Folder"), 6, "FOLDER");
    ASSERT_EQ(b.Save(widePath(upper + "\\copy.bmp").c_str(), &CLSID_BmpCodec), Ok);
    // Looks under the original spelling: a second folder created as FOLDER would leave this one
    // without the copy.
    EXPECT_TRUE(std::filesystem::exists(dir + "/copy.bmp"));
    std::filesystem::remove_all(dir);
}
