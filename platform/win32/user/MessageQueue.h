// Per-thread message queues: sending, posting and retrieving messages.
//
// Retrieval order: messages sent from other threads are handled first (inside the retrieving
// call), then posted messages in posting order, then input, then WM_QUIT, then WM_PAINT, then
// WM_TIMER. GetMessage sleeps while nothing is there.
#pragma once

#include "win32/kernel/Wait.h"
#include "win32/user/Messages.h"

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
constexpr UINT PM_NOYIELD = 0x0002;
constexpr UINT QS_KEY = 0x0001;
constexpr UINT QS_MOUSEMOVE = 0x0002;
constexpr UINT QS_MOUSEBUTTON = 0x0004;
constexpr UINT QS_POSTMESSAGE = 0x0008;
constexpr UINT QS_TIMER = 0x0010;
constexpr UINT QS_PAINT = 0x0020;
constexpr UINT QS_SENDMESSAGE = 0x0040;
constexpr UINT QS_HOTKEY = 0x0080;
constexpr UINT QS_MOUSE = QS_MOUSEMOVE | QS_MOUSEBUTTON;
constexpr UINT QS_INPUT = QS_MOUSE | QS_KEY;
constexpr UINT QS_ALLEVENTS = QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY;
constexpr UINT QS_ALLINPUT = QS_ALLEVENTS | QS_SENDMESSAGE;
#define HWND_BROADCAST (reinterpret_cast<HWND>(static_cast<LONG_PTR>(0xFFFF)))

// To a window of another thread the call blocks until that thread handles the message; while
// it waits, messages sent to the calling thread are handled.
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL SendNotifyMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessageA(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// A window filter of (HWND)-1 takes only thread messages (posted without a window).
BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT remove);
BOOL WaitMessage();
LRESULT DispatchMessageA(const MSG* msg);
LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
DWORD GetQueueStatus(UINT flags);
BOOL InSendMessage();
BOOL ReplyMessage(LRESULT result);
DWORD GetMessageTime();
DWORD GetMessagePos();
UINT RegisterWindowMessageA(LPCSTR name);
#define SendMessage SendMessageA
#define PostMessage PostMessageA
#define GetMessage GetMessageA
#define PeekMessage PeekMessageA
#define DispatchMessage DispatchMessageA
#define CallWindowProc CallWindowProcA
#define RegisterWindowMessage RegisterWindowMessageA
#define PostThreadMessage PostThreadMessageA

constexpr DWORD MWMO_WAITALL = 0x1;
constexpr DWORD MWMO_ALERTABLE = 0x2;
constexpr DWORD MWMO_INPUTAVAILABLE = 0x4;

// Waits for kernel objects (Wait.h) and for messages of the `wakeMask` kinds (QS_*) at once.
// Answers WAIT_OBJECT_0 + i for a signalled object (the lowest index), WAIT_OBJECT_0 + count
// when a message of a wanted kind can be retrieved, WAIT_TIMEOUT or WAIT_FAILED. Messages
// count while they are in the queue, whether or not the thread looked at them before (the
// MWMO_INPUTAVAILABLE behaviour), so a loop that peeks and then waits never misses one. With
// `waitAll` the objects must all be signalled together with a wake of the queue.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, DWORD wakeMask);
DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD wakeMask, DWORD flags);

namespace korvelin::user {

// The calling thread's wake descriptor (an eventfd); becomes readable when a message arrives.
int QueueWakeDescriptor();
// Waits until a message of the `wakeMask` kinds is available for the calling thread, or until
// `timeoutMs` passes (INFINITE waits); extra descriptors are polled alongside. Answers the
// index of the ready descriptor, `count` when a message is there, -1 on timeout or for more than
// kMostWaitDescriptors descriptors. Takes no memory.
constexpr int kMostWaitDescriptors = 64;
int WaitForQueue(UINT wakeMask, DWORD timeoutMs, const int* descriptors, int count);

}  // namespace korvelin::user
