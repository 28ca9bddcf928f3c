#include "projectfile/R3ECodecSettings.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

std::atomic<unsigned> g_threads{0};
std::atomic<uint64_t> g_chunkMemoryLimit{0};

// Beyond this, more threads mostly wait for memory bandwidth.
constexpr unsigned kMaxThreads = 32;

// What the kernel can hand out without swapping (free pages and reclaimable caches); 0 unknown.
uint64_t AvailableMemory()
{
    uint64_t available = 0;
    if (FILE* info = std::fopen("/proc/meminfo", "r")) {
        char line[128];
        unsigned long long kB = 0;
        while (std::fgets(line, sizeof line, info))
            if (std::sscanf(line, "MemAvailable: %llu kB", &kB) == 1) {
                available = uint64_t(kB) * 1024;
                break;
            }
        std::fclose(info);
    }
    return available;
}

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
    const uint64_t available = AvailableMemory();
    return available ? available : UINT64_MAX;  // nothing known: the allocation decides
}
