#include "mfc/ThreadState.h"

#include "mfc/ToolTipCtrl.h"
#include "win32/user/Hooks.h"

#include <memory>
#include <sys/syscall.h>
#include <unistd.h>

AFX_THREAD_STATE::~AFX_THREAD_STATE()
{
    delete m_pToolTip;
    m_pToolTip = nullptr;
    if (m_hHookCreate) UnhookWindowsHookEx(m_hHookCreate);
    for (CHandleMap*& map : m_pHandleMaps) {
        delete map;
        map = nullptr;
    }
}

namespace {

// A plain pointer, so that it stays readable while thread-local objects are being destroyed.
thread_local AFX_THREAD_STATE* t_state = nullptr;

struct Cleanup {
    ~Cleanup()
    {
        // The main thread's state outlives the thread: the application object and other static
        // objects still use it while the program ends.
        if (t_state && syscall(SYS_gettid) != getpid()) {
            delete t_state;
            t_state = nullptr;
        }
    }
};

thread_local Cleanup t_cleanup;

}  // namespace

AFX_THREAD_STATE* AfxGetThreadState()
{
    if (!t_state) {
        t_state = new AFX_THREAD_STATE;
        (void)&t_cleanup;  // constructs the cleanup of this thread
    }
    return t_state;
}
