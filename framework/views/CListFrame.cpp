/*
 * Hosts a list view and, if asked for, a toolbar, and passes folder display and commands on to
 * them. Commands arrive through the message map: going to the root or up runs on the tree of the
 * partner frame, the rest on the list view. Both child pointers can be null, before creation and
 * again once the child window is destroyed, so the forwarding methods test them. The toolbar's
 * items are shown or hidden by what the node constructor offers.
 */
#include "framework/views/CListFrame.h"

#include "framework/core/CAFWinApp.h"
#include "framework/toolbars/CAFToolbarWithCMDTarget.h"
#include "framework/toolbars/ToolbarManager.h"
#include "framework/views/CHListView.h"
#include "framework/views/CHTreeView.h"
#include "framework/views/CTreeFrame.h"
#include "framework/views/INodeConstructor.h"
#include "mfc/Afx.h"

namespace {

constexpr UINT kToolbarResource = 2190;
constexpr UINT kDefaultToolbarResource = 2185;
constexpr DWORD kToolbarBarStyle = 0x2004;

}  // namespace

// The command and the update entries cover the same ranges and should be changed together. MFC
// enables a command that has a handler but no update entry, so it would stay enabled even without
// a view. A range with equal ends stands for one command.
IMPLEMENT_DYNAMIC(CListFrame, CTreeOrListFrame)

BEGIN_MESSAGE_MAP(CListFrame, CTreeOrListFrame)
    ON_WM_DESTROY()
    ON_WM_PARENTNOTIFY()
    ON_COMMAND_RANGE(ID_HLIST_SELECT_ROOT, ID_VIEW_ICON_REPORT, &CListFrame::OnFrameCommand)
    ON_COMMAND_RANGE(ID_HLIST_STEP_BACK, ID_HLIST_STEP_FORWARD, &CListFrame::OnFrameCommand)
    ON_COMMAND_RANGE(ID_HLIST_FLAT_MODE, ID_HLIST_FLAT_MODE, &CListFrame::OnFrameCommand)
    ON_COMMAND_RANGE(ID_HLIST_COMMAND_A, ID_HLIST_DISCONNECT, &CListFrame::OnFrameCommand)
    ON_COMMAND_RANGE(ID_HLIST_HISTORY_BACK, ID_HLIST_HISTORY_FORWARD, &CListFrame::OnFrameCommand)
    ON_UPDATE_COMMAND_UI_RANGE(ID_HLIST_SELECT_ROOT, ID_VIEW_ICON_REPORT, &CListFrame::OnUpdateFrameCommand)
    ON_UPDATE_COMMAND_UI_RANGE(ID_HLIST_STEP_BACK, ID_HLIST_STEP_FORWARD, &CListFrame::OnUpdateFrameCommand)
    ON_UPDATE_COMMAND_UI_RANGE(ID_HLIST_FLAT_MODE, ID_HLIST_FLAT_MODE, &CListFrame::OnUpdateFrameCommand)
    ON_UPDATE_COMMAND_UI_RANGE(ID_HLIST_COMMAND_A, ID_HLIST_DISCONNECT, &CListFrame::OnUpdateFrameCommand)
    ON_UPDATE_COMMAND_UI_RANGE(ID_HLIST_HISTORY_BACK, ID_HLIST_HISTORY_FORWARD, &CListFrame::OnUpdateFrameCommand)
END_MESSAGE_MAP()

CListFrame::CListFrame(bool toolbar, bool detailsView, UINT size) : hasToolbar(toolbar), details(detailsView), iconSize(size) {}

CView* CListFrame::CreateView()
{
    // A frame has one view at a time; a second call gets null and leaves the existing one alone.
    if (m_view) return nullptr;
    try {
        m_view = new CHListView(GetViewerConstructor(), details, iconSize);
    } catch (...) {
        // A constructor that throws is reported as null, the same answer as for a view that
        // already exists.
        m_view = nullptr;
    }
    return m_view;
}

void CListFrame::CreateToolbars()
{
    // Without the toolbar manager the frame simply does without a bar.
    if (!hasToolbar || !AFGetToolBarManager()) return;
    auto* toolbar = new CAFToolBarEx;
    if (!toolbar->CreateEx(this, WS_CHILD | WS_VISIBLE, kToolbarBarStyle, CRect(0, 0, 150, 150), ID_HLIST_TOOLBAR)) {
        // A bar that fails to come up deletes itself.
        return;
    }
    // Stored only after the window exists, so the member never points to a bar that has deleted
    // itself.
    m_toolbar = toolbar;
    // Without the resource the bar stays without items.
    if (toolbar->LoadToolBar(GetToolbarResourceId())) UpdateToolbar(toolbar);
}

void CListFrame::SetBandId(UINT id)
{
    CTreeOrListFrame::SetBandId(id);
    // The view registers under the new id, so the view must exist by then for this to take effect.
    if (m_view) m_view->RegisterViewState(id);
}

void CListFrame::OnDestroy()
{
    // A parent gets WM_DESTROY before its children do, so the view is still alive here and can
    // release its state.
    if (m_view) m_view->ReleaseViewState();
    // The bar deletes itself with its window, after this one.
    m_toolbar = nullptr;
    CTreeOrListFrame::OnDestroy();
}

void CListFrame::OnParentNotify(UINT message, LPARAM lParam)
{
    // The low word holds the event, the high word the child's id. For WM_DESTROY lParam is the
    // child's window handle, which is matched while the child still has it. Clearing the pointer
    // keeps the forwarding methods from using an object that is gone.
    if (LOWORD(message) == WM_DESTROY) {
        auto window = reinterpret_cast<HWND>(lParam);
        if (m_view && window == m_view->m_hWnd) m_view = nullptr;
        if (m_toolbar && window == m_toolbar->m_hWnd) m_toolbar = nullptr;
    }
    CTreeOrListFrame::OnParentNotify(message, lParam);
}

bool CListFrame::HasHistoryButton() { return false; }
bool CListFrame::Unused2() { return false; }

UINT CListFrame::GetToolbarResourceId()
{
    HMODULE module = nullptr;
    CAFWinApp* app = AFGetApp();
    // Resource 2190 is used if the application finds it, otherwise 2185. The module is only an
    // output the call needs; its value is not used here.
    if (app && app->FindAppResource(kToolbarResource, "AFTOOLBAR", &module)) return kToolbarResource;
    return kDefaultToolbarResource;
}

void CListFrame::UpdateToolbar(CAFToolbar* toolbar)
{
    if (!toolbar) return;
    // Without a constructor these items keep the visibility they have; the history items below are
    // still set.
    if (INodeConstructor* constructor = GetViewerConstructor()) {
        toolbar->ShowItem(ID_HLIST_STEP_BACK, constructor->CanStep(0, nullptr));
        toolbar->ShowItem(ID_HLIST_STEP_FORWARD, constructor->CanStep(1, nullptr));
        toolbar->ShowItem(ID_HLIST_FLAT_MODE, constructor->IsFlatViewAvailable());
        toolbar->ShowItem(ID_HLIST_COMMAND_A, constructor->ShowsCommandA());
        toolbar->ShowItem(ID_HLIST_COMMAND_B, constructor->IsCommandBEnabled());
        // Shares its condition with command B, so both appear and disappear together.
        toolbar->ShowItem(ID_HLIST_DISCONNECT, constructor->IsCommandBEnabled());
    }
    toolbar->ShowItem(ID_HLIST_HISTORY_BUTTON, HasHistoryButton());
    bool history = AFIsOptionEnabled(5);
    toolbar->ShowItem(ID_HLIST_HISTORY_BACK, history);
    toolbar->ShowItem(ID_HLIST_HISTORY_FORWARD, history);
    // Done once after the last change, so that the bar is laid out with the final set of items.
    toolbar->RecalcLayout();
}

void CListFrame::ShowFolder(bool record, CHierarchyNode* node, bool select, CHierarchyNode* selectNode)
{
    if (m_view) m_view->ShowFolder(record, node, select, selectNode);
}

void CListFrame::ItemSelected(bool record, CHierarchyNode* node)
{
    if (m_view) m_view->OnItemSelected(record, node);
}

void CListFrame::EnsureSelectionVisible()
{
    if (m_view) m_view->EnsureSelectionVisible();
}

void CListFrame::ItemFocused(CHierarchyNode*) {}

void CListFrame::PrepareShow(CHierarchyNode* node, bool select, CHierarchyNode* selectNode)
{
    if (m_view) m_view->PrepareShow(node, select, selectNode);
}

bool CListFrame::FinishShow(CHierarchyNode* node, bool select, CHierarchyNode* selectNode)
{
    // Without a view nothing was shown, so the answer is false.
    return m_view && m_view->FinishShow(node, select, selectNode);
}

void CListFrame::RunTreeCommand(UINT id)
{
    CHTreeView* tree = m_partner ? m_partner->GetView() : nullptr;
    // In flat mode the list does not follow the tree's folders, so both tree commands are ignored.
    if (!tree || (m_view && m_view->IsFlatMode())) return;
    if (id == ID_HLIST_SELECT_ROOT)
        tree->SelectRoot();
    else if (id == ID_HLIST_GO_UP)
        tree->GoUp();
}

void CListFrame::OnFrameCommand(UINT id)
{
    // These two move the selection in the tree and do not need a view in this frame; the others
    // are dropped when there is none.
    if (id == ID_HLIST_SELECT_ROOT || id == ID_HLIST_GO_UP)
        RunTreeCommand(id);
    else if (m_view)
        m_view->RunFrameCommand(id);
}

void CListFrame::OnUpdateFrameCommand(CCmdUI* pCmdUI)
{
    if (m_view)
        m_view->UpdateFrameCommand(pCmdUI->m_nID, pCmdUI);
    else
        pCmdUI->Enable(FALSE);
}

bool CListFrame::IsEditingLabel()
{
    HWND focus = ::GetFocus();
    // Needed for the comparisons below: the controls answer null when no label is being edited,
    // and a null focus would match that.
    if (!focus) return false;
    if (m_view && focus == reinterpret_cast<HWND>(m_view->SendMessage(LVM_GETEDITCONTROL))) return true;
    CHTreeView* tree = m_partner ? m_partner->GetView() : nullptr;
    // The partner's tree is checked as well, so Backspace also keeps its normal use while a tree
    // label is being edited.
    return tree && focus == reinterpret_cast<HWND>(tree->SendMessage(TVM_GETEDITCONTROL));
}

BOOL CListFrame::PreTranslateMessage(MSG* pMsg)
{
    // Backspace goes up, unless it edits a label.
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_BACK && !IsEditingLabel() && m_hWnd &&
        (pMsg->hwnd == m_hWnd || ::IsChild(m_hWnd, pMsg->hwnd))) {
        // Sent as a command so that it takes the way through the message map to RunTreeCommand.
        // TRUE marks the key as used up, so it does not reach the control, even if the command
        // turns out to do nothing.
        SendMessage(WM_COMMAND, ID_HLIST_GO_UP);
        return TRUE;
    }
    return CTreeOrListFrame::PreTranslateMessage(pMsg);
}
