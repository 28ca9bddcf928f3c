/*
 * Decides which allocations of the test program's `new` fail. Both classes write their settings
 * into the variables here and install the same Refuse, which answers true for an allocation to be
 * refused; their destructors take it out again. The size rule is seen by all threads, while the
 * nth-allocation count is kept per thread.
 */
#include "NewThreadsOutOfMemory.h"

#include "support/FailingNew.h"

#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace projectfiletest {
namespace {

using On = NewThreadsOutOfMemory::On;

std::atomic<size_t> g_refuseFrom{SIZE_MAX};
std::atomic<On> g_on{On::NewThreads};
std::atomic<size_t> g_refused{0};
std::vector<pid_t> g_earlier;  // the threads there when the refusals began

// Set on the thread that made the limit (plain thread-local words: reading them allocates
// nothing, also while a thread starts or ends).
thread_local bool t_maker = false;
thread_local bool t_counting = false;
thread_local size_t t_allocations = 0;
thread_local size_t t_refuseAt = 0;

bool Refuse(size_t size)
{
    // Counting starts at 1: with t_refuseAt 2 the second allocation is refused and the third goes
    // on to the size rule. Such a refusal is not added to g_refused.
    if (t_counting && ++t_allocations == t_refuseAt)
        return true;
    if (size < g_refuseFrom.load(std::memory_order_acquire))
        return false;
    switch (g_on.load(std::memory_order_relaxed)) {
    case On::CallingThread:
        if (!t_maker)
            return false;
        break;
    case On::OtherThreads:
        if (t_maker)
            return false;
        break;
    case On::EveryThread:
        break;
    case On::NewThreads: {
        const pid_t self = gettid();
        for (const pid_t earlier : g_earlier)
            if (earlier == self)
                return false;
        break;
    }
    }
    ++g_refused;
    return true;
}

}  // namespace

NewThreadsOutOfMemory::NewThreadsOutOfMemory(size_t bytes, On on)
{
    g_earlier.clear();
    // The list is filled before Refuse is installed, since push_back allocates too and Refuse
    // reads the list without a lock.
    if (on == On::NewThreads) {
        if (DIR* tasks = opendir("/proc/self/task")) {
            while (const dirent* entry = readdir(tasks))
                if (entry->d_name[0] != '.')
                    g_earlier.push_back(pid_t(std::atoi(entry->d_name)));
            closedir(tasks);
        }
    }
    t_maker = true;
    g_refused = 0;
    g_on.store(on, std::memory_order_relaxed);
    // Stored after the rest, with release: a thread whose acquire load sees this threshold also
    // sees g_on and g_earlier.
    g_refuseFrom.store(bytes, std::memory_order_release);
    testsupport::SetNewRefusal(&Refuse);
}

NewThreadsOutOfMemory::~NewThreadsOutOfMemory()
{
    testsupport::SetNewRefusal(nullptr);
    g_refuseFrom = SIZE_MAX;
    t_maker = false;
}

size_t NewThreadsOutOfMemory::Refused() const
{
    return g_refused;
}

NthAllocationFails::NthAllocationFails(size_t n) : m_n(n)
{
    t_allocations = 0;
    t_refuseAt = n;
    t_counting = true;
    testsupport::SetNewRefusal(&Refuse);
}

NthAllocationFails::~NthAllocationFails()
{
    testsupport::SetNewRefusal(nullptr);
    t_counting = false;
}

size_t NthAllocationFails::Allocations() const
{
    // This is the calling thread's own count, so ask on the thread that made the object.
    return t_allocations;
}

}  // namespace projectfiletest
