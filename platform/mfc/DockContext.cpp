/*
 * Runs a mouse drag of a control bar in a message loop of its own and docks or floats the bar at
 * the end. StartDrag prepares two outlines, one for horizontal and one for vertical edges, and
 * enters Track, which passes each mouse move to Move and ends in EndDrag or CancelLoop. CanDock
 * picks the edge under the outline, and its answer in m_dwOverDockStyle decides both which outline
 * is drawn and what EndDrag does. The last docked and floating places are kept for ToggleDocking.
 */
#include "mfc/DockContext.h"

#include "mfc/ControlBar.h"
#include "mfc/DockBar.h"
#include "win32/gdi/Shapes.h"
#include "win32/user/Input.h"
#include "win32/user/MessageQueue.h"
#include "win32/user/Painting.h"
#include "win32/user/WindowPos.h"

namespace {

// The dock bars of a frame and the alignment each stands for.
struct DockSite {
    UINT id;
    DWORD align;
};
// CanDock takes the first match, so where outlines touch several strips the order here decides:
// top, bottom, left, right.
constexpr DockSite kDockSites[] = {
    {AFX_IDW_DOCKBAR_TOP, CBRS_ALIGN_TOP},
    {AFX_IDW_DOCKBAR_BOTTOM, CBRS_ALIGN_BOTTOM},
    {AFX_IDW_DOCKBAR_LEFT, CBRS_ALIGN_LEFT},
    {AFX_IDW_DOCKBAR_RIGHT, CBRS_ALIGN_RIGHT},
};

}  // namespace

CDockContext::CDockContext(CControlBar* pBar)
    : m_pBar(pBar), m_pDockSite(pBar->m_pDockSite), m_dwDockStyle(0), m_dwOverDockStyle(0), m_bDragging(FALSE),
      m_uMRUDockID(0), m_bRectDrawn(FALSE)
{
}

void CDockContext::StartDrag(CPoint pt)
{
    m_pDockSite = m_pBar->m_pDockSite;
    if (!m_pDockSite || !m_pBar->m_hWnd) return;
    m_dwDockStyle = m_pBar->m_dwDockStyle;
    CRect rect;
    m_pBar->GetWindowRect(&rect);
    CSize horz = m_pBar->CalcFixedLayout(FALSE, TRUE);
    CSize vert = m_pBar->CalcFixedLayout(FALSE, FALSE);
    // Both outlines start at the bar's corner and later move by the same offsets, so switching
    // between them does not make the corner jump.
    m_rectDragHorz = CRect(rect.TopLeft(), horz);
    m_rectDragVert = CRect(rect.TopLeft(), vert);
    m_ptLast = pt;
    m_bDragging = TRUE;
    m_dwOverDockStyle = CanDock();
    DrawFocusRect();
    Track();
}

BOOL CDockContext::Track()
{
    HWND bar = m_pBar->m_hWnd;
    ::SetCapture(bar);
    MSG msg;
    // Losing the capture to another window ends the loop as a cancel.
    while (m_bDragging && ::GetCapture() == bar) {
        // WM_QUIT is posted again so that the outer message loop sees it as well.
        if (!::GetMessageA(&msg, nullptr, 0, 0)) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        switch (msg.message) {
        case WM_LBUTTONUP:
            EndDrag();
            return TRUE;
        case WM_MOUSEMOVE:
            Move(CPoint(msg.pt));
            break;
        case WM_RBUTTONDOWN:
            CancelLoop();
            return FALSE;
        case WM_KEYDOWN:
            if (msg.wParam == VK_ESCAPE) {
                CancelLoop();
                return FALSE;
            }
            break;
        default:
            ::DispatchMessageA(&msg);
            break;
        }
    }
    CancelLoop();
    return FALSE;
}

void CDockContext::Move(CPoint pt)
{
    CPoint offset = pt - m_ptLast;
    m_rectDragHorz.OffsetRect(offset);
    m_rectDragVert.OffsetRect(offset);
    m_ptLast = pt;
    m_dwOverDockStyle = CanDock();
    DrawFocusRect();
}

DWORD CDockContext::CanDock()
{
    for (const DockSite& site : kDockSites) {
        if (!(m_dwDockStyle & site.align)) continue;
        CControlBar* dock = m_pDockSite->GetControlBar(site.id);
        if (!dock || !dock->m_hWnd) continue;
        CRect area;
        dock->GetWindowRect(&area);
        // An empty dock bar lies as a line along its edge: it takes an outline that crosses it.
        if (area.Height() == 0) area.InflateRect(0, 4);
        // IntersectRect finds nothing in a rectangle without area. A left strip from (0, 50) to
        // (0, 600) thus reaches from -4 to 4 across.
        if (area.Width() == 0) area.InflateRect(4, 0);
        const CRect& outline = (site.align & CBRS_ORIENT_HORZ) ? m_rectDragHorz : m_rectDragVert;
        CRect hit;
        if (hit.IntersectRect(&area, &outline)) return site.align;
    }
    return 0;
}

// Null when no alignment matches or the frame has no such bar; callers must check.
CDockBar* CDockContext::GetDockBar(DWORD dwOverDockStyle)
{
    for (const DockSite& site : kDockSites)
        if (site.align & dwOverDockStyle) return static_cast<CDockBar*>(m_pDockSite->GetControlBar(site.id));
    return nullptr;
}

void CDockContext::DrawFocusRect(BOOL bRemoveRect)
{
    HDC dc = ::GetDC(nullptr);
    if (!dc) return;
    // DrawFocusRect inverts pixels, so drawing the same rectangle again erases it. m_rectLast must
    // therefore stay exactly what was drawn last.
    if (m_bRectDrawn) ::DrawFocusRect(dc, &m_rectLast);
    m_bRectDrawn = FALSE;
    if (!bRemoveRect) {
        m_rectLast = (m_dwOverDockStyle & CBRS_ORIENT_VERT) ? m_rectDragVert : m_rectDragHorz;
        ::DrawFocusRect(dc, &m_rectLast);
        m_bRectDrawn = TRUE;
    }
    ::ReleaseDC(nullptr, dc);
}

void CDockContext::CancelLoop()
{
    DrawFocusRect(TRUE);
    m_bDragging = FALSE;
    // The capture is released only if the bar still holds it; another window may have taken it.
    if (::GetCapture() == m_pBar->m_hWnd) ::ReleaseCapture();
}

void CDockContext::EndDrag()
{
    // The outline has to be gone before windows move, or the second drawing would no longer cancel
    // the first. m_dwOverDockStyle survives this call.
    CancelLoop();
    if (m_dwOverDockStyle) {
        CDockBar* dock = GetDockBar(m_dwOverDockStyle);
        CRect rect = (m_dwOverDockStyle & CBRS_ORIENT_VERT) ? m_rectDragVert : m_rectDragHorz;
        if (!dock) return;
        m_pDockSite->DockControlBar(m_pBar, dock, &rect);
        m_uMRUDockID = static_cast<UINT>(dock->GetDlgCtrlID());
        m_rectMRUDockPos = rect;
        m_pDockSite->RecalcLayout();
    } else {
        m_ptMRUFloatPos = m_rectDragHorz.TopLeft();
        m_pDockSite->FloatControlBar(m_pBar, m_ptMRUFloatPos, CBRS_ALIGN_TOP | (m_dwDockStyle & CBRS_FLOAT_MULTI));
    }
}

void CDockContext::ToggleDocking()
{
    m_pDockSite = m_pBar->m_pDockSite;
    if (!m_pDockSite) return;
    if (m_pBar->IsFloating()) {
        // An id of 0 means no docked place is remembered, and the frame then chooses where the bar
        // goes.
        CDockBar* dock = m_uMRUDockID ? static_cast<CDockBar*>(m_pDockSite->GetControlBar(m_uMRUDockID)) : nullptr;
        if (dock) m_pDockSite->DockControlBar(m_pBar, dock, m_rectMRUDockPos.IsRectEmpty() ? nullptr : &m_rectMRUDockPos);
        else m_pDockSite->DockControlBar(m_pBar);
        m_pDockSite->RecalcLayout();
    } else {
        CRect rect;
        m_pBar->GetWindowRect(&rect);
        if (m_pBar->m_pDockBar) m_uMRUDockID = static_cast<UINT>(m_pBar->m_pDockBar->GetDlgCtrlID());
        m_rectMRUDockPos = rect;
        // (0, 0) stands for no floating place yet; the bar then floats where it is docked now.
        CPoint at = m_ptMRUFloatPos == CPoint(0, 0) ? rect.TopLeft() : m_ptMRUFloatPos;
        m_pDockSite->FloatControlBar(m_pBar, at, CBRS_ALIGN_TOP | (m_pBar->m_dwDockStyle & CBRS_FLOAT_MULTI));
    }
}
