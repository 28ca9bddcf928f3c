// Waiting for the clock of file times to move on.
#pragma once

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace testsupport {

// Waits until a file written now in `folder` gets a later change time than `path` has: a change
// made after that (to `path`, or to the folder) shows in the times.
inline void WaitForTheFileClockToPass(const std::string& folder, const std::string& path)
{
    struct stat before, probe;
    ASSERT_EQ(0, stat(path.c_str(), &before));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const std::string probePath = folder + "/clock-probe";
    for (;;) {
        std::ofstream(probePath) << "tick";
        ASSERT_EQ(0, stat(probePath.c_str(), &probe));
        if (probe.st_ctim.tv_sec != before.st_ctim.tv_sec || probe.st_ctim.tv_nsec != before.st_ctim.tv_nsec)
            break;
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        std::this_thread::yield();
    }
    std::filesystem::remove(probePath);
}

}  // namespace testsupport
