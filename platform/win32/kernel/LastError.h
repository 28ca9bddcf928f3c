// The calling thread's last-error code.
#pragma once

#include "win32/kernel/Types.h"

DWORD GetLastError();
void SetLastError(DWORD error);
