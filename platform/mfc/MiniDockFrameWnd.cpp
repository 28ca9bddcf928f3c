#include "mfc/MiniDockFrameWnd.h"

#include "win32/user/Window.h"
#include "win32/user/WindowPos.h"

IMPLEMENT_DYNCREATE(CMiniDockFrameWnd, CFrameWnd)

BEGIN_MESSAGE_MAP(CMiniDockFrameWnd, CFrameWnd)
    ON_WM_CLOSE()
END_MESSAGE_MAP()

CMiniDockFrameWnd::CMiniDockFrameWnd() : m_wndDockBar(TRUE)
{
    // The dock bar is a member: it must not delete itself.
    m_wndDockBar.m_bAutoDelete = FALSE;
}

BOOL CMiniDockFrameWnd::Create(CWnd* pParent, DWORD dwBarStyle)
{
    RECT rect{0, 0, 0, 0};
    if (!CFrameWnd::Create(nullptr, "", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN, rect, pParent, nullptr,
                           WS_EX_TOOLWINDOW))
        return FALSE;
    // The dock bar belongs to the docking frame (it finds it among its bars) but lives in here.
    if (!m_wndDockBar.Create(pParent, WS_CHILD | WS_VISIBLE | dwBarStyle, AFX_IDW_DOCKBAR_FLOAT)) return FALSE;
    m_wndDockBar.SetParent(this);
    return TRUE;
}

void CMiniDockFrameWnd::RecalcLayout(BOOL bNotify)
{
    if (m_bInRecalcLayout || !m_wndDockBar.m_hWnd) return;
    m_bInRecalcLayout = TRUE;
    // The frame's client area takes the size of the docked bars.
    BOOL horz = (m_wndDockBar.m_dwStyle & CBRS_ORIENT_HORZ) != 0;
    CSize size = m_wndDockBar.CalcFixedLayout(FALSE, horz);
    CRect rect(0, 0, size.cx, size.cy);
    CalcWindowRect(&rect);
    SetWindowPos(nullptr, 0, 0, rect.Width(), rect.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    m_bInRecalcLayout = FALSE;
    CFrameWnd::RecalcLayout(bNotify);
}

void CMiniDockFrameWnd::OnClose()
{
    // A frame whose last bar has left goes away.
    if (m_wndDockBar.GetDockedCount() == 0) {
        DestroyWindow();
        return;
    }
    for (INT_PTR i = 0; i < m_wndDockBar.m_arrBars.GetSize(); ++i)
        if (CControlBar* bar = static_cast<CControlBar*>(m_wndDockBar.m_arrBars[i]))
            if (bar->m_pDockSite) bar->m_pDockSite->ShowControlBar(bar, FALSE, FALSE);
    ShowWindow(SW_HIDE);
}
