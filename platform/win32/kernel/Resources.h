// Resource lookup: FindResourceA and friends over the tables the resource compiler links into
// the program (ResourceTable.h). A null module handle, like GetModuleHandleA(nullptr), means the
// program; a built-in module answers the tables attached to it.
//
// Names and types are integers (MAKEINTRESOURCEA, the RT_* values) or strings compared without
// case; a string "#123" means the integer 123, as on Windows. When a resource exists in several
// languages, the neutral one is preferred, else the one registered first.
#pragma once

#include "win32/kernel/Types.h"

#define RT_CURSOR MAKEINTRESOURCEA(1)
#define RT_BITMAP MAKEINTRESOURCEA(2)
#define RT_ICON MAKEINTRESOURCEA(3)
#define RT_MENU MAKEINTRESOURCEA(4)
#define RT_DIALOG MAKEINTRESOURCEA(5)
#define RT_STRING MAKEINTRESOURCEA(6)
#define RT_ACCELERATOR MAKEINTRESOURCEA(9)
#define RT_RCDATA MAKEINTRESOURCEA(10)
#define RT_GROUP_CURSOR MAKEINTRESOURCEA(12)
#define RT_GROUP_ICON MAKEINTRESOURCEA(14)
#define RT_HTML MAKEINTRESOURCEA(23)

// Null with ERROR_RESOURCE_TYPE_NOT_FOUND / ERROR_RESOURCE_NAME_NOT_FOUND when absent,
// ERROR_INVALID_HANDLE for a handle that names no module.
HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
// The resource's data; the handle must come from FindResourceA with the same module.
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
// Read-only data; it lives as long as the process.
LPVOID LockResource(HGLOBAL data);
DWORD SizeofResource(HMODULE module, HRSRC resource);
// Resources need no freeing; answers FALSE as Windows does.
BOOL FreeResource(HGLOBAL data);

// Copies string `id` in code page 1252, truncated to bufferMax - 1 characters and terminated;
// answers the characters copied, 0 for an absent or empty string (the buffer then holds "").
// Windows leaves bufferMax 0 unsupported for the ANSI form (it would write through the buffer as
// a pointer); here it answers 0 with ERROR_INVALID_PARAMETER and writes nothing.
int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int bufferMax);
