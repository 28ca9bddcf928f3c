// Keyboard focus and window activation.
#pragma once

#include "win32/user/Messages.h"

// WM_KILLFOCUS to the old window, then WM_SETFOCUS to the new one; activates the new window's
// top-level window first.
HWND SetFocus(HWND hwnd);
HWND GetFocus();
// WM_NCACTIVATE and WM_ACTIVATE (WA_INACTIVE) to the old window, then to the new one.
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
BOOL SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();

namespace korvelin::user {

void ActivateWindow(HWND hwnd, WORD how);
bool IsIconicWindow(HWND hwnd);
// Focus and activation leave a window that is hidden or destroyed.
void FocusLeavesWindow(HWND hwnd);

}  // namespace korvelin::user
