/*
 * Hands out the clock in use through one pointer, which is never null because a null argument
 * selects the static system clock.
 */
#include "player/viewer/ViewerClock.h"

#include "win32/kernel/Time.h"

namespace {

class SystemClock final : public IViewerClock {
public:
    DWORD GetTickCount() override { return ::GetTickCount(); }
    void Sleep(DWORD milliseconds) override { ::Sleep(milliseconds); }
};

SystemClock g_systemClock;
IViewerClock* g_clock = &g_systemClock;

}  // namespace

IViewerClock& ViewerClock() { return *g_clock; }

void SetViewerClock(IViewerClock* clock) { g_clock = clock ? clock : &g_systemClock; }
