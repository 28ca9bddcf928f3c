// The reference-counted base of every engine object that can be loaded by name (textures,
// materials, models). It remembers the load record it was built from; at count 0 a cacheable part
// is parked in the release cache instead of being destroyed.
#pragma once

#include "win32/kernel/Types.h"

#include <cstdint>
#include <map>
#include <string>

struct LoadRecord;

// An object a derived part attaches to itself; released when the part is destroyed.
class ILoadedPartAttachment {
public:
    virtual long Release() = 0;

protected:
    ~ILoadedPartAttachment() = default;
};

class LoadedPart_ {
public:
    LoadedPart_();
    explicit LoadedPart_(LoadRecord* record);
    LoadedPart_(const LoadedPart_&) = delete;
    LoadedPart_& operator=(const LoadedPart_&) = delete;
    virtual ~LoadedPart_();

    long AddRef() { return ++m_refCount; }
    // Drops one reference. At 0 the part is parked in the release cache (cacheable records while
    // the cache is enabled) or destroyed with its record. A part already at 0 is left alone.
    long Release();

    // New copies (delete[]) of the record's name and location; false without a record.
    bool GetNames(char** name, char** location) const;

    // Attaches an object under a key; an object attached before under that key is released.
    void SetAttachment(uint32_t key, ILoadedPartAttachment* object);
    ILoadedPartAttachment* GetAttachment(uint32_t key) const;

    int32_t m_refCount;
    LoadRecord* m_record;
    std::map<uint32_t, ILoadedPartAttachment*> m_attachments;
    std::string m_name;
};

// C interface.
extern "C" {
HRESULT LoadedPartGetNames(LoadedPart_* part, char** name, char** location);
HRESULT FreeLoadedPartNames(char** name, char** location);
HRESULT LoadedPartGetData(LoadedPart_* part, uint32_t* size, void** data, const char** location);
}
