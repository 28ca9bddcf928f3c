/*
 * Counts nested waits in one shared counter: the first saves the cursor it replaces, and the last
 * to close puts it back. CWaitCursor ties a wait to a scope.
 */
#include "mfc/WaitCursor.h"

#include "win32/user/Cursors.h"

namespace {

int s_count = 0;
HCURSOR s_restore = nullptr;

}  // namespace

void AfxDoWaitCursor(int nCode)
{
    s_count += nCode;
    if (s_count > 0) {
        HCURSOR previous = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
        // Saving on a nested wait would store the wait cursor itself.
        if (nCode > 0 && s_count == 1) s_restore = previous;
    } else {
        s_count = 0;
        SetCursor(s_restore ? s_restore : LoadCursorA(nullptr, IDC_ARROW));
        s_restore = nullptr;
    }
}

int AfxGetWaitCursorCount() { return s_count; }

CWaitCursor::CWaitCursor() { AfxDoWaitCursor(1); }
CWaitCursor::~CWaitCursor() { AfxDoWaitCursor(-1); }
void CWaitCursor::Restore() { AfxDoWaitCursor(0); }
