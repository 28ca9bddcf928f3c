// Listing folders: FindFirstFileA, FindNextFileA, FindClose.
//
// The pattern's folder is resolved like any path (case-insensitively when needed); its last
// component is matched without regard to case, with '*' for any run of characters and '?' for one
// character ("*.*" matches every name, "name.*" also matches "name"). Entries come in name order,
// "." and ".." included as on Windows. Names on disk without a cp1252 form cannot be handed to the
// system and are left out.
#pragma once

#include "win32/kernel/Types.h"

struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
};
typedef WIN32_FIND_DATAA* LPWIN32_FIND_DATAA;
typedef WIN32_FIND_DATAA* PWIN32_FIND_DATAA;

HANDLE FindFirstFileA(LPCSTR fileName, LPWIN32_FIND_DATAA findData);
BOOL FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA findData);
BOOL FindClose(HANDLE find);

namespace korvelin {

// Windows wildcard matching of a cp1252 name, without regard to case.
bool MatchesWildcard(const char* pattern, const char* name);

}  // namespace korvelin
