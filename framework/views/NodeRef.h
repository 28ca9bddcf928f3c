// Counted pointers to the reference-counted objects of the node model. A node, a hierarchy or a
// node constructor belongs to the data source that made it; the views only hold references.
// Exceptions thrown by the object's AddRef or Release stay inside the pointer: a failing Release
// counts as result 0.
#pragma once

#include <utility>

// How a counted pointer adds and releases a reference. The node model's classes have theirs out of
// line, so that headers may hold counted pointers to classes they only declare.
template <class T>
struct CountedRefCalls {
    static unsigned long AddRef(T* object) { return static_cast<unsigned long>(object->AddRef()); }
    static unsigned long Release(T* object) { return static_cast<unsigned long>(object->Release()); }
};

class CHierarchyNode;
class CHierarchy;
struct INodeConstructor;

template <>
struct CountedRefCalls<CHierarchyNode> {
    static unsigned long AddRef(CHierarchyNode* object);
    static unsigned long Release(CHierarchyNode* object);
};
template <>
struct CountedRefCalls<CHierarchy> {
    static unsigned long AddRef(CHierarchy* object);
    static unsigned long Release(CHierarchy* object);
};
template <>
struct CountedRefCalls<INodeConstructor> {
    static unsigned long AddRef(INodeConstructor* object);
    static unsigned long Release(INodeConstructor* object);
};

template <class T>
class CountedRef {
public:
    CountedRef() = default;
    // Adds a reference unless told not to (the caller hands its own reference over).
    explicit CountedRef(T* object, bool addRef = true) : m_object(object)
    {
        if (addRef) AddRefGuarded(m_object);
    }
    CountedRef(const CountedRef& other) : m_object(other.m_object) { AddRefGuarded(m_object); }
    CountedRef(CountedRef&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    ~CountedRef() { Reset(); }

    // The new object gains its reference before the old one loses its own, so that assigning a
    // pointer to the object it already holds never drops the last reference.
    CountedRef& operator=(const CountedRef& other)
    {
        if (other.m_object != m_object) {
            AddRefGuarded(other.m_object);
            T* old = std::exchange(m_object, other.m_object);
            ReleaseGuarded(old);
        }
        return *this;
    }
    CountedRef& operator=(CountedRef&& other) noexcept
    {
        if (this != &other) {
            T* old = std::exchange(m_object, std::exchange(other.m_object, nullptr));
            ReleaseGuarded(old);
        }
        return *this;
    }
    void Set(T* object, bool addRef = true)
    {
        if (object == m_object) return;
        if (addRef) AddRefGuarded(object);
        T* old = std::exchange(m_object, object);
        ReleaseGuarded(old);
    }
    // Releases the object and clears the pointer; answers the release's result.
    unsigned long Reset()
    {
        T* old = std::exchange(m_object, nullptr);
        return ReleaseGuarded(old);
    }

    T* Get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    bool operator==(const T* object) const { return m_object == object; }

private:
    static void AddRefGuarded(T* object)
    {
        if (!object) return;
        try {
            CountedRefCalls<T>::AddRef(object);
        } catch (...) {
        }
    }
    static unsigned long ReleaseGuarded(T* object)
    {
        if (!object) return 0;
        try {
            return CountedRefCalls<T>::Release(object);
        } catch (...) {
            return 0;
        }
    }

    T* m_object = nullptr;
};

using NodeRef = CountedRef<CHierarchyNode>;
using HierarchyRef = CountedRef<CHierarchy>;
