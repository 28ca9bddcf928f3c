/*
 * Keeps, for each thread, the link from a handle to its object. A lookup tries the permanent
 * objects first, then the temporary ones, and makes a temporary if both fail. Temporaries go when
 * their handle is removed, when DeleteTemp runs or with the map itself; permanent objects are only
 * forgotten, as their makers own them.
 */
#include "mfc/HandleMap.h"

#include "mfc/ThreadState.h"
#include "win32/kernel/LastError.h"

#include <new>

CHandleMap::~CHandleMap() { DeleteTemp(); }

CObject* CHandleMap::FromHandle(void* handle)
{
    if (!handle) return nullptr;
    if (CObject* p = LookupPermanent(handle)) return p;
    // Repeated calls give the same temporary object until it is deleted.
    if (CObject* p = LookupTemporary(handle)) return p;
    // The entry is made first, so that an object made is never left outside the map.
    auto entry = temporary_.try_emplace(handle, nullptr).first;
    try {
        entry->second = create_(handle);
    } catch (const std::bad_alloc&) {
        temporary_.erase(entry);
        throw;
    }
    return entry->second;
}

CObject* CHandleMap::LookupPermanent(void* handle) const
{
    auto it = permanent_.find(handle);
    return it == permanent_.end() ? nullptr : it->second;
}

CObject* CHandleMap::LookupTemporary(void* handle) const
{
    auto it = temporary_.find(handle);
    return it == temporary_.end() ? nullptr : it->second;
}

void CHandleMap::SetPermanent(void* handle, CObject* object)
{
    // Replaces an earlier entry for the handle without deleting the object it named.
    permanent_[handle] = object;
}

void CHandleMap::RemoveHandle(void* handle)
{
    permanent_.erase(handle);
    auto it = temporary_.find(handle);
    if (it != temporary_.end()) {
        CObject* temp = it->second;
        // Erased before the object is destroyed, so code run by the deletion cannot find a dying
        // object in the map.
        temporary_.erase(it);
        destroy_(temp);
    }
}

void CHandleMap::DeleteTemp()
{
    // Deleting may touch the maps again: take the objects out first, without taking memory (a
    // release path cannot fail).
    std::unordered_map<void*, CObject*> temps;
    temps.swap(temporary_);
    for (auto& entry : temps) destroy_(entry.second);
}

CHandleMap* AfxGetHandleMap(AfxHandleKind kind, CHandleMap::CreateTemporary create, CHandleMap::DeleteTemporary destroy)
{
    AFX_THREAD_STATE* state = AfxGetThreadState();
    // The two functions matter only on the first call for a kind; later calls return the map
    // already made.
    if (!state->m_pHandleMaps[kind]) state->m_pHandleMaps[kind] = new CHandleMap(create, destroy);
    return state->m_pHandleMaps[kind];
}

bool AfxSetPermanent(CHandleMap* (*map)(), void* handle, CObject* object)
{
    try {
        map()->SetPermanent(handle, object);
    } catch (const std::bad_alloc&) {
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    return true;
}

CHandleMap* AfxLookupHandleMap(AfxHandleKind kind) { return AfxGetThreadState()->m_pHandleMaps[kind]; }

void AfxLockTempMaps() { ++AfxGetThreadState()->m_nTempMapLock; }

BOOL AfxUnlockTempMaps(BOOL bDeleteTemps)
{
    AFX_THREAD_STATE* state = AfxGetThreadState();
    // Locks nest: after two locks the first unlock returns FALSE and deletes nothing. The count
    // never drops below zero here.
    if (state->m_nTempMapLock > 0) --state->m_nTempMapLock;
    if (state->m_nTempMapLock != 0) return FALSE;
    if (bDeleteTemps)
        for (CHandleMap* map : state->m_pHandleMaps)
            if (map) map->DeleteTemp();
    return TRUE;
}
