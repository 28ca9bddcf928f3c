// Window hooks of the calling thread.
#pragma once

#include "win32/user/Messages.h"

constexpr int WH_MSGFILTER = -1;
constexpr int WH_GETMESSAGE = 3;
constexpr int WH_CALLWNDPROC = 4;
constexpr int HC_ACTION = 0;
constexpr int MSGF_DIALOGBOX = 0;
constexpr int MSGF_MENU = 2;

typedef LRESULT (*HOOKPROC)(int code, WPARAM wParam, LPARAM lParam);

struct CWPSTRUCT {
    LPARAM lParam;
    WPARAM wParam;
    UINT message;
    HWND hwnd;
};
typedef CWPSTRUCT* PCWPSTRUCT;

// WH_CALLWNDPROC sees every message sent to a window of the thread before its procedure;
// WH_GETMESSAGE every message GetMessage/PeekMessage hands out; WH_MSGFILTER the messages of
// dialog and menu loops. Hooks of other threads (threadId not the caller's) are refused.
HHOOK SetWindowsHookExA(int type, HOOKPROC proc, HINSTANCE instance, DWORD threadId);
BOOL UnhookWindowsHookEx(HHOOK hook);
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);
BOOL CallMsgFilterA(LPMSG msg, int code);
#define SetWindowsHookEx SetWindowsHookExA
#define CallMsgFilter CallMsgFilterA

namespace korvelin::user {

void RunCallWndProcHooks(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void RunGetMessageHooks(MSG& msg, bool removed);

}  // namespace korvelin::user
