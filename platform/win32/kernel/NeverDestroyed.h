// An object in static storage, made at its first use and never destroyed: the layers' tables that
// windows, handles and threads still reach while the program's static destructors run. Making it
// takes no memory from the heap, so that the first call that needs it cannot run short of memory
// for it (what the object's own constructor takes aside).
#pragma once

#include <new>
#include <utility>

namespace korvelin {

template <typename T>
class NeverDestroyed {
public:
    template <typename... Args>
    explicit NeverDestroyed(Args&&... args)
    {
        ::new (static_cast<void*>(storage_)) T(std::forward<Args>(args)...);
    }
    NeverDestroyed(const NeverDestroyed&) = delete;
    NeverDestroyed& operator=(const NeverDestroyed&) = delete;

    T& get() { return *std::launder(reinterpret_cast<T*>(storage_)); }

private:
    alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace korvelin
