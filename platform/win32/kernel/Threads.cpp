#include "win32/kernel/Threads.h"

#include "win32/kernel/LastError.h"
#include "win32/kernel/Wait.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

std::atomic<DWORD> g_nextThreadId{4};
thread_local DWORD t_threadId = 0;

DWORD newThreadId() { return g_nextThreadId.fetch_add(4, std::memory_order_relaxed); }

int niceFor(int priority)
{
    switch (priority) {
    case THREAD_PRIORITY_IDLE: return 19;
    case THREAD_PRIORITY_LOWEST: return 10;
    case THREAD_PRIORITY_BELOW_NORMAL: return 5;
    case THREAD_PRIORITY_ABOVE_NORMAL: return -5;
    case THREAD_PRIORITY_HIGHEST: return -10;
    case THREAD_PRIORITY_TIME_CRITICAL: return -20;
    default: return 0;
    }
}

class Thread;

// A thread's handle is signalled once the thread has really ended: after its routine, its
// thread-local destructors and the C library's own clean-up. One process-wide reaper joins each
// thread that has finished its routine and only then signals it, so that a program that waits for
// a thread and goes on to exit never runs its static destructors beside the thread's last steps.
// The reaper and its queue are never destroyed: threads may still hand themselves over while the
// process exits.
class Reaper {
public:
    static Reaper& Get()
    {
        static Reaper* reaper = new Reaper;
        return *reaper;
    }

    // Whether the reaper's thread runs, started now where it does not yet: no thread may start
    // without it, or its end would never be signalled (and waits for it never return).
    bool Running()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!running_) {
            pthread_t handle;
            if (pthread_create(&handle, nullptr, &Reaper::Main, this) == 0) {
                pthread_detach(handle);
                running_ = true;
            }
        }
        return running_;
    }

    // Called by a thread as the last thing it does in its routine's wrapper. The thread waits in
    // a list of the threads' own links: handing over needs no memory, which may have run out.
    void Hand(pthread_t handle, Thread* thread);

private:
    Reaper() = default;

    static void* Main(void* self);

    std::mutex mutex_;
    bool running_ = false;
    std::condition_variable wake_;
    Thread* first_ = nullptr;  // handed over, oldest first
    Thread* last_ = nullptr;
};

class Thread final : public korvelin::Waitable {
public:
    Thread(LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD suspendCount)
        : start_(start), parameter_(parameter), id_(newThreadId()), suspendCount_(suspendCount)
    {
    }

    DWORD id() const { return id_; }

    bool IsSignalled() const override { return ended_; }

    // Runs on the new thread; the thread's reference goes to the reaper, which signals the end.
    void Run()
    {
        t_threadId = id_;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            systemTid_ = gettid();
            resumed_.wait(lock, [this] { return suspendCount_ == 0; });
            applyPriority();
        }
        start_(parameter_);
        Reaper::Get().Hand(pthread_self(), this);
    }

    static void* Main(void* self)
    {
        static_cast<Thread*>(self)->Run();
        return nullptr;
    }

    // On the reaper, once the thread has been joined.
    void SignalEnd()
    {
        {
            korvelin::DispatcherLock lock;
            ended_ = true;
            WakeWaiters();
        }
        Release();
    }

    DWORD Resume()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const DWORD previous = suspendCount_;
        if (suspendCount_ > 0 && --suspendCount_ == 0)
            resumed_.notify_all();
        return previous;
    }

    void SetPriority(int priority)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        priority_ = priority;
        if (systemTid_ != 0 && suspendCount_ == 0)
            applyPriority();
    }

    int Priority()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return priority_;
    }

private:
    void applyPriority()
    {
        // Per-thread nice value on Linux; a refused raise leaves the thread as it is.
        setpriority(PRIO_PROCESS, static_cast<id_t>(systemTid_), niceFor(priority_));
    }

    LPTHREAD_START_ROUTINE start_;
    LPVOID parameter_;
    const DWORD id_;
    std::mutex mutex_;
    std::condition_variable resumed_;
    DWORD suspendCount_;
    int priority_ = THREAD_PRIORITY_NORMAL;
    pid_t systemTid_ = 0;
    bool ended_ = false;  // dispatcher lock

public:
    // The reaper's list (its lock).
    pthread_t endedHandle_ = {};
    Thread* nextEnded_ = nullptr;
};

void Reaper::Hand(pthread_t handle, Thread* thread)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        thread->endedHandle_ = handle;
        thread->nextEnded_ = nullptr;
        if (last_)
            last_->nextEnded_ = thread;
        else
            first_ = thread;
        last_ = thread;
    }
    wake_.notify_one();
}

void* Reaper::Main(void* self)
{
    auto* reaper = static_cast<Reaper*>(self);
    for (;;) {
        Thread* next = nullptr;
        {
            std::unique_lock<std::mutex> lock(reaper->mutex_);
            reaper->wake_.wait(lock, [reaper] { return reaper->first_ != nullptr; });
            next = reaper->first_;
            reaper->first_ = next->nextEnded_;
            if (!reaper->first_)
                reaper->last_ = nullptr;
        }
        pthread_join(next->endedHandle_, nullptr);
        next->SignalEnd();
    }
    return nullptr;
}

bool validPriority(int p)
{
    return (p >= THREAD_PRIORITY_LOWEST && p <= THREAD_PRIORITY_HIGHEST) || p == THREAD_PRIORITY_IDLE ||
           p == THREAD_PRIORITY_TIME_CRITICAL;
}

}  // namespace

DWORD GetCurrentThreadId()
{
    if (t_threadId == 0)
        t_threadId = newThreadId();
    return t_threadId;
}

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags,
                    LPDWORD threadId)
{
    if (!start) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Everything the thread needs is had before it starts: a thread that runs has its handle.
    korvelin::Ref<Thread> thread;
    HANDLE handle = nullptr;
    try {
        thread = korvelin::Ref<Thread>::Adopt(new Thread(start, parameter, (flags & CREATE_SUSPENDED) ? 1 : 0));
        if (Reaper::Get().Running())
            handle = korvelin::InsertHandle(thread.get());
    } catch (const std::bad_alloc&) {
    }
    if (!handle) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    thread->AddRef();  // the running thread's own reference, dropped when its end is signalled
    pthread_t running;
    if (pthread_create(&running, nullptr, &Thread::Main, thread.get()) != 0) {
        thread->Release();
        CloseHandle(handle);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (threadId)
        *threadId = thread->id();
    return handle;
}

DWORD ResumeThread(HANDLE handle)
{
    auto thread = korvelin::LookupHandleAs<Thread>(handle);
    if (!thread)
        return static_cast<DWORD>(-1);
    return thread->Resume();
}

BOOL SetThreadPriority(HANDLE handle, int priority)
{
    auto thread = korvelin::LookupHandleAs<Thread>(handle);
    if (!thread)
        return FALSE;
    if (!validPriority(priority)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    thread->SetPriority(priority);
    return TRUE;
}

int GetThreadPriority(HANDLE handle)
{
    auto thread = korvelin::LookupHandleAs<Thread>(handle);
    return thread ? thread->Priority() : THREAD_PRIORITY_ERROR_RETURN;
}

BOOL DisableThreadLibraryCalls(HMODULE module)
{
    if (!module) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}
