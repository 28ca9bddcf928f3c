// The engine's list type for lists that cross between independently built code (the engine and a
// loader's callbacks, the engine and the application). The receiving side only sees ItolmVector:
// it never depends on the other side's container or allocator, and never destroys the list.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

template <class T>
class ItolmVectorVisitor {
public:
    virtual ~ItolmVectorVisitor() = default;
    virtual void Visit(T& element) = 0;
};

template <class T>
class ItolmVector {
public:
    virtual void Clear() = 0;
    virtual void Reserve(size_t n) = 0;
    virtual void PushBack(const T& element) = 0;
    // Moves the element in: with room reserved, it allocates nothing.
    virtual void PushBack(T&& element) = 0;
    virtual size_t Size() const = 0;
    // Throws std::out_of_range for an index at or past Size().
    virtual T& At(size_t i) = 0;
    virtual const T& At(size_t i) const = 0;
    // Unchecked: the index must be below Size().
    virtual T* Element(size_t i) = 0;
    virtual const T* Element(size_t i) const = 0;
    virtual void ForEach(ItolmVectorVisitor<T>& visitor) = 0;
    // Unless keepExisting, clears this list first; then appends a copy of every element of
    // other. Answers other's size.
    virtual size_t Append(const ItolmVector<T>& other, bool keepExisting) = 0;

protected:
    // Lists are destroyed by their creator, never through the interface.
    ~ItolmVector() = default;
};

template <class T, class Interface = ItolmVector<T>, class Array = std::vector<T>>
class tolmVector : public Interface {
public:
    tolmVector() = default;
    tolmVector(const tolmVector&) = default;
    tolmVector& operator=(const tolmVector&) = default;
    virtual ~tolmVector() = default;

    void Clear() override { m_array.clear(); }
    void Reserve(size_t n) override { m_array.reserve(n); }
    void PushBack(const T& element) override { m_array.push_back(element); }
    void PushBack(T&& element) override { m_array.push_back(std::move(element)); }
    size_t Size() const override { return m_array.size(); }
    T& At(size_t i) override { return m_array.at(i); }
    const T& At(size_t i) const override { return m_array.at(i); }
    T* Element(size_t i) override { return &m_array[i]; }
    const T* Element(size_t i) const override { return &m_array[i]; }

    void ForEach(ItolmVectorVisitor<T>& visitor) override
    {
        for (T& element : m_array)
            visitor.Visit(element);
    }

    size_t Append(const ItolmVector<T>& other, bool keepExisting) override
    {
        if (!keepExisting)
            Clear();
        const size_t n = other.Size();
        if (n == 0)
            return 0;
        m_array.reserve(m_array.size() + n);
        for (size_t i = 0; i < n; ++i)
            m_array.push_back(*other.Element(i));
        return n;
    }

    // For the owner's own code.
    Array& GetArray() { return m_array; }
    const Array& GetArray() const { return m_array; }

private:
    Array m_array;
};
