#include "lazylibs/LazyLibraries.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// One listed function: its name and the slot its entry jumps through (Entries.S).
struct Entry {
    const char* name;
    void** slot;
};

}  // namespace

extern "C" {
extern const Entry korvelin_lazylibs_entries_begin[];
extern const Entry korvelin_lazylibs_entries_end[];
void korvelin_lazylibs_bind();
}

namespace {

// Searched in this order for each function; each library's own dependencies come with it.
constexpr const char* kLibraries[] = {"libpangocairo-1.0.so.0", "libpango-1.0.so.0", "libcairo.so.2",
                                      "libgobject-2.0.so.0", "libglib-2.0.so.0"};
constexpr size_t kLibraryCount = sizeof kLibraries / sizeof kLibraries[0];

std::once_flag g_bound;
std::atomic<bool> g_loaded{false};

[[noreturn]] void Fail(const char* what, const char* detail)
{
    std::fprintf(stderr, "korvelin: cannot load %s: %s\n", what, detail ? detail : "unknown error");
    std::abort();
}

void BindAll()
{
    void* handles[kLibraryCount] = {};
    for (size_t i = 0; i < kLibraryCount; ++i) {
        handles[i] = dlopen(kLibraries[i], RTLD_LAZY | RTLD_GLOBAL);
        if (!handles[i])
            Fail(kLibraries[i], dlerror());
    }
    for (const Entry* e = korvelin_lazylibs_entries_begin; e != korvelin_lazylibs_entries_end; ++e) {
        void* function = nullptr;
        for (size_t i = 0; i < kLibraryCount && !function; ++i)
            function = dlsym(handles[i], e->name);
        if (!function)
            Fail(e->name, "no such function in the drawing libraries");
        // Another thread may jump through the slot meanwhile: it finds the binder or the function.
        __atomic_store_n(e->slot, function, __ATOMIC_RELEASE);
    }
    g_loaded.store(true, std::memory_order_release);
}

// The background load's thread, joined at exit: the libraries must not be loading while the
// process tears down.
class BackgroundLoad {
public:
    static BackgroundLoad& Instance()
    {
        static BackgroundLoad load;
        return load;
    }

    void Start()
    {
        std::call_once(started_, [this] {
            pthread_atfork(&BackgroundLoad::WaitBeforeFork, nullptr, nullptr);
            try {
                thread_ = std::thread([] { korvelin_lazylibs_bind(); });
                running_.store(true, std::memory_order_release);
            } catch (const std::system_error&) {
                // No thread to be had: the first call binds.
            }
        });
    }

private:
    BackgroundLoad() = default;
    ~BackgroundLoad()
    {
        if (thread_.joinable())
            thread_.join();
    }

    // A child of a fork has no loading thread: the fork waits until the load is done.
    static void WaitBeforeFork()
    {
        if (Instance().running_.load(std::memory_order_acquire))
            korvelin_lazylibs_bind();
    }

    std::once_flag started_;
    std::thread thread_;
    std::atomic<bool> running_{false};
};

}  // namespace

// Called by the entries (through their trampoline) and by Load: binds once, every other caller
// waits for that.
extern "C" void korvelin_lazylibs_bind() { std::call_once(g_bound, BindAll); }

namespace korvelin::lazylibs {

void LoadInBackground()
{
    if (!Loaded())
        BackgroundLoad::Instance().Start();
}

void Load() { korvelin_lazylibs_bind(); }

bool Loaded() { return g_loaded.load(std::memory_order_acquire); }

}  // namespace korvelin::lazylibs
