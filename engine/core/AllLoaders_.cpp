#include "engine/core/AllLoaders_.h"

#include "engine/core/AllGlobals_.h"
#include "engine/core/LoadedPart_.h"
#include "engine/core/EngineTrace.h"
#include "engine/core/ReleaseCache.h"
#include "win32/kernel/CodePage.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

char* UpperCaseCopy(const char* text)
{
    if (!text)
        return nullptr;
    const size_t n = std::strlen(text);
    char* copy = new char[n + 1];
    std::memcpy(copy, text, n + 1);
    _mbsupr(copy);
    return copy;
}

namespace {

bool SameText(const char* a, const char* b)
{
    return a && b && std::strcmp(a, b) == 0;
}

void FreeRecordStrings(LoadRecord* record)
{
    delete[] record->location;
    delete[] record->name;
    record->location = nullptr;
    record->name = nullptr;
}

// Frees the bytes the registry allocated itself, or hands the loader's bytes back to it.
void GiveBackData(LoadRecord* record, LoadedPart_* part)
{
    if (record->ownsData) {
        delete[] static_cast<unsigned char*>(record->data);
    } else if (record->loader && record->data) {
        const LoaderCallbacks& cb = record->loader->m_callbacks;
        cb.free(cb.context, record->data, record->loaderLocation, record->loaderWord, part);
    }
    record->data = nullptr;
    record->loaderLocation = nullptr;
    record->loaderWord = nullptr;
}

// Loaders an engine still held when it stopped. Their handles are their callers', and a handle
// is only an address: were the loader freed, a loader of a later engine could take the same
// address and the old handle would name it. So they stay until their handle comes back to
// UnregisterLoader. Never destroyed: what it holds stays reachable until the process ends.
struct RetiredLoaders {
    std::mutex lock;
    std::vector<Loader_*> loaders;
};

RetiredLoaders& Retired()
{
    static RetiredLoaders* const retired = new RetiredLoaders;
    return *retired;
}

// Deletes the loader when a stopped engine left it behind; false for any other.
bool DeleteRetiredLoader(Loader_* loader)
{
    RetiredLoaders& retired = Retired();
    {
        std::lock_guard<std::mutex> hold(retired.lock);
        auto it = std::find(retired.loaders.begin(), retired.loaders.end(), loader);
        if (it == retired.loaders.end())
            return false;
        retired.loaders.erase(it);
    }
    delete loader;
    return true;
}

}  // namespace

void DeleteUnlistedRecord(LoadRecord* record)
{
    GiveBackData(record, record->part);
    FreeRecordStrings(record);
    delete record;
}

AllLoaders_::AllLoaders_(ReleaseCache& cache) : m_cache(cache)
{
    m_cache.SetRegistry(this);
}

AllLoaders_::~AllLoaders_()
{
    m_cache.m_enabled = false;
    m_cache.Clear();
    // Destroying a part may release other parts, which unload their records from this list:
    // take one record at a time.
    while (!m_records.empty()) {
        LoadRecord* record = m_records.front();
        m_records.erase(m_records.begin());
        GiveBackData(record, record->part);
        FreeRecordStrings(record);
        LoadedPart_* part = record->part;
        record->part = nullptr;
        if (part) {
            part->m_record = nullptr;
            delete part;
        }
        delete record;
    }
    try {
        RetiredLoaders& retired = Retired();
        std::lock_guard<std::mutex> hold(retired.lock);
        retired.loaders.insert(retired.loaders.end(), m_loaders.begin(), m_loaders.end());
    } catch (const std::bad_alloc&) {
        // No room to keep them: they go now, as a handle that outlives its engine may then name
        // a later loader.
        for (Loader_* loader : m_loaders)
            delete loader;
    }
    m_loaders.clear();
    m_cache.SetRegistry(nullptr);
}

ContentKey ContentKeyOf(const void* data, uint32_t size)
{
    ContentKey key;
    key.size = size;
    key.crc = uint32_t(crc32(0L, Z_NULL, 0));
    key.adler = uint32_t(adler32(0L, Z_NULL, 0));
    if (data && size) {
        key.crc = uint32_t(crc32(key.crc, static_cast<const Bytef*>(data), size));
        key.adler = uint32_t(adler32(key.adler, static_cast<const Bytef*>(data), size));
    }
    return key;
}

bool AllLoaders_::FindCached(int32_t type, const char* upperName, LoadRecord** record, bool anySource) const
{
    for (LoadRecord* r : m_records) {
        if (!anySource && r->source && m_source && r->source != m_source)
            continue;
        if (r->part && r->type == type && !(r->flags & LOADRECORD_NOT_CACHEABLE) &&
            (SameText(r->name, upperName) || SameText(r->location, upperName))) {
            if (record)
                *record = r;
            return true;
        }
    }
    return false;
}

void AllLoaders_::TakeName(LoadRecord* record)
{
    std::vector<LoadRecord*> parked;
    for (LoadRecord* r : m_records) {
        if (r == record || r->type != record->type || (r->flags & LOADRECORD_NOT_CACHEABLE))
            continue;
        if (!r->part)
            continue;
        const bool named = SameText(r->name, record->name) || SameText(r->name, record->location) ||
                           SameText(r->location, record->name) || SameText(r->location, record->location);
        if (!named)
            continue;
        r->flags |= LOADRECORD_NOT_CACHEABLE;
        if (r->part && r->part->m_refCount == 0 && m_cache.Remove(r->part))
            parked.push_back(r);
    }
    // Nobody holds these: they go now, as the release cache would have let them go.
    for (LoadRecord* r : parked)
        Unload(r);
}

bool AllLoaders_::MadeNothing(const char* upperName, const ContentKey& content) const
{
    return m_madeNothing.count({upperName ? upperName : "", content}) != 0;
}

void AllLoaders_::RememberMadeNothing(const char* upperName, const ContentKey& content)
{
    // A bound on what is kept: past it everything is forgotten at once, which costs only new tries.
    constexpr size_t kMostRemembered = 1024;
    if (m_madeNothing.size() >= kMostRemembered)
        m_madeNothing.clear();
    m_madeNothing.insert({upperName ? upperName : "", content});
}

int AllLoaders_::LoadResource(int32_t type, const char* name, bool useCache, LoadRecord** record)
{
    if (!record)
        return -1;
    *record = nullptr;
    if (!name || !*name)
        return -1;

    std::unique_ptr<char[]> upper(UpperCaseCopy(name));

    if (useCache) {
        LoadRecord* cached = nullptr;
        if (FindCached(type, upper.get(), &cached)) {
            LoadedPart_* part = cached->part;
            if (part->m_refCount == 0)
                m_cache.Remove(part);
            part->AddRef();
            *record = cached;
            return 0;
        }
    }

    int result = -1;
    // A callback may register or remove loaders; walk a copy of the list.
    const std::vector<Loader_*> loaders = m_loaders;
    for (Loader_* loader : loaders) {
        if (loader->m_type != type)
            continue;
        if (std::find(m_loaders.begin(), m_loaders.end(), loader) == m_loaders.end())
            continue;
        const LoadRequest request = {name, loader->m_callbacks.context};
        void* data = nullptr;
        uint32_t size = 0;
        char* location = nullptr;
        void* word = nullptr;
        const int answer = loader->m_callbacks.load(&request, &data, &size, &location, &word);
        if (answer == LOADER_EXISTING_RECORD && data) {
            *record = static_cast<LoadRecord*>(data);
            return 0;
        }
        if (answer == LOADER_EXISTING_RECORD) {
            // No record to hand back: an error like any other.
            result = -1;
            continue;
        }
        if (answer == LOADER_LOADED) {
            // Everything the record needs is had before it takes the loader's bytes: without
            // memory for it they go back to the loader.
            std::unique_ptr<LoadRecord> r;
            std::unique_ptr<char[]> upperLocation;
            try {
                upperLocation.reset(UpperCaseCopy(location));
                r = std::make_unique<LoadRecord>();
                if (useCache)
                    m_records.reserve(m_records.size() + 1);
            } catch (const std::bad_alloc&) {
                if (data || location || word)
                    loader->m_callbacks.free(loader->m_callbacks.context, data, location, word, nullptr);
                throw;
            }
            r->type = loader->m_type;
            r->flags = useCache ? 0 : (LOADRECORD_NOT_CACHEABLE | LOADRECORD_NOT_LISTED);
            r->data = size ? data : nullptr;
            r->size = size;
            r->loader = loader;
            r->name = upper.release();
            r->location = upperLocation.release();
            r->loaderLocation = location;
            r->loaderWord = word;
            r->source = loader->m_source;
            if (useCache)
                m_records.push_back(r.get());
            *record = r.release();
            return 0;
        }
        // Memory that ran short for one loader is the answer unless a later one loads the name.
        if (answer != LOADER_NOT_MINE && result != E_OUTOFMEMORY)
            result = answer;
    }

    if (type != LOADER_TYPE_CHUNKS) {
        char message[1024];
        std::snprintf(message, sizeof message,
                      "No loader with type %d is able to load %s  | 0=Texture, 1=Material, 2=Model, "
                      "3=Effect, 4=Chunks\n",
                      static_cast<int>(type), name);
        EngineTrace(message);
    }
    return result;
}

HRESULT AllLoaders_::AddFromMemory(int32_t type, const void* data, uint32_t size, const char* name,
                                   LoadRecord** record)
{
    if (!record)
        return E_INVALIDARG;
    *record = nullptr;
    if ((!data && size) || !name)
        return E_INVALIDARG;
    unsigned char* copy = nullptr;
    if (size) {
        copy = new (std::nothrow) unsigned char[size];
        if (!copy)
            return E_OUTOFMEMORY;
        std::memcpy(copy, data, size);
    }
    std::unique_ptr<unsigned char[]> bytes(copy);
    auto r = std::make_unique<LoadRecord>();
    r->location = UpperCaseCopy(name);
    try {
        m_records.push_back(r.get());
    } catch (const std::bad_alloc&) {
        delete[] r->location;
        throw;
    }
    r->type = type;
    r->flags = 0;
    r->data = bytes.release();
    r->size = size;
    r->ownsData = true;
    *record = r.release();
    return S_OK;
}

template <class List, class Callback>
static int ListFromLoaders(const std::vector<Loader_*>& loaders, int32_t type, const char* name,
                           List* list, Callback callbackOf)
{
    if (list)
        list->Clear();
    if (!name || !*name)
        return -1;
    int result = -1;
    for (Loader_* loader : loaders) {
        const auto callback = callbackOf(loader->m_callbacks);
        if (loader->m_type != type || !callback)
            continue;
        const int answer = callback(loader->m_callbacks.context, name, list);
        if (answer == 0)
            return 0;
        // Memory that ran short for one loader is the answer unless a later one loads the name.
        if (answer != LOADER_NOT_MINE && result != E_OUTOFMEMORY)
            result = answer;
    }
    return result;
}

int AllLoaders_::ListLevelsOfDetail(int32_t type, const char* name, ILoaderLODVector* list)
{
    return ListFromLoaders(m_loaders, type, name, list,
                           [](const LoaderCallbacks& cb) { return cb.lods; });
}

int AllLoaders_::ListAlternatives(int32_t type, const char* name, ILoaderAlternativeVector* list)
{
    return ListFromLoaders(m_loaders, type, name, list,
                           [](const LoaderCallbacks& cb) { return cb.alternatives; });
}

HRESULT AllLoaders_::Unload(LoadRecord* record)
{
    if (!record)
        return E_INVALIDARG;
    if ((record->flags & (LOADRECORD_NOT_CACHEABLE | LOADRECORD_NOT_LISTED)) ==
        (LOADRECORD_NOT_CACHEABLE | LOADRECORD_NOT_LISTED)) {
        LoadedPart_* part = record->part;
        DeleteUnlistedRecord(record);
        if (part) {
            part->m_record = nullptr;
            delete part;
        }
        return S_OK;
    }

    auto it = std::find(m_records.begin(), m_records.end(), record);
    if (it == m_records.end())
        return E_FAIL;
    GiveBackData(record, record->part);
    if (record->loader && record->loader->m_callbacks.unloaded) {
        const LoaderCallbacks& cb = record->loader->m_callbacks;
        cb.unloaded(cb.context, record->loader, record->location);
    }
    // The callback may have changed the list.
    it = std::find(m_records.begin(), m_records.end(), record);
    if (it != m_records.end())
        m_records.erase(it);
    FreeRecordStrings(record);
    LoadedPart_* part = record->part;
    delete record;
    if (part) {
        part->m_record = nullptr;
        delete part;
    }
    return S_OK;
}

void AllLoaders_::AddLoader(Loader_* loader, bool atFront)
{
    loader->m_source = m_source;
    if (atFront)
        m_loaders.insert(m_loaders.begin(), loader);
    else
        m_loaders.push_back(loader);
}

HRESULT AllLoaders_::RemoveLoader(Loader_* loader)
{
    for (LoadRecord* r : m_records) {
        if (r->loader != loader)
            continue;
        if (r->data) {
            const LoaderCallbacks& cb = loader->m_callbacks;
            cb.free(cb.context, r->data, r->loaderLocation, r->loaderWord, nullptr);
            r->data = nullptr;
            r->loaderLocation = nullptr;
            r->loaderWord = nullptr;
        }
        r->loader = nullptr;
    }
    auto it = std::find(m_loaders.begin(), m_loaders.end(), loader);
    if (it == m_loaders.end())
        return E_FAIL;
    m_loaders.erase(it);
    return S_OK;
}

void FreeLoadedData(LoadRecord* record, LoadedPart_* part)
{
    if (!record)
        return;
    const AllGlobals_* engine = g_pAllGlobals;
    const bool keep = engine && record->type >= 0 && record->type < LOADER_TYPE_COUNT &&
                      engine->m_keep[record->type];
    if (!keep) {
        if (record->ownsData) {
            delete[] static_cast<unsigned char*>(record->data);
        } else if (record->loader) {
            const LoaderCallbacks& cb = record->loader->m_callbacks;
            cb.free(cb.context, record->data, record->loaderLocation, record->loaderWord, part);
        }
        record->data = nullptr;
        record->loaderLocation = nullptr;
        record->loaderWord = nullptr;
    }
    record->part = part;
}

HRESULT RegisterLoader(int32_t type, const LoaderCallbacks* callbacks, BOOL atFront, Loader_** handle)
{
    AllGlobals_* engine = GetStartedEngine();
    if (!engine)
        return E_FAIL;
    if (!callbacks || !callbacks->load || !callbacks->free || !handle)
        return E_INVALIDARG;
    Loader_* loader = new Loader_(type, *callbacks);
    engine->m_loaders.AddLoader(loader, atFront != FALSE);
    *handle = loader;
    return S_OK;
}

HRESULT UnregisterLoader(Loader_** handle)
{
    AllGlobals_* engine = GetStartedEngine();
    if (!engine) {
        // A loader of a stopped engine goes when its handle comes back, engine or not.
        if (handle && *handle && DeleteRetiredLoader(*handle))
            *handle = nullptr;
        return E_FAIL;
    }
    if (!handle)
        return E_INVALIDARG;
    Loader_* loader = *handle;
    if (!loader)
        return S_OK;
    *handle = nullptr;
    // A handle this engine does not know (one of an engine stopped since) names no loader of this
    // one: its loader, kept since that engine stopped, goes now.
    if (std::find(engine->m_loaders.m_loaders.begin(), engine->m_loaders.m_loaders.end(), loader) ==
        engine->m_loaders.m_loaders.end()) {
        DeleteRetiredLoader(loader);
        return E_FAIL;
    }
    engine->m_releaseCache.DropLoader(loader);
    const HRESULT hr = engine->m_loaders.RemoveLoader(loader);
    delete loader;
    return hr;
}

uint32_t BeginLoadSource()
{
    AllGlobals_* engine = GetStartedEngine();
    if (!engine)
        return 0;
    AllLoaders_& registry = engine->m_loaders;
    const uint32_t previous = registry.m_source;
    registry.m_source = ++registry.m_lastSource;
    if (registry.m_source == 0)
        registry.m_source = ++registry.m_lastSource;
    return previous;
}

void EndLoadSource(uint32_t previous)
{
    if (AllGlobals_* engine = GetStartedEngine())
        engine->m_loaders.m_source = previous;
}

uint32_t CurrentLoadSource()
{
    const AllGlobals_* engine = GetStartedEngine();
    return engine ? engine->m_loaders.m_source : 0;
}
