// Maps from handles to the framework objects that wrap them, one set per thread.
//
// A permanent object is one the program made and attached (Attach, Create, SubclassWindow); it
// lives as long as the program says. FromHandle answers the permanent object or else a temporary
// one made on the spot; temporary objects are deleted when the thread is idle (the message loop
// found nothing to do) and must not be kept beyond the handling of one message.
#pragma once

#include "mfc/Object.h"

#include <unordered_map>

class CHandleMap {
public:
    typedef CObject* (*CreateTemporary)(void* handle);
    // Detaches a temporary object from its handle and deletes it.
    typedef void (*DeleteTemporary)(CObject* object);

    CHandleMap(CreateTemporary create, DeleteTemporary destroy) : create_(create), destroy_(destroy) {}
    ~CHandleMap();
    CHandleMap(const CHandleMap&) = delete;
    CHandleMap& operator=(const CHandleMap&) = delete;

    CObject* FromHandle(void* handle);
    CObject* LookupPermanent(void* handle) const;
    CObject* LookupTemporary(void* handle) const;
    void SetPermanent(void* handle, CObject* object);
    // Forgets the handle in both maps.
    void RemoveHandle(void* handle);
    void DeleteTemp();

private:
    CreateTemporary create_;
    DeleteTemporary destroy_;
    std::unordered_map<void*, CObject*> permanent_;
    std::unordered_map<void*, CObject*> temporary_;
};

enum AfxHandleKind { afxMapHWND, afxMapHDC, afxMapHGDIOBJ, afxMapHMENU, afxMapHIMAGELIST, afxMapKinds };

// The calling thread's map of a kind, made on first use with the given temporary-object functions.
CHandleMap* AfxGetHandleMap(AfxHandleKind kind, CHandleMap::CreateTemporary create, CHandleMap::DeleteTemporary destroy);
// Enters the object as the permanent one of the handle in the map that `map` answers (the calling
// thread's of a kind, made on first use); false, with nothing entered and ERROR_NOT_ENOUGH_MEMORY,
// where memory runs short for the map or the entry.
bool AfxSetPermanent(CHandleMap* (*map)(), void* handle, CObject* object);
// The calling thread's map of a kind, or null when there is none yet.
CHandleMap* AfxLookupHandleMap(AfxHandleKind kind);

// While locked, temporary objects are kept; unlocking to zero deletes them (bDeleteTemps).
void AfxLockTempMaps();
BOOL AfxUnlockTempMaps(BOOL bDeleteTemps = TRUE);
