// The operating system version the system sees: Windows XP (NT 5.1, build 2600, Service Pack 3),
// the oldest version whose features the system takes for granted.
#pragma once

#include "win32/kernel/Types.h"

constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
};
typedef OSVERSIONINFOA* LPOSVERSIONINFOA;

struct OSVERSIONINFOEXA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
    WORD wServicePackMajor;
    WORD wServicePackMinor;
    WORD wSuiteMask;
    BYTE wProductType;
    BYTE wReserved;
};

// Low byte: major version, next byte: minor version, high word: build (high bit clear: NT family).
DWORD GetVersion();
// dwOSVersionInfoSize must be the size of OSVERSIONINFOA or OSVERSIONINFOEXA.
BOOL GetVersionExA(LPOSVERSIONINFOA info);
