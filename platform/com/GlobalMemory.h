// Global memory blocks (HGLOBAL): the containers that memory streams and the clipboard hand
// around. A fixed block's handle is its address; a moveable block's handle is a token that
// GlobalLock turns into the address. Every handle is checked against the live blocks, so a stale
// or foreign handle fails with ERROR_INVALID_HANDLE instead of touching memory.
#pragma once

#include "win32/kernel/Types.h"

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_NOCOMPACT = 0x0010;
constexpr UINT GMEM_NODISCARD = 0x0020;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GMEM_MODIFY = 0x0080;
constexpr UINT GMEM_DISCARDABLE = 0x0100;
constexpr UINT GMEM_SHARE = 0x2000;
constexpr UINT GMEM_DDESHARE = 0x2000;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;
constexpr UINT GMEM_INVALID_HANDLE = 0x8000;
constexpr UINT GMEM_LOCKCOUNT = 0x00FF;

constexpr DWORD ERROR_DISCARDED = 157;
constexpr DWORD ERROR_NOT_LOCKED = 158;

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
// Grows or shrinks a block. A moveable block keeps its handle; a fixed block moves (and gets a new
// handle) only with GMEM_MOVEABLE. New bytes are zeroed with GMEM_ZEROINIT.
HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags);
// Null for a zero-byte moveable block, as on Windows.
LPVOID GlobalLock(HGLOBAL mem);
// Nonzero while the block stays locked; zero with NO_ERROR when the last lock went, zero with
// ERROR_NOT_LOCKED when it was not locked.
BOOL GlobalUnlock(HGLOBAL mem);
SIZE_T GlobalSize(HGLOBAL mem);
// The lock count in the low byte, or GMEM_INVALID_HANDLE.
UINT GlobalFlags(HGLOBAL mem);
// Null on success, the handle itself on failure.
HGLOBAL GlobalFree(HGLOBAL mem);
