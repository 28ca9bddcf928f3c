#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace Gdiplus;
using testsupport::ARGB;
using testsupport::Hex;
using testsupport::PixelAt;

namespace {

constexpr ARGB kWhite = 0xFFFFFFFF, kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kBlack = 0xFF000000;

// Pixels of `b` equal to `colour`, as a count.
int count(Bitmap& b, ARGB colour)
{
    int n = 0;
    for (UINT y = 0; y < b.GetHeight(); ++y)
        for (UINT x = 0; x < b.GetWidth(); ++x)
            n += PixelAt(b, static_cast<int>(x), static_cast<int>(y)) == colour;
    return n;
}

// True when exactly the pixels of `rect` have `colour`.
::testing::AssertionResult exactly(Bitmap& b, const Rect& rect, ARGB colour)
{
    for (UINT y = 0; y < b.GetHeight(); ++y)
        for (UINT x = 0; x < b.GetWidth(); ++x) {
            bool inside = rect.Contains(static_cast<INT>(x), static_cast<INT>(y));
            ARGB p = PixelAt(b, static_cast<int>(x), static_cast<int>(y));
            if ((p == colour) != inside)
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is " << Hex(p);
        }
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(Graphics, FillsWholePixelsInEverySmoothingMode)
{
    for (SmoothingMode mode : {SmoothingModeNone, SmoothingModeAntiAlias}) {
        Bitmap b(12, 10);
        Graphics g(&b);
        ASSERT_EQ(g.GetLastStatus(), Ok);
        g.Clear(Color(kWhite));
        g.SetSmoothingMode(mode);
        g.SetPixelOffsetMode(PixelOffsetModeHalf);
        SolidBrush red{Color(kRed)};
        ASSERT_EQ(g.FillRectangle(&red, 2, 3, 5, 4), Ok);
        EXPECT_TRUE(exactly(b, Rect(2, 3, 5, 4), kRed)) << mode;
    }
    // Aliased fills cover the same pixels whatever the offset mode.
    Bitmap b(12, 10);
    Graphics g(&b);
    SolidBrush red{Color(kRed)};
    g.FillRectangle(&red, 2, 3, 5, 4);
    EXPECT_TRUE(exactly(b, Rect(2, 3, 5, 4), kRed));
}

TEST(Graphics, OneDevicePixelLinesFollowThePixelOffsetMode)
{
    Bitmap b(10, 10);
    Graphics g(&b);
    g.SetSmoothingMode(SmoothingModeAntiAlias);
    Pen black{Color(kBlack), 1};
    // Pixel centres on whole coordinates: a line at y = 5 fills row 5 exactly (its flat start at
    // the centre of pixel 0 covers half of that pixel).
    g.DrawLine(&black, 0, 5, 10, 5);
    EXPECT_TRUE(exactly(b, Rect(1, 5, 9, 1), kBlack));
    EXPECT_TRUE(testsupport::Near(PixelAt(b, 0, 5), 0x80000000, 2)) << Hex(PixelAt(b, 0, 5));

    // Centres on halves: the same line straddles rows 4 and 5.
    g.Clear(Color(0));
    g.SetPixelOffsetMode(PixelOffsetModeHalf);
    g.DrawLine(&black, 0, 5, 10, 5);
    EXPECT_TRUE(testsupport::Near(PixelAt(b, 3, 4), 0x80000000, 2)) << Hex(PixelAt(b, 3, 4));
    EXPECT_TRUE(testsupport::Near(PixelAt(b, 3, 5), 0x80000000, 2)) << Hex(PixelAt(b, 3, 5));
}

TEST(Graphics, WorldTransformsComposeInTheAskedOrder)
{
    Bitmap b(40, 40);
    Graphics g(&b);
    SolidBrush red{Color(kRed)};

    // Prepend: the translation happens first, then the scale doubles it.
    g.ScaleTransform(2, 1);
    g.TranslateTransform(5, 0, MatrixOrderPrepend);
    g.FillRectangle(&red, 0, 0, 1, 1);
    EXPECT_TRUE(exactly(b, Rect(10, 0, 2, 1), kRed));

    // Append: scaled first, then moved.
    g.Clear(Color(0));
    g.ResetTransform();
    g.ScaleTransform(2, 1);
    g.TranslateTransform(5, 0, MatrixOrderAppend);
    g.FillRectangle(&red, 0, 0, 1, 1);
    EXPECT_TRUE(exactly(b, Rect(5, 0, 2, 1), kRed));

    Matrix m;
    g.GetTransform(&m);
    REAL e[6];
    m.GetElements(e);
    EXPECT_EQ(e[0], 2);
    EXPECT_EQ(e[4], 5);

    // A quarter turn clockwise about the origin, moved back into view.
    g.Clear(Color(0));
    g.ResetTransform();
    g.RotateTransform(90);
    g.TranslateTransform(20, 0, MatrixOrderAppend);
    g.FillRectangle(&red, 0, 0, 10, 4);  // lands at x 16..20, y 0..10
    EXPECT_TRUE(exactly(b, Rect(16, 0, 4, 10), kRed));

    Matrix shift(1, 0, 0, 1, 3, 4);
    g.SetTransform(&shift);
    EXPECT_EQ(DllExports::GdipTranslateWorldTransform(&g, 1, 1, MatrixOrderPrepend), Ok);
    g.GetTransform(&m);
    EXPECT_EQ(m.OffsetX(), 4);
    EXPECT_EQ(m.OffsetY(), 5);
    EXPECT_EQ(g.SetTransform(nullptr), InvalidParameter);
}

TEST(Graphics, ClippingWithRectanglesRegionsAndExclusions)
{
    Bitmap b(20, 20);
    Graphics g(&b);
    SolidBrush red{Color(kRed)};
    g.SetClip(Rect(2, 2, 10, 10));
    g.ExcludeClip(Rect(4, 4, 2, 2));
    g.FillRectangle(&red, 0, 0, 20, 20);
    EXPECT_EQ(count(b, kRed), 100 - 4);
    EXPECT_EQ(PixelAt(b, 4, 4), 0u);
    EXPECT_EQ(PixelAt(b, 2, 2), kRed);
    EXPECT_EQ(PixelAt(b, 12, 2), 0u);

    // The clip is kept in device pixels; asked for, it comes back in world coordinates.
    g.TranslateTransform(2, 2);
    RectF bounds;
    g.GetClipBounds(&bounds);
    EXPECT_TRUE(bounds.Equals(RectF(0, 0, 10, 10))) << bounds.X << "," << bounds.Y << " " << bounds.Width;
    Region clip;
    g.GetClip(&clip);
    EXPECT_TRUE(clip.IsVisible(0, 0));
    EXPECT_FALSE(clip.IsVisible(2, 2));
    EXPECT_FALSE(clip.IsVisible(10, 0));

    // A region with a hole, as a viewer fills the area around its picture.
    g.ResetTransform();
    g.ResetClip();
    g.Clear(Color(0));
    Region around(Rect(0, 0, 20, 20));
    around.Exclude(Rect(5, 5, 10, 10));
    SolidBrush blue{Color(kBlue)};
    g.FillRegion(&blue, &around);
    EXPECT_EQ(count(b, kBlue), 400 - 100);
    EXPECT_EQ(PixelAt(b, 5, 5), 0u);

    g.SetClip(&around);
    g.IntersectClip(Rect(0, 0, 10, 20));
    g.FillRectangle(&red, 0, 0, 20, 20);
    EXPECT_EQ(PixelAt(b, 0, 0), kRed);
    EXPECT_EQ(PixelAt(b, 12, 0), kBlue);
    EXPECT_EQ(PixelAt(b, 7, 7), 0u);

    g.SetClip(Rect(0, 0, 5, 5));
    g.SetClip(Rect(10, 10, 5, 5), CombineModeIntersect);
    EXPECT_TRUE(g.IsClipEmpty());
    g.Clear(Color(kWhite));
    EXPECT_EQ(count(b, kWhite), 0);
}

TEST(Graphics, ClipOfARotatedRectangle)
{
    Bitmap b(21, 21);
    Graphics g(&b);
    g.TranslateTransform(10.5f, 10.5f);
    g.RotateTransform(45);
    g.SetClip(RectF(-5, -5, 10, 10));  // a diamond around the centre
    g.ResetTransform();
    SolidBrush red{Color(kRed)};
    g.FillRectangle(&red, 0, 0, 21, 21);
    EXPECT_EQ(PixelAt(b, 10, 10), kRed);
    EXPECT_EQ(PixelAt(b, 10, 3), kRed);   // along the axes the diamond reaches 7.07 pixels out
    EXPECT_EQ(PixelAt(b, 3, 3), 0u);      // the corners are outside
    // Pixels whose centres lie in the diamond |dx| + |dy| <= 7.07 around the centre pixel.
    EXPECT_EQ(count(b, kRed), 2 * 7 * 8 + 1);
}

TEST(Graphics, DrawImageCopiesScalesAndCrops)
{
    Bitmap src(4, 2);
    for (int x = 0; x < 4; ++x) {
        src.SetPixel(x, 0, Color(0x80000000u | static_cast<ARGB>(x * 0x40)));
        src.SetPixel(x, 1, Color(0xFF000000u | static_cast<ARGB>(x * 0x400000)));
    }
    Bitmap dst(12, 8);
    Graphics g(&dst);

    // At its own size and whole coordinates every pixel arrives unchanged; translucent ones
    // within the rounding of premultiplied blending.
    ASSERT_EQ(g.DrawImage(&src, 3, 2), Ok);
    for (int x = 0; x < 4; ++x) {
        ASSERT_EQ(Hex(PixelAt(dst, 3 + x, 3)), Hex(PixelAt(src, x, 1)));
        ASSERT_TRUE(testsupport::Near(PixelAt(dst, 3 + x, 2), PixelAt(src, x, 0), 1)) << Hex(PixelAt(dst, 3 + x, 2));
    }
    EXPECT_EQ(PixelAt(dst, 2, 2), 0u);

    // Twice the size, nearest neighbour: each pixel becomes a 2 x 2 block.
    g.Clear(Color(0));
    g.SetInterpolationMode(InterpolationModeNearestNeighbor);
    ASSERT_EQ(g.DrawImage(&src, Rect(0, 0, 8, 4)), Ok);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_TRUE(testsupport::Near(PixelAt(dst, x, y), PixelAt(src, x / 2, y / 2), 1)) << x << "," << y;

    // A source rectangle into a destination rectangle.
    g.Clear(Color(0));
    ASSERT_EQ(g.DrawImage(&src, Rect(5, 5, 2, 1), 2, 1, 2, 1, UnitPixel), Ok);
    EXPECT_EQ(PixelAt(dst, 5, 5), PixelAt(src, 2, 1));
    EXPECT_EQ(PixelAt(dst, 6, 5), PixelAt(src, 3, 1));
    EXPECT_EQ(PixelAt(dst, 7, 5), 0u);
    EXPECT_EQ(g.DrawImage(&src, Rect(0, 0, 2, 2), 0, 0, 2, 2, UnitPoint), NotImplemented);
    EXPECT_EQ(g.DrawImage(static_cast<Image*>(nullptr), 0, 0), InvalidParameter);

    // Part of an image at its own size.
    g.Clear(Color(0));
    ASSERT_EQ(g.DrawImage(&src, 1, 1, 3, 1, 1, 1, UnitPixel), Ok);
    EXPECT_EQ(PixelAt(dst, 1, 1), PixelAt(src, 3, 1));
    EXPECT_EQ(PixelAt(dst, 2, 1), 0u);
}

TEST(Graphics, CompositingBlendsOrCopies)
{
    Bitmap b(4, 1, PixelFormat24bppRGB);
    Graphics g(&b);
    g.Clear(Color(kBlue));
    SolidBrush halfRed(Color(128, 255, 0, 0));
    g.FillRectangle(&halfRed, 0, 0, 2, 1);
    EXPECT_TRUE(testsupport::Near(PixelAt(b, 0, 0), 0xFF80007F, 1)) << Hex(PixelAt(b, 0, 0));

    Bitmap a(4, 1);
    Graphics h(&a);
    h.Clear(Color(kBlue));
    h.SetCompositingMode(CompositingModeSourceCopy);
    h.FillRectangle(&halfRed, 0, 0, 2, 1);
    EXPECT_EQ(Hex(PixelAt(a, 0, 0)), Hex(0x80FF0000));  // replaced, alpha and all
    EXPECT_EQ(PixelAt(a, 2, 0), kBlue);
}

TEST(Graphics, PolygonsAndSelfDrawing)
{
    Bitmap b(10, 10);
    Graphics g(&b);
    SolidBrush red{Color(kRed)};
    PointF triangle[] = {PointF(0, 0), PointF(10, 0), PointF(0, 10)};
    ASSERT_EQ(g.FillPolygon(&red, triangle, 3), Ok);
    EXPECT_EQ(PixelAt(b, 1, 1), kRed);
    EXPECT_EQ(PixelAt(b, 9, 0), kRed);
    EXPECT_EQ(PixelAt(b, 0, 9), kRed);
    EXPECT_EQ(PixelAt(b, 8, 8), 0u);
    EXPECT_EQ(PixelAt(b, 9, 9), 0u);
    EXPECT_EQ(g.FillPolygon(&red, triangle, 0), InvalidParameter);

    // Drawing a bitmap onto itself reads the pixels as they were.
    ASSERT_EQ(g.DrawImage(&b, 5, 0), Ok);
    EXPECT_EQ(PixelAt(b, 5, 0), kRed);
    EXPECT_EQ(PixelAt(b, 6, 1), kRed);
}

TEST(Graphics, CachedBitmapsNeedAPlainTranslation)
{
    Bitmap src(2, 2);
    src.SetPixel(1, 1, Color(kRed));
    Bitmap dst(6, 6);
    Graphics g(&dst);
    CachedBitmap cached(&src, &g);
    ASSERT_EQ(cached.GetLastStatus(), Ok);
    src.SetPixel(0, 0, Color(kBlue));  // later changes do not show
    g.TranslateTransform(1, 1);
    ASSERT_EQ(g.DrawCachedBitmap(&cached, 2, 2), Ok);
    EXPECT_EQ(PixelAt(dst, 4, 4), kRed);
    EXPECT_EQ(PixelAt(dst, 3, 3), 0u);
    g.ScaleTransform(2, 2);
    EXPECT_EQ(g.DrawCachedBitmap(&cached, 0, 0), WrongState);
}

TEST(Graphics, DrawingThenLockingSeesTheDrawing)
{
    // A 32bppARGB bitmap is drawn through a premultiplied copy; what was not drawn on keeps
    // its exact values, including colours under zero alpha.
    Bitmap b(3, 1);
    b.SetPixel(0, 0, Color(0x00123456));
    b.SetPixel(1, 0, Color(0x01FF80FF));
    Graphics g(&b);
    SolidBrush red{Color(kRed)};
    g.FillRectangle(&red, 2, 0, 1, 1);
    BitmapData d;
    ASSERT_EQ(b.LockBits(nullptr, ImageLockModeRead, PixelFormat32bppARGB, &d), Ok);
    const ARGB* p = static_cast<const ARGB*>(d.Scan0);
    EXPECT_EQ(Hex(p[0]), Hex(0x00123456));
    EXPECT_EQ(Hex(p[1]), Hex(0x01FF80FF));
    EXPECT_EQ(Hex(p[2]), Hex(kRed));
    b.UnlockBits(&d);

    // And what is written through a lock shows in the next drawing.
    ASSERT_EQ(b.LockBits(nullptr, ImageLockModeWrite, PixelFormat32bppARGB, &d), Ok);
    static_cast<ARGB*>(d.Scan0)[0] = kBlue;
    b.UnlockBits(&d);
    Bitmap copy(3, 1);
    Graphics h(&copy);
    h.DrawImage(&b, 0, 0);
    EXPECT_EQ(PixelAt(copy, 0, 0), kBlue);
}

TEST(Graphics, NewBitmapsAreDrawnOnWithWhatTheirRowsHold)
{
    // A new bitmap is zeros until written; what a lock wrote before the first drawing stays, and
    // what neither touched reads as zeros (transparent, or black without alpha).
    const PixelFormat formats[] = {PixelFormat16bppRGB555, PixelFormat16bppRGB565, PixelFormat16bppARGB1555,
                                   PixelFormat24bppRGB,    PixelFormat32bppRGB,    PixelFormat32bppARGB,
                                   PixelFormat32bppPARGB};
    for (PixelFormat format : formats) {
        SCOPED_TRACE(format);
        Bitmap b(4, 1, format);
        BitmapData d;
        const Rect first(0, 0, 1, 1);
        ASSERT_EQ(b.LockBits(&first, ImageLockModeWrite, PixelFormat32bppARGB, &d), Ok);
        static_cast<ARGB*>(d.Scan0)[0] = kRed;
        b.UnlockBits(&d);
        {
            Graphics g(&b);
            SolidBrush blue{Color(kBlue)};
            g.FillRectangle(&blue, 2, 0, 1, 1);
        }
        const ARGB empty = IsAlphaPixelFormat(format) ? 0 : kBlack;
        EXPECT_EQ(Hex(PixelAt(b, 0, 0)), Hex(kRed));
        EXPECT_EQ(Hex(PixelAt(b, 1, 0)), Hex(empty));
        EXPECT_EQ(Hex(PixelAt(b, 2, 0)), Hex(kBlue));
        EXPECT_EQ(Hex(PixelAt(b, 3, 0)), Hex(empty));
    }
}

TEST(Graphics, ModesAreCheckedAndKept)
{
    Bitmap b(2, 2);
    Graphics g(&b);
    EXPECT_EQ(g.SetSmoothingMode(SmoothingModeInvalid), InvalidParameter);
    EXPECT_EQ(g.SetInterpolationMode(InterpolationModeHighQualityBicubic), Ok);
    EXPECT_EQ(g.GetInterpolationMode(), InterpolationModeHighQualityBicubic);
    EXPECT_EQ(g.SetPixelOffsetMode(PixelOffsetModeHighQuality), Ok);
    EXPECT_EQ(g.GetPixelOffsetMode(), PixelOffsetModeHighQuality);
    EXPECT_EQ(g.SetTextRenderingHint(TextRenderingHintClearTypeGridFit), Ok);
    EXPECT_EQ(g.GetTextRenderingHint(), TextRenderingHintClearTypeGridFit);
    EXPECT_EQ(g.SetCompositingQuality(CompositingQualityHighQuality), Ok);
    EXPECT_EQ(g.GetDpiX(), 96.0f);
    Graphics none(static_cast<Image*>(nullptr));
    EXPECT_EQ(none.GetLastStatus(), InvalidParameter);
    EXPECT_EQ(none.Clear(Color(kRed)), InvalidParameter);
}
