// The node items of the hierarchy views: their command menus, the node commands (rename, delete,
// pictures, aliases, properties, the reference), the status text and the alias hint, and the
// database-bound items and constructor.
#include "HierarchyFixture.h"

#include "framework/views/CNodeImage.h"
#include "framework/views/CNodeLVItem.h"
#include "framework/views/NodeReferenceText.h"
#include "framework/views/UiAssistantHints.h"
#include "framework/core/UiAssistant.h"
#include "gdiplus/Gdiplus.h"
#include "win32/kernel/Files.h"
#include "win32/kernel/PathResolve.h"
#include "win32/user/Clipboard.h"

#include <cctype>

using namespace viewtest;

using Ids = std::vector<UINT>;

namespace {

// The expected lists below show the test data: Root holds the folders A and B and the elements r1,
// r2 and r3; A holds the folders A1 and A2 and the element ax; A1 holds a1x. Each test starts with
// a viewer already made.
class NodeItemTest : public HierarchyTest {
protected:
    void SetUp() override
    {
        HierarchyTest::SetUp();
        MakeViewer(0);
    }
    // Finds only nodes the list shows at the moment, so a test must first select the node's parent
    // in the tree. The result is null when there is no entry or it is of another kind, and the
    // tests use it without checking.
    CNodeLVItem* ItemOf(TestData* data)
    {
        return dynamic_cast<CNodeLVItem*>(List()->FindItemByNode(data->Node()));
    }
    // Lets the item fill a real popup menu and reads the command ids back in menu order, so the
    // tests check the order as well as the presence of the commands.
    static Ids CommandMenu(CViewItem* item)
    {
        CMenu menu;
        menu.CreatePopupMenu();
        item->BuildCommandMenu(&menu);
        Ids ids = MenuIds(menu.GetSafeHmenu());
        menu.DestroyMenu();
        return ids;
    }
    static std::shared_ptr<Gdiplus::Image> Picture(int w, int h)
    {
        return std::shared_ptr<Gdiplus::Image>(new Gdiplus::Bitmap(w, h, PixelFormat32bppARGB));
    }
};

// Stands in for the assistant with both of its interfaces. Only the hint switch has an effect.
// AddRef and Release do nothing because the object lives on the test's stack and must not be
// deleted by a count.
struct TestAssistant : IAFUiAssistant, IAFUiAssistantHints {
    void AddRef() override {}
    void Release() override {}
    void SetUiLanguage(LANGID) override {}
    IUnknown* BeginEngineLoad() override { return nullptr; }
    void EnableTooltipHints() override {}
    void EnableAssistantOption() override {}
    void EnableGuidance() override {}
    void EnableExtendedHelp() override {}
    bool AreHintsEnabled() override { return hints; }
    void EnableHints(bool on) override { hints = on; }
    bool hints = true;
};

struct Completer : INodeReferenceCompleter {
    void Complete(NodeReference* in, NodeReference* out, int flags) override
    {
        // The same object is passed as input and output, so the reference is completed in place:
        // index 7 becomes 107.
        EXPECT_EQ(in, out);
        EXPECT_EQ(flags, 0);
        out->index += 100;
    }
};

}  // namespace

TEST_F(NodeItemTest, CommandMenusFollowTheNodeAndTheItemKind)
{
    Tree()->SelectNode(true, a->Node(), false, nullptr);
    // A folder: rename, choose picture, properties, delete.
    EXPECT_EQ(CommandMenu(ItemOf(a1)), (Ids{2204, 2221, 2218, 2206}));
    // With the first-entry feature and something inside, its picture may be taken over.
    App().features.insert(218);
    // Command 2219 appears between choosing a picture and the properties. A1 qualifies because it
    // contains a1x; A2 is empty and has no first entry to take a picture from.
    EXPECT_EQ(CommandMenu(ItemOf(a1)), (Ids{2204, 2221, 2219, 2218, 2206}));
    EXPECT_EQ(CommandMenu(ItemOf(a2)), (Ids{2204, 2221, 2218, 2206}));  // empty folder
    // An element of the database: rename and delete need the flag and a modifiable node.
    ax->hasAliases = true;
    // An element has no properties command; having aliases adds 2236 in front of delete.
    EXPECT_EQ(CommandMenu(ItemOf(ax)), (Ids{2204, 2221, 2236, 2206}));
    ax->modifiable = false;
    // Without the right to modify, only the alias command is left, as the aliases can still be
    // looked at.
    EXPECT_EQ(CommandMenu(ItemOf(ax)), (Ids{2236}));
    // For a folder both rights are withdrawn, and nothing remains: the picture and properties
    // commands go along with rename and delete.
    a1->modifiable = false;
    a1->canDelete = false;
    EXPECT_TRUE(CommandMenu(ItemOf(a1)).empty());
    // No reserved command ever.
    for (UINT id : {2223u, 2227u, 2237u, 2238u, 2220u, 2222u}) EXPECT_FALSE(ItemOf(a2)->IsCommandSupported(id));
}

TEST_F(NodeItemTest, ADatabaseItemWithoutTheFlagCannotBeRenamedOrDeleted)
{
    // The second constructor takes over the same frames for this test. The matching AddRef below
    // restores the count before the fixture is torn down.
    constructor->Release();  // the viewer's reference stays
    auto* withoutFlag = new CTestConstructor(&database, false);
    ConstructorRef hold(withoutFlag);
    withoutFlag->Init(viewer->GetTreeFrame(), viewer->GetListFrame());
    // The item is never inserted into a list, so the test owns it. Being declared after hold, it
    // is destroyed before it.
    std::unique_ptr<CListViewItem> item(withoutFlag->CreateElementListItem(r1->Node()));
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->IsCommandSupported(ID_ITEM_RENAME));
    EXPECT_FALSE(item->IsCommandSupported(ID_ITEM_DELETE));
    EXPECT_FALSE(item->CanEditLabel());
    // The flag governs renaming and deleting only; a picture can still be chosen.
    EXPECT_TRUE(item->IsCommandSupported(ID_ITEM_CHOOSE_PICTURE));
    constructor->AddRef();

    // The database decides which nodes get list items at all.
    database.refused.insert("r2");
    // The refusal is entered after the list for Root was first built. Going to A and back makes
    // the list fill again, and now r2 is left out.
    Tree()->SelectNode(true, a->Node(), false, nullptr);
    Tree()->SelectNode(true, source.RootNode(), false, nullptr);
    EXPECT_EQ(ListTexts(), (std::vector<std::string>{"A", "B", "r1", "r3"}));
}

TEST_F(NodeItemTest, ReferenceCommandsNeedShiftAndCtrlAndCarryTheReferenceText)
{
    r1->hasReference = true;
    r1->referenceKind = 0;
    r1->referenceIndex = 7;
    r1->id = GUID{};
    CNodeLVItem* item = ItemOf(r1);
    // Having a reference does not put the two commands in the menu by itself; the keys are needed
    // too.
    EXPECT_EQ(CommandMenu(item), (Ids{2204, 2221, 2206}));
    KeyDown(VK_LSHIFT);
    KeyDown(VK_CONTROL);
    // A thread's key state changes as it takes the key messages off its queue, so the queue must
    // be emptied before the menu is built, and again after the keys are released.
    Pump();
    EXPECT_EQ(CommandMenu(item), (Ids{2204, 2221, 2206, 2232, 2234}));
    KeyUp(VK_CONTROL);
    KeyUp(VK_LSHIFT);
    Pump();

    NodeReference reference;
    reference.index = 7;
    // Only the index is set, so the other fields show their defaults. The index is the third
    // number, and the GUID follows in braces.
    EXPECT_EQ(std::string(FormatNodeReference(reference)), "*0;0;7;{00000000-0000-0000-0000-000000000000};");

    // Copy: the text on the clipboard (the command runs without the keys).
    EXPECT_TRUE(item->ExecuteCommand(ID_ITEM_COPY_REFERENCE));
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE text = GetClipboardData(CF_TEXT);
    ASSERT_NE(text, nullptr);
    // The handle still belongs to the clipboard: the text is compared before CloseClipboard and is
    // not freed here.
    EXPECT_STREQ(static_cast<const char*>(text), "*0;0;7;{00000000-0000-0000-0000-000000000000};");
    CloseClipboard();

    // Show, completed by the data's completer.
    Completer completer;
    r1->completer = &completer;
    // Data1 gives the first eight hex digits of the GUID, which shows that the text is built from
    // the node's current id.
    r1->id.Data1 = 0xABCDEF01;
    EXPECT_TRUE(item->ExecuteCommand(ID_ITEM_SHOW_REFERENCE));
    ASSERT_EQ(App().boxes.size(), 1u);
    EXPECT_EQ(App().boxes[0].text, "Referenz: *0;0;107;{ABCDEF01-0000-0000-0000-000000000000};");
    EXPECT_EQ(App().boxes[0].type, static_cast<UINT>(MB_OK));
    // The completer is a local object while the node data belongs to the fixture, so the pointer
    // must be cleared before the test ends.
    r1->completer = nullptr;
}

TEST_F(NodeItemTest, DeletingAnElementLeavesTheTreeAndAFolderRefreshesIt)
{
    Tree()->SelectNode(true, a->Node(), false, nullptr);
    // Expanded so that A1 and A2 stand in the tree, where the effect of the two deletions can be
    // compared.
    Tree()->GetTreeCtrl().Expand(Tree()->FindNodeEntry(a->Node()), TVE_EXPAND);
    ax->deleteAnswer = false;
    // When the data refuses, the command fails, the user gets a message with a help topic, and the
    // list keeps its entry.
    EXPECT_FALSE(ItemOf(ax)->ExecuteCommand(ID_ITEM_DELETE));
    ASSERT_EQ(App().boxes.size(), 1u);
    EXPECT_EQ(App().boxes[0].text, "Der Eintrag kann nicht gel\xF6scht werden.");
    EXPECT_EQ(App().boxes[0].type, static_cast<UINT>(MB_ICONHAND | MB_HELP));
    EXPECT_EQ(App().boxes[0].help, 2205u);
    EXPECT_EQ(ListTexts(), (std::vector<std::string>{"A1", "A2", "ax"}));

    ax->deleteAnswer = true;
    EXPECT_TRUE(ItemOf(ax)->ExecuteCommand(ID_ITEM_DELETE));
    EXPECT_EQ(ListTexts(), (std::vector<std::string>{"A1", "A2"}));
    // Deleting an element takes out its list entry and leaves the tree entries standing.
    EXPECT_NE(Tree()->FindNodeEntry(a2->Node()), nullptr);

    EXPECT_TRUE(ItemOf(a2)->ExecuteCommand(ID_ITEM_DELETE));
    EXPECT_EQ(ListTexts(), (std::vector<std::string>{"A1"}));
    // A deleted folder has to disappear from both windows, since the tree shows folders as well.
    EXPECT_EQ(TreeTexts(), (std::vector<std::string>{"Root", " A", "  A1", " B"}));
}

TEST_F(NodeItemTest, RenameEditsTheLabelInPlace)
{
    Tree()->SelectNode(true, a->Node(), false, nullptr);
    List()->SetFocus();
    // A click on a label does not edit it...
    EXPECT_FALSE(ItemOf(a1)->CanEditLabel());
    // A1 is entry 0 here. The control asks before it opens an editor, and the item says no.
    EXPECT_EQ(List()->GetListCtrl().EditLabel(0), nullptr);
    // ...the rename command does.
    EXPECT_TRUE(ItemOf(a1)->ExecuteCommand(ID_ITEM_RENAME));
    // The command opens the editor itself, so the test only fetches the control that is already
    // there.
    CEdit* edit = List()->GetListCtrl().GetEditControl();
    ASSERT_NE(edit, nullptr);
    edit->SetWindowText("Erdgeschoss");
    Key(VK_RETURN);
    Pump();
    EXPECT_EQ(a1->renames, (std::vector<std::string>{"Erdgeschoss"}));
    EXPECT_EQ(ListTexts()[0], "Erdgeschoss");
    // The command's permission lasts for one edit; afterwards a click on the label is refused
    // again.
    EXPECT_FALSE(ItemOf(a1)->CanEditLabel());

    // A database element renames through its data's Rename.
    EXPECT_TRUE(ItemOf(ax)->ExecuteCommand(ID_ITEM_RENAME));
    edit = List()->GetListCtrl().GetEditControl();
    ASSERT_NE(edit, nullptr);
    edit->SetWindowText("Tisch");
    Key(VK_RETURN);
    Pump();
    EXPECT_EQ(std::string(ax->GetName()), "Tisch");
}

TEST_F(NodeItemTest, PicturesAreTakenFromTheFirstEntry)
{
    App().features.insert(218);
    // A1 is the first entry of A, so its picture is the one A takes over.
    a1->picture = Picture(10, 10);
    Tree()->SelectNode(true, source.RootNode(), false, nullptr);
    CNodeLVItem* item = ItemOf(a);
    EXPECT_TRUE(item->ExecuteCommand(ID_ITEM_FIRST_ENTRY_PICTURE));
    ASSERT_NE(a->storedImage, nullptr);
    EXPECT_NE(a->storedImage->GetImage(), nullptr);
    // The data counts the pictures it has handed out. Zero means that the command returned the one
    // it borrowed.
    EXPECT_EQ(a1->imagesOut, 0);  // given back
    // The entry shows the picture now: a new image in the list.
    LVITEM record = {};
    record.mask = LVIF_IMAGE;
    record.iItem = List()->FindItemIndex(item);
    a->picture = Picture(20, 20);
    // Changing the data does not alter the entry by itself; Refresh fetches the picture and puts
    // its index into the list.
    item->Refresh();
    List()->GetListCtrl().GetItem(&record);
    EXPECT_GE(record.iImage, 0);
    EXPECT_EQ(a->refreshCalls, 1);
    // Without its picture the entry shows none, not the one it had.
    a->picture.reset();
    item->Refresh();
    List()->GetListCtrl().GetItem(&record);
    // I_IMAGENONE tells the control to draw no picture. Keeping the old index would go on showing
    // a picture the node no longer has.
    EXPECT_EQ(record.iImage, I_IMAGENONE);
}

TEST_F(NodeItemTest, StatusTextAndAliasHint)
{
    App().features.insert(290);
    TestAssistant assistant;
    // A pointer to a local object, so it is cleared again at the end of the test.
    App().assistant = &assistant;
    a->aliases = {"a", "b", "c"};
    Tree()->SelectNode(true, source.RootNode(), false, nullptr);
    host.prompts.clear();
    ItemOf(a)->OnSelected(false);
    ASSERT_FALSE(host.prompts.empty());
    // Only the first alias is written out and ",..." stands for the rest; B, with a single alias,
    // shows it without dots.
    EXPECT_EQ(host.prompts.back(), "A [a,...]");

    // Stepping to a folder with one alias brings its entry forward with the hint.
    b->aliases = {"Keller"};
    constructor->stepTarget = b->Node();
    // Set beforehand, because the message box is answered while the command is still running.
    App().answer = IDNO;
    viewer->GetListFrame()->SendMessage(WM_COMMAND, ID_HLIST_STEP_FORWARD);
    EXPECT_EQ(host.prompts.back(), "B [Keller]");
    ASSERT_EQ(App().boxes.size(), 1u);
    EXPECT_EQ(App().boxes[0].text, "Der Ordner B hei\xDFt auch Keller. Weiter Hinweise zeigen?");
    EXPECT_EQ(App().boxes[0].type, static_cast<UINT>(MB_YESNO | MB_ICONINFORMATION | MB_HELP));
    EXPECT_EQ(App().boxes[0].help, 2440u);
    EXPECT_FALSE(assistant.hints);  // No switched the hints off
    viewer->GetListFrame()->SendMessage(WM_COMMAND, ID_HLIST_STEP_FORWARD);
    // The count is still 1: with the hints switched off, the same step shows no second box.
    EXPECT_EQ(App().boxes.size(), 1u);
    App().assistant = nullptr;
}

TEST_F(NodeItemTest, AliasesAreEditedByTheApplication)
{
    ax->hasAliases = true;
    ax->aliases = {"x"};
    Tree()->SelectNode(true, a->Node(), false, nullptr);
    std::vector<CString> languages;
    bool readOnly = true;
    // Takes the place of the alias dialog: it notes what it was given, changes the list in place
    // and returns true, as if the user had confirmed.
    App().aliasEditor = [&](bool ro, std::vector<CString>& aliases, const std::vector<CString>& names) {
        readOnly = ro;
        languages = names;
        aliases.push_back("y");
        return true;
    };
    EXPECT_TRUE(ItemOf(ax)->ExecuteCommand(ID_ITEM_EDIT_ALIASES));
    EXPECT_FALSE(readOnly);
    EXPECT_EQ(languages.size(), 2u);
    EXPECT_EQ(ax->aliases, (std::vector<std::string>{"x", "y"}));

    // Read only: shown, nothing stored, and that is no failure.
    ax->modifiable = false;
    EXPECT_TRUE(ItemOf(ax)->ExecuteCommand(ID_ITEM_EDIT_ALIASES));
    EXPECT_TRUE(readOnly);
    // The callback added "y" and returned true this time too, so the unchanged count shows that a
    // read-only edit is discarded.
    EXPECT_EQ(ax->aliases.size(), 2u);
}

TEST_F(NodeItemTest, FolderPropertiesRenameAndStoreAThumbnail)
{
    a1->picture = Picture(100, 50);
    Tree()->SelectNode(true, a->Node(), false, nullptr);
    // The folder dialog: a new name, then OK (the first key only brings the dialog up).
    Key(VK_SHIFT);
    for (char c : std::string("NEU")) Key(static_cast<BYTE>(c), c);
    Key(VK_RETURN);
    EXPECT_TRUE(ItemOf(a1)->ExecuteCommand(ID_ITEM_PROPERTIES));
    ASSERT_FALSE(a1->renames.empty());
    // Searched for rather than compared, so the test holds whether the typed text replaces the old
    // name or is added to it.
    EXPECT_NE(a1->renames.back().find("NEU"), std::string::npos) << a1->renames.back();
    ASSERT_NE(a1->storedImage, nullptr);
    // The picture is 100 by 50, so a width of 64 shows that a reduced copy was stored and not the
    // picture itself.
    EXPECT_EQ(a1->storedImage->GetImage()->GetWidth(), 64u);
    EXPECT_EQ(a1->imagesOut, 0);
}

TEST_F(NodeItemTest, SelectionsReachTheDatabase)
{
    // Removes the calls made while the viewer was set up, so that the next check sees only the
    // selection of A.
    database.calls.clear();
    Tree()->SelectNode(true, a->Node(), false, nullptr);
    EXPECT_EQ(database.calls, (std::vector<std::string>{"tree A"}));
    List()->SelectOnly(List()->FindIndexByNode(ax->Node()));
    EXPECT_EQ(database.calls.back(), "list ax");
    // Opening a folder entry navigates into it.
    ItemOf(a1)->Open();
    EXPECT_EQ(Tree()->GetSelectedNode(), a1->Node());
    EXPECT_EQ(ListTexts(), (std::vector<std::string>{"a1x"}));
}

TEST_F(NodeItemTest, AChosenPictureFileBecomesTheNodesThumbnail)
{
    char previous[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, previous);
    std::string pictures = korvelin::WindowsPathOf(KORVELIN_TEST_DATA "/framework/views");
    // The test types a bare file name, which is looked up in the current directory. The old
    // directory is saved first because it applies to the whole process.
    ASSERT_TRUE(SetCurrentDirectoryA(pictures.c_str()));
    Tree()->SelectNode(true, a->Node(), false, nullptr);
    // A letter's virtual key is the code of its capital, so 't' is sent as key 'T' with the
    // character 't'. The period has a key code of its own.
    auto type = [](const std::string& text) {
        for (char c : text)
            Key(c == '.' ? VK_OEM_PERIOD : static_cast<BYTE>(std::toupper(static_cast<unsigned char>(c))), c);
    };
    Key(VK_SHIFT);  // brings the dialog up
    type("tile.png");
    Key(VK_RETURN);
    EXPECT_TRUE(ItemOf(ax)->ExecuteCommand(ID_ITEM_CHOOSE_PICTURE));
    ASSERT_NE(ax->storedImage, nullptr);
    EXPECT_EQ(ax->storedImage->GetImage()->GetWidth(), 64u);
    EXPECT_EQ(ax->storedImage->GetImage()->GetHeight(), 64u);

    // Cancelled: nothing changes.
    CNodeImage* before = ax->storedImage;
    Key(VK_SHIFT);
    Key(VK_ESCAPE);
    EXPECT_FALSE(ItemOf(ax)->ExecuteCommand(ID_ITEM_CHOOSE_PICTURE));
    // Comparing the pointers shows that cancelling stored no new picture, not even an equal one.
    EXPECT_EQ(ax->storedImage, before);
    SetCurrentDirectoryA(previous);
}
