// Waiting on kernel objects: WaitForSingleObject and WaitForMultipleObjects.
//
// Every waitable object derives from korvelin::Waitable. All waitable state is guarded by one
// process-wide dispatcher lock, which makes a wait for all objects atomic: it is satisfied only at
// a moment when every object is signalled, and only then are the objects consumed (an auto-reset
// event is reset by the wait that it satisfies, and by no other).
//
// Extending the machinery from another layer (for example MsgWaitForMultipleObjects in the window
// layer): derive a Waitable whose IsSignalled() answers from the layer's own state (a thread's
// message queue holding input of the wanted kinds), and whenever that state may have become
// signalled, call WakeWaiters() with the dispatcher lock held:
//
//     {
//         korvelin::DispatcherLock lock;
//         queue.hasInput = true;      // state read by IsSignalled()
//         queue.waitable.WakeWaiters();
//     }
//
// then wait with WaitForWaitables() on the handles' objects followed by that waitable. IsSignalled()
// and OnSatisfied() run with the dispatcher lock held: they must be quick and must not take locks
// that are ever held while the dispatcher lock is being entered.
#pragma once

#include "win32/kernel/KernelObject.h"

#include <mutex>
#include <vector>

constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_ABANDONED_0 = 0x80;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

// Timeouts are in milliseconds; INFINITE waits for ever, 0 only tests. Answers WAIT_OBJECT_0 + i
// (the lowest signalled index when waiting for any; 0 when waiting for all), WAIT_TIMEOUT, or
// WAIT_FAILED with the last error set (an invalid or non-waitable handle: ERROR_INVALID_HANDLE; no
// handles, more than MAXIMUM_WAIT_OBJECTS, or one object twice in a wait for all:
// ERROR_INVALID_PARAMETER).
DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

namespace korvelin {

// The lock guarding the state of every waitable object.
class DispatcherLock {
public:
    DispatcherLock();
    ~DispatcherLock();
    DispatcherLock(const DispatcherLock&) = delete;
    DispatcherLock& operator=(const DispatcherLock&) = delete;
};

struct Waiter;

class Waitable : public KernelObject {
public:
    // With the dispatcher lock held: whether a wait on this object would be satisfied now.
    virtual bool IsSignalled() const = 0;
    // With the dispatcher lock held: a wait was satisfied with this object (consume the signal).
    virtual void OnSatisfied() {}

    // With the dispatcher lock held, after the state changed: lets the waiting threads look again.
    void WakeWaiters();

private:
    friend DWORD WaitForWaitables(Waitable* const*, size_t, bool, DWORD);
    // The waiting threads: the first in place, so that one thread's wait (for a thread's end, for
    // a request or its answer) needs no memory, also where memory has run out; the others listed.
    Waiter* firstWaiter_ = nullptr;
    std::vector<Waiter*> waiters_;
};

// The wait itself over objects the caller keeps alive. Same answers as WaitForMultipleObjects but
// without a count limit; the caller has checked its arguments.
DWORD WaitForWaitables(Waitable* const* objects, size_t count, bool waitAll, DWORD milliseconds);

}  // namespace korvelin
