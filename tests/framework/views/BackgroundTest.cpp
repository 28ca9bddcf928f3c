// List and tree views draw over the background of the framework dialog they sit in, unless the
// application's option 40 asks for the controls' own painting.
#include "TestViews.h"
#include "ViewTestSupport.h"

#include "framework/dialogs/CAFDialogImpl.h"
#include "gdiplus/Color.h"

using namespace viewtest;

namespace {

class BackgroundTest : public ViewTest {
protected:
    // The option is set before the dialog and the views exist, so everything from their creation
    // on runs under it.
    void Place(bool plain)
    {
        if (plain) App().options.insert(40);
        dialog = std::make_unique<CAFDialogImpl>(4010);
        ASSERT_TRUE(dialog->Create(4010, nullptr));
        dialog->ShowWindow(SW_SHOW);
        tree = new CTestTreeView;
        ASSERT_TRUE(tree->Create(dialog.get(), CRect(5, 5, 150, 150)));
        tree->InsertItem(new CTestTreeItem("a"), TVI_ROOT, false, TVI_LAST);
        list = new CTestListView;
        ASSERT_TRUE(list->Create(dialog.get(), CRect(160, 5, 300, 150)));
        // SWP_NOMOVE makes the two zeros meaningless. Only the size changes, from the 140 by 145
        // passed to Create to 150 by 140, so the list goes through a resize.
        list->SetWindowPos(nullptr, 0, 0, 150, 140, SWP_NOMOVE | SWP_NOZORDER);
        dialog->UpdateWindow();
        // RDW_UPDATENOW erases and paints before the call returns, so the colours the tests read
        // come after a paint.
        tree->RedrawWindow(nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_UPDATENOW);
        Pump();
    }
    void TearDown() override
    {
        // The window goes while its C++ object still exists. A test that never called Place has no
        // dialog and skips this.
        if (dialog && dialog->m_hWnd) dialog->DestroyWindow();
        dialog.reset();
        ViewTest::TearDown();
    }
    HBITMAP ListBackground()
    {
        // Zeroed first, so hbm stays null if the control fills nothing in and the tests can
        // compare it with null.
        LVBKIMAGEA image = {};
        image.ulFlags = LVBKIF_SOURCE_HBITMAP;
        list->GetListCtrl().GetBkImage(&image);
        return image.hbm;
    }

    std::unique_ptr<CAFDialogImpl> dialog;
    CTestTreeView* tree = nullptr;
    CTestListView* list = nullptr;
};

}  // namespace

TEST_F(BackgroundTest, ViewsTakeTheDialogsBackground)
{
    Place(false);
    COLORREF face = GetSysColor(COLOR_BTNFACE);
    // The tree is checked for a plain colour, the list for a bitmap.
    EXPECT_EQ(tree->GetRememberedBackground(), face);
    EXPECT_EQ(tree->GetTreeCtrl().GetBkColor(), face);
    EXPECT_NE(ListBackground(), nullptr);
}

TEST_F(BackgroundTest, OptionFortyLeavesTheControlsAlone)
{
    Place(true);
    EXPECT_EQ(tree->GetRememberedBackground(), RGB(255, 255, 255));
    EXPECT_EQ(ListBackground(), nullptr);
}

TEST_F(BackgroundTest, TreeInAPlainWindowKeepsItsOwnBackground)
{
    // A parent that paints no background for its children: nothing is there to adopt.
    CWnd plain;
    ASSERT_TRUE(plain.CreateEx(0, "STATIC", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 200, 200), nullptr, 0));
    tree = new CTestTreeView;
    ASSERT_TRUE(tree->Create(&plain, CRect(5, 5, 150, 150)));
    tree->InsertItem(new CTestTreeItem("a"), TVI_ROOT, false, TVI_LAST);
    tree->RedrawWindow(nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_UPDATENOW);
    Pump();
    EXPECT_EQ(tree->GetRememberedBackground(), RGB(255, 255, 255));
    EXPECT_NE(tree->GetTreeCtrl().GetBkColor(), RGB(0, 0, 0));
    // The parent is a local object, so its window, and the tree's as its child, is destroyed here
    // and not in TearDown.
    plain.DestroyWindow();
}
