// Threads the kernel layer starts for its callers (a thread's reaper, the waiter of a child
// process) that the system refuses or that memory runs short for: the call fails as out of
// memory, leaves nothing started behind, and the next call works.
#include "TempFolder.h"
#include "support/FailingNew.h"
#include "support/RefusedThreadStarts.h"
#include "win32/kernel/LastError.h"
#include "win32/kernel/Process.h"
#include "win32/kernel/Threads.h"
#include "win32/kernel/Wait.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <new>
#include <optional>
#include <string>

namespace {

using RefusedStarts = testsupport::RefusedThreadStarts;

DWORD WINAPI Nothing(LPVOID) { return 0; }

// In a process of its own, whose first thread start is the reaper's: without a reaper no thread
// starts (its end would never be signalled), and the next thread starts with one.
TEST(ThreadStarts, NoThreadStartsWithoutTheReaperThatSignalsItsEnd)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            alarm(60);
            {
                const RefusedStarts refused(1);
                HANDLE thread = CreateThread(nullptr, 0, &Nothing, nullptr, 0, nullptr);
                if (thread) {
                    const bool ended = WaitForSingleObject(thread, 10000) == WAIT_OBJECT_0;
                    _exit(ended ? 2 : 3);  // started; 3: its end is never signalled
                }
                if (GetLastError() != ERROR_NOT_ENOUGH_MEMORY || refused.Left() != 0)
                    _exit(4);
            }
            HANDLE thread = CreateThread(nullptr, 0, &Nothing, nullptr, 0, nullptr);
            _exit(thread && WaitForSingleObject(thread, 10000) == WAIT_OBJECT_0 ? 0 : 5);
        },
        ::testing::ExitedWithCode(0), "");
}

// A child's waiter that cannot start, or memory refused at each allocation of the call in turn:
// the call fails as out of memory and starts no child; a child started is seen to end.
TEST(ThreadStarts, AChildWhoseEndCannotBeWaitedForIsNotStarted)
{
    TempFolder dir;
    std::string command = "sh -c \"echo started >> children.txt\"";
    const std::string directory = dir.win();
    int started = 0;
    // Starts the child with the refusedAllocation-th allocation of the call refused (0: none);
    // whether it started, and whether an allocation was refused.
    const auto run = [&](uint64_t refusedAllocation, bool& refused) {
        PROCESS_INFORMATION pi{};
        BOOL created = FALSE;
        bool threw = false;
        {
            std::optional<testsupport::FailNthAllocation> fail;
            if (refusedAllocation)
                fail.emplace(refusedAllocation, false, testsupport::CountedThreads::Calling);
            try {
                created = CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                         directory.c_str(), nullptr, &pi);
            } catch (const std::bad_alloc&) {
                threw = true;
            }
            refused = fail && fail->Refused() > 0;
        }
        EXPECT_FALSE(threw) << "an exception left the call";
        if (!created) {
            EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY), GetLastError());
            return false;
        }
        ++started;
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(pi.hProcess, 30000));
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(pi.hThread, 0));
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
        return true;
    };
    bool refused = false;
    {
        const RefusedStarts refusedStart(1);
        EXPECT_FALSE(run(0, refused)) << "started without its waiter";
        EXPECT_EQ(0, refusedStart.Left()) << "the waiter's start was asked for";
    }
    size_t refusedRuns = 0;
    for (uint64_t n = 1;; ++n) {
        SCOPED_TRACE(n);
        run(n, refused);
        if (!refused)
            break;
        ++refusedRuns;
    }
    EXPECT_GE(refusedRuns, 3u) << "the child's two ends and its waiter";
    EXPECT_TRUE(run(0, refused));
    // Every child that started wrote its line before its end was signalled, and no other did.
    std::string lines;
    for (int i = 0; i < started; ++i)
        lines += "started\n";
    EXPECT_EQ(lines, dir.read("children.txt"));
}

}  // namespace
