/*
 * Sends the special-key message on to the tab control's parent and returns the parent's answer, or
 * 0 without a parent, so the container can handle the key.
 */
#include "framework/dialogs/CTabCtrlEx.h"

#include "framework/core/RegisteredMessages.h"

namespace {
const UINT wmDialogSpecialKey = ::RegisterWindowMessageA(AFMSG_DIALOGSPECIALKEY);
}

IMPLEMENT_DYNAMIC(CTabCtrlEx, CTabCtrl)

BEGIN_MESSAGE_MAP(CTabCtrlEx, CTabCtrl)
    ON_REGISTERED_MESSAGE(wmDialogSpecialKey, &CTabCtrlEx::OnSpecialKey)
END_MESSAGE_MAP()

LRESULT CTabCtrlEx::OnSpecialKey(WPARAM wParam, LPARAM lParam)
{
    HWND parent = ::GetParent(m_hWnd);
    return parent ? ::SendMessageA(parent, wmDialogSpecialKey, wParam, lParam) : 0;
}
