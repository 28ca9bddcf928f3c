#include "MfcTestIds.h"
#include "MfcTestSupport.h"

#include <string>
#include <vector>

using namespace mfctest;

namespace {

// A bar of a fixed size across its edge (26 pixels) and along it (120 pixels); it records the
// idle updates it gets.
class CTestBar : public CControlBar {
public:
    BOOL Create(CFrameWnd* pFrame, UINT nID, DWORD dwBarStyle)
    {
        m_dwStyle = dwBarStyle;
        return CWnd::Create(nullptr, "Leiste", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), pFrame, nID);
    }
    using CControlBar::Create;
    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override
    {
        if (bHorz) return CSize(bStretch ? 32767 : 120, 26);
        return CSize(26, bStretch ? 32767 : 120);
    }
    void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL) override { targets.push_back(pTarget); }

    std::vector<CFrameWnd*> targets;
};

// A view that takes the first command; the frame takes the second and updates the menu.
class CTestView : public CView {
    DECLARE_DYNCREATE(CTestView)
public:
    void OnDraw(CDC*) override {}
    void OnFirst() { log.push_back("view first"); }
    static std::vector<std::string> log;
    DECLARE_MESSAGE_MAP()
};
std::vector<std::string> CTestView::log;
IMPLEMENT_DYNCREATE(CTestView, CView)
BEGIN_MESSAGE_MAP(CTestView, CView)
    ON_COMMAND(ID_FIRST_CMD, &CTestView::OnFirst)
END_MESSAGE_MAP()

class CTestFrame : public CFrameWnd {
public:
    void OnFirst() { CTestView::log.push_back("frame first"); }
    void OnSecond() { CTestView::log.push_back("frame second"); }
    void OnUpdateFirst(CCmdUI* pCmdUI) { pCmdUI->SetCheck(1); }
    BOOL hasSecond = TRUE;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override
    {
        if (nID == ID_SECOND_CMD && !hasSecond) return FALSE;
        return CFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CTestFrame, CFrameWnd)
    ON_COMMAND(ID_FIRST_CMD, &CTestFrame::OnFirst)
    ON_COMMAND(ID_SECOND_CMD, &CTestFrame::OnSecond)
    ON_UPDATE_COMMAND_UI(ID_FIRST_CMD, &CTestFrame::OnUpdateFirst)
END_MESSAGE_MAP()

class FrameTest : public FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        CTestView::log.clear();
        frame = new CTestFrame;
        CCreateContext context;
        context.m_pNewViewClass = RUNTIME_CLASS(CTestView);
        ASSERT_TRUE(frame->Create(nullptr, "Rahmen", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(100, 100, 700, 500), nullptr,
                                  MAKEINTRESOURCEA(IDR_CONTEXT), 0, &context));
        view = static_cast<CView*>(frame->GetDescendantWindow(AFX_IDW_PANE_FIRST, TRUE));
        ASSERT_NE(nullptr, view);
        frame->SetActiveView(view);
        App().m_pMainWnd = frame;
    }
    void TearDown() override
    {
        App().m_pMainWnd = nullptr;
        FrameworkTest::TearDown();
    }
    // The rectangle of a window in the frame's client coordinates.
    CRect inFrame(CWnd* wnd)
    {
        CRect rect;
        wnd->GetWindowRect(&rect);
        frame->ScreenToClient(&rect);
        return rect;
    }
    CTestFrame* frame = nullptr;
    CView* view = nullptr;
};

TEST_F(FrameTest, BarsDockInRowsAlongTheEdgesAndTheViewTakesTheRest)
{
    frame->EnableDocking(CBRS_ALIGN_ANY);
    CTestBar first, second;
    ASSERT_TRUE(first.Create(frame, AFX_IDW_TOOLBAR, CBRS_TOP));
    ASSERT_TRUE(second.Create(frame, AFX_IDW_TOOLBAR + 1, CBRS_TOP));
    first.EnableDocking(CBRS_ALIGN_ANY);
    second.EnableDocking(CBRS_ALIGN_ANY);
    frame->DockControlBar(&first);
    frame->DockControlBar(&second, static_cast<CDockBar*>(nullptr));
    frame->RecalcLayout();

    CDockBar* top = static_cast<CDockBar*>(frame->GetControlBar(AFX_IDW_DOCKBAR_TOP));
    ASSERT_NE(nullptr, top);
    EXPECT_EQ(&first, frame->GetControlBar(AFX_IDW_TOOLBAR));
    EXPECT_EQ(top, first.m_pDockBar);
    EXPECT_EQ(top, first.GetParent());
    EXPECT_EQ(frame, first.GetDockingFrame());
    CRect client, a = inFrame(&first), b = inFrame(&second), v = inFrame(view);
    frame->GetClientRect(&client);
    // Each bar in a row of its own at the top, the view below them over the rest.
    EXPECT_EQ(26, a.Height());
    EXPECT_EQ(26, b.Height());
    EXPECT_GE(b.top, a.bottom);
    EXPECT_EQ(inFrame(top).bottom, v.top);
    EXPECT_GE(v.top, b.bottom);
    EXPECT_EQ(client.bottom, v.bottom);
    EXPECT_EQ(client.left, v.left);
    EXPECT_EQ(client.right, v.right);

    // Docked at the left the bar stands upright and the view moves right of it.
    frame->DockControlBar(&second, AFX_IDW_DOCKBAR_LEFT);
    frame->RecalcLayout();
    CDockBar* left = static_cast<CDockBar*>(frame->GetControlBar(AFX_IDW_DOCKBAR_LEFT));
    EXPECT_EQ(left, second.m_pDockBar);
    EXPECT_EQ(CBRS_ALIGN_LEFT, second.GetBarStyle() & CBRS_ALIGN_ANY);
    b = inFrame(&second);
    v = inFrame(view);
    EXPECT_EQ(26, b.Width());
    EXPECT_EQ(120, b.Height());
    EXPECT_EQ(inFrame(left).right, v.left);
    EXPECT_EQ(inFrame(top).bottom, v.top);
    EXPECT_EQ(1, top->GetDockedCount());

    // Taken out of its dock bar and docked again by its own style.
    EXPECT_TRUE(left->RemoveControlBar(&second, -1, 0));
    EXPECT_FALSE(left->RemoveControlBar(&second, -1, 0));
    EXPECT_EQ(nullptr, second.m_pDockBar);
    frame->DockControlBar(&second, static_cast<CDockBar*>(nullptr));
    EXPECT_EQ(left, second.m_pDockBar);
    frame->DestroyWindow();
}

TEST_F(FrameTest, DelayedShowWaitsForTheIdleUpdate)
{
    frame->EnableDocking(CBRS_ALIGN_ANY);
    CTestBar bar;
    ASSERT_TRUE(bar.Create(frame, AFX_IDW_TOOLBAR, CBRS_TOP));
    bar.EnableDocking(CBRS_ALIGN_ANY);
    frame->DockControlBar(&bar);
    frame->RecalcLayout();
    int viewTop = inFrame(view).top;
    ASSERT_GT(viewTop, 0);

    frame->ShowControlBar(&bar, FALSE, TRUE);
    EXPECT_TRUE(bar.IsWindowVisible());
    EXPECT_EQ(viewTop, inFrame(view).top);
    App().OnIdle(0);
    EXPECT_FALSE(bar.IsWindowVisible());
    EXPECT_EQ(0, inFrame(view).top);
    // A hidden bar gets no updates.
    bar.targets.clear();
    App().OnIdle(0);
    EXPECT_TRUE(bar.targets.empty());

    // Hide and show before the next idle time: nothing changes, and the layout runs once.
    frame->ShowControlBar(&bar, TRUE, TRUE);
    frame->ShowControlBar(&bar, FALSE, TRUE);
    frame->ShowControlBar(&bar, TRUE, TRUE);
    EXPECT_FALSE(bar.IsWindowVisible());
    App().OnIdle(0);
    EXPECT_TRUE(bar.IsWindowVisible());
    EXPECT_EQ(viewTop, inFrame(view).top);
    ASSERT_EQ(1u, bar.targets.size());
    EXPECT_EQ(frame, bar.targets[0]);
    frame->DestroyWindow();
}

TEST_F(FrameTest, FloatingBarLivesInAMiniFrameUntilDockedBack)
{
    frame->EnableDocking(CBRS_ALIGN_ANY);
    CTestBar bar;
    ASSERT_TRUE(bar.Create(frame, AFX_IDW_TOOLBAR, CBRS_TOP));
    bar.EnableDocking(CBRS_ALIGN_ANY);
    frame->DockControlBar(&bar);

    frame->FloatControlBar(&bar, CPoint(300, 320));
    ASSERT_TRUE(bar.IsFloating());
    CDockBar* dock = bar.m_pDockBar;
    EXPECT_TRUE(dock->m_bFloating);
    EXPECT_EQ(AFX_IDW_DOCKBAR_FLOAT, static_cast<UINT>(dock->GetDlgCtrlID()));
    CWnd* mini = dock->GetParent();
    ASSERT_TRUE(mini->IsKindOf(RUNTIME_CLASS(CMiniDockFrameWnd)));
    HWND miniHandle = mini->m_hWnd;
    EXPECT_TRUE(mini->IsWindowVisible());
    EXPECT_EQ(mini, bar.GetDockingFrame());
    EXPECT_EQ(frame, bar.m_pDockSite);
    CRect rect;
    mini->GetWindowRect(&rect);
    EXPECT_EQ(CPoint(300, 320), rect.TopLeft());
    CRect barRect;
    bar.GetWindowRect(&barRect);
    EXPECT_EQ(CSize(120, 26), barRect.Size());
    EXPECT_TRUE(rect.PtInRect(barRect.TopLeft()));
    // The floating bar's updates go to the docking frame.
    App().OnIdle(0);
    ASSERT_FALSE(bar.targets.empty());
    EXPECT_EQ(frame, bar.targets.back());

    // Hiding the only bar hides its frame; docking it back closes the frame.
    frame->ShowControlBar(&bar, FALSE, FALSE);
    EXPECT_FALSE(::IsWindowVisible(miniHandle));
    frame->ShowControlBar(&bar, TRUE, FALSE);
    EXPECT_TRUE(::IsWindowVisible(miniHandle));
    frame->DockControlBar(&bar, AFX_IDW_DOCKBAR_BOTTOM);
    EXPECT_FALSE(bar.IsFloating());
    EXPECT_FALSE(::IsWindowVisible(miniHandle));
    Pump();
    EXPECT_FALSE(::IsWindow(miniHandle));
    App().OnIdle(0);
    EXPECT_EQ(inFrame(frame->GetControlBar(AFX_IDW_DOCKBAR_BOTTOM)).top, inFrame(view).bottom);
    frame->DestroyWindow();
}

TEST_F(FrameTest, CommandsGoThroughTheViewAndMenusAreUpdated)
{
    frame->SendMessage(WM_COMMAND, ID_FIRST_CMD);
    frame->SendMessage(WM_COMMAND, ID_SECOND_CMD);
    EXPECT_EQ((std::vector<std::string>{"view first", "frame second"}), CTestView::log);

    CMenu* bar = frame->GetMenu();
    ASSERT_NE(nullptr, bar);
    CMenu* popup = bar->GetSubMenu(0);
    ASSERT_NE(nullptr, popup);
    // With no handler the item is disabled; the first item has an update handler.
    struct Case {
        BOOL hasSecond;
        UINT firstState, secondState;
    } cases[] = {
        {TRUE, MF_CHECKED, MF_ENABLED},
        {FALSE, MF_CHECKED, MF_GRAYED},
    };
    for (const Case& c : cases) {
        frame->hasSecond = c.hasSecond;
        frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup->m_hMenu), 0);
        EXPECT_EQ(c.firstState, popup->GetMenuState(ID_FIRST_CMD, MF_BYCOMMAND) & (MF_CHECKED | MF_GRAYED));
        EXPECT_EQ(c.secondState, popup->GetMenuState(ID_SECOND_CMD, MF_BYCOMMAND) & (MF_CHECKED | MF_GRAYED));
    }

    // Help from the focus outwards: the view gives none, the frame its help id once it has one;
    // without any, the help's contents.
    view->SetFocus();
    App().OnHelp();
    frame->m_nIDHelp = 77;
    App().OnHelp();
    EXPECT_EQ((std::vector<std::pair<DWORD_PTR, UINT>>{{0, HELP_FINDER}, {HID_BASE_RESOURCE + 77, HELP_CONTEXT}}), App().help);
    frame->DestroyWindow();
}

}  // namespace
