/*
 * Passes RTF source straight to the reader, without a window, and checks the document it returns.
 * The small helpers read a string, flatten the document to UTF-8 and find a run by its text, so
 * most checks compare plain strings or the fields of one run. Whole documents, skipped groups,
 * pictures and damaged input are covered in turn, and the last test checks text positions.
 */
#include "Pictures.h"

#include "richedit/RtfReader.h"
#include "win32/kernel/CodePage.h"

#include <gtest/gtest.h>

#include <cairo.h>

using namespace korvelin::richedit;

namespace {

RtfDocument read(const std::string& rtf, const PictureFilter& filter = nullptr)
{
    // The length is passed along because raw picture data in the string may hold zero bytes.
    return ReadRtf(rtf.data(), rtf.size(), filter);
}

// The whole text in UTF-8, paragraph marks as '\r'.
std::string text(const RtfDocument& d)
{
    std::string out;
    for (char32_t c : d.Text(0, d.TextLength())) korvelin::AppendUtf8(out, c);
    return out;
}

// Finds the first run containing s. The pointer leads into d, so d has to outlive it. Text split
// over two runs is not found and gives null.
const Run* runWith(const RtfDocument& d, const std::u32string& s)
{
    for (const Paragraph& p : d.paragraphs)
        for (const Run& r : p.runs)
            if (r.text.find(s) != std::u32string::npos) return &r;
    return nullptr;
}

TEST(RtfReader, CharacterAndParagraphFormatting)
{
    RtfDocument d = read(
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\froman Times New Roman;}}"
        "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue128;}"
        "\\pard\\qc\\li720\\ri360\\fi-180\\sb120\\sa240\\f1\\fs32 Title\\par"
        "\\pard\\f0\\fs20 plain {\\b bold} {\\i italic} {\\ul under}\\ulnone  {\\cf1 red}{\\cf2 navy}{\\cf9 none} done\\par}");
    // Two \par give three paragraphs: the last one is empty and adds no mark to the text.
    ASSERT_EQ(d.paragraphs.size(), 3u);
    EXPECT_EQ(text(d), "Title\rplain bold italic under rednavynone done\r");
    EXPECT_EQ(d.FaceOf(1), "Times New Roman");
    EXPECT_EQ(d.FaceOf(-1), "Arial");
    EXPECT_EQ(d.FaceOf(7), "Arial") << "an unknown font number falls back to the default font";

    const ParaFormat& title = d.paragraphs[0].format;
    EXPECT_EQ(title.alignment, Alignment::Center);
    EXPECT_EQ(title.leftIndent, 720);
    EXPECT_EQ(title.rightIndent, 360);
    EXPECT_EQ(title.firstIndent, -180);
    EXPECT_EQ(title.spaceBefore, 120);
    EXPECT_EQ(title.spaceAfter, 240);
    // \fs counts in half points, so 32 is a size of 16 points.
    EXPECT_EQ(d.paragraphs[0].runs[0].format.halfPoints, 32);
    EXPECT_EQ(d.paragraphs[0].runs[0].format.font, 1);
    EXPECT_EQ(d.paragraphs[1].format, ParaFormat{}) << "\\pard resets the paragraph";

    const korvelin::richedit::Run* bold = runWith(d, U"bold");
    ASSERT_TRUE(bold);
    EXPECT_TRUE(bold->format.bold);
    EXPECT_FALSE(bold->format.italic);
    EXPECT_EQ(bold->format.halfPoints, 20);
    EXPECT_TRUE(runWith(d, U"italic")->format.italic);
    EXPECT_TRUE(runWith(d, U"under")->format.underline);
    EXPECT_FALSE(runWith(d, U" done")->format.bold) << "a group's formatting ends with the group";
    const korvelin::richedit::Run* red = runWith(d, U"red");
    EXPECT_FALSE(red->format.autoColor);
    EXPECT_EQ(red->format.color, RGB(255, 0, 0));
    EXPECT_EQ(runWith(d, U"navy")->format.color, RGB(0, 0, 128));
    EXPECT_TRUE(runWith(d, U"none")->format.autoColor) << "an index beyond the colour table";
}

TEST(RtfReader, CharactersEscapesAndUnicode)
{
    struct Case {
        const char* rtf;
        const char* expected;  // UTF-8
    } cases[] = {
        {"{\\rtf1 Gr\\'fc\\'dfe \\'80}", "Grüße €"},
        {"{\\rtf1 a\\tab b\\line c}", "a\tb\x0b" "c"},
        {"{\\rtf1 \\{x\\}\\\\ \\~y\\emdash z\\lquote q\\rquote}", "{x}\\ \xC2\xA0y\xE2\x80\x94z\xE2\x80\x98q\xE2\x80\x99"},
        {"{\\rtf1 \\u8364?\\u-3969?x}", "€\xEF\x81\xBF" "x"},
        {"{\\rtf1\\uc2 \\u955\\'3f\\'3fz\\uc0\\u955 y}", "λzλy"},
        {"{\\rtf1 \\u-10179?\\u-8704?!}", "\xF0\x9F\x98\x80!"},
        {"{\\rtf1 {\\u955 ?}after}", "λafter"},
        {"{\\rtf1 line1\\\nline2}", "line1\rline2"},
        {"{\\rtf1 keep\r\n words}", "keep words"},
    };
    for (const Case& c : cases) EXPECT_EQ(text(read(c.rtf)), c.expected) << c.rtf;
}

TEST(RtfReader, DestinationsWithoutDocumentTextAreSkipped)
{
    RtfDocument d = read(
        "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\stylesheet{\\s1 heading;}}{\\info{\\title T}{\\author A}}"
        "{\\*\\generator Writer 1.0;}{\\*\\unknownthing {nested {deeper}} text}"
        "{\\header head}{\\footer foot}"
        "{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt shown}} "
        "{\\pntext\\'b7\\tab}{\\*\\pn\\pnlvlblt{\\pntxtb\\'b7}}item "
        "{\\object\\objemb{\\*\\objclass Paint}{\\objdata 0102}{\\result res}}"
        "{\\*\\bkmkstart b}end}");
    // Three nested groups do reach the text: the field's result, the bullet with its tab, and the
    // object's result, which runs into the final word as resend.
    EXPECT_EQ(text(d), "shown \xC2\xB7\titem resend");
}

TEST(RtfReader, PicturesAreDecodedAndSized)
{
    std::string png = testpictures::Png(40, 20, 0x00C000);
    std::string jpeg = testpictures::Jpeg(16, 8, 0x0000FF);
    // The fourth picture is raw: the one space after the \bin number ends the control word and is
    // not among the counted bytes.
    RtfDocument d = read("{\\rtf1 a" + testpictures::PictGroup("pngblip", png) + "b" +
                         testpictures::PictGroup("jpegblip", jpeg, 1440, 720) +
                         "{\\*\\shppict{\\pict\\pngblip\\picscalex50\\picscaley200 " + testpictures::Hex(png) +
                         "}}{\\nonshppict{\\pict\\wmetafile8 0102}}" +
                         "{\\pict\\pngblip\\bin" + std::to_string(png.size()) + " " + png + "}c}");
    // Each picture is one U+FFFC character in the text. The \nonshppict group is a fallback for
    // the picture before it and adds none.
    EXPECT_EQ(text(d), "a\xEF\xBF\xBC" "b\xEF\xBF\xBC\xEF\xBF\xBC\xEF\xBF\xBC" "c");
    ASSERT_EQ(d.pictures.size(), 4u);
    EXPECT_EQ(d.pictures[0].width, 40);
    EXPECT_EQ(d.pictures[0].height, 20);
    EXPECT_EQ(d.pictures[1].width, 96) << "goal sizes are twips at 96 pixels per inch";
    EXPECT_EQ(d.pictures[1].height, 48);
    // The scales are percentages of the picture's own size: 50 of 40 gives 20, and 200 of 20 gives
    // 40.
    EXPECT_EQ(d.pictures[2].width, 20);
    EXPECT_EQ(d.pictures[2].height, 40);
    EXPECT_EQ(d.pictures[3].width, 40) << "binary picture data";
    // Goal sizes change the size for display; the decoded image keeps its 16 pixels.
    EXPECT_EQ(cairo_image_surface_get_width(d.pictures[1].image.get()), 16);
    EXPECT_EQ(d.paragraphs[0].runs[1].picture, 0);

    std::vector<LONG> asked;
    RtfDocument filtered = read("{\\rtf1 ab" + testpictures::PictGroup("pngblip", png) + "\\par " +
                                    testpictures::PictGroup("pngblip", png) + "}",
                                [&asked, &png](const Picture&, const std::vector<unsigned char>& data, LONG position) {
                                    EXPECT_EQ(data.size(), png.size());
                                    asked.push_back(position);
                                    // The position is stored first, so this refuses the first
                                    // picture and keeps the second.
                                    return asked.size() == 2;
                                });
    // The refused picture takes up no position: the mark follows at 2 and the next picture is
    // asked about at 3.
    EXPECT_EQ(asked, (std::vector<LONG>{2, 3}));
    EXPECT_EQ(filtered.pictures.size(), 1u);
    EXPECT_EQ(text(filtered), "ab\r\xEF\xBF\xBC");
}

TEST(RtfReader, DamagedInputGivesWhatCanBeRead)
{
    std::string png = testpictures::Png(8, 8, 0xFF0000);
    // A hundred thousand nested groups must not exhaust the stack. Text that deep is dropped, but
    // the braces still have to be matched, or the C after them would be lost.
    std::string deep = "{\\rtf1 A";
    for (int i = 0; i < 100000; ++i) deep += '{';
    deep += "hidden";
    for (int i = 0; i < 100000; ++i) deep += '}';
    deep += "C}";
    struct Case {
        std::string rtf;
        const char* expected;
    } cases[] = {
        {"{\\rtf1 open {\\b bold", "open bold"},
        {"{\\rtf1 one}} two}", "one two"},
        {deep, "AC"},
        {"{\\rtf1 {\\pict\\pngblip " + testpictures::Hex(png.substr(0, png.size() / 2)) + "}after}", "after"},
        {"{\\rtf1 {\\pict\\pngblip " + testpictures::Hex(png).substr(0, 31), ""},
        {"{\\rtf1 {\\pict\\jpegblip\\bin99999999 ab}}", ""},
        {"{\\rtf1 {\\pict\\pngblip\\bin-5 zz}x}", "x"},
        {"{\\rtf1 bad\\'zzescape\\'4", "badzzescape"},
        {"{\\rtf1 end\\", "end"},
        {"{\\rtf1 \\u99999999999999999999?x\\u-99999999999?y}", "\xEF\xBF\xBDx\xEF\xBF\xBDy"},
        {"{\\rtf1\\uc99999999 \\u955 abc}", "λ"},
        {"{\\rtf1 \\*}", ""},
        {"}}}{\\rtf1 ok", "ok"},
    };
    for (const Case& c : cases) EXPECT_EQ(text(read(c.rtf)), c.expected) << c.rtf.substr(0, 80);

    RtfDocument huge = read("{\\rtf1\\fs999999999999999999\\li-99999999999999\\sb99999999\\tx99999999999 big\\par "
                            "\\fs-4\\fi2147483648 small\\par}");
    ASSERT_GE(huge.paragraphs.size(), 2u);
    // Sizes and indents beyond the limits are held at the nearest limit, with their sign kept.
    EXPECT_EQ(huge.paragraphs[0].runs[0].format.halfPoints, 3276);
    EXPECT_EQ(huge.paragraphs[0].format.leftIndent, -31680);
    EXPECT_EQ(huge.paragraphs[0].format.spaceBefore, 31680);
    // A tab stop out of range is left out instead of being moved to the limit.
    EXPECT_TRUE(huge.paragraphs[0].format.tabs.empty());
    EXPECT_EQ(huge.paragraphs[1].runs[0].format.halfPoints, 2);
    // 2147483648 is one more than an int can hold; it must end at the upper limit and not wrap to
    // a negative indent.
    EXPECT_EQ(huge.paragraphs[1].format.firstIndent, 31680);
}

TEST(RtfDocumentText, RangesCountParagraphMarks)
{
    RtfDocument d = read("{\\rtf1 ab\\par cd\\par}");
    EXPECT_EQ(d.TextLength(), 6);
    // Position 1 is b, 2 the mark and 3 c; the end is not included.
    EXPECT_EQ(d.Text(1, 4), U"b\rc");
    // Positions outside the text are cut to its ends, and a reversed range, as in the next check,
    // is empty.
    EXPECT_EQ(d.Text(-5, 100), U"ab\rcd\r");
    EXPECT_EQ(d.Text(4, 2), U"");

    CharFormat f;
    RtfDocument plain = RtfDocument::FromPlainText(U"one\r\ntwo\nthree\rfour", f);
    // CR LF, LF and CR each count as one break, so three breaks give four paragraphs, the last
    // without a mark.
    EXPECT_EQ(plain.paragraphs.size(), 4u);
    EXPECT_EQ(plain.Text(0, plain.TextLength()), U"one\rtwo\rthree\rfour");
}

}  // namespace
