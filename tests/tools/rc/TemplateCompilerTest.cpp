// Dialog, menu and accelerator statements and the template bytes they become.
#include "RcTestSupport.h"
#include "win32/kernel/ResourceFormats.h"

using rctest::compile;
using rctest::id;

namespace {

// WS_CHILD 0x40000000 together with WS_VISIBLE 0x10000000, the two bits common to the expected
// styles in the table below.
constexpr uint32_t kChildVisible = 0x50000000;
constexpr uint32_t kGroup = 0x00020000;
constexpr uint32_t kTabStop = 0x00010000;
constexpr uint32_t kBorder = 0x00800000;

// Fetches type 5 (RT_DIALOG), name 1, so a script passed here has to call its dialog 1. A parse
// failure is recorded with EXPECT rather than ASSERT, so the caller still gets a template,
// possibly half filled, and must check the item count before it indexes.
korvelin::DialogTemplate dialog(const std::string& script)
{
    const std::string bytes = compile(script).bytes(id(5), id(1));
    korvelin::DialogTemplate d;
    EXPECT_TRUE(korvelin::ParseDialogTemplate(bytes.data(), bytes.size(), d));
    return d;
}

// Same path for type 4 (RT_MENU), name 1. The raw bytes are handed out before parsing, so a layout
// test can look at offsets that the parsed form no longer shows.
korvelin::MenuTemplate menu(const std::string& script, std::string* raw = nullptr)
{
    const std::string bytes = compile(script).bytes(id(4), id(1));
    if (raw)
        *raw = bytes;
    korvelin::MenuTemplate m;
    EXPECT_TRUE(korvelin::ParseMenuTemplate(bytes.data(), bytes.size(), m));
    return m;
}

}  // namespace

// Runs one statement at a time through the compiler and compares the class ordinal and the
// complete style, so an extra default bit fails as surely as a missing one. EDITTEXT with
// ES_MULTILINE | NOT WS_BORDER starts from 0x50810000, loses 0x00800000 and gains 0x4, giving
// 0x50010004.
TEST(DialogCompiler, ControlKeywordsImplyTheirClassAndStyle)
{
    const struct {
        const char* statement;
        // Predefined window classes are stored as numbers: 0x80 button, 0x81 edit, 0x82 static,
        // 0x83 list box, 0x84 scroll bar, 0x85 combo box.
        uint16_t classOrdinal;
        // The full expected value, not a mask. The combo rows depend on that: if CBS_DROPDOWN (2)
        // were merely added to the default 1, the result would be 3, which is CBS_DROPDOWNLIST.
        // The last row checks operators: (3 | 0x100) & ~1 is 0x102.
        uint32_t style;
    } cases[] = {
        {"LTEXT \"t\", 1, 0, 0, 9, 9", 0x82, kChildVisible | kGroup | 0x0},
        {"RTEXT \"t\", 1, 0, 0, 9, 9", 0x82, kChildVisible | kGroup | 0x2},
        {"CTEXT \"t\", 1, 0, 0, 9, 9", 0x82, kChildVisible | kGroup | 0x1},
        {"PUSHBUTTON \"t\", 1, 0, 0, 9, 9", 0x80, kChildVisible | kTabStop | 0x0},
        {"DEFPUSHBUTTON \"t\", 1, 0, 0, 9, 9", 0x80, kChildVisible | kTabStop | 0x1},
        {"CHECKBOX \"t\", 1, 0, 0, 9, 9", 0x80, kChildVisible | kTabStop | 0x2},
        {"AUTOCHECKBOX \"t\", 1, 0, 0, 9, 9", 0x80, kChildVisible | kTabStop | 0x3},
        {"RADIOBUTTON \"t\", 1, 0, 0, 9, 9", 0x80, kChildVisible | kTabStop | 0x4},
        {"AUTORADIOBUTTON \"t\", 1, 0, 0, 9, 9", 0x80, kChildVisible | kTabStop | 0x9},
        {"GROUPBOX \"t\", 1, 0, 0, 9, 9", 0x80, kChildVisible | 0x7},
        {"EDITTEXT 1, 0, 0, 9, 9", 0x81, kChildVisible | kBorder | kTabStop},
        {"COMBOBOX 1, 0, 0, 9, 9", 0x85, kChildVisible | kTabStop | 0x1},
        {"LISTBOX 1, 0, 0, 9, 9", 0x83, kChildVisible | kBorder | 0x1},
        {"SCROLLBAR 1, 0, 0, 9, 9", 0x84, kChildVisible},
        {"ICON 5, 1, 0, 0", 0x82, kChildVisible | 0x3},
        // Styles add to the default; NOT takes bits away.
        {"EDITTEXT 1, 0, 0, 9, 9, ES_MULTILINE | NOT WS_BORDER", 0x81, kChildVisible | kTabStop | 0x4},
        {"PUSHBUTTON \"t\", 1, 0, 0, 9, 9, NOT WS_TABSTOP | WS_GROUP", 0x80, kChildVisible | kGroup},
        // A combo box's given kind replaces the default simple kind.
        {"COMBOBOX 1, 0, 0, 9, 9, CBS_DROPDOWN | CBS_SORT", 0x85, kChildVisible | kTabStop | 0x2 | 0x100},
        {"COMBOBOX 1, 0, 0, 9, 9, CBS_DROPDOWNLIST", 0x85, kChildVisible | kTabStop | 0x3},
        {"COMBOBOX 1, 0, 0, 9, 9, WS_VSCROLL", 0x85, kChildVisible | kTabStop | 0x1 | 0x00200000},
        {"CONTROL \"t\", 1, \"edit\", ES_READONLY, 0, 0, 9, 9", 0x81, kChildVisible | 0x800},
        {"CONTROL \"t\", 1, STATIC, (SS_ICON | 0x100) & ~1, 0, 0, 9, 9", 0x82, kChildVisible | 0x102},
    };
    for (const auto& tc : cases) {
        const auto d = dialog(std::string("1 DIALOGEX 0, 0, 50, 50 BEGIN ") + tc.statement + " END");
        // ASSERT because items[0] is read next; it ends the whole test, so the rows after a
        // failing one are not run.
        ASSERT_EQ(d.items.size(), 1u) << tc.statement;
        EXPECT_TRUE(d.items[0].windowClass.isOrdinal) << tc.statement;
        EXPECT_EQ(d.items[0].windowClass.ordinal, tc.classOrdinal) << tc.statement;
        EXPECT_EQ(d.items[0].style, tc.style) << tc.statement;
    }
}

TEST(DialogCompiler, HeaderOptionsAndItemFields)
{
    // Without STYLE a dialog is a bordered popup with a system menu; CAPTION adds the title bar.
    auto d = dialog("1 DIALOG 0, 0, 10, 10 CAPTION \"T\" BEGIN END");
    // 0x80880000 is WS_POPUP, WS_BORDER and WS_SYSMENU; 0x00C00000 is WS_CAPTION.
    EXPECT_EQ(d.style, 0x80880000u | 0x00C00000u);
    EXPECT_FALSE(d.hasFont);

    d = dialog(R"(
1 DIALOGEX 1, 2, 300, 200, 77
STYLE WS_CHILD
EXSTYLE WS_EX_CLIENTEDGE
MENU 2001
CLASS "MyDialogClass"
FONT 9, "Tahoma", 700, 1, 238
CAPTION "Über"
BEGIN
    ICON        128, -1, 5, 6
    CONTROL     "Zeile", 4001, "RichEdit20A", ES_MULTILINE | WS_VSCROLL, 0, 0, 300, 283, WS_EX_STATICEDGE, 55
    EDITTEXT    70000, -5, -6, 7, 8
END
)");
    EXPECT_TRUE(d.extended);
    EXPECT_EQ(d.helpId, 77u);
    // FONT contributes the 0x40 bit although STYLE does not mention it. With an explicit STYLE,
    // CAPTION sets the title but no longer adds 0x00C00000.
    EXPECT_EQ(d.style, 0x40000040u);  // WS_CHILD | DS_SETFONT
    EXPECT_EQ(d.exStyle, 0x200u);
    EXPECT_TRUE(d.menu.isOrdinal);
    EXPECT_EQ(d.menu.ordinal, 2001);
    EXPECT_EQ(d.windowClass.name, "MyDialogClass");
    // Text is expected as code page 1252 bytes. The literal is split because the hex escape would
    // otherwise swallow the following "be" as more digits.
    EXPECT_EQ(d.title, "\xDC" "ber");
    EXPECT_EQ(d.pointSize, 9);
    EXPECT_EQ(d.weight, 700);
    EXPECT_EQ(d.italic, 1);
    EXPECT_EQ(d.charset, 238);
    EXPECT_EQ(d.typeface, "Tahoma");
    ASSERT_EQ(d.items.size(), 3u);
    // The first argument of ICON is a resource number here, so it lands in the title as an
    // ordinal. The statement gives no size, and the width stays 0.
    EXPECT_TRUE(d.items[0].title.isOrdinal);
    EXPECT_EQ(d.items[0].title.ordinal, 128);
    EXPECT_EQ(d.items[0].cx, 0);
    // A class name outside the predefined set is kept as a string.
    EXPECT_EQ(d.items[1].windowClass.name, "RichEdit20A");
    EXPECT_EQ(d.items[1].title.name, "Zeile");
    EXPECT_EQ(d.items[1].exStyle, 0x20000u);
    EXPECT_EQ(d.items[1].helpId, 55u);
    // Cut to 16 bits, 70000 would come back as 4464.
    EXPECT_EQ(d.items[2].id, 70000u);  // DIALOGEX ids are 32-bit
    EXPECT_EQ(d.items[2].x, -5);

    // The DIALOG form keeps 16-bit ids; each item starts on a 4-byte boundary.
    const std::string bytes = compile(R"(1 DIALOG 0, 0, 9, 9 FONT 8, "A" BEGIN LTEXT "ab", -1, 0, 0, 1, 1
        LTEXT "", 3, 0, 0, 1, 1 END)").bytes(id(5), id(1));
    // Header 18, no menu 2, no class 2, no title 2, point size 2, "A" 4: the first item at 32.
    ASSERT_GT(bytes.size(), 50u);
    // An item begins with style 4, extended style 4 and four 16-bit coordinates, which puts the id
    // at 16 and the class at 18. The casts matter because a signed char holding 0xFF would compare
    // as -1.
    EXPECT_EQ(static_cast<uint8_t>(bytes[32 + 16]), 0xFF);  // id -1
    EXPECT_EQ(static_cast<uint8_t>(bytes[32 + 17]), 0xFF);
    EXPECT_EQ(static_cast<uint8_t>(bytes[32 + 18]), 0xFF);  // class as ordinal
    EXPECT_EQ(static_cast<uint8_t>(bytes[32 + 20]), 0x82);
    // Title "ab" 6 bytes and the creation-data size: the second item at 32 + 30 rounded to 64.
    EXPECT_EQ(static_cast<uint8_t>(bytes[64 + 16]), 3);
}

// The options are written both with commas and with spaces between them, and both forms must give
// the same flags.
TEST(MenuCompiler, MenuOptions)
{
    const auto m = menu(R"(
1 MENU
BEGIN
    POPUP "&Datei", HELP
    BEGIN
        MENUITEM "Ö&ffnen\tStrg+O", 100
        MENUITEM "B", 101, CHECKED, GRAYED
        MENUITEM "C", 102 INACTIVE MENUBARBREAK
        MENUITEM SEPARATOR
        MENUITEM "D", 103, MENUBREAK
    END
    MENUITEM "Hilfe", 200
END
)");
    ASSERT_EQ(m.items.size(), 2u);
    const auto& file = m.items[0];
    EXPECT_TRUE(file.popup);
    // 0x4000 is the HELP option, stored on the popup itself.
    EXPECT_EQ(file.type, 0x4000u);
    // The separator counts as a child, hence five.
    ASSERT_EQ(file.children.size(), 5u);
    // The raw string passes a backslash and a t to the compiler, which has to turn them into a
    // real tab.
    EXPECT_EQ(file.children[0].text, "\xD6" "&ffnen\tStrg+O");
    // CHECKED 0x8 plus GRAYED 0x1.
    EXPECT_EQ(file.children[1].state, 0x9u);
    EXPECT_EQ(file.children[2].state, 0x2u);
    EXPECT_EQ(file.children[2].type, 0x20u);
    EXPECT_EQ(file.children[3].type, 0x800u);
    EXPECT_EQ(file.children[4].type, 0x40u);
    EXPECT_EQ(m.items[1].id, 200u);
}

TEST(MenuCompiler, MenuExLayout)
{
    std::string raw;
    const auto m = menu(R"(
1 MENUEX
BEGIN
    POPUP "A", 10, MFT_STRING, MFS_DEFAULT, 99
    BEGIN
        MENUITEM "B", 70000, MFT_RADIOCHECK, MFS_CHECKED
        MENUITEM SEPARATOR
        MENUITEM "C"
    END
END
)",
                        &raw);
    // Header: version 1, offset 4, help id; the first item's type at 8.
    ASSERT_GT(raw.size(), 24u);
    // The length is given explicitly, since the literal contains zero bytes that would otherwise
    // end the string after the first byte.
    EXPECT_EQ(raw.substr(0, 8), std::string("\x01\x00\x04\x00\x00\x00\x00\x00", 8));
    // Type, state and id take 4 bytes each, so the flag word is 12 bytes into the item: 0x01 for a
    // popup and 0x80 for the last item of its level.
    EXPECT_EQ(static_cast<uint8_t>(raw[8 + 12]), 0x81);  // popup and last
    EXPECT_TRUE(m.extended);
    ASSERT_EQ(m.items.size(), 1u);
    EXPECT_EQ(m.items[0].id, 10u);
    EXPECT_EQ(m.items[0].state, 0x1000u);
    EXPECT_EQ(m.items[0].helpId, 99u);
    ASSERT_EQ(m.items[0].children.size(), 3u);
    // Ids are 32 bits wide in the extended form, so 70000 survives.
    EXPECT_EQ(m.items[0].children[0].id, 70000u);
    EXPECT_EQ(m.items[0].children[0].type, 0x200u);
    EXPECT_EQ(m.items[0].children[0].state, 0x8u);
    EXPECT_EQ(m.items[0].children[1].type, 0x800u);
    EXPECT_EQ(m.items[0].children[2].text, "C");
}

// Flag bits are 0x01 virtual key, 0x02 no invert, 0x04 shift, 0x08 control and 0x10 alt. VK_F6
// with CONTROL SHIFT is 0x01 + 0x08 + 0x04 = 0x0D. "^c" becomes character 3, and a quoted letter
// is upper-cased only when it names a virtual key.
TEST(AcceleratorCompiler, KeysAndFlags)
{
    const std::string bytes = compile(R"(
1 ACCELERATORS
BEGIN
    "^c",   1
    "a",    2
    "a",    3, VIRTKEY
    "x",    4, ASCII, ALT, NOINVERT
    VK_F6,  5, VIRTKEY, CONTROL SHIFT
    65,     6
END
)").bytes(id(9), id(1));
    std::vector<korvelin::AcceleratorEntry> e;
    ASSERT_TRUE(korvelin::ParseAcceleratorTable(bytes.data(), bytes.size(), e));
    ASSERT_EQ(e.size(), 6u);
    const struct {
        uint8_t flags;
        uint16_t key;
    } expected[] = {{0x00, 3}, {0x00, 'a'}, {0x01, 'A'}, {0x12, 'x'}, {0x0D, 0x75}, {0x00, 65}};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(e[i].flags, expected[i].flags) << i;
        EXPECT_EQ(e[i].key, expected[i].key) << i;
        // Commands were numbered 1 to 6 in script order, so this also proves the order is kept.
        EXPECT_EQ(e[i].command, i + 1);
    }
    // Entries take 8 bytes, so the sixth starts at 5 * 8 = 40. Its own flags are 0, which leaves
    // just the end mark in this byte; the parsed flags above are expected without it.
    EXPECT_EQ(static_cast<uint8_t>(bytes[40]), 0x80);  // only the last entry is marked
}
