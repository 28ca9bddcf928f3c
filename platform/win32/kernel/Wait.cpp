/*
 * Lets threads block until kernel objects are signalled. WaitForMultipleObjects turns handles into
 * objects and WaitForWaitables tests them under the one dispatcher mutex, listing a stack-held
 * Waiter on each object before it sleeps. WakeWaiters only prompts a new look: the woken thread
 * takes the mutex and tests the objects itself.
 */
#include "win32/kernel/Wait.h"

#include "win32/kernel/LastError.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <new>

namespace korvelin {

namespace {

std::mutex& dispatcherMutex()
{
    // Made in place and never destroyed: it outlives static destruction (detached threads end
    // late), and the first wait or signal needs no memory for it.
    alignas(std::mutex) static unsigned char storage[sizeof(std::mutex)];
    static std::mutex* m = new (storage) std::mutex;
    return *m;
}

}  // namespace

// One per waiting call, so a single thread sleeps on each condition variable and notify_one is
// enough.
struct Waiter {
    std::condition_variable wake;
};

DispatcherLock::DispatcherLock() { dispatcherMutex().lock(); }
DispatcherLock::~DispatcherLock() { dispatcherMutex().unlock(); }

void Waitable::WakeWaiters()
{
    if (firstWaiter_)
        firstWaiter_->wake.notify_one();
    for (Waiter* w : waiters_)
        w->wake.notify_one();
}

DWORD WaitForWaitables(Waitable* const* objects, size_t count, bool waitAll, DWORD milliseconds)
{
    using Clock = std::chrono::steady_clock;
    // Fixed once, so repeated wake-ups don't lengthen the wait.
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    Waiter self;
    bool registered = false;
    bool timedOut = false;
    std::unique_lock<std::mutex> lock(dispatcherMutex());

    auto unregister = [&] {
        if (!registered)
            return;
        // Runs with the lock held on every way out after registering. An object given twice in a
        // wait for any holds self twice, and each pass removes one entry.
        for (size_t i = 0; i < count; ++i) {
            if (objects[i]->firstWaiter_ == &self) {
                objects[i]->firstWaiter_ = nullptr;
                continue;
            }
            auto& list = objects[i]->waiters_;
            auto it = std::find(list.begin(), list.end(), &self);
            if (it != list.end())
                list.erase(it);
        }
    };

    for (;;) {
        if (waitAll) {
            bool all = true;
            for (size_t i = 0; i < count && all; ++i)
                all = objects[i]->IsSignalled();
            if (all) {
                // Signals are consumed only after every object tested signalled; a partly
                // satisfied wait takes nothing.
                for (size_t i = 0; i < count; ++i)
                    objects[i]->OnSatisfied();
                unregister();
                return WAIT_OBJECT_0;
            }
        } else {
            for (size_t i = 0; i < count; ++i) {
                if (objects[i]->IsSignalled()) {
                    objects[i]->OnSatisfied();
                    unregister();
                    return WAIT_OBJECT_0 + static_cast<DWORD>(i);
                }
            }
        }
        // Reached only after a test of the objects, so a zero timeout still tests once and a
        // signal arriving right at the deadline still counts.
        if (milliseconds == 0 || timedOut) {
            unregister();
            return WAIT_TIMEOUT;
        }
        // Registering under the same lock as the test above leaves no gap in which a signal could
        // be missed; the entries then stay until the wait ends.
        if (!registered) {
            registered = true;
            try {
                for (size_t i = 0; i < count; ++i) {
                    if (!objects[i]->firstWaiter_)
                        objects[i]->firstWaiter_ = &self;
                    else
                        objects[i]->waiters_.push_back(&self);
                }
            } catch (const std::bad_alloc&) {
                // No waiter may stay listed once this frame is gone.
                unregister();
                SetLastError(ERROR_NOT_ENOUGH_MEMORY);
                return WAIT_FAILED;
            }
        }
        // Waiting releases the mutex so that other threads can signal. Spurious wake-ups are
        // harmless, as the loop tests again.
        if (milliseconds == INFINITE)
            self.wake.wait(lock);
        else if (self.wake.wait_until(lock, deadline) == std::cv_status::timeout)
            timedOut = true;  // look once more, then give up
    }
}

}  // namespace korvelin

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds)
{
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    // Held on the stack: a wait needs no memory of its own (it also serves code that cleans up
    // after memory ran out).
    korvelin::Ref<korvelin::Waitable> held[MAXIMUM_WAIT_OBJECTS];
    korvelin::Waitable* objects[MAXIMUM_WAIT_OBJECTS];
    for (DWORD i = 0; i < count; ++i) {
        auto object = korvelin::LookupHandleAs<korvelin::Waitable>(handles[i]);
        if (!object)
            return WAIT_FAILED;
        // A repeated object would be consumed twice for a single signal, so a wait for all refuses
        // it.
        if (waitAll && std::find(objects, objects + i, object.get()) != objects + i) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return WAIT_FAILED;
        }
        // The raw pointer is read before the reference is moved into held, which keeps the object
        // alive throughout the wait.
        objects[i] = object.get();
        held[i] = std::move(object);
    }
    return korvelin::WaitForWaitables(objects, count, waitAll != FALSE, milliseconds);
}

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds)
{
    return WaitForMultipleObjects(1, &object, FALSE, milliseconds);
}
