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
    // Large pages where the kernel offers them: a chunk of many megabytes then costs a few page
    // faults instead of thousands.
    madvise(base, capacity, MADV_HUGEPAGE);
    m_base = static_cast<uint8_t*>(base);
    m_capacity = capacity;
}

ChunkBytes::~ChunkBytes()
{
    if (m_base)
        munmap(m_base, m_capacity);
}

void AdviseHugePages(void* memory, size_t size)
{
    constexpr uintptr_t kHuge = uintptr_t(2) << 20;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(memory) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(memory) + size) & ~(kHuge - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}
