/*
 * Prefers a stored target window for command lookup and item states, and falls back to the base
 * toolbar's target or the caller's when none is set. The idle update settles a pending show or
 * hide before it refreshes the items, and the initial update runs the same path once. The derived
 * bar asks its window for the buttons, updates them one by one and frees itself when the window is
 * gone.
 */
#include "framework/toolbars/CAFToolbarWithCMDTarget.h"

#include "comctl/CommCtrl.h"
#include "framework/toolbars/ToolbarCmdUI.h"
#include "mfc/DockBar.h"
#include "win32/user/WindowPos.h"

IMPLEMENT_DYNAMIC(CAFToolbarWithCMDTarget, CAFToolbar)
IMPLEMENT_DYNAMIC(CAFToolBarEx, CAFToolbarWithCMDTarget)

BEGIN_MESSAGE_MAP(CAFToolbarWithCMDTarget, CAFToolbar)
    ON_MESSAGE(WM_IDLEUPDATECMDUI, &CAFToolbarWithCMDTarget::OnIdleUpdateCmdUI)
    ON_MESSAGE(WM_INITIALUPDATE, &CAFToolbarWithCMDTarget::OnInitialUpdate)
END_MESSAGE_MAP()

CWnd* CAFToolbarWithCMDTarget::GetCommandTarget()
{
    return m_commandTarget ? m_commandTarget : CAFToolbar::GetCommandTarget();
}

void CAFToolbarWithCMDTarget::UpdateItemsCmdUI(CCmdTarget* pTarget, BOOL bDisableIfNoHndler)
{
    CAFToolbar::UpdateItemsCmdUI(m_commandTarget ? m_commandTarget : pTarget, bDisableIfNoHndler);
}

LRESULT CAFToolbarWithCMDTarget::OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam)
{
    if (!m_commandTarget) return CControlBar::OnIdleUpdateCmdUI(wParam, lParam);
    const BOOL visible = (GetStyle() & WS_VISIBLE) != 0;
    UINT flags = 0;
    if ((m_nStateFlags & delayHide) && visible) flags = SWP_HIDEWINDOW;
    else if ((m_nStateFlags & delayShow) && !visible) flags = SWP_SHOWWINDOW;
    // Both requests are dropped before the window is moved, so an idle update that arrives during
    // the call does not act on them again.
    m_nStateFlags &= ~(delayShow | delayHide);
    if (flags) SetWindowPos(nullptr, 0, 0, 0, 0, flags | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The style is read again here because the call above may have changed it: a bar just shown
    // gets its states in this same pass.
    if ((GetStyle() & WS_VISIBLE) && (!m_pDockBar || (m_pDockBar->GetStyle() & WS_VISIBLE)))
        UpdateItemsCmdUI(m_commandTarget, static_cast<BOOL>(wParam));
    return 0;
}

LRESULT CAFToolbarWithCMDTarget::OnInitialUpdate(WPARAM, LPARAM)
{
    // TRUE arrives as the flag that disables items without a handler.
    OnIdleUpdateCmdUI(TRUE, 0);
    return 0;
}

void CAFToolBarEx::UpdateButtonsCmdUI(CCmdTarget* pTarget, BOOL bDisableIfNoHndler)
{
    CTLFToolCmdUI state(this);
    const int count = static_cast<int>(SendMessage(TB_BUTTONCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        TBBUTTON button{};
        if (!SendMessage(TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&button))) continue;
        state.m_nID = static_cast<UINT>(button.idCommand);
        state.m_nIndex = static_cast<UINT>(i);
        state.m_nIndexMax = static_cast<UINT>(count);
        if (pTarget) state.DoUpdate(pTarget, bDisableIfNoHndler);
    }
    UpdateControlsCmdUI(pTarget, bDisableIfNoHndler);
}

void CAFToolBarEx::PostNcDestroy()
{
    ClearElements();
    // The object must have been created with new, and nothing may touch it after this line.
    delete this;
}
