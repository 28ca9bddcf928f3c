// The default handling of messages.
#pragma once

#include "win32/user/Messages.h"

LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
#define DefWindowProc DefWindowProcA
