// CExTreeView: the framework's tree view: style changes, a background taken from the dialog or
// container it sits in, and walks over the entries.
#pragma once

#include "mfc/ImageList.h"
#include "mfc/ListView.h"

class CExTreeView : public CTreeView {
    DECLARE_DYNAMIC(CExTreeView)
public:
    // The image size and flags are kept with the image-list object; the tree shows no pictures,
    // so the list itself is never made.
    CExTreeView(UINT styleAdd, UINT styleRemove, UINT exStyleAdd, UINT exStyleRemove, SIZE imageSize,
                UINT imageListFlags, bool mask);
    ~CExTreeView() override;

    virtual void DeleteAll();
    virtual bool ShowsHiddenNodes();
    virtual void ExpandAll();
    // Expands the entry and its following siblings with everything below them.
    virtual void ExpandBranch(HTREEITEM item);
    // The visible entry whose line holds the point (client coordinates), 0 when none.
    virtual HTREEITEM ItemFromPoint(POINT* clientPoint);
    virtual void ExpandItem(HTREEITEM item) = 0;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;

    COLORREF GetRememberedBackground() const { return m_background; }

protected:
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);

    // Whether the view paints normally (the application's option 40), asked once.
    bool PaintsPlainBackground();

    CImageList m_images;
    SIZE m_imageSize;
    UINT m_imageFlags;
    COLORREF m_background = RGB(255, 255, 255);
    UINT styleAdd;
    UINT styleRemove;
    UINT exStyleAdd;
    UINT exStyleRemove;
    int m_plainBackground = -1;

    DECLARE_MESSAGE_MAP()
};
