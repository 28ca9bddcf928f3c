/*
 * Creates the scroll bar window and works out how far it can scroll from its range and page size.
 */
#include "mfc/ScrollBar.h"

#include "win32/controls/Controls.h"

IMPLEMENT_DYNCREATE(CScrollBar, CWnd)

BOOL CScrollBar::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    korvelin::controls::RegisterStandardControls();
    return CWnd::Create("SCROLLBAR", nullptr, dwStyle, rect, pParentWnd, nID);
}

BOOL CScrollBar::GetScrollInfo(LPSCROLLINFO lpScrollInfo, UINT nMask)
{
    lpScrollInfo->cbSize = sizeof(SCROLLINFO);
    lpScrollInfo->fMask = nMask;
    return ::GetScrollInfo(m_hWnd, SB_CTL, lpScrollInfo);
}

int CScrollBar::GetScrollLimit()
{
    SCROLLINFO info{};
    if (!GetScrollInfo(&info, SIF_RANGE | SIF_PAGE)) return 0;
    // The last page ends at nMax, so the highest position lies below it: with nMax 100 and nPage
    // 11 the limit is 90. A page of 0 or 1 takes nothing off.
    int limit = info.nMax - (info.nPage > 1 ? static_cast<int>(info.nPage) - 1 : 0);
    return limit < info.nMin ? info.nMin : limit;
}
