// Engine calls answer E_OUTOFMEMORY where memory ran out; the codec's reading and writing carry
// that on as std::bad_alloc, which fails the whole call, instead of taking the answer for damage
// and going on without what the call would have made.
#pragma once

#include "win32/kernel/Types.h"

#include <new>

inline void ThrowIfOutOfMemory(HRESULT hr)
{
    if (hr == E_OUTOFMEMORY)
        throw std::bad_alloc();
}
