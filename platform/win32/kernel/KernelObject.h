// Kernel objects and their handles.
//
// Every object that a HANDLE names (events, threads, processes, files, file mappings, find
// searches, registry keys) derives from KernelObject and is reference counted: each handle holds
// one reference, and so does anything else that must keep the object alive (a running thread holds
// its own object, a wait holds the objects it waits on). CloseHandle drops the handle's reference;
// the object goes away with the last one.
//
// Handle values come from one process-wide table, so a stale or foreign value is answered with
// ERROR_INVALID_HANDLE instead of being dereferenced. Values are multiples of four, never reused
// within a run, and never null or INVALID_HANDLE_VALUE.
#pragma once

#include "win32/kernel/Types.h"

#include <atomic>
#include <utility>

BOOL CloseHandle(HANDLE object);

namespace korvelin {

void SetLastErrorInvalidHandle();

class KernelObject {
public:
    KernelObject() = default;
    KernelObject(const KernelObject&) = delete;
    KernelObject& operator=(const KernelObject&) = delete;

    void AddRef() noexcept { refs_.fetch_add(1, std::memory_order_relaxed); }
    void Release() noexcept
    {
        if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

protected:
    virtual ~KernelObject() = default;

private:
    std::atomic<long> refs_{1};  // the creator's reference
};

// Holds one reference to a kernel object.
template <typename T>
class Ref {
public:
    Ref() = default;
    // Adds a reference of its own.
    explicit Ref(T* object) : p_(object)
    {
        if (p_)
            p_->AddRef();
    }
    // Takes over the caller's reference (for example the one a new object is born with).
    static Ref Adopt(T* object)
    {
        Ref r;
        r.p_ = object;
        return r;
    }
    Ref(const Ref& o) : Ref(o.p_) {}
    Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <typename U>
    Ref(Ref<U>&& o) noexcept : p_(o.Detach()) {}
    Ref& operator=(Ref o) noexcept
    {
        std::swap(p_, o.p_);
        return *this;
    }
    ~Ref()
    {
        if (p_)
            p_->Release();
    }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    T* Detach() { return std::exchange(p_, nullptr); }

private:
    T* p_ = nullptr;
};

// Enters an object into the handle table (the table takes a reference of its own).
HANDLE InsertHandle(KernelObject* object);

// The object behind a handle with a new reference, or null with ERROR_INVALID_HANDLE.
Ref<KernelObject> LookupHandle(HANDLE handle);

// The object behind a handle when it is a T; otherwise null with ERROR_INVALID_HANDLE.
template <typename T>
Ref<T> LookupHandleAs(HANDLE handle)
{
    Ref<KernelObject> any = LookupHandle(handle);
    T* typed = dynamic_cast<T*>(any.get());
    if (!typed) {
        if (any)
            SetLastErrorInvalidHandle();
        return Ref<T>();
    }
    any.Detach();
    return Ref<T>::Adopt(typed);
}

// Removes a handle when it names a T (CloseHandle removes any kind); false with
// ERROR_INVALID_HANDLE otherwise.
bool RemoveHandle(HANDLE handle, bool (*accept)(KernelObject*) = nullptr);

template <typename T>
bool RemoveHandleOf(HANDLE handle)
{
    return RemoveHandle(handle, [](KernelObject* o) { return dynamic_cast<T*>(o) != nullptr; });
}

}  // namespace korvelin
