#include "support/FailingNew.h"

#include <execinfo.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <set>

#if defined(__SANITIZE_ADDRESS__)
#define FAILING_NEW_SYMBOLIZE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FAILING_NEW_SYMBOLIZE 1
#endif
#endif
#ifdef FAILING_NEW_SYMBOLIZE
#include <sanitizer/common_interface_defs.h>
#endif

namespace testsupport {
namespace {

std::atomic<NewRefusal> g_rule{nullptr};

std::atomic<uint64_t> g_failAt{0};
std::atomic<bool> g_persistent{false};
std::atomic<uint64_t> g_counted{0};
std::atomic<uint64_t> g_refused{0};

// The first refused allocation's frames, written by the thread that refused it before it lets
// g_pathReady go.
constexpr int kPathFrames = 24;
void* g_path[kPathFrames];
int g_pathDepth = 0;
std::atomic<bool> g_pathTaken{false};
std::atomic<bool> g_pathReady{false};

void NoteRefusedPath()
{
    if (g_pathTaken.exchange(true, std::memory_order_acq_rel))
        return;
    g_pathDepth = backtrace(g_path, kPathFrames);
    g_pathReady.store(true, std::memory_order_release);
}

uint64_t PathHash()
{
    if (!g_pathReady.load(std::memory_order_acquire))
        return 0;
    uint64_t hash = 1469598103934665603ull;  // FNV-1a over the return addresses
    for (int i = 0; i < g_pathDepth; ++i) {
        auto address = reinterpret_cast<uintptr_t>(g_path[i]);
        for (size_t b = 0; b < sizeof address; ++b, address >>= 8)
            hash = (hash ^ (address & 0xFF)) * 1099511628211ull;
    }
    return hash;
}

// Test parts (failures among them) recorded so far by the running test.
int TestParts()
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return test ? test->result()->total_part_count() : 0;
}

bool RefuseNth(size_t)
{
    const uint64_t index = g_counted.fetch_add(1, std::memory_order_relaxed) + 1;
    const uint64_t failAt = g_failAt.load(std::memory_order_relaxed);
    if (index == failAt || (index > failAt && g_persistent.load(std::memory_order_relaxed))) {
        g_refused.fetch_add(1, std::memory_order_relaxed);
        NoteRefusedPath();
        return true;
    }
    return false;
}

}  // namespace

bool RefuseAllocation(size_t bytes)
{
    const NewRefusal rule = g_rule.load(std::memory_order_acquire);
    return rule != nullptr && rule(bytes);
}

NewRefusal SetNewRefusal(NewRefusal rule)
{
    return g_rule.exchange(rule, std::memory_order_acq_rel);
}

FailNthAllocation::FailNthAllocation(uint64_t n, bool persistent)
{
    g_counted = 0;
    g_refused = 0;
    g_pathDepth = 0;
    g_pathReady = false;
    g_pathTaken = false;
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

uint64_t FailNthAllocation::RefusedPath() const
{
    return PathHash();
}

std::string FailNthAllocation::RefusedStack() const
{
    // The text's own allocations are not refused (every one after the n-th would be, when
    // persistent).
    struct Lifted {
        NewRefusal rule = SetNewRefusal(nullptr);
        ~Lifted() { SetNewRefusal(rule); }
    } lifted;
    if (!g_pathReady.load(std::memory_order_acquire))
        return "(nothing refused)";
    std::string text;
#ifdef FAILING_NEW_SYMBOLIZE
    bool own = true;  // the first frames are this file's
#else
    bool own = false;
#endif
    for (int i = 0; i < g_pathDepth; ++i) {
        char line[1024];
#ifdef FAILING_NEW_SYMBOLIZE
        // A return address points behind its call.
        __sanitizer_symbolize_pc(static_cast<char*>(g_path[i]) - 1, "%F %L", line, sizeof line);
#else
        std::snprintf(line, sizeof line, "%p", g_path[i]);
#endif
        const std::string frame = line;
        if (own) {
            own = frame.find("__wrap_") == std::string::npos;  // new's forms, malloc, calloc, realloc
            continue;
        }
        // A sweep's own frames end the path.
        if (frame.find("std::function<bool (unsigned long)>") != std::string::npos)
            break;
        text += "    " + frame + "\n";
    }
    return text;
}

AllocationSweep SweepAllocationFailures(const std::function<bool(uint64_t n)>& run, uint64_t limit, uint64_t stride,
                                        uint64_t maxFailures)
{
    AllocationSweep sweep;
    std::set<uint64_t> paths;
    stride = std::max<uint64_t>(stride, 1);
    uint64_t failing = 0;
    for (uint64_t i = 0; i < limit; ++i) {
        const uint64_t n = 1 + i * stride;
        const int parts = TestParts();
        const bool refused = run(n);
        // What the last FailNthAllocation counted and refused stays until the next is made.
        if (!refused) {
            sweep.points = g_counted.load();
            sweep.paths = paths.size();
            return sweep;
        }
        ++sweep.failedRuns;
        if (const uint64_t path = PathHash())
            paths.insert(path);
        if (::testing::Test::HasFatalFailure())
            break;
        if (maxFailures && TestParts() > parts && ++failing >= maxFailures) {
            ADD_FAILURE() << "sweep stopped after " << failing << " failing runs, at allocation " << n;
            break;
        }
    }
    if (!::testing::Test::HasFailure())
        ADD_FAILURE() << "every one of " << limit << " runs had an allocation refused";
    sweep.paths = paths.size();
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
    if (testsupport::RefuseAllocation(bytes))
        throw std::bad_alloc();
    return __real__Znwm(bytes);
}

void* __wrap__Znam(size_t bytes)
{
    if (testsupport::RefuseAllocation(bytes))
        throw std::bad_alloc();
    return __real__Znam(bytes);
}

void* __wrap__ZnwmRKSt9nothrow_t(size_t bytes, const std::nothrow_t& tag) noexcept
{
    return testsupport::RefuseAllocation(bytes) ? nullptr : __real__ZnwmRKSt9nothrow_t(bytes, tag);
}

void* __wrap__ZnamRKSt9nothrow_t(size_t bytes, const std::nothrow_t& tag) noexcept
{
    return testsupport::RefuseAllocation(bytes) ? nullptr : __real__ZnamRKSt9nothrow_t(bytes, tag);
}

void* __wrap__ZnwmSt11align_val_t(size_t bytes, std::align_val_t align)
{
    if (testsupport::RefuseAllocation(bytes))
        throw std::bad_alloc();
    return __real__ZnwmSt11align_val_t(bytes, align);
}

void* __wrap__ZnamSt11align_val_t(size_t bytes, std::align_val_t align)
{
    if (testsupport::RefuseAllocation(bytes))
        throw std::bad_alloc();
    return __real__ZnamSt11align_val_t(bytes, align);
}

void* __wrap__ZnwmSt11align_val_tRKSt9nothrow_t(size_t bytes, std::align_val_t align,
                                                 const std::nothrow_t& tag) noexcept
{
    return testsupport::RefuseAllocation(bytes) ? nullptr
                                      : __real__ZnwmSt11align_val_tRKSt9nothrow_t(bytes, align, tag);
}

void* __wrap__ZnamSt11align_val_tRKSt9nothrow_t(size_t bytes, std::align_val_t align,
                                                 const std::nothrow_t& tag) noexcept
{
    return testsupport::RefuseAllocation(bytes) ? nullptr
                                      : __real__ZnamSt11align_val_tRKSt9nothrow_t(bytes, align, tag);
}

}  // extern "C"
