/*
 * Checks text measuring, drawing and font creation against the GDI+ interface. Measuring tests
 * compare the boxes MeasureString returns, with its counts of fitted characters and lines, for
 * different fonts, layout boxes and format flags. Drawing tests render onto a fresh bitmap, reduce
 * the result to the bounding box of its non-transparent pixels with ink(), and compare that with
 * the layout box or the measured one. Expected values are mostly ranges, because exact glyph
 * widths depend on the font. Each test builds its own bitmap, graphics and fonts, so their order
 * does not matter.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <climits>

using namespace Gdiplus;
using testsupport::ARGB;
using testsupport::PixelAt;

namespace {

// The box around every pixel that is not transparent; empty when nothing was drawn.
Rect ink(Bitmap& b)
{
    // The box starts inside out, so the first inked pixel sets all four sides. If there is none,
    // x1 stays at -1, which the return line takes as empty.
    int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;
    for (int y = 0; y < static_cast<int>(b.GetHeight()); ++y)
        for (int x = 0; x < static_cast<int>(b.GetWidth()); ++x)
            if (PixelAt(b, x, y) >> 24) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    // x1 and y1 are the last inked column and row, hence the + 1: a single pixel at (3, 4) gives
    // Rect(3, 4, 1, 1).
    return x1 < 0 ? Rect() : Rect(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

const WCHAR kSentence[] = L"The quick brown fox jumps over the lazy dog";

}  // namespace

TEST(Text, MeasuresGrowWithTextAndSize)
{
    // One pixel is enough, since this test only measures and draws nothing.
    Bitmap b(1, 1);
    Graphics g(&b);
    Font font(L"Arial", 12, FontStyleRegular, UnitPixel);
    ASSERT_EQ(font.GetLastStatus(), Ok);
    RectF shortBox, longBox, empty;
    ASSERT_EQ(g.MeasureString(L"Hello", -1, &font, PointF(0, 0), &shortBox), Ok);
    ASSERT_EQ(g.MeasureString(L"Hello, world", -1, &font, PointF(0, 0), &longBox), Ok);
    EXPECT_GT(shortBox.Width, 20);
    EXPECT_GT(longBox.Width, shortBox.Width + 20);
    EXPECT_NEAR(shortBox.Height, font.GetHeight(&g), 0.5);
    EXPECT_NEAR(font.GetHeight(96.0f), 14, 2.5);  // about 1.15 em

    // The default format pads each side by a sixth of the em; the typographic one does not.
    RectF tight;
    g.MeasureString(L"Hello", -1, &font, PointF(0, 0), StringFormat::GenericTypographic(), &tight);
    // At an em of 12 pixels a sixth is 2, so both sides together make the difference of 4.
    EXPECT_NEAR(shortBox.Width - tight.Width, 4.0, 0.01);

    Font big(L"Arial", 24, FontStyleRegular, UnitPixel);
    RectF bigBox;
    g.MeasureString(L"Hello", -1, &big, PointF(0, 0), &bigBox);
    // The padding grows with the em as well, so doubling the font size should double the whole box
    // and not just the glyphs.
    EXPECT_NEAR(bigBox.Width, 2 * shortBox.Width, 3);

    // Points are 96/72 pixels.
    Font points(L"Arial", 9, FontStyleRegular, UnitPoint);
    RectF pointBox;
    g.MeasureString(L"Hello", -1, &points, PointF(0, 0), &pointBox);
    // 9 points * 96 / 72 = 12 pixels, the size of the first font, so both boxes should agree.
    EXPECT_NEAR(pointBox.Width, shortBox.Width, 0.5);

    g.MeasureString(L"", 0, &font, PointF(0, 0), &empty);
    EXPECT_EQ(empty.Width, 0);
    EXPECT_EQ(g.MeasureString(L"x", -1, nullptr, PointF(0, 0), &empty), InvalidParameter);
}

TEST(Text, WrapsAtWordsInsideTheWidthUnlessToldNot)
{
    Bitmap b(1, 1);
    Graphics g(&b);
    Font font(L"Tahoma", 12, FontStyleRegular, UnitPixel);
    const REAL line = font.GetHeight(&g);
    RectF box;
    INT fitted = 0, lines = 0;
    // A layout height of 0 sets no limit on the lines, while the width of 100 forces the sentence
    // to wrap.
    ASSERT_EQ(g.MeasureString(kSentence, -1, &font, RectF(0, 0, 100, 0), nullptr, &box, &fitted, &lines), Ok);
    EXPECT_GE(lines, 3);
    EXPECT_LE(box.Width, 100);
    EXPECT_NEAR(box.Height, lines * line, 1.0);
    // The characters at which lines break count as fitted too, so the total is the full length of
    // the sentence.
    EXPECT_EQ(fitted, static_cast<INT>(std::wcslen(kSentence)));

    // A box too low for all lines shows those that reach into it.
    ASSERT_EQ(g.MeasureString(kSentence, -1, &font, RectF(0, 0, 100, line * 1.5f), nullptr, &box, &fitted, &lines), Ok);
    // The second line begins one line height down, above the bottom edge at 1.5, and so it counts;
    // a third would begin at 2.
    EXPECT_EQ(lines, 2);
    EXPECT_LT(fitted, static_cast<INT>(std::wcslen(kSentence)));
    StringFormat whole(StringFormatFlagsLineLimit);
    ASSERT_EQ(g.MeasureString(kSentence, -1, &font, RectF(0, 0, 100, line * 1.5f), &whole, &box, &fitted, &lines), Ok);
    // With the line limit only lines that fit completely count, and a height of 1.5 lines holds
    // just one.
    EXPECT_EQ(lines, 1);

    StringFormat noWrap(StringFormatFlagsNoWrap);
    ASSERT_EQ(g.MeasureString(kSentence, -1, &font, RectF(0, 0, 100, 0), &noWrap, &box, &fitted, &lines), Ok);
    EXPECT_EQ(lines, 1);
    // Without wrapping, the measured width may exceed the layout width of 100.
    EXPECT_GT(box.Width, 200);

    // Line breaks in the text are kept.
    ASSERT_EQ(g.MeasureString(L"one\ntwo\r\nthree", -1, &font, RectF(0, 0, 0, 0), nullptr, &box, &fitted, &lines), Ok);
    // The pair \r\n is one break, not two; otherwise there would be four lines.
    EXPECT_EQ(lines, 3);
}

TEST(Text, DrawsWhereItMeasuresAlignedAsAsked)
{
    Font font(L"MS Shell Dlg", 14, FontStyleRegular, UnitPixel);
    SolidBrush black(Color(255, 0, 0, 0));
    // The box covers x from 10 to 190 and y from 10 to 50, so its centre is (100, 30). The
    // position checks below use these numbers.
    const RectF box(10, 10, 180, 40);
    struct Case {
        StringAlignment align, lineAlign;
    };
    // Each case pairs the same horizontal and vertical alignment, so testing c.align alone is
    // enough to choose both checks.
    for (Case c : {Case{StringAlignmentNear, StringAlignmentNear}, Case{StringAlignmentCenter, StringAlignmentCenter},
                   Case{StringAlignmentFar, StringAlignmentFar}}) {
        SCOPED_TRACE(c.align);
        // A new bitmap for each case keeps the ink of the previous one out of the box that ink()
        // finds.
        Bitmap b(200, 60);
        Graphics g(&b);
        g.SetTextRenderingHint(TextRenderingHintAntiAlias);
        StringFormat format;
        format.SetAlignment(c.align);
        format.SetLineAlignment(c.lineAlign);
        RectF measured;
        g.MeasureString(L"Wide text", -1, &font, box, &format, &measured);
        ASSERT_EQ(g.DrawString(L"Wide text", -1, &font, box, &format, &black), Ok);
        Rect drawn = ink(b);
        ASSERT_GT(drawn.Width, 0);
        // The ink lies inside the measured box (which has the padding around it).
        EXPECT_GE(drawn.X, measured.X - 1);
        EXPECT_LE(drawn.GetRight(), measured.GetRight() + 1);
        EXPECT_GE(drawn.Y, measured.Y - 1);
        EXPECT_LE(drawn.GetBottom(), measured.GetBottom() + 1);
        double centre = drawn.X + drawn.Width / 2.0, middle = drawn.Y + drawn.Height / 2.0;
        if (c.align == StringAlignmentNear) {
            // The padding is 14 / 6, about 2.3 pixels, which leaves some room for the space before
            // the first glyph.
            EXPECT_LT(drawn.X, 10 + 6);
        }
        if (c.align == StringAlignmentCenter) {
            EXPECT_NEAR(centre, 100, 3);
            EXPECT_NEAR(middle, 30, 4);
        }
        if (c.align == StringAlignmentFar) {
            EXPECT_GT(drawn.GetRight(), 190 - 6);
            EXPECT_GT(drawn.Y, 25);
        }
    }
}

TEST(Text, ClipsToTheBoxAndTrimsWithAnEllipsis)
{
    Font font(L"Arial", 14, FontStyleRegular, UnitPixel);
    SolidBrush black(Color(255, 0, 0, 0));
    StringFormat oneLine(StringFormatFlagsNoWrap);
    {
        Bitmap b(300, 40);
        Graphics g(&b);
        ASSERT_EQ(g.DrawString(kSentence, -1, &font, RectF(0, 0, 60, 40), &oneLine, &black), Ok);
        Rect drawn = ink(b);
        // GetRight is X + Width and so exclusive: 60 means that the last inked column is 59.
        EXPECT_LE(drawn.GetRight(), 60);  // clipped
    }
    {
        Bitmap b(300, 40);
        Graphics g(&b);
        StringFormat unclipped(StringFormatFlagsNoWrap | StringFormatFlagsNoClip);
        g.DrawString(kSentence, -1, &font, RectF(0, 0, 60, 40), &unclipped, &black);
        EXPECT_GT(ink(b).GetRight(), 200);
    }
    {
        // Trimmed with an ellipsis, the line ends inside the box; measured, it fits.
        Bitmap b(300, 40);
        Graphics g(&b);
        // Clipping is off here so that trimming alone has to keep the ink inside the box; a clip
        // would hide a line that runs on.
        StringFormat trimmed(StringFormatFlagsNoWrap | StringFormatFlagsNoClip);
        trimmed.SetTrimming(StringTrimmingEllipsisCharacter);
        g.DrawString(kSentence, -1, &font, RectF(0, 0, 120, 40), &trimmed, &black);
        Rect drawn = ink(b);
        // Trimming by character should still fill most of the 120 pixels, so a line cut far too
        // short fails here.
        EXPECT_GT(drawn.GetRight(), 80);
        EXPECT_LE(drawn.GetRight(), 120);
        RectF measured;
        g.MeasureString(kSentence, -1, &font, RectF(0, 0, 120, 40), &trimmed, &measured);
        EXPECT_LE(measured.Width, 120.5f);
    }
}

TEST(Text, RotatedTextFollowsTheWorldTransform)
{
    Font font(L"Arial", 12, FontStyleRegular, UnitPixel);
    SolidBrush black(Color(255, 0, 0, 0));
    Bitmap b(40, 120);
    Graphics g(&b);
    // Each call is applied before the earlier ones, so text is rotated first and then moved: a
    // text point (x, y) lands at (10 + y, 110 - x), and (30, 5) at (15, 80). Swapping the two
    // calls would put the text elsewhere.
    g.TranslateTransform(10, 110);
    g.RotateTransform(-90);  // reads upwards
    g.DrawString(L"Vertical", -1, &font, PointF(0, 0), &black);
    Rect drawn = ink(b);
    EXPECT_GT(drawn.Height, 35);
    EXPECT_LT(drawn.Width, 20);
    EXPECT_GE(drawn.X, 10);
}

TEST(Text, FontsFromFamiliesAndFromGdiDescriptions)
{
    EXPECT_TRUE(FontFamily(L"Tahoma").IsAvailable());
    EXPECT_TRUE(FontFamily(L"MS Shell Dlg").IsAvailable());
    EXPECT_TRUE(FontFamily(L"arial").IsAvailable());
    FontFamily missing(L"No Such Family");
    // A family object reports a missing name, whereas the Font constructor below substitutes
    // another family.
    EXPECT_EQ(missing.GetLastStatus(), FontFamilyNotFound);
    // The generic family belongs to GDI+, so it is not deleted here.
    const FontFamily* sans = FontFamily::GenericSansSerif();
    ASSERT_TRUE(sans->IsAvailable());
    WCHAR name[LF_FACESIZE];
    sans->GetFamilyName(name);
    EXPECT_STREQ(name, L"Microsoft Sans Serif");

    // A family that does not exist falls back to the generic sans-serif one.
    Font fallback(L"No Such Family", 10);
    EXPECT_EQ(fallback.GetLastStatus(), Ok);
    EXPECT_TRUE(fallback.IsAvailable());
    Font sized(sans, 10, FontStyleBold, UnitPoint);
    EXPECT_EQ(sized.GetStyle(), FontStyleBold);
    EXPECT_EQ(sized.GetUnit(), UnitPoint);

    HDC dc = reinterpret_cast<HDC>(1);  // the description does not need the DC's drawing
    LOGFONTA lf{};
    // A negative height gives the em itself, so -20 becomes a size of 20.
    lf.lfHeight = -20;
    lf.lfWeight = 700;
    lf.lfItalic = 1;
    std::strcpy(lf.lfFaceName, "Tahoma");
    Font fromEm(dc, &lf);
    ASSERT_EQ(fromEm.GetLastStatus(), Ok);
    EXPECT_EQ(fromEm.GetSize(), 20);
    EXPECT_EQ(fromEm.GetUnit(), UnitWorld);
    EXPECT_EQ(fromEm.GetStyle(), FontStyleBold | FontStyleItalic);
    lf.lfHeight = 20;  // a cell height: the em is smaller
    lf.lfWeight = 500;
    std::strcpy(lf.lfFaceName, "Unknown Face");
    Font fromCell(dc, &lf);
    ASSERT_EQ(fromCell.GetLastStatus(), Ok);
    // The cell also includes the space above and below the em, so a cell of 20 leaves an em
    // somewhere between 14 and 20.
    EXPECT_LT(fromCell.GetSize(), 20);
    EXPECT_GT(fromCell.GetSize(), 14);
    // Weight 500 does not count as bold, unlike 700 above, so only the italic bit remains.
    EXPECT_EQ(fromCell.GetStyle(), FontStyleItalic);
    EXPECT_EQ(Font(static_cast<HDC>(nullptr), &lf).GetLastStatus(), InvalidParameter);

    // Without a font nothing is drawn, and the call says why.
    Bitmap b(10, 10);
    Graphics g(&b);
    SolidBrush black(Color(255, 0, 0, 0));
    EXPECT_EQ(g.DrawString(L"x", -1, nullptr, PointF(0, 0), &black), InvalidParameter);
}
