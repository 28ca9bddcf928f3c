// Tooltips of windows that enable them: the thread's tooltip control learns of one tool at a time,
// the one under the mouse as OnToolHitTest describes it, and sees the mouse messages relayed.
#include "mfc/ThreadState.h"
#include "mfc/ToolTipCtrl.h"
#include "mfc/Wnd.h"
#include "win32/user/Coordinates.h"

#include <cstdlib>

namespace {

bool isMouseMoveOrUp(UINT message)
{
    return message == WM_MOUSEMOVE || message == WM_NCMOUSEMOVE || message == WM_LBUTTONUP || message == WM_RBUTTONUP ||
           message == WM_MBUTTONUP;
}

bool isButtonOrKeyDown(UINT message)
{
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
    case WM_NCRBUTTONDOWN:
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: return true;
    default: return false;
    }
}

// The thread's tooltip, made (again) when it is missing or belongs to another top-level window.
CToolTipCtrl* threadToolTip(CWnd* owner)
{
    AFX_THREAD_STATE* state = AfxGetThreadState();
    CToolTipCtrl* tip = state->m_pToolTip;
    if (tip && tip->m_hWnd && ::GetWindow(tip->m_hWnd, GW_OWNER) == owner->m_hWnd) return tip;
    delete tip;
    state->m_pToolTip = nullptr;
    state->m_pLastHit = nullptr;
    state->m_nLastHit = -1;
    state->m_lastInfo = TOOLINFO{};
    tip = new CToolTipCtrl;
    if (!tip->Create(owner, TTS_ALWAYSTIP)) {
        delete tip;
        return nullptr;
    }
    // Shown only once a tool is under the mouse.
    tip->SendMessage(TTM_ACTIVATE, FALSE);
    state->m_pToolTip = tip;
    return tip;
}

// Takes the last tool out of the tooltip.
void removeLastTool(AFX_THREAD_STATE* state)
{
    CToolTipCtrl* tip = state->m_pToolTip;
    if (tip && tip->m_hWnd && state->m_lastInfo.cbSize) tip->SendMessage(TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&state->m_lastInfo));
    state->m_lastInfo = TOOLINFO{};
    state->m_pLastHit = nullptr;
    state->m_nLastHit = -1;
}

}  // namespace

BOOL CWnd::EnableToolTips(BOOL bEnable)
{
    if (bEnable) {
        m_nFlags |= WF_TOOLTIPS;
        return TRUE;
    }
    if (m_nFlags & WF_TOOLTIPS) AfxRemoveToolTips(this);
    m_nFlags &= ~WF_TOOLTIPS;
    return TRUE;
}

void CWnd::CancelToolTips(BOOL)
{
    // The tip hides and stays hidden over the same tool; the next tool shows again.
    CToolTipCtrl* tip = AfxGetThreadState()->m_pToolTip;
    if (tip && tip->m_hWnd) tip->SendMessage(TTM_ACTIVATE, FALSE);
}

void CWnd::FilterToolTipMessage(MSG* pMsg)
{
    UINT message = pMsg->message;
    bool moveOrUp = isMouseMoveOrUp(message);
    if (!moveOrUp && !isButtonOrKeyDown(message)) return;
    // Only the innermost window with tooltips handles a message that passes several of them.
    for (HWND h = pMsg->hwnd; h && h != m_hWnd; h = ::GetParent(h)) {
        CWnd* wnd = FromHandlePermanent(h);
        if (wnd && (wnd->m_nFlags & WF_TOOLTIPS)) return;
    }
    if (!m_hWnd) return;
    if (!moveOrUp) {
        CancelToolTips(message == WM_KEYDOWN || message == WM_SYSKEYDOWN);
        return;
    }

    CWnd* top = GetTopLevelParent();
    if (!top) top = this;
    CToolTipCtrl* tip = threadToolTip(top);
    if (!tip) return;
    AFX_THREAD_STATE* state = AfxGetThreadState();

    CPoint point(pMsg->pt);
    ScreenToClient(&point);
    TOOLINFO hit{};
    hit.cbSize = sizeof hit;
    INT_PTR nHit = OnToolHitTest(point, &hit);
    CWnd* hitWnd = nHit == -1 ? nullptr : this;
    if (state->m_nLastHit != nHit || state->m_pLastHit != hitWnd) {
        // A new hit that names the same tool replaces it.
        if (nHit != -1 && state->m_lastInfo.cbSize && state->m_lastInfo.hwnd == hit.hwnd && state->m_lastInfo.uId == hit.uId)
            removeLastTool(state);
        if (nHit != -1) {
            TOOLINFO tool = hit;
            tool.uFlags &= ~(TTF_NOTBUTTON | TTF_ALWAYSTIP);
            tip->SendMessage(TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&tool));
            // A tip shows for an inactive window only when the tool asks for it.
            HWND active = ::GetActiveWindow();
            bool topActive = active && (active == top->m_hWnd || ::IsChild(active, top->m_hWnd) ||
                                        ::GetWindow(active, GW_OWNER) == top->m_hWnd);
            if ((hit.uFlags & TTF_ALWAYSTIP) || topActive) {
                tip->SendMessage(TTM_ACTIVATE, TRUE);
                ::SetWindowPos(tip->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOSIZE | SWP_NOMOVE | SWP_NOOWNERZORDER);
            } else {
                tip->SendMessage(TTM_ACTIVATE, FALSE);
            }
        } else {
            tip->SendMessage(TTM_ACTIVATE, FALSE);
        }
        // The tooltip sees the move before the old tool goes.
        tip->SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(pMsg));
        removeLastTool(state);
        state->m_pLastHit = hitWnd;
        state->m_nLastHit = nHit;
        if (nHit != -1) {
            state->m_lastInfo = hit;
            state->m_lastInfo.lpszText = nullptr;
        }
    } else if (nHit != -1) {
        tip->SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(pMsg));
    }
    // A text that OnToolHitTest copied belongs to this function once the tooltip has its own copy.
    if (hit.lpszText != LPSTR_TEXTCALLBACK && !hit.hinst && !IS_INTRESOURCE(hit.lpszText)) std::free(hit.lpszText);
}

INT_PTR CWnd::OnToolHitTest(CPoint point, TOOLINFO* pTI) const
{
    // The child under the point, disabled ones included (they leave the mouse to their parent).
    HWND child = ::ChildWindowFromPointEx(m_hWnd, point, CWP_SKIPINVISIBLE);
    if (!child || child == m_hWnd) return -1;
    int id = ::GetDlgCtrlID(child);
    if (id == -1 || id == 0xFFFF) return -1;
    if (pTI && pTI->cbSize >= TTTOOLINFOA_V1_SIZE) {
        pTI->hwnd = m_hWnd;
        pTI->uId = reinterpret_cast<UINT_PTR>(child);
        pTI->uFlags |= TTF_IDISHWND;
        pTI->lpszText = LPSTR_TEXTCALLBACK;
        if (!(::SendMessageA(child, WM_GETDLGCODE, 0, 0) & DLGC_BUTTON)) pTI->uFlags |= TTF_NOTBUTTON | TTF_CENTERTIP;
    }
    return id;
}

void AfxRemoveToolTips(CWnd* pWnd)
{
    AFX_THREAD_STATE* state = AfxGetThreadState();
    if (state->m_pLastHit == pWnd) removeLastTool(state);
    CToolTipCtrl* tip = state->m_pToolTip;
    if (!tip || !tip->m_hWnd || !pWnd) return;
    // Tools of the window that others added stay no longer than the window.
    for (int i = tip->GetToolCount() - 1; i >= 0; --i) {
        TOOLINFO ti{};
        ti.cbSize = sizeof ti;
        if (tip->SendMessage(TTM_ENUMTOOLS, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&ti)) && ti.hwnd == pWnd->m_hWnd)
            tip->SendMessage(TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&ti));
    }
}
