// Starting programs: CreateProcessA.
//
// The command line is split by the Windows rules (CommandLine.h) into the new program's argv; as
// on Windows, its first item is argv[0], so a caller that names the program in `applicationName`
// and passes only arguments in `commandLine` hands its first argument over as the program name.
// The program is `applicationName` (a Windows path) or else the command line's first item, looked
// up on PATH when it has no folder. Arguments go out in UTF-8. Environment blocks and suspended
// starts are not supported (ERROR_NOT_SUPPORTED). The process handle is a waitable kernel object
// signalled when the program has ended; the thread handle is signalled with it.
#pragma once

#include "win32/kernel/KernelObject.h"
#include "win32/kernel/Types.h"

struct STARTUPINFOA {
    DWORD cb;
    LPSTR lpReserved;
    LPSTR lpDesktop;
    LPSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
};
typedef STARTUPINFOA* LPSTARTUPINFOA;

struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};
typedef PROCESS_INFORMATION* LPPROCESS_INFORMATION;

// The start-up information of this process: nothing was handed to it, so all fields are zero.
void GetStartupInfoA(LPSTARTUPINFOA info);

BOOL CreateProcessA(LPCSTR applicationName, LPSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                    LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                    LPVOID environment, LPCSTR currentDirectory, LPSTARTUPINFOA startupInfo,
                    LPPROCESS_INFORMATION processInformation);
