/*
 * Keeps docked control bars in one flat pointer array, where null entries mark the row ends, and
 * lays them out along an edge. DockControlBar puts a bar into the array through Insert or at the
 * end, reparents it, then takes out its old entry, here or in its former dock bar. Layout comes
 * later: OnSizeParentDock stores the rectangle and the query flag, and CalcFixedLayout reads both
 * while turning the array into rows. It takes each bar's current window position as the wished
 * place, so docking has to move the window first.
 */
#include "mfc/DockBar.h"

#include "mfc/MiniDockFrameWnd.h"
#include "win32/user/Window.h"
#include "win32/user/WindowPos.h"

#include <algorithm>
#include <cstdint>
#include <vector>

IMPLEMENT_DYNAMIC(CDockBar, CControlBar)

BEGIN_MESSAGE_MAP(CDockBar, CControlBar)
    ON_MESSAGE(WM_SIZEPARENT, &CDockBar::OnSizeParentDock)
END_MESSAGE_MAP()

CDockBar::CDockBar(BOOL bFloating) : m_bFloating(bFloating), m_bLayoutQuery(FALSE)
{
    // The leading null gives RemoveControlBar an entry to compare in front of the first bar; bars
    // therefore start at index 1, as do the row scans.
    m_arrBars.Add(nullptr);
    m_cxLeftBorder = m_cxRightBorder = m_cyTopBorder = m_cyBottomBorder = 0;
    m_bAutoDelete = TRUE;
}

// A bar that has already moved to another dock bar keeps that one; only pointers to this object
// are reset.
CDockBar::~CDockBar()
{
    // The bars still docked here lose their place.
    for (INT_PTR i = 0; i < m_arrBars.GetSize(); ++i)
        if (CControlBar* bar = static_cast<CControlBar*>(m_arrBars[i]))
            if (bar->m_pDockBar == this) bar->m_pDockBar = nullptr;
}

BOOL CDockBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID)
{
    // The CBRS_ bits stay in m_dwStyle, where Insert and DockControlBar read the edge's
    // orientation and alignment; the window gets the remaining bits.
    m_dwStyle = dwStyle & CBRS_ALL;
    RECT rect{0, 0, 0, 0};
    return CWnd::Create(nullptr, nullptr, (dwStyle & ~CBRS_ALL) | WS_CHILD, rect, pParentWnd, nID);
}

// The default nPosExclude of -1 equals no index, so the whole array is searched. pBar must not be
// null, or a row mark would match.
int CDockBar::FindBar(CControlBar* pBar, int nPosExclude) const
{
    for (INT_PTR i = 0; i < m_arrBars.GetSize(); ++i)
        if (i != nPosExclude && m_arrBars[i] == pBar) return static_cast<int>(i);
    return -1;
}

int CDockBar::GetDockedCount() const
{
    int n = 0;
    for (INT_PTR i = 0; i < m_arrBars.GetSize(); ++i)
        if (m_arrBars[i]) ++n;
    return n;
}

int CDockBar::GetDockedVisibleCount() const
{
    int n = 0;
    for (INT_PTR i = 0; i < m_arrBars.GetSize(); ++i)
        if (CControlBar* bar = static_cast<CControlBar*>(m_arrBars[i]))
            if (bar->IsVisible()) ++n;
    return n;
}

// With [null, A, B, null], A at left 0, B at left 100 and a new bar at left 60 whose middle lies
// in that row, the result is [null, A, new, B, null] and index 2. When a bar moves within this
// strip its old entry is still in the array, so that entry is left out of the measuring.
int CDockBar::Insert(CControlBar* pBar, const CRect& rect, CPoint ptMid)
{
    BOOL horz = (m_dwStyle & CBRS_ORIENT_HORZ) != 0;
    // Rows as index ranges with their extent across the edge.
    INT_PTR rowStart = 1;
    // i runs one past the last index so that a final row without an end mark is examined too.
    for (INT_PTR i = 1; i <= m_arrBars.GetSize(); ++i) {
        if (i < m_arrBars.GetSize() && m_arrBars[i]) continue;
        // Row [rowStart, i): does the middle fall into it?
        LONG lo = INT32_MAX, hi = INT32_MIN;
        for (INT_PTR j = rowStart; j < i; ++j) {
            CControlBar* bar = static_cast<CControlBar*>(m_arrBars[j]);
            if (bar == pBar || !bar->m_hWnd) continue;
            CRect r;
            bar->GetWindowRect(&r);
            ScreenToClient(&r);
            lo = std::min(lo, horz ? r.top : r.left);
            hi = std::max(hi, horz ? r.bottom : r.right);
        }
        LONG mid = horz ? ptMid.y : ptMid.x;
        // lo stays above hi when a row has nothing to measure; such a row is passed over.
        if (lo <= hi && mid < lo) {
            // Before this row: a new row of its own.
            m_arrBars.InsertAt(rowStart, static_cast<void*>(nullptr));
            m_arrBars.InsertAt(rowStart, pBar);
            return static_cast<int>(rowStart);
        }
        if (lo <= hi && mid < hi) {
            INT_PTR at = rowStart;
            for (; at < i; ++at) {
                CControlBar* bar = static_cast<CControlBar*>(m_arrBars[at]);
                if (bar == pBar || !bar->m_hWnd) continue;
                CRect r;
                bar->GetWindowRect(&r);
                ScreenToClient(&r);
                if ((horz ? r.left : r.top) > (horz ? rect.left : rect.top)) break;
            }
            // Without a break, at has reached the row's end mark and the bar becomes the last of
            // its row.
            m_arrBars.InsertAt(at, pBar);
            return static_cast<int>(at);
        }
        rowStart = i + 1;
    }
    // After the last row.
    m_arrBars.Add(pBar);
    m_arrBars.Add(nullptr);
    return static_cast<int>(m_arrBars.GetSize() - 2);
}

void CDockBar::DockControlBar(CControlBar* pBar, LPCRECT lpRect)
{
    if (!pBar || !pBar->m_hWnd) return;
    CRect barRect;
    pBar->GetWindowRect(&barRect);
    // Nothing to do for a bar that is docked here already, unless a different rectangle is asked
    // for.
    if (pBar->m_pDockBar == this && (!lpRect || barRect == *lpRect)) return;
    m_dwStyle &= ~(CBRS_SIZE_FIXED | CBRS_SIZE_DYNAMIC);
    m_dwStyle |= pBar->m_dwStyle & (CBRS_SIZE_FIXED | CBRS_SIZE_DYNAMIC);
    if (m_bFloating) {
        // The floating frame shows the bar's title.
        CString title;
        pBar->GetWindowText(title);
        AfxSetWindowText(::GetParent(m_hWnd), title);
    }
    // The bar takes this edge's alignment.
    DWORD style = pBar->GetBarStyle() & ~CBRS_ALIGN_ANY;
    style |= (m_dwStyle & CBRS_ALIGN_ANY) | CBRS_BORDER_ANY;
    if (m_bFloating) style |= CBRS_FLOATING;
    else style &= ~CBRS_FLOATING;
    pBar->SetBarStyle(style);
    BOOL show = FALSE;
    // A bar coming from elsewhere is hidden while its style and parent change, and shown again
    // once it has its new place.
    if (pBar->m_pDockBar != this && pBar->IsWindowVisible()) {
        pBar->SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
        show = TRUE;
    }
    int pos = -1;
    if (lpRect) {
        CRect rect(lpRect);
        ScreenToClient(&rect);
        pos = Insert(pBar, rect, rect.CenterPoint());
        if (pBar->GetParent() != this) pBar->SetParent(this);
        // The array fixes only the order. The position along the row comes from this window
        // rectangle, which CalcFixedLayout reads back.
        pBar->SetWindowPos(nullptr, rect.left, rect.top, rect.Width(), rect.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
        m_arrBars.Add(pBar);
        m_arrBars.Add(nullptr);
        pos = static_cast<int>(m_arrBars.GetSize() - 2);
        if (pBar->GetParent() != this) pBar->SetParent(this);
        pBar->SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // A bar moved within this strip is now in the array twice; passing pos protects the new entry
    // and removes the old one.
    if (pBar->m_pDockBar == this) RemoveControlBar(pBar, pos);
    else if (pBar->m_pDockBar) pBar->m_pDockBar->RemoveControlBar(pBar);
    pBar->m_pDockBar = this;
    if (show) pBar->SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    if (CFrameWnd* frame = GetDockingFrame()) frame->DelayRecalcLayout();
}

BOOL CDockBar::RemoveControlBar(CControlBar* pBar, int nPosExclude, int)
{
    int pos = FindBar(pBar, nPosExclude);
    if (pos < 0) return FALSE;
    // Taking A out of [null, A, null, B, null] leaves two nulls side by side; dropping the second
    // gives [null, B, null].
    m_arrBars.RemoveAt(pos);
    // A row left empty goes with its end mark.
    if (pos > 0 && pos < m_arrBars.GetSize() && !m_arrBars[pos - 1] && !m_arrBars[pos]) m_arrBars.RemoveAt(pos);
    // With a position excluded the bar is only being moved inside this strip, so it keeps its dock
    // bar.
    if (pBar->m_pDockBar == this && nPosExclude < 0) pBar->m_pDockBar = nullptr;
    if (!m_hWnd) return TRUE;
    if (m_bFloating && GetDockedVisibleCount() == 0) {
        // An empty floating frame goes away; one with hidden bars only hides.
        CWnd* frame = GetParent();
        // (It is destroyed later: this may run inside one of its own messages.)
        frame->ShowWindow(SW_HIDE);
        if (GetDockedCount() == 0) frame->PostMessage(WM_CLOSE);
    } else if (CFrameWnd* frame = GetDockingFrame()) {
        frame->DelayRecalcLayout();
    }
    return TRUE;
}

LRESULT CDockBar::OnSizeParentDock(WPARAM wParam, LPARAM lParam)
{
    AFX_SIZEPARENTPARAMS* layout = reinterpret_cast<AFX_SIZEPARENTPARAMS*>(lParam);
    BOOL oldQuery = m_bLayoutQuery;
    CRect oldRect = m_rectLayout;
    // Without a deferred-position handle the caller only wants the size. Both members are put back
    // afterwards, so the values hold for this one pass.
    m_bLayoutQuery = layout->hDWP == nullptr;
    m_rectLayout = layout->rect;
    LRESULT result = OnSizeParent(wParam, lParam);
    m_bLayoutQuery = oldQuery;
    m_rectLayout = oldRect;
    return result;
}

CSize CDockBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz)
{
    // Rows along the edge: each bar keeps its place in its row unless the bars before it push it
    // on; the rows stack across the edge.
    LONG available = bHorz ? m_rectLayout.Width() : m_rectLayout.Height();
    // Without a usable length the row counts as practically endless, and no bar is pulled back to
    // fit.
    if (available <= 0) available = 32767;
    std::vector<std::pair<CControlBar*, CRect>> placed;
    LONG across = 0, longest = 0;
    LONG rowAcross = 0, along = 0;
    for (INT_PTR i = 1; i < m_arrBars.GetSize(); ++i) {
        CControlBar* bar = static_cast<CControlBar*>(m_arrBars[i]);
        if (!bar) {
            across += rowAcross;
            rowAcross = 0;
            along = 0;
            continue;
        }
        if (!bar->m_hWnd || !bar->IsVisible()) continue;
        CSize size = bar->CalcDynamicLayout(-1, bHorz ? (LM_HORZ | LM_HORZDOCK) : LM_VERTDOCK);
        CRect current;
        bar->GetWindowRect(&current);
        ScreenToClient(&current);
        LONG wanted = bHorz ? current.left : current.top;
        LONG extent = bHorz ? size.cx : size.cy;
        // A bar is pulled back to fit, but never over the one before it. With 500 available, a bar
        // 200 long that now lies at 400 starts at 300, or at 320 if the previous bar ends there.
        LONG start = std::max(along, std::min(wanted, available - extent));
        start = std::max(start, along);
        CRect rect = bHorz ? CRect(start, across, start + size.cx, across + size.cy) : CRect(across, start, across + size.cx, start + size.cy);
        placed.emplace_back(bar, rect);
        along = start + extent;
        longest = std::max(longest, along);
        rowAcross = std::max(rowAcross, bHorz ? size.cy : size.cx);
    }
    // Counts a last row that has no end mark; after an end mark rowAcross is 0 and this adds
    // nothing.
    across += rowAcross;
    if (!m_bLayoutQuery && m_hWnd) {
        AFX_SIZEPARENTPARAMS layout{};
        for (auto& [bar, rect] : placed) AfxRepositionWindow(&layout, bar->m_hWnd, &rect);
    }
    // With no visible bar the strip shrinks to nothing, the case CDockContext::CanDock widens for.
    if (placed.empty()) return CSize(0, 0);
    if (bHorz) return CSize(bStretch ? 32767 : longest, across);
    return CSize(across, bStretch ? 32767 : longest);
}

void CDockBar::OnUpdateCmdUI(CFrameWnd*, BOOL) {}

void CDockBar::DoPaint(CDC*) {}
