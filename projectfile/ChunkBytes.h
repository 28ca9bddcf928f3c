// The decoded bytes of one chunk. Address space for the most the chunk may hold is set aside at
// once, and memory is taken only as bytes are written: a size that a file claims costs nothing
// until the data is really there, and growing never copies.
#pragma once

#include <cstddef>
#include <cstdint>

class ChunkBytes {
public:
    // Capacity() is 0 when the address space cannot be had.
    explicit ChunkBytes(size_t capacity);
    ~ChunkBytes();
    ChunkBytes(const ChunkBytes&) = delete;
    ChunkBytes& operator=(const ChunkBytes&) = delete;

    const uint8_t* Data() const { return m_base; }
    size_t Size() const { return m_size; }
    size_t Capacity() const { return m_capacity; }
    size_t Free() const { return m_capacity - m_size; }
    // Where the next bytes go; Commit(n) counts n of them as written.
    uint8_t* End() { return m_base + m_size; }
    void Commit(size_t n) { m_size += n; }

private:
    uint8_t* m_base = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

// Asks for large pages for the whole 2 MB pages inside [memory, memory + size) that are not
// written yet: a buffer of many megabytes then costs a few page faults instead of thousands.
void AdviseHugePages(void* memory, size_t size);
