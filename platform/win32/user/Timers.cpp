/*
 * Keeps timers as due times in the shared state instead of posting messages when they run out. A
 * thread fetching messages asks for a due timer and gets a WM_TIMER made on the spot; one about to
 * sleep asks how long it may. Setting and killing take the state lock themselves, while the
 * functions ending in Locked expect it held.
 */
#include "win32/user/Timers.h"

#include "win32/kernel/AnswerNotEnoughMemory.h"
#include "win32/kernel/LastError.h"
#include "win32/user/UserState.h"

namespace korvelin::user {

// Picks the matching timer that has been due longest; on a tie the one earlier in the list wins.
bool TakeDueTimerLocked(ThreadQueue& q, HWND filter, bool threadOnly, bool remove, MSG& out)
{
    State& s = GetState();
    uint64_t now = NowMs();
    Timer* best = nullptr;
    for (Timer& t : s.timers) {
        if (t.queue.get() != &q || t.due > now) continue;
        if (threadOnly && t.hwnd) continue;
        if (filter && t.hwnd != filter) continue;
        if (!best || t.due < best->due) best = &t;
    }
    if (!best) return false;
    out = MSG{best->hwnd, WM_TIMER, best->id, reinterpret_cast<LPARAM>(best->proc), static_cast<DWORD>(now), s.cursor};
    // Counted from now, not from the old due time, so missed periods merge into one message: a 100
    // ms timer due at 1000 but taken at 1350 is next due at 1450.
    if (remove) best->due = now + best->elapse;
    return true;
}

DWORD NextTimerDelayLocked(const ThreadQueue& q)
{
    State& s = GetState();
    uint64_t now = NowMs();
    uint64_t next = UINT64_MAX;
    for (const Timer& t : s.timers)
        if (t.queue.get() == &q) next = std::min(next, t.due);
    if (next == UINT64_MAX) return INFINITE;
    // The cap keeps a long delay from being cut to 32 bits or read as INFINITE.
    return next <= now ? 0 : static_cast<DWORD>(std::min<uint64_t>(next - now, 0x7FFFFFFF));
}

void KillWindowTimersLocked(HWND hwnd)
{
    std::erase_if(GetState().timers, [hwnd](const Timer& t) { return t.hwnd == hwnd; });
}

}  // namespace korvelin::user

using namespace korvelin::user;

namespace {

UINT_PTR setTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc)
{
    // Must come before the lock: the first call on a thread takes the same non-recursive lock.
    std::shared_ptr<ThreadQueue> me = CurrentQueue();
    State& s = GetState();
    std::lock_guard<std::mutex> g(s.lock);
    std::shared_ptr<ThreadQueue> q = me;
    if (hwnd) {
        Window* w = FindWindowLocked(hwnd);
        if (!w || !w->queue) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        // Timers of another thread's window are refused, as on Windows.
        if (w->queue != me) {
            SetLastError(ERROR_ACCESS_DENIED);
            return 0;
        }
        q = w->queue;
    }
    elapse = std::clamp<UINT>(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    if (!hwnd) {
        // A thread timer keeps its id when the caller passes one it owns.
        bool known = false;
        for (const Timer& t : s.timers) known |= !t.hwnd && t.id == id && t.queue == q;
        // An id the thread does not own is replaced by a fresh one.
        if (!known) id = ++s.nextThreadTimerId;
    }
    for (Timer& t : s.timers)
        if (t.hwnd == hwnd && t.id == id && t.queue == q) {
            t.elapse = elapse;
            t.due = NowMs() + elapse;
            t.proc = proc;
            // Ends the queue's next wait at once, so that the delay can be worked out again with
            // the new due time.
            Wake(*q);
            return hwnd ? (id ? id : 1) : id;
        }
    s.timers.push_back(Timer{hwnd, id, q, elapse, NowMs() + elapse, proc});
    Wake(*q);
    // 0 would mean failure, so a window timer with id 0 answers 1; the stored timer keeps id 0.
    return hwnd ? (id ? id : 1) : id;
}

}  // namespace

// 0 with ERROR_NOT_ENOUGH_MEMORY where memory runs short for the thread's queue or the timer: no
// timer is set or changed.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc)
{
    return korvelin::AnswerNotEnoughMemory<UINT_PTR>(0, [&] { return setTimer(hwnd, id, elapse, proc); });
}

// A window's timer is found whichever thread asks; a thread timer only by the thread that set it.
BOOL KillTimer(HWND hwnd, UINT_PTR id)
{
    std::shared_ptr<ThreadQueue> me = CurrentQueue();
    State& s = GetState();
    std::lock_guard<std::mutex> g(s.lock);
    auto it = std::find_if(s.timers.begin(), s.timers.end(),
                           [&](const Timer& t) { return t.hwnd == hwnd && t.id == id && (hwnd || t.queue == me); });
    if (it == s.timers.end()) return FALSE;
    s.timers.erase(it);
    // A WM_TIMER already taken from the queue is not recalled; nothing is queued ahead.
    return TRUE;
}
