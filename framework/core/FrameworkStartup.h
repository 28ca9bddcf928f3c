// Pieces of the framework's start-up that other classes meet: the call-window hook that keeps
// focus-bar grips aligned with their dialogs, and the process-wide list of those grips.
#pragma once

#include "win32/kernel/Types.h"

// A focus-bar grip as the hook sees it: its own window and the dialog it belongs to.
struct IAFFocusBarGrip {
    virtual HWND GetGripWindow() = 0;
    virtual HWND GetGripDialog() = 0;

protected:
    ~IAFFocusBarGrip() = default;
};

// Grips add themselves when constructed and remove themselves when destroyed.
void AFAddFocusBarGrip(IAFFocusBarGrip* grip);
void AFRemoveFocusBarGrip(IAFFocusBarGrip* grip);

// The WH_CALLWNDPROC hook of the UI thread: a grip is told to realign ("AF_WM_FBG_REALIGN",
// posted) when its dialog, the dialog's parent or that one's parent moved or changed size, and
// when its dialog is shown or hidden.
LRESULT FloatingWindowHookProc(int code, WPARAM wParam, LPARAM lParam);
