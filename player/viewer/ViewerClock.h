// The clock the viewer reads: milliseconds for animation, spins, walking, flights and the slideshow,
// and the pause of the standard-light switch. Tests put a clock of their own in its place.
#pragma once

#include "win32/kernel/Types.h"

class IViewerClock {
public:
    virtual DWORD GetTickCount() = 0;
    virtual void Sleep(DWORD milliseconds) = 0;

protected:
    ~IViewerClock() = default;
};

// The clock in use: the system's tick count and Sleep unless one was set.
IViewerClock& ViewerClock();
// Null puts the system's clock back. The clock must outlive its use.
void SetViewerClock(IViewerClock* clock);
