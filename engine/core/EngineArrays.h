// Every blob, name copy and name table that the engine hands out to its callers is allocated here
// and goes back through FreeEngineArray, which each of the interface's free functions calls
// (FreeArray, FreeModelBlob, FreeBackgroundBlob, FreeCodeTableBlob): one convention, so that any of
// them may free what another function of the interface handed out.
#pragma once

#include <cstddef>

// A zeroed block of the size, or null when there is no memory for it.
void* AllocateEngineArray(size_t bytes);
// Frees a block from AllocateEngineArray; null is ignored.
void FreeEngineArray(void* block);

// A zeroed array of count elements of a plain type.
template <class T>
T* AllocateEngineArrayOf(size_t count)
{
    if (count > static_cast<size_t>(-1) / sizeof(T))
        return nullptr;
    return static_cast<T*>(AllocateEngineArray(count * sizeof(T)));
}

// A copy of the text with its terminator, or null for null or when there is no memory.
char* CopyEngineString(const char* text);
