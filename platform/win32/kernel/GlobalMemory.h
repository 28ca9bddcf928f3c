// Global and local memory blocks (HGLOBAL, HLOCAL), as the clipboard, memory streams and the
// message formatter hand them around. A fixed block's handle is its address; a moveable block has a
// handle of its own, and GlobalLock gives its address (which stays put while it is locked). Local
// blocks are the same blocks.
#pragma once

#include "win32/kernel/Types.h"

constexpr DWORD ERROR_NOT_LOCKED = 158;

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GMEM_SHARE = 0x2000;
constexpr UINT GMEM_DDESHARE = 0x2000;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;
constexpr UINT LMEM_FIXED = 0x0000;
constexpr UINT LMEM_MOVEABLE = 0x0002;
constexpr UINT LMEM_ZEROINIT = 0x0040;
constexpr UINT LPTR = LMEM_FIXED | LMEM_ZEROINIT;

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
LPVOID GlobalLock(HGLOBAL memory);
// TRUE while the block stays locked; FALSE with ERROR_SUCCESS when it became unlocked.
BOOL GlobalUnlock(HGLOBAL memory);
SIZE_T GlobalSize(HGLOBAL memory);
// A locked moveable block, or a fixed block without GMEM_MOVEABLE, only shrinks in place.
HGLOBAL GlobalReAlloc(HGLOBAL memory, SIZE_T bytes, UINT flags);
// Null on success; the handle again (ERROR_INVALID_HANDLE) when it names no block.
HGLOBAL GlobalFree(HGLOBAL memory);

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
HLOCAL LocalFree(HLOCAL memory);

// The machine's memory, from the kernel's counters: available physical memory counts what the
// kernel can hand out without swapping (free pages and reclaimable caches).
struct MEMORYSTATUSEX {
    DWORD dwLength;  // the caller sets sizeof(MEMORYSTATUSEX)
    DWORD dwMemoryLoad;  // percent in use
    ULONGLONG ullTotalPhys;
    ULONGLONG ullAvailPhys;
    ULONGLONG ullTotalPageFile;
    ULONGLONG ullAvailPageFile;
    ULONGLONG ullTotalVirtual;
    ULONGLONG ullAvailVirtual;
    ULONGLONG ullAvailExtendedVirtual;
};
// FALSE (ERROR_INVALID_PARAMETER) when dwLength is not the structure's size.
BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status);
