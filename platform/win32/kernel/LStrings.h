// The kernel's string helpers that the system calls.
#pragma once

#include "win32/kernel/Types.h"

// Copies at most length - 1 characters and always terminates (when length > 0).
LPSTR lstrcpynA(LPSTR destination, LPCSTR source, int length);

inline LPSTR lstrcpyn(LPSTR destination, LPCSTR source, int length) { return lstrcpynA(destination, source, length); }
