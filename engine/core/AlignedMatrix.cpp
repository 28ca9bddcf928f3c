/*
 * Allocates matrices on 16-byte boundaries from plain malloc and finds the original pointer again
 * when freeing.
 */
#include "engine/core/AlignedMatrix.h"

#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

D3DXMATRIX* AllocAligned(size_t bytes, unsigned count)
{
    unsigned char* raw = static_cast<unsigned char*>(std::malloc(bytes));
    if (!raw)
        return nullptr;
    // Ranges from 1 to 16, never 0, so block[-1] always lies inside the allocation: an address
    // ending in 8 moves by 8, an aligned one by 16. Hence the 16 extra bytes callers add.
    const unsigned distance = 16 - static_cast<unsigned>(reinterpret_cast<uintptr_t>(raw) % 16);
    unsigned char* block = raw + distance;
    block[-1] = static_cast<unsigned char>(distance);
    D3DXMATRIX* matrices = reinterpret_cast<D3DXMATRIX*>(block);
    for (unsigned i = 0; i < count; ++i)
        new (matrices + i) D3DXMATRIX();
    return matrices;
}

}  // namespace

D3DXMATRIX* AllocAlignedMatrix()
{
    return AllocAligned(sizeof(D3DXMATRIX) + 16, 1);
}

D3DXMATRIX* AllocAlignedMatrices(unsigned n)
{
    return AllocAligned(static_cast<size_t>(n) * sizeof(D3DXMATRIX) + 16, n);
}

void FreeAligned(void* block)
{
    if (!block)
        return;
    unsigned char* p = static_cast<unsigned char*>(block);
    std::free(p - p[-1]);
}
