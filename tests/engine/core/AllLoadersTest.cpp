/*
 * Checks how the engine's registry turns resource names into shared parts. A request first looks
 * in the name cache, then asks the registered loaders of its type from front to back; the bytes
 * received build a part, which is tied to a load record. When its last reference goes, a cached
 * part is parked in a release cache of limited size until it is requested again, evicted, or
 * destroyed with its loader's registration or the engine. TableLoader plays a scripted loader and
 * counts its callbacks, and the Loaders fixture starts the engine first and checks at the end that
 * no part outlived it.
 */
#include "EngineFixture.h"

#include "engine/core/AllLoaders_.h"
#include "engine/core/EngineTrace.h"
#include "engine/core/LoadedPart_.h"
#include "engine/core/ReleaseCache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <string>

namespace enginetest {
namespace {

// Shared by all tests in this file, so each must bring it back to 0 by the end of its teardown.
int g_liveParts = 0;

// Counts itself in and out, which shows when a part is really destroyed. A parked part has no
// references left but still counts as live.
class TestPart : public LoadedPart_ {
public:
    explicit TestPart(LoadRecord* record) : LoadedPart_(record) { ++g_liveParts; }
    ~TestPart() override { --g_liveParts; }
};

// A loader that serves sizes of zero bytes by name; answers can be scripted per name.
struct TableLoader {
    // Keys match by exact case: the request carries the name as the caller wrote it, although the
    // record stores it in upper case.
    std::map<std::string, uint32_t> sizes;
    // Looked up before sizes, so a name listed in both gets the scripted answer and no data.
    std::map<std::string, int> answers;
    int loads = 0;
    int frees = 0;
    int unloaded = 0;
    // Filled in by RegisterLoader and set to null by UnregisterLoader. An engine stop does not
    // touch it, so it can outlive the engine it came from.
    Loader_* handle = nullptr;

    // On LOADER_LOADED the data and the location are new arrays that the registry holds until it
    // passes them to Free. The buffer is zero-filled and at least one byte long, even for a size
    // of 0.
    static int Load(const LoadRequest* request, void** data, uint32_t* size, char** location, void** word)
    {
        TableLoader* self = static_cast<TableLoader*>(request->context);
        ++self->loads;
        auto answer = self->answers.find(request->name);
        if (answer != self->answers.end())
            return answer->second;
        auto it = self->sizes.find(request->name);
        if (it == self->sizes.end())
            return LOADER_NOT_MINE;
        *size = it->second;
        *data = new unsigned char[it->second ? it->second : 1]();
        const std::string where = std::string("mem:") + request->name;
        *location = new char[where.size() + 1];
        std::memcpy(*location, where.c_str(), where.size() + 1);
        *word = self;
        return LOADER_LOADED;
    }
    // The word stored by Load must come back unchanged; here it equals the context, which shows
    // that a record is returned to the loader that made it. Both arrays came from new[], hence
    // delete[].
    static void Free(void* context, void* data, char* location, void* word, LoadedPart_*)
    {
        TableLoader* self = static_cast<TableLoader*>(context);
        EXPECT_EQ(self, word);
        ++self->frees;
        delete[] static_cast<unsigned char*>(data);
        delete[] location;
    }
    // Counted apart from Free: Free returns the raw bytes, usually right after the part is built,
    // while this call comes when the loaded resource itself goes, as on eviction.
    static void Unloaded(void* context, Loader_*, const char*) { ++static_cast<TableLoader*>(context)->unloaded; }

    // The context is this object's own address, so a TableLoader must neither move nor die while
    // it is registered.
    HRESULT Register(int32_t type, bool atFront = true)
    {
        const LoaderCallbacks callbacks = {Load, Free, Unloaded, this, nullptr, nullptr};
        return RegisterLoader(type, &callbacks, atFront, &handle);
    }
};

// Global because the watcher is a plain function pointer, and a lambda can only convert to one if
// it captures nothing.
std::vector<std::string> g_trace;

class Loaders : public EngineFixture {
protected:
    void SetUp() override
    {
        ASSERT_EQ(S_OK, Start());
        g_trace.clear();
        m_previousWatcher = SetEngineTraceWatcher([](const char* m) { g_trace.push_back(m); });
    }
    // Live parts are counted last because the base teardown stops the engine, and only that
    // destroys parts that are still parked.
    void TearDown() override
    {
        SetEngineTraceWatcher(m_previousWatcher);
        EngineFixture::TearDown();
        EXPECT_EQ(0, g_liveParts);
    }

    AllLoaders_& Registry() { return g_pAllGlobals->m_loaders; }
    ReleaseCache& Cache() { return g_pAllGlobals->m_releaseCache; }

    // Loads a name the way the part constructors do: a part is built once per record.
    TestPart* Load(const char* name, bool useCache = true, int32_t type = 0)
    {
        LoadRecord* record = nullptr;
        // A cache hit already adds the caller's reference, so this helper does not add one: a
        // second load of the same name ends with m_refCount at 2.
        if (Registry().LoadResource(type, name, useCache, &record) != 0 || !record)
            return nullptr;
        if (record->part)
            return static_cast<TestPart*>(record->part);
        TestPart* part = new TestPart(record);
        // This must follow the part's construction, since it returns the raw bytes to the loader's
        // Free, unless m_keep asks for them to stay.
        FreeLoadedData(record, part);
        return part;
    }

    // Loaders outlive the engine stop in TearDown.
    TableLoader& NewLoader() { return m_tables.emplace_back(); }

    static constexpr uint32_t MB = 1024 * 1024;
    EngineTraceWatcher m_previousWatcher = nullptr;
    // A list, because adding an element leaves the others where they are. A growing vector would
    // move them and invalidate the context pointers that the registry holds.
    std::list<TableLoader> m_tables;
};

TEST_F(Loaders, NameCacheFindsTheSamePartAgain)
{
    TableLoader& loader = NewLoader();
    loader.sizes = {{"tex.png", 10}};
    ASSERT_EQ(S_OK, loader.Register(0));

    TestPart* first = Load("tex.png");
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(1, loader.frees);  // bytes given back once the part was built
    // The loader has no key "TEX.png", so only a cache lookup that ignores case can answer this.
    TestPart* again = Load("TEX.png");
    EXPECT_EQ(first, again);
    EXPECT_EQ(2, first->m_refCount);
    EXPECT_EQ(1, loader.loads);

    // Uncached loads make a record and a part each, and free them with the part.
    TestPart* a = Load("tex.png", false);
    TestPart* b = Load("tex.png", false);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_NE(first, a);
    EXPECT_EQ(3u, a->m_record->flags);
    EXPECT_EQ(3, loader.loads);
    a->Release();
    b->Release();
    // The uncached parts were destroyed on release instead of parked, which leaves just the record
    // of the first load.
    EXPECT_EQ(1u, Registry().m_records.size());
    first->Release();
    first->Release();
}

// Release answers 0 but the part stays alive in the release cache, where its size counts towards
// the total. Loading the name again takes it out and raises its count from 0 to 1 without a call
// to the loader.
TEST_F(Loaders, ReleasedPartIsKeptAndFoundAgainWithoutTheLoader)
{
    TableLoader& loader = NewLoader();
    loader.sizes = {{"big", MB}};
    ASSERT_EQ(S_OK, loader.Register(0));
    TestPart* part = Load("big");
    EXPECT_EQ(0, part->Release());
    EXPECT_EQ(1, g_liveParts);
    EXPECT_TRUE(Cache().Contains(part));
    EXPECT_EQ(MB, Cache().m_total);

    // A further release of a parked part changes nothing.
    EXPECT_EQ(0, part->Release());
    EXPECT_EQ(1u, Cache().m_parts.size());
    EXPECT_EQ(MB, Cache().m_total);

    EXPECT_EQ(part, Load("big"));
    EXPECT_EQ(1, part->m_refCount);
    EXPECT_EQ(1, loader.loads);
    EXPECT_FALSE(Cache().Contains(part));
    EXPECT_EQ(0u, Cache().m_total);
    part->Release();
}

// Parts leave in the order in which they were released. With a and b parked the total is 3 MB; c
// would make it 4.5 MB, so a goes and b and c remain with 3 MB.
TEST_F(Loaders, ReleaseCacheEvictsTheOldestBeyondTheLimit)
{
    TableLoader& loader = NewLoader();
    loader.sizes = {{"a", 3 * MB / 2}, {"b", 3 * MB / 2}, {"c", 3 * MB / 2}, {"huge", 5 * MB},
                    {"half1", 2 * MB}, {"half2", 2 * MB}};
    ASSERT_EQ(S_OK, loader.Register(0));
    TestPart* a = Load("a");
    TestPart* b = Load("b");
    TestPart* c = Load("c");
    a->Release();
    b->Release();
    EXPECT_EQ(3, g_liveParts);  // a, b parked; c alive
    c->Release();
    // a went to make room: 4.5 MB would exceed 4194304 bytes.
    EXPECT_EQ(2u, Cache().m_parts.size());
    EXPECT_EQ(b, Cache().m_parts.front());
    EXPECT_EQ(3 * MB, Cache().m_total);
    EXPECT_EQ(1, loader.unloaded);

    // A part larger than the limit evicts everything and is still kept.
    TestPart* huge = Load("huge");
    // No eviction could make 5 MB fit, so b and c are dropped and huge stays alone, over the
    // limit.
    huge->Release();
    ASSERT_EQ(1u, Cache().m_parts.size());
    EXPECT_EQ(huge, Cache().m_parts.front());
    EXPECT_EQ(1, g_liveParts);

    // Exactly at the limit nothing is evicted.
    Cache().Clear();
    // Two parts of 2 MB make exactly the limit; eviction needs a total above it.
    TestPart* h1 = Load("half1");
    TestPart* h2 = Load("half2");
    h1->Release();
    h2->Release();
    EXPECT_EQ(2u, Cache().m_parts.size());
    EXPECT_EQ(ReleaseCache::kLimit, Cache().m_total);
}

TEST_F(Loaders, CallbackAnswersDecideWhoIsAskedAndWhatIsReported)
{
    // Chunks (type 4) have no built-in loader: only these three are asked.
    TableLoader& first = NewLoader();
    TableLoader& second = NewLoader();
    TableLoader& third = NewLoader();
    second.answers = {{"broken", -5}};
    third.sizes = {{"broken", 4}, {"fine", 4}};
    // Registering at the back, then twice at the front, gives the order first, second, third.
    ASSERT_EQ(S_OK, third.Register(4, false));
    ASSERT_EQ(S_OK, second.Register(4, true));
    ASSERT_EQ(S_OK, first.Register(4, true));  // in front of all others

    EXPECT_NE(nullptr, Load("fine", true, 4));
    EXPECT_EQ(1, first.loads);  // asked first, passed on
    EXPECT_EQ(1, second.loads);
    EXPECT_EQ(1, third.loads);

    // An error is remembered but the next loader is still asked, and delivers.
    TestPart* broken = Load("broken", true, 4);
    ASSERT_NE(nullptr, broken);
    EXPECT_EQ(2, third.loads);

    LoadRecord* record = nullptr;
    // With its table empty the third loader passes as well, and the remembered -5 becomes the
    // result. The request bypasses the cache because "broken" is cached by now and would be found
    // there.
    third.sizes.clear();
    EXPECT_EQ(-5, Registry().LoadResource(4, "broken", false, &record));
    EXPECT_EQ(nullptr, record);
    // Nobody loads chunks: no message for type 4.
    EXPECT_EQ(-1, Registry().LoadResource(4, "nothing", true, &record));
    EXPECT_TRUE(g_trace.empty());

    // Other types are reported; the built-in file loader answers -1 for a file it does not find.
    EXPECT_EQ(-1, Registry().LoadResource(0, "missing.png", true, &record));
    ASSERT_EQ(1u, g_trace.size());
    EXPECT_EQ("No loader with type 0 is able to load missing.png  | 0=Texture, 1=Material, 2=Model, 3=Effect, "
              "4=Chunks\n",
              g_trace[0]);
    EXPECT_EQ(-1, Registry().LoadResource(0, "", true, &record));
    EXPECT_EQ(-1, Registry().LoadResource(0, nullptr, true, &record));
    EXPECT_EQ(-1, Registry().LoadResource(0, "x", true, nullptr));

    // Answer 1 hands back an existing record.
    struct Existing {
        // The existing record travels through the data pointer, so on this answer the registry
        // must not treat it as bytes to own or free. The context here is the record of broken,
        // which is of type 4 although type 1 is requested.
        static int Load(const LoadRequest* request, void** data, uint32_t*, char**, void**)
        {
            *data = request->context;
            return LOADER_EXISTING_RECORD;
        }
        static void Free(void*, void*, char*, void*, LoadedPart_*) {}
    };
    const LoaderCallbacks callbacks = {Existing::Load, Existing::Free, nullptr, broken->m_record, nullptr, nullptr};
    Loader_* existing = nullptr;
    ASSERT_EQ(S_OK, RegisterLoader(1, &callbacks, TRUE, &existing));
    EXPECT_EQ(0, Registry().LoadResource(1, "anything", true, &record));
    EXPECT_EQ(broken->m_record, record);
    // Taken out before broken is released, because this loader's context points at that part's
    // record.
    EXPECT_EQ(S_OK, UnregisterLoader(&existing));
    broken->Release();
}

// The passing loader stands in front, so a result also proves that the search went on past it. It
// has no callback for alternatives at all, and a loader without one is skipped.
TEST_F(Loaders, ListCallbacksFillTheClearedList)
{
    struct Lists {
        static int Pass(void*, const char*, ILoaderLODVector*) { return LOADER_NOT_MINE; }
        static int Fill(void*, const char* name, ILoaderLODVector* list)
        {
            list->PushBack({std::string(name) + "_LOW", 20.0f});
            list->PushBack({std::string(name) + "_MID", 80.0f});
            return 0;
        }
        static int Variant(void*, const char*, ILoaderAlternativeVector* list)
        {
            list->PushBack({"RED", 7});
            return 0;
        }
        static int Load(const LoadRequest*, void**, uint32_t*, char**, void**) { return LOADER_NOT_MINE; }
        // Does nothing, but has to be there: RegisterLoader refuses callbacks without a free
        // function.
        static void Free(void*, void*, char*, void*, LoadedPart_*) {}
    };
    const LoaderCallbacks passing = {Lists::Load, Lists::Free, nullptr, nullptr, Lists::Pass, nullptr};
    const LoaderCallbacks filling = {Lists::Load, Lists::Free, nullptr, nullptr, Lists::Fill, Lists::Variant};
    Loader_* a = nullptr;
    Loader_* b = nullptr;
    ASSERT_EQ(S_OK, RegisterLoader(2, &passing, TRUE, &a));
    ASSERT_EQ(S_OK, RegisterLoader(2, &filling, FALSE, &b));

    LoaderLODVector lods;
    // Must be gone afterwards: the list is emptied before the loaders fill it, so its size is 2
    // and not 3.
    lods.PushBack({"stale", 1.0f});
    EXPECT_EQ(0, Registry().ListLevelsOfDetail(2, "HOUSE", &lods));
    ASSERT_EQ(2u, lods.Size());
    EXPECT_EQ("HOUSE_LOW", lods.At(0).name);

    LoaderAlternativeVector variants;
    EXPECT_EQ(0, Registry().ListAlternatives(2, "HOUSE", &variants));
    ASSERT_EQ(1u, variants.Size());
    EXPECT_EQ(7u, variants.At(0).value);
    // A failed query empties the list too, so a caller does not mistake the RED entry of the
    // previous query for an answer.
    EXPECT_EQ(-1, Registry().ListAlternatives(0, "HOUSE", &variants));
    EXPECT_EQ(0u, variants.Size());
    EXPECT_EQ(-1, Registry().ListLevelsOfDetail(2, "", &lods));
    UnregisterLoader(&a);
    UnregisterLoader(&b);
}

// Unregistering returns the bytes of both records to the loader. The parked part is destroyed,
// while the live one survives with its record's loader and data set to null, so that nothing calls
// back into a loader that is gone.
TEST_F(Loaders, UnregisteringALoaderUnloadsParkedPartsAndDetachesLiveOnes)
{
    TableLoader& loader = NewLoader();
    loader.sizes = {{"parked", 10}, {"live", 10}};
    g_pAllGlobals->m_keep[0] = 1;  // keep the raw bytes so that the loader gets them back at unregistering
    ASSERT_EQ(S_OK, loader.Register(0));
    TestPart* parked = Load("parked");
    TestPart* live = Load("live");
    g_pAllGlobals->m_keep[0] = 0;
    EXPECT_EQ(0, loader.frees);
    parked->Release();
    EXPECT_EQ(2, g_liveParts);

    EXPECT_EQ(S_OK, UnregisterLoader(&loader.handle));
    EXPECT_EQ(nullptr, loader.handle);
    EXPECT_EQ(1, g_liveParts);  // the parked part went with its record
    EXPECT_EQ(2, loader.frees);
    EXPECT_EQ(nullptr, live->m_record->loader);
    EXPECT_EQ(nullptr, live->m_record->data);
    live->Release();  // parked, with no loader to call back any more
    EXPECT_TRUE(Cache().Contains(live));

    // A handle the registry does not hold is not the registry's to delete.
    auto stray = std::make_unique<Loader_>(0, LoaderCallbacks{TableLoader::Load, TableLoader::Free, nullptr, &loader,
                                                              nullptr, nullptr});
    Loader_* strayHandle = stray.get();
    EXPECT_EQ(E_FAIL, UnregisterLoader(&strayHandle));
    EXPECT_EQ(nullptr, strayHandle);
    EXPECT_EQ(E_INVALIDARG, UnregisterLoader(nullptr));
    // A null handle counts as already unregistered and succeeds, unlike a null pointer to the
    // handle.
    Loader_* none = nullptr;
    EXPECT_EQ(S_OK, UnregisterLoader(&none));
}

TEST_F(Loaders, NamesAndDataOfAPart)
{
    TableLoader& loader = NewLoader();
    loader.sizes = {{"Wall.png", 6}};
    ASSERT_EQ(S_OK, loader.Register(0));
    // Keeps the raw bytes after the part is built, so that LoadedPartGetData still has something
    // to return.
    g_pAllGlobals->m_keep[0] = 1;
    TestPart* part = Load("Wall.png");
    g_pAllGlobals->m_keep[0] = 0;

    char* name = nullptr;
    char* location = nullptr;
    // The caller owns these strings and returns them through FreeLoadedPartNames, which also sets
    // the pointers to null. The pointers from LoadedPartGetData below are not the caller's to
    // free.
    ASSERT_EQ(S_OK, LoadedPartGetNames(part, &name, &location));
    EXPECT_STREQ("WALL.PNG", name);
    EXPECT_STREQ("MEM:WALL.PNG", location);
    EXPECT_EQ(S_OK, FreeLoadedPartNames(&name, &location));
    EXPECT_EQ(nullptr, name);

    uint32_t size = 0;
    void* data = nullptr;
    const char* where = nullptr;
    ASSERT_EQ(S_OK, LoadedPartGetData(part, &size, &data, &where));
    EXPECT_EQ(6u, size);
    EXPECT_NE(nullptr, data);
    EXPECT_STREQ("MEM:WALL.PNG", where);

    // A part without a record has no names to give, so that call fails, whereas asking for its
    // data succeeds with size 0 and null. It lives on the stack and is gone before teardown counts
    // live parts.
    TestPart bare(nullptr);
    EXPECT_EQ(E_FAIL, LoadedPartGetNames(&bare, &name, &location));
    EXPECT_EQ(S_OK, LoadedPartGetData(&bare, &size, &data, &where));
    EXPECT_EQ(0u, size);
    EXPECT_EQ(nullptr, data);
    EXPECT_EQ(E_INVALIDARG, LoadedPartGetNames(nullptr, &name, &location));
    EXPECT_EQ(E_INVALIDARG, LoadedPartGetData(nullptr, &size, &data, &where));
    part->Release();
}

// The registry copies the caller's bytes, here 12 with the terminating zero. Until a part exists
// the record cannot be found by name, so a lookup never yields a record without a part.
TEST_F(Loaders, MemoryRecordsAreFoundByNameOnceTheyHaveAPart)
{
    const char bytes[] = "image bytes";
    LoadRecord* record = nullptr;
    ASSERT_EQ(S_OK, Registry().AddFromMemory(0, bytes, sizeof bytes, "Sky.jpg", &record));
    ASSERT_NE(nullptr, record);
    EXPECT_NE(static_cast<const void*>(bytes), record->data);
    EXPECT_EQ(0, std::memcmp(bytes, record->data, sizeof bytes));
    EXPECT_FALSE(Registry().FindCached(0, "SKY.JPG", nullptr));

    TestPart* part = new TestPart(record);
    FreeLoadedData(record, part);
    EXPECT_EQ(nullptr, record->data);
    // No test loader is registered here, so the name can only be found through the memory record,
    // again regardless of case.
    EXPECT_EQ(part, Load("sky.JPG"));
    EXPECT_EQ(2, part->m_refCount);
    part->Release();
    part->Release();
}

// A missing free function, missing callbacks and a missing handle pointer are each refused with
// E_INVALIDARG. Valid callbacks and a valid pointer still get E_FAIL once the engine is stopped,
// as there is no registry to join.
TEST_F(Loaders, RegisterChecksItsArguments)
{
    Loader_* handle = nullptr;
    LoaderCallbacks callbacks = {TableLoader::Load, nullptr, nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(E_INVALIDARG, RegisterLoader(0, &callbacks, FALSE, &handle));
    EXPECT_EQ(E_INVALIDARG, RegisterLoader(0, nullptr, FALSE, &handle));
    callbacks.free = TableLoader::Free;
    EXPECT_EQ(E_INVALIDARG, RegisterLoader(0, &callbacks, FALSE, nullptr));
    TVStop();
    EXPECT_EQ(E_FAIL, RegisterLoader(0, &callbacks, FALSE, &handle));
}

// The stop destroys "kept" although a reference to it is still held, so part pointers must not be
// used after the last stop.
TEST_F(Loaders, StoppingTheEngineDestroysRemainingPartsAndRecords)
{
    TableLoader& loader = NewLoader();
    loader.sizes = {{"kept", 10}, {"parked", 10}};
    ASSERT_EQ(S_OK, loader.Register(0));
    Load("kept");
    Load("parked")->Release();
    EXPECT_EQ(2, g_liveParts);
    TVStop();
    EXPECT_EQ(0, g_liveParts);
    // The handle went with that engine: a later one leaves it alone.
    ASSERT_EQ(S_OK, Start());
    // The handle is not null here, since the stop left it as it was; a null one would have
    // answered S_OK. The failed call then clears it.
    EXPECT_EQ(E_FAIL, UnregisterLoader(&loader.handle));
    EXPECT_EQ(nullptr, loader.handle);
}

// A handle is an address: one kept from a stopped engine must not name a loader of the next one
// (were the old loader freed at the stop, the next loader could take its address, and
// unregistering with the old handle would free a loader the new engine frees again).
TEST_F(Loaders, AHandleFromAStoppedEngineNeverNamesALaterLoader)
{
    TableLoader& old = NewLoader();
    old.sizes = {{"old", 1}};
    ASSERT_EQ(S_OK, old.Register(0));
    // Copied because UnregisterLoader clears the handle it is given; only the address is compared,
    // and it is not dereferenced.
    Loader_* const stale = old.handle;
    TVStop();
    ASSERT_EQ(S_OK, Start());
    TableLoader& later = NewLoader();
    later.sizes = {{"later", 1}};
    ASSERT_EQ(S_OK, later.Register(0));
    EXPECT_NE(stale, later.handle);
    // The old handle is refused although an engine is running and has a loader of the same type,
    // so the handle is matched by identity and not by type.
    EXPECT_EQ(E_FAIL, UnregisterLoader(&old.handle));
    TestPart* part = Load("later");
    ASSERT_NE(nullptr, part) << "the later loader still serves";
    part->Release();
    EXPECT_EQ(S_OK, UnregisterLoader(&later.handle));
}

}  // namespace
}  // namespace enginetest
