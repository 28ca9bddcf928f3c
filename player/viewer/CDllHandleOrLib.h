// Module objects: the shape of a loadable module, kept for the codec and the framework that the
// player reaches through them, although both are part of the program. Callers construct one, ask
// whether it is loaded and call its forwarding operations.
#pragma once

class CDllHandleOrLib {
public:
    // Neither the module name nor the flag is kept: the module is built in.
    CDllHandleOrLib(const char* moduleName, bool flag);
    virtual ~CDllHandleOrLib();

    virtual void AddRef();
    // At the last release the object deletes itself (DeleteSelf).
    virtual void Release();
    virtual void DeleteSelf();
    virtual bool IsLoaded() const;

    int GetRefCount() const { return m_refCount; }

protected:
    int m_refCount = 0;
    void* m_reserved1 = nullptr;
    void* m_reserved2 = nullptr;
};
