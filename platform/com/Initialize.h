// COM initialisation of a thread. No apartments or class factories exist here: the count only
// tells a thread's first initialisation (S_OK) from the nested ones (S_FALSE), as callers expect.
#pragma once

#include "win32/kernel/Types.h"

HRESULT CoInitialize(LPVOID reserved);
// Ends one initialisation of the calling thread; extra calls are ignored.
void CoUninitialize();
