#include "win32/user/Hooks.h"

#include "win32/kernel/LastError.h"
#include "win32/user/UserState.h"

#include <memory>
#include <new>

struct HHOOK__ {
    int type;
    HOOKPROC proc;
    std::weak_ptr<korvelin::user::ThreadQueue> queue;
};

namespace korvelin::user {

namespace {

// The hooks running on this thread, innermost last (type and place in its chain): a hook that
// passes the call on without naming itself continues from where it runs, as the handle is only
// a hint. Hooks nest a few deep at most (a hook's own messages are not hooked again): a fixed
// array takes no memory, and has nothing for the thread's end to destroy.
struct RunningHook {
    int type;
    size_t index;
};
constexpr int kMaxRunningHooks = 32;
thread_local RunningHook t_running[kMaxRunningHooks];
thread_local int t_hookDepth = 0;

std::vector<std::pair<HHOOK, void*>>* chainOf(ThreadQueue& q, int type)
{
    switch (type) {
    case WH_CALLWNDPROC: return &q.callWndProcHooks;
    case WH_GETMESSAGE: return &q.getMessageHooks;
    case WH_MSGFILTER: return &q.msgFilterHooks;
    default: return nullptr;
    }
}

LRESULT callFrom(ThreadQueue& q, int type, size_t index, int code, WPARAM wParam, LPARAM lParam)
{
    HOOKPROC proc = nullptr;
    {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        auto* chain = chainOf(q, type);
        if (!chain || index >= chain->size()) return 0;
        proc = reinterpret_cast<HOOKPROC>((*chain)[index].second);
    }
    if (t_hookDepth == kMaxRunningHooks) return 0;
    // The hook runs until it returns or throws.
    struct Running {
        Running(int type, size_t index) { t_running[t_hookDepth++] = RunningHook{type, index}; }
        ~Running() { --t_hookDepth; }
    } running(type, index);
    return CallingBack([&] { return proc(code, wParam, lParam); });
}

}  // namespace

void RunCallWndProcHooks(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (t_hookDepth > 0) return;  // a hook's own messages are not hooked again
    std::shared_ptr<ThreadQueue> q = CurrentQueue();
    {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        if (q->callWndProcHooks.empty()) return;
    }
    CWPSTRUCT cwp{lParam, wParam, msg, hwnd};
    callFrom(*q, WH_CALLWNDPROC, 0, HC_ACTION, TRUE, reinterpret_cast<LPARAM>(&cwp));
}

void RunGetMessageHooks(MSG& msg, bool removed)
{
    if (t_hookDepth > 0) return;
    std::shared_ptr<ThreadQueue> q = CurrentQueue();
    {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        if (q->getMessageHooks.empty()) return;
    }
    callFrom(*q, WH_GETMESSAGE, 0, HC_ACTION, removed ? 1 : 0, reinterpret_cast<LPARAM>(&msg));
}

}  // namespace korvelin::user

using namespace korvelin::user;

HHOOK SetWindowsHookExA(int type, HOOKPROC proc, HINSTANCE, DWORD threadId)
{
    if (!proc || (threadId != 0 && threadId != GetCurrentThreadId())) return nullptr;
    try {
        std::shared_ptr<ThreadQueue> q = CurrentQueue();
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        auto* chain = chainOf(*q, type);
        if (!chain) return nullptr;
        auto h = std::make_unique<HHOOK__>(HHOOK__{type, proc, q});
        chain->insert(chain->begin(), {h.get(), reinterpret_cast<void*>(proc)});
        return h.release();
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

BOOL UnhookWindowsHookEx(HHOOK hook)
{
    if (!hook) return FALSE;
    std::shared_ptr<ThreadQueue> q = hook->queue.lock();
    State& s = GetState();
    std::lock_guard<std::mutex> g(s.lock);
    if (!q) {
        // Its thread has ended and taken the chain with it: only the handle is left to free.
        delete hook;
        return TRUE;
    }
    auto* chain = chainOf(*q, hook->type);
    auto it = std::find_if(chain->begin(), chain->end(), [hook](const auto& e) { return e.first == hook; });
    if (it == chain->end()) return FALSE;
    chain->erase(it);
    delete hook;
    return TRUE;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam)
{
    if (hook) {
        std::shared_ptr<ThreadQueue> q = hook->queue.lock();
        if (!q) return 0;
        size_t next = 0;
        bool found = false;
        {
            State& s = GetState();
            std::lock_guard<std::mutex> g(s.lock);
            auto* chain = chainOf(*q, hook->type);
            auto it = std::find_if(chain->begin(), chain->end(), [hook](const auto& e) { return e.first == hook; });
            found = it != chain->end();
            if (found) next = static_cast<size_t>(it - chain->begin()) + 1;
        }
        if (found) return callFrom(*q, hook->type, next, code, wParam, lParam);
    }
    // Without its handle (or with one that left the chain) the call goes on from the hook that runs.
    if (t_hookDepth == 0) return 0;
    const auto [type, index] = t_running[t_hookDepth - 1];
    return callFrom(*CurrentQueue(), type, index + 1, code, wParam, lParam);
}

BOOL CallMsgFilterA(LPMSG msg, int code)
{
    if (!msg) return FALSE;
    std::shared_ptr<ThreadQueue> q = CurrentQueue();
    {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        if (q->msgFilterHooks.empty()) return FALSE;
    }
    return korvelin::user::callFrom(*q, WH_MSGFILTER, 0, code, 0, reinterpret_cast<LPARAM>(msg)) != 0;
}
