// The tree view and its item layer: check boxes for the visibility of hidden nodes, entries
// opened with children added on demand, selection, keys and mouse on the entry under the
// cursor, and the items' lifetime.
#include "TestViews.h"
#include "ViewTestSupport.h"

using namespace viewtest;

namespace {

// Drives a tree view inside a 500 by 400 host window and checks what it does with the item objects
// handed to InsertItem. Each test makes its view through MakeView and then works on two levels:
// the view's own calls and the underlying tree control. Items report to a shared ItemLog, which
// the tests read to see which item was told what and how many were destroyed. The log is held by
// shared_ptr, so it can still be read after the items are gone.
class TreeViewTest : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        ASSERT_TRUE(host.Create(100, 100, 500, 400));
    }
    CTestTreeView* MakeView(bool hiddenNodes = false)
    {
        auto* view = new CTestTreeView(hiddenNodes);
        EXPECT_TRUE(view->Create(&host, CRect(0, 0, 300, 300)));
        return view;
    }
    // Gives a point on the entry's label. The TRUE asks for the text rectangle alone, not the full
    // line, and the client point becomes a screen point because the input helpers expect one.
    static POINT LineCentre(CTestTreeView* view, HTREEITEM entry)
    {
        RECT r;
        view->GetTreeCtrl().GetItemRect(entry, &r, TRUE);
        return ScreenPoint(view->m_hWnd, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    CTestHost host;
};

}  // namespace

TEST_F(TreeViewTest, HiddenNodesShowAsCheckBoxes)
{
    CTestTreeView* plain = MakeView();
    EXPECT_FALSE(plain->GetStyle() & TVS_CHECKBOXES);
    CTestTreeView* view = MakeView(true);
    EXPECT_TRUE(view->GetStyle() & TVS_CHECKBOXES);

    auto* shown = new CTestTreeItem("shown");
    auto* hidden = new CTestTreeItem("hidden");
    hidden->visible = false;
    HTREEITEM a = view->InsertItem(shown, TVI_ROOT, false, TVI_LAST);
    HTREEITEM b = view->InsertItem(hidden, TVI_ROOT, false, TVI_LAST);
    CTreeCtrl& tree = view->GetTreeCtrl();
    EXPECT_TRUE(tree.GetCheck(a));
    EXPECT_FALSE(tree.GetCheck(b));

    // The check boxes go back into the items.
    tree.SetCheck(a, FALSE);
    tree.SetCheck(b, TRUE);
    view->UpdateVisibility();
    EXPECT_FALSE(shown->visible);
    EXPECT_TRUE(hidden->visible);
}

TEST_F(TreeViewTest, OpeningAnEntryShowsTheChildrenAddedOnDemand)
{
    CTestTreeView* view = MakeView();
    HTREEITEM root = view->InsertItem(new CTestTreeItem("root"), TVI_ROOT, true, TVI_LAST);
    ASSERT_NE(root, nullptr);
    CTreeCtrl& tree = view->GetTreeCtrl();
    // The third argument, true, announces children without inserting them, so the entry is still
    // childless until it is opened.
    EXPECT_EQ(tree.GetChildItem(root), nullptr);
    view->lazyChildren["root"] = {"one", "two"};
    view->ExpandItem(root);
    HTREEITEM one = tree.GetChildItem(root);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(std::string(tree.GetItemText(one)), "one");
    EXPECT_TRUE(tree.GetItemState(root, TVIS_EXPANDED) & TVIS_EXPANDED);
    EXPECT_EQ(tree.GetNextVisibleItem(root), one);

    // Set after "one" was inserted, so the children must be looked up when an entry is opened.
    view->lazyChildren["one"] = {"deep"};
    view->ExpandAll();
    EXPECT_NE(tree.GetChildItem(one), nullptr);
}

TEST_F(TreeViewTest, ItemsFollowSelectionKeysAndMouse)
{
    CTestTreeView* view = MakeView();
    POINT corner{5, 5};
    EXPECT_EQ(view->ItemFromPoint(&corner), nullptr);  // empty tree
    auto log = std::make_shared<ItemLog>();
    HTREEITEM a = view->InsertItem(new CTestTreeItem("a", log), TVI_ROOT, false, TVI_LAST);
    HTREEITEM b = view->InsertItem(new CTestTreeItem("b", log), TVI_ROOT, false, TVI_LAST);
    CTreeCtrl& tree = view->GetTreeCtrl();
    tree.SelectItem(a);
    tree.SelectItem(b);
    EXPECT_EQ(log->calls, (std::vector<std::string>{"select- a", "select- b"}));

    // Return acts on the entry under the mouse, not on the selected one.
    POINT overA = LineCentre(view, a);
    MoveTo(overA.x, overA.y);
    view->SetFocus();
    // Drops the calls logged so far, leaving only what Return causes.
    log->calls.clear();
    Key(VK_RETURN);
    Pump();
    EXPECT_EQ(log->calls, (std::vector<std::string>{"return a"}));

    // Two clicks at one point make a double click; only the last call is compared, since the
    // clicks may log others before it.
    Click(overA.x, overA.y);
    Click(overA.x, overA.y);
    Pump();
    EXPECT_EQ(log->calls.back(), "double a");

    POINT client{overA.x, overA.y};
    view->ScreenToClient(&client);
    EXPECT_EQ(view->ItemFromPoint(&client), a);
    // The view is 300 high, so 300 below the entry is past its bottom edge.
    client.y += 300;
    EXPECT_EQ(view->ItemFromPoint(&client), nullptr);
}

TEST_F(TreeViewTest, EntriesOwnTheirItems)
{
    CTestTreeView* view = MakeView();
    auto log = std::make_shared<ItemLog>();
    HTREEITEM a = view->InsertItem(new CTestTreeItem("a", log), TVI_ROOT, false, TVI_LAST);
    view->InsertItem(new CTestTreeItem("a1", log), a, false, TVI_LAST);
    view->InsertItem(new CTestTreeItem("b", log), TVI_ROOT, false, TVI_LAST);
    EXPECT_EQ(view->InsertItem(nullptr, TVI_ROOT, false, TVI_LAST), nullptr);
    // A refused entry does not keep its item.
    EXPECT_EQ(view->InsertItem(new CTestTreeItem("lost", log), reinterpret_cast<HTREEITEM>(0x1234), false, TVI_LAST), nullptr);
    // Just "lost" is counted; the null insertion had no item to delete.
    EXPECT_EQ(log->deleted, 1);
    view->GetTreeCtrl().DeleteItem(a);
    // Deleting "a" takes its child "a1" along: 1 + 2 = 3, and "b" then makes 4.
    EXPECT_EQ(log->deleted, 3);
    view->DeleteAll();
    EXPECT_EQ(log->deleted, 4);
}
