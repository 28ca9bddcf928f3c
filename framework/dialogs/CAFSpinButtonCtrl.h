// CAFSpinButtonCtrl: the up-down control of the framework's numeric edits. Its steps go to its
// buddy edit ("AFSpinButtonCtrlUpDown"), which steps its text digit by digit; its own position
// never changes. It draws over its parent's background and deletes itself with its window.
#pragma once

#include "mfc/SpinButtonCtrl.h"

class CAFSpinButtonCtrl : public CSpinButtonCtrl {
    DECLARE_DYNAMIC(CAFSpinButtonCtrl)
public:
    CAFSpinButtonCtrl();
    ~CAFSpinButtonCtrl() override;

    // Attaches the object to an up-down window (without UDS_SETBUDDYINT, with UDS_ARROWKEYS).
    BOOL Attach(HWND hwnd);
    // The button-face painter; 0, or E_FAIL.
    virtual HRESULT PaintClient(HDC dc, LPARAM flags);

protected:
    void PostNcDestroy() override;

    afx_msg void OnPaint();
    afx_msg LRESULT OnPrintClientMessage(WPARAM wParam, LPARAM lParam);
    afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    afx_msg void OnEnable(BOOL enable);
    afx_msg void OnDeltaPos(NMHDR* notification, LRESULT* result);
    afx_msg HBRUSH CtlColor(CDC* dc, UINT ctlColor);

    HBRUSH m_windowBrush;

    DECLARE_MESSAGE_MAP()
};
