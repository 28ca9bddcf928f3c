// Large arrays asked for without throwing (`new (std::nothrow) T[n]`, as the loaders read whole
// files): counted, and refused while asked to. The test program's calls of that operator go
// through this file (the program is linked with --wrap for it).
#pragma once

#include <cstddef>

namespace entrytest {

// While it lives, every such array of at least `bytes` is counted, on any thread; with `refuse`
// it is also refused (null), as when memory runs out.
class LargeArrays {
public:
    LargeArrays(size_t bytes, bool refuse);
    ~LargeArrays();
    LargeArrays(const LargeArrays&) = delete;
    LargeArrays& operator=(const LargeArrays&) = delete;

    // Arrays of the size asked for so far.
    size_t Count() const;
};

}  // namespace entrytest
