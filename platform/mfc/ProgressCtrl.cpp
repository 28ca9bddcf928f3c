/*
 * Creates the progress bar window, after initialising the common controls that provide its class,
 * and reads its range back through a PBRANGE.
 */
#include "mfc/ProgressCtrl.h"

IMPLEMENT_DYNCREATE(CProgressCtrl, CWnd)

BOOL CProgressCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    InitCommonControls();
    return CWnd::Create(PROGRESS_CLASS, nullptr, dwStyle, rect, pParentWnd, nID);
}

void CProgressCtrl::GetRange(int& nLower, int& nUpper) const
{
    // Both limits come from this structure, so the message's own result is ignored.
    PBRANGE range{0, 0};
    SendMessage(PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
    nLower = range.iLow;
    nUpper = range.iHigh;
}
