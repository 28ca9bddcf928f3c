/*
 * Draws with gradient brushes, texture brushes and pens into small bitmaps and compares single
 * pixels with values worked out by hand. Gradients are compared with a tolerance, tiles and lines
 * exactly. Several tests draw repeatedly on one bitmap, so later checks depend on the fills,
 * clears and transform resets before them. Arguments that the brushes and pens must refuse are
 * checked along the way.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace Gdiplus;
using testsupport::ARGB;
using testsupport::Hex;
using testsupport::Near;
using testsupport::PixelAt;

namespace {

constexpr ARGB kBlack = 0xFF000000, kWhite = 0xFFFFFFFF;

}  // namespace

TEST(Brushes, LinearGradientInItsFourModes)
{
    // Black to white over a 100 x 100 rectangle; where each corner and the centre end up.
    struct Case {
        LinearGradientMode mode;
        int topLeft, topRight, bottomLeft, bottomRight;  // grey levels
    };
    // On the diagonals the two corners off the axis lie halfway, hence 128. Backward diagonal
    // starts at the top right and ends at the bottom left.
    const Case cases[] = {
        {LinearGradientModeHorizontal, 1, 254, 1, 254},
        {LinearGradientModeVertical, 1, 1, 254, 254},
        {LinearGradientModeForwardDiagonal, 1, 128, 128, 254},
        {LinearGradientModeBackwardDiagonal, 128, 1, 254, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Bitmap b(100, 100);
        Graphics g(&b);
        LinearGradientBrush brush(RectF(0, 0, 100, 100), Color(kBlack), Color(kWhite), c.mode);
        ASSERT_EQ(brush.GetLastStatus(), Ok);
        ASSERT_EQ(g.FillRectangle(&brush, 0, 0, 100, 100), Ok);
        // Spreads one level over all three channels: 128 gives 0xFF808080.
        auto grey = [](int level) { return 0xFF000000u | static_cast<ARGB>(level) * 0x010101u; };
        EXPECT_TRUE(Near(PixelAt(b, 0, 0), grey(c.topLeft), 3)) << Hex(PixelAt(b, 0, 0));
        EXPECT_TRUE(Near(PixelAt(b, 99, 0), grey(c.topRight), 3)) << Hex(PixelAt(b, 99, 0));
        EXPECT_TRUE(Near(PixelAt(b, 0, 99), grey(c.bottomLeft), 3)) << Hex(PixelAt(b, 0, 99));
        EXPECT_TRUE(Near(PixelAt(b, 99, 99), grey(c.bottomRight), 3)) << Hex(PixelAt(b, 99, 99));
        // The pixel's centre is at 50.5, about 129 in the first three modes and 127.5 in the
        // backward diagonal; 130 with a tolerance of 4 takes in both.
        EXPECT_TRUE(Near(PixelAt(b, 50, 50), grey(130), 4)) << Hex(PixelAt(b, 50, 50));
    }
}

TEST(Brushes, GradientsRepeatBeyondTheirRectangleAndFollowTheirPoints)
{
    Bitmap b(40, 4);
    Graphics g(&b);
    LinearGradientBrush across(Rect(0, 0, 20, 4), Color(kBlack), Color(kWhite), LinearGradientModeHorizontal);
    g.FillRectangle(&across, 0, 0, 40, 4);
    // Pixels 19 and 39 are one gradient width of 20 apart, so they have the same place in the
    // pattern.
    EXPECT_TRUE(Near(PixelAt(b, 19, 0), PixelAt(b, 39, 0), 1));  // tiled
    EXPECT_TRUE(Near(PixelAt(b, 21, 0), 0xFF0F0F0F, 4)) << Hex(PixelAt(b, 21, 0));

    LinearGradientBrush mirrored(Rect(0, 0, 20, 4), Color(kBlack), Color(kWhite), LinearGradientModeHorizontal);
    ASSERT_EQ(mirrored.SetWrapMode(WrapModeTileFlipX), Ok);
    // Clamping is refused for a linear gradient, and the refusal must leave the flip mode in
    // force: the fill below still expects mirrored tiles.
    EXPECT_EQ(mirrored.SetWrapMode(WrapModeClamp), InvalidParameter);
    g.FillRectangle(&mirrored, 0, 0, 40, 4);
    // Pixel 21 lies 1.5 / 20 into the second tile. Mirrored, that is 0.925 of the way to white,
    // about 236, where the plain tiling above gave about 19.
    EXPECT_TRUE(Near(PixelAt(b, 21, 0), 0xFFF0F0F0, 4)) << Hex(PixelAt(b, 21, 0));

    // From point to point: red at the first, blue at the second; pixels take the colour at
    // their centres.
    LinearGradientBrush points(PointF(10, 0), PointF(30, 0), Color(255, 255, 0, 0), Color(255, 0, 0, 255));
    g.FillRectangle(&points, 0, 0, 40, 4);
    for (int x : {10, 15, 20, 29}) {
        // For x = 15, t = 5.5 / 20 = 0.275, which gives red 185 and blue 70.
        double t = (x + 0.5 - 10) / 20;
        ARGB expected = 0xFF000000u | (static_cast<ARGB>(255 * (1 - t) + 0.5) << 16) | static_cast<ARGB>(255 * t + 0.5);
        EXPECT_TRUE(Near(PixelAt(b, x, 2), expected, 2)) << x << " " << Hex(PixelAt(b, x, 2));
    }

    // Two equal points give the gradient no direction, so the brush must report an error.
    LinearGradientBrush flat(PointF(1, 1), PointF(1, 1), Color(kBlack), Color(kWhite));
    EXPECT_EQ(flat.GetLastStatus(), InvalidParameter);
    Color colours[2];
    across.GetLinearColors(colours);
    EXPECT_EQ(colours[1].GetValue(), kWhite);
}

TEST(Brushes, TextureTilesFromTheWorldOrigin)
{
    // A 3 x 2 tile with a different colour in each pixel.
    Bitmap tile(3, 2, PixelFormat24bppRGB);
    // Six distinct opaque greys, from 0x202020 at (0, 0) to 0xC0C0C0 at (2, 1), so any shift of
    // the tile shows.
    auto colour = [](int x, int y) { return 0xFF000000u | static_cast<ARGB>(0x202020 * (y * 3 + x + 1)); };
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            tile.SetPixel(x, y, Color(colour(x, y)));
    TextureBrush brush(&tile);
    ASSERT_EQ(brush.GetLastStatus(), Ok);
    EXPECT_EQ(brush.GetWrapMode(), WrapModeTile);
    tile.SetPixel(0, 0, Color(kWhite));  // the brush keeps its own copy

    Bitmap b(10, 7);
    Graphics g(&b);
    g.FillRectangle(&brush, 2, 1, 8, 6);
    // The fill starts at (2, 1), yet that pixel must show tile pixel (2, 1), not (0, 0): tiles are
    // counted from the origin, not from the filled rectangle.
    for (int y = 1; y < 7; ++y)
        for (int x = 2; x < 10; ++x)
            ASSERT_EQ(Hex(PixelAt(b, x, y)), Hex(colour(x % 3, y % 2))) << x << "," << y;
    EXPECT_EQ(PixelAt(b, 0, 0), 0u);

    // Moving the world moves the tiles with it.
    g.Clear(Color(0));
    g.TranslateTransform(1, 0);
    g.FillRectangle(&brush, 0, 0, 6, 2);
    // The origin is now at pixel 1, so x = 4 is (4 - 1) % 3 = 0, the first column of the second
    // tile.
    EXPECT_EQ(PixelAt(b, 1, 0), colour(0, 0));
    EXPECT_EQ(PixelAt(b, 4, 1), colour(0, 1));

    // Mirrored tiles in x.
    TextureBrush flipped(&tile, WrapModeTileFlipX, Rect(1, 0, 2, 2));
    ASSERT_EQ(flipped.GetLastStatus(), Ok);
    g.ResetTransform();
    // The brush uses only columns 1 and 2 of the tile. With every other copy mirrored, the row
    // reads 1, 2, 2, 1, 1.
    g.FillRectangle(&flipped, 0, 0, 8, 1);
    EXPECT_EQ(PixelAt(b, 0, 0), colour(1, 0));
    EXPECT_EQ(PixelAt(b, 1, 0), colour(2, 0));
    EXPECT_EQ(PixelAt(b, 2, 0), colour(2, 0));
    EXPECT_EQ(PixelAt(b, 3, 0), colour(1, 0));
    EXPECT_EQ(PixelAt(b, 4, 0), colour(1, 0));

    // Columns 2 and 3 are asked for, but the tile is only three wide, so the rectangle is refused
    // instead of cut.
    TextureBrush outside(&tile, WrapModeTile, Rect(2, 0, 2, 2));
    EXPECT_EQ(outside.GetLastStatus(), InvalidParameter);
    std::unique_ptr<Brush> copy(brush.Clone());
    EXPECT_EQ(copy->GetType(), BrushTypeTextureFill);
}

TEST(Pens, DashesAreMultiplesOfTheWidth)
{
    struct Case {
        DashStyle style;
        const char* pattern;  // one period, '#' drawn, '.' not; in pen widths
    };
    const Case cases[] = {
        {DashStyleSolid, "#"},
        {DashStyleDash, "###."},
        {DashStyleDot, "#."},
        {DashStyleDashDot, "###.#."},
        {DashStyleDashDotDot, "###.#.#."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        Bitmap b(64, 8);
        Graphics g(&b);
        // With a width of 2, one pattern character is two pixels: "###." draws pixels 0 to 5 and
        // leaves 6 and 7.
        Pen pen(Color(kBlack), 2);
        ASSERT_EQ(pen.SetDashStyle(c.style), Ok);
        ASSERT_EQ(g.DrawLine(&pen, 0.0f, 4.0f, 64.0f, 4.0f), Ok);
        const std::string period = c.pattern;
        // 48 pixels hold a whole number of periods of every pattern and stay away from the line's
        // end at 64.
        for (int x = 0; x < 48; ++x) {
            // Sample the middle of each pixel pair: pixel x covers [x, x + 1) after the half-pixel shift.
            bool expected = period[(x / 2) % period.size()] == '#';
            ASSERT_EQ(PixelAt(b, x, 4) == kBlack, expected) << "x " << x << " " << Hex(PixelAt(b, x, 4));
            ASSERT_EQ(PixelAt(b, x, 3) == kBlack, expected) << "x " << x;
        }
        EXPECT_EQ(PixelAt(b, 5, 5), 0u);
    }
    Pen pen{Color(kBlack)};
    // The custom style needs a pattern, and this pen was never given one.
    EXPECT_EQ(pen.SetDashStyle(DashStyleCustom), InvalidParameter);
}

TEST(Pens, WidthScalesWithTheWorldButNeverVanishes)
{
    Bitmap b(20, 20);
    Graphics g(&b);
    Pen pen(Color(kBlack), 1);
    g.ScaleTransform(4, 4);
    g.DrawLine(&pen, 0.0f, 2.0f, 5.0f, 2.0f);  // 4 pixels wide around y = 8
    // Width 1 times 4 around y = 2 * 4 = 8 gives rows 6 to 9. Rows 5 and 10 are checked as well,
    // so a line too thick is noticed.
    for (int y = 5; y <= 10; ++y)
        EXPECT_EQ(PixelAt(b, 10, y) == kBlack, y >= 6 && y < 10) << y;

    g.Clear(Color(0));
    g.ResetTransform();
    g.ScaleTransform(0.1f, 0.1f);
    Pen thin(Color(kBlack), 1);  // a tenth of a pixel: drawn one pixel wide
    g.DrawLine(&thin, 0.0f, 50.0f, 200.0f, 50.0f);
    // Counts the drawn rows in one column; which row it is does not matter, only that there is
    // exactly one.
    int drawn = 0;
    for (int y = 0; y < 20; ++y)
        drawn += PixelAt(b, 10, y) == kBlack;
    EXPECT_EQ(drawn, 1);

    // A rectangle outline: one pixel on each side.
    g.Clear(Color(0));
    g.ResetTransform();
    g.DrawRectangle(&pen, 2, 2, 5, 4);
    EXPECT_EQ(PixelAt(b, 2, 2), kBlack);
    // The right and bottom edges lie at 2 + 5 = 7 and 2 + 4 = 6 and are drawn themselves, so the
    // outline spans one pixel more than its width and height.
    EXPECT_EQ(PixelAt(b, 7, 6), kBlack);
    EXPECT_EQ(PixelAt(b, 4, 4), 0u);
    EXPECT_EQ(PixelAt(b, 8, 4), 0u);
}
