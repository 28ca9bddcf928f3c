/*
 * Creates windows of the BUTTON class and lets an owner-drawn button paint itself when its parent
 * passes WM_DRAWITEM back.
 */
#include "mfc/Button.h"

#include "win32/controls/Controls.h"

IMPLEMENT_DYNCREATE(CButton, CWnd)

BOOL CButton::Create(LPCSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    // The BUTTON class has to be registered before a window can be created from it.
    korvelin::controls::RegisterStandardControls();
    return CWnd::Create("BUTTON", lpszCaption, dwStyle, rect, pParentWnd, nID);
}

void CButton::DrawItem(LPDRAWITEMSTRUCT) {}

BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message != WM_DRAWITEM) return CWnd::OnChildNotify(message, wParam, lParam, pResult);
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    // TRUE in both places marks the message as handled.
    if (pResult) *pResult = TRUE;
    return TRUE;
}
