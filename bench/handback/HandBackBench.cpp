// korvelin-handbackbench: how long the loading thread's allocations wait while what a large
// failed load took goes back to the system, with every core busy.
//
//   korvelin-handbackbench [--megabytes M] [--busy T] [--no-trim] <folder>
//
// Writes a VRML file of M megabytes (64 unless told) into the folder whose parse fails on its
// last line, and loads it once through the model-file entry with T threads (the machine's cores
// unless told) spinning at normal priority beside it. Once the load has failed, the loading thread
// allocates and frees small blocks without pause until the scene graph's deletion and every
// malloc_trim of the process have ended (and 300 ms more): the longest of these allocations is the
// figure. The program notes its malloc_trim calls itself (their threads' nice values and the time
// they took) and hands them on to the C library (--no-trim: does nothing, to see what the allocator
// gives back alone). One load per process: run it alternately with the
// build to compare (bench/run-handback).
#include "engine/core/AllGlobals_.h"
#include "engine/import/ModelFileEntry.h"
#include "engine/import/VrmlImporter.h"
#include "engine/render/ModelInterface.h"
#include "tests/support/LargeVrmlFile.h"
#include "tests/support/ResidentMemory.h"
#include "win32/backend/d3d/D3DWindowSystem.h"
#include "win32/backend/headless/HeadlessBackend.h"

#include <dlfcn.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<int> g_trimsRunning{0};
std::atomic<int> g_trims{0};
std::atomic<int> g_trimNice{0};
std::atomic<bool> g_trimOnLoadingThread{false};
std::atomic<int64_t> g_trimNanoseconds{0};
pid_t g_loadingThread = 0;
bool g_noTrim = false;  // --no-trim: malloc_trim gives nothing back (what the allocator does alone)

double Milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

extern "C" int malloc_trim(size_t pad) noexcept
{
    const pid_t self = gettid();
    g_trimNice = getpriority(PRIO_PROCESS, static_cast<id_t>(self));
    if (self == g_loadingThread)
        g_trimOnLoadingThread = true;
    ++g_trimsRunning;
    using Trim = int (*)(size_t);
    static const Trim next = reinterpret_cast<Trim>(dlsym(RTLD_NEXT, "malloc_trim"));
    const Clock::time_point start = Clock::now();
    const int result = next && !g_noTrim ? next(pad) : 0;
    g_trimNanoseconds += std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
    ++g_trims;
    --g_trimsRunning;
    return result;
}

int main(int argc, char* argv[])
{
    uint64_t megabytes = 64;
    unsigned busy = std::max(1u, std::thread::hardware_concurrency());
    std::string folder;
    for (int a = 1; a < argc; ++a) {
        if (std::strcmp(argv[a], "--megabytes") == 0 && a + 1 < argc)
            megabytes = std::strtoull(argv[++a], nullptr, 10);
        else if (std::strcmp(argv[a], "--no-trim") == 0)
            g_noTrim = true;
        else if (std::strcmp(argv[a], "--busy") == 0 && a + 1 < argc)
            busy = unsigned(std::atoi(argv[++a]));
        else
            folder = argv[a];
    }
    if (folder.empty()) {
        std::fprintf(stderr, "usage: korvelin-handbackbench [--megabytes M] [--busy T] [--no-trim] <folder>\n");
        return 2;
    }
    std::string path = folder;
    path.append("/handback-").append(std::to_string(getpid())).append(".wrl");
    // Shapes, then a box whose size lacks a number.
    testsupport::WriteLargeVrmlFile(path, megabytes << 20, "Shape { geometry Box { size 1 1 } }\n");
    g_loadingThread = gettid();
    auto backend = korvelin::headless::Install(640, 480);
    korvelin::backend::InstallD3DWindowSystem();
    if (TVStart(nullptr) < 0 || !g_pAllGlobals) {
        std::fprintf(stderr, "korvelin-handbackbench: the engine did not start\n");
        std::remove(path.c_str());
        return 1;
    }

    std::atomic<bool> spinning{true};
    std::vector<std::thread> spinners;
    for (unsigned t = 0; t < busy; ++t)
        spinners.emplace_back([&spinning] {
            volatile uint64_t n = 0;
            while (spinning.load(std::memory_order_relaxed))
                n = n + 1;
        });

    const uint64_t before = testsupport::ResidentBytes();
    Model_* model = nullptr;
    const Clock::time_point loadStart = Clock::now();
    const HRESULT result = LoadModelEx(path.c_str(), 0, 1, 1, 1, 0, &model, 0, 0);
    const Clock::time_point failed = Clock::now();
    if (model)
        ReleaseModel(&model);
    const uint64_t afterLoad = testsupport::ResidentBytes();

    // The loading thread allocates on while the memory goes back; another thread waits for the
    // deletion, so that the loading thread never blocks on anything but the allocator.
    std::atomic<bool> deleted{false};
    std::thread waiter([&deleted] {
        WaitForVrmlSceneDeletions();
        deleted = true;
    });
    std::mt19937 random(7);
    std::vector<void*> held(256, nullptr);
    Clock::duration worst{};
    uint64_t allocations = 0;
    Clock::time_point quietSince = Clock::now();
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (!deleted || g_trimsRunning > 0)
            quietSince = now;
        else if (now - quietSince > std::chrono::milliseconds(300))
            break;
        void*& slot = held[random() % held.size()];
        const size_t size = 16 + random() % 4096;
        const Clock::time_point start = Clock::now();
        std::free(slot);
        slot = std::malloc(size);
        const Clock::duration took = Clock::now() - start;
        static_cast<volatile char*>(slot)[0] = 1;
        worst = std::max(worst, took);
        ++allocations;
    }
    const Clock::time_point settled = Clock::now();
    waiter.join();
    for (void* p : held)
        std::free(p);
    spinning = false;
    for (std::thread& spinner : spinners)
        spinner.join();
    const uint64_t after = testsupport::ResidentBytes();
    std::remove(path.c_str());

    std::printf("load of %llu MB: %s in %.0f ms, %u busy threads\n", static_cast<unsigned long long>(megabytes),
                result == E_FAIL ? "failed" : "did not fail", Milliseconds(failed - loadStart), busy);
    std::printf("malloc_trim: %d calls, %.1f ms in all, nice %d, %s the loading thread\n", g_trims.load(),
                g_trimNanoseconds / 1e6, g_trimNice.load(), g_trimOnLoadingThread ? "on" : "off");
    std::printf("resident: %llu MiB before, %llu MiB after the failure, %llu MiB at the end\n",
                static_cast<unsigned long long>(before >> 20), static_cast<unsigned long long>(afterLoad >> 20),
                static_cast<unsigned long long>(after >> 20));
    std::printf("worst wait of an allocation on the loading thread: %.1f ms (%llu allocations over %.0f ms)\n",
                Milliseconds(worst), static_cast<unsigned long long>(allocations), Milliseconds(settled - failed));
    while (g_pAllGlobals)
        TVStop();
    return result == E_FAIL ? 0 : 1;
}
