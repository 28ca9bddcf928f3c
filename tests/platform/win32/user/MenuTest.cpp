/*
 * Checks menus and accelerator tables: building and reading them, choosing from a popup by key or
 * mouse, loading them from templates, and what remains when memory runs short. TrackPopupMenu runs
 * its own message loop and returns when the menu ends, so the popup tests queue their keys or
 * clicks first and then make the call. The outcome is read from the return value or from the
 * messages that the windows logged. The two memory tests make no windows; they refuse allocations
 * during a call and check that it fails without changing or making anything.
 */
#include "UserTestSupport.h"
#include "support/FailingNew.h"
#include "support/RefusedWindowsCalls.h"

#include "win32/kernel/LastError.h"

#include <algorithm>
#include <functional>
#include <new>
#include <string>

using namespace testsupport;
using namespace korvelin::user;

namespace {

class MenuTest : public UserTest {};

// Builds the menu that several tests share. By position it holds 513, a separator, the grayed 514,
// 1000 and a submenu with 601. The submenu belongs to the returned menu, so the caller destroys
// that one alone.
HMENU sampleMenu()
{
    HMENU sub = CreatePopupMenu();
    AppendMenuA(sub, MF_STRING, 601, "Inner");
    HMENU m = CreatePopupMenu();
    AppendMenuA(m, MF_STRING, 513, "Startposition");
    AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(m, MF_STRING | MF_GRAYED, 514, "Grau");
    AppendMenuA(m, MF_STRING, 1000, "Ansicht 1");
    AppendMenuA(m, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "Mehr");
    return m;
}

// Queues a full press and release. Nothing handles them until a message loop runs, which in the
// popup tests is the one inside TrackPopupMenu.
void key(BYTE vk)
{
    InjectKey(vk, true);
    InjectKey(vk, false);
}

TEST_F(MenuTest, ItemsAndStates)
{
    HMENU m = sampleMenu();
    EXPECT_EQ(GetMenuItemCount(m), 5);
    EXPECT_EQ(GetMenuItemID(m, 3), 1000u);
    // An item that opens a submenu has no command of its own and answers -1.
    EXPECT_EQ(GetMenuItemID(m, 4), static_cast<UINT>(-1));
    HMENU sub = GetSubMenu(m, 4);
    ASSERT_TRUE(sub);
    // Item 601 is in the submenu, so a search by command has to go down into it from m. The return
    // value is the state before the change.
    EXPECT_EQ(CheckMenuItem(m, 601, MF_CHECKED), static_cast<DWORD>(MF_UNCHECKED));
    EXPECT_TRUE(GetMenuState(sub, 601, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_TRUE(GetMenuState(m, 514, MF_BYCOMMAND) & MF_GRAYED);
    MENUITEMINFOA info{sizeof info};
    info.fMask = MIIM_STRING | MIIM_ID | MIIM_FTYPE | MIIM_STATE;
    info.fType = MFT_STRING | MFT_RADIOCHECK;
    info.fState = MFS_CHECKED;
    info.wID = 700;
    info.dwTypeData = const_cast<char*>("Neu");
    // Inserting at position 0 moves the other items down by one until 700 is removed again.
    EXPECT_TRUE(InsertMenuItemA(m, 0, TRUE, &info));
    char text[16];
    MENUITEMINFOA got{sizeof got};
    got.fMask = MIIM_STRING | MIIM_STATE | MIIM_FTYPE;
    got.dwTypeData = text;
    // On the way in cch is the size of the buffer, 16; on the way out it is the length of the text
    // without the closing zero, 3 for "Neu".
    got.cch = sizeof text;
    ASSERT_TRUE(GetMenuItemInfoA(m, 700, FALSE, &got));
    EXPECT_STREQ(text, "Neu");
    EXPECT_EQ(got.cch, 3u);
    EXPECT_TRUE(got.fType & MFT_RADIOCHECK);
    EXPECT_TRUE(SetMenuDefaultItem(m, 1000, FALSE));
    EXPECT_EQ(GetMenuDefaultItem(m, FALSE, 0), 1000u);
    EXPECT_TRUE(RemoveMenu(m, 700, MF_BYCOMMAND));
    // With 700 gone, position 4 is the submenu item again. DeleteMenu destroys the submenu along
    // with the item, whereas RemoveMenu would leave it alive.
    EXPECT_TRUE(DeleteMenu(m, 4, MF_BYPOSITION));
    EXPECT_FALSE(IsMenu(sub));
    EXPECT_EQ(GetMenuItemCount(m), 4);
    // A record whose size matches no known layout must be refused.
    info.cbSize = 5;
    EXPECT_FALSE(SetMenuItemInfoA(m, 0, TRUE, &info));
    // The menu's own data keeps a whole pointer-sized value; other parts of the record are not
    // kept and are refused.
    MENUINFO menuInfo{sizeof menuInfo, MIM_MENUDATA};
    // The value needs more than 32 bits, so on a 64-bit build a menu that kept a DWORD would lose
    // its upper part.
    menuInfo.dwMenuData = static_cast<ULONG_PTR>(0x1234567890ull);
    EXPECT_TRUE(SetMenuInfo(m, &menuInfo));
    MENUINFO readBack{sizeof readBack, MIM_MENUDATA};
    ASSERT_TRUE(GetMenuInfo(m, &readBack));
    EXPECT_EQ(readBack.dwMenuData, static_cast<ULONG_PTR>(0x1234567890ull));
    menuInfo.fMask = MIM_STYLE;
    EXPECT_FALSE(SetMenuInfo(m, &menuInfo));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    // The handle is dead after the first DestroyMenu, so setting data on it and destroying it
    // again both fail.
    EXPECT_TRUE(DestroyMenu(m));
    EXPECT_FALSE(SetMenuInfo(m, &readBack));
    EXPECT_FALSE(DestroyMenu(m));
}

// Three popups run one after the other on the same menu, which shows that neither a choice nor an
// Escape destroys it. TPM_RETURNCMD makes the call return the chosen id, or 0 when nothing was
// chosen.
TEST_F(MenuTest, PopupReturnsTheCommandChosenWithKeys)
{
    HWND owner = MakeWindow("owner", WS_POPUP | WS_VISIBLE, nullptr, 0, 0, 300, 300);
    Pump();
    HMENU m = sampleMenu();
    // Down selects the first item; the separator and the grayed item are passed over by Enter
    // only when disabled: Down, Down reaches "Grau", which does nothing, Down reaches 1000.
    key(VK_DOWN);
    key(VK_DOWN);
    key(VK_DOWN);
    key(VK_RETURN);
    key(VK_DOWN);
    key(VK_RETURN);
    ClearLog();
    UINT cmd = TrackPopupMenu(m, TPM_RETURNCMD | TPM_NONOTIFY, 100, 100, 0, owner, nullptr);
    EXPECT_EQ(cmd, 1000u);
    EXPECT_TRUE(LogNames({WM_COMMAND}).empty());
    // Empties the queue, so that no key left over from this menu reaches the next one.
    Pump();
    // Into the submenu with Right.
    key(VK_UP);
    key(VK_RIGHT);
    key(VK_RETURN);
    EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 100, 100, 0, owner, nullptr), 601);
    key(VK_ESCAPE);
    EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 100, 100, 0, owner, nullptr), 0);
    DestroyMenu(m);
}

// Without TPM_RETURNCMD the result just says that the call succeeded, and the choice arrives at
// the owner as a posted WM_COMMAND. That is why a pump follows before the log is read.
TEST_F(MenuTest, PopupWithMouseAndPostedCommand)
{
    HWND owner = MakeWindow("owner", WS_POPUP | WS_VISIBLE, nullptr, 0, 0, 300, 300);
    Pump();
    HMENU m = sampleMenu();
    // A click on the first item, a few pixels into the popup.
    InjectMouseMove(130, 106);
    InjectMouseButton(0, true);
    InjectMouseButton(0, false);
    ClearLog();
    EXPECT_TRUE(TrackPopupMenu(m, 0, 100, 100, 0, owner, nullptr));
    Pump();
    auto commands = LogNames({WM_COMMAND});
    ASSERT_EQ(commands, (std::vector<std::string>{"COMMAND@owner"}));
    EXPECT_EQ(LOWORD(Log().back().wParam), 513);
    // A click outside ends the menu without a choice.
    InjectMouseMove(900, 900);
    InjectMouseButton(0, true);
    InjectMouseButton(0, false);
    EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 100, 100, 0, owner, nullptr), 0);
    DestroyMenu(m);
}

// The menu opens at (100, 100), over below, which fills its owner from (0, 0) to (300, 300). The
// window aside starts at (600, 600), out of the menu's reach, and shows that the repaint is
// limited to what was covered.
TEST_F(MenuTest, WindowsBelowAClosedMenuAreDrawnBeforeTheChoiceIsActedOn)
{
    HWND owner = MakeWindow("owner", WS_POPUP | WS_VISIBLE, nullptr, 0, 0, 300, 300);
    HWND below = MakeWindow("below", WS_CHILD | WS_VISIBLE, owner, 0, 0, 300, 300);
    MakeWindow("aside", WS_POPUP | WS_VISIBLE, nullptr, 600, 600, 50, 50);
    Pump();
    HMENU m = sampleMenu();
    key(VK_DOWN);
    key(VK_RETURN);
    ClearLog();
    EXPECT_EQ(513, TrackPopupMenu(m, TPM_RETURNCMD | TPM_NONOTIFY, 100, 100, 0, owner, nullptr));
    // Nothing pumped since: what the menu covered has been drawn again, what it did not cover not.
    const std::vector<std::string> paints = LogNames({WM_PAINT});
    EXPECT_NE(paints.end(), std::find(paints.begin(), paints.end(), "PAINT@below"));
    EXPECT_EQ(paints.end(), std::find(paints.begin(), paints.end(), "PAINT@aside"));
    RECT pending;
    // No update region may be left over, or below would still be waiting for its paint when the
    // caller acts on the choice.
    EXPECT_FALSE(GetUpdateRect(below, &pending, FALSE));
    DestroyMenu(m);
}

TEST_F(MenuTest, OwnerDrawnItemsAskTheOwner)
{
    HWND owner = MakeWindow("owner", WS_POPUP | WS_VISIBLE, nullptr);
    // Answers the size request alone. Other messages stay unhandled, and the test just checks that
    // WM_DRAWITEM arrived.
    SetHandler([](HWND, UINT msg, WPARAM, LPARAM lp, bool& handled) -> LRESULT {
        if (msg == WM_MEASUREITEM) {
            auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
            mis->itemWidth = 80;
            mis->itemHeight = 30;
            handled = true;
            return TRUE;
        }
        return 0;
    });
    HMENU m = CreatePopupMenu();
    // For an owner-drawn item the last argument is the application's own value, here the number
    // 55, and not a text to be read.
    AppendMenuA(m, MF_OWNERDRAW, 900, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(55)));
    InjectKey(VK_DOWN, true);
    InjectKey(VK_RETURN, true);
    ClearLog();
    EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD | TPM_NONOTIFY, 50, 50, 0, owner, nullptr), 900);
    bool measured = false, drawn = false;
    for (const Logged& l : Log()) {
        // The logged pointer is compared with null and not followed, since the record it names was
        // meant for the time of the message.
        if (l.msg == WM_MEASUREITEM) measured = reinterpret_cast<MEASUREITEMSTRUCT*>(l.lParam) != nullptr;
        if (l.msg == WM_DRAWITEM) drawn = true;
    }
    EXPECT_TRUE(measured);
    EXPECT_TRUE(drawn);
    // Only the presses were queued before the menu ran. The releases follow here, so that Down and
    // Enter do not stay held.
    InjectKey(VK_DOWN, false);
    InjectKey(VK_RETURN, false);
    Pump();
    DestroyMenu(m);
}

// Builds the template by hand, 66 bytes in all. A popup entry has flags and text but no id, and
// its items follow directly; a plain entry has flags, id and text. MF_END marks the last entry of
// a level, so it stands on the separator, which ends the submenu, and on "&Hilfe", which ends the
// menu.
TEST_F(MenuTest, MenuTemplatesLoad)
{
    // MENU: a popup "&Datei" holding "&Öffnen" (57601) and a separator, then "&Hilfe" (2001).
    std::vector<BYTE> t = {0, 0, 0, 0};
    // Template values are 16-bit with the low byte first.
    auto word = [&t](WORD v) {
        t.push_back(static_cast<BYTE>(v));
        t.push_back(static_cast<BYTE>(v >> 8));
    };
    // Writes one 16-bit unit per character and a closing zero word. Widening through BYTE keeps
    // characters above 127 from turning negative.
    auto str = [&](const char* s) {
        for (; *s; ++s) word(static_cast<BYTE>(*s));
        word(0);
    };
    word(MF_POPUP);
    str("&Datei");
    word(0);
    word(57601);
    str("&Oeffnen");
    // An entry with no flags besides MF_END, id 0 and an empty text loads as a separator.
    word(MF_END);
    word(0);
    str("");
    word(MF_END);
    word(2001);
    str("&Hilfe");
    HMENU m = LoadMenuTemplate(t.data(), t.size());
    ASSERT_TRUE(m);
    EXPECT_EQ(GetMenuItemCount(m), 2);
    HMENU file = GetSubMenu(m, 0);
    EXPECT_EQ(GetMenuItemCount(file), 2);
    EXPECT_EQ(GetMenuItemID(file, 0), 57601u);
    EXPECT_TRUE(GetMenuState(file, 1, MF_BYPOSITION) & MF_SEPARATOR);
    EXPECT_EQ(GetMenuItemID(m, 1), 2001u);
    DestroyMenu(m);
    // Cut anywhere, the template is refused.
    for (size_t n = 0; n < t.size(); n += 3) EXPECT_EQ(LoadMenuTemplate(t.data(), n), nullptr) << n;
}

// Shift with the key gives 600 and the key alone gives 601. 'O' is pressed without Ctrl, so its
// entry does not match and the message takes the normal way.
TEST_F(MenuTest, AcceleratorsTranslateKeysWithModifiers)
{
    HWND w = MakeWindow("w", WS_POPUP | WS_VISIBLE, nullptr);
    SetFocus(w);
    Pump();
    ACCEL table[] = {{FVIRTKEY | FSHIFT, VK_OEM_102, 600}, {FVIRTKEY, VK_OEM_102, 601}, {FVIRTKEY | FCONTROL, 'O', 57601}};
    HACCEL acc = CreateAcceleratorTableA(table, 3);
    ASSERT_TRUE(acc);
    InjectKey(VK_SHIFT, true);
    InjectKey(VK_OEM_102, true);
    InjectKey(VK_OEM_102, false);
    InjectKey(VK_SHIFT, false);
    InjectKey(VK_OEM_102, true);
    InjectKey(VK_OEM_102, false);
    InjectKey('O', true);
    InjectKey('O', false);
    ClearLog();
    MSG m;
    int translated = 0;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        // A translated key has already become a WM_COMMAND sent to w. Dispatching it as well would
        // have the window handle the same key twice.
        if (TranslateAcceleratorA(w, acc, &m)) {
            ++translated;
            continue;
        }
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    std::vector<int> commands;
    for (const Logged& l : Log())
        if (l.msg == WM_COMMAND) commands.push_back(LOWORD(l.wParam));
    EXPECT_EQ(commands, (std::vector<int>{600, 601}));
    EXPECT_EQ(translated, 2);
    // With no buffer the call returns the number of entries instead of copying them.
    EXPECT_EQ(CopyAcceleratorTableA(acc, nullptr, 0), 3);
    EXPECT_TRUE(DestroyAcceleratorTable(acc));
    const BYTE resource[16] = {FVIRTKEY | FCONTROL, 0, 'O', 0, 0x01, 0xE1, 0, 0, FVIRTKEY | 0x80, 0, VK_F1, 0, 0x10, 0x27, 0, 0};
    HACCEL loaded = LoadAcceleratorTemplate(resource, sizeof resource);
    ASSERT_TRUE(loaded);
    ACCEL copy[2];
    EXPECT_EQ(CopyAcceleratorTableA(loaded, copy, 2), 2);
    EXPECT_EQ(copy[0].cmd, 57601);
    EXPECT_EQ(copy[1].key, VK_F1);
    DestroyAcceleratorTable(loaded);
    // A table cut short keeps its whole entries; less than one entry is no table.
    HACCEL cut = LoadAcceleratorTemplate(resource, 12);
    EXPECT_EQ(CopyAcceleratorTableA(cut, nullptr, 0), 1);
    DestroyAcceleratorTable(cut);
    EXPECT_EQ(LoadAcceleratorTemplate(resource, 7), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
}

// What a menu holds, item by item: id, state and type, text.
std::string menuContents(HMENU menu)
{
    std::string contents;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        // Starts out zeroed, so a separator adds an empty text. The 64 bytes also hold the whole
        // 32-character text that the memory test looks for. The first sample item reads
        // "513/0/Startposition".
        char text[64] = {};
        GetMenuStringA(menu, UINT(i), text, sizeof text, MF_BYPOSITION);
        contents += std::to_string(GetMenuItemID(menu, i)) + "/" + std::to_string(GetMenuState(menu, UINT(i), MF_BYPOSITION)) +
                    "/" + text + "\n";
    }
    return contents;
}

// An item call that memory runs short for (the item's text, the menu's room to grow) answers FALSE
// with ERROR_NOT_ENOUGH_MEMORY and leaves the menu as it was; with memory it is carried out.
TEST(MenuMemory, ItemCallsThatMemoryRunsShortForLeaveTheMenuAsItWas)
{
    // Longer than a string holds without memory of its own.
    static char longText[] = "Ansicht von Nordosten mit Garten";
    MENUITEMINFOA info{sizeof info};
    info.fMask = MIIM_FTYPE | MIIM_STRING | MIIM_ID | MIIM_STATE;
    info.fType = MFT_STRING | MFT_RADIOCHECK;
    info.fState = MFS_CHECKED;
    info.wID = 700;
    info.dwTypeData = longText;
    // The calls use ids and positions of the four-item menu built for each attempt. Inserting and
    // appending need both room and text, while changing an item needs a new text in a place that
    // exists.
    const struct Case {
        const char* name;
        std::function<BOOL(HMENU)> call;
    } cases[] = {
        {"AppendMenuA", [](HMENU m) { return AppendMenuA(m, MF_STRING, 700, longText); }},
        {"InsertMenuA", [](HMENU m) { return InsertMenuA(m, 1, MF_BYPOSITION | MF_STRING, 700, longText); }},
        {"InsertMenuA by command", [](HMENU m) { return InsertMenuA(m, 514, MF_BYCOMMAND | MF_STRING, 700, longText); }},
        {"ModifyMenuA", [](HMENU m) { return ModifyMenuA(m, 513, MF_BYCOMMAND | MF_STRING | MF_CHECKED, 700, longText); }},
        {"InsertMenuItemA", [&](HMENU m) { return InsertMenuItemA(m, 2, TRUE, &info); }},
        {"SetMenuItemInfoA", [&](HMENU m) { return SetMenuItemInfoA(m, 514, FALSE, &info); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HMENU m = nullptr;
        const uint64_t failures = SweepRefusedCall(
            [&] {
                // Four items fill the menu's room: an item more makes it grow.
                if (m)
                    DestroyMenu(m);
                m = CreatePopupMenu();
                AppendMenuA(m, MF_STRING, 513, "Startposition");
                AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
                AppendMenuA(m, MF_STRING | MF_GRAYED, 514, "Grau");
                AppendMenuA(m, MF_STRING, 1000, "Ansicht 1");
            },
            [&] { return int(c.call(m)); }, [&] { return menuContents(m); },
            [&] { EXPECT_NE(std::string::npos, menuContents(m).find(longText)); });
        // If no allocation had been refused, the sweep would have passed without testing a thing.
        EXPECT_GE(failures, 1u) << "the text";
        // Destroys the menu left over from the sweep's last round.
        DestroyMenu(m);
    }
}

// A table that memory runs short for is not made, with ERROR_NOT_ENOUGH_MEMORY and nothing left;
// the same table with memory is made whole.
TEST(Accelerators, TablesThatMemoryRunsShortForAreNotMade)
{
    const BYTE resource[16] = {FVIRTKEY | FCONTROL, 0, 'O', 0, 0x01, 0xE1, 0, 0, FVIRTKEY | 0x80, 0, VK_F1, 0, 0x10, 0x27, 0, 0};
    ACCEL entries[2] = {{FVIRTKEY, 'A', 600}, {FVIRTKEY, 'B', 601}};
    const struct Case {
        const char* name;
        std::function<HACCEL()> make;
    } cases[] = {
        {"LoadAcceleratorTemplate", [&] { return LoadAcceleratorTemplate(resource, sizeof resource); }},
        {"CreateAcceleratorTableA", [&] { return CreateAcceleratorTableA(entries, 2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each of the call's allocations in turn: the parsed entries, the table, its place in the list.
        for (uint64_t n = 1;; ++n) {
            HACCEL table = nullptr;
            uint64_t refused = 0;
            {
                // The refusal lasts until the end of this block, so it is over before the checks
                // below run. Counting the calling thread alone keeps allocations of other threads
                // from shifting n.
                const testsupport::FailNthAllocation fail(n, false, testsupport::CountedThreads::Calling);
                // An exception must not leave the call; running short is to be reported by a null
                // handle and the last error.
                try {
                    table = c.make();
                } catch (const std::bad_alloc&) {
                    ADD_FAILURE() << "allocation " << n << ": std::bad_alloc thrown through the call";
                }
                refused = fail.Refused();
            }
            if (!refused) {
                // Reaching this point with n = 1 would mean that the call allocated nothing and no
                // failure was tried.
                ASSERT_GT(n, 1u);
                ASSERT_TRUE(table);
                EXPECT_EQ(CopyAcceleratorTableA(table, nullptr, 0), 2);
                EXPECT_TRUE(DestroyAcceleratorTable(table));
                break;
            }
            EXPECT_EQ(table, nullptr) << "allocation " << n;
            EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY) << "allocation " << n;
        }
        // Makes the table once more after the failed attempts, to show that they do not get in the
        // way of a later call.
        HACCEL again = c.make();
        ASSERT_TRUE(again);
        EXPECT_EQ(CopyAcceleratorTableA(again, nullptr, 0), 2);
        DestroyAcceleratorTable(again);
    }
}

}  // namespace
