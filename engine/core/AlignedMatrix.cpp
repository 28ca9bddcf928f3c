#include "engine/core/AlignedMatrix.h"

#include <cstdint>
#include <cstdlib>

namespace {

D3DMATRIX* AllocAligned(size_t bytes)
{
    unsigned char* raw = static_cast<unsigned char*>(std::malloc(bytes));
    if (!raw)
        return nullptr;
    const unsigned distance = 16 - static_cast<unsigned>(reinterpret_cast<uintptr_t>(raw) % 16);
    unsigned char* block = raw + distance;
    block[-1] = static_cast<unsigned char>(distance);
    return reinterpret_cast<D3DMATRIX*>(block);
}

}  // namespace

D3DMATRIX* AllocAlignedMatrix()
{
    return AllocAligned(sizeof(D3DMATRIX) + 16);
}

D3DMATRIX* AllocAlignedMatrices(unsigned n)
{
    return AllocAligned(static_cast<size_t>(n) * sizeof(D3DMATRIX) + 16);
}

void FreeAligned(void* block)
{
    if (!block)
        return;
    unsigned char* p = static_cast<unsigned char*>(block);
    std::free(p - p[-1]);
}
