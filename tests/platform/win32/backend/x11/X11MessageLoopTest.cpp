// The message loop on the X backend sleeps while nothing happens.
#include "X11TestSupport.h"

#include <chrono>
#include <ctime>

using namespace x11test;

namespace {

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace

class X11MessageLoopTest : public X11Test {};

TEST_F(X11MessageLoopTest, IdleLoopUsesNoProcessorTime)
{
    HWND top = MakeProbe(WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, 100, 100, 300, 200, RGB(200, 200, 200), "Idle");
    Settle();
    // One second with nothing to do but wait for a timer.
    SetTimer(top, 1, 1000, nullptr);
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = processCpuSeconds();
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0)) {
        if (m.message == WM_TIMER && m.hwnd == top) break;
        DispatchMessageA(&m);
    }
    const double cpu = processCpuSeconds() - cpuStart;
    const auto waited = std::chrono::steady_clock::now() - start;
    KillTimer(top, 1);
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    EXPECT_LT(cpu, 0.05) << "seconds of processor time while waiting";
}
