/*
 * Reads the real-time clock and measures a file's age from the later of its modification and
 * change times, so setting back the modification time alone does not make it look settled.
 */
#include "win32/kernel/FileClock.h"

#include <algorithm>

namespace korvelin {

int64_t FileClockNow()
{
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    return FileTimeNanoseconds(now);
}

bool StoodUnchanged(const struct stat& st, int64_t settle)
{
    return StoodUnchanged(std::max(FileTimeNanoseconds(st.st_mtim), FileTimeNanoseconds(st.st_ctim)), FileClockNow(),
                          settle);
}

}  // namespace korvelin
