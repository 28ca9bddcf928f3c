#include "mfc/ThreadState.h"
#include "mfc/Wnd.h"

BOOL CWnd::EnableToolTips(BOOL bEnable)
{
    if (bEnable) m_nFlags |= WF_TOOLTIPS;
    else m_nFlags &= ~WF_TOOLTIPS;
    return TRUE;
}

void CWnd::CancelToolTips(BOOL) {}

void CWnd::FilterToolTipMessage(MSG*) {}

INT_PTR CWnd::OnToolHitTest(CPoint, TOOLINFO*) const { return -1; }

void AfxRemoveToolTips(CWnd*) {}
