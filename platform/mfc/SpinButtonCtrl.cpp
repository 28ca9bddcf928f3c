/*
 * Creates the up-down window and unpacks its 16-bit range.
 */
#include "mfc/SpinButtonCtrl.h"

IMPLEMENT_DYNCREATE(CSpinButtonCtrl, CWnd)

BOOL CSpinButtonCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    InitCommonControls();
    return CWnd::Create(UPDOWN_CLASS, nullptr, dwStyle, rect, pParentWnd, nID);
}

void CSpinButtonCtrl::GetRange(int& lower, int& upper) const
{
    DWORD range = GetRange();
    // The cast to short keeps the sign: 0xFFF6 becomes -10, not 65526.
    lower = static_cast<short>(HIWORD(range));
    upper = static_cast<short>(LOWORD(range));
}
