// The window layer's own call of a window procedure for WM_PAINT.
#pragma once

#include "win32/user/Messages.h"

#include <functional>

namespace korvelin::user {

// Sends or dispatches WM_PAINT to the window's procedure. What the procedure left unvalidated goes
// afterwards (a window that does not validate would get WM_PAINT for ever), but what was invalidated
// while it painted stays, and is painted by the next WM_PAINT.
LRESULT CallPaint(HWND hwnd, const std::function<LRESULT()>& paint);

}  // namespace korvelin::user
