// The small array and map templates of the template library (CSimpleArray, CSimpleMap).
#pragma once

#include "win32/kernel/Types.h"

#include <algorithm>
#include <vector>

// Stores values in std::vector and finds them by a linear search with ==, so T, TKey and TVal need
// that operator wherever a search is used. The array has one vector; the map has two parallel
// ones, in which equal indexes form a pair. Searches give the first match or -1, and the removing
// and setting methods turn a miss or a bad index into FALSE. Duplicates are accepted by both Add
// methods.
template <class T>
class CSimpleArray {
public:
    int GetSize() const { return static_cast<int>(m_data.size()); }
    BOOL Add(const T& t)
    {
        m_data.push_back(t);
        return TRUE;
    }
    // Removes the first equal element only; later duplicates stay and move down by one index.
    BOOL Remove(const T& t)
    {
        int i = Find(t);
        return i >= 0 ? RemoveAt(i) : FALSE;
    }
    BOOL RemoveAt(int nIndex)
    {
        if (nIndex < 0 || nIndex >= GetSize()) return FALSE;
        m_data.erase(m_data.begin() + nIndex);
        return TRUE;
    }
    void RemoveAll() { m_data.clear(); }
    BOOL SetAtIndex(int nIndex, const T& t)
    {
        if (nIndex < 0 || nIndex >= GetSize()) return FALSE;
        m_data[static_cast<size_t>(nIndex)] = t;
        return TRUE;
    }
    int Find(const T& t) const
    {
        auto it = std::find(m_data.begin(), m_data.end(), t);
        return it == m_data.end() ? -1 : static_cast<int>(it - m_data.begin());
    }
    // at() checks the index: a negative one becomes a huge size_t, so it raises std::out_of_range
    // like one past the end.
    T& operator[](int nIndex) { return m_data.at(static_cast<size_t>(nIndex)); }
    const T& operator[](int nIndex) const { return m_data.at(static_cast<size_t>(nIndex)); }
    // The pointer holds only until a call that adds or removes elements.
    T* GetData() { return m_data.data(); }
    const T* GetData() const { return m_data.data(); }

private:
    std::vector<T> m_data;
};

// Pairs in insertion order, looked up by a linear search.
template <class TKey, class TVal>
class CSimpleMap {
public:
    int GetSize() const { return static_cast<int>(m_keys.size()); }
    // An existing key gets a second pair. After Add(1, a) and Add(1, b), Lookup(1) gives a; after
    // Remove(1) it gives b.
    BOOL Add(const TKey& key, const TVal& val)
    {
        m_keys.push_back(key);
        m_vals.push_back(val);
        return TRUE;
    }
    BOOL Remove(const TKey& key)
    {
        int i = FindKey(key);
        return i >= 0 ? RemoveAt(i) : FALSE;
    }
    // Both vectors must lose the same index, or later keys would pair with the wrong values.
    BOOL RemoveAt(int nIndex)
    {
        if (nIndex < 0 || nIndex >= GetSize()) return FALSE;
        m_keys.erase(m_keys.begin() + nIndex);
        m_vals.erase(m_vals.begin() + nIndex);
        return TRUE;
    }
    void RemoveAll()
    {
        m_keys.clear();
        m_vals.clear();
    }
    // Changes an existing pair only; an absent key is not added.
    BOOL SetAt(const TKey& key, const TVal& val)
    {
        int i = FindKey(key);
        if (i < 0) return FALSE;
        m_vals[static_cast<size_t>(i)] = val;
        return TRUE;
    }
    // The value of the key, or a default value when the key is absent.
    TVal Lookup(const TKey& key) const
    {
        int i = FindKey(key);
        return i >= 0 ? m_vals[static_cast<size_t>(i)] : TVal();
    }
    // TKey() can also be a stored key; FindVal tells the two cases apart.
    TKey ReverseLookup(const TVal& val) const
    {
        int i = FindVal(val);
        return i >= 0 ? m_keys[static_cast<size_t>(i)] : TKey();
    }
    int FindKey(const TKey& key) const
    {
        auto it = std::find(m_keys.begin(), m_keys.end(), key);
        return it == m_keys.end() ? -1 : static_cast<int>(it - m_keys.begin());
    }
    int FindVal(const TVal& val) const
    {
        auto it = std::find(m_vals.begin(), m_vals.end(), val);
        return it == m_vals.end() ? -1 : static_cast<int>(it - m_vals.begin());
    }
    TKey& GetKeyAt(int nIndex) { return m_keys.at(static_cast<size_t>(nIndex)); }
    TVal& GetValueAt(int nIndex) { return m_vals.at(static_cast<size_t>(nIndex)); }

private:
    std::vector<TKey> m_keys;
    std::vector<TVal> m_vals;
};
