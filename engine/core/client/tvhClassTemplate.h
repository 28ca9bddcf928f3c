// An owning wrapper of one engine handle: it holds exactly one reference and gives it back when it
// is released or destroyed, so client code never counts references by hand.
#pragma once

#include "win32/kernel/Types.h"

namespace tolmvis {

template <class T, HRESULT (*AddRefFn)(T), HRESULT (*ReleaseFn)(T*)>
class tvhClassTemplate {
public:
    // With addRef the wrapper takes a reference of its own; otherwise it takes over the caller's.
    explicit tvhClassTemplate(T handle = nullptr, bool addRef = false) : m_handle(handle)
    {
        if (addRef && m_handle)
            AddRefFn(m_handle);
    }
    // A copy holds a reference of its own; a moved wrapper hands its reference over.
    tvhClassTemplate(const tvhClassTemplate& other) : tvhClassTemplate(other.m_handle, true) {}
    tvhClassTemplate(tvhClassTemplate&& other) noexcept : m_handle(other.m_handle) { other.m_handle = nullptr; }
    tvhClassTemplate& operator=(const tvhClassTemplate& other)
    {
        if (this != &other)
            Assign(other.m_handle, true);
        return *this;
    }
    tvhClassTemplate& operator=(tvhClassTemplate&& other) noexcept
    {
        if (this != &other) {
            T old = m_handle;
            m_handle = other.m_handle;
            other.m_handle = nullptr;
            if (old)
                ReleaseFn(&old);
        }
        return *this;
    }
    virtual ~tvhClassTemplate() { ReleaseHandle(); }

    // Holds the new handle (with a reference of its own when addRef is set) and then gives back the
    // old one, so assigning the held handle again with addRef keeps it alive.
    virtual void Assign(T handle, bool addRef)
    {
        T old = m_handle;
        m_handle = handle;
        if (addRef)
            AddRef();
        if (old)
            ReleaseFn(&old);
    }
    virtual T Get() { return m_handle; }
    virtual T Get() const { return m_handle; }
    // The handle with a reference added that the caller owns; null when empty.
    virtual T GetAddRef()
    {
        if (!m_handle)
            return nullptr;
        AddRefFn(m_handle);
        return m_handle;
    }
    // The handle field, as an output argument of the engine interface.
    virtual T* Address() { return &m_handle; }
    virtual T const* Address() const { return &m_handle; }
    virtual void Release() { ReleaseHandle(); }
    virtual void AddRef()
    {
        if (m_handle)
            AddRefFn(m_handle);
    }
    virtual bool IsValid() const { return m_handle != nullptr; }

protected:
    void ReleaseHandle()
    {
        if (m_handle) {
            ReleaseFn(&m_handle);
            m_handle = nullptr;
        }
    }

    T m_handle;
};

}  // namespace tolmvis
