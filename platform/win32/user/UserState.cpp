/*
 * Holds the window layer's one shared state and the helpers that the rest of the layer uses to
 * look up windows, wake threads and work out screen positions. Each thread gets its queue when it
 * first asks for one, and a thread-local holder takes the queue out of service when the thread
 * ends. Windows refer to their parents by handle, so the helpers look up each step again under the
 * state lock. Window procedures run only after that lock is released, because they may call back
 * into the layer.
 */
#include "win32/user/UserState.h"

#include "win32/user/Hooks.h"

#include <chrono>
#include <sys/eventfd.h>
#include <unistd.h>

namespace korvelin::user {

State& GetState()
{
    static State* s = new State;  // never destroyed: windows may outlive static destructors
    return *s;
}

// A destroyed window can still be in the map but counts as gone here. The pointer is good only
// while the lock is held; use FindWindowShared to keep a window beyond that.
Window* FindWindowLocked(HWND hwnd)
{
    if (!hwnd) return nullptr;
    State& s = GetState();
    auto it = s.windows.find(reinterpret_cast<uintptr_t>(hwnd));
    if (it == s.windows.end() || it->second->destroyed) return nullptr;
    return it->second.get();
}

// Tries the normal lookup first, then accepts a window already marked destroyed as long as its
// destruction was begun by `destroying`.
Window* FindWindowOrDyingLocked(HWND hwnd)
{
    if (Window* w = FindWindowLocked(hwnd)) return w;
    if (!hwnd) return nullptr;
    State& s = GetState();
    auto it = s.windows.find(reinterpret_cast<uintptr_t>(hwnd));
    return it != s.windows.end() && it->second->destroying ? it->second.get() : nullptr;
}

std::shared_ptr<Window> FindWindowShared(HWND hwnd)
{
    if (!hwnd) return nullptr;
    State& s = GetState();
    auto it = s.windows.find(reinterpret_cast<uintptr_t>(hwnd));
    if (it == s.windows.end() || it->second->destroyed) return nullptr;
    return it->second;
}


ThreadQueue::~ThreadQueue()
{
    if (wakeFd >= 0) ::close(wakeFd);
}

namespace {

// When a thread ends, its windows go away and threads waiting on it get their answer.
struct QueueHolder {
    std::shared_ptr<ThreadQueue> queue;
    ~QueueHolder()
    {
        // A thread that never asked for a queue has nothing to give up.
        if (!queue) return;
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        queue->alive = false;
        queue->callbackException = nullptr;
        // Senders waiting on this thread would otherwise wait for good. Their messages are marked
        // done with the result left as it was, and each sender is woken to see it.
        for (const std::shared_ptr<SentMessage>& m : queue->incoming) {
            m->done = true;
            if (m->sender) Wake(*m->sender);
        }
        queue->incoming.clear();
        // The windows are only marked, with no messages sent, since their thread can no longer run
        // a procedure. Focus, activation and capture are cleared so that none of them names a dead
        // window.
        for (auto& [key, w] : s.windows) {
            if (w->queue == queue && !w->destroyed) {
                w->destroyed = true;
                if (s.focus == w->handle) s.focus = nullptr;
                if (s.active == w->handle) s.active = nullptr;
                if (s.capture == w->handle) s.capture = nullptr;
            }
        }
        for (auto& [key, w] : s.windows)
            if (w->destroyed) {
                std::erase(w->children, w->handle);
            }
        std::erase_if(s.topLevel, [&](HWND h) {
            auto it = s.windows.find(reinterpret_cast<uintptr_t>(h));
            return it == s.windows.end() || it->second->destroyed;
        });
        // Each timer holds a reference to its queue, so leaving them in the list would keep the
        // queue alive.
        std::erase_if(s.timers, [&](const Timer& t) { return t.queue == queue; });
        s.queues.erase(queue->threadId);
    }
};

thread_local QueueHolder t_queue;

}  // namespace

// The first call on a thread takes the state lock to register the queue, so call it before taking
// that lock.
std::shared_ptr<ThreadQueue> CurrentQueue()
{
    if (!t_queue.queue) {
        auto q = std::make_shared<ThreadQueue>();
        q->threadId = GetCurrentThreadId();
        // Non-blocking, so that draining a queue nobody has woken returns at once.
        q->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        // Known to the other threads before it is the thread's: a queue whose entry memory ran
        // short for is not kept, so that the next call makes it again instead of keeping one that
        // no message from elsewhere reaches.
        {
            State& s = GetState();
            std::lock_guard<std::mutex> g(s.lock);
            s.queues[q->threadId] = q;
        }
        t_queue.queue = q;
    }
    return t_queue.queue;
}

// Reaches a thread in two ways: the event descriptor for one that polls it, and the signal object
// for one inside a kernel wait.
void Wake(ThreadQueue& q)
{
    uint64_t one = 1;
    if (q.wakeFd >= 0) [[maybe_unused]] ssize_t n = ::write(q.wakeFd, &one, sizeof one);
    if (q.signal->waiters.load() > 0) {
        // Taken only when someone waits. Callers may already hold the state lock, so the order is
        // state lock first, then dispatcher lock; the reverse order elsewhere could deadlock.
        DispatcherLock lock;
        q.signal->pending = true;
        q.signal->WakeWaiters();
    }
}

void DrainWake(ThreadQueue& q)
{
    uint64_t v;
    // One read resets the counter to zero, so three wakes need only one drain.
    if (q.wakeFd >= 0) [[maybe_unused]] ssize_t n = ::read(q.wakeFd, &v, sizeof v);
}

// Uses the steady clock, so changes to the system time do not move timers.
uint64_t NowMs()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

// Cut to 32 bits, so it wraps to 0 about every 49.7 days; compare ticks by subtraction.
DWORD TickCount() { return static_cast<DWORD>(NowMs()); }

POINT ClientOriginLocked(const Window* w)
{
    POINT p{w->client.left, w->client.top};
    // Each client rectangle is relative to the parent's client area, so the offsets add up: a
    // child at 10,20 in a top-level client area at 100,50 lies at 110,70.
    for (const Window* a = FindWindowLocked(w->parent); a; a = FindWindowLocked(a->parent)) {
        p.x += a->client.left;
        p.y += a->client.top;
    }
    return p;
}

POINT WindowOriginLocked(const Window* w)
{
    POINT p{w->window.left, w->window.top};
    if (const Window* parent = FindWindowLocked(w->parent)) {
        POINT o = ClientOriginLocked(parent);
        p.x += o.x;
        p.y += o.y;
    }
    return p;
}

RECT ScreenWindowRectLocked(const Window* w)
{
    POINT o = WindowOriginLocked(w);
    return RECT{o.x, o.y, o.x + (w->window.right - w->window.left), o.y + (w->window.bottom - w->window.top)};
}

RECT ScreenClientRectLocked(const Window* w)
{
    POINT o = ClientOriginLocked(w);
    return RECT{o.x, o.y, o.x + (w->client.right - w->client.left), o.y + (w->client.bottom - w->client.top)};
}

bool IsVisibleLocked(const Window* w)
{
    for (; w; w = FindWindowLocked(w->parent))
        if (!(w->style & 0x10000000)) return false;
    return true;
}

// A window is not its own descendant, and a null ancestor matches nothing.
bool IsDescendantLocked(HWND ancestor, HWND hwnd)
{
    for (Window* w = FindWindowLocked(hwnd); w; w = FindWindowLocked(w->parent))
        if (w->parent == ancestor && ancestor) return true;
    return false;
}

HWND TopLevelOfLocked(HWND hwnd)
{
    Window* w = FindWindowLocked(hwnd);
    while (w && w->parent) {
        Window* p = FindWindowLocked(w->parent);
        if (!p) break;
        w = p;
    }
    return w ? w->handle : nullptr;
}

// Returns the live list, not a copy: changes reorder the real windows, and the reference is to be
// used only under the lock.
std::vector<HWND>& SiblingListLocked(Window* w)
{
    if (Window* p = FindWindowLocked(w->parent)) return p->children;
    return GetState().topLevel;
}

LRESULT CallWindowProcedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    WNDPROC proc = nullptr;
    {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        Window* w = FindWindowLocked(hwnd);
        // WM_NCDESTROY still reaches a window that is being destroyed.
        if (!w) {
            auto it = s.windows.find(reinterpret_cast<uintptr_t>(hwnd));
            if (it == s.windows.end() || !(it->second->destroying && msg == WM_NCDESTROY)) return 0;
            w = it->second.get();
        }
        // Copied while the lock is held, so the hooks and the procedure run without it. A hook
        // that changes the window's procedure affects later messages, not this one.
        proc = w->proc;
    }
    RunCallWndProcHooks(hwnd, msg, wParam, lParam);
    return proc ? CallingBack([&] { return proc(hwnd, msg, wParam, lParam); }) : 0;
}

void NoteCallbackException() noexcept
{
    if (t_queue.queue) t_queue.queue->callbackException = std::current_exception();
}

// Compares the exception being handled with the noted one by identity, so another exception of the
// same type does not match.
bool ThrownByCallback() noexcept
{
    return t_queue.queue && t_queue.queue->callbackException &&
           t_queue.queue->callbackException == std::current_exception();
}

}  // namespace korvelin::user
