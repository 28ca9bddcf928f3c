// CArray and the framework's named arrays: contiguous, indexed, growing on demand. An index out
// of range throws CInvalidArgException.
#pragma once

#include "mfc/Exception.h"
#include "mfc/StringT.h"

#include <vector>

// A thin layer over std::vector with signed indices. Indexed access goes through check, while the
// growing methods accept an index past the end and fill the gap with value-initialised elements.
// Anything that grows the array can move the elements, so references and GetData pointers obtained
// earlier must not be used afterwards.
template <class TYPE, class ARG_TYPE = const TYPE&>
class CArray : public CObject {
public:
    CArray() = default;

    INT_PTR GetSize() const { return static_cast<INT_PTR>(m_data.size()); }
    INT_PTR GetCount() const { return GetSize(); }
    BOOL IsEmpty() const { return m_data.empty(); }
    // An empty array answers -1, so a loop from 0 up to and including this bound does not run.
    INT_PTR GetUpperBound() const { return GetSize() - 1; }
    // nGrowBy is accepted for compatibility; growth is amortised anyway.
    void SetSize(INT_PTR nNewSize, INT_PTR nGrowBy = -1)
    {
        (void)nGrowBy;
        if (nNewSize < 0) AfxThrowInvalidArgException();
        // Growing adds value-initialised elements, which means zero for numbers and null for
        // pointers; shrinking destroys the elements at the end.
        m_data.resize(static_cast<size_t>(nNewSize));
    }
    void FreeExtra() { m_data.shrink_to_fit(); }
    // Elements are destroyed but the memory stays reserved; call FreeExtra afterwards to ask for
    // its release.
    void RemoveAll() { m_data.clear(); }

    const TYPE& GetAt(INT_PTR nIndex) const { return m_data[check(nIndex)]; }
    TYPE& GetAt(INT_PTR nIndex) { return m_data[check(nIndex)]; }
    void SetAt(INT_PTR nIndex, ARG_TYPE newElement) { m_data[check(nIndex)] = newElement; }
    TYPE& ElementAt(INT_PTR nIndex) { return m_data[check(nIndex)]; }
    const TYPE& ElementAt(INT_PTR nIndex) const { return m_data[check(nIndex)]; }
    const TYPE* GetData() const { return m_data.data(); }
    TYPE* GetData() { return m_data.data(); }
    const TYPE& operator[](INT_PTR nIndex) const { return GetAt(nIndex); }
    TYPE& operator[](INT_PTR nIndex) { return GetAt(nIndex); }

    void SetAtGrow(INT_PTR nIndex, ARG_TYPE newElement)
    {
        if (nIndex < 0) AfxThrowInvalidArgException();
        // Setting index 5 in an array of 2 makes the size 6 and leaves elements 2 to 4
        // value-initialised.
        if (nIndex >= GetSize()) m_data.resize(static_cast<size_t>(nIndex) + 1);
        m_data[static_cast<size_t>(nIndex)] = newElement;
    }
    INT_PTR Add(ARG_TYPE newElement)
    {
        m_data.push_back(newElement);
        return GetSize() - 1;
    }
    INT_PTR Append(const CArray& src)
    {
        INT_PTR old = GetSize();
        m_data.insert(m_data.end(), src.m_data.begin(), src.m_data.end());
        // The old size is the index of the first appended element.
        return old;
    }
    void Copy(const CArray& src)
    {
        if (&src != this) m_data = src.m_data;
    }

    void InsertAt(INT_PTR nIndex, ARG_TYPE newElement, INT_PTR nCount = 1)
    {
        if (nIndex < 0 || nCount < 0) AfxThrowInvalidArgException();
        TYPE copy = newElement;  // newElement may live in this array
        // Inserting one element at 4 into an array of 2 first pads it to 4, then adds the element,
        // for a size of 5.
        if (nIndex > GetSize()) m_data.resize(static_cast<size_t>(nIndex));
        m_data.insert(m_data.begin() + nIndex, static_cast<size_t>(nCount), copy);
    }
    void InsertAt(INT_PTR nStartIndex, const CArray* pNewArray)
    {
        if (!pNewArray || nStartIndex < 0) AfxThrowInvalidArgException();
        // pNewArray may be this array, and a vector cannot insert a range of its own elements, so
        // the source is copied first.
        std::vector<TYPE> copy = pNewArray->m_data;
        if (nStartIndex > GetSize()) m_data.resize(static_cast<size_t>(nStartIndex));
        m_data.insert(m_data.begin() + nStartIndex, copy.begin(), copy.end());
    }
    void RemoveAt(INT_PTR nIndex, INT_PTR nCount = 1)
    {
        // The whole range must lie inside the array; a count of 0 is accepted even at the index
        // just past the end and removes nothing.
        if (nIndex < 0 || nCount < 0 || nIndex + nCount > GetSize()) AfxThrowInvalidArgException();
        m_data.erase(m_data.begin() + nIndex, m_data.begin() + nIndex + nCount);
    }

private:
    // Both bounds are tested while the index is still signed, so a negative one is caught before
    // the cast would turn it into a huge number.
    size_t check(INT_PTR nIndex) const
    {
        if (nIndex < 0 || nIndex >= GetSize()) AfxThrowInvalidArgException();
        return static_cast<size_t>(nIndex);
    }

    std::vector<TYPE> m_data;
};

// The pointer arrays do not own what they point to: removing an element or destroying the array
// leaves the object alive, and the caller has to delete it.
class CPtrArray : public CArray<void*, void*> {};
class CObArray : public CArray<CObject*, CObject*> {};
class CByteArray : public CArray<BYTE, BYTE> {};
class CWordArray : public CArray<WORD, WORD> {};
class CDWordArray : public CArray<DWORD, DWORD> {};
class CUIntArray : public CArray<UINT, UINT> {};
class CStringArray : public CArray<CString, const CString&> {
public:
    // An Add declared here hides the one in CArray, so both forms are spelled out and passed on.
    INT_PTR Add(LPCSTR newElement) { return CArray::Add(CString(newElement)); }
    INT_PTR Add(const CString& newElement) { return CArray::Add(newElement); }
};

// An array of pointers to one type over one of the pointer arrays.
template <class BASE_CLASS, class TYPE>
class CTypedPtrArray : public BASE_CLASS {
public:
    // The cast is not checked at run time, so only pointers of the matching type may be put into
    // the underlying array.
    TYPE GetAt(INT_PTR nIndex) const { return static_cast<TYPE>(BASE_CLASS::GetAt(nIndex)); }
    // This reinterprets the stored slot itself so that it can be assigned to. No pointer
    // adjustment takes place, so the address must be the same as TYPE and as the base array's
    // pointer type.
    TYPE& ElementAt(INT_PTR nIndex) { return reinterpret_cast<TYPE&>(BASE_CLASS::ElementAt(nIndex)); }
    void SetAt(INT_PTR nIndex, TYPE ptr) { BASE_CLASS::SetAt(nIndex, ptr); }
    void SetAtGrow(INT_PTR nIndex, TYPE newElement) { BASE_CLASS::SetAtGrow(nIndex, newElement); }
    INT_PTR Add(TYPE newElement) { return BASE_CLASS::Add(newElement); }
    void InsertAt(INT_PTR nIndex, TYPE newElement, INT_PTR nCount = 1) { BASE_CLASS::InsertAt(nIndex, newElement, nCount); }
    TYPE operator[](INT_PTR nIndex) const { return GetAt(nIndex); }
    TYPE& operator[](INT_PTR nIndex) { return ElementAt(nIndex); }
};
