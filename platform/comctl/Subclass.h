// Window procedures that the controls put over windows of others (an up-down control's buddy,
// a tooltip's tools, the label editor). A table keeps each replaced procedure and the control
// that installed it, so that the chain stays whole up to WM_NCDESTROY.
#pragma once

#include "win32/user/Messages.h"

namespace korvelin::comctl {

// Puts `proc` over the window's procedure for `owner`; false when `proc` is already there.
bool InstallSubclass(HWND hwnd, WNDPROC proc, HWND owner);
// Takes `proc` off again when nothing was put over it since, else only stops it from acting
// (it then passes everything on).
void RemoveSubclass(HWND hwnd, WNDPROC proc);
// The control that installed `proc` over the window (null once removed).
HWND SubclassOwner(HWND hwnd, WNDPROC proc);
// Passes a message on to the procedure under `proc`; after WM_NCDESTROY the entry is gone.
LRESULT CallUnderSubclass(HWND hwnd, WNDPROC proc, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace korvelin::comctl
