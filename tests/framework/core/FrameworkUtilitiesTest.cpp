/*
 * Checks the framework's small helpers: values and fonts parsed from string resources, lazily
 * loaded string lists, menu clean-up, command states, file queries, exit cleaners and code page
 * conversion. The resource tests rely on numbered strings in the test program, with 9999 as an id
 * that does not exist. Menu tests turn a menu into a list of strings and back, so that expected
 * and real menus compare as plain vectors. Only the font test needs the headless window fixture.
 */
#include "FrameworkTestSupport.h"

#include "framework/core/CCmdUIEx.h"
#include "framework/core/FrameworkUtilities.h"
#include "framework/core/GlobalsCleaner.h"
#include "framework/core/StringIdLists.h"
#include "mfc/GdiObject.h"
#include "mfc/Menu.h"
#include "win32/user/Menu.h"

#include <string>
#include <vector>

using namespace fwtest;

TEST(FrameworkUtilities, ValuesFromStringResources)
{
    int a = -1;
    int b = -1;
    EXPECT_FALSE(ParsePairResource(3001, a, b)) << "a zero counts as missing";
    EXPECT_TRUE(ParsePairResource(3002, a, b));
    EXPECT_EQ(10, a);
    EXPECT_EQ(20, b);
    EXPECT_FALSE(ParsePairResource(9999, a, b));

    CPoint pair;
    // The fallback replaces the pair as a whole, also when only one of its numbers is unusable.
    GetPairResourceOr(pair, 3001, CPoint(-50, -20));
    EXPECT_EQ(CPoint(-50, -20), pair);
    GetPairResourceOr(pair, 3002, CPoint(-50, -20));
    EXPECT_EQ(CPoint(10, 20), pair);

    COLORREF colour = 0;
    EXPECT_FALSE(ParseColorResource(3003, colour)) << "something after the third number";
    EXPECT_TRUE(ParseColorResource(3004, colour));
    // A COLORREF keeps red in the lowest byte and green in the next. The ARGB form below has red
    // above green and is made opaque: 255;128;0 becomes 0xFFFF8000.
    EXPECT_EQ(255u + 128u * 256u, colour);
    Gdiplus::ARGB argb = 0;
    GetColorResourceArgb(argb, 3004, 0xFF000000u);
    EXPECT_EQ(0xFFFF8000u, argb);
    GetColorResourceArgb(argb, 3003, 0xFF123456u);
    EXPECT_EQ(0xFF123456u, argb);

    // The 99 shows two rules: a failed parse leaves the list alone, and a good one appends to it
    // without clearing it.
    std::vector<int> values{99};
    EXPECT_FALSE(ParseIntListResource(3005, 4, values));
    EXPECT_EQ(std::vector<int>{99}, values);
    EXPECT_TRUE(ParseIntListResource(3006, 4, values));
    EXPECT_EQ((std::vector<int>{99, 1, 2, 3, 4}), values);
    RECT rect{};
    EXPECT_TRUE(GetRectResource(3007, rect));
    EXPECT_EQ(-5, rect.left);
    EXPECT_EQ(-40, rect.bottom);
}

TEST(FrameworkUtilities, StaticStringsAndTooltipParts)
{
    // The reference points to the single shared text, so the next call changes what it shows; a
    // caller that needs the text longer must copy it.
    const CString& first = LoadStaticString(3002);
    EXPECT_STREQ("10,20", first);
    LoadStaticString(3004);
    EXPECT_STREQ("255;128;0", first) << "one static text for every call";
    EXPECT_STREQ("", LoadStaticString(9999));
    EXPECT_STREQ("Tooltip", LoadStaticTipString(3008));
    EXPECT_STREQ("whole", GetToolTipPart("whole"));
    // The tooltip part is everything after the first line break, later breaks included; a text
    // without one is returned whole.
    EXPECT_STREQ("b\nc", GetToolTipPart("a\nb\nc"));
    // Only the last extension goes: b.c.txt becomes b.c.
    EXPECT_STREQ("C:\\a\\b.c", PathWithoutExtension("C:\\a\\b.c.txt"));
}

TEST(FrameworkUtilities, StringIdListsLoadTheirTextsWhenFirstAsked)
{
    // The zero ends the ids. The list counts all three but serves only indices 1 to 2, so Text(3)
    // is empty although string 3008 exists.
    const UINT ids[] = {3002, 9999, 3008, 0};
    AFStringIdList list(ids, 1, 2);
    EXPECT_EQ(3, list.Count());
    // Nothing is loaded at construction; the first call of Text does it.
    EXPECT_FALSE(list.HasLoadedTexts());
    EXPECT_STREQ("10,20", list.Text(1));
    EXPECT_TRUE(list.HasLoadedTexts());
    EXPECT_STREQ("", list.Text(2)) << "a string the resources lack";
    EXPECT_STREQ("", list.Text(3)) << "an index the list does not serve";
    EXPECT_STREQ("", list.Text(0));

    // The framework's nine lists cover the ids 4271 to 4345 in order, each serving its first.
    size_t count = 0;
    AFStringIdList* lists = AFFrameworkStringIdLists(count);
    ASSERT_EQ(9u, count);
    // Runs on across the lists, so a gap, an overlap or a wrong order between two lists fails as
    // well as one inside a list.
    UINT next = 4271;
    for (size_t i = 0; i < count; ++i)
        for (int index = 1; index <= lists[i].Count(); ++index) EXPECT_EQ(next++, lists[i].IdAt(index));
    EXPECT_EQ(4346u, next);
    EXPECT_STREQ("Erste Liste", lists[0].Text(1));
    EXPECT_STREQ("", lists[0].Text(2));
}

TEST_F(WindowTest, FontFromResources)
{
    CFont font;
    ASSERT_TRUE(CreateFontFromResources(3009, 3010, font));
    LOGFONTA described{};
    font.GetLogFont(&described);
    EXPECT_EQ(700, described.lfWeight);
    // A negative height asks for the height of the characters and not of the whole cell.
    EXPECT_LT(described.lfHeight, 0);
    EXPECT_STREQ("Arial", described.lfFaceName);
    CFont missing;
    EXPECT_FALSE(CreateFontFromResources(9999, 3010, missing));

    LOGFONTA ui{};
    GetDefaultUiLogFont(ui);
    EXPECT_EQ(-11, ui.lfHeight);
    EXPECT_EQ(400, ui.lfWeight);
}

namespace {

// Items of a menu: "-" for a separator, the id otherwise.
std::vector<std::string> itemsOf(HMENU menu)
{
    std::vector<std::string> items;
    for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
        // Separators are told apart by their state first, because their id says nothing about the
        // kind of item.
        if (::GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR) items.push_back("-");
        else items.push_back(std::to_string(::GetMenuItemID(menu, i)));
    }
    return items;
}

// The reverse of itemsOf: each item must be "-" or a number, or std::stoi throws. The caller
// destroys the menu.
HMENU menuOf(const std::vector<std::string>& items)
{
    HMENU menu = ::CreatePopupMenu();
    for (const std::string& item : items) {
        if (item == "-") ::AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        else ::AppendMenuA(menu, MF_STRING, static_cast<UINT_PTR>(std::stoi(item)), "x");
    }
    return menu;
}

}  // namespace

TEST(FrameworkUtilities, RemoveMenuSeparators)
{
    struct Case {
        std::vector<std::string> before;
        std::vector<std::string> after;
    };
    // Runs shrink to one separator and trailing ones go, but a leading one stays if an item
    // follows. A menu of separators alone ends up empty.
    const Case cases[] = {
        {{"1", "-", "-", "2", "-"}, {"1", "-", "2"}},
        {{"-", "1"}, {"-", "1"}},
        {{"-"}, {}},
        {{"1", "-", "-", "-", "2", "-", "-"}, {"1", "-", "2"}},
    };
    for (const Case& c : cases) {
        HMENU menu = menuOf(c.before);
        RemoveMenuSeparators(menu);
        EXPECT_EQ(c.after, itemsOf(menu));
        ::DestroyMenu(menu);
    }
    // Sub-menus are cleaned the same way.
    HMENU sub = menuOf({"5", "-", "-", "6", "-"});
    // Once appended as a popup, the sub-menu belongs to this menu and is destroyed with it.
    HMENU menu = menuOf({"1"});
    ::AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "sub");
    RemoveMenuSeparators(menu);
    EXPECT_EQ((std::vector<std::string>{"5", "-", "6"}), itemsOf(::GetSubMenu(menu, 1)));
    ::DestroyMenu(menu);
}

TEST(FrameworkUtilities, CommandUiRecordsTheDecisions)
{
    CCmdUIEx ui(100);
    EXPECT_TRUE(ui.m_enabled);
    EXPECT_FALSE(ui.m_touched);
    ui.Enable(FALSE);
    // Several handlers may decide on one command, so a later Enable must not undo an earlier
    // refusal.
    ui.Enable(TRUE);
    EXPECT_FALSE(ui.m_enabled) << "once disabled it stays disabled";
    EXPECT_TRUE(ui.m_touched);
    // A value other than 0 or 1 still counts as checked.
    ui.SetCheck(2);
    EXPECT_TRUE(ui.m_checked);
    ui.SetRadio(TRUE);
    EXPECT_TRUE(ui.m_radio);

    CCmdUIEx removed(101);
    // This value is no check state but asks for removal: the command is also disabled and stays
    // unchecked.
    removed.SetCheck(AF_CMDUI_REMOVE);
    EXPECT_TRUE(removed.m_removed);
    EXPECT_FALSE(removed.m_enabled);
    EXPECT_FALSE(removed.m_checked);
}

TEST(FrameworkUtilities, FeatureOffRemovesTheMenuItem)
{
    HMENU menu = menuOf({"10", "11", "12"});
    CMenu wrapper;
    // The CMenu owns the menu from here on and destroys it in its destructor, so the test does
    // not.
    wrapper.Attach(menu);
    CCmdUIEx ui(11);
    ui.m_pMenu = &wrapper;
    // The position of id 11 in the menu, counted from zero; it must match, since the item is
    // removed from there.
    ui.m_nIndex = 1;
    EXPECT_TRUE(ApplyFeatureToCmdUI(true, &ui));
    // An enabled feature leaves the command undecided, so the normal update can still set its
    // state.
    EXPECT_FALSE(ui.m_touched);
    EXPECT_FALSE(ApplyFeatureToCmdUI(false, &ui));
    EXPECT_TRUE(ui.m_removed);
    EXPECT_EQ((std::vector<std::string>{"10", "12"}), itemsOf(menu));
}

TEST(FrameworkUtilities, FilesAndFolders)
{
    TempFolder dir;
    dir.write("a.txt", "x");
    EXPECT_TRUE(FileExists(dir.win("a.txt").c_str()));
    EXPECT_TRUE(IsExistingFile(dir.win("a.txt").c_str()));
    EXPECT_FALSE(IsExistingFile(dir.win().c_str())) << "a folder";
    EXPECT_FALSE(FileExists(dir.win("b.txt").c_str()));
    EXPECT_TRUE(IsWindowsXPOrLater());
    // With the line above, the reported version is at least XP (5.1) but below 6.0.
    EXPECT_FALSE(IsWindowsVersionAtLeast(6, 0));
    EXPECT_FALSE(AreVisualStylesActive()) << "no theme library here";
}

TEST(FrameworkUtilities, GlobalsCleanerUnregistersWhenItDidNotRun)
{
    // Has to exist before Register, which enters the cleaner in this application's set.
    CTestApp app;
    {
        GlobalsCleaner cleaner;
        cleaner.m_buffer = std::malloc(16);
        cleaner.m_flag = true;
        cleaner.Register();
        EXPECT_EQ(1u, app.m_exitCleaners.count(&cleaner));
    }
    // The set holds plain pointers, so a cleaner that dies early must take itself out, or the exit
    // would call a destroyed object.
    EXPECT_TRUE(app.m_exitCleaners.empty()) << "gone without having run";

    GlobalsCleaner ran;
    ran.Register();
    // The exit runs the cleaner and empties the set; the cleaner itself is still alive to be
    // asked.
    app.ExitInstance();
    EXPECT_TRUE(ran.m_done);
    EXPECT_TRUE(app.m_exitCleaners.empty());
}

// The literal is split before the last e because a hex escape takes every hex digit that follows,
// and \xDFe would be a single, too large character.
TEST(FrameworkUtilities, TextForDrawingComesThroughTheCodePage)
{
    // Code page 1252 has its own characters at 0x80 to 0x9F (the euro sign, quotes, dashes).
    EXPECT_EQ(AFWideText("\x80 5 \x84Tor\x93 \x96 Gr\xF6\xDF" "e"), L"\u20AC 5 \u201ETor\u201C \u2013 Gr\u00F6\u00DFe");
    EXPECT_EQ(AFWideText(""), L"");
}
