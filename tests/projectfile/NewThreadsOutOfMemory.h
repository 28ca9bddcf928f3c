// Memory that runs out on some threads while others go on allocating: rules for the test
// program's `new` (tests/support/FailingNew.h), one of them (or a FailNthAllocation) at a time.
#pragma once

#include <cstddef>

namespace projectfiletest {

// While it lives, every allocation by `new` of at least `bytes` on the chosen threads fails.
class NewThreadsOutOfMemory {
public:
    enum class On {
        NewThreads,     // threads started after it was made (those there before go on)
        CallingThread,  // the thread that made it
        OtherThreads,   // every thread but the one that made it, also those there before
        EveryThread,
    };
    explicit NewThreadsOutOfMemory(size_t bytes, On on = On::NewThreads);
    ~NewThreadsOutOfMemory();
    NewThreadsOutOfMemory(const NewThreadsOutOfMemory&) = delete;
    NewThreadsOutOfMemory& operator=(const NewThreadsOutOfMemory&) = delete;

    // Allocations refused so far.
    size_t Refused() const;
};

// While it lives, the nth allocation by `new` (from 1) on the thread that made it fails; the
// others succeed. Counts the allocations on that thread either way.
class NthAllocationFails {
public:
    explicit NthAllocationFails(size_t n);
    ~NthAllocationFails();
    NthAllocationFails(const NthAllocationFails&) = delete;
    NthAllocationFails& operator=(const NthAllocationFails&) = delete;

    // Allocations on the thread so far, the refused one included.
    size_t Allocations() const;
    // Whether the nth one came and was refused.
    bool Refused() const { return Allocations() >= m_n; }

private:
    size_t m_n;
};

}  // namespace projectfiletest
