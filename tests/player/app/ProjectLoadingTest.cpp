// Opening files in the player control: a model file becomes one object, a project file replaces
// the scene with its records, and anything else leaves the scene as it was.
#include "PlayerTestSupport.h"

#include "TestData.h"
#include "TrimCalls.h"
#include "engine/core/MemoryHandBack.h"
#include "engine/import/Chunk3DSBuilder.h"
#include "engine/import/ModelFileEntry.h"
#include "engine/import/ModelFileReason.h"
#include "engine/import/VrmlImporter.h"
#include "framework/core/NumberFormatting.h"
#include "libs/scenegraph/NodeTypes.h"
#include "libs/scenegraph/ParseReason.h"
#include "player/app/CInternetControl3D.h"
#include "player/app/FileMessages.h"
#include "player/viewer/ViewerScene.h"
#include "resources/resource.h"
#include "support/FailingNew.h"
#include "support/LargeVrmlFile.h"
#include "support/ResidentMemory.h"
#include "win32/kernel/PathResolve.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

using namespace playertest;

namespace {

// The argument numbers a message pattern names (%1 ... %9).
std::set<int> Placeholders(const std::string& pattern)
{
    std::set<int> numbers;
    for (size_t i = 0; i + 1 < pattern.size(); ++i)
        if (pattern[i] == '%' && pattern[i + 1] >= '1' && pattern[i + 1] <= '9')
            numbers.insert(pattern[i + 1] - '0');
    return numbers;
}

// The bytes compressed as a gzip file.
std::string Gzip(const std::string& bytes)
{
    z_stream z = {};
    EXPECT_EQ(Z_OK, deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, MAX_WBITS + 16, 8, Z_DEFAULT_STRATEGY));
    std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(Z_STREAM_END, deflate(&z, Z_FINISH));
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// "Nr." and the no-break space that binds it to its number.
#define NR "Nr.\xA0"

// A count as the user's separators write it.
std::string CountText(uint64_t value)
{
    CString text;
    FormatLocaleCount(value, text);
    return text.GetString();
}

// Where a text names a word on its own (not as the start of a longer one), npos when nowhere.
size_t FindWord(const std::string& text, const std::string& word)
{
    const auto letter = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; };
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const size_t end = at + word.size();
        if ((at == 0 || !letter(text[at - 1])) && (end == text.size() || !letter(text[end])))
            return at;
    }
    return std::string::npos;
}

class ProjectLoading : public ControlTest {
protected:
    // A project with one box, two viewpoints, a start view, light settings, a light and three
    // floors whose object entry marks the box as a roof.
    ProjectContent Project()
    {
        ProjectContent content;
        content.objects.push_back(Box(0, 0, 0, 4, 2, 3));
        content.lights.push_back(Light());
        content.startView.eye[1] = -10;
        content.startView.eye[2] = 1.5f;
        content.startView.lookAt[2] = 1.5f;
        content.startView.up[2] = 1;
        content.startView.viewAngle = 1;
        content.startView.present = 1;
        content.viewpoints = {Viewpoint("Eingang", 8, 0, 2), Viewpoint("Garten", 0, 8, 2)};
        content.lightSettings.categoryLevel = 2;
        content.lightSettings.setting3 = 1;
        content.floorTables.floors = {{"EG", 1}, {"OG", 1}, {"DG", 2}};
        content.floorTables.buildingNames = {"Haus", "Anbau"};
        content.floorTables.objectFloors = {{R3E_FLOOR_KIND_ROOF, 0, 3, 0}};
        content.environment = true;
        return content;
    }

    // Marks the current scene, to tell it from a fresh one (which may take its place in memory).
    void MarkScene()
    {
        if (ViewerScene* scene = control->GetCurrentScene())
            scene->currentViewpoint = kMarkedViewpoint;
    }
    bool Marked()
    {
        const ViewerScene* scene = control->GetCurrentScene();
        return scene && scene->currentViewpoint == kMarkedViewpoint;
    }

    static constexpr int32_t kMarkedViewpoint = 0x5CE0E;
};

}  // namespace

TEST_F(ProjectLoading, ModelFileBecomesOneObjectThatTheCameraFits)
{
    const auto path = testdata::shared("3ds/fels.3ds");
    KORVELIN_REQUIRE_SHARED(path);
    MarkScene();
    control->LoadProject(korvelin::WindowsPathOf(path.string()).c_str());
    ViewerScene& scene = Scene();
    EXPECT_FALSE(Marked()) << "a fresh scene";
    ASSERT_EQ(1u, scene.objects.size());
    EXPECT_EQ(nullptr, scene.startView);
    // Fitted: the eye looks at the model's centre from outside its box.
    D3DXVECTOR3 eye, target;
    control->GetCamera(&eye, &target, nullptr);
    const BoundingBox box = control->VisibleBox(false);
    D3DXVECTOR3 centre;
    BoundingBox::Centre(box, &centre);
    const D3DXVECTOR3 distance = eye - centre;
    EXPECT_GT(D3DXVec3Length(&distance), BoundingBox::GetDiagonal(box) / 2);
}

TEST_F(ProjectLoading, ProjectReplacesTheSceneWithItsRecords)
{
    ASSERT_TRUE(WriteProject(home.host("haus.qrb"), Project()));
    control->LoadProject(home.win("haus.qrb").c_str());
    ViewerScene& scene = Scene();
    ASSERT_EQ(1u, scene.objects.size());
    ASSERT_EQ(1u, scene.lights.size());
    EXPECT_EQ(0, scene.standardLight);
    ASSERT_NE(nullptr, scene.viewpoints);
    EXPECT_EQ("Garten", (*scene.viewpoints)[1].name);
    ASSERT_NE(nullptr, scene.lightSettings);
    EXPECT_EQ(2u, scene.lightSettings->categoryLevel);
    ASSERT_NE(nullptr, scene.environment);
    ASSERT_NE(nullptr, scene.floorTables);
    EXPECT_EQ(3u, scene.floorTables->floors.size());
    // At the start view, all floors, roofs shown.
    D3DXVECTOR3 eye;
    control->GetCamera(&eye, nullptr, nullptr);
    EXPECT_NEAR(-10.0f, eye.y, 1e-4f);
    EXPECT_EQ(-1, scene.currentViewpoint);
    EXPECT_EQ(0, scene.floorMode);
    EXPECT_EQ(0, scene.roofsHidden);
    EXPECT_EQ(0, scene.shadows);
    EXPECT_EQ(1u, control->GetVisibleObjects().size());

    // Hiding roofs hides the box, which is the roof.
    control->ExecuteCommand(ID_ROOFS);
    EXPECT_TRUE(control->GetVisibleObjects().empty());
    // A second load starts again from a fresh scene.
    control->LoadProject(home.win("haus.qrb").c_str());
    EXPECT_EQ(0, Scene().roofsHidden);
    EXPECT_EQ(1u, control->GetVisibleObjects().size());
}

TEST_F(ProjectLoading, FilesThatCannotBeOpenedKeepTheSceneAndSayWhy)
{
    Object_* box = Box(-1, -1, -1, 1, 1, 1);
    control->AddObjects(&box, 1, nullptr);
    ViewerScene* scene = control->GetCurrentScene();
    D3DXVECTOR3 eye;
    control->GetCamera(&eye, nullptr, nullptr);

    const GUID foreign = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    ASSERT_TRUE(WriteProject(home.host("fremd.qrb"), Project(), &foreign));
    home.write("kaputt.qrb", "QRB but nothing a reader would take");
    home.write("leer.qrb", "");
    home.write("Ordner.qrb/inhalt.txt", "a folder named like a project");
    home.write("kaputt.wrl", "#VRML V2.0 utf8\nTransform {\n  children [\n    Shape { geometry Box { size 1 } }\n");
    // Valid files whose shapes the player does not draw.
    home.write("formen.wrl", "#VRML V2.0 utf8\nShape { geometry Box { } }\nShape { geometry Sphere { } }\n"
                             "Transform { children [ Shape { geometry Cone { } } Shape { geometry Cylinder { } } ] }\n");
    home.write("andere.wrl", "#VRML V2.0 utf8\nShape { geometry Text { string \"Haus\" } }\n"
                             "Shape { geometry PointSet { coord Coordinate { point [ 0 0 0 ] } } }\n"
                             "Inline { url \"haus.wrl\" }\n");
    struct Case {
        const char* name;
        const char* reason;  // a piece of the second line of the message
    };
    const Case cases[] = {
        {"fremd.qrb", "weder ein Modell noch ein Projekt"},
        {"kaputt.qrb", "weder ein Modell noch ein Projekt"},
        {"leer.qrb", "Die Datei ist leer."},
        {"Ordner.qrb", "Das ist ein Ordner"},
        {"fehlt.qrb", "nicht gefunden"},
        {"kaputt.wrl", "Fehler in der VRML-Datei, Zeile 4: "},
        {"formen.wrl", "\x93 enth\xE4lt nichts, was der Player zeigen kann.\n\nAus VRML-Dateien zeigt er nur Fl\xE4" "chen"},
        {"andere.wrl", "\x93 enth\xE4lt nichts, was der Player zeigen kann.\n\nAus VRML-Dateien zeigt er nur Fl\xE4" "chen"},
    };
    for (const Case& c : cases) {
        MessageBoxCapture boxes;
        control->LoadProject(home.win(c.name).c_str());
        EXPECT_EQ(scene, control->GetCurrentScene()) << c.name;
        ASSERT_EQ(1u, Scene().objects.size()) << c.name;
        EXPECT_EQ(box, Scene().objects[0]) << c.name;
        D3DXVECTOR3 after;
        control->GetCamera(&after, nullptr, nullptr);
        EXPECT_EQ(eye, after) << c.name;
        // One box, which names the file as the user knows it and says why.
        ASSERT_EQ(1u, boxes.texts.size()) << c.name;
        const std::string& text = boxes.texts[0];
        EXPECT_NE(std::string::npos, text.find("\x84" + home.host(c.name) + "\x93")) << text;
        EXPECT_NE(std::string::npos, text.find(c.reason)) << text;
    }
}

namespace {

// The test below in a run of this program of its own: the address space it limits is the whole
// process's, and the allocator must answer a refused allocation with null (the address sanitizer
// otherwise ends the program at one). The run's status: 0 when the test passed there.
constexpr char kLimitedRunVariable[] = "KORVELIN_TEST_LIMITED_ADDRESS_SPACE";

int RunWithLimitedAddressSpace(const char* test)
{
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = std::string("--gtest_filter=") + test;
    char* argv[] = {const_cast<char*>(self.c_str()), filter.data(), nullptr};
    const char* options = std::getenv("ASAN_OPTIONS");
    ScopedEnv sanitizer("ASAN_OPTIONS", std::string(options ? options : "") + ":allocator_may_return_null=1");
    ScopedEnv marker(kLimitedRunVariable, "1");
    pid_t pid = 0;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

// Model files too large, read ahead as the player reads the file it starts with, under an address
// space with room for a few hundred megabytes: a VRML file over the parser's limit is refused
// unread with its size (a read would have run out of memory), one within the limit runs out of
// memory and is said to be a model too large for memory, not a project. No temporary copy stays.
// A model read whole whose object memory ran short for keeps the scene and says that memory ran
// short, not that the file is neither a model nor a project.
TEST_F(ProjectLoading, AModelWhoseObjectMemoryRanShortForIsSaidToBeSo)
{
    if (!testsupport::FailNthAllocation::PathFilterWorks())
        GTEST_SKIP() << "no symbolizer to tell the allocations apart";
    const auto path = testdata::shared("3ds/fels.3ds");
    KORVELIN_REQUIRE_SHARED(path);
    MarkScene();
    MessageBoxCapture boxes;
    uint64_t refused = 0;
    {
        const testsupport::FailNthAllocation fail(1, false, testsupport::CountedThreads::Calling, {"Object_::Object_"});
        control->LoadProject(korvelin::WindowsPathOf(path.string()).c_str());
        refused = fail.Refused();
    }
    ASSERT_EQ(1u, refused);
    EXPECT_TRUE(Marked()) << "the scene stays";
    CString tooLarge;
    tooLarge.LoadString(IDS_FILE_MODEL_TOO_LARGE);
    ASSERT_EQ(1u, boxes.texts.size());
    EXPECT_NE(std::string::npos, boxes.texts[0].find(tooLarge.GetString())) << boxes.texts[0];
}

TEST_F(ProjectLoading, AModelFileTooLargeForMemoryIsSaidToBeSo)
{
    if (!std::getenv(kLimitedRunVariable)) {
        EXPECT_EQ(0, RunWithLimitedAddressSpace("ProjectLoading.AModelFileTooLargeForMemoryIsSaidToBeSo"));
        return;
    }
    std::filesystem::create_directories(home.host("tmp"));
    ScopedEnv temp("TMPDIR", home.host("tmp"));
    // Valid VRML files of 1200 MiB and 1 GiB, sparse: their text, then zeros.
    for (const char* name : {"riesig.wrl", "gross.wrl"})
        home.write(name, "#VRML V2.0 utf8\nShape { geometry Box { size 1 1 1 } }\n");
    std::filesystem::resize_file(home.host("riesig.wrl"), std::uintmax_t(1200) << 20);
    std::filesystem::resize_file(home.host("gross.wrl"), std::uintmax_t(1) << 30);
    // Room for a few hundred megabytes more than the process has mapped now.
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    ASSERT_GT(pages, 0);
    rlimit before{};
    ASSERT_EQ(0, getrlimit(RLIMIT_AS, &before));
    rlimit limited = before;
    limited.rlim_cur = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(384) << 20);
    ASSERT_EQ(0, setrlimit(RLIMIT_AS, &limited));

    ViewerScene* scene = control->GetCurrentScene();
    std::vector<std::string> texts;
    for (const char* name : {"riesig.wrl", "gross.wrl"}) {
        MessageBoxCapture boxes;
        PrepareModelFile(home.win(name).c_str());
        control->LoadProject(home.win(name).c_str());
        EXPECT_EQ(scene, control->GetCurrentScene()) << name;
        EXPECT_TRUE(std::filesystem::is_empty(home.host("tmp"))) << name;
        texts.insert(texts.end(), boxes.texts.begin(), boxes.texts.end());
    }
    setrlimit(RLIMIT_AS, &before);
    ASSERT_EQ(2u, texts.size());
    CString size;
    FormatLocaleDecimal(1.17, 2, size);
    CString overLimit;
    overLimit.FormatMessage(IDS_FILE_VRML_OVER_LIMIT, (size + " GiB").GetString());
    EXPECT_EQ("Die Datei \x84" + home.host("riesig.wrl") + "\x93 konnte nicht ge\xF6" "ffnet werden.\n\n" +
                  overLimit.GetString(),
              texts[0]);
    CString tooLarge;
    tooLarge.LoadString(IDS_FILE_MODEL_TOO_LARGE);
    EXPECT_EQ("Die Datei \x84" + home.host("gross.wrl") + "\x93 konnte nicht ge\xF6" "ffnet werden.\n\n" +
                  tooLarge.GetString(),
              texts[1]);
    EXPECT_EQ(std::string::npos, texts[1].find("Projekt")) << texts[1];
    // What the fixture and the program would do at their end does not concern this run; only the
    // home folder goes.
    std::error_code error;
    std::filesystem::remove_all(home.host(), error);
    std::fflush(nullptr);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
}

// What a load lets go of (a failed load, the scene a load replaced, and the scene the load before
// replaced, whose model the engine's cache of released parts keeps until the next part is
// released) goes back to the system only where those files were large: a small load's is not worth
// walking every heap. The walk holds each heap's lock, so it runs neither on the loading thread
// nor below that thread's priority.
TEST_F(ProjectLoading, OnlyLargeLoadsLetGoOfHandTheirMemoryBackOffTheLoadingThread)
{
    const uint64_t large = kLoadWorthHandingBack + (uint64_t(64) << 10);
    testsupport::WriteLargeVrmlFile(home.host("kaputt.wrl"), large, "Shape { geometry Box { size 1 1 } }\n");
    testsupport::WriteLargeVrmlFile(home.host("gross.wrl"), large, "");
    const std::string triangle = "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coord Coordinate { point [0 0 0, "
                                 "1 0 0, 0 1 0] } coordIndex [0 1 2] } }\n";
    home.write("klein.wrl", triangle);
    home.write("winzig.wrl", triangle);
    home.write("defekt.wrl", "#VRML V2.0 utf8\nShape { geometry Box { size 1 1 } }\n");
    const pid_t loading = gettid();
    const int nice = getpriority(PRIO_PROCESS, 0);
    const auto load = [&](const char* name) {
        MessageBoxCapture boxes;
        control->LoadProject(home.win(name).c_str());
        WaitForVrmlSceneDeletions();
        WaitForFreedMemoryHandBacks();
        const std::vector<TrimCall> calls = TrimCalls();
        ForgetTrimCalls();
        for (const TrimCall& call : calls) {
            EXPECT_NE(loading, call.thread) << name;
            EXPECT_EQ(nice, call.nice) << name;
        }
        return calls.size();
    };
    ForgetTrimCalls();
    EXPECT_EQ(0u, load("klein.wrl"));
    EXPECT_EQ(0u, load("winzig.wrl")) << "a small scene replaced";
    EXPECT_EQ(0u, load("defekt.wrl")) << "a small load that failed";
    EXPECT_GE(load("kaputt.wrl"), 1u) << "a large load that failed";
    EXPECT_GE(load("gross.wrl"), 1u) << "the scene graph of a large file";
    EXPECT_GE(load("klein.wrl"), 1u) << "a large scene replaced";
    EXPECT_GE(load("winzig.wrl"), 1u) << "the large model let go of by the cache";
    EXPECT_EQ(0u, load("klein.wrl")) << "small scenes replaced";
}

// A large VRML file that fails late in its parse, and a large model replaced by small ones: what the
// failed parse took, and the large model once the player and the engine's cache of released models
// have let go of it, go back to the system, not only to the allocator.
TEST_F(ProjectLoading, TheMemoryOfAFailedOrReplacedLoadGoesBackToTheSystem)
{
    using testsupport::kResidentSizesTell;
    using testsupport::ResidentBytes;
    const uint64_t size = kResidentSizesTell ? uint64_t(8) << 20 : uint64_t(256) << 10;
    testsupport::WriteLargeVrmlFile(home.host("kaputt.wrl"), size, "Shape { geometry Box { size 1 1 } }\n");
    testsupport::WriteLargeVrmlFile(home.host("gross.wrl"), size, "");
    for (const char* name : {"klein.wrl", "winzig.wrl"})
        home.write(name, "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coord Coordinate { point [0 0 0, "
                         "1 0 0, 0 1 0] } coordIndex [0 1 2] } }\n");

    const uint64_t before = ResidentBytes();
    {
        MessageBoxCapture boxes;
        control->LoadProject(home.win("kaputt.wrl").c_str());
        EXPECT_EQ(1u, boxes.texts.size());
    }
    WaitForVrmlSceneDeletions();
    WaitForFreedMemoryHandBacks();
    const uint64_t failed = ResidentBytes();
    control->LoadProject(home.win("gross.wrl").c_str());
    ASSERT_EQ(1u, Scene().objects.size());
    WaitForVrmlSceneDeletions();
    WaitForFreedMemoryHandBacks();
    const uint64_t loaded = ResidentBytes();
    // The large model waits in the cache of released models until the next one comes.
    for (const char* name : {"klein.wrl", "winzig.wrl"}) {
        control->LoadProject(home.win(name).c_str());
        ASSERT_EQ(1u, Scene().objects.size()) << name;
    }
    WaitForFreedMemoryHandBacks();
    const uint64_t replaced = ResidentBytes();
    std::printf("[ resident ] %llu MiB before, %llu MiB after the failed parse, %llu MiB with the large model, "
                "%llu MiB once it is replaced\n",
                static_cast<unsigned long long>(before >> 20), static_cast<unsigned long long>(failed >> 20),
                static_cast<unsigned long long>(loaded >> 20), static_cast<unsigned long long>(replaced >> 20));
    if (kResidentSizesTell) {
        EXPECT_LT(failed, before + size / 2);
        ASSERT_GT(loaded, before + size);
        EXPECT_LT(replaced, before + (loaded - before) / 4);
    }
}

TEST_F(ProjectLoading, AProjectReadOnlyInPartLoadsAndSaysSoOnce)
{
    ASSERT_TRUE(WriteProject(home.host("haus.qrb"), Project()));
    const std::string whole = home.read("haus.qrb");
    // Without its end chunk and digest the project is whole but cut: it loads, with a warning.
    home.write("abgeschnitten.qrb", whole.substr(0, whole.size() - 84));
    {
        MessageBoxCapture boxes;
        control->LoadProject(home.win("haus.qrb").c_str());
        EXPECT_TRUE(boxes.texts.empty());
    }
    MessageBoxCapture boxes;
    MarkScene();
    control->LoadProject(home.win("abgeschnitten.qrb").c_str());
    EXPECT_FALSE(Marked()) << "a fresh scene";
    EXPECT_EQ(1u, Scene().objects.size());
    ASSERT_EQ(1u, boxes.texts.size());
    EXPECT_NE(std::string::npos, boxes.texts[0].find("\x84" + home.host("abgeschnitten.qrb") + "\x93 ist besch\xE4" "digt"))
        << boxes.texts[0];
}

TEST_F(ProjectLoading, AVrmlFileThatDoesNotParseIsExplainedInTheInterfacesLanguage)
{
    // A list that meets the end of its node: the line of its last value, at the closing brace.
    home.write("punkte.wrl", "#VRML V2.0 utf8\nShape {\n  geometry IndexedFaceSet {\n    coord Coordinate {\n"
                             "      point [\n        0 0 0,\n        1 0 0,\n        1 1 0,\n        0 1 0,\n"
                             "        0 0 1\n    }\n  }\n}\n");
    home.write("extern.wrl", "#VRML V2.0 utf8\nEXTERNPROTO EditableTransform [\n  exposedField MFNode children\n"
                             "] \"bibliothek.wrl#EditableTransform\"\nEditableTransform {\n  rotation 0 1 0 1.57\n}\n");
    // The file's own words are UTF-8, the message's code page 1252.
    home.write("tuer.wrl", "#VRML V2.0 utf8\nTransform { children USE T\xC3\xBCr }\n");
    home.write("lang.wrl", "#VRML V2.0 utf8\n" + std::string(12344, '\n') + "Transform { children USE Nirgends }\n");
    home.write("v3.wrl", "#VRML V3.0 utf8\nShape { }\n");
    // A file of 16,000 lines cut off after a whole line: it ends early, at its last line.
    std::string cut = "#VRML V2.0 utf8\nTransform { children [\n";
    for (int line = 3; line <= 16000; ++line)
        cut += "  Shape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1 0 0, 0 1 0 ] } } }\n";
    home.write("abgeschnitten.wrl", cut);
    GermanSeparators german;
    struct Case {
        const char* name;
        const char* reason;  // the second line of the message
    };
    const Case cases[] = {
        {"punkte.wrl", "Fehler in der VRML-Datei, Zeile 10: \x84]\x93 erwartet (bei \x84}\x93)."},
        {"extern.wrl", "Fehler in der VRML-Datei, Zeile 6: EXTERNPROTO EditableTransform deklariert kein Feld "
                       "\x84rotation\x93 (bei \x84rotation\x93)."},
        {"tuer.wrl", "Fehler in der VRML-Datei, Zeile 2: USE eines nicht definierten Knotens \x84T\xFCr\x93 "
                          "(bei \x84T\xFCr\x93)."},
        // A line past the thousands with the user's separator, as the numbers of every message.
        {"lang.wrl", "Fehler in der VRML-Datei, Zeile 12.346: USE eines nicht definierten Knotens \x84Nirgends\x93 "
                     "(bei \x84Nirgends\x93)."},
        {"abgeschnitten.wrl", "Fehler in der VRML-Datei, Zeile 16.000: die Datei endet vorzeitig."},
        // A reason whose own text had a colon after the message's colon.
        {"v3.wrl", "Fehler in der VRML-Datei, Zeile 1: die erste Zeile einer VRML-97-Datei muss "
                   "\x84#VRML V2.0 utf8\x93 lauten (bei \x84#VRML V3.0 utf8\x93)."},
    };
    // Loaded, and read ahead as the player reads the file it starts with: the load then takes the
    // read-ahead's refusal, which must say the same.
    for (const bool readAhead : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(readAhead ? "read ahead" : "loaded");
            MessageBoxCapture boxes;
            if (readAhead)
                PrepareModelFile(home.win(c.name).c_str());
            control->LoadProject(home.win(c.name).c_str());
            ASSERT_EQ(1u, boxes.texts.size()) << c.name;
            EXPECT_EQ("Die Datei \x84" + home.host(c.name) + "\x93 konnte nicht ge\xF6" "ffnet werden.\n\n" + c.reason,
                      boxes.texts[0]);
        }
    }
}

TEST_F(ProjectLoading, EveryReasonOfTheModelReadersHasItsOwnTextWithItsArguments)
{
    using CyberX3D::ParseReason;
    const std::vector<std::string> arguments = {"Eins", "Zwei", "Drei", "Vier"};
    for (int code = 1; code < static_cast<int>(ParseReason::Count); ++code) {
        const auto reason = static_cast<ParseReason>(code);
        const std::string english = CyberX3D::ParseReasonPattern(reason);
        CString pattern;
        ASSERT_TRUE(pattern.LoadString(IDS_MODEL_REASON_FIRST + static_cast<UINT>(code))) << english;
        EXPECT_EQ(Placeholders(english), Placeholders(pattern.GetString())) << english << " / " << pattern.GetString();

        ModelLoadFailure failure;
        failure.reason = code;
        failure.arguments = arguments;
        failure.text = CyberX3D::FormatParseReason(reason, arguments);
        const std::string said = ModelLoadReasonText(failure).GetString();
        EXPECT_NE(failure.text, said) << "not the reader's English: " << said;
        for (int i = 0; i < CyberX3D::ParseReasonArgumentCount(reason); ++i)
            EXPECT_NE(std::string::npos, said.find(arguments[static_cast<size_t>(i)])) << said;
    }
    // The DirectX and 3D Studio readers' reasons likewise, each said for its format.
    int others = 0;
    for (int code = static_cast<int>(ParseReason::Count); code < 200; ++code) {
        const auto reason = static_cast<ModelFileReason>(code);
        const std::string english = ModelFileReasonPattern(reason);
        CString pattern;
        const bool said = pattern.LoadString(IDS_MODEL_REASON_FIRST + static_cast<UINT>(code));
        // A text for every reason of the catalogue and for nothing else.
        ASSERT_EQ(!english.empty(), said) << code << " " << english;
        if (english.empty())
            continue;
        ++others;
        EXPECT_EQ(Placeholders(english), Placeholders(pattern.GetString())) << english << " / " << pattern.GetString();
        ModelLoadFailure failure;
        failure.reason = code;
        failure.arguments = arguments;
        failure.text = FormatModelFileReason({reason, arguments, 0});
        const std::string text = ModelLoadReasonText(failure).GetString();
        EXPECT_NE(failure.text, text) << "not the reader's English: " << text;
        for (int n : Placeholders(english))
            EXPECT_NE(std::string::npos, text.find(arguments[static_cast<size_t>(n - 1)])) << text;
        EXPECT_NE(ModelFileFormat::None, ModelFileReasonFormat(code)) << english;
    }
    EXPECT_EQ(26, others);
    CString past;
    EXPECT_FALSE(past.LoadString(IDS_MODEL_REASON_FIRST));
}

// A file whose only geometry is of a kind the player does not draw is told that it holds nothing to
// show, and the second line names that kind among what is not shown: every geometry node of VRML 97
// besides IndexedFaceSet, and inlined files.
TEST_F(ProjectLoading, NothingToShowNamesEveryKindOfGeometryThatIsNotDrawn)
{
    using CyberX3D::NodeType;
    const std::map<NodeType, const char*> shapes = {
        {NodeType::Box, "Box { }"},
        {NodeType::Cone, "Cone { }"},
        {NodeType::Cylinder, "Cylinder { }"},
        {NodeType::ElevationGrid, "ElevationGrid { xDimension 2 zDimension 2 height [ 0 0 0 0 ] }"},
        {NodeType::Extrusion, "Extrusion { }"},
        {NodeType::IndexedLineSet, "IndexedLineSet { coord Coordinate { point [ 0 0 0, 1 0 0 ] } coordIndex [ 0 1 ] }"},
        {NodeType::PointSet, "PointSet { coord Coordinate { point [ 0 0 0 ] } }"},
        {NodeType::Sphere, "Sphere { }"},
        {NodeType::Text, "Text { string \"Haus\" }"},
    };
    // Every geometry node type of the scene graph is here, IndexedFaceSet being what is drawn.
    for (int code = static_cast<int>(NodeType::Box); code <= static_cast<int>(NodeType::Text); ++code) {
        const auto type = static_cast<NodeType>(code);
        if (type != NodeType::IndexedFaceSet) {
            EXPECT_EQ(1u, shapes.count(type)) << CyberX3D::NodeTypeName(type);
        }
    }

    std::vector<std::pair<std::string, std::string>> files;  // name, kind
    for (const auto& [type, geometry] : shapes) {
        const std::string kind = CyberX3D::NodeTypeName(type);
        home.write(kind + ".wrl", std::string("#VRML V2.0 utf8\nTransform { children Shape { geometry ") + geometry +
                                      " } }\n");
        files.emplace_back(kind + ".wrl", kind);
    }
    home.write("Inline.wrl", "#VRML V2.0 utf8\nInline { url \"haus.wrl\" }\n");
    files.emplace_back("Inline.wrl", "Inline");
    CString why;
    ASSERT_TRUE(why.LoadString(IDS_FILE_NOTHING_TO_SHOW_WHY));
    for (const auto& [name, kind] : files) {
        MessageBoxCapture boxes;
        control->LoadProject(home.win(name).c_str());
        ASSERT_EQ(1u, boxes.texts.size()) << name;
        EXPECT_EQ("Die Datei \x84" + home.host(name) + "\x93 enth\xE4lt nichts, was der Player zeigen kann.\n\n" +
                      why.GetString(),
                  boxes.texts[0]);
        // Named as not shown: after what is shown, in parentheses or a list.
        const std::string line = why.GetString();
        const size_t shown = FindWord(line, "IndexedFaceSet");
        const size_t named = FindWord(line, kind);
        ASSERT_NE(std::string::npos, shown);
        EXPECT_NE(std::string::npos, named) << kind << " in " << line;
        EXPECT_GT(named, shown) << kind << " in " << line;
    }
}

// The reasons read as German text. The numbers in a reason, counts (limits, sizes) and indices into
// the file's lists alike, have the user's thousands separator, so that the numbers of one sentence
// read alike; the file's own words stay as written, digits and all. A count that an index refers
// into says which indices there are, so that an index equal to the count does not read as one of
// them, and reads right for one and for none; "Nr." stays with its number at a line end (a no-break
// space). No reason's own text puts a colon after the message's.
TEST_F(ProjectLoading, TheReasonsReadAsGermanTextWithTheirNumbersSeparatedAlike)
{
    using CyberX3D::ParseReason;
    GermanSeparators german;
    struct Case {
        int reason;
        std::vector<std::string> arguments;
        const char* said;
    };
    const auto vrml = [](ParseReason reason) { return static_cast<int>(reason); };
    const auto other = [](ModelFileReason reason) { return static_cast<int>(reason); };
    const Case cases[] = {
        {vrml(ParseReason::TooManyNodes), {"1000000"}, "die Szene enth\xE4lt mehr als 1.000.000 Knoten"},
        {vrml(ParseReason::NestedTooDeep), {"256"}, "Knoten tiefer als 256 Ebenen verschachtelt"},
        {vrml(ParseReason::ProtoExpansionsTooLarge), {"20000000"},
         "PROTO-Expansionen \xFC" "berschreiten 20.000.000 Token"},
        {vrml(ParseReason::ImagePixelsMissing), {"1024", "2048", "2097152"},
         "SFImage der Gr\xF6\xDF" "e 1.024\xD7" "2.048 hat weniger Pixelwerte als Pixel (2.097.152)"},
        {vrml(ParseReason::FileTooLarge), {"C:\\riesig.wrl", "1258291200"},
         "die Datei \x84" "C:\\riesig.wrl\x93 ist mit 1.258.291.200 Byte gr\xF6\xDF" "er als 1 GiB"},
        {vrml(ParseReason::KeywordAsNodeType), {"1000000"}, "Knoten erwartet, aber \x84" "1000000\x93 gefunden"},
        {vrml(ParseReason::UnknownNodeType), {"Haus2000"}, "unbekannter Knotentyp \x84" "Haus2000\x93"},
        {vrml(ParseReason::NotVrmlFile), {"C:\\bild.gif"}, "\x84" "C:\\bild.gif\x93 ist keine VRML-Datei"},
        {vrml(ParseReason::RouteLacksEventOut), {"Lampe", "klick"},
         "die ROUTE nennt ein eventOut \x84klick\x93, das Lampe nicht hat"},
        {vrml(ParseReason::RouteLacksEventIn), {"Lampe", "an"},
         "die ROUTE nennt ein eventIn \x84" "an\x93, das Lampe nicht hat"},
        // An index with its separator as the count is, the indices the count allows, "Nr." bound
        // to its number by a no-break space.
        {other(ModelFileReason::DirectXVertexOutOfRange), {"SkinWeights", "1000000", "1024"},
         "\x84SkinWeights\x93 verweist auf Eckpunkt " NR "1.000.000, das Netz hat aber nur 1.024 Eckpunkte "
         "(" NR "0 bis 1.023)"},
        {other(ModelFileReason::DirectXVertexOutOfRange), {"Netz", "18876", "18876"},
         "\x84Netz\x93 verweist auf Eckpunkt " NR "18.876, das Netz hat aber nur 18.876 Eckpunkte (" NR "0 bis 18.875)"},
        {other(ModelFileReason::DirectXVertexOutOfRange), {"Mesh", "32", "32"},
         "\x84Mesh\x93 verweist auf Eckpunkt " NR "32, das Netz hat aber nur 32 Eckpunkte (" NR "0 bis 31)"},
        {other(ModelFileReason::DirectXVertexOutOfRange), {"Mesh", "1", "1"},
         "\x84Mesh\x93 verweist auf Eckpunkt " NR "1, das Netz hat aber nur einen Eckpunkt (" NR "0)"},
        {other(ModelFileReason::DirectXVertexOutOfRange), {"MeshVertexColors", "0", "0"},
         "\x84MeshVertexColors\x93 verweist auf Eckpunkt " NR "0, das Netz hat aber keine Eckpunkte"},
        {other(ModelFileReason::DirectXNormalOutOfRange), {"2", "2"},
         "\x84MeshNormals\x93 verweist auf Normale " NR "2, es gibt aber nur 2 Normalen (" NR "0 bis 1)"},
        {other(ModelFileReason::DirectXNormalOutOfRange), {"5000", "1"},
         "\x84MeshNormals\x93 verweist auf Normale " NR "5.000, es gibt aber nur eine Normale (" NR "0)"},
        {other(ModelFileReason::DirectXMaterialOutOfRange), {"1", "1"},
         "\x84MeshMaterialList\x93 verweist auf Material " NR "1, die Liste hat aber nur ein Material (" NR "0)"},
        {other(ModelFileReason::DirectXMaterialOutOfRange), {"1200", "1200"},
         "\x84MeshMaterialList\x93 verweist auf Material " NR "1.200, die Liste hat aber nur 1.200 Materialien "
         "(" NR "0 bis 1.199)"},
        {other(ModelFileReason::DirectXMaterialsMissing), {"1", "0"},
         "\x84MeshMaterialList\x93 enth\xE4lt weniger Materialien, als sie angibt (0 statt 1)"},
        {other(ModelFileReason::DirectXTooFewEntries), {"MeshTextureCoords", "1000", "1024"},
         "\x84MeshTextureCoords\x93 hat weniger Eintr\xE4ge, als das Netz Eckpunkte hat (1.000 statt 1.024)"},
        {other(ModelFileReason::StudioCutOff), {"12345", "6000"},
         "sie ist abgeschnitten und enth\xE4lt nur 6.000 der 12.345 Byte, die sie angibt"},
        // A chunk's id is not a number of the message: as written.
        {other(ModelFileReason::StudioChunkOverrun), {"4100"}, "der Inhalt des Blocks 0x4100 reicht \xFC" "ber dessen Ende hinaus"},
        {other(ModelFileReason::StudioFaceVertex), {"Dach", "3", "3"},
         "eine Fl\xE4" "che des Netzes \x84" "Dach\x93 verweist auf Eckpunkt " NR "3, das Netz hat aber nur 3 Eckpunkte "
         "(" NR "0 bis 2)"},
        {other(ModelFileReason::StudioFaceVertex), {"Dach", "65535", "1000"},
         "eine Fl\xE4" "che des Netzes \x84" "Dach\x93 verweist auf Eckpunkt " NR "65.535, das Netz hat aber nur 1.000 "
         "Eckpunkte (" NR "0 bis 999)"},
        {other(ModelFileReason::StudioGroupFace), {"Glas", "Fenster", "1200", "1200"},
         "die Materialgruppe \x84Glas\x93 des Netzes \x84" "Fenster\x93 verweist auf Fl\xE4" "che " NR "1.200, das Netz "
         "hat aber nur 1.200 Fl\xE4" "chen (" NR "0 bis 1.199)"},
        {other(ModelFileReason::StudioGroupFace), {"Glas", "Fenster", "7", "1"},
         "die Materialgruppe \x84Glas\x93 des Netzes \x84" "Fenster\x93 verweist auf Fl\xE4" "che " NR "7, das Netz "
         "hat aber nur eine Fl\xE4" "che (" NR "0)"},
    };
    for (const Case& c : cases) {
        ModelLoadFailure failure;
        failure.reason = c.reason;
        failure.arguments = c.arguments;
        EXPECT_EQ(c.said, std::string(ModelLoadReasonText(failure).GetString()));
    }
    // Every reason goes after a colon in its message and ends before its full stop.
    for (int code = 1; code < 200; ++code) {
        CString pattern;
        if (!pattern.LoadString(IDS_MODEL_REASON_FIRST + static_cast<UINT>(code)) ||
            ModelFileReasonSaysNothingToDraw(code) || code == static_cast<int>(ParseReason::NothingToDraw) ||
            (code >= static_cast<int>(ModelFileReason::EntryFirst) && code < static_cast<int>(ModelFileReason::EntryEnd)))
            continue;
        const std::string text = pattern.GetString();
        EXPECT_EQ(std::string::npos, text.find(':')) << code << " " << text;
        EXPECT_NE('.', text.back()) << code << " " << text;
    }
}

// A name with characters outside the interface's code page reaches the player with them lost (as
// '?', which no Windows name holds): the file is there but cannot be opened by that name, and the
// user is told so rather than that it is missing. A name so made that no name on disk has is missing.
TEST_F(ProjectLoading, ANameWithCharactersTheCodePageLacksIsSaidToBeSo)
{
    const std::string model = "#VRML V2.0 utf8\nShape { geometry Box { } }\n";
    home.write("\xD0\x94\xD0\xBE\xD0\xBC.wrl", model);             // Cyrillic
    home.write("\xE6\x88\xBF\xE5\xAD\x90/Haus.wrl", model);         // in a folder named in Chinese
    home.write("Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x93.wrl", model);  // umlauts and a check mark
    struct Case {
        std::string name;  // on disk, UTF-8
        UINT reason;
    };
    const Case cases[] = {
        {"\xD0\x94\xD0\xBE\xD0\xBC.wrl", IDS_FILE_NAME_OUTSIDE_CODE_PAGE},
        {"\xE6\x88\xBF\xE5\xAD\x90/Haus.wrl", IDS_FILE_NAME_OUTSIDE_CODE_PAGE},
        {"Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x93.wrl", IDS_FILE_NAME_OUTSIDE_CODE_PAGE},
        {"\xD0\xA1\xD0\xB0\xD0\xB4\xD1\x8B.wrl", IDS_FILE_MISSING},
        {"\xE6\x88\xBF\xE5\xAD\x90/Garten.wrl", IDS_FILE_MISSING},
    };
    for (const Case& c : cases) {
        // As the program's arguments and the file dialogs hand it over.
        const std::string windows = korvelin::WindowsPathOf(home.host(c.name));
        ASSERT_NE(std::string::npos, windows.find('?')) << windows;
        MessageBoxCapture boxes;
        control->LoadProject(windows.c_str());
        ASSERT_EQ(1u, boxes.texts.size()) << c.name;
        CString reason;
        ASSERT_TRUE(reason.LoadString(c.reason));
        // The second line says why.
        const std::string& text = boxes.texts[0];
        const size_t why = text.find("\n\n");
        ASSERT_NE(std::string::npos, why) << text;
        EXPECT_EQ(reason.GetString(), text.substr(why + 2)) << c.name;
    }
}

// A DirectX or 3D Studio file that its reader refuses is said to be damaged, in the reader's words
// with the line of a text file; one cut off says where it ends, also inside a token; one without a
// mesh holds nothing to show. A VRML file compressed with gzip is not damaged: it is said to be one;
// one whose stream does not inflate to its end is a damaged gzip stream, and one that holds no VRML
// 97 text is said to hold none.
TEST_F(ProjectLoading, ADamagedDirectXOr3DStudioFileIsSaidToBeDamagedInItsReadersWords)
{
    GermanSeparators german;
    const auto skin = testdata::shared("x/malformed_skinweights_oob.x");
    const auto rock = testdata::shared("3ds/fels.3ds");
    const auto cube = testdata::shared("x/test_cube_binary.x");
    const auto packed = testdata::shared("x/test_cube_compressed.x");
    const auto house = testdata::shared("vrml97/HelloWorld.wrl");
    KORVELIN_REQUIRE_SHARED(skin);
    KORVELIN_REQUIRE_SHARED(rock);
    KORVELIN_REQUIRE_SHARED(cube);
    KORVELIN_REQUIRE_SHARED(packed);
    KORVELIN_REQUIRE_SHARED(house);
    const auto whole = [](const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    std::filesystem::copy_file(skin, home.host("haut.x"));
    const std::string header = "xof 0303txt 0032\n";
    home.write("abgebrochen.x", header + "Mesh Dreieck {\n 3;\n 0;0;0;,\n 1;0;0;,");
    home.write("lang.x", header + std::string(12344, '\n') + "Mesh Dreieck {");
    home.write("zitat.x", header + "Mesh Dreieck {\n 3; 0;0;0;, 1;0;0;, 0;1;0;;\n 1; 3; 0,1,2;;\n"
                                   " SkinWeights {\n  \"Kno");
    // The binary cube cut inside the value list of its mesh's vertices, the compressed one inside
    // its compressed data.
    const std::string binary = whole(cube);
    const size_t mesh = binary.find(std::string("\x01\0\x04\0\0\0Mesh", 10));  // the name token
    ASSERT_NE(std::string::npos, mesh);
    home.write("binaer.x", binary.substr(0, mesh + 200));
    home.write("gepackt.x", whole(packed).substr(0, 400));
    home.write("rahmen.x", header + "Frame Leer {\n}\n");
    const std::string rockBytes = whole(rock);
    ASSERT_GT(rockBytes.size(), 6000u);
    home.write("halb.3ds", rockBytes.substr(0, 6000));
    const std::vector<float> triangle = {0, 0, 0, 10, 0, 0, 0, 10, 0};
    const auto bytes = [](const std::vector<uint8_t>& file) { return std::string(file.begin(), file.end()); };
    home.write("dach.3ds", bytes(importtest::File({importtest::MeshObject("Dach", triangle, {0, 1, 3})})));
    home.write("stoff.3ds", bytes(importtest::File({importtest::Chunk(0xAFFF).Add(importtest::Chunk(0xA000).Text("Stoff"))})));
    const std::string gzipped = Gzip(whole(house));
    home.write("hallo.wrz", gzipped);
    home.write("hallo.wrl.gz", gzipped);
    home.write("hallo.gz", gzipped);
    // Named or begun as one: a stream that does not inflate (damaged, or cut off after its head
    // or before its checksum), and one that holds no VRML 97 text.
    home.write("kaputt.wrz", gzipped.substr(0, 10) + std::string(40, '\x55'));
    home.write("halb.wrl.gz", gzipped.substr(0, gzipped.size() / 2));
    home.write("halb.gz", gzipped.substr(0, gzipped.size() / 2));
    home.write("ohnesumme.wrz", gzipped.substr(0, gzipped.size() - 8));
    home.write("text.wrz", Gzip("Kein Modell, nur Text.\n"));
    home.write("alt.gz", Gzip("#VRML V1.0 ascii\nSeparator { Cube { } }\n"));
    home.write("text.gz", Gzip("Kein Modell, nur Text.\n"));

    const std::string notRead = "\x93 konnte nicht ge\xF6" "ffnet werden.\n\n";
    const std::string nothing = "\x93 enth\xE4lt nichts, was der Player zeigen kann.\n\n";
    const std::string damagedX = notRead + "Die DirectX-Datei ist ";
    const std::string compressedVrml = notRead + "Sie ist eine mit gzip komprimierte VRML-Datei; der Player liest "
                                                 "VRML-Dateien nur unkomprimiert.";
    const std::string damagedGzip = notRead + "Sie ist mit gzip komprimiert, aber ihr Datenstrom ist besch\xE4" "digt "
                                              "oder unvollst\xE4ndig und l\xE4sst sich nicht entpacken.";
    const std::string noVrml97 = notRead + "Sie ist mit gzip komprimiert, enth\xE4lt aber keine VRML-97-Datei.";
    struct Case {
        const char* name;
        std::string said;  // after the file's name
    };
    const Case cases[] = {
        {"haut.x", damagedX + "in Zeile 244 besch\xE4" "digt: \x84SkinWeights\x93 verweist auf Eckpunkt " NR "1.000.000, "
                              "das Netz hat aber nur 24 Eckpunkte (" NR "0 bis 23)."},
        {"abgebrochen.x", damagedX + "in Zeile 5 besch\xE4" "digt: die Datei endet mitten in \x84Mesh\x93."},
        {"lang.x", damagedX + "in Zeile 12.346 besch\xE4" "digt: die Datei endet mitten in \x84Mesh\x93."},
        {"zitat.x", damagedX + "in Zeile 6 besch\xE4" "digt: die Datei endet mitten in \x84SkinWeights\x93."},
        {"binaer.x", damagedX + "besch\xE4" "digt: die Datei endet mitten in \x84Mesh\x93."},
        {"gepackt.x", damagedX + "besch\xE4" "digt: sie ist abgeschnitten."},
        {"rahmen.x", nothing + "Die DirectX-Datei enth\xE4lt kein Netz (Mesh) mit Fl\xE4" "chen."},
        {"halb.3ds", notRead + "Die 3D-Studio-Datei ist besch\xE4" "digt: sie ist abgeschnitten und enth\xE4lt nur "
                               "6.000 der " + CountText(rockBytes.size()) + " Byte, die sie angibt."},
        {"dach.3ds", notRead + "Die 3D-Studio-Datei ist besch\xE4" "digt: eine Fl\xE4" "che des Netzes \x84" "Dach\x93 "
                               "verweist auf Eckpunkt " NR "3, das Netz hat aber nur 3 Eckpunkte (" NR "0 bis 2)."},
        {"stoff.3ds", nothing + "Die 3D-Studio-Datei enth\xE4lt kein Netz mit Fl\xE4" "chen."},
        {"hallo.wrz", compressedVrml},
        {"hallo.wrl.gz", compressedVrml},
        {"hallo.gz", compressedVrml},
        {"kaputt.wrz", damagedGzip},
        {"halb.wrl.gz", damagedGzip},
        {"halb.gz", damagedGzip},
        {"ohnesumme.wrz", damagedGzip},
        {"text.wrz", noVrml97},
        {"alt.gz", noVrml97},
        {"text.gz", notRead + "Sie ist weder ein Modell noch ein Projekt, das der Player lesen kann."},
    };
    ViewerScene* scene = control->GetCurrentScene();
    for (const Case& c : cases) {
        MessageBoxCapture boxes;
        control->LoadProject(home.win(c.name).c_str());
        EXPECT_EQ(scene, control->GetCurrentScene()) << c.name;
        ASSERT_EQ(1u, boxes.texts.size()) << c.name;
        EXPECT_EQ("Die Datei \x84" + home.host(c.name) + c.said, boxes.texts[0]);
    }
}
