// Window and thread timers. WM_TIMER comes only when the queue holds nothing else.
#pragma once

#include "win32/user/Messages.h"

constexpr UINT USER_TIMER_MINIMUM = 10;
constexpr UINT USER_TIMER_MAXIMUM = 0x7FFFFFFF;

// With a window the id is the caller's and a second call with the same id replaces the timer;
// without a window a new id is answered.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

namespace korvelin::user {

struct ThreadQueue;

// Lock held: the first timer of the queue that is due and matches, moved on when removed.
bool TakeDueTimerLocked(ThreadQueue& q, HWND filter, bool threadOnly, bool remove, MSG& out);
// Lock held: milliseconds until the queue's next timer, INFINITE without one.
DWORD NextTimerDelayLocked(const ThreadQueue& q);
void KillWindowTimersLocked(HWND hwnd);

}  // namespace korvelin::user
