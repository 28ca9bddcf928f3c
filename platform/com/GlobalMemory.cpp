/*
 * Implements the global memory calls on top of malloc and one process-wide table of live blocks.
 * GlobalAlloc enters a block under its handle, the other calls look the handle up there first, and
 * GlobalFree takes it out. The table's mutex guards the records as well, since sizes, addresses
 * and lock counts change in place.
 */
#include "com/GlobalMemory.h"

#include "win32/kernel/LastError.h"

#include <cstdlib>
#include <mutex>
#include <new>
#include <unordered_map>

namespace {

struct Block {
    // Null only while a moveable block has zero bytes.
    void* data = nullptr;
    SIZE_T size = 0;
    UINT lockCount = 0;
    bool fixed = false;
};

// Blocks by handle. A moveable block's handle is the address of its record.
struct Registry {
    std::mutex mutex;
    std::unordered_map<void*, Block*> blocks;
};

Registry& registry()
{
    static Registry* r = new Registry;  // outlives static destructors that free blocks
    return *r;
}

// The caller must hold r.mutex, and keep it while using the record unless it has taken the record
// out of the table.
Block* find(Registry& r, HGLOBAL mem)
{
    auto it = r.blocks.find(mem);
    return it == r.blocks.end() ? nullptr : it->second;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes)
{
    auto* block = new (std::nothrow) Block;
    if (!block) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    block->fixed = !(flags & GMEM_MOVEABLE);
    block->size = bytes;
    // A fixed block needs an address even when empty: the address is its handle.
    if (bytes > 0 || block->fixed) {
        // Asks for at least 1 byte, because a request for 0 may return null, which would look like
        // a lack of memory.
        block->data = (flags & GMEM_ZEROINIT) ? std::calloc(bytes ? bytes : 1, 1) : std::malloc(bytes ? bytes : 1);
        if (!block->data) {
            delete block;
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
    }
    HGLOBAL handle = block->fixed ? block->data : static_cast<HGLOBAL>(block);
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.blocks.emplace(handle, block);
    return handle;
}

HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    Block* block = find(r, mem);
    if (!block) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (flags & GMEM_MODIFY)
        return mem;  // attribute changes only; nothing to change here
    // Refused before anything changes, so the old block stays valid. Without GMEM_MOVEABLE,
    // growing a fixed block from 16 to 32 bytes fails here, while 16 to 8 goes on.
    if (block->fixed && bytes > block->size && !(flags & GMEM_MOVEABLE)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);  // a fixed block may not move
        return nullptr;
    }
    void* data = block->data;
    if (bytes == 0 && !block->fixed) {
        std::free(data);
        data = nullptr;
    } else if (bytes > 0 || block->fixed) {
        data = std::realloc(block->data, bytes ? bytes : 1);
        // A failed realloc leaves the old memory allocated and the record is still unchanged, so
        // mem stays usable.
        if (!data) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
    }
    // Needs the old size, so it runs before block->size is updated; growing from 16 to 24 bytes
    // clears bytes 16 to 23.
    if ((flags & GMEM_ZEROINIT) && bytes > block->size)
        std::memset(static_cast<BYTE*>(data) + block->size, 0, bytes - block->size);
    block->data = data;
    block->size = bytes;
    if (!block->fixed)
        return mem;
    // A fixed block's handle is its address, so the record is entered again under the address that
    // realloc returned.
    r.blocks.erase(mem);
    r.blocks.emplace(data, block);
    return data;
}

LPVOID GlobalLock(HGLOBAL mem)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    Block* block = find(r, mem);
    if (!block) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!block->data) {
        SetLastError(ERROR_DISCARDED);
        return nullptr;
    }
    // The count stops at GMEM_LOCKCOUNT (255), which keeps it within the low byte that GlobalFlags
    // returns.
    if (!block->fixed && block->lockCount < GMEM_LOCKCOUNT)
        ++block->lockCount;
    return block->data;
}

BOOL GlobalUnlock(HGLOBAL mem)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    Block* block = find(r, mem);
    if (!block) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (block->fixed) {
        SetLastError(NO_ERROR);
        return FALSE;
    }
    if (block->lockCount == 0) {
        SetLastError(ERROR_NOT_LOCKED);
        return FALSE;
    }
    if (--block->lockCount > 0)
        return TRUE;
    SetLastError(NO_ERROR);
    return FALSE;
}

SIZE_T GlobalSize(HGLOBAL mem)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    Block* block = find(r, mem);
    if (!block) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return block->size;
}

UINT GlobalFlags(HGLOBAL mem)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    Block* block = find(r, mem);
    if (!block) {
        SetLastError(ERROR_INVALID_HANDLE);
        return GMEM_INVALID_HANDLE;
    }
    return block->lockCount;
}

HGLOBAL GlobalFree(HGLOBAL mem)
{
    Block* block = nullptr;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        block = find(r, mem);
        if (!block) {
            SetLastError(ERROR_INVALID_HANDLE);
            return mem;
        }
        // Taken out before the memory is freed. The other way round, a GlobalAlloc on another
        // thread could get the same address while the old entry stood, and its emplace would
        // insert nothing.
        r.blocks.erase(mem);
    }
    std::free(block->data);
    delete block;
    return nullptr;
}
