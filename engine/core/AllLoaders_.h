// The loader registry: loaders registered per resource type deliver the raw bytes of a resource by
// name; every load is recorded in a load record; records of cacheable loads are kept so that a
// second load of the same name finds the part built the first time (the name cache).
#pragma once

#include "engine/core/LoaderRecords.h"
#include "win32/kernel/Types.h"

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

class LoadedPart_;
class ReleaseCache;
class Loader_;

// Resource types.
enum : int32_t {
    LOADER_TYPE_TEXTURE = 0,
    LOADER_TYPE_MATERIAL = 1,
    LOADER_TYPE_MODEL = 2,
    LOADER_TYPE_EFFECT = 3,
    LOADER_TYPE_CHUNKS = 4,
    LOADER_TYPE_COUNT = 5,
};

// Answers of a load callback.
enum : int {
    LOADER_LOADED = 0,
    LOADER_EXISTING_RECORD = 1,  // the data output holds an existing LoadRecord
    LOADER_NOT_MINE = -3,        // ask the next loader
    // Any other answer is an error the load gives unless a later loader loads the name; a loader
    // that the memory for the name's bytes is refused answers E_OUTOFMEMORY, which then wins over
    // other errors (the load fails for lack of memory, not as a name nobody knows).
};

struct LoadRequest {
    const char* name;  // as the caller asked for it
    void* context;
};

struct LoaderCallbacks {
    int (*load)(const LoadRequest* request, void** data, uint32_t* size, char** location, void** word);
    // Gives back what load returned.
    void (*free)(void* context, void* data, char* location, void* word, LoadedPart_* part);
    // Optional: one of the loader's records was removed.
    void (*unloaded)(void* context, Loader_* loader, const char* location);
    void* context;
    // Optional list callbacks: answer 0 when the list was filled, LOADER_NOT_MINE to pass.
    int (*lods)(void* context, const char* name, ILoaderLODVector* list);
    int (*alternatives)(void* context, const char* name, ILoaderAlternativeVector* list);
};

class Loader_ {
public:
    Loader_(int32_t type, const LoaderCallbacks& callbacks) : m_type(type), m_callbacks(callbacks) {}
    virtual ~Loader_() = default;

    int32_t m_type;
    LoaderCallbacks m_callbacks;
    uint32_t m_source = 0;  // the file read it was registered for (see BeginLoadSource), or 0
};

// A fingerprint of the bytes a part was made from: the same bytes give the same key.
struct ContentKey {
    uint32_t size = 0;
    uint32_t crc = 0;
    uint32_t adler = 0;
    bool operator==(const ContentKey&) const = default;
    auto operator<=>(const ContentKey&) const = default;
};
ContentKey ContentKeyOf(const void* data, uint32_t size);

enum : uint32_t {
    LOADRECORD_NOT_CACHEABLE = 0x1,  // never found by the name cache
    LOADRECORD_NOT_LISTED = 0x2,     // not in the record list; freed together with its part
};

struct LoadRecord {
    int32_t type = 0;
    uint32_t flags = 0;
    void* data = nullptr;
    uint32_t size = 0;
    Loader_* loader = nullptr;
    char* name = nullptr;      // upper-cased requested name (null for memory records)
    char* location = nullptr;  // upper-cased location, or the memory record's name
    char* loaderLocation = nullptr;  // the location exactly as the loader returned it
    void* loaderWord = nullptr;
    LoadedPart_* part = nullptr;
    bool ownsData = false;
    ContentKey content;   // of the bytes the part was made from, where the maker took it
    uint32_t source = 0;  // the file read that brought the bytes (see BeginLoadSource), or 0
};

class AllLoaders_ {
public:
    explicit AllLoaders_(ReleaseCache& cache);
    AllLoaders_(const AllLoaders_&) = delete;
    AllLoaders_& operator=(const AllLoaders_&) = delete;
    // Disables and empties the release cache, destroys every remaining record with its part and
    // deletes every loader.
    virtual ~AllLoaders_();

    // 0 with the record, or a negative answer (-1 when nobody could load the name).
    int LoadResource(int32_t type, const char* name, bool useCache, LoadRecord** record);
    int LoadCached(int32_t type, const char* name, LoadRecord** record)
    {
        return LoadResource(type, name, true, record);
    }
    HRESULT AddFromMemory(int32_t type, const void* data, uint32_t size, const char* name,
                          LoadRecord** record);
    int ListLevelsOfDetail(int32_t type, const char* name, ILoaderLODVector* list);
    int ListAlternatives(int32_t type, const char* name, ILoaderAlternativeVector* list);
    HRESULT Unload(LoadRecord* record);
    // upperName is already upper-cased. Records another file read brought are left out while a
    // read is under way, unless anySource is set.
    bool FindCached(int32_t type, const char* upperName, LoadRecord** record, bool anySource = false) const;
    // The record becomes the only one found by its name and location: other records of the type
    // under them lose their names (their holders keep the parts; a parked part is unloaded).
    void TakeName(LoadRecord* record);
    // Bytes under a name that made no part (a picture nothing decodes): remembered, so that the
    // same bytes under the name are not tried again; other bytes are.
    bool MadeNothing(const char* upperName, const ContentKey& content) const;
    void RememberMadeNothing(const char* upperName, const ContentKey& content);
    void AddLoader(Loader_* loader, bool atFront);
    HRESULT RemoveLoader(Loader_* loader);

    std::vector<Loader_*> m_loaders;
    std::vector<LoadRecord*> m_records;
    // The file read under way (BeginLoadSource), 0 outside any.
    uint32_t m_source = 0;
    uint32_t m_lastSource = 0;
    std::set<std::pair<std::string, ContentKey>> m_madeNothing;

private:
    ReleaseCache& m_cache;
};

// Gives a record's bytes back to its loader (unless the engine keeps raw data of that type) and
// ties the record to the part built from it. Every part constructor calls it.
void FreeLoadedData(LoadRecord* record, LoadedPart_* part);

// Frees a record that is not listed, with its strings and data (not its part).
void DeleteUnlistedRecord(LoadRecord* record);

// New upper-cased copy (delete[]) of a string, null for null.
char* UpperCaseCopy(const char* text);

// A file read (a project with its pictures) is a source: the parts made from the bytes it
// brings (textures made from memory under a name, and what the loaders registered during the read
// load) belong to it. While a read is under way, the parts other reads brought are not found by
// name, so that a file shows its own pictures or none, never those of a file read before; outside
// any read every name is found. Returns the source that was under way, for EndLoadSource.
uint32_t BeginLoadSource();
void EndLoadSource(uint32_t previous);
// The source under way, 0 outside any read.
uint32_t CurrentLoadSource();

// A file read while it lives.
class ScopedLoadSource {
public:
    ScopedLoadSource() : m_previous(BeginLoadSource()) {}
    ~ScopedLoadSource() { EndLoadSource(m_previous); }
    ScopedLoadSource(const ScopedLoadSource&) = delete;
    ScopedLoadSource& operator=(const ScopedLoadSource&) = delete;

private:
    uint32_t m_previous;
};

// A loader still registered when its engine stops stays until its handle comes back to
// UnregisterLoader, which then frees it and answers E_FAIL: no loader of a later engine shares
// its address, so a stale handle never names one.
extern "C" {
HRESULT RegisterLoader(int32_t type, const LoaderCallbacks* callbacks, BOOL atFront, Loader_** handle);
HRESULT RegisterBlobLoader(Loader_** handle, void* context, int32_t type);
HRESULT UnregisterLoader(Loader_** handle);
}
