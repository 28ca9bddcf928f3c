// MsgWaitForMultipleObjects: kernel objects and the calling thread's message queue at once.
//
// Kernel waits sleep on condition variables, the queue wakes through its descriptor. The queue
// takes part in a kernel wait through its QueueSignal, which every wake of the queue signals
// while someone waits on it. The display connection cannot signal anything by itself: while a
// wait runs, the process's display watcher polls it and signals the queue when events arrive,
// and the waiting thread then lets the backend turn them into input.
#include "win32/kernel/LastError.h"
#include "win32/user/MessageQueue.h"
#include "win32/user/Timers.h"
#include "win32/user/UserState.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

using namespace korvelin;
using namespace korvelin::user;

namespace {

// Watches the backend's event descriptor for the waits that need it. One watcher thread serves
// every wait of the process: it starts with the first such wait and then sleeps in poll() for as
// long as the process lives, so that waits neither start nor end threads (a program's exit, and
// the leak check after it, could otherwise meet a thread half-way through starting or ending).
// A wait registers its descriptor and its queue's signal; the watcher signals the queue once
// events arrive and drops the registration, and the wait takes it back when it ends.
class DisplayWatch {
public:
    static DisplayWatch& Get()
    {
        static DisplayWatch* watch = [] {
            // A child of a fork has no watcher thread: it makes a watcher of its own.
            pthread_atfork(nullptr, nullptr, [] { s_forked = true; });
            return new DisplayWatch;
        }();
        if (s_forked.exchange(false)) watch = new DisplayWatch;  // the parent's stays as it was
        return *watch;
    }

    bool Watch(int displayFd, QueueSignal* signal)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!started_ && !Start()) return false;
        waits_.push_back({displayFd, signal});
        Wake();
        return true;
    }

    // Once this returns, the watcher no longer touches the signal.
    void Unwatch(QueueSignal* signal)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::erase_if(waits_, [signal](const Registration& r) { return r.signal == signal; });
        Wake();
    }

private:
    struct Registration {
        int fd;
        QueueSignal* signal;
    };

    DisplayWatch() = default;

    bool Start()
    {
        wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wakeFd_ < 0) return false;
        pthread_t thread;
        if (pthread_create(&thread, nullptr, &DisplayWatch::Main, this) != 0) {
            ::close(wakeFd_);
            wakeFd_ = -1;
            return false;
        }
        pthread_detach(thread);
        started_ = true;
        return true;
    }

    void Wake()
    {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
    }

    static void* Main(void* self)
    {
        static_cast<DisplayWatch*>(self)->Loop();
        return nullptr;
    }

    void Loop()
    {
        std::vector<pollfd> fds;
        for (;;) {
            fds.assign(1, pollfd{wakeFd_, POLLIN, 0});
            {
                std::lock_guard<std::mutex> lock(mutex_);
                for (const Registration& r : waits_) fds.push_back(pollfd{r.fd, POLLIN, 0});
            }
            if (::poll(fds.data(), fds.size(), -1) < 0) continue;
            if (fds[0].revents) {
                uint64_t count;
                [[maybe_unused]] ssize_t n = ::read(wakeFd_, &count, sizeof count);
            }
            std::lock_guard<std::mutex> lock(mutex_);
            for (size_t i = 1; i < fds.size(); ++i) {
                if (!fds[i].revents) continue;
                // Every wait on this descriptor is told, once: its thread lets the backend read
                // the events, and its next wait registers again.
                std::erase_if(waits_, [&](const Registration& r) {
                    if (r.fd != fds[i].fd) return false;
                    DispatcherLock dispatcher;
                    r.signal->pending = true;
                    r.signal->WakeWaiters();
                    return true;
                });
            }
        }
    }

    static std::atomic<bool> s_forked;
    std::mutex mutex_;
    std::vector<Registration> waits_;
    int wakeFd_ = -1;
    bool started_ = false;
};

std::atomic<bool> DisplayWatch::s_forked{false};

// A wait's registration with the watcher, for the length of one wait.
class DisplayWatcher {
public:
    DisplayWatcher(int displayFd, ThreadQueue& queue)
    {
        if (displayFd >= 0 && DisplayWatch::Get().Watch(displayFd, queue.signal.get())) signal_ = queue.signal.get();
    }
    ~DisplayWatcher()
    {
        if (signal_) DisplayWatch::Get().Unwatch(signal_);
    }
    DisplayWatcher(const DisplayWatcher&) = delete;
    DisplayWatcher& operator=(const DisplayWatcher&) = delete;

private:
    QueueSignal* signal_ = nullptr;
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
