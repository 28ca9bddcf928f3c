/*
 * Runs the MFC wrappers of the common controls against real windows: tooltips, list view, image
 * lists, tree, progress bar, spin button, slider and tabs. The tooltip tests feed made-up mouse
 * moves to the framework through moveOver and then inspect the tooltip control and last hit kept
 * in the thread state. The other tests create a control, set values through its wrapper and read
 * them back. Frames are created with new and delete themselves when their window is destroyed,
 * whereas plain CWnd parents live on the stack; the tests therefore end by destroying the top
 * window, which takes its children along.
 */
#include "MfcTestIds.h"
#include "MfcTestSupport.h"

#include <cstring>
#include <string>

using namespace mfctest;

namespace {

class CommonControlsTest : public FrameworkTest {};

// The mouse over a point of a window's client area, as the message loop hands it to the
// framework before dispatching it.
void moveOver(CWnd* wnd, CPoint client)
{
    // The message carries the position twice, as a real one does: lParam in client coordinates and
    // pt in screen coordinates. It is only pretranslated and not dispatched, so the window
    // procedure does not see this move.
    MSG msg{};
    msg.hwnd = wnd->m_hWnd;
    msg.message = WM_MOUSEMOVE;
    msg.lParam = MAKELPARAM(client.x, client.y);
    CPoint screen = client;
    wnd->ClientToScreen(&screen);
    msg.pt = screen;
    AfxPreTranslateMessage(&msg);
}

// The tooltip control is shared by the thread's windows and created when first needed, so callers
// check for null.
CToolTipCtrl* threadTip() { return AfxGetThreadState()->m_pToolTip; }

TEST_F(CommonControlsTest, ToolTipsOfChildControlsTakeTheCommandsString)
{
    CFrameWnd* frame = new CFrameWnd;
    ASSERT_TRUE(frame->Create(nullptr, "Rahmen", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(100, 100, 500, 400)));
    CButton button;
    ASSERT_TRUE(button.Create("Erster", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(10, 10, 90, 40), frame, ID_FIRST_CMD));
    // Tooltips are enabled on the parent, not on the button: the frame's hit test finds the child
    // under the mouse and uses its control id.
    frame->EnableToolTips();

    moveOver(&button, CPoint(5, 5));
    CToolTipCtrl* tip = threadTip();
    ASSERT_NE(nullptr, tip);
    // The owner matters because an owned window is destroyed together with its owner, which the
    // last part of this test relies on.
    EXPECT_EQ(frame->m_hWnd, ::GetWindow(tip->m_hWnd, GW_OWNER));
    EXPECT_EQ(1, tip->GetToolCount());
    EXPECT_EQ(static_cast<INT_PTR>(ID_FIRST_CMD), AfxGetThreadState()->m_nLastHit);
    // The text comes from the frame: the second field of the command's string.
    tip->SendMessage(TTM_POPUP);
    CString text;
    tip->GetWindowText(text);
    EXPECT_STREQ("Erster Befehl", text);

    // Off the control there is no tool.
    moveOver(frame, CPoint(200, 200));
    // The point (200, 200) lies outside the button, which covers 10 to 90 by 10 to 40.
    EXPECT_EQ(0, tip->GetToolCount());
    EXPECT_EQ(-1, AfxGetThreadState()->m_nLastHit);

    // The tooltip goes with the window that owns it; the next window gets one of its own.
    moveOver(&button, CPoint(5, 5));
    frame->DestroyWindow();
    // tip is still read after its window has gone, so the object must outlive the window at this
    // point; only its handle is cleared.
    EXPECT_EQ(nullptr, tip->m_hWnd);
    EXPECT_EQ(nullptr, AfxGetThreadState()->m_pLastHit);
    CWnd other;
    ASSERT_TRUE(other.CreateEx(0, nullptr, "andere", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 200, 200, nullptr, nullptr));
    CButton second;
    ASSERT_TRUE(second.Create("Zweiter", WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 20), &other, ID_SECOND_CMD));
    other.EnableToolTips();
    moveOver(&second, CPoint(1, 1));
    ASSERT_NE(nullptr, threadTip());
    EXPECT_EQ(other.m_hWnd, ::GetWindow(threadTip()->m_hWnd, GW_OWNER));
    EXPECT_EQ(1, threadTip()->GetToolCount());
    other.DestroyWindow();
}

// Tools of a window's own: two regions share one tool id, as bars do that name their tools by
// the window and a fixed id.
class CRegionsWnd : public CWnd {
public:
    // Returns -1 for no tool, otherwise a number for the region. The number differs between
    // regions although uId stays 5, so a move from one to the other can still be noticed: x = 10
    // gives 1, x = 60 gives 2 and x = 150 gives -1.
    INT_PTR OnToolHitTest(CPoint point, TOOLINFO* pTI) const override
    {
        if (point.x >= 100) return -1;
        INT_PTR hit = point.x < 50 ? 1 : 2;
        pTI->hwnd = m_hWnd;
        pTI->uId = 5;
        pTI->rect = point.x < 50 ? RECT{0, 0, 50, 50} : RECT{50, 0, 100, 50};
        // Adds to the flags the caller has set. With this one the tip also appears while the
        // window is inactive.
        pTI->uFlags |= TTF_ALWAYSTIP;
        // The framework releases the text with free, so it must be a heap copy and not the literal
        // itself.
        pTI->lpszText = strdup(hit == 1 ? "eins" : "zwei");
        return hit;
    }
};

TEST_F(CommonControlsTest, ToolsOfOwnHitTestsKeepTheirTexts)
{
    CRegionsWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "Bereiche", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 300, 100, nullptr, nullptr));
    wnd.EnableToolTips();
    struct Step {
        int x;
        int tools;
        const char* text;
    } steps[] = {{10, 1, "eins"}, {20, 1, "eins"}, {60, 1, "zwei"}, {150, 0, ""}, {10, 1, "eins"}};
    // The steps stay within a region (10 to 20), cross to the other under the same tool id (20 to
    // 60), leave both (150) and come back. The crossing must replace the text even though the id
    // is unchanged.
    for (const Step& s : steps) {
        moveOver(&wnd, CPoint(s.x, 10));
        ASSERT_NE(nullptr, threadTip());
        EXPECT_EQ(s.tools, threadTip()->GetToolCount()) << s.x;
        CString text;
        threadTip()->GetText(text, &wnd, 5);
        EXPECT_STREQ(s.text, text) << s.x;
    }
    // Tooltips switched off take the window's tool out.
    wnd.EnableToolTips(FALSE);
    EXPECT_EQ(0, threadTip()->GetToolCount());
    wnd.DestroyWindow();
}

class CListFrame : public CFrameWnd {
public:
    // Finds the view by the id of a frame's first pane, looking only at windows with a permanent
    // object. The cast is unchecked, so the test confirms the class with IsKindOf before using it.
    CListView* view() { return static_cast<CListView*>(GetDescendantWindow(AFX_IDW_PANE_FIRST, TRUE)); }
};

TEST_F(CommonControlsTest, ListViewTreeAndImageLists)
{
    CListFrame* frame = new CListFrame;
    CCreateContext context;
    // The frame creates the view itself from this class while its own window is being created, so
    // the context must be filled in before Create.
    context.m_pNewViewClass = RUNTIME_CLASS(CListView);
    ASSERT_TRUE(frame->Create(nullptr, "Liste", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, nullptr, 0, &context));
    CListView* view = frame->view();
    ASSERT_NE(nullptr, view);
    ASSERT_TRUE(view->IsKindOf(RUNTIME_CLASS(CListView)));
    char className[32];
    ::GetClassNameA(view->m_hWnd, className, sizeof className);
    EXPECT_STREQ(WC_LISTVIEW, className);
    EXPECT_NE(0u, view->GetExStyle() & WS_EX_CLIENTEDGE);

    CListCtrl& list = view->GetListCtrl();
    // The view and its list control are the same window, so changes through list act on the view.
    EXPECT_EQ(view->m_hWnd, list.m_hWnd);
    // Check boxes have to be switched on before SetCheck and GetCheck below can work.
    list.SetExtendedStyle(LVS_EX_CHECKBOXES);
    // Longer than a first guess of the text's size.
    std::string longText;
    while (longText.size() < 600) longText += "Wort ";
    EXPECT_EQ(0, list.InsertItem(0, "Null"));
    EXPECT_EQ(1, list.InsertItem(1, longText.c_str()));
    EXPECT_EQ(2, list.InsertItem(2, "Zwei"));
    // The text has 600 characters (120 times five), so reading it back in full means the wrapper
    // had to enlarge its buffer.
    EXPECT_EQ(longText, std::string(list.GetItemText(1, 0)));
    EXPECT_TRUE(list.SetItemData(2, 0xBEEF));
    EXPECT_EQ(0xBEEFu, list.GetItemData(2));
    list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
    std::string selected;
    // Each call returns the current item and moves pos to the next selected one, or to null after
    // the last. "02" shows that the order is kept and item 1 is skipped.
    for (POSITION pos = list.GetFirstSelectedItemPosition(); pos;) selected += std::to_string(list.GetNextSelectedItem(pos));
    EXPECT_EQ("02", selected);
    list.SetCheck(1);
    EXPECT_TRUE(list.GetCheck(1));
    EXPECT_FALSE(list.GetCheck(0));

    // Image lists: the list's own object is permanent; the control answers a temporary one for it.
    CImageList images;
    ASSERT_TRUE(images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 4, 4));
    CDC* screen = CDC::FromHandle(::GetDC(nullptr));
    CBitmap strip;
    ASSERT_TRUE(strip.CreateCompatibleBitmap(screen, 48, 16));
    ::ReleaseDC(nullptr, screen->m_hDC);
    // Add returns the index of the first new image; the strip is 48 pixels wide and is split into
    // three images of 16. The colour given marks the transparent pixels.
    EXPECT_EQ(0, images.Add(&strip, RGB(255, 0, 255)));
    EXPECT_EQ(3, images.GetImageCount());
    EXPECT_TRUE(images.SetOverlayImage(2, 1));
    // Returns the list that was set before, and there was none.
    EXPECT_EQ(nullptr, list.SetImageList(&images, LVSIL_SMALL));
    EXPECT_EQ(&images, list.GetImageList(LVSIL_SMALL));
    EXPECT_EQ(&images, CImageList::FromHandlePermanent(images.m_hImageList));
    // The duplicate is a bare handle without an object of its own, so FromHandle has to make a
    // temporary one.
    HIMAGELIST raw = ImageList_Duplicate(images.m_hImageList);
    CImageList* temporary = CImageList::FromHandle(raw);
    EXPECT_EQ(nullptr, CImageList::FromHandlePermanent(raw));
    EXPECT_EQ(3, temporary->GetImageCount());
    // Releasing the last lock empties the temporary maps. The pointer in temporary must not be
    // used after this.
    AfxLockTempMaps();
    AfxUnlockTempMaps();
    EXPECT_EQ(nullptr, AfxLookupHandleMap(afxMapHIMAGELIST)->LookupTemporary(raw));
    // The temporary object did not own the handle, so it is destroyed here by hand.
    ImageList_Destroy(raw);
    list.SetImageList(nullptr, LVSIL_SMALL);

    // A tree: the window of a tree control met by handle is a CTreeCtrl.
    CTreeCtrl tree;
    ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS, CRect(0, 0, 200, 200), frame, 7));
    HTREEITEM root = tree.InsertItem("Wurzel");
    HTREEITEM child = tree.InsertItem("Kind", root);
    // New items go to the end by default, which makes this the next sibling of child.
    tree.InsertItem("Geschwister", root);
    tree.SetItemData(child, 42);
    EXPECT_EQ(root, tree.GetRootItem());
    EXPECT_EQ(child, tree.GetChildItem(root));
    EXPECT_STREQ("Geschwister", tree.GetItemText(tree.GetNextSiblingItem(child)));
    EXPECT_EQ(42u, tree.GetItemData(child));
    EXPECT_TRUE(tree.ItemHasChildren(root));
    // The root must be open before the child's rectangle is requested, since an item under a
    // collapsed parent has none.
    EXPECT_TRUE(tree.Expand(root, TVE_EXPAND));
    EXPECT_NE(0u, tree.GetItemState(root, TVIS_EXPANDED));
    CRect childRect;
    ASSERT_TRUE(tree.GetItemRect(child, &childRect, TRUE));
    EXPECT_EQ(child, tree.HitTest(childRect.CenterPoint()));
    EXPECT_TRUE(CWnd::FromHandle(::GetDlgItem(frame->m_hWnd, 7))->IsKindOf(RUNTIME_CLASS(CTreeCtrl)));
    tree.DestroyWindow();
    frame->DestroyWindow();
}

TEST_F(CommonControlsTest, ProgressSpinSliderAndTabs)
{
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "Eltern", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr));

    CProgressCtrl progress;
    ASSERT_TRUE(progress.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 16), &parent, 1));
    progress.SetRange32(10, 50);
    int lower = 0, upper = 0;
    progress.GetRange(lower, upper);
    EXPECT_EQ(10, lower);
    EXPECT_EQ(50, upper);
    progress.SetStep(15);
    // SetPos and StepIt return the previous position: first 10, the lower end of the range, then
    // 20. The step of 15 then leads to 35.
    EXPECT_EQ(10, progress.SetPos(20));
    EXPECT_EQ(20, progress.StepIt());
    EXPECT_EQ(35, progress.GetPos());

    CEdit buddy;
    ASSERT_TRUE(buddy.Create(WS_CHILD | WS_VISIBLE, CRect(0, 30, 60, 50), &parent, 2));
    CSpinButtonCtrl spin;
    ASSERT_TRUE(spin.Create(WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT, CRect(60, 30, 76, 50), &parent, 3));
    spin.SetBuddy(&buddy);
    EXPECT_EQ(buddy.m_hWnd, spin.GetBuddy()->m_hWnd);
    spin.SetRange(-5, 100);
    spin.GetRange(lower, upper);
    EXPECT_EQ(-5, lower);
    EXPECT_EQ(100, upper);
    // With UDS_SETBUDDYINT the control writes its position into the buddy's text, so the buddy has
    // to be set first.
    spin.SetPos(42);
    CString buddyText;
    buddy.GetWindowText(buddyText);
    EXPECT_STREQ("42", buddyText);
    // The position is in the low word; the high word can carry an error mark.
    EXPECT_EQ(42, LOWORD(spin.GetPos()));

    CSliderCtrl slider;
    ASSERT_TRUE(slider.Create(WS_CHILD | WS_VISIBLE, CRect(0, 60, 200, 90), &parent, 4));
    slider.SetRange(0, 20);
    slider.SetPos(30);
    // 30 lies beyond the range of 0 to 20 and is limited to its end.
    EXPECT_EQ(20, slider.GetPos());

    CTabCtrl tabs;
    ASSERT_TRUE(tabs.Create(WS_CHILD | WS_VISIBLE, CRect(0, 100, 300, 250), &parent, 5));
    EXPECT_EQ(0, tabs.InsertItem(0, "Eins"));
    EXPECT_EQ(1, tabs.InsertItem(1, "Zwei"));
    EXPECT_EQ(2, tabs.GetItemCount());
    tabs.SetCurSel(1);
    EXPECT_EQ(1, tabs.GetCurSel());
    CRect tab, display(0, 0, 300, 150);
    ASSERT_TRUE(tabs.GetItemRect(0, &tab));
    // FALSE turns the control's whole rectangle into the area left for a page, whose top must
    // therefore lie below the tabs.
    tabs.AdjustRect(FALSE, &display);
    EXPECT_GE(display.top, tab.bottom);
    parent.DestroyWindow();
}

}  // namespace
