// CList and the framework's named lists: doubly linked, walked with POSITION values.
#pragma once

#include "mfc/Exception.h"
#include "mfc/StringT.h"

// Keeps elements in separately allocated nodes linked both ways, and hands out each node's address
// as an opaque POSITION. The inserting methods go through InsertBefore and InsertAfter and the
// single removals through RemoveAt, so the head, tail and count change together there; RemoveAll
// resets them in one sweep. A walk starts from GetHeadPosition or GetTailPosition and repeats
// GetNext or GetPrev until the position is null. A position stays valid until its own node is
// removed. The derived lists fix the element type, and CTypedPtrList adds casts over a pointer
// list.
template <class TYPE, class ARG_TYPE = const TYPE&>
class CList : public CObject {
    struct CNode {
        CNode* pNext;
        CNode* pPrev;
        TYPE data;
    };

public:
    // The block size is accepted but has no effect: nodes are allocated one at a time.
    explicit CList(INT_PTR nBlockSize = 10) { (void)nBlockSize; }
    ~CList() override { RemoveAll(); }

    INT_PTR GetCount() const { return m_nCount; }
    INT_PTR GetSize() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }

    // On an empty list the null head reaches node(), which throws instead of returning a
    // reference.
    TYPE& GetHead() { return node(m_pNodeHead)->data; }
    const TYPE& GetHead() const { return node(m_pNodeHead)->data; }
    TYPE& GetTail() { return node(m_pNodeTail)->data; }
    const TYPE& GetTail() const { return node(m_pNodeTail)->data; }
    // Copies the value out first, because RemoveAt deletes the node that holds it. An empty list
    // throws in GetHead, before anything has changed.
    TYPE RemoveHead()
    {
        TYPE value = GetHead();
        RemoveAt(pos(m_pNodeHead));
        return value;
    }
    TYPE RemoveTail()
    {
        TYPE value = GetTail();
        RemoveAt(pos(m_pNodeTail));
        return value;
    }
    POSITION AddHead(ARG_TYPE newElement) { return InsertBefore(pos(m_pNodeHead), newElement); }
    POSITION AddTail(ARG_TYPE newElement) { return InsertAfter(pos(m_pNodeTail), newElement); }
    // Walks the other list from its tail and puts each element in front, so the order is kept:
    // adding {1, 2} to {3} inserts 2, then 1, and gives {1, 2, 3}. pNewList must be a different
    // list, as the walk would otherwise run into the nodes it adds.
    void AddHead(const CList* pNewList)
    {
        for (POSITION p = pNewList->GetTailPosition(); p;) AddHead(pNewList->GetPrev(p));
    }
    void AddTail(const CList* pNewList)
    {
        for (POSITION p = pNewList->GetHeadPosition(); p;) AddTail(pNewList->GetNext(p));
    }
    void RemoveAll()
    {
        for (CNode* n = m_pNodeHead; n;) {
            // The link must be read before the node that holds it is deleted.
            CNode* next = n->pNext;
            delete n;
            n = next;
        }
        m_pNodeHead = m_pNodeTail = nullptr;
        m_nCount = 0;
    }

    POSITION GetHeadPosition() const { return pos(m_pNodeHead); }
    POSITION GetTailPosition() const { return pos(m_pNodeTail); }
    // The element at rPosition; rPosition moves on (null after the last).
    TYPE& GetNext(POSITION& rPosition)
    {
        CNode* n = node(rPosition);
        // The position moves on before the element is returned, so the caller may remove that
        // element, through a saved copy of its position, and still continue the walk.
        rPosition = pos(n->pNext);
        return n->data;
    }
    const TYPE& GetNext(POSITION& rPosition) const
    {
        CNode* n = node(rPosition);
        rPosition = pos(n->pNext);
        return n->data;
    }
    TYPE& GetPrev(POSITION& rPosition)
    {
        CNode* n = node(rPosition);
        rPosition = pos(n->pPrev);
        return n->data;
    }
    const TYPE& GetPrev(POSITION& rPosition) const
    {
        CNode* n = node(rPosition);
        rPosition = pos(n->pPrev);
        return n->data;
    }
    TYPE& GetAt(POSITION position) { return node(position)->data; }
    const TYPE& GetAt(POSITION position) const { return node(position)->data; }
    void SetAt(POSITION position, ARG_TYPE newElement) { node(position)->data = newElement; }
    void RemoveAt(POSITION position)
    {
        // Each neighbour is linked past the node; where there is no neighbour, the list's head or
        // tail takes the link instead. The position is dead afterwards.
        CNode* n = node(position);
        (n->pPrev ? n->pPrev->pNext : m_pNodeHead) = n->pNext;
        (n->pNext ? n->pNext->pPrev : m_pNodeTail) = n->pPrev;
        delete n;
        --m_nCount;
    }
    // A null position inserts at the head (InsertBefore) or the tail (InsertAfter).
    POSITION InsertBefore(POSITION position, ARG_TYPE newElement)
    {
        // With A and C in the list, inserting B before C makes next C and takes A from C's pPrev;
        // then A's pNext and C's pPrev are both set to B.
        CNode* next = position ? node(position) : m_pNodeHead;
        CNode* n = new CNode{next, next ? next->pPrev : nullptr, newElement};
        // next is null only in an empty list, where the tail is null too; the new node then
        // becomes both head and tail.
        if (!next) n->pPrev = m_pNodeTail;
        (n->pPrev ? n->pPrev->pNext : m_pNodeHead) = n;
        (next ? next->pPrev : m_pNodeTail) = n;
        ++m_nCount;
        return pos(n);
    }
    POSITION InsertAfter(POSITION position, ARG_TYPE newElement)
    {
        // Mirror image of InsertBefore: a null prev means the list is empty.
        CNode* prev = position ? node(position) : m_pNodeTail;
        CNode* n = new CNode{prev ? prev->pNext : nullptr, prev, newElement};
        if (!prev) n->pNext = m_pNodeHead;
        (n->pNext ? n->pNext->pPrev : m_pNodeTail) = n;
        (prev ? prev->pNext : m_pNodeHead) = n;
        ++m_nCount;
        return pos(n);
    }
    // The first element equal to searchValue after startAfter (from the head when null).
    POSITION Find(ARG_TYPE searchValue, POSITION startAfter = nullptr) const
    {
        // Starts past startAfter, so passing the last match back in finds the next one. The
        // comparison is TYPE's operator==, needed only if Find is used.
        for (CNode* n = startAfter ? node(startAfter)->pNext : m_pNodeHead; n; n = n->pNext)
            if (n->data == searchValue) return pos(n);
        return nullptr;
    }
    POSITION FindIndex(INT_PTR nIndex) const
    {
        // An index out of range gives null rather than an exception. Index 2 follows two links
        // from the head, so the cost grows with the index.
        if (nIndex < 0 || nIndex >= m_nCount) return nullptr;
        CNode* n = m_pNodeHead;
        while (nIndex--) n = n->pNext;
        return pos(n);
    }

private:
    static POSITION pos(CNode* n) { return reinterpret_cast<POSITION>(n); }
    // The one check on positions: null throws. A position of a removed node or of another list is
    // not detected.
    static CNode* node(POSITION p)
    {
        if (!p) AfxThrowInvalidArgException();
        return reinterpret_cast<CNode*>(p);
    }

    CNode* m_pNodeHead = nullptr;
    CNode* m_pNodeTail = nullptr;
    INT_PTR m_nCount = 0;
};

// Removing an element frees the node only; what the pointer refers to stays the caller's to
// release.
class CPtrList : public CList<void*, void*> {
public:
    explicit CPtrList(INT_PTR nBlockSize = 10) : CList(nBlockSize) {}
};
// Like CPtrList, it does not delete the objects it points to.
class CObList : public CList<CObject*, CObject*> {
public:
    explicit CObList(INT_PTR nBlockSize = 10) : CList(nBlockSize) {}
};
class CStringList : public CList<CString, const CString&> {
public:
    explicit CStringList(INT_PTR nBlockSize = 10) : CList(nBlockSize) {}
    // These overloads hide the base's AddHead and AddTail, including the ones that take a whole
    // list; call those with the CList qualifier.
    POSITION AddHead(LPCSTR newElement) { return CList::AddHead(CString(newElement)); }
    POSITION AddTail(LPCSTR newElement) { return CList::AddTail(CString(newElement)); }
    POSITION AddHead(const CString& newElement) { return CList::AddHead(newElement); }
    POSITION AddTail(const CString& newElement) { return CList::AddTail(newElement); }
};

// BASE_CLASS is a pointer list and TYPE a pointer type its elements can be cast to. The casts are
// unchecked, so only TYPE pointers may be stored. Methods not redeclared here, such as
// InsertBefore and Find, still take the base's pointer type.
template <class BASE_CLASS, class TYPE>
class CTypedPtrList : public BASE_CLASS {
public:
    explicit CTypedPtrList(INT_PTR nBlockSize = 10) : BASE_CLASS(nBlockSize) {}
    // Reinterprets the stored slot itself so that the caller can assign through it. This needs the
    // TYPE pointer and the stored pointer to have the same value, so with CObList the CObject base
    // must lie at the start of the object.
    TYPE& GetHead() { return reinterpret_cast<TYPE&>(BASE_CLASS::GetHead()); }
    TYPE GetHead() const { return static_cast<TYPE>(BASE_CLASS::GetHead()); }
    TYPE& GetTail() { return reinterpret_cast<TYPE&>(BASE_CLASS::GetTail()); }
    TYPE GetTail() const { return static_cast<TYPE>(BASE_CLASS::GetTail()); }
    TYPE RemoveHead() { return static_cast<TYPE>(BASE_CLASS::RemoveHead()); }
    TYPE RemoveTail() { return static_cast<TYPE>(BASE_CLASS::RemoveTail()); }
    TYPE& GetNext(POSITION& rPosition) { return reinterpret_cast<TYPE&>(BASE_CLASS::GetNext(rPosition)); }
    TYPE GetNext(POSITION& rPosition) const { return static_cast<TYPE>(BASE_CLASS::GetNext(rPosition)); }
    TYPE& GetPrev(POSITION& rPosition) { return reinterpret_cast<TYPE&>(BASE_CLASS::GetPrev(rPosition)); }
    TYPE GetPrev(POSITION& rPosition) const { return static_cast<TYPE>(BASE_CLASS::GetPrev(rPosition)); }
    TYPE& GetAt(POSITION position) { return reinterpret_cast<TYPE&>(BASE_CLASS::GetAt(position)); }
    TYPE GetAt(POSITION position) const { return static_cast<TYPE>(BASE_CLASS::GetAt(position)); }
    POSITION AddHead(TYPE newElement) { return BASE_CLASS::AddHead(newElement); }
    POSITION AddTail(TYPE newElement) { return BASE_CLASS::AddTail(newElement); }
    void SetAt(POSITION pos, TYPE newElement) { BASE_CLASS::SetAt(pos, newElement); }
};
