// Pictures encoded and decoded while memory runs out: every allocation of the layer's own code
// refused in turn (the codec libraries' own memory is theirs). The call says OutOfMemory, or
// succeeds with the bytes and pixels it gives with memory, and leaves nothing behind (the leak
// check at the program's end).
#include "TestSupport.h"
#include "gdiplus/SaveToMemory.h"
#include "support/FailingLibraryMalloc.h"
#include "support/FailingNew.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

using namespace Gdiplus;
using testsupport::Bytes;

namespace {

std::vector<ARGB> PixelsOf(Bitmap& bitmap)
{
    std::vector<ARGB> pixels;
    for (UINT y = 0; y < bitmap.GetHeight(); ++y)
        for (UINT x = 0; x < bitmap.GetWidth(); ++x)
            pixels.push_back(testsupport::PixelAt(bitmap, int(x), int(y)));
    return pixels;
}

TEST(CodecMemory, EncodingsAndDecodingsThatRunOutOfMemorySaySo)
{
    Bitmap source(40, 24, PixelFormat32bppARGB);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 40; ++x)
            source.SetPixel(x, y, Color(0xFF000000u | ARGB(x * 6) << 16 | ARGB(y * 10) << 8 | ARGB((x + y) & 0xFF)));
    for (const CLSID* codec : {&CLSID_PngCodec, &CLSID_JpegCodec}) {
        SCOPED_TRACE(codec == &CLSID_PngCodec ? "PNG" : "JPEG");
        Bytes expected;
        ASSERT_EQ(Ok, korvelin::gdiplus::SaveToMemory(source, *codec, nullptr, expected));
        const testsupport::AllocationSweep encodings = testsupport::SweepAllocationFailures([&](uint64_t n) {
            Bytes bytes = {1};
            Status status;
            bool refused;
            std::string stack;
            {
                const testsupport::FailNthAllocation fail(n);
                try {
                    status = korvelin::gdiplus::SaveToMemory(source, *codec, nullptr, bytes);
                } catch (const std::bad_alloc&) {
                    status = Aborted;  // a status interface throws nothing
                }
                refused = fail.Refused() > 0;
                if (refused)
                    stack = fail.RefusedStack();
            }
            SCOPED_TRACE(testing::Message() << "allocation " << n << " refused at\n" << stack);
            if (status == Ok) {
                EXPECT_TRUE(bytes == expected) << "allocation " << n;
            } else {
                EXPECT_EQ(OutOfMemory, status) << "allocation " << n;
                EXPECT_TRUE(bytes.empty()) << "allocation " << n;
            }
            return refused;
        });
        EXPECT_GT(encodings.failedRuns, 0u);

        IStream* stream = testsupport::StreamOf(expected);
        const std::vector<ARGB> pixels = PixelsOf(*std::make_unique<Bitmap>(stream));
        const testsupport::AllocationSweep decodings = testsupport::SweepAllocationFailures([&](uint64_t n) {
            std::unique_ptr<Bitmap> decoded;
            std::string stack;
            bool refused;
            Status status;
            {
                const testsupport::FailNthAllocation fail(n);
                LARGE_INTEGER start = {};
                stream->Seek(start, STREAM_SEEK_SET, nullptr);
                try {
                    decoded = std::make_unique<Bitmap>(stream);
                    status = decoded->GetLastStatus();
                } catch (const std::bad_alloc&) {
                    status = OutOfMemory;  // the bitmap object itself, as `new Bitmap` throws
                }
                refused = fail.Refused() > 0;
                if (refused)
                    stack = fail.RefusedStack();
            }
            SCOPED_TRACE(testing::Message() << "allocation " << n << " refused at\n" << stack);
            if (status == Ok)
                EXPECT_TRUE(PixelsOf(*decoded) == pixels) << "allocation " << n;
            else
                EXPECT_EQ(OutOfMemory, status) << "allocation " << n;
            return refused;
        });
        stream->Release();
        EXPECT_GT(decodings.failedRuns, 0u);
    }
}

// Saving to a file while memory runs out: every allocation refused in turn, the finding of the
// file's place among them (a name matched without regard to case in its folder). The save says
// OutOfMemory and leaves no file, or writes the very bytes; it throws nothing.
TEST(CodecMemory, SavingToAFileThatRunsOutOfMemorySaysSo)
{
    Bitmap source(8, 6, PixelFormat32bppARGB);
    Bytes expected;
    ASSERT_EQ(Ok, korvelin::gdiplus::SaveToMemory(source, CLSID_PngCodec, nullptr, expected));
    const std::string path = testsupport::TempPath("Saved.png");
    const std::wstring widePath(path.begin(), path.end());
    size_t outOfMemory = 0;
    const testsupport::AllocationSweep saves = testsupport::SweepAllocationFailures([&](uint64_t n) {
        std::remove(path.c_str());
        Status status = Ok;
        bool refused = false;
        std::string stack;
        {
            const testsupport::FailNthAllocation fail(n);
            try {
                status = source.Save(widePath.c_str(), &CLSID_PngCodec);
            } catch (const std::bad_alloc&) {
                status = Aborted;  // a status interface throws nothing
            }
            refused = fail.Refused() > 0;
            if (refused)
                stack = fail.RefusedStack();
        }
        SCOPED_TRACE(testing::Message() << "allocation " << n << " refused at\n" << stack);
        if (status == Ok) {
            EXPECT_TRUE(testsupport::ReadFileBytes(path) == expected) << "allocation " << n;
        } else {
            ++outOfMemory;
            EXPECT_EQ(OutOfMemory, status) << "allocation " << n;
            EXPECT_FALSE(std::filesystem::exists(path)) << "allocation " << n;
        }
        return refused;
    });
    std::remove(path.c_str());
    EXPECT_GT(saves.failedRuns, 0u);
    EXPECT_GT(outOfMemory, 0u);
}

// The codec libraries' own memory running out (each allocation that libpng and the zlib under
// it, libjpeg or giflib make refused in turn) is not a picture that does not decode or cannot be
// encoded: the call says OutOfMemory, or succeeds with the bytes and pixels it gives with memory.
TEST(CodecMemory, TheCodecLibrariesRunningOutOfMemorySaySo)
{
    Bitmap source(40, 24, PixelFormat32bppARGB);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 40; ++x)
            source.SetPixel(x, y, Color(0xFF000000u | ARGB(x * 6) << 16 | ARGB(y * 10) << 8 | ARGB((x * y) & 0xFF)));
    const struct {
        const char* name;
        const CLSID* codec;
        std::vector<std::string> libraries;
    } codecs[] = {
        {"PNG", &CLSID_PngCodec, {"libpng16.so", "libz.so"}},
        {"JPEG", &CLSID_JpegCodec, {"libjpeg.so"}},
        {"GIF", &CLSID_GifCodec, {"libgif.so"}},
    };
    for (const auto& c : codecs) {
        SCOPED_TRACE(c.name);
        Bytes expected;
        ASSERT_EQ(Ok, korvelin::gdiplus::SaveToMemory(source, *c.codec, nullptr, expected));
        const auto encodings = testsupport::SweepAllocationFailures([&](uint64_t n) {
            Bytes bytes = {1};
            Status status;
            uint64_t refused = 0;
            {
                const testsupport::FailNthLibraryAllocation fail(c.libraries, n);
                status = korvelin::gdiplus::SaveToMemory(source, *c.codec, nullptr, bytes);
                refused = fail.Refused();
            }
            if (status == Ok) {
                EXPECT_TRUE(bytes == expected) << "allocation " << n;
            } else {
                EXPECT_EQ(OutOfMemory, status) << "allocation " << n;
                EXPECT_TRUE(bytes.empty()) << "allocation " << n;
            }
            return refused > 0;
        }, 100000, 1, 3);
        EXPECT_GT(encodings.failedRuns, 0u);

        IStream* stream = testsupport::StreamOf(expected);
        const std::vector<ARGB> pixels = PixelsOf(*std::make_unique<Bitmap>(stream));
        const auto decodings = testsupport::SweepAllocationFailures([&](uint64_t n) {
            std::unique_ptr<Bitmap> decoded;
            uint64_t refused = 0;
            {
                const testsupport::FailNthLibraryAllocation fail(c.libraries, n);
                LARGE_INTEGER start = {};
                stream->Seek(start, STREAM_SEEK_SET, nullptr);
                decoded = std::make_unique<Bitmap>(stream);
                refused = fail.Refused();
            }
            const Status status = decoded->GetLastStatus();
            if (status == Ok) {
                EXPECT_TRUE(PixelsOf(*decoded) == pixels) << "allocation " << n;
            } else {
                EXPECT_EQ(OutOfMemory, status) << "allocation " << n;
            }
            return refused > 0;
        }, 100000, 1, 3);
        stream->Release();
        EXPECT_GT(decodings.failedRuns, 0u);
    }
}

// A picture drawn while cairo's memory runs short for what the call makes of it (the picture's
// surface and the surface of its rectangle, cairo's first two allocations of the call; its pattern
// comes from a pool of freed ones when it can) says OutOfMemory instead of Ok with nothing drawn, and
// the graphics draws it when asked again. (A refusal deeper in cairo's compositing is swallowed by
// cairo itself: it draws nothing and says nothing.)
// A bitmap made while memory runs short (its content or its pixels) says OutOfMemory and holds
// nothing: its constructor throws nothing, every use of it fails, nothing is written for it, and
// the next bitmap is whole.
TEST(CodecMemory, ABitmapMemoryRanShortForSaysSoAndTheNextIsWhole)
{
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "korvelin-short-bitmap.png";
    std::filesystem::remove(file);
    uint64_t n = 1;
    for (;; ++n) {
        SCOPED_TRACE(testing::Message() << "allocation " << n);
        std::unique_ptr<Bitmap> bitmap;
        bool refused = false;
        bool thrown = false;
        {
            const testsupport::FailNthAllocation fail(n);
            try {
                bitmap = std::make_unique<Bitmap>(16, 8, PixelFormat32bppARGB);
            } catch (const std::bad_alloc&) {
                thrown = true;
            }
            refused = fail.Refused() > 0;
        }
        if (thrown) {
            EXPECT_EQ(1u, n) << "only the object's own allocation, the caller's, throws";
            continue;
        }
        if (!refused) {
            EXPECT_EQ(Ok, bitmap->GetLastStatus());
            EXPECT_EQ(16u, bitmap->GetWidth());
            break;
        }
        EXPECT_EQ(OutOfMemory, bitmap->GetLastStatus());
        EXPECT_EQ(0u, bitmap->GetWidth());
        EXPECT_NE(Ok, bitmap->Save(file.wstring().c_str(), &CLSID_PngCodec));
        EXPECT_FALSE(std::filesystem::exists(file));
        Color colour;
        EXPECT_NE(Ok, bitmap->GetPixel(0, 0, &colour));
        EXPECT_EQ(nullptr, bitmap->Clone());
        Graphics graphics(bitmap.get());
        EXPECT_NE(Ok, graphics.GetLastStatus());
        Bitmap next(16, 8, PixelFormat32bppARGB);
        EXPECT_EQ(Ok, next.SetPixel(3, 2, Color(0xFF102030u)));
        EXPECT_EQ(Ok, next.GetPixel(3, 2, &colour));
        EXPECT_EQ(0xFF102030u, colour.GetValue());
        if (n > 10)
            break;
    }
    EXPECT_GE(n, 3u) << "the object, its content and its pixels";
}

TEST(CodecMemory, ADrawImageThatCairosMemoryRanShortForSaysSo)
{
    constexpr int kSize = 8;
    std::vector<BYTE> red(kSize * kSize * 4);
    for (size_t i = 0; i < red.size(); i += 4) {
        red[i + 2] = 0xFF;
        red[i + 3] = 0xFF;
    }
    for (uint64_t n = 1; n <= 2; ++n) {
        SCOPED_TRACE(testing::Message() << "allocation " << n);
        Bitmap target(kSize, kSize, PixelFormat32bppARGB);
        Bitmap picture(kSize, kSize, kSize * 4, PixelFormat32bppRGB, red.data());
        Graphics graphics(&target);
        {
            const testsupport::FailNthLibraryAllocation fail({"libcairo.so"}, n);
            EXPECT_EQ(OutOfMemory, graphics.DrawImage(&picture, 0, 0, kSize, kSize));
            EXPECT_EQ(1u, fail.Refused());
        }
        EXPECT_EQ(0u, testsupport::PixelAt(target, kSize / 2, kSize / 2));
        EXPECT_EQ(Ok, graphics.DrawImage(&picture, 0, 0, kSize, kSize));
        EXPECT_EQ(0xFFFF0000u, testsupport::PixelAt(target, kSize / 2, kSize / 2));
    }
}

}  // namespace
