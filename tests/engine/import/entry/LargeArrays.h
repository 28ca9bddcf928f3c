// Large allocations through `new` (the loaders take a whole file's bytes with
// `new (std::nothrow) T[n]`): counted, and refused while asked to, on every thread (through
// testsupport::SetNewRefusal).
#pragma once

#include "support/FailingNew.h"

#include <cstddef>

namespace entrytest {

// While it lives, every allocation of at least `bytes` is counted; with `refuse` it is also
// refused (null, or std::bad_alloc from a throwing `new`), as when memory runs out.
class LargeArrays {
public:
    LargeArrays(size_t bytes, bool refuse);
    ~LargeArrays();
    LargeArrays(const LargeArrays&) = delete;
    LargeArrays& operator=(const LargeArrays&) = delete;

    // Allocations of the size asked for so far.
    size_t Count() const;

private:
    testsupport::NewRefusal m_previous;
};

}  // namespace entrytest
