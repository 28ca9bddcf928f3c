#include "projectfile/ChunkBytes.h"

#include <sys/mman.h>

ChunkBytes::ChunkBytes(size_t capacity)
{
    if (capacity == 0)
        return;
    // Pages are not reserved: the kernel gives one when it is first written.
    void* base = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED)
        return;
    m_base = static_cast<uint8_t*>(base);
    m_capacity = capacity;
}

ChunkBytes::~ChunkBytes()
{
    if (m_base)
        munmap(m_base, m_capacity);
}
