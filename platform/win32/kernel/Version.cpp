/*
 * Reports one fixed Windows version, whatever the host system is, both packed into a DWORD and as
 * a structure filled in to the size its caller declares.
 */
#include "win32/kernel/Version.h"

#include "win32/kernel/LastError.h"

namespace {
constexpr DWORD kMajor = 5, kMinor = 1, kBuild = 2600;
}

// 5 | (1 << 8) | (2600 << 16) is 0x0A280105.
DWORD GetVersion() { return kMajor | (kMinor << 8) | (kBuild << 16); }

BOOL GetVersionExA(LPOSVERSIONINFOA info)
{
    if (!info || (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA) &&
                  info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXA))) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // The shorter structure ends after szCSDVersion, so nothing past the declared size may be
    // written; the size field itself is kept.
    const DWORD size = info->dwOSVersionInfoSize;
    std::memset(reinterpret_cast<char*>(info) + sizeof(DWORD), 0, size - sizeof(DWORD));
    info->dwMajorVersion = kMajor;
    info->dwMinorVersion = kMinor;
    info->dwBuildNumber = kBuild;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    std::strcpy(info->szCSDVersion, "Service Pack 3");
    if (size == sizeof(OSVERSIONINFOEXA)) {
        auto* ex = reinterpret_cast<OSVERSIONINFOEXA*>(info);
        ex->wServicePackMajor = 3;
        ex->wProductType = 1;  // workstation
    }
    return TRUE;
}
