// Environment strings.
#pragma once

#include "win32/kernel/Types.h"

// Replaces each %NAME% by the variable's value (names without regard to case; values taken as
// UTF-8 and handed out in code page 1252). Unknown names stay as written. Windows' own folder
// variables that Linux does not set are answered from the user's folders, in Windows form:
// USERPROFILE (home), APPDATA (configuration folder), LOCALAPPDATA (data folder), TEMP and TMP.
// Answers the size needed including the terminator; the text is written only when it fits.
DWORD ExpandEnvironmentStringsA(LPCSTR source, LPSTR destination, DWORD size);
