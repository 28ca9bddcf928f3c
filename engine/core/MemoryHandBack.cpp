#include "engine/core/MemoryHandBack.h"

#include "win32/kernel/NeverDestroyed.h"

#include <malloc.h>

#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace {

// Never destroyed: a hand-back may still run while the process exits.
struct HandBacks {
    std::mutex lock;
    std::condition_variable changed;
    uint64_t asked = 0;  // hand-backs asked for
    uint64_t done = 0;   // of them, those a walk begun after them has answered
    bool running = false;  // a thread walks, or is about to
};

HandBacks& State()
{
    static korvelin::NeverDestroyed<HandBacks> state;
    return state.get();
}

void Walk()
{
    HandBacks& state = State();
    std::unique_lock<std::mutex> hold(state.lock);
    while (state.done < state.asked) {
        const uint64_t answered = state.asked;
        hold.unlock();
        malloc_trim(0);
        hold.lock();
        state.done = answered;
        state.changed.notify_all();
    }
    state.running = false;
}

}  // namespace

void HandFreedMemoryBack()
{
    HandBacks& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    ++state.asked;
    if (state.running)
        return;
    try {
        std::thread(Walk).detach();
        state.running = true;
    } catch (const std::system_error&) {
        state.done = state.asked;
        state.changed.notify_all();
    } catch (const std::bad_alloc&) {
        state.done = state.asked;
        state.changed.notify_all();
    }
}

void WaitForFreedMemoryHandBacks()
{
    HandBacks& state = State();
    std::unique_lock<std::mutex> hold(state.lock);
    state.changed.wait(hold, [&state] { return state.done == state.asked; });
}
