// Shell shortcuts (".lnk" files).
#pragma once

#include "win32/kernel/Types.h"

// Resolves a shortcut file. `target` (when given) receives the link's target path, or an empty
// text when the file is no link or does not resolve.
bool ResolveShortcut(LPCSTR linkPath, LPSTR target, int targetSize);
