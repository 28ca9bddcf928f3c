#include "projectfile/R3ECodecSettings.h"

#include "win32/kernel/GlobalMemory.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

std::atomic<unsigned> g_threads{0};
std::atomic<uint64_t> g_chunkMemoryLimit{0};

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
