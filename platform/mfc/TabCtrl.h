// CTabCtrl: a tab control of the common controls.
#pragma once

#include "mfc/ImageList.h"
#include "mfc/Wnd.h"

class CToolTipCtrl;

// The object keeps no copy of the tabs: items, selection and sizes live in the window, so each
// getter asks the window again.
class CTabCtrl : public CWnd {
    DECLARE_DYNCREATE(CTabCtrl)
public:
    CTabCtrl() = default;

    virtual BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    using CWnd::Create;

    int GetItemCount() const { return static_cast<int>(SendMessage(TCM_GETITEMCOUNT)); }
    // The caller sets the mask first to say which fields to read. For TCIF_TEXT it also supplies
    // pszText and cchTextMax as the buffer.
    BOOL GetItem(int nItem, TCITEM* pTabCtrlItem) const
    {
        return static_cast<BOOL>(SendMessage(TCM_GETITEM, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(pTabCtrlItem)));
    }
    // Changes just the fields named in the mask; the others keep their values.
    BOOL SetItem(int nItem, TCITEM* pTabCtrlItem)
    {
        return static_cast<BOOL>(SendMessage(TCM_SETITEM, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(pTabCtrlItem)));
    }
    // Each answers the new tab's index, or -1.
    LONG InsertItem(int nItem, TCITEM* pTabCtrlItem)
    {
        return static_cast<LONG>(SendMessage(TCM_INSERTITEM, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(pTabCtrlItem)));
    }
    // The mask names the text alone, so the zeros passed for image and lParam are ignored by the
    // control.
    LONG InsertItem(int nItem, LPCSTR lpszItem) { return InsertItem(TCIF_TEXT, nItem, lpszItem, 0, 0); }
    // Without TCIF_IMAGE in the mask the control would ignore nImage.
    LONG InsertItem(int nItem, LPCSTR lpszItem, int nImage) { return InsertItem(TCIF_TEXT | TCIF_IMAGE, nItem, lpszItem, nImage, 0); }
    LONG InsertItem(UINT nMask, int nItem, LPCSTR lpszItem, int nImage, LPARAM lParam);
    BOOL DeleteItem(int nItem) { return static_cast<BOOL>(SendMessage(TCM_DELETEITEM, static_cast<WPARAM>(nItem))); }
    BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(TCM_DELETEALLITEMS)); }
    BOOL GetItemRect(int nItem, LPRECT lpRect) const
    {
        return static_cast<BOOL>(SendMessage(TCM_GETITEMRECT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(lpRect)));
    }
    // Answers -1 when no tab is selected.
    int GetCurSel() const { return static_cast<int>(SendMessage(TCM_GETCURSEL)); }
    // Answers the index selected before, or -1. The control sends no TCN_SELCHANGE for this
    // message, so a caller that shows a page per tab has to switch the page itself.
    int SetCurSel(int nItem) { return static_cast<int>(SendMessage(TCM_SETCURSEL, static_cast<WPARAM>(nItem))); }
    int GetCurFocus() const { return static_cast<int>(SendMessage(TCM_GETCURFOCUS)); }
    void SetCurFocus(int nItem) { SendMessage(TCM_SETCURFOCUS, static_cast<WPARAM>(nItem)); }
    // The point goes in as client coordinates in pHitTestInfo->pt; the flags come back in the same
    // structure. The answer is the tab's index, or -1 when no tab is hit.
    int HitTest(TCHITTESTINFO* pHitTestInfo) const
    {
        return static_cast<int>(SendMessage(TCM_HITTEST, 0, reinterpret_cast<LPARAM>(pHitTestInfo)));
    }
    // bLarger: the window rectangle for a display rectangle; else the display area of a window
    // rectangle.
    void AdjustRect(BOOL bLarger, LPRECT lpRect) { SendMessage(TCM_ADJUSTRECT, static_cast<WPARAM>(bLarger), reinterpret_cast<LPARAM>(lpRect)); }
    CSize SetItemSize(CSize size);
    // The horizontal padding travels in the low word, the vertical in the high word.
    void SetPadding(CSize size) { SendMessage(TCM_SETPADDING, 0, MAKELPARAM(size.cx, size.cy)); }
    int GetRowCount() const { return static_cast<int>(SendMessage(TCM_GETROWCOUNT)); }
    int SetMinTabWidth(int cx) { return static_cast<int>(SendMessage(TCM_SETMINTABWIDTH, 0, cx)); }
    // The control renumbers the image indexes of its tabs: after image 1 is removed, a tab that
    // used image 2 uses index 1 and looks the same.
    void RemoveImage(int nImage) { SendMessage(TCM_REMOVEIMAGE, static_cast<WPARAM>(nImage)); }
    CImageList* GetImageList() const { return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(SendMessage(TCM_GETIMAGELIST))); }
    // Answers the list that was set before. A null pImageList leaves the tabs without images.
    CImageList* SetImageList(CImageList* pImageList);
    CToolTipCtrl* GetToolTips() const;
    void SetToolTips(CToolTipCtrl* pWndTip);
    BOOL HighlightItem(int idItem, BOOL fHighlight = TRUE)
    {
        // The state is the low word of the parameter, so fHighlight is packed there with a zero
        // high word.
        return static_cast<BOOL>(SendMessage(TCM_HIGHLIGHTITEM, static_cast<WPARAM>(idItem), MAKELPARAM(fHighlight, 0)));
    }
    void DeselectAll(BOOL fExcludeFocus) { SendMessage(TCM_DESELECTALL, static_cast<WPARAM>(fExcludeFocus)); }

    // Owner-drawn tabs (TCS_OWNERDRAWFIXED) are drawn here (the parent reflects WM_DRAWITEM).
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};
