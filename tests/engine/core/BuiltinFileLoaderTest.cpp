/*
 * Runs the built-in file loader on real files in a temporary folder, first through direct calls to
 * BuiltinFileLoad and BuiltinFileFree, then through the engine's loader registry. The fixture's
 * Load() makes one request, copies what came back and frees it, so the cases can compare plain
 * strings. A file found through a search path entry or the model folder gets a location of the
 * form FOLDER>NAME, and one opened directly gets its plain path. Each file's content names its
 * folder, which shows where a search ended.
 */
#include "EngineFixture.h"

#include "engine/core/AllLoaders_.h"
#include "engine/core/BuiltinFileLoader.h"
#include "engine/core/LoadedPart_.h"
#include "support/FailingNew.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <new>
#include <string>

namespace enginetest {
namespace {

namespace fs = std::filesystem;

std::string Upper(std::string s)
{
    // toupper is defined only for unsigned char values and EOF, so a negative char has to be cast
    // first.
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A folder tree on disk, in lower case; the loader asks for names in upper case.
class BuiltinFileLoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running at the same time apart, and remove_all
        // clears what an earlier run with the same id left behind.
        root = fs::temp_directory_path() / ("korvelin-loader-" + std::to_string(getpid()));
        fs::remove_all(root);
        Write("a/tex1.png", "A-TEX1");
        Write("ab/file.png", "AB-FILE");
        Write("a/file.png", "A-FILE");
        Write("c/file.png", "C-FILE");
        Write("b/tex1.png", "B-TEX1");
        Write("b/only.png", "B-ONLY");
        Write("b/sub/deep/leaf.png", "LEAF");
        Write("model/model.png", "MODEL");
        Write("elsewhere/abs.png", "ABS");
        Write("a/empty.png", "");
    }
    void TearDown() override
    {
        // The fixture owns both strings. Most tests set no model folder, so modelDir has to start
        // out null for this delete[].
        delete[] paths.searchPath;
        delete[] paths.modelDir;
        fs::remove_all(root);
    }

    void Write(const std::string& rel, const std::string& content)
    {
        fs::create_directories((root / rel).parent_path());
        std::ofstream(root / rel, std::ios::binary) << content;
    }
    std::string Dir(const std::string& rel) const { return (root / rel).string(); }
    void SetSearchPath(const std::string& s, uint32_t flags = 0)
    {
        // Frees the earlier copy, so a test may call this repeatedly. Leaving out flags sets them
        // back to 0, which turns the subfolder search off again.
        delete[] paths.searchPath;
        paths.searchPath = UpperCaseCopy(s.c_str());
        paths.flags = flags;
    }

    struct Result {
        int answer;
        std::string content;
        std::string location;
    };
    Result Load(const char* name)
    {
        const LoadRequest request = {name, &paths};
        void* data = nullptr;
        uint32_t size = 0;
        char* location = nullptr;
        // A non-null marker: the null check after a successful load then proves that the loader
        // wrote the word itself.
        void* word = reinterpret_cast<void*>(1);
        Result r{BuiltinFileLoad(&request, &data, &size, &location, &word), "", ""};
        if (r.answer == 0) {
            // Content and location are copied here because BuiltinFileFree below takes both
            // buffers back. After a failed load nothing is freed, and the result keeps empty
            // strings.
            r.content.assign(static_cast<const char*>(data), size);
            r.location = location;
            EXPECT_EQ(nullptr, word);
            BuiltinFileFree(&paths, data, location, word, nullptr);
        }
        return r;
    }

    fs::path root;
    BuiltinLoaderPaths paths;
};

TEST_F(BuiltinFileLoaderTest, SearchesThePathInOrderWithoutRegardToCase)
{
    // The empty entries at the start, in the middle and at the end must not disturb the search.
    // tex1.png lies in both a and b, so A-TEX1 shows that the earlier entry wins.
    SetSearchPath(";" + Dir("a") + ";;" + Dir("b") + ";");
    const Result tex = Load("Tex1.png");
    ASSERT_EQ(0, tex.answer);
    EXPECT_EQ("A-TEX1", tex.content);
    EXPECT_EQ(Upper(Dir("a")) + ">TEX1.PNG", tex.location);
    EXPECT_EQ("B-ONLY", Load("only.png").content);
    // A missing file answers -1, while a file that is found but holds no bytes answers -2.
    EXPECT_EQ(-1, Load("nowhere.png").answer);
    EXPECT_EQ(-2, Load("empty.png").answer);  // found but unreadable
}

// A file that memory ran short for opening (its path's resolving refused) is answered as memory
// that ran short, never as a file that is missing; with memory it is read.
TEST_F(BuiltinFileLoaderTest, AFileMemoryRanShortForOpeningIsNotTakenForMissing)
{
    if (!testsupport::FailNthAllocation::PathFilterWorks())
        GTEST_SKIP() << "no symbolizer to tell the allocations apart";
    SetSearchPath(Dir("a"));
    uint64_t n = 1;
    // Round n refuses the n-th allocation made inside OpenFile. The first round with nothing
    // refused has passed the last of them, so there the load has to succeed and the loop ends.
    for (;; ++n) {
        SCOPED_TRACE(n);
        Result got{};
        uint64_t refused = 0;
        {
            const testsupport::FailNthAllocation fail(n, false, testsupport::CountedThreads::Calling,
                                                      {"korvelin::OpenFile"});
            try {
                got = Load("Tex1.png");
            } catch (const std::bad_alloc&) {
                ADD_FAILURE() << "std::bad_alloc thrown through the file's opening";
            }
            // Read while fail still exists; the checks follow after its scope, when allocations
            // work normally again.
            refused = fail.Refused();
        }
        if (!refused) {
            EXPECT_EQ(0, got.answer);
            EXPECT_EQ("A-TEX1", got.content);
            break;
        }
        EXPECT_EQ(E_OUTOFMEMORY, got.answer);
        // Keeps the loop finite should a refusal happen in every round.
        if (n > 100)
            break;
    }
    // n is still 1 only if the first round refused nothing, and then no failure was tested at all.
    EXPECT_GT(n, 1u) << "the path";
}

TEST_F(BuiltinFileLoaderTest, SearchesSubfoldersOnlyWhenAsked)
{
    SetSearchPath(Dir("a") + ";" + Dir("b"));
    EXPECT_EQ(-1, Load("leaf.png").answer);
    SetSearchPath(Dir("a") + ";" + Dir("b"), 1);
    const Result leaf = Load("leaf.png");
    ASSERT_EQ(0, leaf.answer);
    EXPECT_EQ("LEAF", leaf.content);
    // The entry is in upper case as the search path is, the subfolders keep the case they have on
    // disk, and the file name is in upper case again.
    EXPECT_EQ(Upper(Dir("b")) + ">sub\\deep\\LEAF.PNG", leaf.location);

    // The location loads the same file again, now without searching.
    SetSearchPath(Dir("a") + ";" + Dir("b"));
    EXPECT_EQ("LEAF", Load(leaf.location.c_str()).content);
}

TEST_F(BuiltinFileLoaderTest, LocationPrefixPicksItsOwnSearchPathEntry)
{
    // The path of ab begins with the whole path of a, so a plain text search for a would stop
    // inside the wrong entry. file.png exists in a, ab and c, and its content tells which was
    // used. The last-entry case also has two backslashes after '>', which must not hide the file.
    struct Case {
        std::string searchPath;
        std::string name;
        std::string content;
    } cases[] = {
        // The folder named before '>' wins over an earlier entry holding the same name...
        {Dir("a") + ";" + Dir("c"), Dir("c") + ">file.png", "C-FILE"},
        // ...also when it first appears inside a longer entry,
        {Dir("ab") + ";" + Dir("a"), Dir("a") + ">file.png", "A-FILE"},
        // ...when it sits between two entries,
        {Dir("ab") + ";" + Dir("a") + ";" + Dir("c"), Dir("a") + ">file.png", "A-FILE"},
        // ...and when it is the last entry.
        {Dir("ab") + ";" + Dir("c"), Dir("c") + ">\\\\file.png", "C-FILE"},
        // A folder that is not an entry gets no preference: the entries are searched.
        {Dir("ab") + ";" + Dir("c"), Dir("a") + ">file.png", "AB-FILE"},
    };
    for (const Case& c : cases) {
        SetSearchPath(c.searchPath);
        EXPECT_EQ(c.content, Load(c.name.c_str()).content) << c.searchPath << " | " << c.name;
    }
}

TEST_F(BuiltinFileLoaderTest, ModelFolderAndDirectPathsComeLast)
{
    SetSearchPath(Dir("a"));
    paths.modelDir = UpperCaseCopy(Dir("model").c_str());
    // No textures folder exists in the tree. The location holds only MODEL.PNG, so the folder part
    // of the name was dropped for the model folder.
    const Result model = Load("textures\\MODEL.png");
    ASSERT_EQ(0, model.answer);
    EXPECT_EQ("MODEL", model.content);
    EXPECT_EQ(Upper(Dir("model")) + ">MODEL.PNG", model.location);

    const std::string absolute = Dir("elsewhere/abs.png");
    // The file lies outside both the search path and the model folder, so only its full path can
    // find it, and the location has no '>'.
    const Result direct = Load(absolute.c_str());
    ASSERT_EQ(0, direct.answer);
    EXPECT_EQ("ABS", direct.content);
    EXPECT_EQ(Upper(absolute), direct.location);

    // A '>' that names no entry reads as a folder separator.
    EXPECT_EQ("ABS", Load((Dir("elsewhere") + ">abs.png").c_str()).content);
}

TEST_F(BuiltinFileLoaderTest, RefusesNamesThatAreNotFiles)
{
    SetSearchPath(Dir("a"));
    // tex1.png exists in a, so the star alone causes this refusal. A blank name and a null name
    // get the same answer as a missing file.
    EXPECT_EQ(-1, Load("*tex1.png").answer);
    EXPECT_EQ(-1, Load(" ").answer);
    EXPECT_EQ(-1, Load(nullptr).answer);
}

// Through the registry: the engine's texture loader with a search path set on its slot.
class BuiltinLoaderInEngine : public EngineFixture {};

TEST_F(BuiltinLoaderInEngine, TextureSlotLoadsFromItsSearchPathAndStarNamesFallThrough)
{
    const fs::path dir = fs::temp_directory_path() / ("korvelin-slot-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "brick.png", std::ios::binary) << "BRICK";
    ASSERT_EQ(S_OK, Start());
    // The slot is part of g_pAllGlobals, so it is fetched after the engine has started.
    BuiltinLoaderSlot& slot = g_pAllGlobals->m_textureLoader;
    slot.paths.searchPath = UpperCaseCopy(dir.string().c_str());

    LoadRecord* record = nullptr;
    ASSERT_EQ(0, g_pAllGlobals->m_loaders.LoadCached(0, "Brick.PNG", &record));
    // Five bytes are the length of BRICK, without a closing NUL.
    EXPECT_EQ(5u, record->size);
    EXPECT_EQ(Upper(dir.string()) + ">BRICK.PNG", record->location);
    EXPECT_EQ(slot.handle, record->loader);
    // Records without a part are dropped with the registry.

    struct Star {
        // Takes only names that begin with a star and passes on the others. It leaves location and
        // word unwritten, and Free releases just the data, with the delete[] that matches new[]
        // here.
        static int Load(const LoadRequest* request, void** data, uint32_t* size, char**, void**)
        {
            if (request->name[0] != '*')
                return LOADER_NOT_MINE;
            *data = new unsigned char[1]{42};
            *size = 1;
            return LOADER_LOADED;
        }
        static void Free(void*, void* data, char*, void*, LoadedPart_*) { delete[] static_cast<unsigned char*>(data); }
    };
    const LoaderCallbacks callbacks = {Star::Load, Star::Free, nullptr, nullptr, nullptr, nullptr};
    Loader_* star = nullptr;
    ASSERT_EQ(S_OK, RegisterLoader(0, &callbacks, FALSE, &star));
    // The built-in loader refuses star names, so the record has to name the loader registered just
    // above.
    ASSERT_EQ(0, g_pAllGlobals->m_loaders.LoadCached(0, "*embedded", &record));
    EXPECT_EQ(star, record->loader);
    TVStop();
    fs::remove_all(dir);
}

}  // namespace
}  // namespace enginetest
