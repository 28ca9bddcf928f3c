/*
 * Runs threads and their message loops. AfxBeginThread creates a CWinThread and starts it
 * suspended; threadEntry then enters the object in the new thread's state and runs either the
 * worker function or InitInstance, Run and ExitInstance. Run alternates idle work with
 * PumpMessage, which offers a message to PreTranslateMessage before translating and dispatching
 * it. The Afx functions find the current CWinThread through the per-thread state and fall back to
 * a plainer form of the same work where there is none.
 */
#include "mfc/WinThread.h"

#include "mfc/Exception.h"
#include "mfc/FrameWnd.h"
#include "mfc/HandleMap.h"
#include "mfc/ThreadState.h"
#include "mfc/Wnd.h"
#include "win32/kernel/KernelObject.h"
#include "win32/user/Input.h"
#include "win32/user/MessageBox.h"
#include "win32/user/MessageQueue.h"
#include "win32/user/Painting.h"

IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)

BEGIN_MESSAGE_MAP(CWinThread, CCmdTarget)
END_MESSAGE_MAP()

CWinThread::CWinThread()
    : m_pMainWnd(nullptr), m_pActiveWnd(nullptr), m_bAutoDelete(TRUE), m_hThread(nullptr), m_nThreadID(0), m_msgCur{},
      m_pfnThreadProc(nullptr), m_pThreadParams(nullptr)
{
}

CWinThread::CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam) : CWinThread()
{
    m_pfnThreadProc = pfnThreadProc;
    m_pThreadParams = pParam;
}

CWinThread::~CWinThread()
{
    // Closing the handle does not end the thread; it only gives up this object's reference to it.
    if (m_hThread) CloseHandle(m_hThread);
    AFX_THREAD_STATE* state = AfxGetThreadState();
    // The state belongs to the thread running the destructor, which may be another than the one
    // this object stands for, hence the comparison.
    if (state->m_pCurrentWinThread == this) state->m_pCurrentWinThread = nullptr;
}

namespace {

DWORD threadEntry(LPVOID parameter)
{
    CWinThread* thread = static_cast<CWinThread*>(parameter);
    // Set before any user code runs, so that AfxGetThread and the functions built on it work
    // inside the thread procedure and InitInstance.
    AfxGetThreadState()->m_pCurrentWinThread = thread;
    int exitCode;
    // A thread procedure makes this a worker: InitInstance, Run and ExitInstance are not called
    // for it.
    if (thread->m_pfnThreadProc) {
        exitCode = static_cast<int>(thread->m_pfnThreadProc(thread->m_pThreadParams));
    } else if (!thread->InitInstance()) {
        // A refused InitInstance skips the loop but still gets its ExitInstance, whose result
        // becomes the exit code.
        exitCode = thread->ExitInstance();
    } else {
        exitCode = thread->Run();
    }
    // The pointer is cleared before Delete, which may free the object; after that only the local
    // exitCode is used.
    AfxGetThreadState()->m_pCurrentWinThread = nullptr;
    thread->Delete();
    return static_cast<DWORD>(exitCode);
}

}  // namespace

BOOL CWinThread::CreateThread(DWORD dwCreateFlags, UINT nStackSize, LPSECURITY_ATTRIBUTES lpSecurityAttrs)
{
    m_hThread = ::CreateThread(lpSecurityAttrs, nStackSize, threadEntry, this, dwCreateFlags, &m_nThreadID);
    return m_hThread != nullptr;
}

int CWinThread::GetThreadPriority() { return ::GetThreadPriority(m_hThread); }
BOOL CWinThread::SetThreadPriority(int nPriority) { return ::SetThreadPriority(m_hThread, nPriority); }
DWORD CWinThread::ResumeThread() { return ::ResumeThread(m_hThread); }
// The message arrives with a null hwnd, so DispatchMessage has no window for it;
// PreTranslateMessage hands it to DispatchThreadMessageEx instead.
BOOL CWinThread::PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::PostThreadMessageA(m_nThreadID, message, wParam, lParam);
}

// A class that wants the message loop has to override this and answer TRUE.
BOOL CWinThread::InitInstance() { return FALSE; }

int CWinThread::Run()
{
    BOOL idle = TRUE;
    LONG idleCount = 0;
    for (;;) {
        // PM_NOREMOVE only looks, leaving the message for PumpMessage. Idle calls count up from 0
        // until OnIdle answers FALSE or a message arrives; after that PumpMessage blocks until
        // there is something to take.
        while (idle && !::PeekMessageA(&m_msgCur, nullptr, 0, 0, PM_NOREMOVE))
            if (!OnIdle(idleCount++)) idle = FALSE;
        do {
            if (!PumpMessage()) return ExitInstance();
            if (IsIdleMessage(&m_msgCur)) {
                idle = TRUE;
                idleCount = 0;
            }
        } while (::PeekMessageA(&m_msgCur, nullptr, 0, 0, PM_NOREMOVE));
    }
}

BOOL CWinThread::PreTranslateMessage(MSG* pMsg)
{
    // A thread message without a map entry is not consumed here and goes on through the steps
    // below.
    if (!pMsg->hwnd && DispatchThreadMessageEx(pMsg)) return TRUE;
    CWnd* main = AfxGetMainWnd();
    if (CWnd::WalkPreTranslateTree(AfxGetSafeHwnd(main), pMsg)) return TRUE;
    // A modeless window outside the main window still gets the main window's accelerators.
    if (main && main->m_hWnd && pMsg->hwnd) {
        CWnd* target = CWnd::FromHandle(pMsg->hwnd);
        if (target && target->GetTopLevelParent() != main) return main->PreTranslateMessage(pMsg);
    }
    return FALSE;
}

namespace {

// GetMessageA for a pump: FALSE for WM_QUIT; -1 (memory ran short for taking a message) is no
// message to dispatch, and the loop goes on to the next.
BOOL NextMessage(MSG& msg, bool& taken)
{
    const BOOL got = ::GetMessageA(&msg, nullptr, 0, 0);
    // A result of 1 gives taken true and TRUE; 0 gives false and FALSE; -1 gives false and TRUE,
    // so callers must test taken before they use msg.
    taken = got > 0;
    return got != 0;
}

}  // namespace

BOOL CWinThread::PumpMessage()
{
    bool taken = false;
    if (!NextMessage(m_msgCur, taken)) return FALSE;
    if (!taken) return TRUE;
    // WM_KICKIDLE is taken but goes nowhere: its use is to wake the loop, and IsIdleMessage
    // answers TRUE for it, so Run starts its idle work again.
    if (m_msgCur.message != WM_KICKIDLE && !AfxPreTranslateMessage(&m_msgCur)) {
        ::TranslateMessage(&m_msgCur);
        ::DispatchMessageA(&m_msgCur);
    }
    return TRUE;
}

BOOL CWinThread::OnIdle(LONG lCount)
{
    if (lCount <= 0) {
        CWnd* main = m_pMainWnd;
        if (main && main->m_hWnd && main->IsWindowVisible()) {
            AfxCallWndProc(main, main->m_hWnd, WM_IDLEUPDATECMDUI, TRUE, 0);
            main->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE, TRUE);
        }
        // Frames of their own (floating bars, for example) are updated as well.
        std::vector<CFrameWnd*> frames = AfxGetThreadState()->m_frameList;
        // The loop walks a copy of the list, so handlers that add or remove frames do not disturb
        // the iteration. The main window was served above and is skipped.
        for (CFrameWnd* frame : frames) {
            CWnd* wnd = frame;
            if (wnd == main || !wnd->m_hWnd || !wnd->IsWindowVisible() || CWnd::FromHandlePermanent(wnd->m_hWnd) != wnd) continue;
            AfxCallWndProc(wnd, wnd->m_hWnd, WM_IDLEUPDATECMDUI, TRUE, 0);
            wnd->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE, TRUE);
        }
    } else if (AfxGetThreadState()->m_nTempMapLock == 0) {
        // With no lock held, the count goes from 0 to 1 and back, and the last unlock is what
        // releases the temporary objects.
        AfxLockTempMaps();
        AfxUnlockTempMaps();
    }
    // FALSE for 0 and above, so under Run this version is called once per idle period; an override
    // that answers TRUE for 0 is called again with 1.
    return lCount < 0;
}

BOOL CWinThread::IsIdleMessage(MSG* pMsg)
{
    AFX_THREAD_STATE* state = AfxGetThreadState();
    if (pMsg->message == WM_MOUSEMOVE || pMsg->message == WM_NCMOUSEMOVE) {
        // A first WM_MOUSEMOVE at (10, 20) answers TRUE and is remembered, a second at the same
        // point answers FALSE, and a WM_NCMOUSEMOVE there answers TRUE again because the message
        // differs.
        if (state->m_ptCursorLast.x == pMsg->pt.x && state->m_ptCursorLast.y == pMsg->pt.y && state->m_nMsgLast == pMsg->message)
            return FALSE;
        state->m_ptCursorLast = pMsg->pt;
        state->m_nMsgLast = pMsg->message;
        return TRUE;
    }
    // WM_PAINT and the caret's blink timer come on their own; they do not wake the idle work.
    return pMsg->message != WM_PAINT && pMsg->message != 0x0118;
}

int CWinThread::ExitInstance()
{
    // After WM_QUIT, wParam is the code given to PostQuitMessage. If no message was ever taken,
    // m_msgCur is still zeroed and the result is 0.
    return static_cast<int>(m_msgCur.wParam);
}

namespace {

LRESULT processException(CException* e, const MSG* pMsg)
{
    // -1 from WM_CREATE makes the window's creation fail.
    if (pMsg->message == WM_CREATE) return -1;
    if (pMsg->message == WM_PAINT) {
        ::ValidateRect(pMsg->hwnd, nullptr);
        return 0;
    }
    if (!e->IsKindOf(RUNTIME_CLASS(CUserException))) {
        UINT nIDP = AFX_IDP_INTERNAL_FAILURE;
        // A WM_COMMAND with lParam 0 comes from a menu or an accelerator rather than a control, so
        // the failure is reported as that of a command.
        if (pMsg->message == WM_COMMAND && pMsg->lParam == 0) nIDP = AFX_IDP_COMMAND_FAILURE;
        e->ReportError(MB_ICONEXCLAMATION | MB_SYSTEMMODAL, nIDP);
    }
    return 0;
}

}  // namespace

LRESULT CWinThread::ProcessWndProcException(CException* e, const MSG* pMsg) { return processException(e, pMsg); }

CWnd* CWinThread::GetMainWnd() { return m_pActiveWnd ? m_pActiveWnd : m_pMainWnd; }

void CWinThread::Delete()
{
    // The object may be gone on return, so callers must not touch it afterwards.
    if (m_bAutoDelete) delete this;
}

BOOL CWinThread::DispatchThreadMessageEx(MSG* pMsg)
{
    UINT message = pMsg->message;
    const AFX_MSGMAP_ENTRY* entry = AfxFindMessageEntry(GetMessageMap(), message, 0, 0);
    if (!entry) return FALSE;
    AFX_MSGCALL call;
    call.message = message;
    call.wParam = pMsg->wParam;
    call.lParam = pMsg->lParam;
    // The handler's result is dropped: finding an entry is enough to count the message as handled.
    entry->pfn(this, call);
    return TRUE;
}

CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority, UINT nStackSize,
                           DWORD dwCreateFlags, LPSECURITY_ATTRIBUTES lpSecurityAttrs)
{
    CWinThread* thread = new CWinThread(pfnThreadProc, pParam);
    // Always created suspended, so that the handle and id are stored and the priority is set
    // before the thread runs.
    if (!thread->CreateThread(dwCreateFlags | CREATE_SUSPENDED, nStackSize, lpSecurityAttrs)) {
        thread->Delete();
        return nullptr;
    }
    thread->SetThreadPriority(nPriority);
    // Once resumed, the thread may end and delete the object at any time while m_bAutoDelete is
    // set. A caller that needs the object longer passes CREATE_SUSPENDED, clears m_bAutoDelete and
    // then resumes it.
    if (!(dwCreateFlags & CREATE_SUSPENDED)) thread->ResumeThread();
    return thread;
}

CWinThread* AfxBeginThread(CRuntimeClass* pThreadClass, int nPriority, UINT nStackSize, DWORD dwCreateFlags,
                           LPSECURITY_ATTRIBUTES lpSecurityAttrs)
{
    CObject* object = pThreadClass ? pThreadClass->CreateObject() : nullptr;
    // An object of a class not derived from CWinThread gives null here and is deleted again.
    CWinThread* thread = dynamic_cast<CWinThread*>(object);
    if (!thread) {
        delete object;
        return nullptr;
    }
    if (!thread->CreateThread(dwCreateFlags | CREATE_SUSPENDED, nStackSize, lpSecurityAttrs)) {
        thread->Delete();
        return nullptr;
    }
    thread->SetThreadPriority(nPriority);
    if (!(dwCreateFlags & CREATE_SUSPENDED)) thread->ResumeThread();
    return thread;
}

CWinThread* AfxGetThread() { return AfxGetThreadState()->m_pCurrentWinThread; }

CWnd* AfxGetMainWnd()
{
    CWinThread* thread = AfxGetThread();
    return thread ? thread->GetMainWnd() : nullptr;
}

BOOL AfxPreTranslateMessage(MSG* pMsg)
{
    if (CWinThread* thread = AfxGetThread()) return thread->PreTranslateMessage(pMsg);
    return CWnd::WalkPreTranslateTree(nullptr, pMsg);
}

BOOL AfxPumpMessage()
{
    if (CWinThread* thread = AfxGetThread()) return thread->PumpMessage();
    // Without a CWinThread the message is kept in the thread state instead of m_msgCur of the
    // object.
    MSG& msg = AfxGetThreadState()->m_msgCur;
    bool taken = false;
    if (!NextMessage(msg, taken)) return FALSE;
    if (!taken) return TRUE;
    if (msg.message != WM_KICKIDLE && !AfxPreTranslateMessage(&msg)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    return TRUE;
}

BOOL AfxIsIdleMessage(MSG* pMsg)
{
    if (CWinThread* thread = AfxGetThread()) return thread->IsIdleMessage(pMsg);
    // No cursor position is remembered on this path, so repeated mouse moves at one place count as
    // idle messages too.
    return pMsg->message != WM_PAINT && pMsg->message != 0x0118;
}

LRESULT AfxProcessWndProcException(CException* e, const MSG* pMsg)
{
    if (CWinThread* thread = AfxGetThread()) return thread->ProcessWndProcException(e, pMsg);
    return processException(e, pMsg);
}

// Ends the calling thread's loop: with 3, PumpMessage meets WM_QUIT and answers FALSE, and the
// base ExitInstance returns 3 from Run.
void AfxPostQuitMessage(int nExitCode) { ::PostQuitMessage(nExitCode); }
