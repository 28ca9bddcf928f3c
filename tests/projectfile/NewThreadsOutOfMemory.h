// Memory that runs out on the threads a piece of work starts, while the thread that started it
// (and every thread there before) goes on allocating: the test program's `new` and `new[]` go
// through this file (the program is linked with --wrap for them).
#pragma once

#include <cstddef>

namespace projectfiletest {

// While it lives, every allocation by `new` of at least `bytes` on a thread started after it was
// made throws std::bad_alloc.
class NewThreadsOutOfMemory {
public:
    explicit NewThreadsOutOfMemory(size_t bytes);
    ~NewThreadsOutOfMemory();
    NewThreadsOutOfMemory(const NewThreadsOutOfMemory&) = delete;
    NewThreadsOutOfMemory& operator=(const NewThreadsOutOfMemory&) = delete;

    // Allocations refused so far.
    size_t Refused() const;
};

}  // namespace projectfiletest
