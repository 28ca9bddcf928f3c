/*
 * Moves activation and keyboard focus between windows and tells the windows concerned. Both are
 * single handles in the shared state, s.active and s.focus, read and written under its lock. The
 * lock is released before messages are sent, because window procedures may call back into these
 * functions, and the state is read again afterwards. SetFocus activates the top-level window
 * first, and ActivateWindow clears focus left in another top-level window, so the two call each
 * other until nothing is left to change.
 */
#include "win32/user/Focus.h"

#include "win32/user/MessageQueue.h"
#include "win32/user/UserState.h"
#include "win32/user/Window.h"

namespace korvelin::user {

void ActivateWindow(HWND hwnd, WORD how)
{
    HWND old;
    {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        if (hwnd) {
            hwnd = TopLevelOfLocked(hwnd);
            if (!hwnd) return;
        }
        old = s.active;
        // Covers null to null as well. Returning without messages here also ends the mutual calls
        // with SetFocus.
        if (old == hwnd) return;
        // A window that is gone gets no messages, but s.active is still replaced below.
        if (old && !FindWindowLocked(old)) old = nullptr;
    }
    if (old) {
        // The old window is told while s.active still names it; the new handle is stored after
        // both messages.
        SendMessageA(old, WM_NCACTIVATE, FALSE, 0);
        SendMessageA(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconicWindow(old)), reinterpret_cast<LPARAM>(hwnd));
    }
    {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        s.active = hwnd;
    }
    if (old) NotifyBackend(old, kChangedActivation);
    if (!hwnd) {
        SetFocus(nullptr);
        return;
    }
    NotifyBackend(hwnd, kChangedActivation);
    SendMessageA(hwnd, WM_NCACTIVATE, TRUE, 0);
    SendMessageA(hwnd, WM_ACTIVATE, MAKEWPARAM(how, IsIconicWindow(hwnd)), reinterpret_cast<LPARAM>(old));
    // Focus that stayed in the window deactivated moves out of it.
    HWND focus;
    {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        focus = s.focus;
        // Null now means that focus must be cleared. The dummy handle 1 means leave it alone, both
        // when there is no focus and when it is already inside hwnd.
        if (focus && TopLevelOfLocked(focus) != hwnd) focus = nullptr;
        else focus = reinterpret_cast<HWND>(1);
    }
    if (!focus) SetFocus(nullptr);
}

// Takes the lock itself, so the caller must not hold it. An unknown window counts as not
// minimised.
bool IsIconicWindow(HWND hwnd)
{
    State& s = GetState();
    std::lock_guard<std::mutex> g(s.lock);
    Window* w = FindWindowLocked(hwnd);
    return w && (w->style & WS_MINIMIZE);
}

// Decides under the lock what has to move, then acts without it. A child hands focus to its
// parent; an active top-level window hands activation to another one.
void FocusLeavesWindow(HWND hwnd)
{
    HWND newFocus = nullptr;
    bool moveFocus = false, activateOther = false;
    HWND other = nullptr;
    {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        Window* w = FindWindowLocked(hwnd);
        // A window the lookup no longer returns may still have its table entry, and its parent and
        // owner are read from there.
        if (!w) {
            auto it = s.windows.find(reinterpret_cast<uintptr_t>(hwnd));
            if (it == s.windows.end()) return;
            w = it->second.get();
        }
        if (s.focus && (s.focus == hwnd || IsDescendantLocked(hwnd, s.focus))) {
            moveFocus = true;
            newFocus = w->parent;
        }
        if (!w->parent && s.active == hwnd) {
            activateOther = true;
            // The owner first, then the topmost other visible, enabled top-level window.
            Window* o = FindWindowLocked(w->owner);
            if (o && (o->style & WS_VISIBLE) && !(o->style & WS_DISABLED) && !o->destroying) other = w->owner;
            for (HWND h : s.topLevel) {
                if (other) break;
                Window* t = FindWindowLocked(h);
                if (!t || h == hwnd || t->destroying || !(t->style & WS_VISIBLE) || (t->style & WS_DISABLED)) continue;
                if (t->exStyle & WS_EX_NOACTIVATE) continue;
                other = h;
            }
        }
    }
    if (moveFocus && !activateOther) SetFocus(newFocus);
    if (activateOther) ActivateWindow(other, WA_ACTIVE);
    // Activation ran window procedures that may have placed focus themselves, so it is cleared
    // only if it is still inside hwnd.
    if (moveFocus && activateOther) {
        State& s = GetState();
        bool stillInside;
        {
            std::lock_guard<std::mutex> g(s.lock);
            stillInside = s.focus && (s.focus == hwnd || IsDescendantLocked(hwnd, s.focus));
        }
        if (stillInside) SetFocus(nullptr);
    }
}

}  // namespace korvelin::user

using namespace korvelin::user;

HWND SetFocus(HWND hwnd)
{
    HWND top = nullptr;
    {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        if (hwnd) {
            Window* w = FindWindowLocked(hwnd);
            if (!w) return nullptr;
            top = TopLevelOfLocked(hwnd);
            // A window inside a disabled or minimised top-level window takes no focus.
            Window* t = FindWindowLocked(top);
            if (t && (t->style & WS_MINIMIZE)) return nullptr;
        }
    }
    // For another thread's active window GetActiveWindow answers null; ActivateWindow then returns
    // at once if top is already active.
    if (hwnd && top != GetActiveWindow()) ActivateWindow(top, WA_ACTIVE);
    HWND old;
    {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        // Read only now, as handlers run by the activation may have moved focus.
        old = s.focus;
        if (old && !FindWindowLocked(old)) old = nullptr;
        if (old == hwnd) return old;
    }
    if (old) SendMessageA(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        // The WM_KILLFOCUS handler may have destroyed the new window.
        if (hwnd && !FindWindowLocked(hwnd)) return old;
        s.focus = hwnd;
    }
    if (hwnd) SendMessageA(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

HWND GetFocus()
{
    State& s = GetState();
    std::lock_guard<std::mutex> g(s.lock);
    Window* w = FindWindowLocked(s.focus);
    // A focus window of another thread is reported as none.
    if (!w || !w->queue || w->queue->threadId != GetCurrentThreadId()) return nullptr;
    return s.focus;
}

HWND SetActiveWindow(HWND hwnd)
{
    // Fetched first, since the activation overwrites s.active.
    HWND old = GetActiveWindow();
    if (hwnd && !IsWindow(hwnd)) return nullptr;
    ActivateWindow(hwnd, WA_ACTIVE);
    return old;
}

HWND GetActiveWindow()
{
    State& s = GetState();
    std::lock_guard<std::mutex> g(s.lock);
    Window* w = FindWindowLocked(s.active);
    if (!w || !w->queue || w->queue->threadId != GetCurrentThreadId()) return nullptr;
    return s.active;
}

BOOL SetForegroundWindow(HWND hwnd)
{
    if (!IsWindow(hwnd)) return FALSE;
    ActivateWindow(hwnd, WA_ACTIVE);
    return TRUE;
}

HWND GetForegroundWindow()
{
    State& s = GetState();
    std::lock_guard<std::mutex> g(s.lock);
    // Same handle as in GetActiveWindow, but without the check for the calling thread.
    return FindWindowLocked(s.active) ? s.active : nullptr;
}
