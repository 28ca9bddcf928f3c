/*
 * Puts the Win32 clocks and Sleep on top of POSIX calls. Tick counts read the monotonic clock, so
 * setting the system time doesn't move them; file times read the real-time clock and pass through
 * FileTimeFromUnix.
 */
#include "win32/kernel/Time.h"

#include <cerrno>
#include <sched.h>
#include <time.h>
#include <unistd.h>

namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kEpochDelta = 11644473600LL;

}  // namespace

namespace korvelin {

FILETIME FileTimeFromUnix(int64_t seconds, long nanoseconds)
{
    // Unix second 0 gives 11644473600 * 10000000 = 116444736000000000 ticks; a remainder below 100
    // ns is dropped.
    const uint64_t ticks = static_cast<uint64_t>(seconds + kEpochDelta) * 10000000ULL + static_cast<uint64_t>(nanoseconds / 100);
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

}  // namespace korvelin

void Sleep(DWORD milliseconds)
{
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    if (milliseconds == INFINITE) {
        // pause returns after each handled signal, hence the loop.
        for (;;)
            pause();
    }
    timespec left{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    // nanosleep stores the unslept time back in left, so an interrupted sleep goes on with the
    // remainder.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

DWORD GetTickCount()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec / 1000000);
    return static_cast<DWORD>(ms);
}

DWORD timeGetTime() { return GetTickCount(); }

void GetSystemTimeAsFileTime(LPFILETIME time)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    *time = korvelin::FileTimeFromUnix(now.tv_sec, now.tv_nsec);
}
