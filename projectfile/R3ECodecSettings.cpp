/*
 * Keeps the codec's thread count and chunk memory limit in process-wide atomics and resolves them
 * on each query. A zero stays stored as zero, so the machine is asked anew at every call, not when
 * the setting is made. A per-thread flag overrides the thread count.
 */
#include "projectfile/R3ECodecSettings.h"

#include "win32/kernel/GlobalMemory.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

std::atomic<unsigned> g_threads{0};
std::atomic<uint64_t> g_chunkMemoryLimit{0};
thread_local bool t_onThisThread = false;

// Beyond this, more threads mostly wait for memory bandwidth.
constexpr unsigned kMaxThreads = 32;

}  // namespace

void SetR3ECodecSettings(const R3ECodecSettings& settings)
{
    g_threads = settings.threads;
    g_chunkMemoryLimit = settings.chunkMemoryLimit;
}

R3ECodecSettings GetR3ECodecSettings()
{
    R3ECodecSettings settings;
    settings.threads = g_threads;
    settings.chunkMemoryLimit = g_chunkMemoryLimit;
    return settings;
}

unsigned R3ECodecThreads()
{
    if (t_onThisThread)
        return 1;
    // hardware_concurrency() may return 0 when the count is unknown; the clamp turns that into 1,
    // and a setting of 100 into 32.
    const unsigned threads = g_threads ? g_threads.load() : std::thread::hardware_concurrency();
    return std::clamp(threads, 1u, kMaxThreads);
}

uint64_t R3EChunkMemoryLimit()
{
    if (const uint64_t limit = g_chunkMemoryLimit)
        return limit;
    MEMORYSTATUSEX status = {};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status) || status.ullAvailPhys == 0)
        return UINT64_MAX;  // nothing known: the allocation decides
    return status.ullAvailPhys;
}

R3ECodecOnThisThread::R3ECodecOnThisThread() : m_before(t_onThisThread)
{
    t_onThisThread = true;
}

R3ECodecOnThisThread::~R3ECodecOnThisThread()
{
    // Restoring the earlier value instead of false keeps an outer guard in force when guards nest.
    t_onThisThread = m_before;
}
