// The clock of file times: what a file's modification and change times say, in nanoseconds, and
// whether a file (or folder) had stood unchanged long enough when it was read for its times to
// show any later change.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <ctime>

namespace korvelin {

// How long a file must have stood unchanged before what was read of it counts as unchanged while
// its times stay as they are: more than any file system's timestamp granularity, so that a second
// change within one tick of its clock cannot hide.
constexpr int64_t kFileSettledNanoseconds = 3'000'000'000;

inline int64_t FileTimeNanoseconds(const timespec& t) { return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

// Now, on the clock that file times are taken from.
int64_t FileClockNow();

// Whether a file whose latest modification or change was at `lastChange` had stood unchanged for
// `settle` nanoseconds at `now`.
inline bool StoodUnchanged(int64_t lastChange, int64_t now, int64_t settle) { return now - lastChange >= settle; }

// The same for a file's times as stat gives them, now.
bool StoodUnchanged(const struct stat& st, int64_t settle);

}  // namespace korvelin
