// Debugger output. There is no debugger to receive it here: the text goes to standard error when
// the environment variable KORVELIN_DEBUG is set (to anything but an empty text), else nowhere.
#pragma once

#include "win32/kernel/Types.h"

void OutputDebugStringA(LPCSTR text);
