// MsgWaitForMultipleObjects: kernel objects and the calling thread's message queue at once.
//
// Kernel waits sleep on condition variables, the queue wakes through its descriptor. The queue
// takes part in a kernel wait through its QueueSignal, which every wake of the queue signals
// while someone waits on it. The display connection cannot signal anything by itself: while a
// wait runs, a watcher thread polls it and signals the queue when events arrive, and the waiting
// thread then lets the backend turn them into input.
#include "win32/kernel/LastError.h"
#include "win32/user/MessageQueue.h"
#include "win32/user/Timers.h"
#include "win32/user/UserState.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

using namespace korvelin;
using namespace korvelin::user;

namespace {

// Polls the backend's event descriptor for the length of one wait.
class DisplayWatcher {
public:
    DisplayWatcher(int displayFd, ThreadQueue& queue) : queue_(queue)
    {
        if (displayFd < 0) return;
        stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (stopFd_ < 0) return;
        thread_ = std::thread([this, displayFd] {
            pollfd fds[2] = {{displayFd, POLLIN, 0}, {stopFd_, POLLIN, 0}};
            while (::poll(fds, 2, -1) < 0) {
            }
            if (fds[0].revents && !fds[1].revents) {
                DispatcherLock lock;
                queue_.signal->pending = true;
                queue_.signal->WakeWaiters();
            }
        });
    }
    ~DisplayWatcher()
    {
        if (thread_.joinable()) {
            uint64_t one = 1;
            [[maybe_unused]] ssize_t n = ::write(stopFd_, &one, sizeof one);
            thread_.join();
        }
        if (stopFd_ >= 0) ::close(stopFd_);
    }
    DisplayWatcher(const DisplayWatcher&) = delete;
    DisplayWatcher& operator=(const DisplayWatcher&) = delete;

private:
    ThreadQueue& queue_;
    int stopFd_ = -1;
    std::thread thread_;
};

// Counts the caller as a waiter of its queue for the length of the call.
struct WaiterCount {
    explicit WaiterCount(QueueSignal& s) : signal(s) { signal.waiters.fetch_add(1); }
    ~WaiterCount() { signal.waiters.fetch_sub(1); }
    QueueSignal& signal;
};

}  // namespace

DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD wakeMask, DWORD flags)
{
    if (count > MAXIMUM_WAIT_OBJECTS - 1 || (count && !handles)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    const bool waitAll = (flags & MWMO_WAITALL) != 0;
    std::vector<Ref<Waitable>> held;
    std::vector<Waitable*> objects;
    for (DWORD i = 0; i < count; ++i) {
        Ref<Waitable> object = LookupHandleAs<Waitable>(handles[i]);
        if (!object) return WAIT_FAILED;
        if (waitAll && std::find(objects.begin(), objects.end(), object.get()) != objects.end()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return WAIT_FAILED;
        }
        objects.push_back(object.get());
        held.push_back(std::move(object));
    }
    std::shared_ptr<ThreadQueue> q = CurrentQueue();
    objects.push_back(q->signal.get());
    WaiterCount counted(*q->signal);

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds == INFINITE ? 0 : milliseconds);
    State& s = GetState();
    std::shared_ptr<Backend> backend = GetBackend();
    while (true) {
        // The signal is re-armed before the queue is looked at, so that a message arriving
        // after the look is not lost.
        {
            DispatcherLock lock;
            q->signal->pending = false;
        }
        backend->DispatchEvents();
        UINT status;
        DWORD timerDelay;
        {
            std::lock_guard<std::mutex> g(s.lock);
            status = QueueStatusLocked(*q);
            timerDelay = (wakeMask & QS_TIMER) ? NextTimerDelayLocked(*q) : INFINITE;
        }
        bool ready = (status & wakeMask) != 0;
        if (ready) {
            DispatcherLock lock;
            q->signal->pending = true;
        }
        DWORD wait = milliseconds;
        if (milliseconds != INFINITE) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            wait = left > 0 ? static_cast<DWORD>(left) : 0;
        }
        bool timerCut = timerDelay < wait;
        if (timerCut) wait = timerDelay;
        DWORD r;
        {
            DisplayWatcher watcher(wait && !ready ? backend->EventDescriptor() : -1, *q);
            r = WaitForWaitables(objects.data(), objects.size(), waitAll, wait);
        }
        if (r == WAIT_FAILED) return r;
        if (r == WAIT_TIMEOUT) {
            if (timerCut) continue;  // a timer fell due: look again
            return WAIT_TIMEOUT;
        }
        if (waitAll) return WAIT_OBJECT_0;
        if (r < count) return r;
        // The queue was woken: answer only for a message of a wanted kind.
        UINT now;
        {
            std::lock_guard<std::mutex> g(s.lock);
            now = QueueStatusLocked(*q);
        }
        if (now & wakeMask) return WAIT_OBJECT_0 + count;
        backend->DispatchEvents();
        {
            std::lock_guard<std::mutex> g(s.lock);
            now = QueueStatusLocked(*q);
        }
        if (now & wakeMask) return WAIT_OBJECT_0 + count;
        if (milliseconds != INFINITE && Clock::now() >= deadline) return WAIT_TIMEOUT;
    }
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, DWORD wakeMask)
{
    return MsgWaitForMultipleObjectsEx(count, handles, milliseconds, wakeMask, waitAll ? MWMO_WAITALL : 0);
}
