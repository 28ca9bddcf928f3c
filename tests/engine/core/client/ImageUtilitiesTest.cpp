/*
 * Checks the small helpers that image drawing rests on: text and colour conversion, fitting a
 * rectangle to an aspect, pixel format mapping, the checkerboard fill and the temporary shift
 * between two windows' coordinates. The pure functions are run against tables of inputs and
 * results. The drawing helpers work on in-memory bitmaps, whose pixels or transform are then read
 * back.
 */
#include "engine/core/client/ImageUtilities.h"

#include "gdiplus/Gdiplus.h"
#include "win32/gdi/SystemColors.h"
#include "win32/user/User.h"

#include <gtest/gtest.h>

#include <climits>
#include <cwchar>

using namespace Gdiplus;

// The text object owns its converted buffer: each FromAnsi replaces the previous text, and both an
// empty and a null string leave a null pointer with length 0.
TEST(WideText, ConvertsCodePage1252AndHoldsNothingForEmptyText)
{
    WideText text;
    // The literal is split after \xDF because a hex escape would swallow the following e as
    // another digit. Byte 0x80 is the euro sign in code page 1252, where Latin-1 has a control
    // character.
    text.FromAnsi("Gr\xFC\xDF" "e \x80");
    ASSERT_NE(text.text, nullptr);
    // Characters without the closing NUL.
    EXPECT_EQ(text.length, 7);
    EXPECT_STREQ(text.text, L"Gr\u00FC\u00DFe \u20AC");

    text.FromAnsi("");
    EXPECT_EQ(text.text, nullptr);
    EXPECT_EQ(text.length, 0);
    text.FromAnsi(nullptr);
    EXPECT_EQ(text.text, nullptr);
    // Freeing twice, and with nothing held, is allowed.
    text.Free();
    text.Free();
    EXPECT_EQ(text.length, 0);
}

// A COLORREF keeps red in the low byte and ARGB keeps blue there, so red and blue trade places:
// 0x00123456 becomes 0x00563412. The top byte of the input is dropped, and the Argb variant sets
// it to FF.
TEST(ColourConversions, SwapChannelsAndLighten)
{
    EXPECT_EQ(ColorRefToRgb(0xFF0000FFu), 0x00FF0000u);
    EXPECT_EQ(ColorRefToRgb(0x00123456u), 0x00563412u);
    EXPECT_EQ(ColorRefToArgb(0x00FF8040u), 0xFF4080FFu);
    EXPECT_EQ(ColorRefToArgb(0x7F000000u), 0xFF000000u);
    EXPECT_EQ(SysColorToArgb(COLOR_WINDOWTEXT), 0xFF000000u | ColorRefToRgb(GetSysColor(COLOR_WINDOWTEXT)));

    // Each colour channel becomes 0xC0 plus a quarter of itself, and alpha stays: 0x10 gives 0xC0
    // + 0x04 = 0xC4. The quarter is rounded down, so 0x03 adds nothing, and 0xFF stays 0xFF.
    const struct {
        ARGB in, out;
    } lighten[] = {{0xFF000000u, 0xFFC0C0C0u}, {0x80102030u, 0x80C4C8CCu}, {0xFFFFFFFFu, 0xFFFFFFFFu},
                   {0x00030303u, 0x00C0C0C0u}};
    for (const auto& c : lighten)
        EXPECT_EQ(LightenArgb(c.in), c.out) << std::hex << c.in;
}

// The rectangle only shrinks, in one direction. 200 x 100 at 4:1 keeps the width and gets the
// height 200 * 1 / 4 = 50; centred, half of the spare 50 goes above, hence y = 25. An odd spare
// pixel stays at the right or bottom, as 101 x 100 shows. An aspect with a zero side returns false
// and leaves the rectangle alone.
TEST(FitRectToAspect, ShrinksTheLongerSide)
{
    const struct {
        Rect in;
        INT aw, ah;
        bool centre, result;
        Rect out;
    } cases[] = {
        {{0, 0, 200, 100}, 1, 1, true, true, {50, 0, 100, 100}},
        {{0, 0, 200, 100}, 4, 1, true, true, {0, 25, 200, 50}},
        {{0, 0, 200, 100}, 1, 1, false, true, {0, 0, 100, 100}},
        {{10, 20, 101, 100}, 1, 1, true, true, {10, 20, 100, 100}},
        {{0, 0, 200, 100}, 2, 1, true, true, {0, 0, 200, 100}},
        {{0, 0, 200, 100}, 0, 5, true, false, {0, 0, 200, 100}},
        {{0, 0, 200, 100}, 5, 0, true, false, {0, 0, 200, 100}},
        // Products beyond 32 bits.
        {{0, 0, 100000, 100000}, 100000, 1, true, true, {0, 49999, 100000, 1}},
        {{0, 0, INT_MAX, 3}, INT_MAX, 1, false, true, {0, 0, INT_MAX, 1}},
    };
    for (const auto& c : cases) {
        Rect r = c.in;
        EXPECT_EQ(FitRectToAspect(r, c.aw, c.ah, c.centre), c.result);
        EXPECT_TRUE(r.Equals(c.out)) << c.in.Width << "x" << c.in.Height << " to " << c.aw << ":" << c.ah << " gave "
                                     << r.X << "," << r.Y << " " << r.Width << "x" << r.Height;
    }
}

// An unknown format is no error; it maps to the same value as A8R8G8B8.
TEST(D3DFormatToPixelFormat, MapsTheSurfaceFormats)
{
    EXPECT_EQ(D3DFormatToPixelFormat(D3DFMT_R8G8B8), 0x21808);
    EXPECT_EQ(D3DFormatToPixelFormat(D3DFMT_X8R8G8B8), 0x22009);
    EXPECT_EQ(D3DFormatToPixelFormat(D3DFMT_R5G6B5), 0x21006);
    EXPECT_EQ(D3DFormatToPixelFormat(D3DFMT_X1R5G5B5), 0x21005);
    EXPECT_EQ(D3DFormatToPixelFormat(D3DFMT_A1R5G5B5), 0x61007);
    EXPECT_EQ(D3DFormatToPixelFormat(D3DFMT_A8R8G8B8), 0x26200A);
    EXPECT_EQ(D3DFormatToPixelFormat(D3DFMT_UNKNOWN), 0x26200A);
}

namespace {

// The same read as a plain ARGB value, so that a mismatch prints as one number.
ARGB PixelAt(Bitmap& bitmap, int x, int y)
{
    Color c;
    bitmap.GetPixel(x, y, &c);
    return c.GetValue();
}

}  // namespace

// A cell takes the second colour, grey by default, when its column and row add up to an even
// number. Pixel (31, 19) lies in column 3, row 2, so it is white. The 20-pixel height is no
// multiple of 8, which leaves a bottom row of cut cells to check.
TEST(FillCheckerboard, TilesFromTheTopLeftCorner)
{
    Bitmap image(40, 20, PixelFormat32bppARGB);
    FillCheckerboard(&image, Size(8, 8));
    const ARGB white = 0xFFFFFFFFu, grey = 0xFF808080u;
    const struct {
        int x, y;
        ARGB colour;
    } samples[] = {{0, 0, grey},    {7, 7, grey},   {8, 8, grey},   {15, 15, grey},  {8, 0, white},
                   {15, 7, white},  {0, 8, white},  {7, 15, white}, {16, 0, grey},   {23, 7, grey},
                   {16, 16, grey},  {31, 19, white}, {24, 0, white}, {39, 19, grey}, {32, 8, white}};
    for (const auto& s : samples)
        EXPECT_EQ(PixelAt(image, s.x, s.y), s.colour) << s.x << "," << s.y;

    // Own colours and cells that are not square; a cell without area draws nothing.
    Bitmap small(8, 4, PixelFormat32bppARGB);
    const ARGB red = 0xFFFF0000u, blue = 0xFF0000FFu;
    // The first colour goes to the odd cells and the second to the even ones, so the corner is
    // blue.
    FillCheckerboard(&small, Size(2, 1), &red, &blue);
    EXPECT_EQ(PixelAt(small, 0, 0), blue);
    EXPECT_EQ(PixelAt(small, 2, 0), red);
    EXPECT_EQ(PixelAt(small, 1, 1), red);
    EXPECT_EQ(PixelAt(small, 3, 1), blue);
    EXPECT_EQ(PixelAt(small, 4, 2), blue);
    // A zero width would otherwise mean a division by zero or an endless row; the old pixel must
    // remain.
    FillCheckerboard(&small, Size(0, 3));
    EXPECT_EQ(PixelAt(small, 0, 0), blue);
}

// While the scope lives, drawing in the parent's coordinates lands at the right place on a surface
// that belongs to the child. The child sits at (30, 40) in the parent, so that point has to map to
// the surface's origin. The parent's own place on the screen cancels out.
TEST(ScopedWindowTransform, DrawsTheTargetsCoordinatesOnTheSourceAndRestores)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "ImageUtilitiesTestWindow";
    RegisterClassA(&wc);
    HWND parent = CreateWindowExA(0, wc.lpszClassName, "parent", WS_POPUP, 100, 100, 300, 200, nullptr, nullptr,
                                  nullptr, nullptr);
    HWND child = CreateWindowExA(0, wc.lpszClassName, "child", WS_CHILD, 30, 40, 50, 50, parent, nullptr, nullptr,
                                 nullptr);
    ASSERT_TRUE(parent && child);

    Bitmap surface(50, 50, PixelFormat32bppARGB);
    Graphics graphics(&surface);
    // Set before the scope, so the test sees how the shift combines with an existing transform and
    // whether that one returns afterwards.
    graphics.ScaleTransform(2.0f, 2.0f);
    {
        ScopedWindowTransform scope(&graphics, child, parent);
        Matrix m;
        graphics.GetTransform(&m);
        PointF childCorner(30.0f, 40.0f);
        m.TransformPoints(&childCorner);
        EXPECT_FLOAT_EQ(childCorner.X, 0.0f);
        EXPECT_FLOAT_EQ(childCorner.Y, 0.0f);
        PointF inside(31.0f, 40.0f);
        m.TransformPoints(&inside);
        // (31 - 30) * 2 = 2. In the other order it would be 31 * 2 - 30 = 32.
        EXPECT_FLOAT_EQ(inside.X, 2.0f);  // the scale applies after the shift
    }
    Matrix after;
    graphics.GetTransform(&after);
    REAL e[6];
    after.GetElements(e);
    // Elements 0 and 3 are the scales, 4 and 5 the offsets: the scale of 2 is back and no shift
    // remains.
    EXPECT_FLOAT_EQ(e[0], 2.0f);
    EXPECT_FLOAT_EQ(e[3], 2.0f);
    EXPECT_FLOAT_EQ(e[4], 0.0f);
    EXPECT_FLOAT_EQ(e[5], 0.0f);
    // Destroys the child along with its parent.
    DestroyWindow(parent);
}
