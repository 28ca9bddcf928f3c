// The real textures that model files bring along.
#include "TestData.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace Gdiplus;
using testsupport::ARGB;
using testsupport::Bytes;

namespace {

// Searches the whole shared tree for regular files whose extension matches exactly, dot and case
// included. A missing root gives an empty list, which the tests then reject with ASSERT_FALSE.
std::vector<std::filesystem::path> textures(const char* extension)
{
    std::vector<std::filesystem::path> found;
    std::filesystem::path root = testdata::shared("");
    if (!std::filesystem::exists(root))
        return found;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        if (e.is_regular_file() && e.path().extension() == extension)
            found.push_back(e.path());
    // Directory iteration has no fixed order; sorting makes runs visit the files alike.
    std::sort(found.begin(), found.end());
    return found;
}

// Uses EXPECT_EQ because the ASSERT macros need a function returning void. After a failed save the
// caller still gets whatever the stream holds, and the status check after load has to catch it.
Bytes save(Bitmap& b, const CLSID& encoder)
{
    IStream* s = nullptr;
    CreateStreamOnHGlobal(nullptr, TRUE, &s);
    EXPECT_EQ(b.Save(s, &encoder), Ok);
    Bytes out = testsupport::BytesOf(s);
    s->Release();
    return out;
}

std::unique_ptr<Bitmap> load(const Bytes& bytes)
{
    IStream* s = testsupport::StreamOf(bytes);
    auto b = std::make_unique<Bitmap>(s);
    s->Release();
    return b;
}

}  // namespace

TEST(SharedTextures, PngFilesDecodeAndReencodeExactly)
{
    KORVELIN_REQUIRE_SHARED(testdata::shared("vrml97/demo/textures"));
    auto files = textures(".png");
    ASSERT_FALSE(files.empty());
    for (const auto& path : files) {
        SCOPED_TRACE(path.string());
        Bytes original = testsupport::ReadFileBytes(path.string());
        int w = 0, h = 0;
        // The size is read straight from the header bytes, so the Bitmap's width and height are
        // checked against a source other than the decoder under test.
        ASSERT_TRUE(testsupport::PngSize(original, &w, &h));
        std::wstring wide = path.wstring();
        Bitmap b(wide.c_str());
        ASSERT_EQ(b.GetLastStatus(), Ok);
        EXPECT_EQ(b.GetWidth(), static_cast<UINT>(w));
        EXPECT_EQ(b.GetHeight(), static_cast<UINT>(h));
        auto again = load(save(b, CLSID_PngCodec));
        ASSERT_EQ(again->GetLastStatus(), Ok);
        BitmapData a, c;
        ASSERT_EQ(b.LockBits(nullptr, ImageLockModeRead, PixelFormat32bppARGB, &a), Ok);
        ASSERT_EQ(again->LockBits(nullptr, ImageLockModeRead, PixelFormat32bppARGB, &c), Ok);
        // Rows are compared one at a time over width * 4 bytes, because each lock has its own
        // stride and bytes beyond the pixels carry no meaning.
        for (int y = 0; y < h; ++y)
            ASSERT_EQ(std::memcmp(static_cast<BYTE*>(a.Scan0) + y * a.Stride, static_cast<BYTE*>(c.Scan0) + y * c.Stride,
                                  static_cast<size_t>(w) * 4), 0)
                << "row " << y;
        b.UnlockBits(&a);
        again->UnlockBits(&c);
    }
}

TEST(SharedTextures, JpegFilesDecodeLikeTheLibraryAndReencodeClosely)
{
    KORVELIN_REQUIRE_SHARED(testdata::shared("vrml97/demo/textures"));
    auto files = textures(".jpg");
    ASSERT_FALSE(files.empty());
    for (const auto& path : files) {
        SCOPED_TRACE(path.string());
        Bytes original = testsupport::ReadFileBytes(path.string());
        int w = 0, h = 0;
        // The reference pixels come from libjpeg without the Bitmap class. They are packed with no
        // row padding, so row y starts at y * w, unlike the locked data with its stride.
        std::vector<ARGB> direct = testsupport::DecodeJpegDirectly(original, &w, &h);
        auto b = load(original);
        ASSERT_EQ(b->GetLastStatus(), Ok);
        ASSERT_EQ(b->GetWidth(), static_cast<UINT>(w));
        ASSERT_EQ(b->GetHeight(), static_cast<UINT>(h));
        BitmapData d;
        ASSERT_EQ(b->LockBits(nullptr, ImageLockModeRead, PixelFormat32bppARGB, &d), Ok);
        for (int y = 0; y < h; ++y)
            ASSERT_EQ(std::memcmp(static_cast<BYTE*>(d.Scan0) + y * d.Stride, direct.data() + static_cast<size_t>(y) * w,
                                  static_cast<size_t>(w) * 4), 0)
                << "row " << y;
        b->UnlockBits(&d);

        // Re-encoded at the default quality: the mean error stays small.
        auto again = load(save(*b, CLSID_JpegCodec));
        ASSERT_EQ(again->GetLastStatus(), Ok);
        double error = 0;
        int samples = 0;
        // Every seventh pixel in both directions is enough for a mean and keeps the slow
        // single-pixel reads few.
        for (int y = 0; y < h; y += 7)
            for (int x = 0; x < w; x += 7, ++samples) {
                ARGB p = testsupport::PixelAt(*again, x, y), q = direct[static_cast<size_t>(y) * w + x];
                // Shifts 0, 8 and 16 cover blue, green and red; alpha is left out.
                for (int shift = 0; shift < 24; shift += 8)
                    error += std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF));
            }
        // The mean is taken per channel: a 64 x 64 image gives 10 * 10 samples and 300 channel
        // values, so the summed error must stay below 1800.
        EXPECT_LT(error / (samples * 3.0), 6.0);
    }
}
