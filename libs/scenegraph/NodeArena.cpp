#include "libs/scenegraph/NodeArena.h"

#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define SCENEGRAPH_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SCENEGRAPH_ASAN 1
#endif
#endif

#ifdef SCENEGRAPH_ASAN
#include <sanitizer/asan_interface.h>
// Unused and released space is poisoned, so that a sanitized build still catches a use after
// release or a write past an object inside a chunk.
#define ARENA_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define ARENA_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define ARENA_POISON(p, n) ((void)(p), (void)(n))
#define ARENA_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

#ifndef SCENEGRAPH_OBJECTS_PER_CHUNK
#define SCENEGRAPH_OBJECTS_PER_CHUNK 10000
#endif

namespace CyberX3D {

int ObjectsPerArenaChunk()
{
    return SCENEGRAPH_OBJECTS_PER_CHUNK;
}

namespace {

std::size_t alignedSize(std::size_t size)
{
    if (size == 0)
        size = 1;
    return (size + NodeArena::kAlignment - 1) / NodeArena::kAlignment * NodeArena::kAlignment;
}

}  // namespace

NodeArena::NodeArena(int objectsPerChunk, std::size_t bytesPerObject)
    : mObjectsPerChunk(objectsPerChunk > 0 ? objectsPerChunk : 1), mBytesPerObject(bytesPerObject ? bytesPerObject : 1)
{
}

NodeArena::~NodeArena()
{
    for (ArenaChunk& chunk : mChunks) {
        ARENA_UNPOISON(chunk.memory, chunk.capacity);
        std::free(chunk.memory);
    }
}

std::size_t NodeArena::getChunkCapacity() const
{
    return alignedSize(static_cast<std::size_t>(mObjectsPerChunk) * mBytesPerObject);
}

void* NodeArena::allocate(std::size_t size)
{
    // Objects keep the alignment that operator new promises.
    const std::size_t need = alignedSize(size);
    if (mChunks.empty() || mChunks.back().capacity - mChunks.back().used < need) {
        ArenaChunk chunk;
        // An object bigger than a whole chunk gets a chunk of its own size.
        chunk.capacity = need > getChunkCapacity() ? need : getChunkCapacity();
        // malloc's blocks are aligned for any object (kAlignment).
        chunk.memory = static_cast<unsigned char*>(std::malloc(chunk.capacity));
        if (!chunk.memory)
            throw std::bad_alloc();
        ARENA_POISON(chunk.memory, chunk.capacity);
        try {
            mChunks.push_back(chunk);
        } catch (...) {
            std::free(chunk.memory);
            throw;
        }
    }
    ArenaChunk& last = mChunks.back();
    unsigned char* object = last.memory + last.used;
    last.used += need;
    last.live += 1;
    ARENA_UNPOISON(object, size);
    return object;
}

void NodeArena::release(void* pointer, std::size_t size)
{
    if (!pointer)
        return;
    unsigned char* p = static_cast<unsigned char*>(pointer);
    for (auto it = mChunks.begin(); it != mChunks.end(); ++it) {
        // Compare as integers: the pointer may belong to no chunk at all.
        const auto begin = reinterpret_cast<std::uintptr_t>(it->memory);
        const auto at = reinterpret_cast<std::uintptr_t>(p);
        if (at < begin || at >= begin + it->used)
            continue;
        ARENA_POISON(p, size);
        if (--it->live == 0) {
            ARENA_UNPOISON(it->memory, it->capacity);
            std::free(it->memory);
            mChunks.erase(it);
        }
        return;
    }
}

void* ArenaSlot::allocate(std::size_t size)
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mArena)
        mArena = new NodeArena(mObjectsPerChunk, mBytesPerObject);
    try {
        return mArena->allocate(size);
    } catch (...) {
        if (mArena->empty()) {
            delete mArena;
            mArena = nullptr;
        }
        throw;
    }
}

void ArenaSlot::release(void* pointer, std::size_t size)
{
    if (!pointer)
        return;
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mArena)
        return;
    mArena->release(pointer, size);
    if (mArena->empty()) {
        delete mArena;
        mArena = nullptr;
    }
}

}  // namespace CyberX3D
