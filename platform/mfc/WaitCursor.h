// The wait cursor: shown while at least one wait is open; windows keep it while they would set
// their own cursor.
#pragma once

#include "win32/kernel/Types.h"

class CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
    // Shows the wait cursor again (after a message box, for example).
    void Restore();
};

// 1 opens a wait, -1 closes one, 0 shows the cursor that the open waits want.
void AfxDoWaitCursor(int nCode);
// The number of open waits.
int AfxGetWaitCursorCount();
