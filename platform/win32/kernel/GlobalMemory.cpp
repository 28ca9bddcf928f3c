/*
 * Keeps a table from handles to block records and serves the global and local memory calls from
 * it. A fixed block is entered under its data address, a moveable one under the address of its
 * record, which lets the data move while the handle stays the same. Table and records are used
 * under one mutex. GlobalMemoryStatusEx stands apart and fills its structure from /proc/meminfo.
 */
#include "win32/kernel/GlobalMemory.h"

#include "win32/kernel/LastError.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unordered_map>

namespace {

struct Block {
    void* data = nullptr;
    // The size asked for, which may be 0 although one byte is then allocated.
    size_t size = 0;
    bool moveable = false;
    // Open GlobalLock calls; stays 0 for fixed blocks.
    int locks = 0;
};

struct Heap {
    std::mutex lock;
    std::unordered_map<void*, Block*> blocks;  // by handle
};

Heap& heap()
{
    static Heap* h = new Heap;  // blocks may be freed during static destruction
    return *h;
}

// The caller must hold the heap's lock, and keep it while using the record.
Block* find(Heap& h, HGLOBAL handle)
{
    auto it = h.blocks.find(handle);
    return it == h.blocks.end() ? nullptr : it->second;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes)
{
    auto* b = new Block;
    b->size = bytes;
    b->moveable = flags & GMEM_MOVEABLE;
    // malloc(0) may answer null, which would look like a failure, so an empty block gets one byte.
    b->data = (flags & GMEM_ZEROINIT) ? std::calloc(bytes ? bytes : 1, 1) : std::malloc(bytes ? bytes : 1);
    if (!b->data) {
        delete b;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    HGLOBAL handle = b->moveable ? static_cast<HGLOBAL>(b) : b->data;
    Heap& h = heap();
    std::lock_guard<std::mutex> guard(h.lock);
    h.blocks[handle] = b;
    return handle;
}

LPVOID GlobalLock(HGLOBAL memory)
{
    Heap& h = heap();
    std::lock_guard<std::mutex> guard(h.lock);
    Block* b = find(h, memory);
    if (!b) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (b->moveable)
        ++b->locks;
    return b->data;
}

BOOL GlobalUnlock(HGLOBAL memory)
{
    Heap& h = heap();
    std::lock_guard<std::mutex> guard(h.lock);
    Block* b = find(h, memory);
    if (!b) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // With two locks, the first call leaves one and answers TRUE; the second reaches 0 and answers
    // FALSE with ERROR_SUCCESS. A caller must therefore not take FALSE alone for an error.
    if (b->locks > 0 && --b->locks > 0)
        return TRUE;
    SetLastError(b->moveable && b->locks == 0 ? ERROR_SUCCESS : ERROR_NOT_LOCKED);
    return FALSE;
}

SIZE_T GlobalSize(HGLOBAL memory)
{
    Heap& h = heap();
    std::lock_guard<std::mutex> guard(h.lock);
    Block* b = find(h, memory);
    if (!b) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return b->size;
}

HGLOBAL GlobalReAlloc(HGLOBAL memory, SIZE_T bytes, UINT flags)
{
    Heap& h = heap();
    std::lock_guard<std::mutex> guard(h.lock);
    Block* b = find(h, memory);
    if (!b) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // A fixed block of 100 bytes reallocated to 40 without GMEM_MOVEABLE keeps its address and now
    // counts as 40. Asking for 60 afterwards fails, because the recorded size decides.
    const bool mayMove = b->moveable ? b->locks == 0 : (flags & GMEM_MOVEABLE) != 0;
    if (bytes > b->size && !mayMove) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (mayMove) {
        void* grown = std::realloc(b->data, bytes ? bytes : 1);
        // A failed realloc leaves the old data in place, so the block stays valid at its old size.
        if (!grown) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        // The address is the handle of a fixed block, so the table entry moves with it. The caller
        // has to continue with the returned handle.
        if (!b->moveable && grown != b->data) {
            h.blocks.erase(b->data);
            h.blocks[grown] = b;
        }
        b->data = grown;
    }
    // Clears just the added bytes, which needs the old size; the size is updated afterwards for
    // that reason.
    if ((flags & GMEM_ZEROINIT) && bytes > b->size)
        std::memset(static_cast<char*>(b->data) + b->size, 0, bytes - b->size);
    b->size = bytes;
    return b->moveable ? memory : b->data;
}

HGLOBAL GlobalFree(HGLOBAL memory)
{
    if (!memory)
        return nullptr;
    Block* b = nullptr;
    {
        // The entry leaves the table under the lock; after that no other call can find the block,
        // and it can be freed outside the lock.
        Heap& h = heap();
        std::lock_guard<std::mutex> guard(h.lock);
        auto it = h.blocks.find(memory);
        if (it != h.blocks.end()) {
            b = it->second;
            h.blocks.erase(it);
        }
    }
    if (!b) {
        SetLastError(ERROR_INVALID_HANDLE);
        return memory;
    }
    std::free(b->data);
    delete b;
    return nullptr;
}

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) { return GlobalAlloc(flags, bytes); }

HLOCAL LocalFree(HLOCAL memory) { return GlobalFree(memory); }

BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status)
{
    if (!status || status->dwLength != sizeof(MEMORYSTATUSEX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Values in kB, by name.
    ULONGLONG total = 0, available = 0, free = 0, swapTotal = 0, swapFree = 0;
    bool haveAvailable = false;
    if (FILE* info = std::fopen("/proc/meminfo", "r")) {
        char name[64];
        unsigned long long value = 0;
        // Stops at the end or at the first line without a name and a number. Lines without the
        // unit still count, as fscanf answers the number of converted fields.
        while (std::fscanf(info, "%63s %llu kB\n", name, &value) == 2) {
            const std::string key = name;
            if (key == "MemTotal:")
                total = value;
            else if (key == "MemAvailable:")
                available = value, haveAvailable = true;
            else if (key == "MemFree:")
                free = value;
            else if (key == "SwapTotal:")
                swapTotal = value;
            else if (key == "SwapFree:")
                swapFree = value;
        }
        std::fclose(info);
    }
    // The flag tells a missing MemAvailable line from one that says 0.
    if (!haveAvailable)
        available = free;
    const ULONGLONG kB = 1024;
    // Clearing the structure would wipe the caller's length.
    const DWORD length = status->dwLength;
    *status = {};
    status->dwLength = length;
    status->ullTotalPhys = total * kB;
    status->ullAvailPhys = std::min(available, total) * kB;
    // With 16000000 kB in total and 4000000 available this gives 100 - 25 = 75. The max keeps the
    // quotient at 100 or below if more is available than the total; a total of 0 reports 0.
    status->dwMemoryLoad = total ? DWORD(100 - available * 100 / std::max(total, available)) : 0;
    status->ullTotalPageFile = (total + swapTotal) * kB;
    status->ullAvailPageFile = (std::min(available, total) + swapFree) * kB;
    // A fixed 128 TiB, not a measurement.
    status->ullTotalVirtual = 1ull << 47;
    status->ullAvailVirtual = status->ullTotalVirtual;
    return TRUE;
}
