// The threads the codec keeps between loads end when the program exits, before the exit handlers
// registered ahead of them run (the sanitizers' leak check among them, which reads every thread
// still alive). The program runs itself again for this test alone, so that its exit can be
// watched.
#include "projectfile/ParallelWork.h"
#include "support/ThisProgram.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace projectfiletest {
namespace {

constexpr char kChildVariable[] = "KORVELIN_KEPT_THREADS_CHILD";

constexpr char kWorkThreadName[] = "kept-work";

// The threads the work below ran on: it names them, and a thread keeps its name. Counting every
// thread of the process would count threads that others start at their own time, such as a
// sanitizer's background thread.
int KeptThreadCount()
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name == kWorkThreadName)
            ++count;
    }
    return count;
}

int g_keptThreadsAfterWork = 0;
size_t g_idleAfterWork = 0;

// Registered before the kept threads' own exit handler, so it runs after it: no thread the work
// ran on is left.
void CheckThreadsAtExit()
{
    const int now = KeptThreadCount();
    std::fprintf(stderr, "kept threads after the work: %d (%zu waiting), at exit: %d\n", g_keptThreadsAfterWork,
                 g_idleAfterWork, now);
    std::fflush(stderr);
    _exit(g_keptThreadsAfterWork == 3 && g_idleAfterWork == 3 && now == 0 ? 0 : 3);
}

// In the child: three pieces of work at once, each on a kept thread of its own; the program then
// ends with the threads waiting for more.
void RunWorkAndExit()
{
    std::atexit(CheckThreadsAtExit);
    std::mutex lock;
    std::condition_variable changed;
    int started = 0, done = 0;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(RunOnKeptThread([&] {
            pthread_setname_np(pthread_self(), kWorkThreadName);
            std::unique_lock<std::mutex> hold(lock);
            ++started;
            changed.notify_all();
            changed.wait(hold, [&] { return started == 3; });
            ++done;
            changed.notify_all();
        }, [](std::exception_ptr) {}));
    }
    {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [&] { return done == 3; });
    }
    // The work is done; its threads wait for more a moment later. One still on its way back would
    // count as running work, which the exit does not wait for.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((g_idleAfterWork = IdleKeptThreads()) < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    g_keptThreadsAfterWork = KeptThreadCount();
}

TEST(KeptThreads, EndWhenTheProgramExits)
{
    if (std::getenv(kChildVariable)) {
        RunWorkAndExit();
        return;
    }
    const std::string log = ::testing::TempDir() + "kept-threads-child-" + std::to_string(getpid()) + ".txt";
    const pid_t child = testsupport::StartThisProgram("KeptThreads.EndWhenTheProgramExits",
                                                      std::string(kChildVariable).append("=1"), log);
    ASSERT_NE(-1, child);
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    std::ifstream in(log);
    const std::string output{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::remove(log.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(0, WEXITSTATUS(status)) << output;
    EXPECT_NE(std::string::npos, output.find("kept threads after the work: 3 (3 waiting),")) << output;
}

}  // namespace
}  // namespace projectfiletest
