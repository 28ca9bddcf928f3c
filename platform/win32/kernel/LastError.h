// The calling thread's last-error code.
#pragma once

#include "win32/kernel/Types.h"

DWORD GetLastError();
void SetLastError(DWORD error);

constexpr DWORD ERROR_BAD_NETPATH = 53;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
constexpr DWORD ERROR_DIRECTORY = 267;

namespace korvelin {

// The Win32 error code for a C library errno value.
DWORD ErrorFromErrno(int error);
// Sets the last error from errno (or the given value) and answers it.
DWORD SetLastErrorFromErrno();
DWORD SetLastErrorFromErrno(int error);

}  // namespace korvelin
