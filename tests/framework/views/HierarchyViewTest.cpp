// The hierarchy tree and list moving in step: filling the tree by levels and on demand, the
// folder content in the list, navigation, the history, flat mode, new nodes and dropped symbols.
#include "HierarchyFixture.h"

#include "framework/core/CCmdUIEx.h"
#include "framework/core/RegisteredMessages.h"
#include "framework/views/CAFToolbarCollection.h"
#include "framework/views/CHLVHistory.h"
#include "framework/views/HierarchyNavigation.h"

using namespace viewtest;

using Texts = std::vector<std::string>;

TEST_F(HierarchyTest, TheTreeStartsAtTheRootAndLoadsDeeperLevelsWhenOpened)
{
    MakeViewer(0);
    // The root is the single top entry, opened; its children wait with expand buttons.
    EXPECT_EQ(TreeTexts(), (Texts{"Root", " A", " B"}));
    EXPECT_FALSE(a->Node()->AreChildrenLoaded());
    CTreeCtrl& tree = Tree()->GetTreeCtrl();
    HTREEITEM entryA = Tree()->FindNodeEntry(a->Node());
    ASSERT_NE(entryA, nullptr);
    EXPECT_TRUE(tree.ItemHasChildren(entryA));
    tree.Expand(entryA, TVE_EXPAND);
    EXPECT_EQ(TreeTexts(), (Texts{"Root", " A", "  A1", "  A2", " B"}));

    // A node that has children in the data but none that show loses its expand button.
    source.Folder(b, "hidden");
    b->Node()->GetChildCount();
    b->Node()->FirstChild()->SetHidden(true);
    Tree()->RefreshNode(source.RootNode());
    HTREEITEM entryB = Tree()->FindNodeEntry(b->Node());
    EXPECT_TRUE(tree.ItemHasChildren(entryB));
    tree.Expand(entryB, TVE_EXPAND);
    EXPECT_FALSE(tree.ItemHasChildren(entryB));
}

TEST_F(HierarchyTest, WithDepthOneTheRootsChildrenAreTheTopEntries)
{
    MakeViewer(1);
    EXPECT_EQ(Tree()->FindNodeEntry(source.RootNode()), nullptr);
    Texts top;
    for (HTREEITEM e = Tree()->GetTreeCtrl().GetRootItem(); e; e = Tree()->GetTreeCtrl().GetNextSiblingItem(e))
        top.push_back(TreeText(e));
    EXPECT_EQ(top, (Texts{"A", "B"}));
    // The start node was the first child.
    EXPECT_EQ(Tree()->GetSelectedNode(), a->Node());
    EXPECT_EQ(List()->GetCurrentFolder(), a->Node());
}

TEST_F(HierarchyTest, AFolderListsItsFoldersThenExtraEntriesThenItsElements)
{
    MakeViewer(0);
    constructor->extraBefore = 1;
    r1->toolbarId = 77;
    Tree()->SelectNode(true, source.RootNode(), false, nullptr);
    Tree()->SelectNode(true, a->Node(), false, nullptr);
    Tree()->SelectNode(true, source.RootNode(), false, nullptr);
    EXPECT_EQ(ListTexts(), (Texts{"A", "B", "Extra", "r1", "r2", "r3"}));
    // Folder entries carry the folder overlay from the framework's pictures.
    EXPECT_GE(List()->GetOverlay(0), 0);
    EXPECT_EQ(List()->GetListCtrl().GetItemState(0, LVIS_OVERLAYMASK), INDEXTOOVERLAYMASK(1));
    // The first element, not the first folder, has the focus (its node's toolbar shows); nothing
    // is selected by the tree.
    CAFToolbarCollection* toolbars = viewer->GetListFrame()->GetToolbarCollection();
    EXPECT_EQ(toolbars->GetCurrentId(), 77u);
    EXPECT_EQ(List()->GetListCtrl().GetNextItem(-1, LVNI_SELECTED), -1);

    // Only folders: no focus at all.
    source.Folder(b, "B1");
    Tree()->SelectNode(true, b->Node(), false, nullptr);
    EXPECT_EQ(ListTexts(), (Texts{"B1", "Extra"}));
    EXPECT_EQ(toolbars->GetCurrentId(), 0u);
}

TEST_F(HierarchyTest, NavigatingToAnElementSelectsItInItsFolder)
{
    MakeViewer(0);
    EXPECT_TRUE(NavigateToNode(viewer->GetTreeFrame(), viewer->GetListFrame(), true, a1x->Node(), true));
    EXPECT_EQ(Tree()->GetSelectedNode(), a1->Node());
    EXPECT_EQ(List()->GetCurrentFolder(), a1->Node());
    EXPECT_EQ(SelectedText(), "a1x");
    EXPECT_EQ(database.calls.back(), "list a1x");

    // The folder on display already: only the selection moves.
    EXPECT_TRUE(NavigateToNode(viewer->GetTreeFrame(), viewer->GetListFrame(), true, r2->Node(), true));
    EXPECT_EQ(SelectedText(), "r2");
    EXPECT_TRUE(NavigateToNode(viewer->GetTreeFrame(), viewer->GetListFrame(), true, r3->Node(), true));
    EXPECT_EQ(SelectedText(), "r3");
    EXPECT_FALSE(NavigateToNode(nullptr, viewer->GetListFrame(), true, r3->Node(), true));
}

TEST_F(HierarchyTest, BackAndForwardRetraceTheNavigation)
{
    App().options.insert(5);
    MakeViewer(0);
    auto go = [&](TestData* folder) { Tree()->SelectNode(true, folder->Node(), false, nullptr); };
    go(a);
    go(b);
    CHLVHistory* history = List()->GetHistory();
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->GetBackStack().size(), 2u);

    CCmdUIEx forward(ID_HLIST_HISTORY_FORWARD);
    viewer->GetListFrame()->SendMessage(WM_COMMAND, ID_HLIST_HISTORY_BACK);
    EXPECT_EQ(List()->GetCurrentFolder(), a->Node());  // the folder shown before the second navigation
    EXPECT_EQ(Tree()->GetSelectedNode(), a->Node());
    List()->UpdateFrameCommand(ID_HLIST_HISTORY_FORWARD, &forward);
    EXPECT_TRUE(forward.m_enabled);

    viewer->GetListFrame()->SendMessage(WM_COMMAND, ID_HLIST_HISTORY_FORWARD);
    EXPECT_EQ(List()->GetCurrentFolder(), b->Node());  // the folder shown when Back was used
    history->Back();
    EXPECT_EQ(List()->GetCurrentFolder(), a->Node());

    // A new navigation clears the way forward.
    go(a2);
    EXPECT_TRUE(history->GetForwardStack().empty());
    CCmdUIEx none(ID_HLIST_HISTORY_FORWARD);
    List()->UpdateFrameCommand(ID_HLIST_HISTORY_FORWARD, &none);
    EXPECT_FALSE(none.m_enabled);
    EXPECT_FALSE(none.m_removed);

    // Without the option the commands go from menus.
    App().options.erase(5);
    CCmdUIEx off(ID_HLIST_HISTORY_BACK);
    List()->UpdateFrameCommand(ID_HLIST_HISTORY_BACK, &off);
    EXPECT_TRUE(off.m_removed);
    EXPECT_FALSE(off.m_enabled);
}

TEST_F(HierarchyTest, FlatModeListsEveryElementOfTheHierarchy)
{
    MakeViewer(0);
    constructor->flatView = true;
    r2->Node()->SetHidden(true);
    Tree()->SelectNode(true, a->Node(), false, nullptr);
    CCmdUIEx ui(ID_HLIST_FLAT_MODE);
    List()->UpdateFrameCommand(ID_HLIST_FLAT_MODE, &ui);
    EXPECT_TRUE(ui.m_enabled);
    EXPECT_FALSE(ui.m_checked);
    viewer->GetListFrame()->SendMessage(WM_COMMAND, ID_HLIST_FLAT_MODE);
    EXPECT_TRUE(List()->IsFlatMode());
    EXPECT_EQ(ListTexts(), (Texts{"r1", "r3", "ax", "a1x"}));
    // Going up is off in flat mode.
    CCmdUIEx up(ID_HLIST_GO_UP);
    List()->UpdateFrameCommand(ID_HLIST_GO_UP, &up);
    EXPECT_FALSE(up.m_enabled);
    viewer->GetListFrame()->SendMessage(WM_COMMAND, ID_HLIST_FLAT_MODE);
    EXPECT_EQ(ListTexts(), (Texts{"A1", "A2", "ax"}));
}

TEST_F(HierarchyTest, NewAndMovedNodesAppearInBothViews)
{
    MakeViewer(0);
    Tree()->SelectNode(true, a->Node(), false, nullptr);
    // A folder made in the folder on display: an entry at the end of the list and of the tree.
    CHierarchyNode* made = a->Node()->CreateNamedChild("A3", 0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(ListTexts(), (Texts{"A1", "A2", "ax", "A3"}));
    EXPECT_EQ(List()->GetPendingNewNode(), made);
    EXPECT_EQ(TreeTexts(), (Texts{"Root", " A", "  A1", "  A2", "  A3", " B"}));
    // Elsewhere: the list stays.
    int symbol = 7;
    b->Node()->CreateChild(&symbol, false, 0, 0);
    EXPECT_EQ(ListTexts().size(), 4u);

    // Moved out of the folder on display and into it.
    NodeRef moved(a1->Node());
    b->Node()->GetChildCount();
    a->Node()->children.RemoveAll(moved.Get());
    moved->parent = b->Node();
    b->Node()->children.push_back(moved);
    viewer->OnNodeMoved(moved.Get(), a->Node(), b->Node());
    EXPECT_EQ(ListTexts(), (Texts{"A2", "ax", "A3"}));
    EXPECT_EQ(TreeTexts(), (Texts{"Root", " A", "  A2", "  A3", " B", "  A1"}));
    viewer->OnNodeMoved(r1->Node(), source.RootNode(), a->Node());
    EXPECT_EQ(ListTexts(), (Texts{"A2", "ax", "A3", "r1"}));
}

TEST_F(HierarchyTest, DroppedSymbolsBecomeNodesOfTheFolderOnDisplay)
{
    MakeViewer(0);
    Tree()->SelectNode(true, a->Node(), false, nullptr);
    static const UINT add3D = RegisterWindowMessageA(AFMSG_DRAG_N_DROP_ADD_GWSYMBOL_3D);
    static const UINT ok3D = RegisterWindowMessageA(AFMSG_DRAG_N_DROP_ADD_GWSYMBOL_3D_OK);
    static const UINT add2D = RegisterWindowMessageA(AFMSG_DRAG_N_DROP_ADD_GWSYMBOL);
    static const UINT ok2D = RegisterWindowMessageA(AFMSG_DRAG_N_DROP_ADD_GWSYMBOL_OK);
    static const UINT vmOk = RegisterWindowMessageA(AFMSG_DRAG_N_DROP_VM_TARGET_OK);
    EXPECT_EQ(List()->SendMessage(ok3D), 1);
    EXPECT_EQ(List()->SendMessage(ok2D), 0);
    EXPECT_EQ(List()->SendMessage(vmOk), 1);

    int symbol = 3;
    EXPECT_EQ(List()->SendMessage(add3D, MAKEWPARAM(10, 20), reinterpret_cast<LPARAM>(&symbol)), 1);
    ASSERT_EQ(source.created.size(), 1u);
    EXPECT_EQ(source.created[0].data, &symbol);
    EXPECT_TRUE(source.created[0].flag);
    EXPECT_EQ(source.created[0].kind, 4u);
    EXPECT_EQ(ListTexts().back(), "Symbol 1");

    // 2D symbols are refused here: a message, nothing made.
    EXPECT_EQ(List()->SendMessage(add2D, 0, reinterpret_cast<LPARAM>(&symbol)), 0);
    ASSERT_EQ(App().boxes.size(), 1u);
    EXPECT_EQ(App().boxes[0].help, 2151u);
    EXPECT_EQ(source.created.size(), 1u);
    EXPECT_TRUE(viewer->AddListNode(&symbol, true));
    EXPECT_FALSE(viewer->AddListNode(nullptr, true));
}
