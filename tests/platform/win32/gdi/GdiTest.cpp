/*
 * Checks GDI objects, regions, drawing and text by their return values and by reading back pixels
 * and rectangles. Drawing goes into a memory bitmap that Canvas keeps selected in a DC, and region
 * results are unpacked by rectsOf. Each test makes its own objects and shares nothing with the
 * others. Objects are mostly deselected before deletion, because one that a DC still holds lives
 * on until it is released.
 */
#include "win32/gdi/Gdi.h"

#include <gtest/gtest.h>

namespace {

// Owns a memory DC and the bitmap selected into it. The declaration order matters: old is
// initialised last, by a SelectObject that needs both dc and bmp. It paints nothing, so tests that
// need a background fill it themselves.
struct Canvas {
    HDC dc;
    HBITMAP bmp;
    HGDIOBJ old;
    Canvas(int w, int h) : dc(CreateCompatibleDC(nullptr)), bmp(CreateCompatibleBitmap(nullptr, w, h)), old(SelectObject(dc, bmp)) {}
    ~Canvas()
    {
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
};

// Unpacks a region into its rectangles. The first GetRegionData call, without a buffer, answers
// the size needed, and the second fills a buffer of that size. The rectangles follow the header,
// and nCount says how many; an empty region gives an empty vector.
std::vector<RECT> rectsOf(HRGN r)
{
    DWORD n = GetRegionData(r, 0, nullptr);
    std::vector<char> buf(n);
    auto* d = reinterpret_cast<RGNDATA*>(buf.data());
    EXPECT_EQ(GetRegionData(r, n, d), n);
    auto* rects = reinterpret_cast<RECT*>(d->Buffer);
    return std::vector<RECT>(rects, rects + d->rdh.nCount);
}

// Deleting an object that a DC still holds keeps it usable there until it is deselected, or
// until the DC goes away.
TEST(GdiObjectTest, DeletingASelectedObjectWaitsForItsRelease)
{
    Canvas c(8, 8);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HGDIOBJ oldBrush = SelectObject(c.dc, red);
    // The call reports success although the brush lives on: its handle stays valid and PatBlt can
    // still paint with it.
    EXPECT_TRUE(DeleteObject(red));
    EXPECT_EQ(GetObjectType(red), OBJ_BRUSH);
    PatBlt(c.dc, 0, 0, 8, 8, PATCOPY);
    EXPECT_EQ(GetPixel(c.dc, 3, 3), RGB(255, 0, 0));
    // Selecting another brush releases the red one, and only now does the earlier delete take
    // effect.
    SelectObject(c.dc, oldBrush);
    EXPECT_EQ(GetObjectType(red), 0u);

    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(nullptr, 4, 4);
    SelectObject(dc, bmp);
    EXPECT_TRUE(DeleteObject(bmp));
    EXPECT_EQ(GetObjectType(bmp), OBJ_BITMAP);
    // Here the bitmap is never deselected; the end of the DC releases it instead.
    DeleteDC(dc);
    EXPECT_EQ(GetObjectType(bmp), 0u);
}

TEST(RegionTest, CombineModes)
{
    // The areas follow from two squares of 100 that share 25: OR is 100 + 100 - 25 = 175, XOR is
    // 175 - 25 = 150 and DIFF is 100 - 25 = 75. The box of DIFF is still all of a, since only a
    // corner is missing. COPY ignores b.
    struct Case {
        int mode;
        int complexity;
        int area;
        RECT box;
    } cases[] = {
        {RGN_AND, SIMPLEREGION, 25, {5, 5, 10, 10}},
        {RGN_OR, COMPLEXREGION, 175, {0, 0, 15, 15}},
        {RGN_XOR, COMPLEXREGION, 150, {0, 0, 15, 15}},
        {RGN_DIFF, COMPLEXREGION, 75, {0, 0, 10, 10}},
        {RGN_COPY, SIMPLEREGION, 100, {0, 0, 10, 10}},
    };
    HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(5, 5, 15, 15), d = CreateRectRgn(0, 0, 0, 0);
    for (const Case& c : cases) {
        EXPECT_EQ(CombineRgn(d, a, b, c.mode), c.complexity) << c.mode;
        RECT box;
        GetRgnBox(d, &box);
        EXPECT_TRUE(EqualRect(&box, &c.box)) << c.mode;
        int area = 0;
        // The rectangles of a region never overlap, so their areas can simply be added.
        for (const RECT& r : rectsOf(d)) area += (r.right - r.left) * (r.bottom - r.top);
        EXPECT_EQ(area, c.area) << c.mode;
    }
    // An empty result is a success with its own answer, NULLREGION. ERROR is for bad input: a
    // missing second source in any mode but RGN_COPY, or an unknown mode such as 9.
    EXPECT_EQ(CombineRgn(d, a, a, RGN_DIFF), NULLREGION);
    EXPECT_EQ(CombineRgn(d, a, nullptr, RGN_OR), ERROR);
    EXPECT_EQ(CombineRgn(d, a, b, 9), ERROR);
    // Bands stay merged: an L shape is two rectangles, not three.
    HRGN l = CreateRectRgn(0, 0, 10, 5), l2 = CreateRectRgn(0, 5, 5, 10);
    CombineRgn(d, l, l2, RGN_OR);
    EXPECT_EQ(rectsOf(d).size(), 2u);
    // Moves the two rectangles to (100, 50, 110, 55) and (100, 55, 105, 60). The point (101, 58)
    // lies in the lower one, while (108, 58) is to the right of it, yet still inside the bounding
    // box.
    EXPECT_EQ(OffsetRgn(d, 100, 50), COMPLEXREGION);
    EXPECT_TRUE(PtInRegion(d, 101, 58));
    EXPECT_FALSE(PtInRegion(d, 108, 58));
    HRGN same = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(same, d, nullptr, RGN_COPY);
    EXPECT_TRUE(EqualRgn(same, d));
    for (HRGN r : {a, b, d, l, l2, same}) EXPECT_TRUE(DeleteObject(r));
    // The handle was deleted in the loop above, so a second delete fails.
    EXPECT_FALSE(DeleteObject(a));
}

TEST(GdiDrawingTest, FillsEdgesAndFocusRects)
{
    Canvas c(40, 40);
    RECT all{0, 0, 40, 40};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    EXPECT_TRUE(FillRect(c.dc, &all, red));
    EXPECT_EQ(GetPixel(c.dc, 39, 39), RGB(255, 0, 0));
    RECT part{10, 10, 20, 20};
    // FillRect also takes a system colour index plus one in place of a brush. The one is added so
    // that index 0 does not look like a null handle.
    FillRect(c.dc, &part, reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1)));
    EXPECT_EQ(GetPixel(c.dc, 10, 10), GetSysColor(COLOR_BTNFACE));
    // The right and bottom edges are exclusive: (20, 20) lies just outside the filled part.
    EXPECT_EQ(GetPixel(c.dc, 20, 20), RGB(255, 0, 0));
    RECT edge{0, 0, 8, 8};
    // A raised edge is two lines thick, an outer and an inner one. BF_ADJUST shrinks the rectangle
    // by that border, so left goes from 0 to 2.
    DrawEdge(c.dc, &edge, EDGE_RAISED, BF_RECT | BF_ADJUST);
    EXPECT_EQ(edge.left, 2);
    EXPECT_EQ(GetPixel(c.dc, 0, 0), GetSysColor(COLOR_3DLIGHT));
    EXPECT_EQ(GetPixel(c.dc, 7, 7), GetSysColor(COLOR_3DDKSHADOW));
    COLORREF before = GetPixel(c.dc, 30, 30);
    RECT focus{30, 30, 36, 36};
    DrawFocusRect(c.dc, &focus);
    EXPECT_NE(GetPixel(c.dc, 30, 30), before);
    // The focus rectangle is drawn by XOR, so drawing the same one again restores the pixels.
    DrawFocusRect(c.dc, &focus);
    EXPECT_EQ(GetPixel(c.dc, 30, 30), before);
    // Clipping keeps pixels outside untouched.
    IntersectClipRect(c.dc, 0, 0, 5, 40);
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    FillRect(c.dc, &all, blue);
    EXPECT_EQ(GetPixel(c.dc, 4, 20), RGB(0, 0, 255));
    // The clip has to go before the next check, because GetPixel answers CLR_INVALID for a point
    // outside it.
    SelectClipRgn(c.dc, nullptr);
    EXPECT_EQ(GetPixel(c.dc, 25, 25), RGB(255, 0, 0));
    RECT box;
    EXPECT_EQ(GetClipBox(c.dc, &box), SIMPLEREGION);
    // Without a clip region the box is the whole bitmap.
    EXPECT_EQ(box.right, 40);
    DeleteObject(red);
    DeleteObject(blue);
}

TEST(GdiDrawingTest, BlitsStretchesTransparencyAndGradients)
{
    Canvas src(4, 4), dst(20, 20);
    SetPixel(src.dc, 0, 0, RGB(10, 20, 30));
    SetPixel(src.dc, 3, 3, RGB(200, 100, 50));
    EXPECT_TRUE(BitBlt(dst.dc, 5, 5, 4, 4, src.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(GetPixel(dst.dc, 5, 5), RGB(10, 20, 30));
    EXPECT_EQ(GetPixel(dst.dc, 8, 8), RGB(200, 100, 50));
    // DSTINVERT uses no source, so the source DC may be null. Each channel becomes 255 minus
    // itself: 10, 20, 30 turn into 245, 235, 225.
    EXPECT_TRUE(BitBlt(dst.dc, 5, 5, 1, 1, nullptr, 0, 0, DSTINVERT));
    EXPECT_EQ(GetPixel(dst.dc, 5, 5), RGB(245, 235, 225));
    // Doubling turns each source pixel into a 2 by 2 block: (0, 0) covers up to (1, 1), and (3, 3)
    // covers (6, 6) to (7, 7).
    EXPECT_TRUE(StretchBlt(dst.dc, 0, 0, 8, 8, src.dc, 0, 0, 4, 4, SRCCOPY));
    EXPECT_EQ(GetPixel(dst.dc, 1, 1), RGB(10, 20, 30));
    EXPECT_EQ(GetPixel(dst.dc, 7, 7), RGB(200, 100, 50));
    // Mirrored.
    EXPECT_TRUE(StretchBlt(dst.dc, 12, 0, 4, 4, src.dc, 3, 0, -4, 4, SRCCOPY));
    // With a negative source width the columns are taken from right to left, so source column 0
    // lands in the last target column, 12 + 3 = 15.
    EXPECT_EQ(GetPixel(dst.dc, 15, 0), RGB(10, 20, 30));
    RECT all{0, 0, 20, 20};
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(dst.dc, &all, white);
    // Only two source pixels were set and the rest are still black, the colour left out here. The
    // white ground therefore stays at (1, 1).
    EXPECT_TRUE(TransparentBlt(dst.dc, 0, 0, 4, 4, src.dc, 0, 0, 4, 4, RGB(0, 0, 0)));
    EXPECT_EQ(GetPixel(dst.dc, 1, 1), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dst.dc, 0, 0), RGB(10, 20, 30));
    // Vertex colours have 16 bits per channel, so 0xFF00 is a full 255. At x = 5 of 10 the red is
    // half of that, 0x7F80, whose high byte is 127.
    TRIVERTEX v[2] = {{0, 0, 0, 0, 0, 0}, {10, 2, 0xFF00, 0, 0, 0}};
    GRADIENT_RECT g{0, 1};
    EXPECT_TRUE(GradientFill(dst.dc, v, 2, &g, 1, GRADIENT_FILL_RECT_H));
    EXPECT_EQ(GetPixel(dst.dc, 0, 0), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dst.dc, 5, 1), RGB(127, 0, 0));
    // Index 7 points past the two vertices, so the call must fail.
    GRADIENT_RECT bad{0, 7};
    EXPECT_FALSE(GradientFill(dst.dc, v, 2, &bad, 1, GRADIENT_FILL_RECT_H));
    DeleteObject(white);
}

TEST(GdiDrawingTest, DibSectionsShareTheirBitsBothWays)
{
    // A negative height asks for a top-down DIB, a positive one for bottom-up.
    for (LONG height : {-3, 3}) {
        BITMAPINFO bi{};
        bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 2, height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        HBITMAP dib = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        ASSERT_TRUE(dib && bits);
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, dib);
        SetPixel(dc, 1, 0, RGB(1, 2, 3));
        // Row 0 is the top row of a top-down DIB and the bottom row of a bottom-up one.
        auto* px = static_cast<uint32_t*>(bits);
        // With three rows of two pixels, the top right pixel is element 1 when top-down and 2 * 2
        // + 1 = 5 when bottom-up.
        size_t topRow = height < 0 ? 0 : 2;
        // DIB pixels hold red in the high byte and blue in the low one, the reverse of a COLORREF.
        // The mask drops the unused top byte.
        EXPECT_EQ(px[topRow * 2 + 1] & 0xFFFFFF, 0x010203u) << height;
        px[topRow * 2] = 0x00AABBCC;
        EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0xAA, 0xBB, 0xCC)) << height;
        BITMAP bm{};
        EXPECT_EQ(GetObjectA(dib, sizeof bm, &bm), static_cast<int>(sizeof bm));
        // The height is reported as positive for both row orders.
        EXPECT_EQ(bm.bmHeight, 3);
        EXPECT_EQ(bm.bmBitsPixel, 32);
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(dib);
    }
    BITMAPINFO bad{};
    bad.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 2, 2, 1, 8, BI_RGB, 0, 0, 0, 0, 0};
    EXPECT_EQ(CreateDIBSection(nullptr, &bad, DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
}

TEST(GdiTextTest, ExtentsMetricsAndDrawText)
{
    Canvas c(200, 60);
    LOGFONTA lf{};
    // A negative height asks for a character height of 12 without internal leading. The line
    // height in tmHeight can therefore be larger, but not smaller.
    lf.lfHeight = -12;
    std::strcpy(lf.lfFaceName, "Tahoma");
    HFONT font = CreateFontIndirectA(&lf);
    SelectObject(c.dc, font);
    SIZE one, two;
    ASSERT_TRUE(GetTextExtentPoint32A(c.dc, "Geschoss", 8, &one));
    GetTextExtentPoint32A(c.dc, "GeschossGeschoss", 16, &two);
    EXPECT_GT(one.cx, 30);
    // Leaves two pixels for rounding and for spacing where the two words meet.
    EXPECT_NEAR(two.cx, 2 * one.cx, 2);
    TEXTMETRICA tm;
    ASSERT_TRUE(GetTextMetricsA(c.dc, &tm));
    EXPECT_EQ(one.cy, tm.tmHeight);
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    EXPECT_GE(tm.tmHeight, 12);
    RECT calc{0, 0, 60, 0};
    // DT_CALCRECT only measures: the text is wrapped at the 60 pixel width and the answer is the
    // height of all lines, here at least two.
    int h = DrawTextA(c.dc, "eins zwei drei vier", -1, &calc, DT_WORDBREAK | DT_CALCRECT);
    EXPECT_GE(h, 2 * tm.tmHeight);
    RECT all{0, 0, 200, 60};
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(c.dc, &all, white);
    SetTextColor(c.dc, RGB(0, 0, 0));
    // Keeps the text from painting its own background, so white pixels come from the fill alone.
    SetBkMode(c.dc, TRANSPARENT);
    RECT r{0, 0, 200, 30};
    DrawTextA(c.dc, "&Datei", -1, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    int dark = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 200; ++x)
            if (GetRValue(GetPixel(c.dc, x, y)) < 128) ++dark;
    // A low bound that shows text was drawn without depending on the exact glyph shapes.
    EXPECT_GT(dark, 20);
    EXPECT_EQ(GetPixel(c.dc, 2, 2), RGB(255, 255, 255));
    // Reads the font's description back into the same structure, so the height checked next comes
    // from the font.
    EXPECT_EQ(GetObjectA(font, sizeof lf, &lf), static_cast<int>(sizeof lf));
    EXPECT_EQ(lf.lfHeight, -12);
    EXPECT_EQ(korvelin::gdi::MapFaceName("MS Shell Dlg"), "DejaVu Sans");
    // Takes the font out of the DC, so that the delete below is not put off.
    SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
    EXPECT_TRUE(DeleteObject(font));
    DeleteObject(white);
}

}  // namespace
