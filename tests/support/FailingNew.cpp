#include "support/FailingNew.h"

#include <execinfo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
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
std::atomic<CountedThreads> g_threads{CountedThreads::All};
// The calling thread is the one whose t_generation is the latest FailNthAllocation's.
std::atomic<uint64_t> g_generation{0};
thread_local uint64_t t_generation = 0;
// A thread whose allocations are left alone (FailNthAllocation::Unwatched, and the filter's own
// work).
thread_local bool t_unwatched = false;

// The first refused allocation's frames, written by the thread that refused it before it lets
// g_pathReady go.
constexpr int kPathFrames = 64;
void* g_path[kPathFrames];
int g_pathDepth = 0;
bool g_pathOnCallingThread = false;
std::atomic<bool> g_pathTaken{false};
std::atomic<bool> g_pathReady{false};

void NoteRefusedPath(bool callingThread)
{
    if (g_pathTaken.exchange(true, std::memory_order_acq_rel))
        return;
    g_pathDepth = backtrace(g_path, kPathFrames);
    g_pathOnCallingThread = callingThread;
    g_pathReady.store(true, std::memory_order_release);
}

// The function names of a return address (the innermost inlined one first), one per line, into
// text; false where the program cannot tell.
bool FunctionsAt(void* returnAddress, char* text, size_t size, const char* format)
{
#ifdef FAILING_NEW_SYMBOLIZE
    // A return address points behind its call. The symbolizer writes one string per inlined
    // frame, ended by an empty one.
    std::memset(text, 0, size);
    __sanitizer_symbolize_pc(static_cast<char*>(returnAddress) - 1, format, text, size - 1);
    for (size_t at = 0; at + 1 < size && text[at];) {
        const size_t length = std::strlen(text + at);
        if (text[at + length + 1] == 0)
            break;
        text[at + length] = '\n';
        at += length + 1;
    }
    return true;
#else
    (void)returnAddress;
    (void)format;
    if (size)
        text[0] = 0;
    return false;
#endif
}

// What was found out about return addresses, each once: a table without allocations, so that it
// may be asked inside `new`. Full to half its size, it answers without keeping.
template <class Value, int Bits>
class AddressMemo {
public:
    template <class Compute>
    Value Get(void* returnAddress, Compute compute)
    {
        const auto address = reinterpret_cast<uintptr_t>(returnAddress);
        std::lock_guard<std::mutex> hold(m_lock);
        size_t slot = (address * 0x9E3779B97F4A7C15ull) >> (64 - Bits);
        for (; m_table[slot].address; slot = (slot + 1) % kEntries)
            if (m_table[slot].address == address)
                return m_table[slot].value;
        const Value value = compute(returnAddress);
        if (m_used + 1 < kEntries / 2) {
            m_table[slot] = {address, value};
            ++m_used;
        }
        return value;
    }

    void Clear()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        std::memset(static_cast<void*>(m_table), 0, sizeof m_table);
        m_used = 0;
    }

private:
    static constexpr size_t kEntries = size_t(1) << Bits;
    struct Entry {
        uintptr_t address;
        Value value;
    };
    Entry m_table[kEntries];
    size_t m_used = 0;
    std::mutex m_lock;
};

// The path filter: the names, and for each return address met, which of them its functions match.
std::vector<std::string> g_within;
std::atomic<bool> g_filtering{false};
AddressMemo<uint32_t, 15> g_filterMatches;

uint32_t MatchesAt(void* returnAddress)
{
    return g_filterMatches.Get(returnAddress, [](void* address) {
        char text[4096];
        uint32_t matches = 0;
        FunctionsAt(address, text, sizeof text, "%F");
        for (size_t i = 0; i < g_within.size(); ++i)
            if (std::strstr(text, g_within[i].c_str()))
                matches |= 1u << i;
        return matches;
    });
}

// Whether the allocating thread's call path passes through every name of the filter.
bool PassesFilter()
{
    t_unwatched = true;
    void* frames[kPathFrames];
    const int depth = backtrace(frames, kPathFrames);
    const uint32_t all = (1u << g_within.size()) - 1;
    uint32_t seen = 0;
    for (int i = 0; i < depth && seen != all; ++i)
        seen |= MatchesAt(frames[i]);
    t_unwatched = false;
    return seen == all;
}

// Where an allocation is asked for from: the C++ library's templates that the program carries
// copies of, the allocation functions of this file, the program's own code, or a shared library's.
enum class FrameKind : uint8_t { Unknown, Template, Support, Program, Library };

AddressMemo<FrameKind, 14> g_frameKinds;

}  // namespace
}  // namespace testsupport

extern "C" char __executable_start;
extern "C" char etext;

namespace testsupport {
namespace {

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

FrameKind KindOf(void* returnAddress)
{
    char text[4096];
    if (!FunctionsAt(returnAddress, text, sizeof text, "%F"))
        return FrameKind::Unknown;
    // One line per function ("in <name>"), the inlined ones first: a frame is a template's when
    // every function in it is one.
    bool allTemplates = true;
    bool support = false;
    for (const char* line = text; *line;) {
        const char* end = std::strchr(line, '\n');
        const char* name = StartsWith(line, "in ") ? line + 3 : line;
        support = support || StartsWith(name, "__wrap_");
        allTemplates = allTemplates && (StartsWith(name, "std::") || StartsWith(name, "__gnu_cxx::") ||
                                        StartsWith(name, "void std::") || StartsWith(name, "operator new"));
        if (!end)
            break;
        line = end + 1;
    }
    return support ? FrameKind::Support : allTemplates ? FrameKind::Template : FrameKind::Program;
}

FrameKind KindAt(void* returnAddress)
{
    const auto address = reinterpret_cast<uintptr_t>(returnAddress);
    if (address < reinterpret_cast<uintptr_t>(&__executable_start) || address >= reinterpret_cast<uintptr_t>(&etext))
        return FrameKind::Library;
    return g_frameKinds.Get(returnAddress, KindOf);
}

// Whether the allocating thread's allocation is a shared library's that reaches the program's
// `new` through the program's copies of the C++ library's templates (LLVM grows its strings with
// those the program exports): the first frame past this file's and the templates' lies outside
// the program. Without a symbolizer no allocation is told a library's.
bool AskedByLibrary()
{
    const bool was = t_unwatched;
    t_unwatched = true;
    void* frames[kPathFrames];
    const int depth = backtrace(frames, kPathFrames);
    bool library = false;
    bool inSupport = false;  // the frames up to the allocation function's are this file's and backtrace's
    for (int i = 0; i < depth; ++i) {
        const FrameKind kind = KindAt(frames[i]);
        inSupport = inSupport || kind == FrameKind::Support;
        if (!inSupport || kind == FrameKind::Support || kind == FrameKind::Template)
            continue;
        library = kind == FrameKind::Library;
        break;
    }
    t_unwatched = was;
    return library;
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
    if (t_unwatched)
        return false;
    const bool calling = t_generation == g_generation.load(std::memory_order_relaxed);
    const CountedThreads threads = g_threads.load(std::memory_order_relaxed);
    if ((threads == CountedThreads::Calling && !calling) || (threads == CountedThreads::Others && calling))
        return false;
    if (g_filtering.load(std::memory_order_relaxed) && !PassesFilter())
        return false;
    const uint64_t index = g_counted.fetch_add(1, std::memory_order_relaxed) + 1;
    uint64_t failAt = g_failAt.load(std::memory_order_relaxed);
    if (index == failAt || (index > failAt && g_persistent.load(std::memory_order_relaxed))) {
        // A library's allocation is counted but not refused: the n-th refuses the first of the
        // program's own from it on.
        if (AskedByLibrary()) {
            if (index == failAt)
                g_failAt.compare_exchange_strong(failAt, failAt + 1, std::memory_order_relaxed);
            return false;
        }
        g_refused.fetch_add(1, std::memory_order_relaxed);
        NoteRefusedPath(calling);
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

FailNthAllocation::FailNthAllocation(uint64_t n, bool persistent, CountedThreads threads,
                                     std::vector<std::string> within)
{
    g_counted = 0;
    g_refused = 0;
    g_pathDepth = 0;
    g_pathReady = false;
    g_pathTaken = false;
    g_failAt = n;
    g_persistent = persistent;
    g_threads = threads;
    t_generation = ++g_generation;
    if (within != g_within) {
        g_filterMatches.Clear();
        g_within = std::move(within);
    }
    // Without a symbolizer no path passes: nothing is counted.
    g_filtering = !g_within.empty();
    if (g_within.size() > 31)
        ADD_FAILURE() << "at most 31 names in a path filter";
    SetNewRefusal(&RefuseNth);
}

FailNthAllocation::Unwatched::Unwatched() : m_was(t_unwatched)
{
    t_unwatched = true;
}

FailNthAllocation::Unwatched::~Unwatched()
{
    t_unwatched = m_was;
}

bool FailNthAllocation::RefusedOnCallingThread() const
{
    return g_pathReady.load(std::memory_order_acquire) && g_pathOnCallingThread;
}

bool FailNthAllocation::PathFilterWorks()
{
#ifdef FAILING_NEW_SYMBOLIZE
    return true;
#else
    return false;
#endif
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
        char lines[4096];
        if (!FunctionsAt(g_path[i], lines, sizeof lines, "%F %L"))
            std::snprintf(lines, sizeof lines, "%p", g_path[i]);
        const std::string frame = lines;
        if (own) {
            own = frame.find("__wrap_") == std::string::npos;  // new's forms, malloc, calloc, realloc
            continue;
        }
        // A sweep's own frames end the path.
        if (frame.find("std::function<bool (unsigned long)>") != std::string::npos)
            break;
        for (size_t from = 0; from < frame.size();) {
            const size_t end = std::min(frame.find('\n', from), frame.size());
            text.append("    ").append(frame, from, end - from).append("\n");
            from = end + 1;
        }
    }
    return text;
}

bool PathPassesThrough(const std::string& stack, const std::vector<std::string>& names)
{
    return std::all_of(names.begin(), names.end(),
                       [&](const std::string& name) { return stack.find(name) != std::string::npos; });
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
        sweep.onCallingThread += g_pathReady.load(std::memory_order_acquire) && g_pathOnCallingThread;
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
