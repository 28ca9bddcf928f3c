// CMap and the framework's named maps: hash tables walked with POSITION values in bucket order.
#pragma once

#include "mfc/Exception.h"
#include "mfc/StringT.h"

#include <type_traits>
#include <vector>

// Pointers and integers lose their low four bits, which barely vary between aligned addresses:
// 0x1230 gives 0x123. An integer's upper 32 bits are folded in as well. Callers reduce the result
// modulo the bucket count.
template <class ARG_KEY>
inline UINT HashKey(ARG_KEY key)
{
    if constexpr (std::is_pointer_v<std::decay_t<ARG_KEY>>) {
        return static_cast<UINT>(reinterpret_cast<UINT_PTR>(key) >> 4);
    } else {
        ULONGLONG v = static_cast<ULONGLONG>(key);
        return static_cast<UINT>((v >> 4) ^ (v >> 32));
    }
}

// Multiplies by 33 and adds each byte, wrapping on overflow: "ab" gives 97 * 33 + 98 = 3299. Null
// and empty text both hash to 0. The unsigned cast keeps bytes above 127 from being sign-extended.
inline UINT HashStringKey(const char* s)
{
    UINT h = 0;
    while (s && *s) h = (h << 5) + h + static_cast<unsigned char>(*s++);
    return h;
}
// Without this the pointer branch would hash the address, and equal texts stored in different
// places would miss each other.
template <>
inline UINT HashKey<LPCSTR>(LPCSTR key) { return HashStringKey(key); }
template <>
inline UINT HashKey<const CString&>(const CString& key) { return HashStringKey(key); }
template <>
inline UINT HashKey<CString>(CString key) { return HashStringKey(key); }

// Each pair sits in a heap node of its own, linked into its bucket's chain. Insertion does not
// move existing nodes, so a pointer or reference to a value holds until its key is removed or the
// map is cleared.
template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
class CMap : public CObject {
public:
    typedef VALUE ValueType;
    struct CPair {
        const KEY key;
        VALUE value;
    };

    explicit CMap(INT_PTR nBlockSize = 10) { (void)nBlockSize; }
    ~CMap() override { RemoveAll(); }

    INT_PTR GetCount() const { return m_nCount; }
    INT_PTR GetSize() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }
    UINT GetHashTableSize() const { return static_cast<UINT>(m_buckets.size()); }
    // Sets the number of buckets of an empty map.
    void InitHashTable(UINT hashSize, BOOL bAllocNow = TRUE)
    {
        (void)bAllocNow;
        // A map with pairs keeps its size: nodes are not rehashed, and each stores the bucket
        // number worked out for the current size.
        if (m_nCount == 0 && hashSize > 0) m_buckets.assign(hashSize, nullptr);
    }

    BOOL Lookup(ARG_KEY key, VALUE& rValue) const
    {
        if (CAssoc* a = find(key)) {
            rValue = a->pair.value;
            return TRUE;
        }
        return FALSE;
    }
    const CPair* PLookup(ARG_KEY key) const
    {
        CAssoc* a = find(key);
        return a ? &a->pair : nullptr;
    }
    // Looking up a missing key inserts it with a value-initialized value (null for pointers), so
    // test for a key with Lookup or PLookup.
    VALUE& operator[](ARG_KEY key)
    {
        if (CAssoc* a = find(key)) return a->pair.value;
        // The first insertion makes 17 buckets unless InitHashTable chose a number; later ones
        // only lengthen the chains.
        if (m_buckets.empty()) m_buckets.assign(17, nullptr);
        UINT bucket = HashKey<ARG_KEY>(key) % static_cast<UINT>(m_buckets.size());
        CAssoc* a = new CAssoc{m_buckets[bucket], bucket, {key, VALUE()}};
        m_buckets[bucket] = a;
        ++m_nCount;
        return a->pair.value;
    }
    void SetAt(ARG_KEY key, ARG_VALUE newValue) { (*this)[key] = newValue; }
    BOOL RemoveKey(ARG_KEY key)
    {
        if (m_buckets.empty()) return FALSE;
        UINT bucket = HashKey<ARG_KEY>(key) % static_cast<UINT>(m_buckets.size());
        // link addresses the pointer that leads to the node, so a bucket's head and a later node
        // are unlinked alike.
        for (CAssoc** link = &m_buckets[bucket]; *link; link = &(*link)->pNext)
            if ((*link)->pair.key == key) {
                CAssoc* a = *link;
                *link = a->pNext;
                delete a;
                --m_nCount;
                return TRUE;
            }
        return FALSE;
    }
    void RemoveAll()
    {
        for (CAssoc*& head : m_buckets)
            for (CAssoc* a = head; a;) {
                CAssoc* next = a->pNext;
                delete a;
                a = next;
            }
        // The bucket table goes too, so a size set by InitHashTable must be set again.
        m_buckets.clear();
        m_nCount = 0;
    }

    // A marker rather than a node; GetNextAssoc turns it into the head of the first occupied
    // bucket.
    POSITION GetStartPosition() const { return m_nCount ? BEFORE_START_POSITION : nullptr; }
    // The pair at rNextPosition; rNextPosition moves on (null after the last).
    void GetNextAssoc(POSITION& rNextPosition, KEY& rKey, VALUE& rValue) const
    {
        CAssoc* a = rNextPosition == BEFORE_START_POSITION ? first(0) : reinterpret_cast<CAssoc*>(rNextPosition);
        if (!a) AfxThrowInvalidArgException();
        rKey = a->pair.key;
        rValue = a->pair.value;
        // When a chain ends, the walk resumes in the following bucket. The position already holds
        // the next node, so the pair just returned may be removed, but removing that next one
        // would leave the position dangling.
        CAssoc* next = a->pNext ? a->pNext : first(a->nBucket + 1);
        rNextPosition = reinterpret_cast<POSITION>(next);
    }

private:
    struct CAssoc {
        CAssoc* pNext;
        UINT nBucket;
        CPair pair;
    };

    CAssoc* find(ARG_KEY key) const
    {
        if (m_buckets.empty()) return nullptr;
        UINT bucket = HashKey<ARG_KEY>(key) % static_cast<UINT>(m_buckets.size());
        for (CAssoc* a = m_buckets[bucket]; a; a = a->pNext)
            if (a->pair.key == key) return a;
        return nullptr;
    }
    CAssoc* first(size_t bucket) const
    {
        for (; bucket < m_buckets.size(); ++bucket)
            if (m_buckets[bucket]) return m_buckets[bucket];
        return nullptr;
    }

    std::vector<CAssoc*> m_buckets;
    INT_PTR m_nCount = 0;
};

class CMapPtrToPtr : public CMap<void*, void*, void*, void*> {};
class CMapWordToPtr : public CMap<WORD, WORD, void*, void*> {};
class CMapWordToOb : public CMap<WORD, WORD, CObject*, CObject*> {};
class CMapStringToPtr : public CMap<CString, LPCSTR, void*, void*> {};
class CMapStringToOb : public CMap<CString, LPCSTR, CObject*, CObject*> {};
class CMapStringToString : public CMap<CString, LPCSTR, CString, LPCSTR> {};

// The casts between VALUE and the base's pointer type happen here; storage and hashing stay in
// BASE_CLASS.
template <class BASE_CLASS, class KEY, class VALUE>
class CTypedPtrMap : public BASE_CLASS {
public:
    BOOL Lookup(KEY key, VALUE& rValue) const
    {
        typename BASE_CLASS::ValueType p{};
        if (!BASE_CLASS::Lookup(key, p)) return FALSE;
        rValue = static_cast<VALUE>(p);
        return TRUE;
    }
    VALUE& operator[](KEY key) { return reinterpret_cast<VALUE&>(BASE_CLASS::operator[](key)); }
    void SetAt(KEY key, VALUE newValue) { BASE_CLASS::SetAt(key, newValue); }
    BOOL RemoveKey(KEY key) { return BASE_CLASS::RemoveKey(key); }
    void GetNextAssoc(POSITION& rPosition, KEY& rKey, VALUE& rValue) const
    {
        typename BASE_CLASS::ValueType p{};
        BASE_CLASS::GetNextAssoc(rPosition, rKey, p);
        rValue = static_cast<VALUE>(p);
    }
};
