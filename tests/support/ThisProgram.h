// A test program that runs itself again as a child process for one of its tests: the test tells
// by a variable of its environment that it runs as the child.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace testsupport {

// Starts this program for one test (`--gtest_filter=<test>`) with `variable` ("NAME=value") added
// to its environment and the sharding variables left out (the child runs its test whatever share
// of the tests this run has); its output goes to the file `log`, so that its own test summary does
// not mix with this program's. The child's process id, or -1.
inline pid_t StartThisProgram(const std::string& test, const std::string& variable, const std::string& log)
{
    std::string self = std::filesystem::read_symlink("/proc/self/exe");
    std::string filter = std::string("--gtest_filter=").append(test);
    std::vector<char*> argv = {self.data(), filter.data(), nullptr};
    std::vector<std::string> variables = {variable};
    for (char** v = environ; *v; ++v) {
        const std::string_view name = *v;
        if (!name.starts_with("GTEST_TOTAL_SHARDS=") && !name.starts_with("GTEST_SHARD_INDEX="))
            variables.push_back(*v);
    }
    std::vector<char*> envp;
    for (std::string& v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t child = -1;
    if (posix_spawn(&child, self.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
        child = -1;
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

}  // namespace testsupport
