/*
 * Counts references from zero, so the Release that balances the first AddRef deletes the object,
 * which must come from new.
 */
#include "player/viewer/CDllHandleOrLib.h"

CDllHandleOrLib::CDllHandleOrLib(const char*, bool) {}

CDllHandleOrLib::~CDllHandleOrLib() = default;

void CDllHandleOrLib::AddRef()
{
    ++m_refCount;
}

void CDllHandleOrLib::Release()
{
    if (--m_refCount == 0)
        DeleteSelf();
}

void CDllHandleOrLib::DeleteSelf()
{
    delete this;
}

bool CDllHandleOrLib::IsLoaded() const
{
    return true;
}
