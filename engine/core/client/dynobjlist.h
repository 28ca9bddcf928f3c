// Lists of owned object pointers: dynobjlist deletes its entries at destruction when its flag
// says so. vectorx is the pointer vector they keep the entries in.
#pragma once

#include <cstdint>
#include <vector>

template <class T>
class vectorx : public std::vector<T> {
public:
    using std::vector<T>::vector;
};

template <class T, class V = vectorx<T*>>
class dynobjlistBase {
public:
    explicit dynobjlistBase(uint32_t deleteEntries) : m_deleteEntries(deleteEntries) {}
    dynobjlistBase(const dynobjlistBase&) = delete;
    dynobjlistBase& operator=(const dynobjlistBase&) = delete;
    // The entries themselves are left alone here.
    virtual ~dynobjlistBase() = default;

    // Deletes the entry in the slot.
    virtual void DeleteEntry(T** slot) = 0;
    virtual T* MakeEntry() = 0;

    V& Entries() { return m_entries; }
    const V& Entries() const { return m_entries; }
    bool DeletesEntries() const { return m_deleteEntries != 0; }

protected:
    V m_entries;
    uint32_t m_deleteEntries;
};

template <class T, class V = vectorx<T*>>
class dynobjlist : public dynobjlistBase<T, V> {
public:
    explicit dynobjlist(uint32_t deleteEntries) : dynobjlistBase<T, V>(deleteEntries) {}
    ~dynobjlist() override
    {
        if (this->m_deleteEntries)
            ClearEntries();
    }

    void DeleteEntry(T** slot) override
    {
        delete *slot;
        *slot = nullptr;
    }
    T* MakeEntry() override { return nullptr; }

    // Deletes the entries when the list owns them, then empties the list.
    void ClearEntries()
    {
        if (this->m_deleteEntries) {
            for (T*& entry : this->m_entries)
                DeleteEntry(&entry);
        }
        this->m_entries.clear();
    }
};

template <class T, int N, class V = vectorx<T*>>
class dynobjvector : public dynobjlist<T, V> {
public:
    explicit dynobjvector(uint32_t deleteEntries) : dynobjlist<T, V>(deleteEntries) {}
};
