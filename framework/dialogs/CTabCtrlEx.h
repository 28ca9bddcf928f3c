// The tab control of a tabbed dialog container: passes "AF_WM_DIALOGSPECIALKEY" on to its parent.
#pragma once

#include "mfc/TabCtrl.h"

class CTabCtrlEx : public CTabCtrl {
    DECLARE_DYNAMIC(CTabCtrlEx)
public:
    CTabCtrlEx() = default;

protected:
    afx_msg LRESULT OnSpecialKey(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()
};
