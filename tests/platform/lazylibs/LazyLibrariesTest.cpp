// The drawing libraries are bound on first use. Each case runs in a child process of its own
// (the parent never binds), so that its calls are the first of a process: arguments in integer
// and vector registers, variadic calls and calls from several threads at once must reach the
// library's function as the caller passed them.
#include "lazylibs/LazyLibraries.h"

#include <cairo.h>
#include <dlfcn.h>
#include <glib.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <thread>
#include <vector>

namespace {

using korvelin::lazylibs::Loaded;

bool CairoMapped()
{
    void* handle = dlopen("libcairo.so.2", RTLD_LAZY | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

// A matrix made by the library from six doubles and a pointer, checked field by field.
bool MatrixComesThrough(double base)
{
    cairo_matrix_t m{};
    cairo_matrix_init(&m, base + 0.5, base - 2.25, base * 3, 4.5, -5.75, base + 6.125);
    return m.xx == base + 0.5 && m.yx == base - 2.25 && m.xy == base * 3 && m.yy == 4.5 &&
           m.x0 == -5.75 && m.y0 == base + 6.125;
}

bool VariadicComesThrough()
{
    gchar* text = g_strdup_printf("%s %d %.3f %.1f", "pi", 7, 3.14159, -0.5);
    const bool same = text && std::strcmp(text, "pi 7 3.142 -0.5") == 0;
    g_free(text);
    return same;
}

struct FirstCall {
    const char* name;
    std::function<bool()> run;
};

void PrintTo(const FirstCall& call, std::ostream* out) { *out << call.name; }

class LazyLibrariesFirstCall : public ::testing::TestWithParam<FirstCall> {};

TEST_P(LazyLibrariesFirstCall, ReachesTheLibraryIntact)
{
    ASSERT_FALSE(Loaded());
    EXPECT_EXIT(
        {
            const bool before = !Loaded() && !CairoMapped();
            const bool ok = GetParam().run();
            std::_Exit(before && ok && Loaded() && CairoMapped() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LazyLibrariesFirstCall,
    ::testing::Values(FirstCall{"DoublesAndPointer", [] { return MatrixComesThrough(1.0); }},
                      FirstCall{"Variadic", [] { return VariadicComesThrough(); }},
                      FirstCall{"ManyThreadsAtOnce",
                                [] {
                                    std::atomic<int> good{0};
                                    std::atomic<bool> go{false};
                                    std::vector<std::thread> threads;
                                    for (int i = 0; i < 8; ++i)
                                        threads.emplace_back([&, i] {
                                            while (!go.load())
                                                std::this_thread::yield();
                                            if (MatrixComesThrough(double(i)) && VariadicComesThrough())
                                                ++good;
                                        });
                                    go = true;
                                    for (std::thread& t : threads)
                                        t.join();
                                    return good.load() == 8;
                                }},
                      FirstCall{"AfterABackgroundLoad",
                                [] {
                                    korvelin::lazylibs::LoadInBackground();
                                    korvelin::lazylibs::LoadInBackground();
                                    return MatrixComesThrough(2.0) && VariadicComesThrough();
                                }}),
    [](const ::testing::TestParamInfo<FirstCall>& info) { return std::string(info.param.name); });

// A process that does not call them does not load them.
TEST(LazyLibraries, NotLoadedAtStart)
{
    EXPECT_FALSE(Loaded());
    EXPECT_FALSE(CairoMapped());
}

}  // namespace
