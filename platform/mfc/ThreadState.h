// What the framework keeps per thread: the thread object, the window being created, the message
// being handled, the handle maps and the tooltip of EnableToolTips.
#pragma once

#include "comctl/CommCtrl.h"
#include "mfc/HandleMap.h"
#include "win32/user/Messages.h"

#include <vector>

class CWinThread;
class CWnd;
class CToolTipCtrl;
class CFrameWnd;

struct AFX_THREAD_STATE {
    AFX_THREAD_STATE() = default;
    ~AFX_THREAD_STATE();
    AFX_THREAD_STATE(const AFX_THREAD_STATE&) = delete;
    AFX_THREAD_STATE& operator=(const AFX_THREAD_STATE&) = delete;

    CWinThread* m_pCurrentWinThread = nullptr;
    // The object that CWnd::CreateEx is creating a window for: the creation hook attaches it to
    // the new window as soon as the window receives its first message.
    CWnd* m_pWndInit = nullptr;
    // An object waiting for a window that another component creates (a common dialog's hook
    // window): whoever sees that window first attaches it.
    CWnd* m_pAlternateWndInit = nullptr;
    HHOOK m_hHookCreate = nullptr;
    // The message being handled by a framework window (CWnd::Default, GetCurrentMessage).
    MSG m_lastSentMsg{};
    // Control notifications to this window are ignored (during UpdateData).
    HWND m_hLockoutNotifyWindow = nullptr;
    // The popup menu being tracked by CMenu::TrackPopupMenu and its owner.
    HWND m_hTrackingWindow = nullptr;
    HMENU m_hTrackingMenu = nullptr;
    // The message being pumped when the thread has no CWinThread object.
    MSG m_msgCur{};
    // Window procedures of framework windows running on this thread.
    int m_nDispatchDepth = 0;
    int m_nTempMapLock = 0;
    CHandleMap* m_pHandleMaps[afxMapKinds] = {};
    // The frame windows of the thread; idle updates reach those that are not the main window.
    std::vector<CFrameWnd*> m_frameList;
    // Mouse position and message of the last idle check (CWinThread::IsIdleMessage).
    POINT m_ptCursorLast{-1, -1};
    UINT m_nMsgLast = 0;
    // The tooltip of the windows that enable tooltips (made on first need, owned by the top-level
    // window of the window that needed it), the window and tool id the mouse was over last and
    // the tool that was added to the tooltip for it.
    CToolTipCtrl* m_pToolTip = nullptr;
    CWnd* m_pLastHit = nullptr;
    INT_PTR m_nLastHit = -1;
    TOOLINFO m_lastInfo{};
};

AFX_THREAD_STATE* AfxGetThreadState();
