// CListCtrl: a list view control of the common controls.
#pragma once

#include "mfc/ImageList.h"
#include "mfc/Wnd.h"

// Gives a list view window a typed interface: a method packs its arguments into an LVM_ message,
// sends it, and casts the answer back. Rows, columns, colours and selection are held by the
// control, so the object has no data of its own to keep in step, and the window must be created
// first. Short calls are inline; those that build structures or convert results are defined out of
// line. Image lists and child windows come back through FromHandle as objects that the caller does
// not own, whereas CreateDragImage gives the caller a new one.
class CEdit;
class CToolTipCtrl;

// Items are addressed by a zero-based index that shifts as rows are inserted, deleted or sorted.
// Keep an identity in the item data rather than the index.
class CListCtrl : public CWnd {
    DECLARE_DYNCREATE(CListCtrl)
public:
    CListCtrl() = default;

    virtual BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    using CWnd::Create;
    virtual BOOL CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    using CWnd::CreateEx;

    // Colours and images.
    COLORREF GetBkColor() const { return static_cast<COLORREF>(SendMessage(LVM_GETBKCOLOR)); }
    // CLR_NONE gives a transparent background. The colour setters do not repaint the rows by
    // themselves; invalidate the window to show the change.
    BOOL SetBkColor(COLORREF cr) { return static_cast<BOOL>(SendMessage(LVM_SETBKCOLOR, 0, cr)); }
    COLORREF GetTextColor() const { return static_cast<COLORREF>(SendMessage(LVM_GETTEXTCOLOR)); }
    BOOL SetTextColor(COLORREF cr) { return static_cast<BOOL>(SendMessage(LVM_SETTEXTCOLOR, 0, cr)); }
    COLORREF GetTextBkColor() const { return static_cast<COLORREF>(SendMessage(LVM_GETTEXTBKCOLOR)); }
    BOOL SetTextBkColor(COLORREF cr) { return static_cast<BOOL>(SendMessage(LVM_SETTEXTBKCOLOR, 0, cr)); }
    BOOL SetBkImage(LVBKIMAGE* plvbkImage) { return static_cast<BOOL>(SendMessage(LVM_SETBKIMAGE, 0, reinterpret_cast<LPARAM>(plvbkImage))); }
    // Tiles by default, while the URL overload does not. A literal null fits several overloads, so
    // cast it to the intended type when removing an image.
    BOOL SetBkImage(HBITMAP hbm, BOOL fTile = TRUE, int xOffsetPercent = 0, int yOffsetPercent = 0);
    BOOL SetBkImage(LPSTR pszUrl, BOOL fTile = FALSE, int xOffsetPercent = 0, int yOffsetPercent = 0);
    // Set ulFlags first; for a URL the caller also supplies pszImage and its size in cchImageMax.
    BOOL GetBkImage(LVBKIMAGE* plvbkImage) const
    {
        return static_cast<BOOL>(SendMessage(LVM_GETBKIMAGE, 0, reinterpret_cast<LPARAM>(plvbkImage)));
    }
    // nImageList: LVSIL_NORMAL, LVSIL_SMALL or LVSIL_STATE.
    CImageList* GetImageList(int nImageList) const
    {
        return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(SendMessage(LVM_GETIMAGELIST, static_cast<WPARAM>(nImageList))));
    }
    // Unless the style has LVS_SHAREIMAGELISTS, the control destroys its current image lists along
    // with itself. With a CImageList that also owns the handle, set that style or detach the list.
    CImageList* SetImageList(CImageList* pImageList, int nImageListType);
    DWORD GetExtendedStyle() const { return static_cast<DWORD>(SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE)); }
    // The zero mask in wParam replaces the complete extended style. To add one bit, combine it
    // with GetExtendedStyle() first. The answer is the previous style.
    DWORD SetExtendedStyle(DWORD dwNewStyle) { return static_cast<DWORD>(SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, dwNewStyle)); }
    CSize SetIconSpacing(int cx, int cy);
    CSize SetIconSpacing(CSize size) { return SetIconSpacing(size.cx, size.cy); }
    // Packed answer: horizontal spacing in the low word, vertical in the high word.
    DWORD GetItemSpacing(BOOL fSmall) const { return static_cast<DWORD>(SendMessage(LVM_GETITEMSPACING, static_cast<WPARAM>(fSmall))); }

    // Items.
    int GetItemCount() const { return static_cast<int>(SendMessage(LVM_GETITEMCOUNT)); }
    // For an LVS_OWNERDATA list this sets the number of rows; for others it only reserves memory
    // ahead of many insertions.
    BOOL SetItemCount(int nItems) { return static_cast<BOOL>(SendMessage(LVM_SETITEMCOUNT, static_cast<WPARAM>(nItems))); }
    // The caller fills in mask, iItem and iSubItem, and for text also pszText and cchTextMax.
    BOOL GetItem(LVITEM* pItem) const { return static_cast<BOOL>(SendMessage(LVM_GETITEM, 0, reinterpret_cast<LPARAM>(pItem))); }
    // Changes only what pItem->mask names. The const is cast away for the message, which reads the
    // structure.
    BOOL SetItem(const LVITEM* pItem) { return static_cast<BOOL>(SendMessage(LVM_SETITEM, 0, reinterpret_cast<LPARAM>(pItem))); }
    BOOL SetItem(int nItem, int nSubItem, UINT nMask, LPCSTR lpszItem, int nImage, UINT nState, UINT nStateMask, LPARAM lParam);
    // Each answers the new item's index, or -1.
    int InsertItem(const LVITEM* pItem) { return static_cast<int>(SendMessage(LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(pItem))); }
    // The zeros for state, image and data are harmless because LVIF_TEXT is the only mask bit.
    int InsertItem(int nItem, LPCSTR lpszItem) { return InsertItem(LVIF_TEXT, nItem, lpszItem, 0, 0, 0, 0); }
    int InsertItem(int nItem, LPCSTR lpszItem, int nImage) { return InsertItem(LVIF_TEXT | LVIF_IMAGE, nItem, lpszItem, 0, 0, nImage, 0); }
    int InsertItem(UINT nMask, int nItem, LPCSTR lpszItem, UINT nState, UINT nStateMask, int nImage, LPARAM lParam);
    // Rows after nItem move up by one, so delete several from the last to the first.
    BOOL DeleteItem(int nItem) { return static_cast<BOOL>(SendMessage(LVM_DELETEITEM, static_cast<WPARAM>(nItem))); }
    BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS)); }
    CString GetItemText(int nItem, int nSubItem) const;
    int GetItemText(int nItem, int nSubItem, LPSTR lpszText, int nLen) const;
    BOOL SetItemText(int nItem, int nSubItem, LPCSTR lpszText);
    DWORD_PTR GetItemData(int nItem) const;
    BOOL SetItemData(int nItem, DWORD_PTR dwData);
    // Returns only the state bits asked for in nMask.
    UINT GetItemState(int nItem, UINT nMask) const
    {
        return static_cast<UINT>(SendMessage(LVM_GETITEMSTATE, static_cast<WPARAM>(nItem), static_cast<LPARAM>(nMask)));
    }
    BOOL SetItemState(int nItem, UINT nState, UINT nMask);
    // The message takes the index from wParam and uses only state and stateMask of pItem.
    BOOL SetItemState(int nItem, LVITEM* pItem)
    {
        return static_cast<BOOL>(SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(pItem)));
    }
    // The check state of a list with LVS_EX_CHECKBOXES (state image 2).
    BOOL GetCheck(int nItem) const { return (GetItemState(nItem, LVIS_STATEIMAGEMASK) >> 12) == 2; }
    // The state image index sits in bits 12 to 15: checked is 2 << 12 = 0x2000 and unchecked 1 <<
    // 12 = 0x1000. Index 0 would mean no state image, which is why unchecked is 1.
    BOOL SetCheck(int nItem, BOOL fCheck = TRUE) { return SetItemState(nItem, INDEXTOSTATEIMAGEMASK(fCheck ? 2 : 1), LVIS_STATEIMAGEMASK); }
    UINT GetSelectedCount() const { return static_cast<UINT>(SendMessage(LVM_GETSELECTEDCOUNT)); }
    // The search excludes nItem itself, so -1 includes the first row. It answers -1 when nothing
    // matches the LVNI_ flags.
    int GetNextItem(int nItem, int nFlags) const
    {
        return static_cast<int>(SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(nItem), MAKELPARAM(nFlags, 0)));
    }
    // The selected items, from the first.
    POSITION GetFirstSelectedItemPosition() const;
    // Returns the item at pos and advances pos to the next selected one; call it only while pos is
    // not null.
    int GetNextSelectedItem(POSITION& pos) const;
    // The mark is the row from which a multiple selection starts, not necessarily a selected row;
    // -1 means none.
    int GetSelectionMark() const { return static_cast<int>(SendMessage(LVM_GETSELECTIONMARK)); }
    int SetSelectionMark(int iIndex) { return static_cast<int>(SendMessage(LVM_SETSELECTIONMARK, 0, iIndex)); }
    int GetHotItem() const { return static_cast<int>(SendMessage(LVM_GETHOTITEM)); }
    int SetHotItem(int iIndex) { return static_cast<int>(SendMessage(LVM_SETHOTITEM, static_cast<WPARAM>(iIndex))); }
    // Begins after nStart, so -1 covers the list from the top and a previous match continues the
    // search.
    int FindItem(LVFINDINFO* pFindInfo, int nStart = -1) const
    {
        return static_cast<int>(SendMessage(LVM_FINDITEM, static_cast<WPARAM>(nStart), reinterpret_cast<LPARAM>(pFindInfo)));
    }

    // Geometry.
    BOOL GetItemRect(int nItem, LPRECT lpRect, UINT nCode) const;
    // nArea is an LVIR_ code, and ref is written only on success.
    BOOL GetSubItemRect(int iItem, int iSubItem, int nArea, CRect& ref) const;
    BOOL GetItemPosition(int nItem, LPPOINT lpPoint) const
    {
        return static_cast<BOOL>(SendMessage(LVM_GETITEMPOSITION, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(lpPoint)));
    }
    BOOL SetItemPosition(int nItem, POINT pt);
    BOOL GetViewRect(LPRECT lpRect) const { return static_cast<BOOL>(SendMessage(LVM_GETVIEWRECT, 0, reinterpret_cast<LPARAM>(lpRect))); }
    BOOL GetOrigin(LPPOINT lpPoint) const { return static_cast<BOOL>(SendMessage(LVM_GETORIGIN, 0, reinterpret_cast<LPARAM>(lpPoint))); }
    // Meaningful in list and report view; the icon views answer 0.
    int GetTopIndex() const { return static_cast<int>(SendMessage(LVM_GETTOPINDEX)); }
    int GetCountPerPage() const { return static_cast<int>(SendMessage(LVM_GETCOUNTPERPAGE)); }
    int GetStringWidth(LPCSTR lpsz) const { return static_cast<int>(SendMessage(LVM_GETSTRINGWIDTH, 0, reinterpret_cast<LPARAM>(lpsz))); }
    // The caller sets pt in client coordinates; the control fills in flags and iItem. The answer
    // is the item, or -1.
    int HitTest(LVHITTESTINFO* pHitTestInfo) const
    {
        return static_cast<int>(SendMessage(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(pHitTestInfo)));
    }
    int HitTest(CPoint pt, UINT* pFlags = nullptr) const;
    // Also reports the column in iSubItem, which HitTest does not.
    int SubItemHitTest(LVHITTESTINFO* pInfo) { return static_cast<int>(SendMessage(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(pInfo))); }
    // With bPartialOK a row that is partly visible is left where it is.
    BOOL EnsureVisible(int nItem, BOOL bPartialOK)
    {
        return static_cast<BOOL>(SendMessage(LVM_ENSUREVISIBLE, static_cast<WPARAM>(nItem), MAKELPARAM(bPartialOK, 0)));
    }
    // The amount is relative. A negative cx keeps its sign when widened to WPARAM, so scrolling
    // back works.
    BOOL Scroll(CSize size) { return static_cast<BOOL>(SendMessage(LVM_SCROLL, static_cast<WPARAM>(size.cx), size.cy)); }
    // Only marks the rows for repainting; call UpdateWindow to have them drawn at once.
    BOOL RedrawItems(int nFirst, int nLast)
    {
        return static_cast<BOOL>(SendMessage(LVM_REDRAWITEMS, static_cast<WPARAM>(nFirst), nLast));
    }
    BOOL Update(int nItem) { return static_cast<BOOL>(SendMessage(LVM_UPDATE, static_cast<WPARAM>(nItem))); }
    BOOL Arrange(UINT nCode) { return static_cast<BOOL>(SendMessage(LVM_ARRANGE, nCode)); }
    CImageList* CreateDragImage(int nItem, LPPOINT lpPoint);
    CEdit* EditLabel(int nItem);
    CEdit* GetEditControl() const;
    // The callback receives the two items' lParam values, not their indexes, so give the rows
    // distinguishing data before sorting. dwData is passed through as its third argument.
    BOOL SortItems(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData)
    {
        return static_cast<BOOL>(SendMessage(LVM_SORTITEMS, dwData, reinterpret_cast<LPARAM>(pfnCompare)));
    }
    // Here the callback gets the current indexes instead, so it can read the text of both rows. It
    // must not change the list while the sort is running.
    BOOL SortItemsEx(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData)
    {
        return static_cast<BOOL>(SendMessage(LVM_SORTITEMSEX, dwData, reinterpret_cast<LPARAM>(pfnCompare)));
    }

    // Columns (report view).
    BOOL GetColumn(int nCol, LVCOLUMN* pColumn) const
    {
        return static_cast<BOOL>(SendMessage(LVM_GETCOLUMN, static_cast<WPARAM>(nCol), reinterpret_cast<LPARAM>(pColumn)));
    }
    BOOL SetColumn(int nCol, const LVCOLUMN* pColumn)
    {
        return static_cast<BOOL>(SendMessage(LVM_SETCOLUMN, static_cast<WPARAM>(nCol), reinterpret_cast<LPARAM>(pColumn)));
    }
    int InsertColumn(int nCol, const LVCOLUMN* pColumn)
    {
        return static_cast<int>(SendMessage(LVM_INSERTCOLUMN, static_cast<WPARAM>(nCol), reinterpret_cast<LPARAM>(pColumn)));
    }
    // Width and subitem are optional; -1 leaves them to the control.
    int InsertColumn(int nCol, LPCSTR lpszColumnHeading, int nFormat = LVCFMT_LEFT, int nWidth = -1, int nSubItem = -1);
    BOOL DeleteColumn(int nCol) { return static_cast<BOOL>(SendMessage(LVM_DELETECOLUMN, static_cast<WPARAM>(nCol))); }
    int GetColumnWidth(int nCol) const { return static_cast<int>(SendMessage(LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(nCol))); }
    // The width travels in the low word, so it is limited to 16 bits and LVSCW_AUTOSIZE (-1)
    // arrives as 0xFFFF.
    BOOL SetColumnWidth(int nCol, int cx)
    {
        return static_cast<BOOL>(SendMessage(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(nCol), MAKELPARAM(cx, 0)));
    }
    // A raw handle, not a wrapper object; the header window belongs to the list view.
    HWND GetHeaderCtrlWindow() const { return reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER)); }
    CToolTipCtrl* GetToolTips() const;

    // Owner-drawn lists (LVS_OWNERDRAWFIXED) are drawn here (the parent reflects WM_DRAWITEM).
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
    // Passes WM_DRAWITEM to DrawItem and leaves other messages to CWnd.
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};
