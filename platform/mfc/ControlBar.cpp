/*
 * Lays out, shows, paints and updates a bar inside a frame. On creation the bar registers with a
 * parent that is a frame; on destruction it leaves both its dock bar and that frame. During a
 * layout, OnSizeParent takes the bar's strip out of the shared rectangle and passes the rest on to
 * the next bar. A delayed show or hide waits in m_nStateFlags until a real layout or the idle
 * update carries it out, whichever comes first. Messages from the bar's controls go to its owner
 * unless the bar handles them.
 */
#include "mfc/ControlBar.h"

#include "mfc/CmdUI.h"
#include "mfc/DC.h"
#include "mfc/DockBar.h"
#include "mfc/DockContext.h"
#include "win32/gdi/SystemColors.h"
#include "win32/user/Window.h"
#include "win32/user/WindowPos.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CControlBar, CWnd)

BEGIN_MESSAGE_MAP(CControlBar, CWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_PAINT()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONDBLCLK()
    ON_MESSAGE(WM_SIZEPARENT, &CControlBar::OnSizeParent)
    ON_MESSAGE(WM_IDLEUPDATECMDUI, &CControlBar::OnIdleUpdateCmdUI)
    ON_MESSAGE(WM_INITIALUPDATE, &CControlBar::OnInitialUpdate)
END_MESSAGE_MAP()

CControlBar::CControlBar()
    : m_dwStyle(0), m_dwDockStyle(0), m_pDockSite(nullptr), m_pDockBar(nullptr), m_pDockContext(nullptr), m_bAutoDelete(FALSE),
      m_nStateFlags(0), m_cxLeftBorder(6), m_cxRightBorder(6), m_cyTopBorder(2), m_cyBottomBorder(2), m_nMRUWidth(32767)
{
}

// OnDestroy has already nulled both pointers if it ran. Otherwise the bar is removed here, so that
// neither the dock bar nor the frame keeps a pointer to a dead object.
CControlBar::~CControlBar()
{
    if (m_pDockBar) m_pDockBar->RemoveControlBar(this);
    if (m_pDockSite) m_pDockSite->RemoveControlBar(this);
    delete m_pDockContext;
    m_pDockContext = nullptr;
}

void CControlBar::SetBarStyle(DWORD dwStyle)
{
    DWORD old = m_dwStyle;
    m_dwStyle = dwStyle & CBRS_ALL;
    // Without a window yet, OnCreate turns the tooltips on from the stored style.
    if (m_hWnd) EnableToolTips((m_dwStyle & CBRS_TOOLTIPS) != 0);
    // Called after the new style is stored and only when the masked value really differs, so an
    // override can read either state.
    if (old != m_dwStyle) OnBarStyleChange(old, m_dwStyle);
}

void CControlBar::OnBarStyleChange(DWORD, DWORD) {}

void CControlBar::EnableDocking(DWORD dwDockStyle)
{
    m_dwDockStyle = dwDockStyle;
    // The context is made once and kept until the destructor, even when a later call passes 0.
    if (!m_pDockContext) m_pDockContext = new CDockContext(this);
    // Docking and floating can change the window's parent, so the present parent is recorded as
    // owner while it is still known.
    if (!m_hWndOwner && m_hWnd) m_hWndOwner = ::GetParent(m_hWnd);
}

// The nearest parent frame wins; m_pDockSite serves only when there is none, and the result is
// null when both are missing.
CFrameWnd* CControlBar::GetDockingFrame() const
{
    CFrameWnd* frame = GetParentFrame();
    return frame ? frame : m_pDockSite;
}

BOOL CControlBar::IsFloating() const { return m_pDockBar && m_pDockBar->m_bFloating; }

void CControlBar::DelayShow(BOOL bShow)
{
    // The latest request replaces a pending one. For a visible bar, DelayShow(FALSE) sets
    // delayHide, and a following DelayShow(TRUE) clears it and sets nothing, as the bar is already
    // shown.
    m_nStateFlags &= ~(delayHide | delayShow);
    BOOL visible = m_hWnd && (GetStyle() & WS_VISIBLE);
    if (bShow && !visible) m_nStateFlags |= delayShow;
    else if (!bShow && visible) m_nStateFlags |= delayHide;
}

// Answers the state the bar will have once a pending request is carried out, not just the window's
// present style.
BOOL CControlBar::IsVisible() const
{
    if (m_nStateFlags & delayHide) return FALSE;
    return (m_nStateFlags & delayShow) || (m_hWnd && (GetStyle() & WS_VISIBLE));
}

// 32767 stands for "as long as possible" and is cut to the available space by OnSizeParent. The
// other direction is 0, so a bar that needs thickness must override this.
CSize CControlBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz)
{
    return CSize(bStretch && bHorz ? 32767 : 0, bStretch && !bHorz ? 32767 : 0);
}

CSize CControlBar::CalcDynamicLayout(int, DWORD nMode) { return CalcFixedLayout((nMode & LM_STRETCH) != 0, (nMode & LM_HORZ) != 0); }

// Takes off one pixel for each border that DoPaint draws, then the margins, which turn with the
// bar. With the default margins and no borders, a horizontal 100 by 30 bar leaves (6, 2, 94, 28)
// and a vertical 30 by 100 bar leaves (2, 6, 28, 94).
void CControlBar::CalcInsideRect(CRect& rect, BOOL bHorz) const
{
    DWORD style = m_dwStyle;
    if (style & CBRS_BORDER_LEFT) rect.left += 1;
    if (style & CBRS_BORDER_TOP) rect.top += 1;
    if (style & CBRS_BORDER_RIGHT) rect.right -= 1;
    if (style & CBRS_BORDER_BOTTOM) rect.bottom -= 1;
    if (bHorz) {
        rect.left += m_cxLeftBorder;
        rect.top += m_cyTopBorder;
        rect.right -= m_cxRightBorder;
        rect.bottom -= m_cyBottomBorder;
    } else {
        rect.left += m_cyTopBorder;
        rect.top += m_cxLeftBorder;
        rect.right -= m_cyBottomBorder;
        rect.bottom -= m_cxRightBorder;
    }
}

void CControlBar::DoPaint(CDC* pDC)
{
    CRect rect;
    GetClientRect(&rect);
    COLORREF shadow = ::GetSysColor(COLOR_BTNSHADOW), light = ::GetSysColor(COLOR_BTNHIGHLIGHT);
    if (m_dwStyle & CBRS_BORDER_TOP) pDC->FillSolidRect(rect.left, rect.top, rect.Width(), 1, light);
    if (m_dwStyle & CBRS_BORDER_LEFT) pDC->FillSolidRect(rect.left, rect.top, 1, rect.Height(), light);
    // Right and bottom lie just outside the client area, hence the - 1. The shadow lines come last
    // and so win the corners they share with the light ones.
    if (m_dwStyle & CBRS_BORDER_BOTTOM) pDC->FillSolidRect(rect.left, rect.bottom - 1, rect.Width(), 1, shadow);
    if (m_dwStyle & CBRS_BORDER_RIGHT) pDC->FillSolidRect(rect.right - 1, rect.top, 1, rect.Height(), shadow);
}

BOOL CControlBar::PreTranslateMessage(MSG* pMsg)
{
    // Tooltips (CBRS_TOOLTIPS); the owner's accelerators come from the thread's walk up to
    // the main window.
    return CWnd::PreTranslateMessage(pMsg);
}

LRESULT CControlBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NOTIFY:
    case WM_COMMAND:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_DELETEITEM: {
        // The notifications of a bar's controls belong to the bar's owner unless the bar takes them.
        LRESULT result = 0;
        // The bar's own message map and overrides come first. What they leave goes to the owner,
        // or is answered with 0 when there is none; it does not reach CWnd::WindowProc.
        if (OnWndMsg(message, wParam, lParam, &result)) return result;
        CWnd* owner = GetOwner();
        return owner && owner->m_hWnd ? owner->SendMessage(message, wParam, lParam) : 0;
    }
    default: return CWnd::WindowProc(message, wParam, lParam);
    }
}

BOOL CControlBar::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!cs.lpszClass) cs.lpszClass = AfxControlBarClassName();
    cs.style |= WS_CLIPSIBLINGS;
    return CWnd::PreCreateWindow(cs);
}

void CControlBar::PostNcDestroy()
{
    // Needs an object made with new. Nothing may touch the members after this.
    if (m_bAutoDelete) delete this;
}

int CControlBar::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CWnd::OnCreate(lpcs) == -1) return -1;
    if (m_dwStyle & CBRS_TOOLTIPS) EnableToolTips();
    CWnd* parent = GetParent();
    // Only a frame becomes the dock site, which also makes the cast valid. Under another parent
    // m_pDockSite stays null.
    if (parent && parent->IsFrameWnd()) {
        m_pDockSite = static_cast<CFrameWnd*>(parent);
        m_pDockSite->AddControlBar(this);
    }
    return 0;
}

void CControlBar::OnDestroy()
{
    if (m_pDockBar) {
        m_pDockBar->RemoveControlBar(this);
        // Nulled so that the destructor does not remove the bar a second time.
        m_pDockBar = nullptr;
    }
    if (m_pDockSite) {
        m_pDockSite->RemoveControlBar(this);
        m_pDockSite = nullptr;
    }
    CWnd::OnDestroy();
}

void CControlBar::OnPaint()
{
    CPaintDC dc(this);
    DoPaint(&dc);
}

void CControlBar::OnLButtonDown(UINT nFlags, CPoint point)
{
    // A press on empty space of a docked bar starts dragging it.
    if (m_pDockBar && m_pDockContext && OnToolHitTest(point, nullptr) == -1) {
        // StartDrag is given screen coordinates, while the message carries client ones.
        ClientToScreen(&point);
        m_pDockContext->StartDrag(point);
    } else {
        CWnd::OnLButtonDown(nFlags, point);
    }
}

void CControlBar::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    // As with a press, a hit test of -1 means that no tool lies under the point; a double click on
    // a tool takes the normal path.
    if (m_pDockBar && m_pDockContext && OnToolHitTest(point, nullptr) == -1) m_pDockContext->ToggleDocking();
    else CWnd::OnLButtonDblClk(nFlags, point);
}

DWORD CControlBar::RecalcDelayShow(AFX_SIZEPARENTPARAMS* lpLayout)
{
    // Alignment and border bits share one value with WS_VISIBLE, which lies outside their range.
    // Other bar styles are dropped, so callers must read those from m_dwStyle.
    DWORD style = (m_dwStyle & (CBRS_ALIGN_ANY | CBRS_BORDER_ANY)) | (GetStyle() & WS_VISIBLE);
    if (m_nStateFlags & (delayHide | delayShow)) {
        UINT flags = 0;
        if (m_nStateFlags & delayHide) {
            if (style & WS_VISIBLE) flags = SWP_HIDEWINDOW;
        } else if (!(style & WS_VISIBLE)) {
            flags = SWP_SHOWWINDOW;
        }
        if (flags) {
            style ^= WS_VISIBLE;
            // Without a position list the layout only measures: the returned style shows the
            // coming state, but the request stays pending for the real layout.
            if (lpLayout->hDWP) {
                m_nStateFlags &= ~(delayShow | delayHide);
                // The list may move when it grows, so the returned handle must replace the old
                // one.
                lpLayout->hDWP = ::DeferWindowPos(lpLayout->hDWP, m_hWnd, nullptr, 0, 0, 0, 0,
                                                  flags | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            }
        } else {
            // The window is already in the wanted state, so the request is dropped even while
            // measuring.
            m_nStateFlags &= ~(delayShow | delayHide);
        }
    }
    return style;
}

LRESULT CControlBar::OnSizeParent(WPARAM, LPARAM lParam)
{
    AFX_SIZEPARENTPARAMS* layout = reinterpret_cast<AFX_SIZEPARENTPARAMS*>(lParam);
    DWORD style = RecalcDelayShow(layout);
    // A hidden or unaligned bar takes no space and leaves the layout untouched.
    if (!(style & WS_VISIBLE) || !(style & CBRS_ALIGN_ANY)) return 0;
    CRect rect(layout->rect);
    CSize avail = rect.Size();
    DWORD mode = layout->bStretch ? LM_STRETCH : 0;
    // The sizing and floating bits come from m_dwStyle because RecalcDelayShow masked them out of
    // style.
    if ((m_dwStyle & CBRS_SIZE_DYNAMIC) && (m_dwStyle & CBRS_FLOATING)) mode |= LM_HORZ | LM_MRUWIDTH;
    else if (style & CBRS_ORIENT_HORZ) mode |= LM_HORZ | LM_HORZDOCK;
    else mode |= LM_VERTDOCK;
    CSize size = CalcDynamicLayout(-1, mode);
    // Cuts a stretched 32767 down to what is left, such as 800 in a frame 800 wide.
    size.cx = std::min<LONG>(size.cx, avail.cx);
    size.cy = std::min<LONG>(size.cy, avail.cy);
    // With (0, 0, 800, 600) left, a top bar 30 high gets (0, 0, 800, 30) and moves
    // layout->rect.top to 30. A bottom bar 20 high then starts at 580, which becomes the new
    // bottom. Thickness adds up in sizeTotal, while length keeps the largest value.
    if (style & CBRS_ORIENT_HORZ) {
        layout->sizeTotal.cy += size.cy;
        layout->sizeTotal.cx = std::max(layout->sizeTotal.cx, size.cx);
        if (style & CBRS_ALIGN_TOP) {
            layout->rect.top += size.cy;
        } else if (style & CBRS_ALIGN_BOTTOM) {
            rect.top = rect.bottom - size.cy;
            layout->rect.bottom -= size.cy;
        }
    } else {
        layout->sizeTotal.cx += size.cx;
        layout->sizeTotal.cy = std::max(layout->sizeTotal.cy, size.cy);
        if (style & CBRS_ALIGN_LEFT) {
            layout->rect.left += size.cx;
        } else if (style & CBRS_ALIGN_RIGHT) {
            rect.left = rect.right - size.cx;
            layout->rect.right -= size.cx;
        }
    }
    rect.right = rect.left + size.cx;
    rect.bottom = rect.top + size.cy;
    // Skipped when only measuring, so no window moves.
    if (layout->hDWP) AfxRepositionWindow(layout, m_hWnd, &rect);
    return 0;
}

LRESULT CControlBar::OnIdleUpdateCmdUI(WPARAM wParam, LPARAM)
{
    // A pending delayed show or hide happens now.
    BOOL visible = (GetStyle() & WS_VISIBLE) != 0;
    UINT flags = 0;
    if ((m_nStateFlags & delayHide) && visible) flags = SWP_HIDEWINDOW;
    else if ((m_nStateFlags & delayShow) && !visible) flags = SWP_SHOWWINDOW;
    // Cleared before the window changes, so that messages sent by SetWindowPos find no request
    // pending.
    m_nStateFlags &= ~(delayShow | delayHide);
    if (flags) SetWindowPos(nullptr, 0, 0, 0, 0, flags | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The style is read again because the call above may have changed it. Items are not updated
    // while the bar or its dock bar is hidden.
    if ((GetStyle() & WS_VISIBLE) && (!m_pDockBar || (m_pDockBar->GetStyle() & WS_VISIBLE))) {
        CWnd* owner = GetOwner();
        // An owner that is a frame gets the updates, even when the bar sits in another frame;
        // otherwise the nearest parent frame does.
        CFrameWnd* target = owner && owner->IsFrameWnd() ? static_cast<CFrameWnd*>(owner) : GetParentFrame();
        if (target) OnUpdateCmdUI(target, static_cast<BOOL>(wParam));
    }
    return 0;
}

LRESULT CControlBar::OnInitialUpdate(WPARAM, LPARAM)
{
    // The first update also disables items without a handler.
    OnIdleUpdateCmdUI(TRUE, 0);
    return 0;
}

void AfxRepositionWindow(AFX_SIZEPARENTPARAMS* lpLayout, HWND hWnd, LPCRECT lpRect)
{
    HWND parent = ::GetParent(hWnd);
    RECT current;
    ::GetWindowRect(hWnd, &current);
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<LPPOINT>(&current), 2);
    // Both rectangles are in the parent's coordinates by now. An unchanged window is left alone,
    // which spares it a needless move.
    if (::EqualRect(&current, lpRect)) return;
    if (lpLayout->hDWP)
        lpLayout->hDWP = ::DeferWindowPos(lpLayout->hDWP, hWnd, nullptr, lpRect->left, lpRect->top, lpRect->right - lpRect->left,
                                          lpRect->bottom - lpRect->top, SWP_NOACTIVATE | SWP_NOZORDER);
    else
        ::SetWindowPos(hWnd, nullptr, lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top,
                       SWP_NOACTIVATE | SWP_NOZORDER);
}
