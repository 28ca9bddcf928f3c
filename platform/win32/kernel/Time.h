// Clocks and sleeping.
#pragma once

#include "win32/kernel/Types.h"

// Sleep(0) gives the rest of the time slice to another thread.
void Sleep(DWORD milliseconds);
// Milliseconds of a monotonic clock, wrapping every 49.7 days as on Windows. timeGetTime reads the
// same clock.
DWORD GetTickCount();
DWORD timeGetTime();
// The current time in UTC as 100-nanosecond intervals since 1601-01-01.
void GetSystemTimeAsFileTime(LPFILETIME time);

namespace korvelin {

// A time of the Unix epoch (seconds and nanoseconds) as a FILETIME.
FILETIME FileTimeFromUnix(int64_t seconds, long nanoseconds);

}  // namespace korvelin
