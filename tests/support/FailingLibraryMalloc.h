// Allocations that shared libraries make themselves, refused by a test: the programs that link
// this file (korvelin_failing_library_malloc() in CMake) define malloc, calloc, realloc,
// posix_memalign, aligned_alloc and memalign, which hand every call on to the allocator the
// program would have used (the sanitizer's, else the C library's) unless it comes from inside one
// of the libraries a FailNthLibraryAllocation names and its rule refuses it: then it answers null
// (posix_memalign ENOMEM) as the C library does when memory runs out. A call counts as the
// library's when its return address lies in the library's code, so what the library hands to
// another library (zlib's through libpng's own allocator) counts where it is called from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// While it lives, the n-th allocation made inside the named libraries (parts of their file names,
// as "libopenjp2.so"; counted from 1 on every thread together from its making) fails, and with
// `persistent` every one after it too. The `sparedOrdinal`-th allocation of exactly `spared` bytes
// (not 0; every one of them when the ordinal is 0) is neither counted nor refused. A name that
// matches no loaded library fails the test.
class FailNthLibraryAllocation {
public:
    FailNthLibraryAllocation(const std::vector<std::string>& libraries, uint64_t n, bool persistent = false,
                             size_t spared = 0, uint64_t sparedOrdinal = 0);
    // The same for the allocations made inside the named functions of the loaded objects (their
    // exported symbols, as the C library's __cxa_thread_atexit_impl, which notes a thread_local
    // object's destructor for the thread's exit). A name that no object exports fails the test.
    struct Functions {
        std::vector<std::string> names;
    };
    FailNthLibraryAllocation(const Functions& functions, uint64_t n, bool persistent = false);
    // The C library's function that notes a thread_local object's destructor for the thread's exit,
    // with memory it allocates (and ends the process where that is refused).
    static Functions ThreadExitNotes() { return {{"__cxa_thread_atexit_impl"}}; }
    ~FailNthLibraryAllocation();
    FailNthLibraryAllocation(const FailNthLibraryAllocation&) = delete;
    FailNthLibraryAllocation& operator=(const FailNthLibraryAllocation&) = delete;

    // Allocations of the libraries counted so far.
    uint64_t Counted() const;
    // Allocations refused so far.
    uint64_t Refused() const;
    // The size of the first refused allocation (0 before one was refused).
    uint64_t FirstRefusedSize() const;
};

}  // namespace testsupport
