/*
 * Checks that an error code set on one thread does not show on a new one.
 */
#include "win32/kernel/LastError.h"

#include <gtest/gtest.h>

#include <thread>

TEST(LastError, IsPerThread)
{
    SetLastError(ERROR_FILE_NOT_FOUND);
    DWORD other = 1;
    std::thread([&] { other = GetLastError(); }).join();
    EXPECT_EQ(other, ERROR_SUCCESS);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}
