// The INI profile functions over real INI files (see IniFile.h for how a file is read).
//
// A file name without a folder names a file in the program's configuration folder
// (ProgramConfigFolder(), where Windows would use its own folder); any other name is a Windows path
// (PathResolve.h). Every call reads the file anew, so changes by other programs are seen; writes
// replace the file atomically and only when its contents change. A file that exists but cannot be
// read is never replaced: the write fails and the file is left as it is. Where memory runs short a
// read gives the default (an empty list) with ERROR_NOT_ENOUGH_MEMORY as the last error, which a
// successful read of a string clears; a write fails with it and leaves the file as it was.
#pragma once

#include "win32/kernel/Types.h"

// With a null section: the section names; with a null key: the key names of the section; each
// terminated, the list ended by a second terminator. A list that does not fit is cut and the answer
// is size - 2; a value that does not fit is cut and the answer is size - 1. A missing key gives the
// default (null means empty) without its trailing blanks.
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR returned, DWORD size,
                               LPCSTR fileName);
// The value's leading decimal number (with sign); the default when the key is missing or empty.
UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName);
// A null value deletes the key, a null key deletes the section; all three null only flushes (there
// is no cache). Names and values with line breaks, keys with '=' and sections with ']' are refused
// with ERROR_INVALID_PARAMETER, since they could not be read back.
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);
