/*
 * Sends the owner-draw messages reflected to a combo box on to its virtual item methods, which do
 * nothing here until a derived class overrides them, and reads item text into a CString.
 */
#include "mfc/ComboBox.h"

#include "win32/controls/Controls.h"

IMPLEMENT_DYNCREATE(CComboBox, CWnd)

BOOL CComboBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    korvelin::controls::RegisterStandardControls();
    return CWnd::Create("COMBOBOX", nullptr, dwStyle, rect, pParentWnd, nID);
}

void CComboBox::GetLBText(int nIndex, CString& rString) const
{
    int n = GetLBTextLen(nIndex);
    // A bad index gives CB_ERR (-1), so it ends in an empty string just as an item of length 0
    // does.
    if (n <= 0) {
        rString.Empty();
        return;
    }
    n = GetLBText(nIndex, rString.GetBufferSetLength(n));
    // ReleaseBuffer takes -1 as "measure up to the terminator", so a failed read is passed on as
    // length 0 instead.
    rString.ReleaseBuffer(n < 0 ? 0 : n);
}

void CComboBox::DrawItem(LPDRAWITEMSTRUCT) {}
void CComboBox::MeasureItem(LPMEASUREITEMSTRUCT) {}
int CComboBox::CompareItem(LPCOMPAREITEMSTRUCT) { return 0; }
void CComboBox::DeleteItem(LPDELETEITEMSTRUCT) {}

BOOL CComboBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_DRAWITEM: DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam)); break;
    case WM_MEASUREITEM: MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam)); break;
    case WM_COMPAREITEM: {
        int result = CompareItem(reinterpret_cast<LPCOMPAREITEMSTRUCT>(lParam));
        // The comparison result is the answer itself, so this case returns before the TRUE that
        // the other messages share.
        if (pResult) *pResult = result;
        return TRUE;
    }
    case WM_DELETEITEM: DeleteItem(reinterpret_cast<LPDELETEITEMSTRUCT>(lParam)); break;
    default: return CWnd::OnChildNotify(message, wParam, lParam, pResult);
    }
    if (pResult) *pResult = TRUE;
    return TRUE;
}
