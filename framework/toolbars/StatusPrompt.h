// Status-bar prompts of framework controls (toolbars, combo boxes, buttons, edits, list frames):
// shown in the status bar of the window's main frame (AFFindMainFrame). The frame remembers which
// window set its prompt, so that a window clears only a prompt of its own.
#pragma once

#include "win32/kernel/Types.h"

class CWnd;

// Shows the text and records the window for its frame.
void SetStatusMessage(CWnd* window, LPCSTR text);
// Shows the string resource and records the window for its frame.
void SetStatusMessageId(CWnd* window, UINT stringId);
// Puts the idle prompt back when forced or when the window set the frame's prompt.
void ClearStatusMessage(CWnd* window, bool force);
