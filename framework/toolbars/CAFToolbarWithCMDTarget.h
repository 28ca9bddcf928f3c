// A toolbar whose commands and command states go to an explicit target window instead of its
// parent (a dialog main window sets itself), and the toolbar variant such a window creates.
#pragma once

#include "framework/toolbars/CAFToolbar.h"

class CAFToolbarWithCMDTarget : public CAFToolbar {
    DECLARE_DYNAMIC(CAFToolbarWithCMDTarget)
public:
    virtual void SetCommandTarget(CWnd* target) { m_commandTarget = target; }
    CWnd* GetCommandTarget() override;
    void UpdateItemsCmdUI(CCmdTarget* pTarget, BOOL bDisableIfNoHndler) override;

    // The idle update: a pending delayed show or hide, then the items' states from the target
    // while the bar (and its dock bar) is visible.
    afx_msg LRESULT OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnInitialUpdate(WPARAM wParam, LPARAM lParam);

protected:
    CWnd* m_commandTarget = nullptr;
    DECLARE_MESSAGE_MAP()
};

// The toolbar of a dialog main window; the object always deletes itself with its window.
class CAFToolBarEx : public CAFToolbarWithCMDTarget {
    DECLARE_DYNAMIC(CAFToolBarEx)
public:
    // Updates the buttons that the window reports through the common toolbar messages, then the
    // embedded controls.
    virtual void UpdateButtonsCmdUI(CCmdTarget* pTarget, BOOL bDisableIfNoHndler);
    void PostNcDestroy() override;
};
