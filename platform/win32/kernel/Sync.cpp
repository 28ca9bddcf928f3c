/*
 * Builds critical sections on a pthread mutex and events on the Waitable base. A section adds an
 * owner id and a recursion count, because a default mutex cannot portably be locked twice by one
 * thread; entering and leaving change the count only while the mutex is held. An event is a flag
 * under the dispatcher lock, reached through a handle. A section must be initialised before use
 * and left as often as it was entered.
 */
#include "win32/kernel/Sync.h"

#include "win32/kernel/LastError.h"
#include "win32/kernel/Threads.h"
#include "win32/kernel/Wait.h"

#include <sched.h>

#include <new>

namespace {

DWORD owner(const CRITICAL_SECTION* s) { return __atomic_load_n(&s->OwningThread, __ATOMIC_ACQUIRE); }

void cpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

class Event final : public korvelin::Waitable {
public:
    Event(bool manualReset, bool signalled) : manualReset_(manualReset), signalled_(signalled) {}

    // Neither this nor OnSatisfied takes the dispatcher lock, so the waiting code must hold it
    // across both; otherwise two waits could use up one auto-reset signal.
    bool IsSignalled() const override { return signalled_; }
    void OnSatisfied() override
    {
        if (!manualReset_)
            signalled_ = false;
    }

    void Set()
    {
        korvelin::DispatcherLock lock;
        // The flag is raised before the wake and under the same lock, so a woken waiter finds it
        // set.
        signalled_ = true;
        WakeWaiters();
    }
    void Reset()
    {
        korvelin::DispatcherLock lock;
        signalled_ = false;
    }

private:
    const bool manualReset_;
    bool signalled_;  // dispatcher lock
};

}  // namespace

void InitializeCriticalSection(LPCRITICAL_SECTION section) { InitializeCriticalSectionAndSpinCount(section, 0); }

// Only the low 24 bits of the count are kept: 0x80000FA0 gives 0xFA0, which is 4000 tries.
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD spinCount)
{
    pthread_mutex_init(&section->Mutex, nullptr);
    section->OwningThread = 0;
    section->RecursionCount = 0;
    // The high bit asks Windows to preallocate its event; there is nothing to preallocate here.
    section->SpinCount = spinCount & 0x00FFFFFF;
    return TRUE;
}

void EnterCriticalSection(LPCRITICAL_SECTION section)
{
    const DWORD me = GetCurrentThreadId();
    // This check needs no lock: a thread stores only its own id, so a match means that it already
    // holds the mutex, and any other value sends it on to the mutex.
    if (owner(section) == me) {
        ++section->RecursionCount;
        return;
    }
    bool taken = false;
    for (DWORD i = 0; i < section->SpinCount && !taken; ++i) {
        taken = pthread_mutex_trylock(&section->Mutex) == 0;
        if (!taken)
            cpuRelax();
    }
    if (!taken)
        pthread_mutex_lock(&section->Mutex);
    __atomic_store_n(&section->OwningThread, me, __ATOMIC_RELEASE);
    section->RecursionCount = 1;
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section)
{
    const DWORD me = GetCurrentThreadId();
    if (owner(section) == me) {
        ++section->RecursionCount;
        return TRUE;
    }
    if (pthread_mutex_trylock(&section->Mutex) != 0)
        return FALSE;
    __atomic_store_n(&section->OwningThread, me, __ATOMIC_RELEASE);
    section->RecursionCount = 1;
    return TRUE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION section)
{
    if (owner(section) != GetCurrentThreadId())
        return;
    if (--section->RecursionCount > 0)
        return;
    // The owner is cleared before the unlock. Done after it, the 0 could overwrite the id of the
    // next thread to enter.
    __atomic_store_n(&section->OwningThread, 0, __ATOMIC_RELEASE);
    pthread_mutex_unlock(&section->Mutex);
}

// The section must be free by now, since destroying a locked pthread mutex is undefined.
void DeleteCriticalSection(LPCRITICAL_SECTION section)
{
    pthread_mutex_destroy(&section->Mutex);
    section->OwningThread = 0;
    section->RecursionCount = 0;
}

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name)
{
    if (name) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    try {
        auto event = korvelin::Ref<Event>::Adopt(new Event(manualReset != FALSE, initialState != FALSE));
        HANDLE handle = korvelin::InsertHandle(event.get());
        // Windows programs may check for ERROR_ALREADY_EXISTS after a successful call, so no stale
        // code may remain.
        SetLastError(ERROR_SUCCESS);
        return handle;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

BOOL SetEvent(HANDLE handle)
{
    auto event = korvelin::LookupHandleAs<Event>(handle);
    if (!event)
        return FALSE;
    event->Set();
    return TRUE;
}

BOOL ResetEvent(HANDLE handle)
{
    auto event = korvelin::LookupHandleAs<Event>(handle);
    if (!event)
        return FALSE;
    event->Reset();
    return TRUE;
}
