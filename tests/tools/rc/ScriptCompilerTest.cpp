// Scripts as a whole: preprocessing, texts and string tables, files, and the errors.
#include "RcTestSupport.h"
#include "win32/kernel/CodePage.h"
#include "win32/kernel/ResourceFormats.h"

#include <algorithm>

using rctest::compile;
using rctest::errorOf;
using rctest::id;
using rctest::named;

namespace {

// The numbers Windows gives the predefined types RCDATA and STRINGTABLE.
constexpr uint16_t kRcData = 10;
constexpr uint16_t kString = 6;

// String `n` of a compiled script, as cp1252.
std::string stringOf(const rctest::Compiled& c, uint16_t n)
{
    // Blocks are counted from 1 and hold sixteen strings: string 31 is at place 15 of block 2, and
    // 65535 at place 15 of block 4096.
    const std::string block = c.bytes(id(kString), id(static_cast<uint16_t>((n >> 4) + 1)));
    std::u16string s;
    EXPECT_TRUE(korvelin::ReadStringFromBlock(block.data(), block.size(), n & 15, s));
    std::string out;
    // One byte for each UTF-16 unit, so that tests can compare with plain byte strings.
    for (char16_t u : s)
        out.push_back(static_cast<char>(korvelin::UnicodeToCp1252(u)));
    return out;
}

}  // namespace

// The resources that come out tell which branches were taken, as each branch defines one with its
// own number. The group after #else holds text that is no valid script, so the test also shows
// that skipped lines are not read as tokens.
TEST(ScriptCompiler, PreprocessesHeadersAndConditions)
{
    const auto c = compile(R"(
#include "ids.h"
#include "ids.h"
#include <other.h>
#if defined(A) && B == 15 && !defined(NOPE)
B RCDATA BEGIN 1 END
#elif 1
99 RCDATA BEGIN 1 END
#else
this would not even lex: 'x @
#endif
#ifndef INRC
98 RCDATA BEGIN 1 END
#endif
C RCDATA BEGIN 2 END
#undef A
#ifdef A
97 RCDATA BEGIN 1 END
#endif
#if 0
#if 1
96 RCDATA BEGIN 1 END
#endif
#else
95 RCDATA BEGIN 1 END
#endif
)",
                           {{"/src/ids.h", "#pragma once\n#define A 10\n#define B (A + \\\n 5) // spliced\n"
                                           "#define F(x) x\n#ifdef RC_INVOKED\n#define INRC 1\n#endif\n"},
                            {"/inc/other.h", "#define C 30\n"}});
    // B is spliced over two lines in ids.h and expands to (10 + 5), which makes both the #if true
    // and the resource's name 15.
    EXPECT_TRUE(c.has(id(kRcData), id(15)));
    EXPECT_TRUE(c.has(id(kRcData), id(30)));
    EXPECT_TRUE(c.has(id(kRcData), id(95)));
    // 99 is in an #elif after a taken branch, 98 is left out because RC_INVOKED is defined while
    // ids.h is read, 97 follows the #undef of A, and 96 is a true #if inside a false one.
    for (uint16_t absent : {99, 98, 97, 96})
        EXPECT_FALSE(c.has(id(kRcData), id(absent))) << absent;
    // Files are listed in the order they are first opened; ids.h is included twice but listed
    // once.
    EXPECT_EQ(c.script.dependencies, (std::vector<std::string>{"/src/main.rc", "/src/ids.h", "/inc/other.h"}));
}

TEST(ScriptCompiler, NamesTypesAndLanguages)
{
    // Names and types may be words, quoted texts, macros or expressions in parentheses. Words are
    // folded to upper case, quoted or not, so a lookup has to use the upper-case form.
    const auto c = compile(R"(
#define IDB_X 7
IDB_X       TexFile  BEGIN 1 END
Logo        IMAGE    BEGIN 2 END
"Quoted"    "Type"   BEGIN 3 END
(3 + 4)     23       BEGIN 4 END
8           HTML     BEGIN 4 END
LANGUAGE LANG_GERMAN, SUBLANG_GERMAN
8           RCDATA   BEGIN 5 END
9           RCDATA   LANGUAGE LANG_ENGLISH, SUBLANG_ENGLISH_US BEGIN 6 END
)");
    EXPECT_TRUE(c.has(named("TEXFILE"), id(7)));
    EXPECT_TRUE(c.has(named("IMAGE"), named("LOGO")));
    EXPECT_TRUE(c.has(named("TYPE"), named("QUOTED")));
    EXPECT_TRUE(c.has(id(23), id(7)));
    // The keyword HTML stands for the type number 23, the same type the line above it in the
    // script writes as a number.
    EXPECT_TRUE(c.has(id(23), id(8)));
    // Number 8 is used twice, as HTML before the LANGUAGE statement and as RCDATA after it. The
    // map keeps the last one, so the check below relies on the resources being in script order.
    std::map<uint16_t, uint16_t> languages;
    for (const auto& r : c.script.resources)
        languages[r.name.id] = r.language;
    // A language id is the sublanguage shifted left by 10 bits plus the primary language: German
    // is (1 << 10) + 7 = 0x0407. The statement holds for the resources after it, while the
    // LANGUAGE inside resource 9 overrides it for that one, giving 0x0409.
    EXPECT_EQ(languages[8], 0x0407);
    EXPECT_EQ(languages[9], 0x0409);
}

TEST(ScriptCompiler, TextsAreCp1252)
{
    // Escapes as the resource language has them.
    const struct {
        const char* literal;
        // The expected cp1252 bytes. A literal is split after \xDF where an e follows, as C++
        // would otherwise take the e as a further hexadecimal digit.
        const char* text;
    } cases[] = {
        {R"("a\tb\nc\r")", "a\tb\nc\r"},
        {R"("\101\60")", "A0"},
        {R"("\x41\x4a\x4")", "AJ\x04"},
        {R"("q""q")", "q\"q"},
        {R"("\\ \" \a")", "\\ \" \a"},
        {R"("\x84\x93")", "\x84\x93"},
        {"\"Grüße €\"", "Gr\xFC\xDF" "e \x80"},
        {"L\"Maß\"", "Ma\xDF"},
    };
    for (const auto& tc : cases) {
        const auto c = compile(std::string("STRINGTABLE BEGIN 1 ") + tc.literal + " END");
        EXPECT_EQ(stringOf(c, 1), tc.text) << tc.literal;
    }

    // The code page pragma switches how the bytes of a file are read.
    const auto c = compile("#pragma code_page(1252)\nSTRINGTABLE BEGIN 1 \"\xE4\" END\n"
                           "#pragma code_page(65001)\nSTRINGTABLE BEGIN 2 \"\xC3\xA4\" END\n");
    // Both strings are the same letter: the single byte E4 under code page 1252, and the pair C3
    // A4 under UTF-8.
    EXPECT_EQ(stringOf(c, 1), "\xE4");
    EXPECT_EQ(stringOf(c, 2), "\xE4");
}

TEST(ScriptCompiler, StringTablesFormBlocksOfSixteen)
{
    // The comma after a string's number is optional, and braces may stand for BEGIN and END.
    const auto c = compile(R"(
STRINGTABLE
BEGIN
    15, "fifteen"
    16  "sixteen"
END
STRINGTABLE { 31 "thirty-one"  65535 "last" }
)");
    const std::string first = c.bytes(id(kString), id(1));
    // An empty string still takes its two-byte length, so the block has 30 bytes of empty places,
    // 2 for the length of "fifteen" and 14 for its seven UTF-16 units: 46 in all.
    EXPECT_EQ(first.size(), 15 * 2 + 2 + 7 * 2u);  // 15 empty strings, then "fifteen"
    EXPECT_EQ(stringOf(c, 15), "fifteen");
    EXPECT_EQ(stringOf(c, 16), "sixteen");
    EXPECT_EQ(stringOf(c, 31), "thirty-one");
    EXPECT_EQ(stringOf(c, 65535), "last");
    // Strings 16 and 31 come from different tables but share block 2; with block 1 for 15 and
    // block 4096 for 65535 that makes three.
    EXPECT_EQ(std::count_if(c.script.resources.begin(), c.script.resources.end(),
                            [](const rc::CompiledResource& r) { return r.type == id(kString); }),
              3);
}

TEST(ScriptCompiler, DataFromFilesAndInline)
{
    // The lengths are given because the data holds a zero byte, at which a plain C string would
    // end.
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\0\xFF", 2);
    // The doubled backslash is an escape of the script, so the path is img\a.png and is found as
    // /src/img/a.png. b.bin is not beside the script, so the search has to go on to /inc.
    const auto c = compile(R"(
100 IMAGE "img\\a.png"
101 BINARY DISCARDABLE "b.bin"
102 RCDATA { 1, -1, 0x10000L, "x" L"y" }
)",
                           {{"/src/img/a.png", png}, {"/inc/b.bin", "from the include folder"}});
    EXPECT_EQ(c.bytes(named("IMAGE"), id(100)), png);
    EXPECT_EQ(c.bytes(named("BINARY"), id(101)), "from the include folder");
    // Plain numbers take two bytes (-1 is FF FF) and one with an L suffix four, low byte first.
    // "x" takes one byte and the wide L"y" two, with no terminator after either: 2 + 2 + 4 + 1 + 2
    // = 11.
    EXPECT_EQ(c.bytes(id(kRcData), id(102)), std::string("\x01\x00\xFF\xFF\x00\x00\x01\x00xy\x00", 11));
    EXPECT_EQ(c.script.dependencies.size(), 3u);
}

TEST(ScriptCompiler, IconsCursorsAndBitmaps)
{
    // A directory of one 2x2 picture: a 40-byte bitmap header and its masks.
    auto iconFile = [](uint16_t type, uint16_t a, uint16_t b) {
        // The picture is 64 bytes, 40 of header and 24 of filler for the masks. It starts at
        // offset 22, after the 6-byte directory header and its one 16-byte entry. The parameters a
        // and b fill the entry's two words that mean planes and bit count in an icon but the hot
        // spot in a cursor.
        std::string image(40, '\0');
        image[0] = 40;
        image[4] = 2;              // width
        image[8] = 4;              // height of both masks
        image[12] = 1;             // planes
        image[14] = 32;            // bit count
        image += std::string(24, '\x7F');
        std::string f = {0, 0, static_cast<char>(type), 0, 1, 0};
        f += {2, 2, 0, 0, static_cast<char>(a), 0, static_cast<char>(b), 0, static_cast<char>(image.size()), 0, 0, 0,
              22, 0, 0, 0};
        return f + image;
    };
    // A 14-byte file header, then the 12-byte form of the bitmap header for a 1x1 picture with 24
    // bits; no pixels follow.
    const std::string bmp = "BM" + std::string(12, '\0') + std::string("\x0C\0\0\0\x01\0\x01\0\x01\0\x18\0", 12);
    const auto c = compile("1 ICON \"a.ico\"\n2 ICON \"a.ico\"\n3 CURSOR \"c.cur\"\n4 BITMAP \"p.bmp\"\n",
                           {{"/src/a.ico", iconFile(1, 0, 0)}, {"/src/c.cur", iconFile(2, 5, 6)}, {"/src/p.bmp", bmp}});

    korvelin::IconGroup group;
    // Type 14 is the icon group and type 3 its single pictures; for cursors these are 12 and 1.
    std::string g = c.bytes(id(14), id(2));
    ASSERT_TRUE(korvelin::ParseIconGroup(g.data(), g.size(), group));
    ASSERT_EQ(group.entries.size(), 1u);
    EXPECT_EQ(group.entries[0].id, 2);  // picture ids run through the script
    // The directory entry says 0 here, so the 32 must come from the picture's own header.
    EXPECT_EQ(group.entries[0].bitCount, 32);
    EXPECT_TRUE(c.has(id(3), id(1)));

    g = c.bytes(id(12), id(3));
    ASSERT_TRUE(korvelin::ParseIconGroup(g.data(), g.size(), group));
    ASSERT_TRUE(group.cursor);
    EXPECT_EQ(group.entries[0].height, 4);  // both masks
    // Cursor pictures are counted apart from icon pictures: this one is 1 although the two icons
    // already took 1 and 2.
    EXPECT_EQ(group.entries[0].id, 1);
    const std::string cursor = c.bytes(id(1), id(1));
    WORD hotX, hotY;
    const BYTE* image;
    size_t imageSize;
    ASSERT_TRUE(korvelin::ParseCursorImage(cursor.data(), cursor.size(), hotX, hotY, image, imageSize));
    EXPECT_EQ(hotX, 5);
    EXPECT_EQ(hotY, 6);
    EXPECT_EQ(imageSize, 64u);
    // The stored cursor has its hot spot, two 16-bit words, in front of the 64-byte picture, and
    // the group counts them too.
    EXPECT_EQ(group.entries[0].bytesInRes, 68u);

    // A bitmap resource is the file without its 14-byte file header.
    EXPECT_EQ(c.bytes(id(2), id(4)), bmp.substr(14));
}

TEST(ScriptCompiler, ErrorsNameFileAndLine)
{
    // The entry in cut.ico claims 255 bytes at offset 22, which is just where the file ends.
    // open.h leaves its #if open, and the error has to name the header and not the script that
    // includes it.
    const std::map<std::string, std::string> files = {
        {"/src/bad.ico", "not an icon"},
        {"/src/cut.ico", std::string("\0\0\1\0\1\0\2\2\0\0\0\0\0\0\xFF\0\0\0\x16\0\0\0", 22)},
        {"/src/open.h", "#define X 1\n#if X\n"},
    };
    const struct {
        const char* script;
        // The line is that of the token at fault: a missing height is reported where END is found
        // instead. Strings, comments and #if blocks that are never closed are reported where they
        // open. In the macro case each of the 17 definitions doubles the text, so A would grow to
        // 2^17 = 131072 words.
        const char* error;
    } cases[] = {
        {"1 RCDATA BEGIN 1,\n 2", "/src/main.rc:2: missing END of the data"},
        {"\n1 RCDATA \"missing.bin\"", "/src/main.rc:2: cannot find file 'missing.bin'"},
        {"1 ICON \"bad.ico\"", "/src/main.rc:1: '/src/bad.ico' is not an icon file"},
        {"1 ICON \"cut.ico\"", "/src/main.rc:1: '/src/cut.ico' is damaged (image 1 lies outside the file)"},
        {"STRINGTABLE BEGIN\n 1 \"a\"\n 1 \"b\"\nEND", "/src/main.rc:3: string 1 defined twice (first at /src/main.rc:2)"},
        {"1 RCDATA { 1 }\n1 RCDATA { 2 }", "/src/main.rc:2: resource 1 of type 10 defined twice (first at /src/main.rc:1)"},
        {"1 DIALOG 0, 0, 10, 10\nSTYLE WS_BOGUS\nBEGIN END", "/src/main.rc:2: undefined symbol 'WS_BOGUS'"},
        {"1 DIALOG 0, 0, 40000, 10 BEGIN END", "/src/main.rc:1: width out of range (-32768..32767)"},
        {"1 DIALOG 0, 0, 9, 9 BEGIN\n LTEXT \"x\", 1, 0, 0, 5\nEND", "/src/main.rc:3: expected ',' after width, found 'END'"},
        {"1 DIALOG 0, 0, 9, 9 BEGIN\n BUTTON \"x\", 1, 0, 0, 5, 5\nEND", "/src/main.rc:2: expected a control, found 'BUTTON'"},
        {"1 MENU BEGIN\n POPUP \"x\" BEGIN END\nEND", "/src/main.rc:2: a menu needs at least one item"},
        {"1 ACCELERATORS BEGIN \"a\", 1, SHIFT END", "/src/main.rc:1: SHIFT and CONTROL need VIRTKEY"},
        {"1 ACCELERATORS BEGIN \"^C\", 1, VIRTKEY END", "/src/main.rc:1: \"^X\" keys are ASCII keys, not VIRTKEY"},
        {"1 ACCELERATORS BEGIN \"ab\", 1 END", "/src/main.rc:1: an accelerator key is one character or '^' and a letter"},
        {"1 RCDATA BEGIN 70000 END", "/src/main.rc:1: value does not fit in 16 bits (write it with an L suffix)"},
        {"1 VERSIONINFO", "/src/main.rc:1: VERSIONINFO resources are not supported"},
        {"STRINGTABLE BEGIN 1 \"a\\qb\" END", "/src/main.rc:1: unknown escape sequence '\\q'"},
        {"STRINGTABLE BEGIN\n1 \"\xE2\x86\x92\" END", "/src/main.rc:2: character U+2192 has no code page 1252 form"},
        {"STRINGTABLE BEGIN 1 \"\xC3\" END", "/src/main.rc:1: invalid UTF-8 in string"},
        {"STRINGTABLE BEGIN\n1 \"open\nEND", "/src/main.rc:2: unterminated string"},
        {"\n/* never closed", "/src/main.rc:2: unterminated comment"},
        {"1 RCDATA BEGIN 1 @ END", "/src/main.rc:1: unexpected character '@'"},
        {"#include \"nothere.h\"", "/src/main.rc:1: cannot find include file 'nothere.h'"},
        {"#include \"open.h\"\n", "/src/open.h:2: #if without #endif"},
        {"\n#endif", "/src/main.rc:2: #endif without #if"},
        {"#if 1\n#else\n#elif 1\n#endif", "/src/main.rc:3: #elif after #else"},
        {"#error stop here", "/src/main.rc:1: #error stop here"},
        {"#pragma code_page(850)", "/src/main.rc:1: unsupported code page '850' (1252 and 65001 are)"},
        {"#define F(x) x\nF(1) RCDATA BEGIN 1 END", "/src/main.rc:2: function-like macro 'F' is not supported"},
        {"#define A B B\n#define B C C\n#define C D D\n#define D E E\n#define E F F\n#define F G G\n"
         "#define G H H\n#define H I I\n#define I J J\n#define J K K\n#define K L L\n#define L M M\n"
         "#define M N N\n#define N O O\n#define O P P\n#define P Q Q\n#define Q R R\n\nA",
         "/src/main.rc:19: macro expansion too large"},
        {"1 RCDATA BEGIN 1 / 0 END", "/src/main.rc:1: division by zero"},
        {"LANGUAGE 0x400, 1", "/src/main.rc:1: language out of range"},
        {"1", "/src/main.rc:1: expected a resource type after the name 1"},
        {", RCDATA", "/src/main.rc:1: expected a resource statement, found ','"},
    };
    for (const auto& tc : cases)
        EXPECT_EQ(errorOf(tc.script, files), tc.error) << tc.script;

    // Expressions nested far deeper than any real script are refused, in resources and in #if.
    for (const std::string& script : {"1 RCDATA BEGIN " + std::string(100000, '(') + "1 END",
                                      "1 RCDATA BEGIN " + std::string(100000, '-') + "1 END",
                                      "#if " + std::string(1000, '~') + "0\n#endif"})
        EXPECT_EQ(errorOf(script, files), "/src/main.rc:1: expression nested too deeply");
    // Two hundred levels still compile, so the limit must not be lowered below that.
    EXPECT_EQ(errorOf("1 RCDATA BEGIN " + std::string(200, '(') + "7" + std::string(200, ')') + " END", files),
              "");

    // A missing script names only the file.
    rc::MemoryFileSystem empty;
    // errorOf() cannot serve here, as compile() puts the script into the file system before
    // compiling it.
    try {
        rc::CompileScript(empty, "/src/none.rc", {});
        // Without this, a compile that raises no error would skip the handler and the test would
        // pass.
        ADD_FAILURE() << "compiled a missing script";
    } catch (const rc::CompileError& e) {
        EXPECT_STREQ(e.what(), "/src/none.rc: cannot open '/src/none.rc': no such file");
    }
}
