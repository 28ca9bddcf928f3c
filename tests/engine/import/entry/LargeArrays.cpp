/*
 * Keeps the watched size, the refusal flag and the count in process-wide atomics, read by a hook
 * given to testsupport::SetNewRefusal, so one instance's settings hold for every thread.
 */
#include "LargeArrays.h"

#include <atomic>
#include <cstdint>

namespace entrytest {
namespace {

std::atomic<size_t> g_from{SIZE_MAX};
std::atomic<bool> g_refuse{false};
std::atomic<size_t> g_count{0};

bool CountLarge(size_t bytes)
{
    if (bytes < g_from.load(std::memory_order_acquire))
        return false;
    g_count.fetch_add(1, std::memory_order_relaxed);
    return g_refuse.load(std::memory_order_relaxed);
}

}  // namespace

LargeArrays::LargeArrays(size_t bytes, bool refuse)
{
    g_count = 0;
    g_refuse = refuse;
    // Stored after the flag, with release order: a thread that sees the new threshold also sees
    // the new flag.
    g_from.store(bytes, std::memory_order_release);
    m_previous = testsupport::SetNewRefusal(&CountLarge);
}

LargeArrays::~LargeArrays()
{
    testsupport::SetNewRefusal(m_previous);
    g_from = SIZE_MAX;
    g_refuse = false;
}

size_t LargeArrays::Count() const
{
    return g_count;
}

}  // namespace entrytest
