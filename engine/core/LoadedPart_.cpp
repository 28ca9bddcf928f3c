/*
 * Counts the references to a loaded part and decides what becomes of it and its load record when
 * the last one goes. Release deletes the part, parks it in the release cache or has the loader
 * registry unload its record, depending on the record's flags and on whether the engine still
 * exists. The part also owns keyed attachments, and plain functions give callers its names and
 * data.
 */
#include "engine/core/LoadedPart_.h"

#include "engine/core/AllGlobals_.h"
#include "engine/core/AllLoaders_.h"
#include "engine/core/ReleaseCache.h"

#include <cstring>

namespace {

char* CopyText(const char* text)
{
    if (!text)
        return nullptr;
    const size_t n = std::strlen(text) + 1;
    // Allocated with new[] to match the delete[] in FreeLoadedPartNames; these copies do not come
    // from AllocateEngineArray.
    char* copy = new char[n];
    std::memcpy(copy, text, n);
    return copy;
}

}  // namespace

LoadedPart_::LoadedPart_() : m_refCount(1), m_record(nullptr) {}

LoadedPart_::LoadedPart_(LoadRecord* record) : m_refCount(1), m_record(record) {}

LoadedPart_::~LoadedPart_()
{
    for (auto& entry : m_attachments) {
        if (entry.second)
            entry.second->Release();
    }
}

long LoadedPart_::Release()
{
    // A part at 0 is parked in the release cache (or on its way out): a further release must
    // neither park it twice nor destroy it.
    if (m_refCount <= 0) {
        m_refCount = 0;
        return 0;
    }
    if (--m_refCount > 0)
        return m_refCount;

    LoadRecord* record = m_record;
    if (!record) {
        delete this;
        return 0;
    }
    AllGlobals_* engine = g_pAllGlobals;
    const uint32_t both = LOADRECORD_NOT_CACHEABLE | LOADRECORD_NOT_LISTED;
    // Only a record with both flags is deleted directly. One that is merely not cacheable goes to
    // Unload, as does a cacheable one while the cache is disabled.
    if ((record->flags & both) == both) {
        m_record = nullptr;
        DeleteUnlistedRecord(record);
        delete this;
    } else if (!(record->flags & LOADRECORD_NOT_CACHEABLE) && engine &&
               engine->m_releaseCache.m_enabled) {
        engine->m_releaseCache.Add(this);
    } else if (engine) {
        engine->m_loaders.Unload(record);  // deletes this part too
    } else {
        // The registry is gone: its records went with it.
        m_record = nullptr;
        delete this;
    }
    // The part may already be destroyed here, so no member may be read.
    return 0;
}

bool LoadedPart_::GetNames(char** name, char** location) const
{
    if (!m_record)
        return false;
    if (name)
        *name = CopyText(m_record->name);
    if (location)
        *location = CopyText(m_record->location);
    return true;
}

// Takes over the caller's reference: none is added, and the object is released when it is replaced
// or the part is destroyed. Setting the same object again releases nothing.
void LoadedPart_::SetAttachment(uint32_t key, ILoadedPartAttachment* object)
{
    auto it = m_attachments.find(key);
    if (it != m_attachments.end()) {
        if (it->second && it->second != object)
            it->second->Release();
        it->second = object;
    } else {
        m_attachments.emplace(key, object);
    }
}

ILoadedPartAttachment* LoadedPart_::GetAttachment(uint32_t key) const
{
    // The pointer is lent without a new reference and may be released by a later SetAttachment.
    auto it = m_attachments.find(key);
    return it == m_attachments.end() ? nullptr : it->second;
}

HRESULT LoadedPartGetNames(LoadedPart_* part, char** name, char** location)
{
    if (!part)
        return E_INVALIDARG;
    return part->GetNames(name, location) ? S_OK : E_FAIL;
}

HRESULT FreeLoadedPartNames(char** name, char** location)
{
    if (name) {
        delete[] *name;
        *name = nullptr;
    }
    if (location) {
        delete[] *location;
        *location = nullptr;
    }
    return S_OK;
}

HRESULT LoadedPartGetData(LoadedPart_* part, uint32_t* size, void** data, const char** location)
{
    if (!GetStartedEngine())
        return E_FAIL;
    if (size)
        *size = 0;
    if (data)
        *data = nullptr;
    if (location)
        *location = nullptr;
    if (!part)
        return E_INVALIDARG;
    // A part without a record is no error: the caller gets success with size 0 and null pointers.
    if (!part->m_record)
        return S_OK;
    if (size)
        *size = part->m_record->size;
    // Data and location point into the record and are not copies, so they must not be passed to
    // FreeLoadedPartNames.
    if (data)
        *data = part->m_record->data;
    if (location)
        *location = part->m_record->location;
    return S_OK;
}
