/*
 * Learns what a window is by sending it registered messages, and reaches the tables and the drag
 * lock of the main window by casting it to an interface it may not implement. Without that
 * interface a process-wide table stands in, and drags count as not blocked.
 */
#include "framework/toolbars/MainFrameLookup.h"

#include "framework/core/RegisteredMessages.h"
#include "framework/toolbars/UserChunkClients.h"
#include "mfc/WinThread.h"
#include "mfc/Wnd.h"
#include "win32/user/Window.h"

namespace {

const UINT wmIsMainFrame = ::RegisterWindowMessageA(AFMSG_IS_AF_MAINFRAME);
const UINT wmGetDialogType = ::RegisterWindowMessageA(AFMSG_GET_DIALOG_TYPE);

}  // namespace

CWnd* AFFindMainFrame(CWnd* window)
{
    if (!window) return nullptr;
    // GetParent gives the owner for an owned popup, so the walk also leads out of a floating
    // window.
    for (HWND h = window->GetSafeHwnd(); h; h = ::GetParent(h)) {
        if (::SendMessageA(h, wmIsMainFrame, 0, 0) == 1) return CWnd::FromHandlePermanent(h);
    }
    return nullptr;
}

int AFGetDialogType(CWnd* window)
{
    if (!window || !window->GetSafeHwnd()) return 0;
    return static_cast<int>(window->SendMessage(wmGetDialogType, 0, 0));
}

AFParkedChunkClients& GetParkedChunkClients()
{
    if (auto* frame = dynamic_cast<IAFMainFrameTables*>(AfxGetMainWnd())) return frame->GetParkedChunkClients();
    static AFParkedChunkClients processTable;
    return processTable;
}

bool IsBandDragBlocked()
{
    auto* frame = dynamic_cast<IAFMainFrameTables*>(AfxGetMainWnd());
    return frame && frame->GetBandDragLock() != 0;
}
