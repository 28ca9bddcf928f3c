// CExListView: the framework's list view. It adds image lists of its own (pictures drawn from
// GDI+ images, overlay images), a background taken from the dialog or container it sits in, and
// in-process drag and drop through the application's drag manager, within the list and to other
// windows.
#pragma once

#include "gdiplus/Color.h"
#include "mfc/ImageList.h"
#include "mfc/ListView.h"

class CDragClient;
namespace Gdiplus {
class Image;
}

class CExListView : public CListView {
    DECLARE_DYNAMIC(CExListView)
public:
    CExListView(UINT styleAdd, UINT styleRemove, UINT exStyleAdd, UINT exStyleRemove, SIZE largeImageSize,
                UINT largeImageFlags, bool largeImageMask, SIZE smallImageSize, UINT smallImageFlags,
                bool smallImageMask);
    ~CExListView() override;

    // A plain list: no style changes, 64 by 64 large and 24 by 24 small 32-bit images.
    static CExListView* CreateObject();

    // Deletes all entries and cuts the image lists back to the first pictures and the overlays.
    virtual void Reset();
    virtual void ApplyIconSpacing();
    // Selects the entry and deselects every other one.
    virtual void SelectOnly(int index);
    virtual void ResetView();
    virtual void GetIconSpacing(int* cx, int* cy);
    virtual void OnItemSelected(NMLISTVIEW* info);
    virtual void OnItemDeselected(NMLISTVIEW* info);
    virtual void OnItemDoubleClick(LVITEM* item);
    virtual void OnDoubleClickEmpty();
    virtual void OnItemActivate(LVITEM* item);
    virtual void OnStateImageChanged(NMLISTVIEW* info, UINT newStateImage, UINT changedBits, bool checkboxStyle);
    virtual void OnDragCancelled();
    // Moves the dragged entry to the point and tells every entry its new place.
    virtual void OnDropWithin(int x, int y);
    virtual bool DropOnWindow(int x, int y, CWnd* window);
    virtual bool DragOverWindow(int x, int y, CWnd* window);
    // True when a cursor was set.
    virtual bool SetDropCursor(int x, int y, CWnd* window);
    virtual void* GetDragData();
    virtual void* GetDragDataEx();
    virtual bool QueryDrag(int what);
    virtual void OnItemMoved(int index, int order);
    // Image indices of overlays 1 to 4 and the lists they belong to; false: none.
    virtual bool GetOverlayImages(int overlays[4], bool* inLarge, bool* inSmall);
    virtual void OnControlInitialised();
    virtual void RegisterViewState(UINT stateId);
    // Once, on creation or when the window was subclassed.
    virtual void InitControl();
    virtual bool UsesImageLists();
    virtual bool CreatesImageLists();
    virtual bool GetStaticFlag();
    virtual void GetDragTitle(CString* out);
    virtual void GetDragDescription(CString* out);
    // Draws the image into a cell of the large or small list; the new index or -1.
    virtual int AddImage(bool large, Gdiplus::Image* image, Gdiplus::ARGB background, int flag, int width, int height,
                         bool fitToList, UINT anchor);
    virtual bool IsOverlayFree(UINT index);
    virtual void SetOverlay(UINT index, int image);
    virtual void SetOverlayFromImages(UINT index, UINT largeImageId, UINT smallImageId);
    virtual void DragImageMove(int x, int y);
    virtual void DragImageHide();
    virtual void SetDragCursor(bool accepted, bool overSelf);
    virtual bool DragAcceptsWindow(CWnd* window, int x, int y);
    // Where a drag at a screen point would drop; whether it may.
    virtual bool HitDropTarget(POINT* screenPoint, bool* overSelf, bool* accepted);
    virtual bool DropWithinAllowed(POINT* clientPoint);
    virtual bool CanStartDrag();
    virtual bool ClassifyDropWindow(bool overSelf);
    virtual bool IsDragging();
    virtual bool CanBeginDrag();
    virtual CDragClient* CreateDragClient();
    virtual void OnItemChanged(NMLISTVIEW* info, int* handled);
    virtual void PrintClient(HDC dc);
    virtual void OnContextMenu(CWnd* window, int x, int y);
    // 123 when the window is the label edit control (its owner then skips its accelerators).
    virtual LRESULT IsLabelEditWindow(HWND* window);

    // The view's drag client, made on first need (null when that failed).
    CDragClient* GetDragClient();
    CImageList& GetLargeImageList() { return m_largeImages; }
    CImageList& GetSmallImageList() { return m_smallImages; }
    const LVITEM& GetDragItem() const { return m_dragItem; }
    int GetOverlay(UINT index) const { return index < 16 ? m_overlays[index] : -1; }
    // Ends a running drag, with or without a drop at the cursor.
    void EndDrag(bool drop);

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;

    bool dragToOtherWindows = false;
    bool dragWithinList = true;
    bool showDragImage = true;
    // The image list of the drag picture (LVSIL_NORMAL: the normal list).
    int dragImageList = 0;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnDestroy();
    afx_msg LRESULT OnWasSubclassed(WPARAM, LPARAM);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg LRESULT OnPrintClientMessage(WPARAM wParam, LPARAM lParam);
    afx_msg void OnCustomDraw(NMHDR* header, LRESULT* result);
    afx_msg void OnBeginDrag(NMHDR* header, LRESULT* result);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnKillFocus(CWnd* pNewWnd);
    afx_msg void OnCancelMode();
    afx_msg void OnCaptureChanged(CWnd* pWnd);
    afx_msg void OnDragEndNotify(NMHDR* header, LRESULT* result);
    afx_msg void OnItemChangedNotify(NMHDR* header, LRESULT* result);
    afx_msg void OnItemActivateNotify(NMHDR* header, LRESULT* result);
    afx_msg void OnDoubleClickNotify(NMHDR* header, LRESULT* result);
    afx_msg LRESULT OnContextMenuMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnIgnoreAccels(WPARAM wParam, LPARAM lParam);

    // Whether the view paints normally (the application's option 40), asked once.
    bool PaintsPlainBackground();
    // Fills a bitmap of the client size with the parent's background and makes it the list's
    // background picture.
    void UpdateBackgroundImage();
    // The first selected entry's record; false when nothing is selected.
    bool GetFirstSelectedItem(LVITEM* item);

    LVITEM m_dragItem = {};
    bool dragging = false;
    HIMAGELIST m_dragImageList = nullptr;
    bool dragImageShown = false;
    CImageList m_largeImages;
    CImageList m_smallImages;
    SIZE largeImageSize;
    SIZE smallImageSize;
    UINT largeImageFlags;
    UINT smallImageFlags;
    int m_overlays[16];
    bool overlaysInLarge = false;
    bool overlaysInSmall = false;
    UINT exStyleAdd;
    UINT exStyleRemove;
    UINT styleAdd;
    UINT styleRemove;
    bool initialised = false;
    CDragClient* m_dragClient = nullptr;
    int m_plainBackground = -1;
    bool m_releasingCapture = false;

    DECLARE_MESSAGE_MAP()
};
