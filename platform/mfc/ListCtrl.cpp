/*
 * Implements the list view calls that need more than one plain message: filling item, column and
 * background structures, growing a text buffer, turning selected indexes into positions and
 * wrapping returned handles in objects. The convenience overloads build a zeroed structure whose
 * mask or flags name the valid fields, then pass it to the structure overload in the class. Owner
 * drawing comes in through OnChildNotify and ends in DrawItem.
 */
#include "mfc/ListCtrl.h"

#include "mfc/Edit.h"
#include "mfc/ToolTipCtrl.h"

#include <vector>

IMPLEMENT_DYNCREATE(CListCtrl, CWnd)

BOOL CListCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    // Registers the common control classes, without which WC_LISTVIEW could not be created.
    InitCommonControls();
    return CWnd::Create(WC_LISTVIEW, nullptr, dwStyle, rect, pParentWnd, nID);
}

BOOL CListCtrl::CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    InitCommonControls();
    return CWnd::CreateEx(dwExStyle, WC_LISTVIEW, nullptr, dwStyle, rect, pParentWnd, nID);
}

BOOL CListCtrl::SetBkImage(HBITMAP hbm, BOOL fTile, int xOffsetPercent, int yOffsetPercent)
{
    LVBKIMAGE image{};
    // A null bitmap selects LVBKIF_SOURCE_NONE, which removes the background image.
    image.ulFlags = (hbm ? LVBKIF_SOURCE_HBITMAP : LVBKIF_SOURCE_NONE) | (fTile ? LVBKIF_STYLE_TILE : LVBKIF_STYLE_NORMAL);
    image.hbm = hbm;
    image.xOffsetPercent = xOffsetPercent;
    image.yOffsetPercent = yOffsetPercent;
    return SetBkImage(&image);
}

BOOL CListCtrl::SetBkImage(LPSTR pszUrl, BOOL fTile, int xOffsetPercent, int yOffsetPercent)
{
    LVBKIMAGE image{};
    // Same scheme as the bitmap overload, with the source named by pszUrl; null again means no
    // image.
    image.ulFlags = (pszUrl ? LVBKIF_SOURCE_URL : LVBKIF_SOURCE_NONE) | (fTile ? LVBKIF_STYLE_TILE : LVBKIF_STYLE_NORMAL);
    image.pszImage = pszUrl;
    image.xOffsetPercent = xOffsetPercent;
    image.yOffsetPercent = yOffsetPercent;
    return SetBkImage(&image);
}

// Hands back the previous list so that the caller can restore or release it. The control stores
// only the handle, so pImageList must stay alive while it is in use.
CImageList* CListCtrl::SetImageList(CImageList* pImageList, int nImageListType)
{
    HIMAGELIST old = reinterpret_cast<HIMAGELIST>(SendMessage(LVM_SETIMAGELIST, static_cast<WPARAM>(nImageListType),
                                                              reinterpret_cast<LPARAM>(pImageList ? pImageList->m_hImageList : nullptr)));
    return CImageList::FromHandle(old);
}

CSize CListCtrl::SetIconSpacing(int cx, int cy)
{
    DWORD old = static_cast<DWORD>(SendMessage(LVM_SETICONSPACING, 0, MAKELPARAM(cx, cy)));
    // The old spacing is packed, width low and height high: 0x00500040 becomes 64 by 80.
    return CSize(LOWORD(old), HIWORD(old));
}

// Only the fields named in nMask are used by the control, so the other arguments may be zero or
// null.
BOOL CListCtrl::SetItem(int nItem, int nSubItem, UINT nMask, LPCSTR lpszItem, int nImage, UINT nState, UINT nStateMask, LPARAM lParam)
{
    LVITEM item{};
    item.mask = nMask;
    item.iItem = nItem;
    item.iSubItem = nSubItem;
    item.stateMask = nStateMask;
    item.state = nState;
    // LVITEM has one non-const text pointer for reading and writing; setting an item only reads
    // it.
    item.pszText = const_cast<LPSTR>(lpszItem);
    item.iImage = nImage;
    item.lParam = lParam;
    return SetItem(&item);
}

// There is no subitem argument: iSubItem stays 0, since an insertion creates a whole row. Fill the
// other columns afterwards with SetItemText.
int CListCtrl::InsertItem(UINT nMask, int nItem, LPCSTR lpszItem, UINT nState, UINT nStateMask, int nImage, LPARAM lParam)
{
    LVITEM item{};
    item.mask = nMask;
    item.iItem = nItem;
    item.state = nState;
    item.stateMask = nStateMask;
    item.pszText = const_cast<LPSTR>(lpszItem);
    item.iImage = nImage;
    item.lParam = lParam;
    return InsertItem(&item);
}

CString CListCtrl::GetItemText(int nItem, int nSubItem) const
{
    // The control answers the length it copied: grow the buffer until the text fits.
    std::vector<char> buffer(256);
    for (;;) {
        LVITEM item{};
        item.iSubItem = nSubItem;
        item.pszText = buffer.data();
        item.cchTextMax = static_cast<int>(buffer.size());
        int n = static_cast<int>(SendMessage(LVM_GETITEMTEXT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&item)));
        // A count of size - 1 means the text filled the buffer and may be cut, so 255 characters
        // in 256 bytes causes another try. The sizes run 256, 1024, 4096 and so on up to 1048576,
        // where the text is accepted even if cut.
        if (n < static_cast<int>(buffer.size()) - 1 || buffer.size() >= (1u << 20)) return CString(item.pszText);
        buffer.resize(buffer.size() * 4);
    }
}

// nLen counts the terminator, while the answer does not; longer text is cut to fit.
int CListCtrl::GetItemText(int nItem, int nSubItem, LPSTR lpszText, int nLen) const
{
    LVITEM item{};
    item.iSubItem = nSubItem;
    item.pszText = lpszText;
    item.cchTextMax = nLen;
    return static_cast<int>(SendMessage(LVM_GETITEMTEXT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&item)));
}

BOOL CListCtrl::SetItemText(int nItem, int nSubItem, LPCSTR lpszText)
{
    LVITEM item{};
    item.iSubItem = nSubItem;
    item.pszText = const_cast<LPSTR>(lpszText);
    return static_cast<BOOL>(SendMessage(LVM_SETITEMTEXT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&item)));
}

DWORD_PTR CListCtrl::GetItemData(int nItem) const
{
    LVITEM item{};
    // The zeroed lParam means that an item the control does not fill in reads as 0, the same as an
    // item with no data.
    item.mask = LVIF_PARAM;
    item.iItem = nItem;
    GetItem(&item);
    return static_cast<DWORD_PTR>(item.lParam);
}

BOOL CListCtrl::SetItemData(int nItem, DWORD_PTR dwData)
{
    // LVIF_PARAM limits the change to lParam; the null text and zero image and state are ignored.
    return SetItem(nItem, 0, LVIF_PARAM, nullptr, 0, 0, 0, static_cast<LPARAM>(dwData));
}

// Bits outside nMask keep their value. To clear a state, name it in nMask and leave it out of
// nState. Index -1 applies the change to every item.
BOOL CListCtrl::SetItemState(int nItem, UINT nState, UINT nMask)
{
    LVITEM item{};
    item.state = nState;
    item.stateMask = nMask;
    return SetItemState(nItem, &item);
}

POSITION CListCtrl::GetFirstSelectedItemPosition() const
{
    // A position is the item's index plus one (null: no more).
    return reinterpret_cast<POSITION>(static_cast<INT_PTR>(1 + GetNextItem(-1, LVNI_SELECTED)));
}

int CListCtrl::GetNextSelectedItem(POSITION& pos) const
{
    // Position 4 stands for item 3. If the next selected item is 7, pos becomes 8; if there is
    // none, GetNextItem gives -1 and pos becomes null. The caller must stop at null, which would
    // otherwise yield -1 and restart the search. Deleting items during the walk shifts the indexes
    // that pos relies on.
    int item = static_cast<int>(reinterpret_cast<INT_PTR>(pos)) - 1;
    pos = reinterpret_cast<POSITION>(static_cast<INT_PTR>(1 + GetNextItem(item, LVNI_SELECTED)));
    return item;
}

BOOL CListCtrl::GetItemRect(int nItem, LPRECT lpRect, UINT nCode) const
{
    if (!lpRect) return FALSE;
    // The message reads the wanted part (an LVIR_ code) from left before it overwrites the
    // rectangle.
    lpRect->left = static_cast<LONG>(nCode);
    return static_cast<BOOL>(SendMessage(LVM_GETITEMRECT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(lpRect)));
}

BOOL CListCtrl::GetSubItemRect(int iItem, int iSubItem, int nArea, CRect& ref) const
{
    // On input left carries the area code and top the subitem index. A local rectangle is used so
    // that ref stays untouched on failure.
    RECT rect{nArea, iSubItem, 0, 0};
    BOOL ok = static_cast<BOOL>(SendMessage(LVM_GETSUBITEMRECT, static_cast<WPARAM>(iItem), reinterpret_cast<LPARAM>(&rect)));
    if (ok) ref = rect;
    return ok;
}

BOOL CListCtrl::SetItemPosition(int nItem, POINT pt)
{
    // The 32-bit message passes the point by address, so its coordinates are not cut to 16 bits as
    // in LVM_SETITEMPOSITION.
    return static_cast<BOOL>(SendMessage(LVM_SETITEMPOSITION32, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&pt)));
}

int CListCtrl::HitTest(CPoint pt, UINT* pFlags) const
{
    LVHITTESTINFO info{};
    info.pt = pt;
    int item = HitTest(&info);
    // The flags are given even when no item is hit (-1), and tell where the point lies.
    if (pFlags) *pFlags = info.flags;
    return item;
}

// lpPoint receives the image's initial top left corner. The result is null if the control made no
// image; otherwise the caller must delete the object, whose destructor destroys the list.
CImageList* CListCtrl::CreateDragImage(int nItem, LPPOINT lpPoint)
{
    HIMAGELIST list = reinterpret_cast<HIMAGELIST>(SendMessage(LVM_CREATEDRAGIMAGE, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(lpPoint)));
    if (!list) return nullptr;
    // The caller owns the new list.
    CImageList* image = new CImageList;
    image->Attach(list);
    return image;
}

// The list view must have the focus for editing to start. The edit window exists only while the
// label is being edited, so the pointer should not be kept.
CEdit* CListCtrl::EditLabel(int nItem)
{
    return static_cast<CEdit*>(FromHandle(reinterpret_cast<HWND>(SendMessage(LVM_EDITLABEL, static_cast<WPARAM>(nItem)))));
}

CEdit* CListCtrl::GetEditControl() const { return static_cast<CEdit*>(FromHandle(reinterpret_cast<HWND>(SendMessage(LVM_GETEDITCONTROL)))); }

int CListCtrl::InsertColumn(int nCol, LPCSTR lpszColumnHeading, int nFormat, int nWidth, int nSubItem)
{
    LVCOLUMN column{};
    column.mask = LVCF_TEXT | LVCF_FMT;
    column.pszText = const_cast<LPSTR>(lpszColumnHeading);
    column.fmt = nFormat;
    // -1 means not given: the field is left out of the mask and the control uses its own default.
    // A width of 120 with nSubItem -1 gives text, format and width only.
    if (nWidth != -1) {
        column.mask |= LVCF_WIDTH;
        column.cx = nWidth;
    }
    if (nSubItem != -1) {
        column.mask |= LVCF_SUBITEM;
        column.iSubItem = nSubItem;
    }
    return InsertColumn(nCol, &column);
}

CToolTipCtrl* CListCtrl::GetToolTips() const
{
    return static_cast<CToolTipCtrl*>(FromHandle(reinterpret_cast<HWND>(SendMessage(LVM_GETTOOLTIPS))));
}

void CListCtrl::DrawItem(LPDRAWITEMSTRUCT) {}

BOOL CListCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // WM_DRAWITEM is the one message answered here; the rest go to the base class.
    if (message != WM_DRAWITEM) return CWnd::OnChildNotify(message, wParam, lParam, pResult);
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    if (pResult) *pResult = TRUE;
    return TRUE;
}
