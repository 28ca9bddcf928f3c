/*
 * Updates the state of one menu item or control through a common interface. DoUpdate sends the
 * object through the target's command routing, where a handler calls Enable, SetCheck, SetRadio or
 * SetText; these act on m_pMenu at m_nIndex if a menu is set, otherwise on the window m_pOther.
 * The caller fills in these fields and m_nID before DoUpdate.
 */
#include "mfc/CmdUI.h"

#include "mfc/CmdTarget.h"
#include "mfc/Menu.h"
#include "mfc/Wnd.h"
#include "win32/user/DialogManager.h"
#include "win32/user/Focus.h"
#include "win32/user/Menu.h"

CCmdUI::CCmdUI()
    : m_nID(0), m_nIndex(0), m_pMenu(nullptr), m_pSubMenu(nullptr), m_pOther(nullptr), m_bEnableChanged(FALSE),
      m_bContinueRouting(FALSE), m_nIndexMax(0), m_pParentMenu(nullptr)
{
}

LRESULT AfxUpdateHandled(CCmdUI* pCmdUI)
{
    BOOL handled = !pCmdUI->m_bContinueRouting;
    // The request to continue routing counts for one handler only, so it is cleared once it has
    // been read.
    pCmdUI->m_bContinueRouting = FALSE;
    return handled;
}

void CCmdUI::Enable(BOOL bOn)
{
    if (m_pMenu) {
        if (m_pSubMenu) return;  // a popup is not enabled by its command
        m_pMenu->EnableMenuItem(m_nIndex, MF_BYPOSITION | (bOn ? MF_ENABLED : (MF_DISABLED | MF_GRAYED)));
    } else if (m_pOther && m_pOther->m_hWnd) {
        // A control that keeps the focus while it is disabled would take the keyboard with it.
        if (!bOn && ::GetFocus() == m_pOther->m_hWnd) {
            HWND parent = ::GetParent(m_pOther->m_hWnd);
            if (parent) ::SendMessageA(parent, WM_NEXTDLGCTL, 0, FALSE);
        }
        m_pOther->EnableWindow(bOn);
    }
    // Tells DoUpdate that the handler decided the state itself, so the automatic enabling is left
    // out.
    m_bEnableChanged = TRUE;
}

void CCmdUI::SetCheck(int nCheck)
{
    if (m_pMenu) {
        if (m_pSubMenu) return;
        m_pMenu->CheckMenuItem(m_nIndex, MF_BYPOSITION | (nCheck ? MF_CHECKED : MF_UNCHECKED));
    } else if (m_pOther && m_pOther->m_hWnd) {
        // BM_SETCHECK means something only to buttons, so the control is asked for its kind first.
        if (m_pOther->SendMessage(WM_GETDLGCODE) & DLGC_BUTTON) m_pOther->SendMessage(BM_SETCHECK, static_cast<WPARAM>(nCheck));
    }
}

void CCmdUI::SetRadio(BOOL bOn)
{
    SetCheck(bOn ? 1 : 0);
    if (m_pMenu && !m_pSubMenu) {
        // A checked radio item shows a bullet instead of a check mark.
        MENUITEMINFOA info{};
        info.cbSize = sizeof info;
        // The type is read, changed by one flag and written back, so the item's other type flags
        // survive.
        info.fMask = MIIM_FTYPE;
        if (::GetMenuItemInfoA(m_pMenu->m_hMenu, m_nIndex, TRUE, &info)) {
            info.fType = bOn ? (info.fType | MFT_RADIOCHECK) : (info.fType & ~MFT_RADIOCHECK);
            ::SetMenuItemInfoA(m_pMenu->m_hMenu, m_nIndex, TRUE, &info);
        }
    }
}

void CCmdUI::SetText(LPCSTR lpszText)
{
    if (!lpszText) lpszText = "";
    if (m_pMenu) {
        if (m_pSubMenu) return;
        // ModifyMenu replaces the item's flags along with its text, so the present state is read
        // first and passed in again.
        UINT state = m_pMenu->GetMenuState(m_nIndex, MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_MENUBARBREAK | MF_MENUBREAK);
        m_pMenu->ModifyMenu(m_nIndex, MF_BYPOSITION | MF_STRING | state, m_nID, lpszText);
    } else if (m_pOther && m_pOther->m_hWnd) {
        AfxSetWindowText(m_pOther->m_hWnd, lpszText);
    }
}

BOOL CCmdUI::DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler)
{
    // An item with id 0, such as a separator, or with 0xFFFF has no command to route.
    if (m_nID == 0 || LOWORD(m_nID) == 0xFFFF) return FALSE;
    m_bEnableChanged = FALSE;
    BOOL handled = pTarget->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr);
    if (bDisableIfNoHndler && !m_bEnableChanged) {
        AFX_CMDHANDLERINFO info{nullptr, nullptr};
        // With a handler info OnCmdMsg only looks for a command handler and does not run it, so an
        // item without one is disabled.
        Enable(pTarget->OnCmdMsg(m_nID, CN_COMMAND, this, &info));
    }
    return handled;
}
