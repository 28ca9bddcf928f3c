// What the process holds in memory, for tests of memory given back to the system.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <fstream>

namespace testsupport {

// Under the address sanitizer its own allocator holds the heap and its shadow memory is resident
// too: resident sizes do not tell what the C library keeps or gives back.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kResidentSizesTell = false;
#else
constexpr bool kResidentSizesTell = true;
#endif

// The process's resident memory now, in bytes.
inline uint64_t ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    uint64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * uint64_t(sysconf(_SC_PAGESIZE));
}

}  // namespace testsupport
