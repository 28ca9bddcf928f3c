/*
 * Lets the window behind a tree control show through: unless the application asks for plain
 * painting, an erase draws an ancestor's background into the clip box and takes over the colour
 * found at the corner as the tree's own. Scrolling then repaints the whole view, since the picture
 * must stay in place while the entries move. The walks over the entries leave the expanding itself
 * to ExpandItem of the derived class.
 */
#include "framework/views/CExTreeView.h"

#include "framework/core/CAFWinApp.h"
#include "framework/views/ViewBackground.h"
#include "gdiplus/Gdiplus.h"
#include "mfc/Afx.h"

IMPLEMENT_DYNAMIC(CExTreeView, CTreeView)

BEGIN_MESSAGE_MAP(CExTreeView, CTreeView)
    ON_WM_ERASEBKGND()
    ON_WM_VSCROLL()
END_MESSAGE_MAP()

CExTreeView::CExTreeView(UINT addStyle, UINT removeStyle, UINT addExStyle, UINT removeExStyle, SIZE imageSize,
                         UINT imageListFlags, bool mask)
    : m_imageSize(imageSize),
      m_imageFlags(imageListFlags | (mask ? ILC_MASK : 0)),
      styleAdd(addStyle),
      styleRemove(removeStyle),
      exStyleAdd(addExStyle),
      exStyleRemove(removeExStyle)
{
}

CExTreeView::~CExTreeView() = default;

BOOL CExTreeView::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!CTreeView::PreCreateWindow(cs)) return FALSE;
    if (styleRemove != 0) cs.style = (cs.style & ~styleRemove) | styleAdd;
    if (exStyleRemove != 0) cs.dwExStyle = (cs.dwExStyle & ~exStyleRemove) | exStyleAdd;
    return TRUE;
}

void CExTreeView::DeleteAll()
{
    if (m_hWnd) GetTreeCtrl().DeleteItem(TVI_ROOT);
}

bool CExTreeView::ShowsHiddenNodes() { return false; }

void CExTreeView::ExpandAll()
{
    if (m_hWnd) ExpandBranch(GetTreeCtrl().GetRootItem());
}

// The loop takes the siblings and the recursion the levels below, so the stack grows with the
// depth of the tree only. A null item ends it at once, which covers an empty tree.
void CExTreeView::ExpandBranch(HTREEITEM item)
{
    CTreeCtrl& tree = GetTreeCtrl();
    for (; item; item = tree.GetNextSiblingItem(item)) {
        ExpandItem(item);
        ExpandBranch(tree.GetChildItem(item));
    }
}

HTREEITEM CExTreeView::ItemFromPoint(POINT* clientPoint)
{
    CTreeCtrl& tree = GetTreeCtrl();
    if (tree.GetCount() == 0) return nullptr;
    for (HTREEITEM item = tree.GetFirstVisibleItem(); item; item = tree.GetNextVisibleItem(item)) {
        RECT line;
        // FALSE asks for the whole line, so a point to the right of the text still hits the entry.
        if (tree.GetItemRect(item, &line, FALSE) && ::PtInRect(&line, *clientPoint)) return item;
    }
    return nullptr;
}

bool CExTreeView::PaintsPlainBackground()
{
    if (m_plainBackground < 0) m_plainBackground = AFIsOptionEnabled(40) ? 1 : 0;
    return m_plainBackground != 0;
}

BOOL CExTreeView::OnEraseBkgnd(CDC* pDC)
{
    if (PaintsPlainBackground()) return CTreeView::OnEraseBkgnd(pDC);
    RECT clip;
    pDC->GetClipBox(&clip);
    if (::IsRectEmpty(&clip)) return TRUE;
    // The Graphics object has a block of its own so that it is gone before GDI uses the same
    // device context again.
    bool painted = false;
    {
        Gdiplus::Graphics graphics(pDC->GetSafeHdc());
        painted = PaintAncestorBackground(this, &graphics, clip);
    }
    // In a window that paints no background for it the tree keeps its own.
    if (!painted) return CTreeView::OnEraseBkgnd(pDC);
    // The tree paints its lines over the colour of its background: the colour painted at (0, 0),
    // when this erase painted there.
    if (!::PtInRect(&clip, POINT{0, 0})) return TRUE;
    COLORREF colour = pDC->GetPixel(0, 0);
    // Comparing with the last colour saves setting the same one at every erase.
    if (colour != CLR_INVALID && colour != m_background) {
        m_background = colour;
        GetTreeCtrl().SetBkColor(colour);
    }
    return TRUE;
}

void CExTreeView::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar)
{
    if (!PaintsPlainBackground()) Invalidate(FALSE);
    CTreeView::OnVScroll(nSBCode, nPos, pScrollBar);
}
