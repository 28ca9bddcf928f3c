// The threads the codec keeps between loads end when the program exits, before the exit handlers
// registered ahead of them run (the sanitizers' leak check among them, which reads every thread
// still alive). The program runs itself again for this test alone, so that its exit can be
// watched.
#include "projectfile/ParallelWork.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

extern char** environ;

namespace projectfiletest {
namespace {

constexpr char kChildVariable[] = "KORVELIN_KEPT_THREADS_CHILD";

int ThreadCount()
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

int g_threadsBefore = 0;

// Registered before the kept threads' own exit handler, so it runs after it: the program's
// threads are the ones it had before the work.
void CheckThreadsAtExit()
{
    const int now = ThreadCount();
    std::fprintf(stderr, "threads before the work: %d, at exit: %d\n", g_threadsBefore, now);
    std::fflush(stderr);
    _exit(now == g_threadsBefore ? 0 : 3);
}

// In the child: three pieces of work at once, each on a kept thread of its own; the program then
// ends with the threads waiting for more.
void RunWorkAndExit()
{
    g_threadsBefore = ThreadCount();
    std::atexit(CheckThreadsAtExit);
    std::mutex lock;
    std::condition_variable changed;
    int started = 0, done = 0;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(RunOnKeptThread([&] {
            std::unique_lock<std::mutex> hold(lock);
            ++started;
            changed.notify_all();
            changed.wait(hold, [&] { return started == 3; });
            ++done;
            changed.notify_all();
        }, [](std::exception_ptr) {}));
    }
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [&] { return done == 3; });
}

TEST(KeptThreads, EndWhenTheProgramExits)
{
    if (std::getenv(kChildVariable)) {
        RunWorkAndExit();
        return;
    }
    // The child's output goes to a file: its own test summary must not mix with this program's.
    const std::string log = ::testing::TempDir() + "kept-threads-child.txt";
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    std::string filter = "--gtest_filter=KeptThreads.EndWhenTheProgramExits";
    std::vector<char*> argv = {const_cast<char*>(self.c_str()), filter.data(), nullptr};
    std::vector<std::string> variables = {std::string(kChildVariable) + "=1"};
    for (char** v = environ; *v; ++v)
        variables.push_back(*v);
    std::vector<char*> envp;
    for (std::string& v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t child = 0;
    ASSERT_EQ(0, posix_spawn(&child, self.c_str(), &actions, nullptr, argv.data(), envp.data()));
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    std::ifstream in(log);
    const std::string output{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::remove(log.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(0, WEXITSTATUS(status)) << output;
}

}  // namespace
}  // namespace projectfiletest
