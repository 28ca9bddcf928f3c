/*
 * Wraps the tree view control. Item data travels in a TVITEM whose mask says which fields count:
 * setters fill one and send it, getters send a zeroed one with handle and mask and read the fields
 * that come back. Window and image list handles in the answers become framework objects through
 * FromHandle, except the drag image, which gets an object of its own.
 */
#include "mfc/TreeCtrl.h"

#include "mfc/Edit.h"
#include "mfc/ToolTipCtrl.h"

#include <cstring>
#include <vector>

IMPLEMENT_DYNCREATE(CTreeCtrl, CWnd)

BOOL CTreeCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    InitCommonControls();
    return CWnd::Create(WC_TREEVIEW, nullptr, dwStyle, rect, pParentWnd, nID);
}

BOOL CTreeCtrl::CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    InitCommonControls();
    return CWnd::CreateEx(dwExStyle, WC_TREEVIEW, nullptr, dwStyle, rect, pParentWnd, nID);
}

HTREEITEM CTreeCtrl::InsertItem(UINT nMask, LPCSTR lpszItem, int nImage, int nSelectedImage, UINT nState, UINT nStateMask,
                                LPARAM lParam, HTREEITEM hParent, HTREEITEM hInsertAfter)
{
    // All fields are filled whatever nMask says; the control reads those whose bit is set, so
    // nImage counts only with TVIF_IMAGE.
    TVINSERTSTRUCT insert{};
    insert.hParent = hParent;
    insert.hInsertAfter = hInsertAfter;
    insert.item.mask = nMask;
    insert.item.pszText = const_cast<LPSTR>(lpszItem);
    insert.item.iImage = nImage;
    insert.item.iSelectedImage = nSelectedImage;
    insert.item.state = nState;
    insert.item.stateMask = nStateMask;
    insert.item.lParam = lParam;
    return InsertItem(&insert);
}

BOOL CTreeCtrl::SetItem(HTREEITEM hItem, UINT nMask, LPCSTR lpszItem, int nImage, int nSelectedImage, UINT nState, UINT nStateMask,
                        LPARAM lParam)
{
    TVITEM item{};
    item.hItem = hItem;
    item.mask = nMask;
    item.pszText = const_cast<LPSTR>(lpszItem);
    item.iImage = nImage;
    item.iSelectedImage = nSelectedImage;
    item.state = nState;
    // Limits which state bits change: nState 0 with nStateMask TVIS_BOLD clears bold and leaves
    // the other bits alone.
    item.stateMask = nStateMask;
    item.lParam = lParam;
    return SetItem(&item);
}

CString CTreeCtrl::GetItemText(HTREEITEM hItem) const
{
    // Grow the buffer until the text fits.
    std::vector<char> buffer(256);
    // The sizes run 256, 1024, 4096 and so on up to 1048576, where the loop ends with whatever
    // text was read.
    for (;;) {
        TVITEM item{};
        item.hItem = hItem;
        item.mask = TVIF_TEXT | TVIF_HANDLE;
        item.pszText = buffer.data();
        item.cchTextMax = static_cast<int>(buffer.size());
        // After a resize the buffer still holds the previous round's text; this keeps it from
        // being taken for a new answer.
        buffer[0] = '\0';
        if (!GetItem(&item)) return CString();
        size_t length = std::strlen(item.pszText);
        // A text that fills the buffer may have been cut: at size 256, length 254 is returned
        // while 255 leads to another round. If the control pointed pszText at storage of its own,
        // the buffer size doesn't matter and the text is taken as it is.
        if (item.pszText != buffer.data() || length + 1 < buffer.size() || buffer.size() >= (1u << 20)) return CString(item.pszText);
        buffer.resize(buffer.size() * 4);
    }
}

BOOL CTreeCtrl::GetItemImage(HTREEITEM hItem, int& nImage, int& nSelectedImage) const
{
    TVITEM item{};
    item.hItem = hItem;
    item.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_HANDLE;
    // On failure both outputs keep the caller's values.
    if (!GetItem(&item)) return FALSE;
    nImage = item.iImage;
    nSelectedImage = item.iSelectedImage;
    return TRUE;
}

UINT CTreeCtrl::GetItemState(HTREEITEM hItem, UINT nStateMask) const
{
    TVITEM item{};
    item.hItem = hItem;
    item.mask = TVIF_STATE | TVIF_HANDLE;
    item.stateMask = nStateMask;
    GetItem(&item);
    // The control may report bits beyond those asked for, so they are masked off. A failed query
    // leaves the zeroed state, which reads as no bits set.
    return item.state & nStateMask;
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM hItem) const
{
    TVITEM item{};
    item.hItem = hItem;
    item.mask = TVIF_PARAM | TVIF_HANDLE;
    // A stored value of 0 and a failed query look the same to the caller.
    if (!GetItem(&item)) return 0;
    return static_cast<DWORD_PTR>(item.lParam);
}

BOOL CTreeCtrl::ItemHasChildren(HTREEITEM hItem) const
{
    TVITEM item{};
    item.hItem = hItem;
    item.mask = TVIF_CHILDREN | TVIF_HANDLE;
    GetItem(&item);
    return item.cChildren != 0;
}

BOOL CTreeCtrl::GetItemRect(HTREEITEM hItem, LPRECT lpRect, BOOL bTextOnly) const
{
    if (!lpRect) return FALSE;
    // The message takes the item in the rectangle.
    std::memcpy(lpRect, &hItem, sizeof hItem);
    // FALSE means that the item is not visible, for example under a collapsed parent. The
    // rectangle may then still start with the bytes of the handle, so its coordinates count only
    // after TRUE.
    return static_cast<BOOL>(SendMessage(TVM_GETITEMRECT, static_cast<WPARAM>(bTextOnly), reinterpret_cast<LPARAM>(lpRect)));
}

HTREEITEM CTreeCtrl::HitTest(CPoint pt, UINT* pFlags) const
{
    TVHITTESTINFO info{};
    info.pt = pt;
    HTREEITEM item = HitTest(&info);
    // The flags are filled in by the message, so they can be copied only after the call above.
    if (pFlags) *pFlags = info.flags;
    return item;
}

CImageList* CTreeCtrl::SetImageList(CImageList* pImageList, int nImageListType)
{
    // nImageListType selects the slot, normal or state images; the answer is the list that slot
    // held before.
    HIMAGELIST old = reinterpret_cast<HIMAGELIST>(SendMessage(TVM_SETIMAGELIST, static_cast<WPARAM>(nImageListType),
                                                              reinterpret_cast<LPARAM>(pImageList ? pImageList->m_hImageList : nullptr)));
    return CImageList::FromHandle(old);
}

CImageList* CTreeCtrl::CreateDragImage(HTREEITEM hItem)
{
    HIMAGELIST list = reinterpret_cast<HIMAGELIST>(SendMessage(TVM_CREATEDRAGIMAGE, 0, reinterpret_cast<LPARAM>(hItem)));
    if (!list) return nullptr;
    // The caller owns the new list.
    CImageList* image = new CImageList;
    // Attach ties the list's lifetime to the object, so deleting the object also destroys the
    // list.
    image->Attach(list);
    return image;
}

CEdit* CTreeCtrl::EditLabel(HTREEITEM hItem)
{
    // The cast relies on FromHandle giving a CEdit, the class that AfxCreateTemporaryWnd picks for
    // an Edit window.
    return static_cast<CEdit*>(FromHandle(reinterpret_cast<HWND>(SendMessage(TVM_EDITLABEL, 0, reinterpret_cast<LPARAM>(hItem)))));
}

// The control has an edit window only while a label is being edited; otherwise it answers a null
// handle.
CEdit* CTreeCtrl::GetEditControl() const { return static_cast<CEdit*>(FromHandle(reinterpret_cast<HWND>(SendMessage(TVM_GETEDITCONTROL)))); }

CToolTipCtrl* CTreeCtrl::GetToolTips() const
{
    return static_cast<CToolTipCtrl*>(FromHandle(reinterpret_cast<HWND>(SendMessage(TVM_GETTOOLTIPS))));
}

CToolTipCtrl* CTreeCtrl::SetToolTips(CToolTipCtrl* pWndTip)
{
    // A null pWndTip is sent as a null handle. The answer is the tooltip that was set before.
    return static_cast<CToolTipCtrl*>(
        FromHandle(reinterpret_cast<HWND>(SendMessage(TVM_SETTOOLTIPS, reinterpret_cast<WPARAM>(AfxGetSafeHwnd(pWndTip))))));
}
