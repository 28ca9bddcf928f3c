// Allocations through `operator new` that a test makes fail: the programs that link this file
// (korvelin_failing_new() in CMake) have every form of `new` and `new[]` of their own code go
// through it (linked with --wrap), and with korvelin_failing_new(<test> MALLOC) their own malloc,
// calloc and realloc too (FailingMalloc.cpp: a refused one answers null), counted as one. A refused throwing `new` throws std::bad_alloc, a refused
// `new (std::nothrow)` answers null, on the thread that asked. Allocations inside shared
// libraries (libstdc++'s own, and every library's `malloc`) are not seen. Those that a shared
// library asks for through the program's copies of the C++ library's templates (LLVM, inside the
// OpenGL driver, grows its strings with those the program exports) are seen and counted, but not
// refused: where the symbolizer tells them, the n-th refuses the first of the program's own from it on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// Decides, on the allocating thread, whether one allocation of `bytes` fails. It must not
// allocate through `new` itself.
using NewRefusal = bool (*)(size_t bytes);

// Installs the rule (null: nothing fails) and answers the one it replaces.
NewRefusal SetNewRefusal(NewRefusal rule);
// The installed rule's answer for one allocation (the wrapped allocation functions ask it).
bool RefuseAllocation(size_t bytes);

// Which threads' allocations a FailNthAllocation counts (and refuses): every thread's, those of the
// thread that made it (the calling thread), or those of every other thread.
enum class CountedThreads { All, Calling, Others };

// While it lives, the n-th allocation through `new` (counted from 1, on the counted threads
// together, from its making) fails, and with `persistent` every one after it too. With `within`,
// only allocations whose call path passes through a function of each of the given names (parts
// of the function names, inlined functions included) are counted: a sweep of a few places. That
// needs the sanitizer's symbolizer (PathFilterWorks()); without it nothing is counted.
class FailNthAllocation {
public:
    explicit FailNthAllocation(uint64_t n, bool persistent = false, CountedThreads threads = CountedThreads::All,
                               std::vector<std::string> within = {});
    ~FailNthAllocation();
    FailNthAllocation(const FailNthAllocation&) = delete;
    FailNthAllocation& operator=(const FailNthAllocation&) = delete;

    // While it lives, the thread's allocations are neither counted nor refused (a test's own work
    // between the steps of the call under test).
    class Unwatched {
    public:
        Unwatched();
        ~Unwatched();
        Unwatched(const Unwatched&) = delete;
        Unwatched& operator=(const Unwatched&) = delete;

    private:
        bool m_was;
    };

    // Allocations counted so far.
    uint64_t Counted() const;
    // Allocations refused so far.
    uint64_t Refused() const;
    // Whether the first refused allocation was made on the calling thread.
    bool RefusedOnCallingThread() const;
    // Whether `within` can be told here.
    static bool PathFilterWorks();
    // The first refused allocation's call path: a hash of its return addresses (0 before one was
    // refused), and the frames as text (function, file and line where the program can tell), for
    // a test's failure message (made while nothing is refused).
    uint64_t RefusedPath() const;
    std::string RefusedStack() const;
};

// What one sweep did.
struct AllocationSweep {
    uint64_t failedRuns = 0;  // runs in which an allocation was refused
    uint64_t points = 0;      // allocations of the run that completed: the points swept
    uint64_t paths = 0;       // distinct call paths among the refused allocations
    uint64_t onCallingThread = 0;  // runs whose first refused allocation was the calling thread's
};

// Whether a call path (RefusedStack's text) passes through functions of all these names.
bool PathPassesThrough(const std::string& stack, const std::vector<std::string>& names);

// Runs `run(n)` for n = 1, 1 + stride, 1 + 2 stride, ... until a run in which nothing was
// refused, at most `limit` runs (a GoogleTest failure when reached). `run` makes a
// FailNthAllocation(n) around the call under test alone, checks the call's outcome, repeats the
// call with memory and checks that, and answers whether its FailNthAllocation refused anything.
// The sweep stops early at a fatal GoogleTest failure, and after `maxFailures` runs with a
// nonfatal one (0: never), so that one fault does not fill the log with a report per run.
AllocationSweep SweepAllocationFailures(const std::function<bool(uint64_t n)>& run, uint64_t limit = 100000,
                                        uint64_t stride = 1, uint64_t maxFailures = 0);

}  // namespace testsupport
