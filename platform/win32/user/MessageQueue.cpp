/*
 * Carries messages between threads and windows through one queue per thread. Posted messages,
 * messages sent from other threads and the quit flag are kept under the single lock in State,
 * which is released before a window procedure runs. GetMessageA and PeekMessageA go through
 * retrieve, which calls fetch for one pass over the sources and, for GetMessageA, waits in
 * WaitForQueue between passes. A send within the thread is a direct call; a send to another thread
 * queues a shared SentMessage, and the sender serves its own incoming messages until Answer or
 * ReplyMessage marks it done.
 */
#include "win32/user/MessageQueue.h"

#include "win32/kernel/LastError.h"
#include "win32/user/Hooks.h"
#include "win32/user/Input.h"
#include "win32/user/Painting.h"
#include "win32/user/PaintCall.h"
#include "win32/user/Timers.h"
#include "win32/user/UserState.h"
#include "win32/user/Window.h"

#include <poll.h>

#include <algorithm>
#include <new>
#include <strings.h>

namespace korvelin::user {

// WM_QUIT passes every filter. A window filter takes that exact window, not its children, and a
// range of 0 to 0 takes all messages.
bool MatchesFilter(HWND msgWindow, UINT msg, HWND filter, UINT filterMin, UINT filterMax)
{
    if (msg == WM_QUIT) return true;
    if (filter == reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1))) {
        if (msgWindow) return false;
    } else if (filter && msgWindow != filter) {
        return false;
    }
    if (filterMin == 0 && filterMax == 0) return true;
    // A reversed range accepts what lies outside the gap: with a minimum of 0x200 and a maximum of
    // 0x100, 0x250 and 0x50 match while 0x150 does not.
    if (filterMax < filterMin) return msg >= filterMin || msg <= filterMax;
    return msg >= filterMin && msg <= filterMax;
}

namespace {

// The answer to a sent message, given when its handling ends: the procedure's result, or 0 where
// the procedure threw (the exception goes on once the sender has its answer).
class Answer {
public:
    Answer(ThreadQueue& q, SentMessage& m) : q_(q), m_(m) {}
    Answer(const Answer&) = delete;
    Answer& operator=(const Answer&) = delete;
    // Runs on normal return and on unwinding alike, so a throwing procedure does not leave the
    // sender waiting for good.
    ~Answer()
    {
        std::lock_guard<std::mutex> g(GetState().lock);
        if (!q_.receiving.empty() && q_.receiving.back() == &m_) q_.receiving.pop_back();
        // ReplyMessage may have answered already; that earlier result stands and the procedure's
        // own return value is dropped.
        if (!m_.done) {
            m_.result = result;
            m_.done = true;
            if (m_.sender) Wake(*m_.sender);
        }
    }
    LRESULT result = 0;

private:
    // Both references are borrowed: the queue and the message have to outlive this object.
    ThreadQueue& q_;
    SentMessage& m_;
};

// Handles the messages other threads sent to this one, each answered whatever its procedure does.
void serveIncoming(ThreadQueue& q)
{
    State& s = GetState();
    // The lock is taken anew for each message and is free while its procedure runs, so other
    // threads can go on queueing; whatever arrives meanwhile is served in the same call.
    while (true) {
        std::shared_ptr<SentMessage> m;
        {
            std::lock_guard<std::mutex> g(s.lock);
            if (q.incoming.empty()) return;
            // A message that memory for its place among those being received ran short for stays
            // queued for the next look.
            q.receiving.push_back(q.incoming.front().get());
            m = std::move(q.incoming.front());
            q.incoming.pop_front();
        }
        // Declared after m, so it is destroyed first and the message still exists when the answer
        // is written.
        Answer answer(q, *m);
        // The procedure may send messages itself and come back into serveIncoming. That makes
        // receiving a stack, with the innermost message at the back.
        answer.result = CallWindowProcedure(m->hwnd, m->msg, m->wParam, m->lParam);
    }
}

// The call's answer, or `failure` with ERROR_NOT_ENOUGH_MEMORY where the queue's own memory ran
// short. What a window procedure or a hook threw on the way is the program's and goes on.
template <class Result, class Call>
Result answeringQueueMemory(Result failure, Call&& call)
{
    try {
        return call();
    } catch (const std::bad_alloc&) {
        if (ThrownByCallback()) throw;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return failure;
    }
}

void dispatchBackend()
{
    GetBackend()->DispatchEvents();
}

struct Fetched {
    QueuedMessage m;
    bool found = false;
};

bool fetch(ThreadQueue& q, MSG* out, HWND filter, UINT fmin, UINT fmax, UINT remove, char* ch, bool* hasChar)
{
    State& s = GetState();
    bool doRemove = (remove & PM_REMOVE) != 0;
    // Drained before anything is looked at. A message that arrives later makes the descriptor
    // readable again, so the next wait returns at once and the wake is not lost.
    DrainWake(q);
    dispatchBackend();
    serveIncoming(q);
    {
        std::lock_guard<std::mutex> g(s.lock);
        // Takes the oldest match; messages the filter refuses keep their place for a later call.
        for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
            if (!MatchesFilter(it->msg.hwnd, it->msg.message, filter, fmin, fmax)) continue;
            *out = it->msg;
            if (ch) *ch = it->ch;
            if (hasChar) *hasChar = it->hasChar;
            // Erasing invalidates the iterator, which is why the function returns straight after
            // it.
            if (doRemove) q.posted.erase(it);
            return true;
        }
    }
    QueuedMessage input;
    if (TakeInputMessage(q, filter, fmin, fmax, doRemove, input)) {
        *out = input.msg;
        if (ch) *ch = input.ch;
        if (hasChar) *hasChar = input.hasChar;
        return true;
    }
    std::lock_guard<std::mutex> g(s.lock);
    // Quitting is a flag and not a queued message, so it shows only once no matching posted
    // message or input is left. The filter is not asked, and a look without PM_REMOVE leaves the
    // flag set for the next call.
    if (q.quit) {
        *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, TickCount(), s.cursor};
        if (doRemove) q.quit = false;
        return true;
    }
    if (MatchesFilter(nullptr, WM_PAINT, nullptr, fmin, fmax) || (fmin == 0 && fmax == 0)) {
        // The special filter of -1 is no window to search for, so null is passed instead; the next
        // test then refuses the result, because WM_PAINT belongs to a window.
        HWND paint = FindWindowToPaintLocked(q, filter == reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)) ? nullptr : filter);
        if (paint && filter != reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1))) {
            *out = MSG{paint, WM_PAINT, 0, 0, TickCount(), s.cursor};
            // WM_PAINT stays until the window is validated; only the internal flag goes.
            if (doRemove)
                if (Window* w = FindWindowLocked(paint)) w->internalPaint = false;
            return true;
        }
    }
    // Timers come last and so give way to everything else. For the -1 filter, the window filter is
    // dropped and threadOnly carries the restriction.
    bool threadOnly = filter == reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));
    if (MatchesFilter(nullptr, WM_TIMER, nullptr, fmin, fmax) || (fmin == 0 && fmax == 0)) {
        MSG t;
        if (TakeDueTimerLocked(q, threadOnly ? nullptr : filter, threadOnly, doRemove, t)) {
            *out = t;
            return true;
        }
    }
    return false;
}

bool retrieve(MSG* out, HWND filter, UINT fmin, UINT fmax, UINT remove, bool wait)
{
    // Holding a shared pointer keeps the queue alive through waits and callbacks.
    std::shared_ptr<ThreadQueue> q = CurrentQueue();
    char ch = 0;
    bool hasChar = false;
    while (true) {
        if (fetch(*q, out, filter, fmin, fmax, remove, &ch, &hasChar)) {
            State& s = GetState();
            {
                std::lock_guard<std::mutex> g(s.lock);
                // Feeds GetMessageTime and GetMessagePos; a peek that leaves the message in the
                // queue updates them too.
                q->lastTime = out->time;
                q->lastPos = out->pt;
                if (out->message == WM_KEYDOWN || out->message == WM_SYSKEYDOWN) {
                    // Remembers the character that came with the key. Sources in fetch without one
                    // leave ch and hasChar at their initial values, but those do not yield key
                    // messages.
                    q->lastKey.vk = static_cast<BYTE>(out->wParam);
                    q->lastKey.ch = ch;
                    q->lastKey.valid = hasChar;
                }
            }
            // Called without the lock, so a hook can use the queue functions itself without
            // deadlocking.
            RunGetMessageHooks(*out, (remove & PM_REMOVE) != 0);
            return true;
        }
        if (!wait) return false;
        // A return from the wait does not promise a message that fits the filter, so the loop
        // fetches again.
        WaitForQueue(QS_ALLINPUT, INFINITE, nullptr, 0);
    }
}

}  // namespace

int QueueWakeDescriptor() { return CurrentQueue()->wakeFd; }

int WaitForQueue(UINT, DWORD timeoutMs, const int* descriptors, int count)
{
    std::shared_ptr<ThreadQueue> q = CurrentQueue();
    State& s = GetState();
    DWORD timerDelay;
    bool ready;
    {
        std::lock_guard<std::mutex> g(s.lock);
        timerDelay = NextTimerDelayLocked(*q);
        // The queue's contents are checked and not just the descriptor: an earlier fetch or a
        // waiting send may have drained the wake while posted messages stayed behind. A message
        // that arrives after this check makes wakeFd readable and ends the poll.
        ready = !q->posted.empty() || !q->incoming.empty() || !q->input.empty() || !s.raw.empty() || q->quit;
    }
    if (ready) return count;
    // Waiting takes no memory: the descriptors are polled from the stack.
    if (count < 0 || count > kMostWaitDescriptors) return -1;
    pollfd fds[kMostWaitDescriptors + 2];
    size_t used = 0;
    // The caller's descriptors go first so that their positions in fds are the indexes to answer.
    for (int i = 0; i < count; ++i) fds[used++] = pollfd{descriptors[i], POLLIN, 0};
    fds[used++] = pollfd{q->wakeFd, POLLIN, 0};
    int backendFd = GetBackend()->EventDescriptor();
    if (backendFd >= 0) fds[used++] = pollfd{backendFd, POLLIN, 0};
    // Sleeps no longer than until the next timer. With a timeout of 5000 and a timer due in 200,
    // poll ends after 200.
    DWORD wait = std::min(timeoutMs, timerDelay);
    int rc = ::poll(fds, used, wait == INFINITE ? -1 : static_cast<int>(wait));
    // Running out of time counts as a message when the timer was due within the timeout: a timer
    // at 200 gives count for a timeout of 5000 and -1 for one of 100. A failed poll, for instance
    // one interrupted by a signal, also gives -1.
    if (rc <= 0) return timerDelay <= timeoutMs && rc == 0 ? count : -1;
    // The lowest ready index wins, and the caller's descriptors come before the queue. The wake is
    // not drained here; fetch does that.
    for (int i = 0; i < count; ++i)
        if (fds[static_cast<size_t>(i)].revents) return i;
    return count;
}

}  // namespace korvelin::user

using namespace korvelin::user;

namespace {

LRESULT sendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (hwnd == HWND_BROADCAST) {
        std::vector<HWND> list;
        {
            State& s = GetState();
            std::lock_guard<std::mutex> g(s.lock);
            // Copied because SendMessageA takes the same lock, which is not recursive, and because
            // the procedures may create or destroy windows during the loop.
            list = s.topLevel;
        }
        for (HWND h : list) SendMessageA(h, msg, wParam, lParam);
        return 0;
    }
    std::shared_ptr<ThreadQueue> me = CurrentQueue();
    std::shared_ptr<SentMessage> sm;  // only to another thread's window
    {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        Window* w = FindWindowLocked(hwnd);
        if (!w) {
            auto it = s.windows.find(reinterpret_cast<uintptr_t>(hwnd));
            // A window being destroyed is no longer found by the normal lookup but still has to
            // receive WM_NCDESTROY, so that one message is let through.
            bool ncdestroy = it != s.windows.end() && it->second->destroying && msg == WM_NCDESTROY;
            if (!ncdestroy) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return 0;
            }
            w = it->second.get();
        }
        if (w->queue && w->queue != me) {
            // A queue that is no longer alive would not answer, so the call gives up at once and
            // does not wait.
            if (!w->queue->alive) return 0;
            // Shared between this call and the receiver's queue, so whichever finishes first
            // leaves the other a valid message. The sender's queue is stored for the wake that
            // follows the answer.
            sm = std::make_shared<SentMessage>(SentMessage{hwnd, msg, wParam, lParam, 0, false, me});
            w->queue->incoming.push_back(sm);
            Wake(*w->queue);
        }
    }
    // Window of this thread, or one without a queue: called directly, after the lock was released.
    if (!sm) return CallWindowProcedure(hwnd, msg, wParam, lParam);
    // Wait for the answer, serving messages sent to this thread meanwhile. Should one of their
    // procedures throw, the call leaves with it and the receiver answers no one.
    State& s = GetState();
    while (true) {
        DrainWake(*me);
        // Needed to avoid a deadlock: two threads sending to each other would otherwise both wait
        // for an answer neither can give.
        serveIncoming(*me);
        {
            std::lock_guard<std::mutex> g(s.lock);
            if (sm->done) return sm->result;
        }
        // Draining came before the check of done, so an answer given since then has made the
        // descriptor readable and this poll returns at once.
        pollfd fd{me->wakeFd, POLLIN, 0};
        ::poll(&fd, 1, -1);
    }
}

}  // namespace

// 0 with ERROR_NOT_ENOUGH_MEMORY where memory runs short for the sending itself.
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return answeringQueueMemory<LRESULT>(0, [&] { return sendMessage(hwnd, msg, wParam, lParam); });
}

// Within the thread this is an ordinary send that returns after the procedure. For another thread
// TRUE means only that the message was queued.
BOOL SendNotifyMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    State& s = GetState();
    {
        std::lock_guard<std::mutex> g(s.lock);
        Window* w = FindWindowLocked(hwnd);
        if (!w) return FALSE;
        if (w->queue && w->queue->threadId != GetCurrentThreadId()) {
            // Other threads get it like a posted message, without waiting.
            w->queue->posted.push_back(QueuedMessage{MSG{hwnd, msg, wParam, lParam, TickCount(), s.cursor}});
            Wake(*w->queue);
            return TRUE;
        }
    }
    // Outside the block above because SendMessageA takes the lock itself.
    SendMessageA(hwnd, msg, wParam, lParam);
    return TRUE;
}

BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Without a window the message goes to the calling thread's own queue, where a filter of -1
    // can pick it up.
    if (!hwnd) return PostThreadMessageA(GetCurrentThreadId(), msg, wParam, lParam);
    State& s = GetState();
    if (hwnd == HWND_BROADCAST) {
        std::vector<HWND> list;
        {
            std::lock_guard<std::mutex> g(s.lock);
            list = s.topLevel;
        }
        // Results for single windows are ignored, so a broadcast answers TRUE even if a window has
        // gone in the meantime.
        for (HWND h : list) PostMessageA(h, msg, wParam, lParam);
        return TRUE;
    }
    std::lock_guard<std::mutex> g(s.lock);
    Window* w = FindWindowLocked(hwnd);
    if (!w || !w->queue) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    w->queue->posted.push_back(QueuedMessage{MSG{hwnd, msg, wParam, lParam, TickCount(), s.cursor}});
    Wake(*w->queue);
    return TRUE;
}

BOOL PostThreadMessageA(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Makes sure the calling thread has its queue before the table is searched, so that a thread
    // can post to itself before it has retrieved anything.
    if (threadId == GetCurrentThreadId()) CurrentQueue();
    State& s = GetState();
    std::lock_guard<std::mutex> g(s.lock);
    auto it = s.queues.find(threadId);
    // The table holds weak references: a thread whose queue is gone yields null and is treated
    // like an unknown id.
    std::shared_ptr<ThreadQueue> q = it == s.queues.end() ? nullptr : it->second.lock();
    if (!q) {
        SetLastError(1444);  // ERROR_INVALID_THREAD_ID
        return FALSE;
    }
    q->posted.push_back(QueuedMessage{MSG{nullptr, msg, wParam, lParam, TickCount(), s.cursor}});
    Wake(*q);
    return TRUE;
}

void PostQuitMessage(int exitCode)
{
    std::shared_ptr<ThreadQueue> q = CurrentQueue();
    State& s = GetState();
    std::lock_guard<std::mutex> g(s.lock);
    // A second call before the flag is taken only replaces the exit code; one WM_QUIT comes out.
    q->quit = true;
    q->quitCode = exitCode;
    Wake(*q);
}

// Has three outcomes: TRUE, FALSE for WM_QUIT and -1 for an error. A loop testing only for
// non-zero would take -1 as a message.
BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax)
{
    if (!msg) return -1;
    if (hwnd && hwnd != reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)) && !IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    // -1 with ERROR_NOT_ENOUGH_MEMORY where memory runs short for the thread's queue or for taking
    // a message.
    return answeringQueueMemory<BOOL>(-1, [&] {
        // The result can be ignored, as retrieve returns only with a message when told to wait.
        retrieve(msg, hwnd, filterMin, filterMax, PM_REMOVE, true);
        return msg->message == WM_QUIT ? FALSE : TRUE;
    });
}

BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT remove)
{
    if (!msg) return FALSE;
    // FALSE with ERROR_NOT_ENOUGH_MEMORY where memory runs short for the thread's queue or for
    // taking a message.
    return answeringQueueMemory<BOOL>(FALSE, [&] {
        return retrieve(msg, hwnd, filterMin, filterMax, remove, false) ? TRUE : FALSE;
    });
}

BOOL WaitMessage()
{
    WaitForQueue(QS_ALLINPUT, INFINITE, nullptr, 0);
    return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg)
{
    if (!msg) return 0;
    // A timer with a callback is handled here without a window procedure, so it also works for
    // timers that have no window.
    if (msg->message == WM_TIMER && msg->lParam) {
        reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, TickCount());
        return 0;
    }
    if (!msg->hwnd) return 0;
    WNDPROC proc = nullptr;
    {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        Window* w = FindWindowLocked(msg->hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        // A thread dispatches only to its own windows; a message for another thread's window is
        // dropped with 0.
        if (w->queue && w->queue->threadId != GetCurrentThreadId()) return 0;
        // Copied under the lock and called after it is released, since the procedure will usually
        // use the queue functions itself.
        proc = w->proc;
    }
    if (!proc) return 0;
    if (msg->message == WM_PAINT)
        return CallPaint(msg->hwnd, [&] { return proc(msg->hwnd, msg->message, msg->wParam, msg->lParam); });
    return proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

namespace korvelin::user {

// The caller holds the lock. Raw input is routed first, so that what belongs to this queue is
// counted by its kind.
UINT QueueStatusLocked(ThreadQueue& q)
{
    State& s = GetState();
    RouteRawInputLocked(q);
    UINT now = 0;
    if (!q.posted.empty() || q.quit) now |= QS_POSTMESSAGE;
    if (!q.incoming.empty()) now |= QS_SENDMESSAGE;
    // Input that is neither a key nor a mouse move is reported as QS_MOUSEBUTTON.
    for (const RawInput& r : q.input)
        now |= (r.msg >= WM_KEYFIRST && r.msg <= WM_KEYLAST) ? QS_KEY : (r.msg == WM_MOUSEMOVE ? QS_MOUSEMOVE : QS_MOUSEBUTTON);
    // Raw input still unrouted has no known kind here, so all the input bits are set.
    if (!s.raw.empty()) now |= QS_INPUT;
    if (FindWindowToPaintLocked(q, nullptr)) now |= QS_PAINT;
    if (NextTimerDelayLocked(q) == 0) now |= QS_TIMER;
    return now;
}

}  // namespace korvelin::user

DWORD GetQueueStatus(UINT flags)
{
    std::shared_ptr<ThreadQueue> q = CurrentQueue();
    State& s = GetState();
    std::lock_guard<std::mutex> g(s.lock);
    UINT now = QueueStatusLocked(*q) & flags;
    // Both halves carry the same bits, as no record is kept of what is new since the last call. A
    // posted message and a due timer, 0x08 and 0x10, give 0x00180018.
    return MAKELONG(now, now);
}

BOOL InSendMessage()
{
    std::shared_ptr<ThreadQueue> q = CurrentQueue();
    State& s = GetState();
    std::lock_guard<std::mutex> g(s.lock);
    // Only messages from other threads enter receiving, so a send within the thread does not
    // count. The entry stays until the procedure ends, even after ReplyMessage.
    return !q->receiving.empty();
}

BOOL ReplyMessage(LRESULT result)
{
    std::shared_ptr<ThreadQueue> q = CurrentQueue();
    State& s = GetState();
    std::lock_guard<std::mutex> g(s.lock);
    if (q->receiving.empty()) return FALSE;
    // The innermost message is the one answered. Its sender goes on at once while the procedure
    // continues here; a second reply to the same message gets FALSE.
    SentMessage* m = q->receiving.back();
    if (m->done) return FALSE;
    m->result = result;
    m->done = true;
    if (m->sender) Wake(*m->sender);
    return TRUE;
}

DWORD GetMessageTime()
{
    std::shared_ptr<ThreadQueue> q = CurrentQueue();
    return q->lastTime;
}

DWORD GetMessagePos()
{
    std::shared_ptr<ThreadQueue> q = CurrentQueue();
    // x is in the low word and y in the high word, 16 bits each. Negative positions survive only
    // if the reader extends the sign: -5 is stored as 0xFFFB.
    return static_cast<DWORD>(MAKELONG(static_cast<WORD>(q->lastPos.x), static_cast<WORD>(q->lastPos.y)));
}

namespace korvelin::user {

// Registered messages and clipboard formats share one table of names (0xC000 to 0xFFFF).
UINT RegisterAtomName(LPCSTR name)
{
    // Allocated and not freed, so the table stays usable while other static objects are destroyed
    // at exit.
    static std::mutex* lock = new std::mutex;
    static std::vector<std::string>* names = new std::vector<std::string>;
    if (!name || !*name) return 0;
    std::lock_guard<std::mutex> g(*lock);
    // The comparison ignores case, so "Update" and "UPDATE" share a number. Names are not removed,
    // which keeps an id valid once given.
    for (size_t i = 0; i < names->size(); ++i)
        if (strcasecmp((*names)[i].c_str(), name) == 0) return static_cast<UINT>(0xC000 + i);
    // 0x4000 names fill the range, the last being 0xC000 + 0x3FFF = 0xFFFF; after that new names
    // get 0 while known ones are still found.
    if (names->size() >= 0x4000) return 0;
    names->push_back(name);
    return static_cast<UINT>(0xC000 + names->size() - 1);
}

}  // namespace korvelin::user

UINT RegisterWindowMessageA(LPCSTR name) { return RegisterAtomName(name); }
