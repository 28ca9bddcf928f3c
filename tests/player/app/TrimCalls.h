// The process's calls of malloc_trim, as the test program sees them: its own malloc_trim stands
// before the C library's, notes the call and hands it on.
#pragma once

#include <sys/types.h>

#include <vector>

namespace playertest {

struct TrimCall {
    pid_t thread;  // the calling thread's system id
    int nice;      // and its nice value then
};

// The calls noted since the last ForgetTrimCalls (the first 64).
std::vector<TrimCall> TrimCalls();
void ForgetTrimCalls();

}  // namespace playertest
