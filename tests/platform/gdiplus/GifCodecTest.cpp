/*
 * Builds small GIF files in memory, decodes them through a stream and checks frame counts,
 * properties and single pixels. Most tests share one three-frame animation whose frames overlap,
 * so a pixel's colour shows whether the earlier frames were composed and cleared correctly.
 * Selecting a frame changes what the bitmap's pixels read as, so the order of selections within a
 * test matters. The last test goes the other way, saving bitmaps as GIF and decoding the result
 * again to compare it with its source.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace Gdiplus;
using testsupport::ARGB;
using testsupport::Bytes;
using testsupport::GifFrame;
using testsupport::Hex;

namespace {

constexpr ARGB kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;

// Makes a frame of one solid palette index: 0 is red, 1 green, 2 blue and 3 black. A transparent
// value of -1 means that no index is transparent.
GifFrame frame(int left, int top, int width, int height, BYTE index, int delay, int disposal, int transparent = -1)
{
    GifFrame f;
    f.left = left;
    f.top = top;
    f.width = width;
    f.height = height;
    f.palette = {kRed, kGreen, kBlue, 0xFF000000};
    f.indices.assign(static_cast<size_t>(width) * height, index);
    f.delay = delay;
    f.disposal = disposal;
    f.transparent = transparent;
    return f;
}

// Three frames on an 8 x 6 screen: red everywhere; a green patch with one transparent pixel,
// cleared to the background afterwards; a blue square.
Bytes animation()
{
    // Covers x 2 to 4 and y 1 to 2. Index 3 is its transparent one and disposal 2 clears the patch
    // before the next frame is drawn.
    GifFrame second = frame(2, 1, 3, 2, 1, 20, 2, 3);
    // Index 0 of the patch is its top left pixel, which is (2, 1) on the screen.
    second.indices[0] = 3;  // transparent: the red below shows
    // The blue square covers x 4 to 5 and y 3 to 4, clear of the green patch, so each can be
    // probed separately. The last argument is the loop count the test reads back.
    return testsupport::MakeGif(8, 6, {frame(0, 0, 8, 6, 0, 10, 1), second, frame(4, 3, 2, 2, 2, 0, 0)}, 0);
}

std::unique_ptr<Bitmap> decode(const Bytes& bytes)
{
    // The caller's reference is dropped before any other frame is selected, so later frames must
    // not depend on it.
    IStream* s = testsupport::StreamOf(bytes);
    auto b = std::make_unique<Bitmap>(s);
    s->Release();
    return b;
}

}  // namespace

TEST(GifCodec, FramesInTheTimeDimensionWithDelaysAndLoopCount)
{
    auto b = decode(animation());
    ASSERT_EQ(b->GetLastStatus(), Ok);
    EXPECT_EQ(b->GetPixelFormat(), PixelFormat32bppARGB);
    ASSERT_EQ(b->GetFrameDimensionsCount(), 1u);
    GUID dimension;
    ASSERT_EQ(b->GetFrameDimensionsList(&dimension, 1), Ok);
    EXPECT_EQ(dimension, FrameDimensionTime);
    EXPECT_EQ(b->GetFrameCount(&FrameDimensionTime), 3u);
    // Asking about a dimension the file lacks returns 0 and sets an error status, so a count of 0
    // alone does not tell the whole story.
    EXPECT_EQ(b->GetFrameCount(&FrameDimensionPage), 0u);
    EXPECT_EQ(b->GetLastStatus(), InvalidParameter);

    UINT size = b->GetPropertyItemSize(PropertyTagFrameDelay);
    // The values are stored in the same buffer as the PropertyItem, so the size covers the header
    // and one LONG per frame.
    ASSERT_EQ(size, sizeof(PropertyItem) + 3 * sizeof(LONG));
    std::vector<BYTE> buffer(size);
    auto* item = reinterpret_cast<PropertyItem*>(buffer.data());
    ASSERT_EQ(b->GetPropertyItem(PropertyTagFrameDelay, size, item), Ok);
    EXPECT_EQ(item->type, PropertyTagTypeLong);
    EXPECT_EQ(item->length, 3 * sizeof(LONG));
    const LONG* delays = static_cast<const LONG*>(item->value);
    EXPECT_EQ(delays[0], 10);
    EXPECT_EQ(delays[1], 20);
    EXPECT_EQ(delays[2], 0);
    // A buffer even one byte too small is refused.
    EXPECT_EQ(b->GetPropertyItem(PropertyTagFrameDelay, size - 1, item), InvalidParameter);

    size = b->GetPropertyItemSize(PropertyTagLoopCount);
    ASSERT_EQ(size, sizeof(PropertyItem) + sizeof(SHORT));
    buffer.resize(size);
    item = reinterpret_cast<PropertyItem*>(buffer.data());
    ASSERT_EQ(b->GetPropertyItem(PropertyTagLoopCount, size, item), Ok);
    EXPECT_EQ(item->type, PropertyTagTypeShort);
    EXPECT_EQ(*static_cast<const SHORT*>(item->value), 0);

    // A file without the loop extension has no loop count.
    auto still = decode(testsupport::MakeGif(2, 2, {frame(0, 0, 2, 2, 0, 0, 0)}));
    // An absent property has size 0, and the status tells it apart from one that is present.
    EXPECT_EQ(still->GetPropertyItemSize(PropertyTagLoopCount), 0u);
    EXPECT_EQ(still->GetLastStatus(), PropertyNotFound);
    EXPECT_EQ(still->GetFrameCount(&FrameDimensionTime), 1u);
}

TEST(GifCodec, FramesAreComposedAsTheirDisposalSays)
{
    auto b = decode(animation());
    ASSERT_EQ(b->GetLastStatus(), Ok);
    EXPECT_EQ(testsupport::PixelAt(*b, 3, 2), kRed);

    ASSERT_EQ(b->SelectActiveFrame(&FrameDimensionTime, 1), Ok);
    EXPECT_EQ(testsupport::PixelAt(*b, 3, 2), kGreen);
    EXPECT_EQ(testsupport::PixelAt(*b, 2, 1), kRed);  // the transparent pixel
    EXPECT_EQ(testsupport::PixelAt(*b, 0, 0), kRed);

    ASSERT_EQ(b->SelectActiveFrame(&FrameDimensionTime, 2), Ok);
    // Cleared means fully transparent, not the red that was there before the patch was drawn.
    EXPECT_EQ(testsupport::PixelAt(*b, 3, 2), 0u);  // the green patch went back to the background
    EXPECT_EQ(testsupport::PixelAt(*b, 0, 0), kRed);
    EXPECT_EQ(testsupport::PixelAt(*b, 5, 4), kBlue);

    // Stepping back starts again from the first frame.
    ASSERT_EQ(b->SelectActiveFrame(&FrameDimensionTime, 1), Ok);
    EXPECT_EQ(testsupport::PixelAt(*b, 3, 2), kGreen);
    // The blue square of frame 2 must be gone again. Drawing frame 1 over the current picture
    // would have left it.
    EXPECT_EQ(testsupport::PixelAt(*b, 5, 4), kRed);
    // Valid indices are 0 to 2. Both refused selections leave frame 1 active, as the last check on
    // the original shows.
    EXPECT_EQ(b->SelectActiveFrame(&FrameDimensionTime, 3), InvalidParameter);
    EXPECT_EQ(b->SelectActiveFrame(&FrameDimensionPage, 0), InvalidParameter);

    // A clone keeps the frames and the active one.
    std::unique_ptr<Image> copy(b->Clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetFrameCount(&FrameDimensionTime), 3u);
    ASSERT_EQ(copy->SelectActiveFrame(&FrameDimensionTime, 2), Ok);
    EXPECT_EQ(testsupport::PixelAt(*static_cast<Bitmap*>(copy.get()), 5, 4), kBlue);
    // Moving the clone to frame 2 has not moved the original, which still shows frame 1.
    EXPECT_EQ(testsupport::PixelAt(*b, 5, 4), kRed);
}

TEST(GifCodec, InterlacedRowsLandInPlace)
{
    GifFrame f = frame(0, 0, 3, 11, 0, 0, 0);
    // Indices are given from top to bottom. An interlaced GIF stores 11 rows in the order 0, 8, 4,
    // 2, 6, 10, 1, 3, 5, 7, 9, so a decoder that kept file order would show blue from row 8 in row
    // 1, where green belongs.
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 3; ++x)
            f.indices[static_cast<size_t>(y) * 3 + x] = static_cast<BYTE>(y % 3);
    f.interlaced = true;
    auto b = decode(testsupport::MakeGif(3, 11, {f}));
    ASSERT_EQ(b->GetLastStatus(), Ok);
    const ARGB colours[] = {kRed, kGreen, kBlue};
    for (int y = 0; y < 11; ++y)
        EXPECT_EQ(testsupport::PixelAt(*b, 1, y), colours[y % 3]) << y;
}

TEST(GifCodec, ReencodesTheActiveFrameWithItsTransparency)
{
    auto b = decode(animation());
    // In this frame the cleared patch is transparent beside red and blue, so the saved file needs
    // a transparent palette entry as well as its colours.
    ASSERT_EQ(b->SelectActiveFrame(&FrameDimensionTime, 2), Ok);
    IStream* s = nullptr;
    CreateStreamOnHGlobal(nullptr, TRUE, &s);
    ASSERT_EQ(b->Save(s, &CLSID_GifCodec), Ok);
    Bytes saved = testsupport::BytesOf(s);
    s->Release();
    // Transparency needs the 89a version of the format, since 87a has no way to mark a transparent
    // index.
    ASSERT_EQ(std::string(saved.begin(), saved.begin() + 6), "GIF89a");
    auto again = decode(saved);
    ASSERT_EQ(again->GetLastStatus(), Ok);
    // Saving writes the active frame alone, not the animation.
    EXPECT_EQ(again->GetFrameCount(&FrameDimensionTime), 1u);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(Hex(testsupport::PixelAt(*again, x, y)), Hex(testsupport::PixelAt(*b, x, y))) << x << "," << y;

    // More colours than a palette holds are quantised, close to the original.
    Bitmap many(64, 64, PixelFormat24bppRGB);
    // Red and green each take 64 values in steps of 4, so all 4096 pixels differ in colour.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            many.SetPixel(x, y, Color(static_cast<BYTE>(x * 4), static_cast<BYTE>(y * 4), 128));
    CreateStreamOnHGlobal(nullptr, TRUE, &s);
    ASSERT_EQ(many.Save(s, &CLSID_GifCodec), Ok);
    auto quantised = decode(testsupport::BytesOf(s));
    s->Release();
    ASSERT_EQ(quantised->GetLastStatus(), Ok);
    // 4096 colours in 255 entries: each pixel within a palette cell, and small errors on average.
    long total = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            ARGB q = testsupport::PixelAt(*quantised, x, y), o = testsupport::PixelAt(many, x, y);
            ASSERT_TRUE(testsupport::Near(q, o, 40)) << x << "," << y << " " << Hex(q) << " " << Hex(o);
            // Shifts 0, 8 and 16 cover blue, green and red, leaving alpha out of the sum.
            for (int shift = 0; shift < 24; shift += 8)
                total += std::abs(static_cast<int>((q >> shift) & 0xFF) - static_cast<int>((o >> shift) & 0xFF));
        }
    // The sum is divided by 64 * 64 * 3 = 12288 channel values. The limit of 40 above still allows
    // a visibly poor picture, and this average rules that out.
    EXPECT_LT(total / (64.0 * 64 * 3), 8.0);
}
