/*
 * Gives frame windows their panes. CView paints by passing a paint DC to OnDraw, becomes the
 * frame's active view on a mouse click and resigns when its window is destroyed. The object then
 * deletes itself, so a view must be made with new. CCtrlView keeps this behaviour for a control's
 * window but leaves painting to the control.
 */
#include "mfc/View.h"

#include "mfc/DC.h"

IMPLEMENT_DYNAMIC(CView, CWnd)
IMPLEMENT_DYNAMIC(CCtrlView, CView)

BEGIN_MESSAGE_MAP(CView, CWnd)
    ON_WM_PAINT()
    ON_WM_MOUSEACTIVATE()
    ON_WM_DESTROY()
    ON_MESSAGE(WM_INITIALUPDATE, &CView::OnInitialUpdateMessage)
END_MESSAGE_MAP()

void CView::OnInitialUpdate() {}

void CView::OnActivateView(BOOL, CView*, CView*) {}

BOOL CView::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!cs.lpszClass) cs.lpszClass = AfxFrameOrViewClassName();
    // A view's border is a sunken client edge: the layout places the view's window on the pane
    // exactly, the edge inside it.
    if (cs.style & WS_BORDER) {
        cs.style &= ~static_cast<LONG>(WS_BORDER);
        cs.dwExStyle |= WS_EX_CLIENTEDGE;
    }
    return CWnd::PreCreateWindow(cs);
}

void CView::PostNcDestroy() { delete this; }

void CView::OnPaint()
{
    CPaintDC dc(this);
    OnDraw(&dc);
}

int CView::OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message)
{
    int result = CWnd::OnMouseActivate(pDesktopWnd, nHitTest, message);
    if (result == MA_NOACTIVATE || result == MA_NOACTIVATEANDEAT) return result;
    if (CFrameWnd* frame = GetParentFrame()) frame->SetActiveView(this);
    return result;
}

void CView::OnDestroy()
{
    // This must come before the object is deleted in PostNcDestroy, or the frame would keep a
    // dangling active view.
    if (CFrameWnd* frame = GetParentFrame())
        if (frame->GetActiveView() == this) frame->SetActiveView(nullptr, FALSE);
    CWnd::OnDestroy();
}

LRESULT CView::OnInitialUpdateMessage(WPARAM, LPARAM)
{
    OnInitialUpdate();
    return 0;
}

BEGIN_MESSAGE_MAP(CCtrlView, CView)
    ON_WM_PAINT()
END_MESSAGE_MAP()

CCtrlView::CCtrlView(LPCSTR lpszClass, DWORD dwStyle) : m_strClass(lpszClass), m_dwDefaultStyle(dwStyle) {}

void CCtrlView::OnDraw(CDC*) {}

// The default view style counts as such with or without WS_BORDER, and a request without the
// border also strips it from m_dwDefaultStyle. CView runs last to turn any border left into a
// client edge.
BOOL CCtrlView::PreCreateWindow(CREATESTRUCT& cs)
{
    cs.lpszClass = m_strClass;
    // The view's default style stands for the control's own default style.
    if ((static_cast<DWORD>(cs.style) | WS_BORDER) == AFX_WS_DEFAULT_VIEW)
        cs.style = static_cast<LONG>(m_dwDefaultStyle & (static_cast<DWORD>(cs.style) | ~WS_BORDER));
    return CView::PreCreateWindow(cs);
}

void CCtrlView::OnPaint() { Default(); }
