#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace Gdiplus;
using testsupport::Hex;

namespace {

// One pixel in each format, read back after a 32bppARGB value went in.
struct FormatCase {
    PixelFormat format;
    ARGB in;
    std::vector<BYTE> bytes;  // the pixel as stored
    ARGB out;                 // what reading it as 32bppARGB gives
};

std::vector<FormatCase> formatCases()
{
    return {
        {PixelFormat32bppARGB, 0x80FF4020, {0x20, 0x40, 0xFF, 0x80}, 0x80FF4020},
        {PixelFormat32bppPARGB, 0x80FF4020, {0x10, 0x20, 0x80, 0x80}, 0x80FF4020},
        {PixelFormat32bppRGB, 0x80FF4020, {0x20, 0x40, 0xFF, 0xFF}, 0xFFFF4020},
        {PixelFormat24bppRGB, 0x80FF4020, {0x20, 0x40, 0xFF}, 0xFFFF4020},
        // 5- and 6-bit channels widen by repeating their top bits.
        {PixelFormat16bppRGB565, 0xFFFF4020, {0x04, 0xFA}, 0xFFFF4121},
        {PixelFormat16bppRGB555, 0xFFFF4020, {0x04, 0x7D}, 0xFFFF4221},
        {PixelFormat16bppARGB1555, 0xFFFF4020, {0x04, 0xFD}, 0xFFFF4221},
        {PixelFormat16bppARGB1555, 0x40FF4020, {0x04, 0x7D}, 0x00FF4221},
    };
}

}  // namespace

TEST(LockBits, ConvertsBetweenEveryFormatAndBack)
{
    for (const FormatCase& c : formatCases()) {
        SCOPED_TRACE(Hex(c.format));
        // Written through a 32bppARGB lock into a bitmap of the format...
        Bitmap b(3, 2, c.format);
        ASSERT_EQ(b.GetLastStatus(), Ok);
        Rect r(1, 1, 1, 1);
        BitmapData d;
        ASSERT_EQ(b.LockBits(&r, ImageLockModeWrite, PixelFormat32bppARGB, &d), Ok);
        *static_cast<ARGB*>(d.Scan0) = c.in;
        ASSERT_EQ(b.UnlockBits(&d), Ok);

        // ...it is stored as the format says...
        ASSERT_EQ(b.LockBits(&r, ImageLockModeRead, c.format, &d), Ok);
        std::vector<BYTE> stored(static_cast<BYTE*>(d.Scan0), static_cast<BYTE*>(d.Scan0) + c.bytes.size());
        EXPECT_EQ(stored, c.bytes);
        b.UnlockBits(&d);

        // ...and reads back as 32bppARGB through the lock and through GetPixel.
        ASSERT_EQ(b.LockBits(&r, ImageLockModeRead, PixelFormat32bppARGB, &d), Ok);
        EXPECT_EQ(Hex(*static_cast<ARGB*>(d.Scan0)), Hex(c.out));
        b.UnlockBits(&d);
        EXPECT_EQ(Hex(testsupport::PixelAt(b, 1, 1)), Hex(c.out));
        EXPECT_EQ(testsupport::PixelAt(b, 0, 0) >> 24, IsAlphaPixelFormat(c.format) ? 0u : 0xFFu);
    }
}

TEST(LockBits, LayoutOfTheLockedData)
{
    Bitmap b(5, 3, PixelFormat24bppRGB);
    BitmapData d;
    ASSERT_EQ(b.LockBits(nullptr, ImageLockModeRead, PixelFormat24bppRGB, &d), Ok);
    EXPECT_EQ(d.Width, 5u);
    EXPECT_EQ(d.Height, 3u);
    EXPECT_EQ(d.Stride, 16);  // 15 bytes rounded up to four
    EXPECT_EQ(d.PixelFormat, PixelFormat24bppRGB);
    b.UnlockBits(&d);

    // A lock of part of the bitmap in its own format points into the bitmap: writes show at once.
    Bitmap a(4, 4, PixelFormat32bppARGB);
    Rect r(2, 1, 2, 2);
    ASSERT_EQ(a.LockBits(&r, ImageLockModeRead | ImageLockModeWrite, PixelFormat32bppARGB, &d), Ok);
    EXPECT_EQ(d.Stride, 16);
    static_cast<ARGB*>(d.Scan0)[1] = 0xFF112233;  // (3, 1)
    reinterpret_cast<ARGB*>(static_cast<BYTE*>(d.Scan0) + d.Stride)[0] = 0xFF445566;  // (2, 2)
    a.UnlockBits(&d);
    EXPECT_EQ(testsupport::PixelAt(a, 3, 1), 0xFF112233u);
    EXPECT_EQ(testsupport::PixelAt(a, 2, 2), 0xFF445566u);
    EXPECT_EQ(testsupport::PixelAt(a, 2, 1), 0u);
}

TEST(LockBits, ReadOnlyLocksDoNotWriteBackAndWriteOnlyLocksDo)
{
    Bitmap b(2, 2, PixelFormat24bppRGB);
    b.SetPixel(0, 0, Color(0xFF102030));
    BitmapData d;
    ASSERT_EQ(b.LockBits(nullptr, ImageLockModeRead, PixelFormat32bppARGB, &d), Ok);
    EXPECT_EQ(static_cast<ARGB*>(d.Scan0)[0], 0xFF102030u);
    static_cast<ARGB*>(d.Scan0)[0] = 0xFFFFFFFF;
    b.UnlockBits(&d);
    EXPECT_EQ(testsupport::PixelAt(b, 0, 0), 0xFF102030u);

    ASSERT_EQ(b.LockBits(nullptr, ImageLockModeWrite, PixelFormat32bppPARGB, &d), Ok);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            reinterpret_cast<ARGB*>(static_cast<BYTE*>(d.Scan0) + i * d.Stride)[j] = 0xFF0000FF;
    b.UnlockBits(&d);
    EXPECT_EQ(testsupport::PixelAt(b, 1, 1), 0xFF0000FFu);
}

TEST(LockBits, CallersBufferWithUserInputBuf)
{
    Bitmap b(3, 2, PixelFormat32bppARGB);
    b.SetPixel(2, 1, Color(0xFFABCDEF));
    std::vector<BYTE> mine(2 * 12, 0);
    BitmapData d;
    d.Scan0 = mine.data();
    d.Stride = 12;  // three 24-bit pixels, no padding asked
    ASSERT_EQ(b.LockBits(nullptr, ImageLockModeRead | ImageLockModeWrite | ImageLockModeUserInputBuf,
                         PixelFormat24bppRGB, &d), Ok);
    EXPECT_EQ(d.Scan0, mine.data());
    EXPECT_EQ(mine[12 + 6], 0xEF);
    EXPECT_EQ(mine[12 + 8], 0xAB);
    mine[0] = 0x7F;  // blue of (0, 0)
    ASSERT_EQ(b.UnlockBits(&d), Ok);
    EXPECT_EQ(testsupport::PixelAt(b, 0, 0), 0xFF00007Fu);

    BitmapData tooSmall;
    tooSmall.Scan0 = mine.data();
    tooSmall.Stride = 4;
    EXPECT_EQ(b.LockBits(nullptr, ImageLockModeRead | ImageLockModeUserInputBuf, PixelFormat24bppRGB, &tooSmall),
              InvalidParameter);
}

TEST(LockBits, Errors)
{
    Bitmap b(4, 4);
    BitmapData d, other;
    Rect outside(2, 2, 3, 1), empty(0, 0, 0, 1), negative(-1, 0, 1, 1);
    EXPECT_EQ(b.LockBits(&outside, ImageLockModeRead, PixelFormat32bppARGB, &d), InvalidParameter);
    EXPECT_EQ(b.LockBits(&empty, ImageLockModeRead, PixelFormat32bppARGB, &d), InvalidParameter);
    EXPECT_EQ(b.LockBits(&negative, ImageLockModeRead, PixelFormat32bppARGB, &d), InvalidParameter);
    EXPECT_EQ(b.LockBits(nullptr, ImageLockModeRead, PixelFormat8bppIndexed, &d), InvalidParameter);
    EXPECT_EQ(b.LockBits(nullptr, 0, PixelFormat32bppARGB, &d), InvalidParameter);
    EXPECT_EQ(b.UnlockBits(&d), WrongState);

    ASSERT_EQ(b.LockBits(nullptr, ImageLockModeRead, PixelFormat32bppARGB, &d), Ok);
    // One lock at a time, and a locked bitmap is not used otherwise.
    EXPECT_EQ(b.LockBits(nullptr, ImageLockModeRead, PixelFormat32bppARGB, &other), WrongState);
    Color c;
    EXPECT_EQ(b.GetPixel(0, 0, &c), WrongState);
    Graphics g(&b);
    EXPECT_EQ(g.GetLastStatus(), WrongState);
    EXPECT_EQ(b.Clone(), nullptr);
    EXPECT_EQ(b.UnlockBits(&d), Ok);
}

TEST(Bitmap, OverCallersMemoryWithAnyStride)
{
    // Bottom-up rows (negative stride), as a DIB keeps them; the bitmap reads and writes in place.
    std::vector<BYTE> memory(3 * 8, 0);
    BYTE* top = memory.data() + 2 * 8;
    Bitmap b(2, 3, -8, PixelFormat24bppRGB, top);
    ASSERT_EQ(b.GetLastStatus(), Ok);
    b.SetPixel(1, 0, Color(0xFF010203));
    EXPECT_EQ(top[3], 0x03);
    EXPECT_EQ(top[5], 0x01);
    memory[0] = 0xFF;  // blue of (0, 2), the last row
    EXPECT_EQ(testsupport::PixelAt(b, 0, 2), 0xFF0000FFu);

    // Drawing lands in the caller's memory by the time the graphics is flushed.
    {
        Graphics g(&b);
        SolidBrush red(Color(255, 255, 0, 0));
        g.FillRectangle(&red, 0, 1, 2, 1);
        g.Flush();
        EXPECT_EQ(memory[8 + 2], 0xFF);
        EXPECT_EQ(memory[8 + 0], 0x00);
    }

    std::vector<BYTE> small(4);
    Bitmap bad(2, 1, 4, PixelFormat24bppRGB, small.data());  // a row needs six bytes
    EXPECT_EQ(bad.GetLastStatus(), InvalidParameter);
}

TEST(Bitmap, FormatsAndSizesItRefuses)
{
    EXPECT_EQ(Bitmap(0, 5).GetLastStatus(), InvalidParameter);
    EXPECT_EQ(Bitmap(5, -1).GetLastStatus(), InvalidParameter);
    EXPECT_EQ(Bitmap(1 << 20, 1 << 20).GetLastStatus(), OutOfMemory);
    EXPECT_EQ(Bitmap(4, 4, PixelFormat8bppIndexed).GetLastStatus(), NotImplemented);
    EXPECT_EQ(Bitmap(4, 4, 0x12345).GetLastStatus(), InvalidParameter);
}

TEST(Bitmap, CloneOfAPartInAnotherFormat)
{
    Bitmap b(4, 4, PixelFormat32bppARGB);
    b.SetPixel(2, 3, Color(0x80FF0000));
    b.SetPixel(3, 3, Color(0xFF00FF00));
    std::unique_ptr<Bitmap> part(b.Clone(Rect(2, 2, 2, 2), PixelFormat24bppRGB));
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->GetWidth(), 2u);
    EXPECT_EQ(part->GetPixelFormat(), PixelFormat24bppRGB);
    EXPECT_EQ(testsupport::PixelAt(*part, 0, 1), 0xFFFF0000u);  // alpha dropped
    EXPECT_EQ(testsupport::PixelAt(*part, 1, 1), 0xFF00FF00u);

    std::unique_ptr<Bitmap> same(b.Clone(RectF(1.5f, 1.5f, 2.0f, 2.0f), PixelFormatDontCare));
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->GetWidth(), 3u);  // whole pixels covered
    EXPECT_EQ(same->GetPixelFormat(), PixelFormat32bppARGB);
    EXPECT_EQ(testsupport::PixelAt(*same, 1, 2), 0x80FF0000u);

    EXPECT_EQ(b.Clone(Rect(3, 3, 2, 2), PixelFormat32bppARGB), nullptr);
    EXPECT_EQ(b.GetLastStatus(), InvalidParameter);

    // A whole clone is independent.
    std::unique_ptr<Bitmap> whole(b.Clone());
    b.SetPixel(3, 3, Color(0));
    EXPECT_EQ(testsupport::PixelAt(*whole, 3, 3), 0xFF00FF00u);
}
