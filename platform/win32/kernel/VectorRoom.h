// Room made beforehand, so that adding to a vector later cannot fail: a step that must not throw
// (a release, a destructor, the second half of a change) has its room reserved by the step before
// it, where running short of memory can still be answered.
#pragma once

#include <algorithm>
#include <cstddef>

namespace korvelin {

// Room for `more` elements beyond the vector's size, grown as push_back grows it (doubling), so
// that reserving one at a time stays linear; std::bad_alloc where memory runs short.
template <typename Vector>
void ReserveMore(Vector& vector, std::size_t more = 1)
{
    const std::size_t needed = vector.size() + more;
    if (needed > vector.capacity())
        vector.reserve(std::max(needed, 2 * vector.capacity()));
}

}  // namespace korvelin
