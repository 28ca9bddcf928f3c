// Finding the framework windows around a window through registered messages: the main frame (for
// status prompts and the commands of a floating bar) and the kind of a dialog.
#pragma once

#include "win32/kernel/Types.h"

class CWnd;

// The first window, from the window itself up through its parents, that answers
// "brenwickEngine_wmIS_AF_MAINFRAME" with 1, as its permanent window object; null when none
// answers or that window has no object.
CWnd* AFFindMainFrame(CWnd* window);
// What the window answers to "QXV::WM_GET_DIALOG_TYPE"; 0 without a window.
int AFGetDialogType(CWnd* window);
