/*
 * Runs a frame window: its menu and accelerators, its active view, the control bars around it and
 * the routing of commands. Creation brings up the client view before the first layout.
 * m_listControlBars is the list that lookup, docking and teardown work from. A layout runs at once
 * through RecalcLayout or waits as bits in m_nIdleFlags until OnIdleUpdateCmdUI serves it. The
 * frame deletes itself once its window is gone, so it has to be allocated with new.
 */
#include "mfc/FrameWnd.h"

#include "mfc/CmdUI.h"
#include "mfc/ControlBar.h"
#include "mfc/DC.h"
#include "mfc/DockBar.h"
#include "mfc/Menu.h"
#include "mfc/MiniDockFrameWnd.h"
#include "mfc/ModuleState.h"
#include "mfc/ThreadState.h"
#include "mfc/ToolTipCtrl.h"
#include "mfc/View.h"
#include "mfc/WinApp.h"
#include "win32/kernel/LStrings.h"
#include "win32/kernel/Resources.h"
#include "win32/user/Accelerators.h"
#include "win32/user/Focus.h"
#include "win32/user/Menu.h"

#include <algorithm>
#include <vector>

IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

const CRect CFrameWnd::rectDefault(CW_USEDEFAULT, CW_USEDEFAULT, 0, 0);

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_DESTROY()
    ON_WM_CLOSE()
    ON_WM_SETFOCUS()
    ON_WM_INITMENUPOPUP()
    ON_WM_ERASEBKGND()
    ON_MESSAGE(WM_IDLEUPDATECMDUI, &CFrameWnd::OnIdleUpdateCmdUI)
    ON_MESSAGE(WM_SETMESSAGESTRING, &CFrameWnd::OnSetMessageString)
    ON_NOTIFY_EX_RANGE(TTN_NEEDTEXTA, 0, 0xFFFF, &CFrameWnd::OnToolTipText)
    ON_MESSAGE(WM_COMMANDHELP, &CFrameWnd::OnCommandHelp)
END_MESSAGE_MAP()

namespace {

struct DockSite {
    UINT id;
    DWORD style;
};
// The order matters: EnableDocking creates the dock bars in it, and DockControlBar takes the first
// permitted side in it.
constexpr DockSite kDockSites[] = {
    {AFX_IDW_DOCKBAR_TOP, CBRS_TOP},
    {AFX_IDW_DOCKBAR_BOTTOM, CBRS_BOTTOM},
    {AFX_IDW_DOCKBAR_LEFT, CBRS_LEFT},
    {AFX_IDW_DOCKBAR_RIGHT, CBRS_RIGHT},
};

}  // namespace

CFrameWnd::CFrameWnd()
    : m_hAccelTable(nullptr), m_bAutoMenuEnable(TRUE), m_dwPromptContext(0), m_nIdleFlags(0), m_nIDLastMessage(0), m_nIDHelp(0), m_pViewActive(nullptr),
      m_hMenuDefault(nullptr), m_bInRecalcLayout(FALSE)
{
    // The list holds plain pointers, so the destructor has to take this one out again.
    AfxGetThreadState()->m_frameList.push_back(this);
}

CFrameWnd::~CFrameWnd()
{
    std::vector<CFrameWnd*>& frames = AfxGetThreadState()->m_frameList;
    frames.erase(std::remove(frames.begin(), frames.end(), this), frames.end());
    // Bars that outlive their frame must not reach it any more.
    for (POSITION pos = m_listControlBars.GetHeadPosition(); pos;) {
        CControlBar* bar = static_cast<CControlBar*>(m_listControlBars.GetNext(pos));
        // Only a bar that still names this frame is cleared; one that has moved to another frame
        // keeps its m_pDockSite.
        if (bar->m_pDockSite == this) bar->m_pDockSite = nullptr;
    }
    if (m_hAccelTable) ::DestroyAcceleratorTable(m_hAccelTable);
}

BOOL CFrameWnd::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                       LPCSTR lpszMenuName, DWORD dwExStyle, CCreateContext* pContext)
{
    HMENU menu = nullptr;
    if (lpszMenuName) {
        CMenu loaded;
        if (!loaded.LoadMenu(lpszMenuName)) {
            // No window exists yet whose destruction would free the frame, so it is done here. The
            // object is gone after this call and no member may be touched.
            PostNcDestroy();
            return FALSE;
        }
        // Detach takes the handle away from the local CMenu, whose destructor would otherwise
        // destroy the menu.
        menu = loaded.Detach();
    }
    m_hMenuDefault = menu;
    if (!CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, AfxGetSafeHwnd(pParentWnd), menu, pContext)) {
        // The local variable is used and not m_hMenuDefault, because a frame whose window failed
        // may already have deleted itself.
        if (menu) ::DestroyMenu(menu);
        return FALSE;
    }
    return TRUE;
}

BOOL CFrameWnd::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                       UINT nID, CCreateContext* pContext)
{
    return CWnd::Create(lpszClassName, lpszWindowName, dwStyle, rect, pParentWnd, nID, pContext);
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!cs.lpszClass) cs.lpszClass = AfxFrameOrViewClassName();
    return CWnd::PreCreateWindow(cs);
}

BOOL CFrameWnd::IsFrameWnd() const { return TRUE; }

void CFrameWnd::PostNcDestroy()
{
    // Frames belong to their window.
    delete this;
}

int CFrameWnd::OnCreate(LPCREATESTRUCT lpcs)
{
    // Each -1 makes the window creation fail. The client comes before the layout, so that the
    // first layout already has a view to place.
    if (CWnd::OnCreate(lpcs) == -1) return -1;
    if (!OnCreateClient(lpcs, static_cast<CCreateContext*>(lpcs->lpCreateParams))) return -1;
    RecalcLayout();
    return 0;
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext)
{
    // A missing context or view class is no error: the frame comes up without a view.
    if (pContext && pContext->m_pNewViewClass) return CreateView(pContext, AFX_IDW_PANE_FIRST) != nullptr;
    return TRUE;
}

// The view is created with an empty rectangle and gets its size from the layout that OnCreate runs
// afterwards. It is not made the active view here; that takes a call of SetActiveView.
CWnd* CFrameWnd::CreateView(CCreateContext* pContext, UINT nID)
{
    if (!pContext || !pContext->m_pNewViewClass) return nullptr;
    CWnd* view = dynamic_cast<CWnd*>(pContext->m_pNewViewClass->CreateObject());
    if (!view) return nullptr;
    // A view that fails to come up deletes itself (PostNcDestroy).
    if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(0, 0, 0, 0), this, nID, pContext)) return nullptr;
    return view;
}

void CFrameWnd::SetActiveView(CView* pViewNew, BOOL bNotify)
{
    CView* old = m_pViewActive;
    if (old == pViewNew) return;
    // Stored before the notifications, so a handler that asks the frame sees the new view, and a
    // nested call with the same view returns at once. The old view is told first. A null pViewNew
    // only deactivates.
    m_pViewActive = pViewNew;
    if (bNotify) {
        if (old) old->OnActivateView(FALSE, pViewNew, old);
        if (pViewNew) pViewNew->OnActivateView(TRUE, pViewNew, old);
    }
}

BOOL CFrameWnd::LoadAccelTable(LPCSTR lpszResourceName)
{
    HINSTANCE module = AfxGetResourceHandle();
    HRSRC res = ::FindResourceA(module, lpszResourceName, RT_ACCELERATOR);
    HGLOBAL data = res ? ::LoadResource(module, res) : nullptr;
    const void* bytes = data ? ::LockResource(data) : nullptr;
    if (!bytes) return FALSE;
    // The new table is built before the old one is destroyed, so a failed load leaves the current
    // accelerators working. The frame owns the table and its destructor frees it.
    HACCEL table = korvelin::user::LoadAcceleratorTemplate(bytes, ::SizeofResource(module, res));
    if (!table) return FALSE;
    if (m_hAccelTable) ::DestroyAcceleratorTable(m_hAccelTable);
    m_hAccelTable = table;
    return TRUE;
}

BOOL CFrameWnd::PreTranslateMessage(MSG* pMsg)
{
    // The base class goes first: a message it consumes never reaches the accelerators.
    if (CWnd::PreTranslateMessage(pMsg)) return TRUE;
    if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST && m_hAccelTable)
        return ::TranslateAcceleratorA(m_hWnd, m_hAccelTable, pMsg);
    return FALSE;
}

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // The active view first, then the frame, then the application.
    if (m_pViewActive && m_pViewActive->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    if (CWinApp* app = AfxGetApp())
        if (app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    return FALSE;
}

void CFrameWnd::EnableDocking(DWORD dwDockStyle)
{
    for (const DockSite& site : kDockSites) {
        // A side that already has its dock bar is skipped, so sides can be added by later calls:
        // after CBRS_ALIGN_TOP, a call with CBRS_ALIGN_ANY adds the other three.
        if (!(site.style & dwDockStyle & CBRS_ALIGN_ANY) || GetControlBar(site.id)) continue;
        CDockBar* dock = new CDockBar;
        if (!dock->Create(this, WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CHILD | WS_VISIBLE | site.style, site.id)) {
            delete dock;
            AfxThrowResourceException();
        }
    }
}

void CFrameWnd::DockControlBar(CControlBar* pBar, UINT nDockBarID, LPCRECT lpRect)
{
    // An id of 0, an unknown id and a bar that is no dock bar all give null, which leaves the
    // choice to the other overload.
    CDockBar* dock = nDockBarID ? dynamic_cast<CDockBar*>(GetControlBar(nDockBarID)) : nullptr;
    DockControlBar(pBar, dock, lpRect);
}

void CFrameWnd::DockControlBar(CControlBar* pBar, CDockBar* pDockBar, LPCRECT lpRect)
{
    if (!pBar) return;
    if (!pDockBar) {
        // The dock bar of the bar's alignment, else the first one its docking style allows.
        for (const DockSite& site : kDockSites)
            if ((site.style & CBRS_ALIGN_ANY) == (pBar->m_dwStyle & CBRS_ALIGN_ANY)) {
                pDockBar = dynamic_cast<CDockBar*>(GetControlBar(site.id));
                break;
            }
        // Reached without a dock bar when the side of the bar's own alignment was not enabled. A
        // left-aligned bar in a frame with only a top dock bar goes to the top, provided its
        // m_dwDockStyle permits that.
        for (const DockSite& site : kDockSites) {
            if (pDockBar) break;
            if (site.style & pBar->m_dwDockStyle & CBRS_ALIGN_ANY) pDockBar = dynamic_cast<CDockBar*>(GetControlBar(site.id));
        }
    }
    // With no permitted dock bar the control bar stays as it is, and the caller is not told.
    if (!pDockBar) return;
    pDockBar->DockControlBar(pBar, lpRect);
}

void CFrameWnd::FloatControlBar(CControlBar* pBar, CPoint point, DWORD dwStyle)
{
    if (!pBar || !pBar->m_hWnd) return;
    if (CDockBar* dock = pBar->m_pDockBar) {
        if (dock->m_bFloating && dock->GetDockedCount() == 1 && (dwStyle & dock->m_dwStyle & CBRS_ALIGN_ANY)) {
            // Already alone in a floating frame of that alignment: the frame moves.
            CFrameWnd* frame = static_cast<CFrameWnd*>(dock->GetParent());
            frame->SetWindowPos(nullptr, point.x, point.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            frame->RecalcLayout(TRUE);
            frame->UpdateWindow();
            return;
        }
    }
    if (pBar->m_dwStyle & CBRS_SIZE_DYNAMIC) {
        dwStyle |= CBRS_SIZE_DYNAMIC;
        // A dynamically sized bar asked to float vertically gets a top-aligned frame:
        // CBRS_ALIGN_LEFT is replaced by CBRS_ALIGN_TOP and the other style bits stay.
        if (dwStyle & CBRS_ORIENT_VERT) dwStyle = (dwStyle & ~CBRS_ALIGN_ANY) | CBRS_ALIGN_TOP;
    }
    CMiniDockFrameWnd* frame = new CMiniDockFrameWnd;
    if (!frame->Create(this, dwStyle)) AfxThrowResourceException();
    frame->SetWindowPos(nullptr, point.x, point.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The bar has to be in the new dock bar before the layout, which can then take it into
    // account.
    frame->m_wndDockBar.DockControlBar(pBar);
    frame->RecalcLayout(TRUE);
    // While this frame is hidden the floating frame stays hidden too, or it would appear on the
    // screen alone.
    if (GetStyle() & WS_VISIBLE) {
        frame->ShowWindow(SW_SHOWNA);
        frame->UpdateWindow();
    }
    // The bar has left its old place by now, so this layout can give the space to the others.
    RecalcLayout();
}

void CFrameWnd::ShowControlBar(CControlBar* pBar, BOOL bShow, BOOL bDelay)
{
    if (!pBar || !pBar->m_hWnd) return;
    CFrameWnd* frame = pBar->GetDockingFrame();
    // The delayed way only records the wish and marks the docking frame, so several bars can
    // change at the cost of one layout at idle time.
    if (bDelay) {
        pBar->DelayShow(bShow);
        if (frame) frame->DelayRecalcLayout();
    } else {
        pBar->SetWindowPos(nullptr, 0, 0, 0, 0,
                           SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | (bShow ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
        pBar->DelayShow(bShow);
        if (frame && (bShow || !pBar->IsFloating())) frame->RecalcLayout(FALSE);
    }
    // A floating frame shows while it holds a visible bar.
    if (pBar->IsFloating() && frame) {
        // After a hide, a count of 1 or more leaves the floating frame as it is; only 0 hides it.
        int visible = pBar->m_pDockBar->GetDockedVisibleCount();
        if (bShow && visible >= 1) frame->ShowWindow(SW_SHOWNA);
        else if (visible == 0) frame->ShowWindow(SW_HIDE);
    }
}

CControlBar* CFrameWnd::GetControlBar(UINT nID)
{
    for (POSITION pos = m_listControlBars.GetHeadPosition(); pos;) {
        CControlBar* bar = static_cast<CControlBar*>(m_listControlBars.GetNext(pos));
        // The id is read from the window, so a bar whose window does not exist yet or is gone
        // cannot be found.
        if (bar->m_hWnd && static_cast<UINT>(::GetDlgCtrlID(bar->m_hWnd)) == nID) return bar;
    }
    return nullptr;
}

void CFrameWnd::AddControlBar(CControlBar* pBar)
{
    // A bar is listed once however often it is added, so a single RemoveControlBar takes it out
    // completely.
    if (!m_listControlBars.Find(pBar)) m_listControlBars.AddTail(pBar);
}

void CFrameWnd::RemoveControlBar(CControlBar* pBar)
{
    if (POSITION pos = m_listControlBars.Find(pBar)) m_listControlBars.RemoveAt(pos);
}

void CFrameWnd::RecalcLayout(BOOL bNotify)
{
    // Moving children can lead back here, through a size message for example. The flag makes such
    // a nested call return at once and not recurse.
    if (m_bInRecalcLayout || !m_hWnd) return;
    m_bInRecalcLayout = TRUE;
    // The pending notification is read before its bit is cleared. A DelayRecalcLayout(TRUE) is
    // therefore still honoured when a RecalcLayout(FALSE) happens to run first.
    if (m_nIdleFlags & idleNotify) bNotify = TRUE;
    m_nIdleFlags &= ~(idleLayout | idleNotify);
    if (bNotify) SendMessageToDescendants(WM_RECALCPARENT, 0, 0, FALSE, TRUE);
    // The bars take their strips from the client area, and the child with AFX_IDW_PANE_FIRST, the
    // id OnCreateClient gives the view, fills what is left.
    RepositionBars(0, 0xFFFF, AFX_IDW_PANE_FIRST);
    m_bInRecalcLayout = FALSE;
}

void CFrameWnd::DelayRecalcLayout(BOOL bNotify)
{
    // Bits are only added: a later call with FALSE does not cancel a notification asked for
    // earlier.
    m_nIdleFlags |= idleLayout | (bNotify ? idleNotify : 0);
}

void CFrameWnd::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    // A minimized frame has no useful client area, and a layout would squeeze the bars and the
    // view to nothing.
    if (nType != SIZE_MINIMIZED) RecalcLayout();
}

void CFrameWnd::OnDestroy()
{
    // Floating frames of this frame's bars go with it.
    std::vector<HWND> floating;
    // The handles are collected first, because destroying a floating frame can change the list
    // being walked. One destruction can also take another window with it, hence the IsWindow test
    // below.
    for (POSITION pos = m_listControlBars.GetHeadPosition(); pos;) {
        CControlBar* bar = static_cast<CControlBar*>(m_listControlBars.GetNext(pos));
        if (bar->IsDockBar() && static_cast<CDockBar*>(bar)->m_bFloating && bar->m_hWnd) floating.push_back(::GetParent(bar->m_hWnd));
    }
    for (HWND h : floating)
        if (::IsWindow(h)) ::DestroyWindow(h);
    CWnd::OnDestroy();
}

void CFrameWnd::OnClose()
{
    CWinApp* app = AfxGetApp();
    // Only the application's main window asks about unsaved documents. A FALSE from
    // SaveAllModified keeps the frame open.
    if (app && app->m_pMainWnd == this && !app->SaveAllModified()) return;
    DestroyWindow();
}

void CFrameWnd::OnSetFocus(CWnd* pOldWnd)
{
    // Focus is passed on to the view, so that typing reaches it when the frame is activated.
    if (m_pViewActive && m_pViewActive->m_hWnd) m_pViewActive->SetFocus();
    else CWnd::OnSetFocus(pOldWnd);
}

BOOL CFrameWnd::OnEraseBkgnd(CDC* pDC)
{
    // With a view over the whole pane there is nothing of the frame to erase.
    if (m_pViewActive && m_pViewActive->m_hWnd && (m_pViewActive->GetStyle() & WS_VISIBLE)) return TRUE;
    return CWnd::OnEraseBkgnd(pDC);
}

void CFrameWnd::OnInitMenuPopup(CMenu* pMenu, UINT, BOOL bSysMenu)
{
    if (bSysMenu || !pMenu) return;
    CCmdUI state;
    state.m_pMenu = pMenu;
    state.m_nIndexMax = pMenu->GetMenuItemCount();
    for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
        state.m_nID = pMenu->GetMenuItemID(static_cast<int>(state.m_nIndex));
        // An id of 0 is a separator and has no state to update.
        if (state.m_nID == 0) continue;
        if (state.m_nID == static_cast<UINT>(-1)) {
            // A popup is routed by its first item and never disabled for want of a handler.
            state.m_pSubMenu = pMenu->GetSubMenu(static_cast<int>(state.m_nIndex));
            // The borrowed id is 0 if the submenu starts with a separator and -1 if it is empty or
            // starts with another popup. Neither can be routed, so the item is skipped.
            if (!state.m_pSubMenu || (state.m_nID = state.m_pSubMenu->GetMenuItemID(0)) == 0 || state.m_nID == static_cast<UINT>(-1))
                continue;
            state.DoUpdate(this, TRUE);
        } else {
            state.m_pSubMenu = nullptr;
            // Automatic disabling needs m_bAutoMenuEnable and an id below 0xF000; other items are
            // left alone when nobody handles them.
            state.DoUpdate(this, m_bAutoMenuEnable && state.m_nID < 0xF000);
        }
        // A handler may have removed or added items.
        UINT count = pMenu->GetMenuItemCount();
        if (count < state.m_nIndexMax) {
            // The items behind the removed ones have moved forward, so the index goes back by as
            // many as are missing: a menu that shrinks from 6 to 4 items at index 3 continues from
            // 1.
            state.m_nIndex -= state.m_nIndexMax - count;
            while (state.m_nIndex < count && pMenu->GetMenuItemID(static_cast<int>(state.m_nIndex)) == state.m_nID) ++state.m_nIndex;
        }
        // Growth needs only the new limit; the loop then reaches items added further down.
        state.m_nIndexMax = count;
    }
}

LRESULT CFrameWnd::OnIdleUpdateCmdUI(WPARAM, LPARAM)
{
    if (m_nIdleFlags & idleLayout) {
        // The argument is worked out before the call, and RecalcLayout clears both bits, so the
        // next idle message finds nothing to do.
        RecalcLayout((m_nIdleFlags & idleNotify) != 0);
        UpdateWindow();
    }
    return 0;
}

LRESULT CFrameWnd::OnSetMessageString(WPARAM wParam, LPARAM)
{
    // There is no status bar of the frame's own to show prompts in; the last one is kept.
    LRESULT previous = static_cast<LRESULT>(m_nIDLastMessage);
    // The sender gets the previous id back and can use it to restore the earlier message.
    m_nIDLastMessage = static_cast<UINT>(wParam);
    return previous;
}

BOOL CFrameWnd::OnToolTipText(UINT, NMHDR* pNMHDR, LRESULT* pResult)
{
    NMTTDISPINFOA* info = reinterpret_cast<NMTTDISPINFOA*>(pNMHDR);
    UINT_PTR id = pNMHDR->idFrom;
    // With TTF_IDISHWND idFrom holds a window handle, and the command id has to be read from that
    // window.
    if (info->uFlags & TTF_IDISHWND) id = static_cast<UINT_PTR>(::GetDlgCtrlID(reinterpret_cast<HWND>(id)));
    CString tip;
    // An id of 0 gets an empty tip and still counts as handled.
    if (id != 0) {
        CString full;
        // Without a string the notification is left to others.
        if (!full.LoadString(static_cast<UINT>(id))) return FALSE;
        // The string holds the long prompt, a line break and the tip: "Open a document\nOpen"
        // gives "Open" as piece 1.
        AfxExtractSubString(tip, full, 1, '\n');
    }
    // The text goes into the notification's own buffer because tip is destroyed on return. A tip
    // longer than the buffer is cut.
    lstrcpynA(info->szText, tip, static_cast<int>(sizeof info->szText));
    info->lpszText = info->szText;
    if (pResult) *pResult = 0;
    // Over other popups.
    if (CToolTipCtrl* tipCtrl = AfxGetThreadState()->m_pToolTip)
        if (tipCtrl->m_hWnd)
            ::SetWindowPos(tipCtrl->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOSIZE | SWP_NOMOVE | SWP_NOOWNERZORDER);
    return TRUE;
}

LRESULT CFrameWnd::OnCommandHelp(WPARAM, LPARAM lParam)
{
    // A context given by the sender wins over the frame's own m_nIDHelp. With neither, FALSE tells
    // the sender that no help was shown.
    DWORD_PTR context = lParam ? static_cast<DWORD_PTR>(lParam) : (m_nIDHelp ? HID_BASE_RESOURCE + m_nIDHelp : 0);
    if (!context) return FALSE;
    if (CWinApp* app = AfxGetApp()) app->WinHelp(context, HELP_CONTEXT);
    return TRUE;
}
