#include "support/FailingNew.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>

namespace testsupport {
namespace {

std::atomic<NewRefusal> g_rule{nullptr};

std::atomic<uint64_t> g_failAt{0};
std::atomic<bool> g_persistent{false};
std::atomic<uint64_t> g_counted{0};
std::atomic<uint64_t> g_refused{0};

bool RefuseNth(size_t)
{
    const uint64_t index = g_counted.fetch_add(1, std::memory_order_relaxed) + 1;
    const uint64_t failAt = g_failAt.load(std::memory_order_relaxed);
    if (index == failAt || (index > failAt && g_persistent.load(std::memory_order_relaxed))) {
        g_refused.fetch_add(1, std::memory_order_relaxed);
        return true;
    }
    return false;
}

bool Refuse(size_t bytes)
{
    const NewRefusal rule = g_rule.load(std::memory_order_acquire);
    return rule != nullptr && rule(bytes);
}

}  // namespace

NewRefusal SetNewRefusal(NewRefusal rule)
{
    return g_rule.exchange(rule, std::memory_order_acq_rel);
}

FailNthAllocation::FailNthAllocation(uint64_t n, bool persistent)
{
    g_counted = 0;
    g_refused = 0;
    g_failAt = n;
    g_persistent = persistent;
    SetNewRefusal(&RefuseNth);
}

FailNthAllocation::~FailNthAllocation()
{
    SetNewRefusal(nullptr);
}

uint64_t FailNthAllocation::Counted() const
{
    return g_counted.load();
}

uint64_t FailNthAllocation::Refused() const
{
    return g_refused.load();
}

AllocationSweep SweepAllocationFailures(const std::function<bool(uint64_t n)>& run, uint64_t limit)
{
    AllocationSweep sweep;
    for (uint64_t n = 1; n <= limit; ++n) {
        if (!run(n)) {
            sweep.points = n - 1;
            return sweep;
        }
        ++sweep.failedRuns;
        if (::testing::Test::HasFatalFailure())
            return sweep;
    }
    ADD_FAILURE() << "every one of " << limit << " runs had an allocation refused";
    return sweep;
}

}  // namespace testsupport

// The program's own `new` and `new[]`, every form, come here (linked with --wrap).
extern "C" {

void* __real__Znwm(size_t);
void* __real__Znam(size_t);
void* __real__ZnwmRKSt9nothrow_t(size_t, const std::nothrow_t&) noexcept;
void* __real__ZnamRKSt9nothrow_t(size_t, const std::nothrow_t&) noexcept;
void* __real__ZnwmSt11align_val_t(size_t, std::align_val_t);
void* __real__ZnamSt11align_val_t(size_t, std::align_val_t);
void* __real__ZnwmSt11align_val_tRKSt9nothrow_t(size_t, std::align_val_t, const std::nothrow_t&) noexcept;
void* __real__ZnamSt11align_val_tRKSt9nothrow_t(size_t, std::align_val_t, const std::nothrow_t&) noexcept;

void* __wrap__Znwm(size_t bytes)
{
    if (testsupport::Refuse(bytes))
        throw std::bad_alloc();
    return __real__Znwm(bytes);
}

void* __wrap__Znam(size_t bytes)
{
    if (testsupport::Refuse(bytes))
        throw std::bad_alloc();
    return __real__Znam(bytes);
}

void* __wrap__ZnwmRKSt9nothrow_t(size_t bytes, const std::nothrow_t& tag) noexcept
{
    return testsupport::Refuse(bytes) ? nullptr : __real__ZnwmRKSt9nothrow_t(bytes, tag);
}

void* __wrap__ZnamRKSt9nothrow_t(size_t bytes, const std::nothrow_t& tag) noexcept
{
    return testsupport::Refuse(bytes) ? nullptr : __real__ZnamRKSt9nothrow_t(bytes, tag);
}

void* __wrap__ZnwmSt11align_val_t(size_t bytes, std::align_val_t align)
{
    if (testsupport::Refuse(bytes))
        throw std::bad_alloc();
    return __real__ZnwmSt11align_val_t(bytes, align);
}

void* __wrap__ZnamSt11align_val_t(size_t bytes, std::align_val_t align)
{
    if (testsupport::Refuse(bytes))
        throw std::bad_alloc();
    return __real__ZnamSt11align_val_t(bytes, align);
}

void* __wrap__ZnwmSt11align_val_tRKSt9nothrow_t(size_t bytes, std::align_val_t align,
                                                 const std::nothrow_t& tag) noexcept
{
    return testsupport::Refuse(bytes) ? nullptr
                                      : __real__ZnwmSt11align_val_tRKSt9nothrow_t(bytes, align, tag);
}

void* __wrap__ZnamSt11align_val_tRKSt9nothrow_t(size_t bytes, std::align_val_t align,
                                                 const std::nothrow_t& tag) noexcept
{
    return testsupport::Refuse(bytes) ? nullptr
                                      : __real__ZnamSt11align_val_tRKSt9nothrow_t(bytes, align, tag);
}

}  // extern "C"
