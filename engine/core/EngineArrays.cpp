/*
 * Allocates the zeroed blocks and string copies the engine hands out. A zero-byte request still
 * gets one byte, so a null block means out of memory.
 */
#include "engine/core/EngineArrays.h"

#include <cstring>
#include <new>

void* AllocateEngineArray(size_t bytes)
{
    void* block = ::operator new[](bytes ? bytes : 1, std::nothrow);
    if (block)
        std::memset(block, 0, bytes ? bytes : 1);
    return block;
}

void FreeEngineArray(void* block)
{
    ::operator delete[](block);
}

char* CopyEngineString(const char* text)
{
    if (!text)
        return nullptr;
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(AllocateEngineArray(n));
    if (copy)
        std::memcpy(copy, text, n);
    return copy;
}
