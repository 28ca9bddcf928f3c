/*
 * Creates the list box window, copies item text into a CString, unpacks hit tests, and routes the
 * parent's reflected notifications to the virtual handlers. OnChildNotify takes each message
 * apart, calls one handler and tells the caller through its return value whether the message was
 * dealt with.
 */
#include "mfc/ListBox.h"

#include "win32/controls/Controls.h"

IMPLEMENT_DYNCREATE(CListBox, CWnd)

BOOL CListBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    // The "LISTBOX" class has to be registered before a window of it can be created.
    korvelin::controls::RegisterStandardControls();
    return CWnd::Create("LISTBOX", nullptr, dwStyle, rect, pParentWnd, nID);
}

void CListBox::GetText(int nIndex, CString& rString) const
{
    int n = GetTextLen(nIndex);
    // Covers both an empty item and LB_ERR (-1) for a bad index.
    if (n <= 0) {
        rString.Empty();
        return;
    }
    // The length n excludes the terminator, for which CString keeps its own extra room.
    n = GetText(nIndex, rString.GetBufferSetLength(n));
    rString.ReleaseBuffer(n < 0 ? 0 : n);
}

UINT CListBox::ItemFromPoint(CPoint pt, BOOL& bOutside) const
{
    DWORD answer = static_cast<DWORD>(SendMessage(LB_ITEMFROMPOINT, 0, MAKELPARAM(pt.x, pt.y)));
    // The answer packs two values: 0x00010003 means item 3, with the point outside.
    bOutside = HIWORD(answer) != 0;
    return LOWORD(answer);
}

void CListBox::DrawItem(LPDRAWITEMSTRUCT) {}
void CListBox::MeasureItem(LPMEASUREITEMSTRUCT) {}
// Reports items as equal, so a sorted owner-drawn list without strings needs an override.
int CListBox::CompareItem(LPCOMPAREITEMSTRUCT) { return 0; }
void CListBox::DeleteItem(LPDELETEITEMSTRUCT) {}
int CListBox::VKeyToItem(UINT, UINT) { return -1; }
int CListBox::CharToItem(UINT, UINT) { return -1; }

BOOL CListBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_DRAWITEM: DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam)); break;
    case WM_MEASUREITEM: MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam)); break;
    case WM_COMPAREITEM: {
        int result = CompareItem(reinterpret_cast<LPCOMPAREITEMSTRUCT>(lParam));
        // The sort order goes back through pResult; the return value says only that it was
        // answered.
        if (pResult) *pResult = result;
        return TRUE;
    }
    case WM_DELETEITEM: DeleteItem(reinterpret_cast<LPDELETEITEMSTRUCT>(lParam)); break;
    case 0x002E:  // WM_VKEYTOITEM
    case 0x002F: {  // WM_CHARTOITEM
        // A list box that does not answer (-1) leaves the key to the default handling.
        int result = message == 0x002E ? VKeyToItem(LOWORD(wParam), HIWORD(wParam)) : CharToItem(LOWORD(wParam), HIWORD(wParam));
        if (pResult) *pResult = result;
        return result != -1;
    }
    default: return CWnd::OnChildNotify(message, wParam, lParam, pResult);
    }
    if (pResult) *pResult = TRUE;
    return TRUE;
}
