// What a model load that cannot succeed tells its caller: a VRML file over the parser's limit is
// refused before a byte of it is read, memory that runs out for a file's bytes is said as such,
// a file read ahead that does not parse is parsed once, the memory of a parse that failed goes back
// to the system, and no temporary copy is left behind.
#include "EntryFixture.h"
#include "LargeArrays.h"
#include "engine/core/AllGlobals_.h"
#include "engine/core/BuiltinFileLoader.h"
#include "engine/core/MemoryHandBack.h"
#include "engine/import/ModelFileEntry.h"
#include "engine/import/VrmlImporter.h"
#include "libs/scenegraph/ParseReason.h"
#include "libs/scenegraph/VRML97Parser.h"
#include "platform/win32/kernel/TempFolder.h"
#include "support/FileClock.h"
#include "support/LargeVrmlFile.h"
#include "support/ResidentMemory.h"

#include <sys/inotify.h>
#include <poll.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

// The program's own CRC-32 checksums (the bytes' fingerprints among them) pass through here
// (linked with --wrap=crc32): those over a watched number of bytes are counted.
namespace {
std::atomic<uInt> g_watchedLength{0};
std::atomic<int> g_watchedChecksums{0};
}  // namespace

extern "C" uLong __real_crc32(uLong crc, const Bytef* bytes, uInt length);
extern "C" uLong __wrap_crc32(uLong crc, const Bytef* bytes, uInt length)
{
    if (length && length == g_watchedLength.load())
        ++g_watchedChecksums;
    return __real_crc32(crc, bytes, length);
}

namespace entrytest {
namespace {

using CyberX3D::ParseReason;
using testsupport::kResidentSizesTell;
using testsupport::ResidentBytes;

const char kTriangle[] =
    "#VRML V2.0 utf8\n"
    "Shape { geometry IndexedFaceSet { coord Coordinate { point [0 0 0, 1 0 0, 0 1 0] } coordIndex [0 1 2] } }\n";

// A folder of the test's own with a temporary folder inside it ($TMPDIR) for the copies a VRML
// load makes.
class ModelFileFailures : public EntryTest {
protected:
    ModelFileFailures() : temp("TMPDIR", (std::filesystem::create_directories(home.host("tmp")), home.host("tmp"))) {}

    bool TempEmpty() const { return std::filesystem::is_empty(home.host("tmp")); }

    // The reason of the last load on this thread, its first two arguments in args.
    int Reason(std::string args[2]) const
    {
        const char* arguments[2] = {};
        const int reason = GetLastModelLoadReason(arguments, 2, nullptr);
        for (int i = 0; i < 2; ++i)
            args[i] = arguments[i] ? arguments[i] : "";
        return reason;
    }

    TempFolder home;
    ScopedEnv temp;
};

// The copies made in a folder and deleted again: each parse of a VRML file copies it to the
// temporary folder first.
class TemporaryCopies {
public:
    explicit TemporaryCopies(const std::string& folder) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        EXPECT_GE(m_fd, 0);
        EXPECT_GE(inotify_add_watch(m_fd, folder.c_str(), IN_CREATE | IN_DELETE), 0);
    }
    ~TemporaryCopies() { close(m_fd); }
    TemporaryCopies(const TemporaryCopies&) = delete;
    TemporaryCopies& operator=(const TemporaryCopies&) = delete;

    int Made()
    {
        Read();
        return m_made;
    }
    // Waits (with a generous deadline) until `count` copies have gone, the last parse's among them.
    bool WaitUntilGone(int count)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (Read(); m_gone < count && std::chrono::steady_clock::now() < deadline; Read()) {
            pollfd wait{m_fd, POLLIN, 0};
            poll(&wait, 1, 100);
        }
        return m_gone >= count;
    }

private:
    void Read()
    {
        alignas(inotify_event) char buffer[4096];
        ssize_t got;
        while ((got = read(m_fd, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < got;) {
                inotify_event event;
                std::memcpy(&event, buffer + at, sizeof event);
                m_made += (event.mask & IN_CREATE) != 0;
                m_gone += (event.mask & IN_DELETE) != 0;
                at += ssize_t(sizeof event) + event.len;
            }
        }
    }

    int m_fd;
    int m_made = 0;
    int m_gone = 0;
};

TEST_F(ModelFileFailures, AVrmlFileOverTheParsersLimitIsRefusedUnreadWithItsNameAndSize)
{
    // 1200 MiB, sparse: the text of a valid file, then zeros.
    std::string text = kTriangle;
    text += "# the rest is empty\n";
    home.write("gross.wrl", text);
    const uint64_t size = uint64_t(1200) << 20;
    std::filesystem::resize_file(home.host("gross.wrl"), size);
    static_assert((uint64_t(1200) << 20) > CyberX3D::VRML97Parser::kMaxFileSize);
    const std::string name = home.win("gross.wrl");
    const LargeArrays fileSized(size_t(512) << 20, false);

    // Read ahead and loaded as the player opens the file it starts with.
    PrepareModelFile(name.c_str());
    Model_* model = reinterpret_cast<Model_*>(0x10);
    EXPECT_EQ(E_FAIL, LoadModel(name.c_str(), &model));
    EXPECT_EQ(nullptr, model);
    std::string args[2];
    EXPECT_EQ(static_cast<int>(ParseReason::FileTooLarge), Reason(args));
    EXPECT_EQ(name, args[0]);
    EXPECT_EQ("1258291200", args[1]);
    EXPECT_EQ("file '" + name + "' of 1258291200 bytes is larger than 1 GiB", GetLastModelLoadError(nullptr));
    // Neither the read-ahead nor the loader took memory for the file's bytes, and nothing was
    // copied to the temporary folder.
    EXPECT_EQ(0u, fileSized.Count());
    EXPECT_TRUE(TempEmpty());

    // A file within the limit beside it loads, and the failure is forgotten.
    home.write("klein.wrl", kTriangle);
    ASSERT_EQ(S_OK, LoadModel(home.win("klein.wrl").c_str(), &model));
    ASSERT_NE(nullptr, model);
    EXPECT_EQ(0, Reason(args));
    ReleaseModel(model);
    EXPECT_TRUE(TempEmpty());
}

TEST_F(ModelFileFailures, MemoryThatRunsOutForTheFilesBytesIsSaidToBeSo)
{
    // 2 MB of comments before the triangle.
    std::string text = "#VRML V2.0 utf8\n";
    while (text.size() < (size_t(2) << 20))
        text += "# " + std::string(77, '-') + "\n";
    text += std::string(kTriangle).substr(16);
    home.write("lang.wrl", text);
    const std::string name = home.win("lang.wrl");
    Model_* model = nullptr;
    {
        const LargeArrays refused(size_t(1) << 20, true);
        // The read-ahead gives up quietly, the load says why it failed.
        PrepareModelFile(name.c_str());
        EXPECT_EQ(E_OUTOFMEMORY, LoadModel(name.c_str(), &model));
        EXPECT_EQ(nullptr, model);
        EXPECT_GE(refused.Count(), 2u);
        std::string args[2];
        EXPECT_EQ(static_cast<int>(ParseReason::OutOfMemory), Reason(args));
        EXPECT_STREQ("out of memory", GetLastModelLoadError(nullptr));
    }
    // With memory the same load gives the model.
    ASSERT_EQ(S_OK, LoadModel(name.c_str(), &model));
    ASSERT_NE(nullptr, model);
    EXPECT_EQ(1u, model->m_partCount);
    ReleaseModel(model);
    EXPECT_TRUE(TempEmpty());
}

// A large VRML file that fails late in its parse, read ahead and loaded as the player opens the
// file it starts with: once the load has failed and the parse's scene graph is deleted, what the
// parse took is the system's again, not kept by the allocator for the process.
TEST_F(ModelFileFailures, TheMemoryOfALargeVrmlParseThatFailedGoesBackToTheSystem)
{
    // Shapes, then a box whose size lacks a number.
    const uint64_t size = kResidentSizesTell ? uint64_t(48) << 20 : uint64_t(4) << 20;
    testsupport::WriteLargeVrmlFile(home.host("spaet.wrl"), size, "Shape { geometry Box { size 1 1 } }\n");
    const std::string name = home.win("spaet.wrl");
    const uint64_t before = ResidentBytes();
    PrepareModelFile(name.c_str());
    Model_* model = nullptr;
    EXPECT_EQ(E_FAIL, LoadModel(name.c_str(), &model));
    EXPECT_EQ(nullptr, model);
    std::string args[2];
    EXPECT_EQ(static_cast<int>(ParseReason::ExpectedNumber), Reason(args));
    WaitForVrmlSceneDeletions();
    WaitForFreedMemoryHandBacks();
    const uint64_t after = ResidentBytes();
    std::printf("[ resident ] %llu MiB before, %llu MiB after a failed parse of %llu MiB\n",
                static_cast<unsigned long long>(before >> 20), static_cast<unsigned long long>(after >> 20),
                static_cast<unsigned long long>(size >> 20));
    if (kResidentSizesTell) {
        EXPECT_LT(after, before + size / 4);
    }
    EXPECT_TRUE(TempEmpty());
}

// Checksums taken over a whole file of `length` bytes while it lives.
class WholeFileChecksums {
public:
    explicit WholeFileChecksums(size_t length)
    {
        g_watchedChecksums = 0;
        g_watchedLength = static_cast<uInt>(length);
    }
    ~WholeFileChecksums() { g_watchedLength = 0; }
    WholeFileChecksums(const WholeFileChecksums&) = delete;
    WholeFileChecksums& operator=(const WholeFileChecksums&) = delete;

    int Taken() { return g_watchedChecksums.exchange(0); }
};

// A VRML file read ahead that does not parse, then loaded: where the file had settled before both
// reads and stands as it was, the load takes the refusal by the file its bytes came from, and the
// refused bytes are checksummed once (by the read-ahead, for its fingerprint), not again for the
// load. A file changed in the seconds before is told by both reads' fingerprints, and one changed
// after the read-ahead (to the same size) is parsed again.
TEST_F(ModelFileFailures, ARefusalReadAheadIsTakenWithOneChecksumOfTheFile)
{
    std::string text = "#VRML V2.0 utf8\n";
    while (text.size() < 50000)
        text += "# " + std::string(77, '-') + "\n";
    const std::string refused = text + "Shape {\n  geometry Box { size 1 1 }\n}\n";
    home.write("kaputt.wrl", refused);
    const std::string name = home.win("kaputt.wrl");
    TemporaryCopies copies(home.host("tmp"));
    WholeFileChecksums checksums(refused.size());
    FilesThatMadeNothing& files = g_pAllGlobals->m_modelLoader.paths.madeNothing;
    const auto expectRefused = [&](ParseReason reason, int copiesMade, int checksumsTaken) {
        PrepareModelFile(name.c_str());
        Model_* model = nullptr;
        EXPECT_EQ(E_FAIL, LoadModel(name.c_str(), &model));
        std::string args[2];
        EXPECT_EQ(static_cast<int>(reason), Reason(args));
        EXPECT_EQ(copiesMade, copies.Made()) << "parses so far";
        EXPECT_EQ(checksumsTaken, checksums.Taken());
    };

    // Written just now: its times could hide a change.
    expectRefused(ParseReason::ExpectedNumber, 1, 2);
    // Settled (as files stand when they are opened, but for the test's clock).
    files.SetSettleTime(0);
    expectRefused(ParseReason::ExpectedNumber, 2, 1);
    // Changed to the same size after the read-ahead: the load parses what it read.
    testsupport::WaitForTheFileClockToPass(home.host(), home.host("kaputt.wrl"));
    PrepareModelFile(name.c_str());
    ASSERT_TRUE(copies.WaitUntilGone(3));
    std::string undefined = text + "Transform { children [ USE Haus ] }\n";
    undefined.resize(refused.size(), '\n');
    home.write("kaputt.wrl", undefined);
    Model_* model = nullptr;
    EXPECT_EQ(E_FAIL, LoadModel(name.c_str(), &model));
    std::string args[2];
    EXPECT_EQ(static_cast<int>(ParseReason::UseOfUndefinedNode), Reason(args));
    EXPECT_EQ(4, copies.Made());
    files.SetSettleTime(FilesThatMadeNothing::kSettledNanoseconds);
    EXPECT_TRUE(TempEmpty());
}

// The player reads the file it starts with ahead while the engine starts, and loads it then: a file
// that does not parse is copied and parsed once, its refusal taken by the load of the same bytes.
// Bytes changed after the read-ahead are parsed again for the load.
TEST_F(ModelFileFailures, AVrmlFileThatDoesNotParseIsParsedOnceWhenReadAhead)
{
    home.write("kaputt.wrl", "#VRML V2.0 utf8\n# a comment\nShape {\n  geometry Box { size 1 1 }\n}\n");
    const std::string name = home.win("kaputt.wrl");
    TemporaryCopies copies(home.host("tmp"));
    auto expectRefused = [&](ParseReason reason, const char* text, int line) {
        Model_* model = reinterpret_cast<Model_*>(0x10);
        EXPECT_EQ(E_FAIL, LoadModel(name.c_str(), &model));
        EXPECT_EQ(nullptr, model);
        std::string args[2];
        EXPECT_EQ(static_cast<int>(reason), Reason(args));
        int at = 0;
        EXPECT_EQ(text, std::string(GetLastModelLoadError(&at)));
        EXPECT_EQ(line, at);
    };

    PrepareModelFile(name.c_str());
    expectRefused(ParseReason::ExpectedNumber, "expected a number ('}')", 4);
    EXPECT_EQ(1, copies.Made());
    // The refusal went with the load that took it: a load without read-ahead parses for itself.
    expectRefused(ParseReason::ExpectedNumber, "expected a number ('}')", 4);
    EXPECT_EQ(2, copies.Made());

    // Changed once the read-ahead has parsed it: another refusal, and then a file that loads.
    PrepareModelFile(name.c_str());
    ASSERT_TRUE(copies.WaitUntilGone(3));
    home.write("kaputt.wrl", "#VRML V2.0 utf8\n\nTransform { children [ USE Haus ] }\n");
    expectRefused(ParseReason::UseOfUndefinedNode, "USE of undefined node 'Haus' ('Haus')", 3);
    EXPECT_EQ(4, copies.Made());
    PrepareModelFile(name.c_str());
    ASSERT_TRUE(copies.WaitUntilGone(5));
    home.write("kaputt.wrl", kTriangle);
    Model_* model = nullptr;
    ASSERT_EQ(S_OK, LoadModel(name.c_str(), &model));
    ASSERT_NE(nullptr, model);
    EXPECT_EQ(6, copies.Made());
    ReleaseModel(model);
    EXPECT_TRUE(TempEmpty());
}

}  // namespace
}  // namespace entrytest
