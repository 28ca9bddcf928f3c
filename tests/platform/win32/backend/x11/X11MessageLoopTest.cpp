// The message loop on the X backend sleeps while nothing happens.
#include "X11TestSupport.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include <unistd.h>

using namespace x11test;

namespace {

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The process's threads by their ids.
std::set<std::string> taskIds()
{
    std::set<std::string> ids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ids.insert(entry.path().filename());
    return ids;
}

// The scheduler's state letter of one of the process's threads: 'S' while it sleeps in a wait.
char threadState(pid_t tid)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The name in parentheses may hold spaces; the state follows the last ')'.
    const size_t end = line.rfind(')');
    return end != std::string::npos && end + 2 < line.size() ? line[end + 2] : '?';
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

// A wait for messages and the display neither starts nor ends a thread of its own: one watcher
// serves every wait. A program that exits right after a wait must not meet a thread half-way
// through ending (the leak check at exit stops every thread and cannot stop such a one).
TEST_F(X11MessageLoopTest, WaitsShareOneDisplayWatcher)
{
    HWND top = MakeProbe(WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, 100, 100, 300, 200, RGB(200, 200, 200), "Wait");
    Settle();
    (void)top;
    // A look at the threads in the middle of each wait, from a thread of the test's own.
    std::atomic<int> waiting{0}, looked{0}, unseen{0};
    std::set<std::string> seen;
    const pid_t waiter = ::gettid();
    std::thread observer([&] {
        for (int round = 1; round <= 4; ++round) {
            while (waiting.load() < round) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Once the waiting thread sleeps in the wait, whatever serves the wait is running.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (threadState(waiter) != 'S' && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            unseen += threadState(waiter) != 'S';
            for (const std::string& id : taskIds()) seen.insert(id);
            looked = round;
        }
    });
    const std::set<std::string> before = taskIds();
    for (int round = 1; round <= 4; ++round) {
        waiting = round;
        // The wait ends once the observer has looked (its wake), or at its deadline.
        while (looked.load() < round) MsgWaitForMultipleObjects(0, nullptr, FALSE, 400, QS_ALLINPUT);
    }
    observer.join();
    EXPECT_EQ(0, unseen.load()) << "waits the observer did not see sleeping";
    size_t added = 0;
    for (const std::string& id : seen) added += before.count(id) == 0;
    EXPECT_LE(added, 1u) << "threads that came and went with the waits";
}
