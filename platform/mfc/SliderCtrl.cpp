/*
 * Creates the trackbar window once the common control classes have been registered.
 */
#include "mfc/SliderCtrl.h"

IMPLEMENT_DYNCREATE(CSliderCtrl, CWnd)

BOOL CSliderCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    InitCommonControls();
    return CWnd::Create(TRACKBAR_CLASS, nullptr, dwStyle, rect, pParentWnd, nID);
}
