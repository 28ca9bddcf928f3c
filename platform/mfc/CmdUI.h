// CCmdUI: the object through which an update handler sets the state of a menu item, a control or
// a toolbar item (enabled, checked, radio, text).
#pragma once

#include "mfc/MessageMap.h"

class CCmdUI {
public:
    CCmdUI();
    virtual ~CCmdUI() = default;

    virtual void Enable(BOOL bOn = TRUE);
    // 0 unchecked, 1 checked, 2 indeterminate.
    virtual void SetCheck(int nCheck = 1);
    virtual void SetRadio(BOOL bOn = TRUE);
    virtual void SetText(LPCSTR lpszText);
    // Lets the update go on to the next command target.
    void ContinueRouting() { m_bContinueRouting = TRUE; }

    // Offers the update to pTarget's command routing. Without a handler that enabled or disabled
    // the item, bDisableIfNoHndler disables it unless a command handler exists. Answers whether
    // an update handler took it.
    BOOL DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler);

    UINT m_nID;
    UINT m_nIndex;         // the item's position in m_pMenu
    CMenu* m_pMenu;        // a menu item, or
    CMenu* m_pSubMenu;     // the popup that the item opens
    CWnd* m_pOther;        // a control or another window
    BOOL m_bEnableChanged;
    BOOL m_bContinueRouting;
    UINT m_nIndexMax;      // the number of items of m_pMenu
    CMenu* m_pParentMenu;  // the menu that holds m_pSubMenu
};

// Finds out whether a command is enabled without changing anything.
class CTestCmdUI : public CCmdUI {
public:
    CTestCmdUI() : m_bEnabled(TRUE) {}
    void Enable(BOOL bOn) override
    {
        m_bEnabled = bOn;
        m_bEnableChanged = TRUE;
    }
    void SetCheck(int) override {}
    void SetRadio(BOOL) override {}
    void SetText(LPCSTR) override {}

    BOOL m_bEnabled;
};
