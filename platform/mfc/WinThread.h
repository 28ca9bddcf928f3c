// CWinThread: a thread with a message loop (or a worker function), its idle processing and the
// routing of its messages through PreTranslateMessage.
#pragma once

#include "mfc/CmdTarget.h"
#include "win32/kernel/Threads.h"

class CWnd;
class CException;

typedef UINT (*AFX_THREADPROC)(LPVOID);

class CWinThread : public CCmdTarget {
    DECLARE_DYNAMIC(CWinThread)
public:
    CWinThread();
    // A worker thread that runs pfnThreadProc(pParam).
    CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam);
    ~CWinThread() override;

    BOOL CreateThread(DWORD dwCreateFlags = 0, UINT nStackSize = 0, LPSECURITY_ATTRIBUTES lpSecurityAttrs = nullptr);
    operator HANDLE() const { return m_hThread; }
    int GetThreadPriority();
    BOOL SetThreadPriority(int nPriority);
    DWORD ResumeThread();
    BOOL PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam);

    virtual BOOL InitInstance();
    // The message loop: idle processing (OnIdle) whenever the queue is empty, until WM_QUIT;
    // answers ExitInstance's result.
    virtual int Run();
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    // Retrieves and dispatches one message; FALSE for WM_QUIT.
    virtual BOOL PumpMessage();
    // lCount 0 updates the main window's command UI (WM_IDLEUPDATECMDUI), 1 frees temporary
    // objects; TRUE asks for more idle time.
    virtual BOOL OnIdle(LONG lCount);
    // Whether the message just handled makes the thread idle again (repeated mouse moves at
    // the same place and WM_PAINT do not).
    virtual BOOL IsIdleMessage(MSG* pMsg);
    virtual int ExitInstance();
    // An exception that escaped a window procedure: reported to the user (user exceptions were
    // reported already); WM_CREATE fails and WM_PAINT validates the window.
    virtual LRESULT ProcessWndProcException(CException* e, const MSG* pMsg);
    virtual CWnd* GetMainWnd();
    // Deletes the object when m_bAutoDelete is set.
    virtual void Delete();

    // Messages posted to the thread without a window, through ON_THREAD_MESSAGE entries.
    BOOL DispatchThreadMessageEx(MSG* pMsg);

    CWnd* m_pMainWnd;
    CWnd* m_pActiveWnd;
    BOOL m_bAutoDelete;
    HANDLE m_hThread;
    DWORD m_nThreadID;
    MSG m_msgCur;
    AFX_THREADPROC m_pfnThreadProc;
    LPVOID m_pThreadParams;

    DECLARE_MESSAGE_MAP()
};

// A worker thread running pfnThreadProc, or a thread with a message loop of a CWinThread class
// (DECLARE_DYNCREATE). The object deletes itself when the thread ends (m_bAutoDelete).
CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority = THREAD_PRIORITY_NORMAL,
                           UINT nStackSize = 0, DWORD dwCreateFlags = 0, LPSECURITY_ATTRIBUTES lpSecurityAttrs = nullptr);
CWinThread* AfxBeginThread(CRuntimeClass* pThreadClass, int nPriority = THREAD_PRIORITY_NORMAL, UINT nStackSize = 0,
                           DWORD dwCreateFlags = 0, LPSECURITY_ATTRIBUTES lpSecurityAttrs = nullptr);
CWinThread* AfxGetThread();
CWnd* AfxGetMainWnd();
// One message through the thread's loop machinery; FALSE when WM_QUIT came.
BOOL AfxPumpMessage();
BOOL AfxPreTranslateMessage(MSG* pMsg);
BOOL AfxIsIdleMessage(MSG* pMsg);
LRESULT AfxProcessWndProcException(CException* e, const MSG* pMsg);
void AfxPostQuitMessage(int nExitCode);
