// The shell's default action on a program, document or address: ShellExecuteA.
//
// A program file (a regular file the user may execute) runs with the parameters; any other
// existing file, and an address ("scheme:..."), opens with the desktop's opener (xdg-open).
// Windows paths are resolved to host paths first. The call does not wait for what it started.
#pragma once

#include "win32/kernel/Types.h"

// Results below 33 are errors.
constexpr INT_PTR SE_ERR_FNF = 2;
constexpr INT_PTR SE_ERR_ACCESSDENIED = 5;
constexpr INT_PTR SE_ERR_NOASSOC = 31;

// `verb` null or "open" asks for the default action; other verbs have no handler here
// (SE_ERR_NOASSOC). `directory` (may be null) is the started program's current folder. `show`
// is not used: the desktop places the windows.
HINSTANCE ShellExecuteA(HWND window, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, int show);
#define ShellExecute ShellExecuteA
