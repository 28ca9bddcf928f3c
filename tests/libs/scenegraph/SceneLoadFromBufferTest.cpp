// Loading from memory: the head test, the temporary file, and equality with the file load.
#include "SceneGraphTestUtil.h"

#include "TestData.h"

#include "libs/scenegraph/BindableNodes.h"
#include "libs/scenegraph/VRML97Parser.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>

using namespace CyberX3D;
namespace fs = std::filesystem;

namespace {

// Runs the test with $TMPDIR pointing at a fresh folder of its own.
class PrivateTemp {
public:
    // The old value is saved before TMPDIR changes. The process id in the folder name keeps test
    // programs that run side by side apart, and the removal clears what an earlier process with
    // the same id may have left.
    PrivateTemp()
    {
        const char* old = std::getenv("TMPDIR");
        // Copied into a string because a later setenv may invalidate the pointer from getenv. The
        // optional tells a variable that was unset from one that was set to nothing, so the
        // destructor can restore either state.
        mOld = old ? std::optional<std::string>(old) : std::nullopt;
        mFolder = fs::path(testing::TempDir()) / ("scenegraph-tmp-" + std::to_string(::getpid()));
        fs::remove_all(mFolder);
        fs::create_directories(mFolder);
        setenv("TMPDIR", mFolder.c_str(), 1);
    }
    // Runs on a failed ASSERT as well, since that returns from the test function, so the next test
    // finds the environment as it was.
    ~PrivateTemp()
    {
        if (mOld)
            setenv("TMPDIR", mOld->c_str(), 1);
        else
            unsetenv("TMPDIR");
        fs::remove_all(mFolder);
    }
    // Counts whatever lies in the folder, including files a test wrote there itself. A test that
    // uses this check keeps its own files elsewhere or removes them first.
    bool empty() const { return fs::is_empty(mFolder); }
    const fs::path& folder() const { return mFolder; }

private:
    std::optional<std::string> mOld;
    fs::path mFolder;
};

// Binary mode keeps line ends and byte count as they are on disk. A file that can't be opened
// gives an empty string.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every node of the walk with its DEF name, its parent's type and all its field values.
std::string dump(const SceneGraph& scene)
{
    std::string text;
    for (Node* node = scene.getNodes(); node; node = scene.nextNode(node)) {
        // The text holds names and types rather than addresses, so the dumps of two separately
        // loaded scenes can be compared. "-" stands where a node has no parent.
        text += std::string(node->getTypeName()) + " '" + node->getName() + "' under " +
                (node->getParentNode() ? node->getParentNode()->getTypeName() : "-") + "\n";
        for (int i = 0; i < node->getNFields(); ++i)
            text += "  " + node->getField(i)->getName() + " " + sgtest::describe(*node->getField(i)) + "\n";
    }
    // Routes come after all nodes and in the scene's order, so a different route order makes two
    // dumps differ too.
    for (const Route& route : scene.getRoutes())
        text += "ROUTE " + route.fromNode->getName() + "." + route.fromField + " " + route.toNode->getName() + "." +
                route.toField + "\n";
    return text;
}

// Three Shapes result from this text: the one written out in Floor, the Post with height 3 and the
// Post that keeps its default height of 2. It also has nested DEF names, two Viewpoints of which
// Start comes first, and two routes, which the tests count.
const char* kFixture = R"(#VRML V2.0 utf8
PROTO Post [ field SFFloat height 2 ] {
  Transform { scale 0.2 1 0.2 children Shape { geometry Cylinder { height IS height } } }
}
DEF Start Viewpoint { position 0 1.6 8 description "Entry" }
Viewpoint { description "Second" }
DEF Floor Transform {
  children [
    Shape {
      appearance Appearance { material DEF Stone Material { diffuseColor 0.6 0.6 0.5 } }
      geometry IndexedFaceSet {
        coord Coordinate { point [ -5 0 -5, 5 0 -5, 5 0 5, -5 0 5 ] }
        coordIndex [ 0 3 2 1 -1 ]
        texCoord TextureCoordinate { point [ 0 0, 1 0, 1 1, 0 1 ] }
      }
    }
    Post { height 3 }
    Transform { translation 4 0 0 children Post { } }
  ]
}
DEF Lamp PointLight { location 0 3 0 color 1 0.9 0.8 }
DEF Clock TimeSensor { loop TRUE }
DEF Dimmer ScalarInterpolator { key [ 0 1 ] keyValue [ 0 1 ] }
ROUTE Clock.fraction_changed TO Dimmer.set_fraction
ROUTE Dimmer.value_changed TO Lamp.set_intensity
)";

}  // namespace

// The same answers are expected from bytes in memory and from the head of a file; whatever can't
// be told, be it too short, foreign or absent, is Unknown rather than an error.
TEST(SceneLoadFromBuffer, TellsFormatsByTheirFirstBytes)
{
    // "#VRM" is one byte short of the mark and stays unknown, while "#VRML" is enough without a
    // version. The size is passed separately, so the test covers heads shorter than the mark.
    struct Case {
        std::string bytes;
        int format;
    } cases[] = {
        {"#VRM", kBufferFormatUnknown},          {"#VRML V2.0 utf8", kBufferFormatVRML},
        {"#VRML", kBufferFormatVRML},            {"<?xml version", kBufferFormatXML},
        {"GIF89a", kBufferFormatGIF},            {"\x89PNG\r\n", kBufferFormatPNG},
        {"hello world", kBufferFormatUnknown},   {"", kBufferFormatUnknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetBufferFormat(c.bytes.data(), c.bytes.size()), c.format) << c.bytes;
    // The size claims 100 bytes, so the null pointer has to be noticed before any byte is read.
    EXPECT_EQ(GetBufferFormat(nullptr, 100), kBufferFormatUnknown);

    PrivateTemp temp;
    const fs::path shortFile = temp.folder() / "short.wrl";
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before its head is read below. The same holds for the other files written this way.
    std::ofstream(shortFile) << "#VR";
    const fs::path vrmlFile = temp.folder() / "scene.wrl";
    std::ofstream(vrmlFile) << kFixture;
    EXPECT_EQ(GetFileHeadFormat(shortFile.c_str()), kBufferFormatUnknown);
    EXPECT_EQ(GetFileHeadFormat(vrmlFile.c_str()), kBufferFormatVRML);
    EXPECT_EQ(GetFileHeadFormat((temp.folder() / "missing.wrl").c_str()), kBufferFormatUnknown);
}

// Loads the same text once by path and once from memory and compares the dumps, then checks that
// good and broken buffers both leave the private folder empty.
TEST(SceneLoadFromBuffer, GivesWhatTheFileLoadGivesAndLeavesNoTemporaryFile)
{
    PrivateTemp temp;
    const fs::path file = temp.folder() / "fixture.wrl";
    std::ofstream(file) << kFixture;
    SceneGraph fromFile;
    ASSERT_TRUE(fromFile.load(file.c_str())) << fromFile.getParserResult().getMessage();
    // The fixture lies in the folder that temp.empty() looks at, so it has to go before the buffer
    // load or that check would fail on the test's own file.
    fs::remove(file);

    SceneGraph fromBuffer;
    const std::string text = kFixture;
    ASSERT_TRUE(LoadSceneFromBuffer(&fromBuffer, text.data(), text.size(), true, nullptr, nullptr));
    EXPECT_TRUE(temp.empty());
    // One comparison covers node order, DEF names, parents, field values and routes; the counts
    // after it rule out two scenes that agree because both are empty or incomplete.
    EXPECT_EQ(dump(fromBuffer), dump(fromFile));
    EXPECT_EQ(sgtest::countType(fromBuffer, NodeType::Shape), 3u);
    EXPECT_EQ(fromBuffer.getRoutes().size(), 2u);
    // The first viewpoint is bound.
    ASSERT_NE(fromBuffer.getViewpointNode(), nullptr);
    EXPECT_EQ(fromBuffer.getViewpointNode()->getName(), "Start");
    EXPECT_TRUE(fromBuffer.getViewpointNode()->isBound());

    // A failing parse removes its temporary file as well.
    const std::string broken = "#VRML V2.0 utf8\nGroup { children [ Box { } }\n";
    EXPECT_FALSE(LoadSceneFromBuffer(&fromBuffer, broken.data(), broken.size(), true, nullptr, nullptr));
    EXPECT_EQ(fromBuffer.getParserResult().lineNumber, 2);
    EXPECT_TRUE(temp.empty());
    // The parser is also called directly, without a scene around it, and has to clean up by
    // itself.
    VRML97Parser parser;
    EXPECT_FALSE(parser.LoadFromBuffer(broken.data(), broken.size(), nullptr, nullptr));
    EXPECT_TRUE(temp.empty());
}

// One parser goes through three loads in a row: an exception that reaches the caller, one that is
// turned into a failed result, and a normal load. The folder is checked after each.
TEST(SceneLoadFromBuffer, ALoadThatThrowsLeavesNoTemporaryFile)
{
    PrivateTemp temp;
    // The progress callback runs inside the load, as the reading of the copy and the parse do: what
    // it throws leaves the load the way memory running out while the copy is read back does.
    auto throwRuntime = [](int, void*) { throw std::runtime_error("stop"); };
    // Throwing bad_alloc from the callback imitates a failed allocation without using up memory.
    // Unlike the runtime_error, it must not reach the caller: the load returns false with the
    // reason OutOfMemory.
    auto throwMemory = [](int, void*) { throw std::bad_alloc(); };
    std::string text = "#VRML V2.0 utf8\n";
    for (int i = 0; i < 50; ++i)
        text += "Shape { geometry Box { size 1 2 3 } }\n";
    VRML97Parser parser;
    EXPECT_THROW(parser.LoadFromBuffer(text.data(), text.size(), throwRuntime, nullptr), std::runtime_error);
    EXPECT_TRUE(temp.empty());
    // A parse that runs out of memory is a failed load.
    EXPECT_FALSE(parser.LoadFromBuffer(text.data(), text.size(), throwMemory, nullptr));
    EXPECT_EQ(parser.getParserResult().reason, ParseReason::OutOfMemory);
    EXPECT_TRUE(temp.empty());
    // The parser loads again, and cleans up after itself again.
    ASSERT_TRUE(parser.LoadFromBuffer(text.data(), text.size(), nullptr, nullptr));
    // Exactly the 50 Shapes of this load: nodes read before the two interrupted parses stopped
    // must not be left over in the parser.
    EXPECT_EQ(parser.getParsedScene().nodes.size(), 50u);
    EXPECT_TRUE(temp.empty());
}

// A file or buffer over the parser's limit is refused before a byte of it is read or written: the
// file is sparse (no disk), and the buffer maps it (no memory until read).
TEST(SceneLoadFromBuffer, MoreThanTheLimitIsRefusedUnreadWithItsSize)
{
    // Settled before PrivateTemp changes TMPDIR and kept apart from its folder, so that large.wrl
    // does not count in temp.empty() at the end.
    const fs::path folder = fs::path(testing::TempDir()) / ("scenegraph-large-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    PrivateTemp temp;
    const fs::path file = folder / "large.wrl";
    // The file starts as valid VRML, so its size is the reason for the refusal and not its
    // content.
    std::ofstream(file) << "#VRML V2.0 utf8\nShape { geometry Box { } }\n";
    // One byte over the limit, the smallest size that has to be refused.
    const std::size_t size = VRML97Parser::kMaxFileSize + 1;
    fs::resize_file(file, size);

    SceneGraph fromFile;
    EXPECT_FALSE(fromFile.load(file.c_str()));
    EXPECT_EQ(fromFile.getParserResult().reason, ParseReason::FileTooLarge);
    // The arguments are the path as it was given and the size in bytes as decimal text.
    EXPECT_EQ(fromFile.getParserResult().reasonArguments,
              (std::vector<std::string>{file.string(), std::to_string(size)}));

    const int descriptor = ::open(file.c_str(), O_RDONLY);
    ASSERT_GE(descriptor, 0);
    // A mapping stays valid after its descriptor is closed, so the descriptor can go at once and
    // munmap alone ends the use of the bytes.
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor, 0);
    ::close(descriptor);
    ASSERT_NE(mapped, MAP_FAILED);
    SceneGraph fromBuffer;
    EXPECT_FALSE(LoadSceneFromBuffer(&fromBuffer, mapped, size, true, nullptr, nullptr));
    ::munmap(mapped, size);
    // The bytes name no file: whoever holds them names it.
    EXPECT_EQ(fromBuffer.getParserResult().reason, ParseReason::FileTooLarge);
    EXPECT_EQ(fromBuffer.getParserResult().reasonArguments, (std::vector<std::string>{"", std::to_string(size)}));
    // The refusal comes before the buffer is copied out, so no temporary file was left by it.
    EXPECT_TRUE(temp.empty());
    fs::remove_all(folder);
}

// Repeats the comparison of the two load paths on larger files, among them one with nested
// prototypes and one with routes.
TEST(SceneLoadFromBuffer, ThirdPartyFilesLoadAlikeFromBufferAndFile)
{
    const fs::path folder = testdata::shared("vrml97");
    KORVELIN_REQUIRE_SHARED(folder);
    PrivateTemp temp;
    for (const char* name : {"Wuson.wrl", "demo/castle/old/vrml_2/castle.wrl", "demo/prototypes/proto_nested.wrl",
                             "demo/vrml_2/camera_orient.wrl"}) {
        const fs::path path = folder / name;
        SceneGraph fromFile;
        ASSERT_TRUE(fromFile.load(path.c_str())) << name << ": " << fromFile.getParserResult().getMessage();
        const std::string text = readFile(path);
        SceneGraph fromBuffer;
        // Both scenes are new in each round, so nothing from the previous file can enter the
        // dumps.
        ASSERT_TRUE(ClearAndLoadSceneFromBuffer(&fromBuffer, text.data(), text.size(), true, nullptr, nullptr));
        EXPECT_EQ(dump(fromBuffer), dump(fromFile)) << name;
    }
    // Nothing empties the folder between the rounds, so one check at the end covers all four
    // buffer loads.
    EXPECT_TRUE(temp.empty());
}

// Each case starts from a scene with one Group, tries to load bad bytes, and expects the exact
// message while the Group stays in place.
TEST(SceneLoadFromBuffer, RejectsWhatIsNotVrml97)
{
    struct Case {
        std::string bytes;
        const char* message;
    } cases[] = {
        {"<?xml version=\"1.0\"?><X3D/>", "not a VRML file"},
        {"#VRM", "not a VRML file"},
        {"#VRML V1.0 ascii\nSeparator { }", "line 1: VRML 1.0 files are not supported (at '#VRML V1.0 ascii')"},
        {"#VRML V2.0 utf8\n\nUnknownThing 1", "line 3: unknown node type 'UnknownThing' (at 'UnknownThing')"},
    };
    SceneGraph scene;
    for (const Case& c : cases) {
        const std::string keep = "#VRML V2.0 utf8\nGroup { }";
        // Clears first, so each round begins with one node again; a plain load would add another
        // Group each time and the count below would grow.
        ASSERT_TRUE(ClearAndLoadSceneFromBuffer(&scene, keep.data(), keep.size(), true, nullptr, nullptr));
        EXPECT_FALSE(LoadSceneFromBuffer(&scene, c.bytes.data(), c.bytes.size(), true, nullptr, nullptr));
        EXPECT_FALSE(scene.isOK());
        EXPECT_EQ(scene.getParserResult().getMessage(), c.message);
        // What the graph held before stays.
        EXPECT_EQ(scene.getNNodes(), 1u);
    }
    EXPECT_FALSE(LoadSceneFromBuffer(&scene, nullptr, 10, true, nullptr, nullptr));
    // 16 is the full length of the header with its newline, so the buffer is in order and the null
    // scene is what makes the load fail.
    EXPECT_FALSE(LoadSceneFromBuffer(nullptr, "#VRML V2.0 utf8\n", 16, true, nullptr, nullptr));
    VRML97Parser parser;
    EXPECT_FALSE(parser.LoadFromBuffer(nullptr, 0, nullptr, nullptr));
}

// A plain load appends to what the graph holds, while the clearing variant drops it first; node
// counts and the bound Viewpoint show the difference.
TEST(SceneLoadFromBuffer, LoadingAddsAndClearingLoadsAfresh)
{
    const std::string first = "#VRML V2.0 utf8\nDEF A Viewpoint { }\nGroup { }";
    const std::string second = "#VRML V2.0 utf8\nDEF B Viewpoint { }\nShape { }\nShape { }";
    struct Progress {
        std::vector<int> lines;
    } progress;
    // Captures nothing so that it converts to a plain function pointer; the list it fills arrives
    // through the void pointer, which has to be the same Progress object that was passed to the
    // load.
    auto onLine = [](int line, void* data) { static_cast<Progress*>(data)->lines.push_back(line); };
    SceneGraph scene;
    ASSERT_TRUE(LoadSceneFromBuffer(&scene, first.data(), first.size(), true, onLine, &progress));
    ASSERT_TRUE(LoadSceneFromBuffer(&scene, second.data(), second.size(), false, nullptr, nullptr));
    // Two nodes from the first text and three from the second.
    EXPECT_EQ(scene.getNNodes(), 5u);
    // The first Viewpoint of the whole graph is bound again.
    EXPECT_EQ(scene.getViewpointNode()->getName(), "A");
    EXPECT_EQ(progress.lines, (std::vector<int>{3}));

    ASSERT_TRUE(ClearAndLoadSceneFromBuffer(&scene, second.data(), second.size(), true, nullptr, nullptr));
    // A is gone with the old graph, so B is now the first Viewpoint and gets bound.
    EXPECT_EQ(scene.getNNodes(), 3u);
    EXPECT_EQ(scene.getViewpointNode()->getName(), "B");
}
