// What the player tells the user when its 3D view cannot start.
#pragma once

#include "mfc/StringT.h"
#include "win32/kernel/Types.h"

// The message for an engine start that failed with `result`: that the 3D view cannot start, and
// why (memory, or no graphics device the player can draw with).
CString EngineStartMessage(HRESULT result);
