/*
 * Passes malloc calls on to the real allocator while one atomic countdown, shared by all threads,
 * picks the single call that gets null.
 */
#include "FailingAllocations.h"

#include <atomic>
#include <cstddef>

extern "C" void* __real_malloc(size_t size);

namespace {

std::atomic<int> g_countdown{-1};

}  // namespace

extern "C" void* __wrap_malloc(size_t size)
{
    int left = g_countdown.load();
    while (left >= 0) {
        // A failed exchange reloads left, so two threads never use up the same step. Once the
        // failing call has taken 0 down to -1, the loop is skipped.
        if (g_countdown.compare_exchange_weak(left, left - 1))
            return left == 0 ? nullptr : __real_malloc(size);
    }
    return __real_malloc(size);
}

namespace enginetest {

void FailMallocAfter(int succeed)
{
    g_countdown = succeed;
}

}  // namespace enginetest
