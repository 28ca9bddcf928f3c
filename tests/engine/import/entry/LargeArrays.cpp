#include "LargeArrays.h"

#include <atomic>
#include <cstdint>
#include <new>

namespace entrytest {
namespace {

std::atomic<size_t> g_from{SIZE_MAX};
std::atomic<bool> g_refuse{false};
std::atomic<size_t> g_count{0};

}  // namespace

LargeArrays::LargeArrays(size_t bytes, bool refuse)
{
    g_count = 0;
    g_refuse = refuse;
    g_from.store(bytes, std::memory_order_release);
}

LargeArrays::~LargeArrays()
{
    g_from = SIZE_MAX;
    g_refuse = false;
}

size_t LargeArrays::Count() const
{
    return g_count;
}

}  // namespace entrytest

extern "C" {

void* __real__ZnamRKSt9nothrow_t(size_t size, const std::nothrow_t& tag) noexcept;

void* __wrap__ZnamRKSt9nothrow_t(size_t size, const std::nothrow_t& tag) noexcept
{
    if (size >= entrytest::g_from.load(std::memory_order_acquire)) {
        ++entrytest::g_count;
        if (entrytest::g_refuse)
            return nullptr;
    }
    return __real__ZnamRKSt9nothrow_t(size, tag);
}

}  // extern "C"
