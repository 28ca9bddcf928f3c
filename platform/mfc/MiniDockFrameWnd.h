// CMiniDockFrameWnd: the small frame a floating control bar lives in, around a floating dock bar
// (AFX_IDW_DOCKBAR_FLOAT). It takes the size of its bar.
#pragma once

#include "mfc/DockBar.h"

class CMiniDockFrameWnd : public CFrameWnd {
    DECLARE_DYNCREATE(CMiniDockFrameWnd)
public:
    CMiniDockFrameWnd();

    // A tool window owned by pParent (the docking frame) holding the dock bar.
    virtual BOOL Create(CWnd* pParent, DWORD dwBarStyle);
    using CFrameWnd::Create;
    void RecalcLayout(BOOL bNotify = TRUE) override;

    // Closing hides the bars (they stay where they are for the next show); a frame without bars
    // is destroyed.
    afx_msg void OnClose();

    CDockBar m_wndDockBar;

    DECLARE_MESSAGE_MAP()
};
