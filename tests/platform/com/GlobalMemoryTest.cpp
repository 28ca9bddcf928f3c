/*
 * Tests the global memory calls on moveable blocks, fixed blocks and handles that are not valid. A
 * moveable block is reached by locking its handle, which stays the same when the block grows,
 * while a fixed block's handle is its address. Refusals show in the return value, and GetLastError
 * is read straight after the call it belongs to.
 */
#include "com/GlobalMemory.h"
#include "win32/kernel/LastError.h"

#include <gtest/gtest.h>

TEST(GlobalMemory, MoveableBlockLocksGrowsAndKeepsItsHandle)
{
    HGLOBAL mem = GlobalAlloc(GHND, 8);
    ASSERT_NE(mem, nullptr);
    EXPECT_EQ(GlobalSize(mem), 8u);
    auto* p = static_cast<BYTE*>(GlobalLock(mem));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[7], 0);  // zero-initialised
    p[0] = 0x5A;
    EXPECT_EQ(GlobalFlags(mem) & GMEM_LOCKCOUNT, 1u);
    // FALSE has two meanings here: with NO_ERROR the last lock was just released, with
    // ERROR_NOT_LOCKED there was none to release.
    EXPECT_FALSE(GlobalUnlock(mem));
    EXPECT_EQ(GetLastError(), NO_ERROR);
    EXPECT_FALSE(GlobalUnlock(mem));
    EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);

    // Old bytes survive the growth and the added ones are zero.
    EXPECT_EQ(GlobalReAlloc(mem, 4096, GMEM_MOVEABLE | GMEM_ZEROINIT), mem);
    EXPECT_EQ(GlobalSize(mem), 4096u);
    p = static_cast<BYTE*>(GlobalLock(mem));
    EXPECT_EQ(p[0], 0x5A);
    EXPECT_EQ(p[4095], 0);
    GlobalUnlock(mem);
    EXPECT_EQ(GlobalFree(mem), nullptr);
}

TEST(GlobalMemory, FixedBlockIsItsOwnAddress)
{
    HGLOBAL mem = GlobalAlloc(GPTR, 16);
    ASSERT_NE(mem, nullptr);
    EXPECT_EQ(GlobalLock(mem), mem);
    // Growing a fixed block in place is not possible; with GMEM_MOVEABLE it moves.
    EXPECT_EQ(GlobalReAlloc(mem, 1 << 20, 0), nullptr);
    HGLOBAL moved = GlobalReAlloc(mem, 1 << 20, GMEM_MOVEABLE);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(GlobalSize(moved), 1u << 20);
    EXPECT_EQ(GlobalFree(moved), nullptr);
}

TEST(GlobalMemory, StaleAndForeignHandlesAreRefused)
{
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, 4);
    ASSERT_EQ(GlobalFree(mem), nullptr);
    // GlobalFree returns null on success and the handle itself on failure.
    EXPECT_EQ(GlobalFree(mem), mem);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(GlobalLock(mem), nullptr);
    EXPECT_EQ(GlobalSize(mem), 0u);
    int local = 0;
    EXPECT_EQ(GlobalFlags(&local), GMEM_INVALID_HANDLE);

    // A zero-byte moveable block exists but has no memory to lock.
    HGLOBAL empty = GlobalAlloc(GMEM_MOVEABLE, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(GlobalLock(empty), nullptr);
    EXPECT_EQ(GlobalFree(empty), nullptr);
}
