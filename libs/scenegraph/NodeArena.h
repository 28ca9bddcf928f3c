// Chunked memory pools behind the allocation of scene-graph nodes and single-value fields.
//
// Allocation bumps a pointer in the newest chunk; a chunk is returned to the C runtime as soon as
// its last live object is released, so a whole scene graph goes back chunk by chunk with no
// per-object free. Space freed inside a chunk that still holds live objects is not reused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace CyberX3D {

struct ArenaChunk {
    unsigned char* memory = nullptr;
    std::size_t capacity = 0;  // bytes
    std::size_t used = 0;      // the next object goes at memory + used
    std::size_t live = 0;      // objects allocated and not yet released
};

class NodeArena {
public:
    // Every chunk holds objectsPerChunk * bytesPerObject bytes (more only for an object that big).
    NodeArena(int objectsPerChunk, std::size_t bytesPerObject);
    ~NodeArena();
    NodeArena(const NodeArena&) = delete;
    NodeArena& operator=(const NodeArena&) = delete;

    // Throws std::bad_alloc when a chunk cannot be obtained.
    void* allocate(std::size_t size);
    // Releases an object allocated here; a pointer outside every chunk's used range is ignored.
    void release(void* pointer, std::size_t size);

    bool empty() const { return mChunks.empty(); }
    int getObjectsPerChunk() const { return mObjectsPerChunk; }
    std::size_t getChunkCapacity() const;
    const std::vector<ArenaChunk>& getChunks() const { return mChunks; }

    // Objects are placed at multiples of this alignment.
    static constexpr std::size_t kAlignment = alignof(std::max_align_t);

private:
    int mObjectsPerChunk;
    std::size_t mBytesPerObject;
    std::vector<ArenaChunk> mChunks;  // in creation order
};

// One arena per allocating class: created by the first allocation, destroyed with its last chunk.
// The lock serialises arena operations, since a scene graph may be freed on another thread while
// the next one is being built.
class ArenaSlot {
public:
    constexpr ArenaSlot(int objectsPerChunk, std::size_t bytesPerObject)
        : mObjectsPerChunk(objectsPerChunk), mBytesPerObject(bytesPerObject)
    {
    }

    void* allocate(std::size_t size);
    void release(void* pointer, std::size_t size);

    // For inspection: the current arena (null when there is none). Use only while no other
    // thread allocates from this slot.
    const NodeArena* getArena() const { return mArena; }

private:
    std::mutex mMutex;
    NodeArena* mArena = nullptr;
    int mObjectsPerChunk;
    std::size_t mBytesPerObject;
};

// The objects per chunk of every class's arena: 10000. Fuzz builds make chunks small, so that an
// input's cost follows its size: a chunk is allocated (and poisoned under the address sanitizer)
// whole even for a scene of one node, which cost every fuzz input tens of megabytes.
int ObjectsPerArenaChunk();

// Mixin that gives a class its own arena: chunks of 10000 objects of that class.
template <typename Derived>
class ArenaAllocated {
public:
    static void* operator new(std::size_t size) { return slot().allocate(size); }
    static void operator delete(void* pointer, std::size_t size) { slot().release(pointer, size); }
    static const NodeArena* GetArena() { return slot().getArena(); }

private:
    static ArenaSlot& slot()
    {
        static ArenaSlot instance(ObjectsPerArenaChunk(), sizeof(Derived));
        return instance;
    }
};

}  // namespace CyberX3D
