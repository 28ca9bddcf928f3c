// Pixel storage that is sized without being cleared: whoever sizes an image writes every pixel, so
// the memory is touched once, by the writer. Kept apart from the Win32 types (the JPEG decoder
// includes it beside libjpeg).
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace d3dx8 {

template <class T>
struct UninitialisedAllocator : std::allocator<T> {
    UninitialisedAllocator() = default;
    template <class U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept
    {
    }
    template <class U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// 0xAARRGGBB words; resize leaves new pixels undefined, assign and the value constructors fill.
using PixelBuffer = std::vector<uint32_t, UninitialisedAllocator<uint32_t>>;

}  // namespace d3dx8
