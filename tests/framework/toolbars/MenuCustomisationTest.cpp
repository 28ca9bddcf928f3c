// Menu customisation: registered menus with stamped items, renames and removals applied to every
// handle, a rearranged tree from a tree control, the menu blob written and applied again, and
// blobs of changed or unknown menus left alone.
#include "ManagerTestSupport.h"

#include "comctl/CommCtrl.h"
#include "win32/user/Menu.h"
#include "win32/user/Window.h"

#include <cstring>

using namespace tbtest;

namespace {

constexpr UINT kMenuId = 200;

// Keys in depth-first order: Datei 1 (Öffnen 2, speichern 3, separator 4, Beenden 5),
// Ansicht 6 (Dächer 7, Kulissen 8).
uint32_t Data(uint32_t key, uint32_t menuIndex = 0) { return ((menuIndex + 1) << 16) | key; }

// Each call loads a separate handle from the same resource, so one test can hold several copies of
// the menu. The caller destroys it.
HMENU LoadTestMenu() { return ::LoadMenuA(nullptr, MAKEINTRESOURCEA(kMenuId)); }

// Reads by position, not by command id, so popups can be read too. The zeroed buffer makes a
// failed read come back as an empty string.
std::string Text(HMENU menu, int position)
{
    char text[256] = {};
    ::GetMenuStringA(menu, static_cast<UINT>(position), text, sizeof text, MF_BYPOSITION);
    return text;
}

// Returns the stamp that registering put on the item, comparable with Data(). If the call fails,
// the zeroed structure gives 0, which Data() does not produce for the keys used here.
uint32_t ItemData(HMENU menu, int position)
{
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_DATA;
    ::GetMenuItemInfoA(menu, static_cast<UINT>(position), TRUE, &info);
    return static_cast<uint32_t>(info.dwItemData);
}

// Holds two handles of one menu resource, so that tests can check that a change reaches both.
// Destroying a menu also destroys its attached popups, so TearDown needs only the two top handles.
class MenuTest : public ToolbarTest {
protected:
    void SetUp() override
    {
        ToolbarTest::SetUp();
        first = LoadTestMenu();
        second = LoadTestMenu();
        ASSERT_NE(nullptr, first);
    }
    void TearDown() override
    {
        ::DestroyMenu(first);
        ::DestroyMenu(second);
        ToolbarTest::TearDown();
    }

    // Removes "Beenden" and renames "Dächer".
    static tolmVector<AFMenuEntry> Edits()
    {
        tolmVector<AFMenuEntry> edits;
        // An entry is text, item data and removal flag. Data(5) is 0x10005: menu index 0 plus 1 in
        // the high word, key 5 in the low word.
        edits.PushBack(AFMenuEntry{"", Data(5), true});
        // The literal is split after \xe4 because a hex escape takes in every hex digit that
        // follows, and the "c" of "chen" is one. The other split literals here have the same
        // reason.
        edits.PushBack(AFMenuEntry{"Dachfl\xe4" "chen", Data(7), false});
        return edits;
    }

    HMENU first = nullptr;
    HMENU second = nullptr;
};

TEST_F(MenuTest, RegisteringStampsTheItemsOfEveryHandle)
{
    CAFToolBarManager manager;
    manager.RegisterMenu(kMenuId, first);
    manager.RegisterMenu(kMenuId, second);
    // The second handle joined the record made for the first, as both were registered under the
    // same id.
    ASSERT_EQ(1, manager.GetMenuCount());
    CString name;
    ASSERT_TRUE(manager.GetMenuName(0, name));
    EXPECT_STREQ("Hauptmen\xfc", name);
    EXPECT_TRUE(manager.IsMenuRegistered(kMenuId, second));
    EXPECT_FALSE(manager.IsMenuRegistered(kMenuId + 1, second));
    for (HMENU menu : {first, second}) {
        EXPECT_EQ(Data(1), ItemData(menu, 0));
        EXPECT_EQ(Data(6), ItemData(menu, 1));
        // Position 3 carries key 5 because the popup itself takes key 1 and the separator at
        // position 2 takes key 4: separators are numbered like other items.
        EXPECT_EQ(Data(5), ItemData(::GetSubMenu(menu, 0), 3));
        EXPECT_EQ(Data(8), ItemData(::GetSubMenu(menu, 1), 1));
        EXPECT_EQ(2, ::GetMenuItemCount(menu));  // no configuration manager, no add-ons
        // The menu's own data is its id.
        MENUINFO info{};
        info.cbSize = sizeof info;
        info.fMask = MIM_MENUDATA;
        ASSERT_TRUE(::GetMenuInfo(menu, &info));
        EXPECT_EQ(static_cast<ULONG_PTR>(kMenuId), info.dwMenuData);
    }
    const AFMenuRecord* record = manager.GetMenuRecord(0);
    ASSERT_EQ(2u, record->defaultTree.size());
    EXPECT_EQ(4u, record->defaultTree[0].children.size());
    EXPECT_TRUE(record->defaultTree[0].children[2].separator);
    EXPECT_EQ(57601, record->defaultTree[0].children[0].commandId);

    // For display the "&" goes, a tab becomes three spaces, and "%s" becomes " <..>" with a
    // leading space.
    EXPECT_STREQ("\xd6" "ffnen   Strg+O", CAFToolBarManager::MakeMenuDisplayText("&\xd6" "ffnen\tStrg+O"));
    EXPECT_STREQ(" <..> speichern", CAFToolBarManager::MakeMenuDisplayText("%s speichern"));
}

TEST_F(MenuTest, EditsApplyToEveryHandleAndGoIntoTheBlob)
{
    CAFToolBarManager manager;
    manager.RegisterMenu(kMenuId, first);
    manager.RegisterMenu(kMenuId, second);
    // Without a tree control only the edit list is applied, and the arrangement of the menu stays
    // as registered. "Datei" drops from four items to three.
    ASSERT_TRUE(manager.ApplyMenuTree(0, nullptr, Edits()));
    for (HMENU menu : {first, second}) {
        EXPECT_EQ(3, ::GetMenuItemCount(::GetSubMenu(menu, 0)));
        EXPECT_EQ("Dachfl\xe4" "chen", Text(::GetSubMenu(menu, 1), 0));
    }
    tolmVector<AFMenuEntry> listed;
    // With no tree control and a list given, the call hands back the edits in force: one removal
    // and one rename.
    ASSERT_TRUE(manager.FillMenuTree(0, nullptr, false, &listed));
    EXPECT_EQ(2u, listed.Size());

    std::vector<uint8_t> blob;
    ASSERT_TRUE(manager.WriteMenuBlob(blob));
    const uint32_t signature = manager.GetMenuRecord(0)->signature;
    std::vector<uint8_t> expected;
    // Appends a value as four bytes, lowest first, so the expected blob does not depend on the
    // machine's byte order.
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) expected.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    u32(0x69123188);
    u32(1);
    // Length of the text block that follows: the 11 characters of the new name and its terminating
    // zero.
    u32(12);
    const char text[12] = "Dachfl\xe4" "chen";
    expected.insert(expected.end(), text, text + 12);
    // One menu record follows, made of id, signature, number of edits, the edits, and the number
    // of tree nodes.
    u32(1);
    u32(kMenuId);
    u32(signature);
    // Two edits of three words each: item data, text reference, removal flag. The reference is 0
    // for the removal, which has no text, and 1 for the rename, which uses the first text.
    u32(2);
    u32(Data(5));
    u32(0);
    u32(1);
    u32(Data(7));
    u32(1);
    u32(0);
    // No tree nodes, since the menu was edited but not rearranged.
    u32(0);
    EXPECT_EQ(expected, blob);

    // The blob read in a later run, with the same menu registered.
    HMENU fresh = LoadTestMenu();
    CAFToolBarManager later;
    later.RegisterMenu(kMenuId, fresh);
    later.ApplyMenuBlobData(blob.data(), static_cast<uint32_t>(blob.size()));
    EXPECT_EQ(3, ::GetMenuItemCount(::GetSubMenu(fresh, 0)));
    EXPECT_EQ("Dachfl\xe4" "chen", Text(::GetSubMenu(fresh, 1), 0));
    EXPECT_TRUE(later.GetMenuRecord(0)->edited);
    // Back to the menu as registered.
    later.ResetMenus();
    EXPECT_EQ(4, ::GetMenuItemCount(::GetSubMenu(fresh, 0)));
    EXPECT_EQ("D\xe4" "cher", Text(::GetSubMenu(fresh, 1), 0));
    ::DestroyMenu(fresh);
}

// A blob's menu record is applied only to a registered menu with the same id and signature. Each
// case registers a newly loaded handle with its own manager and checks that "Datei" still has its
// four items, as an applied edit list would have removed "Beenden".
TEST_F(MenuTest, BlobsOfChangedOrUnknownMenusChangeNothing)
{
    CAFToolBarManager manager;
    manager.RegisterMenu(kMenuId, first);
    manager.ApplyMenuTree(0, nullptr, Edits());
    std::vector<uint8_t> blob;
    manager.WriteMenuBlob(blob);

    // A menu that got an item since: another signature.
    HMENU changed = LoadTestMenu();
    ::AppendMenuA(::GetSubMenu(changed, 1), MF_STRING, 652, "Neu");
    CAFToolBarManager other;
    other.RegisterMenu(kMenuId, changed);
    EXPECT_NE(manager.GetMenuRecord(0)->signature, other.GetMenuRecord(0)->signature);
    other.ApplyMenuBlobData(blob.data(), static_cast<uint32_t>(blob.size()));
    EXPECT_EQ(4, ::GetMenuItemCount(::GetSubMenu(changed, 0)));
    EXPECT_FALSE(other.GetMenuRecord(0)->edited);
    ::DestroyMenu(changed);

    // A blob whose first menu is not registered: the later ones are not applied either.
    std::vector<uint8_t> twoMenus(blob.begin(), blob.begin() + 12 + 12);
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) twoMenus.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    // The copy so far holds the 12 header bytes and the 12 text bytes. The menu count is now 2
    // instead of 1, and a record for the unregistered id 999 comes first, with no edits and no
    // nodes.
    u32(2);
    u32(999);
    u32(0);
    u32(0);
    u32(0);
    // Byte 28 is where the original menu record begins: 12 header bytes, 12 text bytes and 4 for
    // the count. Its id and signature match the registered menu, so only the record before it
    // keeps it from being applied.
    twoMenus.insert(twoMenus.end(), blob.begin() + 28, blob.end());
    HMENU fresh = LoadTestMenu();
    CAFToolBarManager third;
    third.RegisterMenu(kMenuId, fresh);
    third.ApplyMenuBlobData(twoMenus.data(), static_cast<uint32_t>(twoMenus.size()));
    EXPECT_EQ(4, ::GetMenuItemCount(::GetSubMenu(fresh, 0)));

    // Cut blobs and blobs of another format are read without reading outside them.
    for (size_t n = 0; n <= blob.size(); ++n) third.ApplyMenuBlobData(blob.data(), static_cast<uint32_t>(n));
    // One changed bit in the first byte gives a different leading number, while the rest of the
    // blob stays valid.
    std::vector<uint8_t> foreign = blob;
    foreign[0] ^= 1;
    third.ApplyMenuBlobData(foreign.data(), static_cast<uint32_t>(foreign.size()));
    ::DestroyMenu(fresh);
}

TEST_F(MenuTest, RearrangedTreeFromTheTreeControl)
{
    // The tree control needs a parent window; destroying this one at the end destroys the tree
    // with it.
    HWND host = ::CreateWindowExA(0, "STATIC", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 400, nullptr, nullptr, nullptr, nullptr);
    ::InitCommonControls();
    HWND treeWindow = ::CreateWindowExA(0, WC_TREEVIEWA, "", WS_CHILD | WS_VISIBLE, 0, 0, 300, 300, host, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, treeWindow);
    CWnd* tree = CWnd::FromHandle(treeWindow);
    CAFToolBarManager manager;
    manager.RegisterMenu(kMenuId, first);
    ASSERT_TRUE(manager.FillMenuTree(0, tree, true, nullptr));
    // The root is the first popup, "Datei" (key 1), and its first child is "Öffnen" (key 2). The
    // tree item shows the display text and carries the same data as the stamped menu item.
    HTREEITEM root = reinterpret_cast<HTREEITEM>(::SendMessageA(treeWindow, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    HTREEITEM child = reinterpret_cast<HTREEITEM>(::SendMessageA(treeWindow, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(root)));
    char text[64] = {};
    TVITEMA item{};
    item.mask = TVIF_TEXT | TVIF_PARAM;
    item.hItem = child;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    ASSERT_TRUE(::SendMessageA(treeWindow, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    EXPECT_STREQ("\xd6" "ffnen   Strg+O", text);
    EXPECT_EQ(static_cast<LPARAM>(Data(2)), item.lParam);
    // The user drops the first popup: the tree keeps only "Ansicht".
    ::SendMessageA(treeWindow, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(root));

    // An empty edit list, so whatever changes in the menu comes from the tree alone. Deleting the
    // root item above also deleted its children from the control.
    tolmVector<AFMenuEntry> none;
    ASSERT_TRUE(manager.ApplyMenuTree(0, tree, none));
    const AFMenuRecord* record = manager.GetMenuRecord(0);
    EXPECT_TRUE(record->treeCustomised);
    ASSERT_EQ(1u, record->customTree.size());
    // The node holds the bare key 6, without the menu index that Data() adds in the high word.
    EXPECT_EQ(6u, record->customTree[0].key);
    ASSERT_EQ(1, ::GetMenuItemCount(first));
    EXPECT_EQ("Ansicht", Text(first, 0));  // the text the tree shows
    EXPECT_EQ(2, ::GetMenuItemCount(::GetSubMenu(first, 0)));

    // The customised tree goes into the blob as nodes and comes back from it.
    std::vector<uint8_t> blob;
    manager.WriteMenuBlob(blob);
    // 16 bytes of header, with an empty text block and the menu count, then four words for id,
    // signature, edit count and node count, then two words for each of the three nodes: 16 + 4 *
    // 10 = 56.
    EXPECT_EQ(16u + 4 * (4 + 2 * 3), blob.size());
    HMENU fresh = LoadTestMenu();
    CAFToolBarManager later;
    later.RegisterMenu(kMenuId, fresh);
    later.ApplyMenuBlobData(blob.data(), static_cast<uint32_t>(blob.size()));
    ASSERT_EQ(1, ::GetMenuItemCount(fresh));
    EXPECT_EQ(2, ::GetMenuItemCount(::GetSubMenu(fresh, 0)));
    // The blob carries no texts here, so the name comes from the freshly registered menu, found by
    // its key.
    EXPECT_EQ("D\xe4" "cher", Text(::GetSubMenu(fresh, 0), 0));
    ::DestroyMenu(fresh);
    ::DestroyWindow(host);
}

}  // namespace
