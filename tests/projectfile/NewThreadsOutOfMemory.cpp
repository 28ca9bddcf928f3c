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

std::atomic<size_t> g_refuseFrom{SIZE_MAX};
std::atomic<size_t> g_refused{0};
std::vector<pid_t> g_earlier;  // the threads there when the refusals began

bool Refuse(size_t size)
{
    if (size < g_refuseFrom.load(std::memory_order_acquire))
        return false;
    const pid_t self = gettid();
    for (const pid_t earlier : g_earlier)
        if (earlier == self)
            return false;
    ++g_refused;
    return true;
}

}  // namespace

NewThreadsOutOfMemory::NewThreadsOutOfMemory(size_t bytes)
{
    g_earlier.clear();
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks))
            if (entry->d_name[0] != '.')
                g_earlier.push_back(pid_t(std::atoi(entry->d_name)));
        closedir(tasks);
    }
    g_refused = 0;
    g_refuseFrom.store(bytes, std::memory_order_release);
    testsupport::SetNewRefusal(&Refuse);
}

NewThreadsOutOfMemory::~NewThreadsOutOfMemory()
{
    testsupport::SetNewRefusal(nullptr);
    g_refuseFrom = SIZE_MAX;
}

size_t NewThreadsOutOfMemory::Refused() const
{
    return g_refused;
}

}  // namespace projectfiletest
