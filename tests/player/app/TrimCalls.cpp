/*
 * Stands in for malloc_trim: each call takes a slot from an atomic counter, notes its thread and
 * nice value, and goes on to the next definition.
 */
#include "TrimCalls.h"

#include <dlfcn.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>

namespace {

constexpr size_t kKept = 64;
playertest::TrimCall g_calls[kKept];
std::atomic<size_t> g_count{0};

}  // namespace

extern "C" int malloc_trim(size_t pad) noexcept
{
    const size_t at = g_count.fetch_add(1);
    // Later calls are still counted and forwarded, but not noted.
    if (at < kKept) {
        const pid_t self = gettid();
        g_calls[at] = {self, getpriority(PRIO_PROCESS, static_cast<id_t>(self))};
    }
    using Trim = int (*)(size_t);
    // RTLD_NEXT skips this definition, which would otherwise call itself.
    static const Trim next = reinterpret_cast<Trim>(dlsym(RTLD_NEXT, "malloc_trim"));
    return next ? next(pad) : 0;
}

namespace playertest {

std::vector<TrimCall> TrimCalls()
{
    const size_t count = g_count.load();
    return std::vector<TrimCall>(g_calls, g_calls + (count < kKept ? count : kKept));
}

void ForgetTrimCalls()
{
    g_count = 0;
}

}  // namespace playertest
