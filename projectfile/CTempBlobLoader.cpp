/*
 * Registers callbacks through which the engine gets a picture from memory. Arm only notes the
 * caller's pointer; Load, reaching the object through the request's context, hands out heap copies
 * that Free later releases, so a loaded part does not depend on the caller's buffer or on Disarm.
 */
#include "projectfile/CTempBlobLoader.h"

#include "engine/core/AllLoaders_.h"

#include <cstdlib>
#include <cstring>

CTempBlobLoader* CTempBlobLoader::GetOrCreate(CTempBlobLoader** holder)
{
    if (holder && *holder) {
        (*holder)->AddRef();
        return *holder;
    }
    auto* loader = new CTempBlobLoader;
    if (holder) {
        *holder = loader;
        // The count starts at 1 for the caller and becomes 2 for the holder, so the caller's
        // Release leaves 1 and the loader stays registered for the next call.
        loader->AddRef();
    }
    return loader;
}

CTempBlobLoader::CTempBlobLoader()
{
    LoaderCallbacks callbacks = {};
    callbacks.load = Load;
    callbacks.free = Free;
    callbacks.context = this;
    if (FAILED(RegisterLoader(LOADER_TYPE_TEXTURE, &callbacks, TRUE, &m_loader)))
        m_loader = nullptr;
}

CTempBlobLoader::~CTempBlobLoader()
{
    if (m_loader)
        UnregisterLoader(&m_loader);
}

void CTempBlobLoader::Arm(const char* name, const void* data, uint32_t size)
{
    // A null name becomes empty, and Load then declines even while armed.
    m_name = name ? name : "";
    m_data = data;
    m_size = size;
    m_armed = 1;
}

void CTempBlobLoader::Disarm()
{
    m_name.clear();
    m_data = nullptr;
    m_size = 0;
    m_armed = 0;
}

long CTempBlobLoader::AddRef()
{
    return ++m_refCount;
}

long CTempBlobLoader::Release()
{
    const long count = --m_refCount;
    if (count == 0)
        delete this;
    return count;
}

int CTempBlobLoader::Load(const LoadRequest* request, void** data, uint32_t* size, char** location, void** word)
{
    if (word)
        *word = nullptr;
    auto* self = static_cast<CTempBlobLoader*>(request->context);
    if (!self->m_armed || self->m_name.empty() || self->m_size == 0)
        return LOADER_NOT_MINE;
    void* copy = std::malloc(self->m_size);
    char* name = strdup(self->m_name.c_str());
    if (!copy || !name) {
        // Either allocation may have succeeded alone; free ignores the null one.
        std::free(copy);
        std::free(name);
        // The bytes are there: the load fails for lack of memory, not as a picture nobody has.
        return E_OUTOFMEMORY;
    }
    std::memcpy(copy, self->m_data, self->m_size);
    *data = copy;
    *size = self->m_size;
    *location = name;
    return LOADER_LOADED;
}

void CTempBlobLoader::Free(void*, void* data, char* location, void*, LoadedPart_*)
{
    // Matches the malloc and strdup in Load.
    std::free(data);
    std::free(location);
}
