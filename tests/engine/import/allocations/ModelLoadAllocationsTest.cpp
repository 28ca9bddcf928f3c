// Every allocation of a model file's opening made to fail in turn, as the player opens a file: read
// ahead on a thread of its own, loaded through the model-file entry (the VRML scene graph goes
// through a temporary copy and is deleted on a thread of its own) and made an object. The refused
// allocations are counted on the loading thread in one sweep and on every other thread in another,
// so that each thread's allocations come in the same order in every run. A failed opening answers
// E_OUTOFMEMORY and gives nothing, or gives the very model that an opening with memory gives; it
// leaves no temporary file behind and no texture, material or model alive; and the same opening
// with memory right after it gives that model again.
#include "RenderFixture.h"
#include "engine/core/AllGlobals_.h"
#include "engine/core/BuiltinFileLoader.h"
#include "engine/import/AnimationBlob.h"
#include "engine/import/ModelFileEntry.h"
#include "engine/import/VrmlImporter.h"
#include "engine/render/BackgroundBlob.h"
#include "engine/render/Material_.h"
#include "engine/render/Model_.h"
#include "engine/render/ObjectInterface.h"
#include "engine/render/Texture_.h"
#include "gdiplus/Codecs.h"
#include "gdiplus/Gdiplus.h"
#include "libs/scenegraph/ParseReason.h"
#include "support/FailingNew.h"
#include "support/LiveParts.h"
#include "tests/engine/import/Chunk3DSBuilder.h"
#include "win32/backend/d3d/D3DWindowSystem.h"
#include "win32/backend/headless/HeadlessBackend.h"
#include "win32/kernel/FileClock.h"
#include "win32/kernel/PathResolve.h"

#include <gtest/gtest.h>

#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testsupport::CountedThreads;
using testsupport::FailNthAllocation;

const bool g_checkLeaksEachRun = std::getenv("KORVELIN_ALLOCATION_LEAKS") != nullptr;
// KORVELIN_ALLOCATION_TRACE=1: the call path of every run's refused allocation goes to stderr.
const bool g_traceRefusals = std::getenv("KORVELIN_ALLOCATION_TRACE") != nullptr;

// The sweeps of single refusals cover every allocation point. The persistent sweep (memory that
// stays short) covers every fourth by default, which keeps the program within a few minutes on
// two cores; KORVELIN_ALLOCATION_STRIDE=<n> sets every sweep's stride (1: every point everywhere).
constexpr uint64_t kPersistentStride = 4;

// The sweeps' first point: KORVELIN_ALLOCATION_FIRST, to look at one run again; else one of the
// stride's first points at random (printed with the sweep), so that the suite's runs together
// reach every point.
uint64_t FirstPoint(uint64_t stride)
{
    const char* text = std::getenv("KORVELIN_ALLOCATION_FIRST");
    const long long value = text ? std::atoll(text) : 0;
    return value > 0 ? uint64_t(value) : 1 + std::random_device()() % stride;
}

// Runs that went wrong told in full; the rest are counted.
constexpr uint64_t kToldInFull = 20;

uint64_t Stride(uint64_t byDefault)
{
    const char* text = std::getenv("KORVELIN_ALLOCATION_STRIDE");
    const long long value = text ? std::atoll(text) : 0;
    return value > 0 ? uint64_t(value) : byDefault;
}

// A picture of a few colours in the encoder's format.
std::vector<uint8_t> Encode(UINT width, UINT height, const CLSID& encoder)
{
    std::vector<uint32_t> argb;
    for (UINT y = 0; y < height; ++y)
        for (UINT x = 0; x < width; ++x)
            argb.push_back(0xFF000000u | uint32_t(BYTE(40 * x + 20)) << 16 | uint32_t(BYTE(50 * y + 10)) << 8 |
                           BYTE(200 - 20 * (x + y)));
    return rendertest::EncodeImage(width, height, argb, encoder);
}

using importtest::Chunk;

// A textured quad and a plain triangle in two materials, a light, under a transform.
const char kVrml[] = R"(#VRML V2.0 utf8
PointLight { location 0 2 0 color 1 0.9 0.8 }
DEF Panel Transform { translation 1 0 0 children [
  Shape {
    appearance Appearance {
      material Material { diffuseColor 0.8 0.6 0.4 }
      texture ImageTexture { url "wall.png" }
    }
    geometry IndexedFaceSet {
      coord Coordinate { point [0 0 0, 1 0 0, 1 1 0, 0 1 0] }
      texCoord TextureCoordinate { point [0 0, 1 0, 1 1, 0 1] }
      coordIndex [0 1 2 3 -1]
      texCoordIndex [0 1 2 3 -1]
    }
  }
  Shape {
    appearance Appearance { material Material { diffuseColor 0.2 0.3 0.9 shininess 0.5 } }
    geometry IndexedFaceSet { coord Coordinate { point [0 0 1, 1 0 1, 0 1 1] } coordIndex [0 1 2] solid FALSE }
  }
] }
)";

// A textured quad in a material with a picture, placed by a keyframer node that moves it.
std::vector<uint8_t> Studio3DS()
{
    Chunk material(0xAFFF);
    material.Add(Chunk(0xA000).Text("BRICK"))
        .Add(Chunk(0xA020).Add(Chunk(0x0011).U8(200).U8(120).U8(90)))
        .Add(Chunk(0xA200).Add(Chunk(0x0030).U16(100)).Add(Chunk(0xA300).Text("brick.jpg")));
    Chunk vertices(0x4110);
    vertices.U16(4).F32s({0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0});
    Chunk faces(0x4120);
    faces.U16(2).U16(0).U16(1).U16(2).U16(0).U16(0).U16(2).U16(3).U16(0);
    faces.Add(Chunk(0x4130).Text("BRICK").U16(2).U16(0).U16(1));
    Chunk texCoords(0x4140);
    texCoords.U16(4).F32s({0, 0, 1, 0, 1, 1, 0, 1});
    Chunk mesh(0x4100);
    mesh.Add(vertices).Add(faces).Add(texCoords);
    Chunk object(0x4000);
    object.Text("Wall").Add(mesh);
    Chunk editor(0x3D3D);
    editor.Add(Chunk(0x0100).F32s({1.0f})).Add(material).Add(object);

    Chunk position(0xB020);
    position.U16(0).U32(0).U32(0).U32(2);
    position.U32(0).U16(0).F32s({0, 0, 0});
    position.U32(10).U16(0).F32s({5, 0, 0});
    Chunk node(0xB002);
    node.Add(Chunk(0xB030).U16(0)).Add(Chunk(0xB010).Text("Wall").U16(0).U16(0).U16(0xFFFF)).Add(position);
    Chunk keyframer(0xB000);
    keyframer.Add(node);
    Chunk main(0x4D4D);
    main.Add(editor).Add(keyframer);
    return main.Bytes();
}

// A textured quad in one material.
const char kXFile[] = R"(xof 0303txt 0032
Mesh {
 4;
 0.0;0.0;0.0;,
 1.5;0.0;0.0;,
 1.5;1.5;0.0;,
 0.0;1.5;0.0;;
 2;
 3;0,1,2;,
 3;0,2,3;;
 MeshTextureCoords { 4; 0.0;1.0;, 1.0;1.0;, 1.0;0.0;, 0.0;0.0;; }
 MeshMaterialList {
  1; 2; 0, 0;;
  Material { 0.2;0.8;0.2;1.0;; 10.0; 1.0;1.0;1.0;; 0.0;0.0;0.0;; TextureFilename { "tile.bmp"; } }
 }
}
)";

// The model files, their pictures and a temporary folder of the process's own for the loads.
class Files {
public:
    Files()
    {
        folder = std::filesystem::temp_directory_path() / ("korvelin_allocations_" + std::to_string(::getpid()));
        temporary = folder / "tmp";
        std::filesystem::create_directories(temporary);
        Write("scene.wrl", std::vector<uint8_t>(kVrml, kVrml + std::strlen(kVrml)));
        Write("wall.png", Encode(4, 4, Gdiplus::CLSID_PngCodec));
        Write("wall.3ds", Studio3DS());
        Write("brick.jpg", Encode(8, 8, Gdiplus::CLSID_JpegCodec));
        Write("mesh.x", std::vector<uint8_t>(kXFile, kXFile + std::strlen(kXFile)));
        Write("tile.bmp", Encode(2, 2, Gdiplus::CLSID_BmpCodec));
    }
    ~Files()
    {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
    std::string Path(const char* name) const { return (folder / name).string(); }

    // What the loads left in the temporary folder.
    std::vector<std::string> LeftInTemporaryFolder() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(temporary))
            names.push_back(entry.path().filename().string());
        return names;
    }

    void EmptyTemporaryFolder() const
    {
        for (const auto& entry : std::filesystem::directory_iterator(temporary))
            std::filesystem::remove_all(entry.path());
    }

    std::filesystem::path folder;
    std::filesystem::path temporary;

private:
    void Write(const char* name, const std::vector<uint8_t>& bytes) const
    {
        std::ofstream out(folder / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
};

// What an opening gave.
struct Opened {
    HRESULT result = E_FAIL;
    int reason = 0;  // the model-file entry's reason for a failure
    Model_* model = nullptr;
    Object_* object = nullptr;

    void Release()
    {
        if (object)
            ReleaseObject(&object);
        if (model) {
            model->Release();
            model = nullptr;
        }
    }
};

// The file opened as the player opens the file it starts with: read ahead, loaded, made an object.
Opened OpenAsThePlayerDoes(const std::string& path)
{
    Opened opened;
    PrepareModelFile(path.c_str());
    opened.result = LoadModel(path.c_str(), &opened.model);
    if (opened.result < 0 || !opened.model) {
        opened.reason = GetLastModelLoadReason(nullptr, 0, nullptr);
        return opened;
    }
    opened.result = CreateObject(opened.model, &opened.object, nullptr);
    if (opened.result < 0) {
        // The player lets the model go when it could not make an object of it.
        opened.model->Release();
        opened.model = nullptr;
    }
    return opened;
}

void Append(std::ostringstream& out, const D3DCOLORVALUE& c)
{
    out << ' ' << c.r << ' ' << c.g << ' ' << c.b << ' ' << c.a;
}

// A texture's size and the sum of its pixels' bytes (level 0).
void Append(std::ostringstream& out, const char* slot, Texture_* texture)
{
    out << ' ' << slot;
    if (!texture) {
        out << " none";
        return;
    }
    UINT width = 0, height = 0;
    texture->GetSize(&width, &height);
    out << ' ' << width << 'x' << height;
    IDirect3DTexture8* source = texture->GetSourceTexture();
    D3DSURFACE_DESC desc;
    D3DLOCKED_RECT locked;
    if (!source || FAILED(source->GetLevelDesc(0, &desc)) ||
        FAILED(source->LockRect(0, &locked, nullptr, D3DLOCK_READONLY))) {
        out << " unreadable";
        return;
    }
    uint64_t sum = 0;
    const UINT rowBytes = desc.Format == D3DFMT_A8R8G8B8 || desc.Format == D3DFMT_X8R8G8B8 ? desc.Width * 4 : 0;
    for (UINT y = 0; y < desc.Height; ++y) {
        const auto* row = static_cast<const uint8_t*>(locked.pBits) + size_t(y) * size_t(locked.Pitch);
        for (UINT x = 0; x < rowBytes; ++x)
            sum = sum * 31 + row[x];
    }
    source->UnlockRect(0);
    out << " format " << desc.Format << " levels " << source->GetLevelCount() << " pixels " << sum;
}

// What the user sees of a model: its parts with their faces, corners and materials with their
// textures, its lights and animation, and whether an object was made of it.
std::string Digest(const Opened& opened)
{
    std::ostringstream out;
    out << "result " << opened.result << (opened.object ? " object" : " no object");
    const Model_* model = opened.model;
    if (!model)
        return out.str() + " no model";
    out << " parts " << model->m_partCount << " meshes " << model->m_meshCount << " lights";
    for (uint32_t l = 0; l < model->m_lightCount; ++l) {
        const ModelLightRecord& light = model->m_lights[l];
        out << " (" << light.position[0] << ' ' << light.position[1] << ' ' << light.position[2] << " colour "
            << light.color[0] << ' ' << light.color[1] << ' ' << light.color[2] << ' ' << light.alpha << ')';
    }
    // The animation as it is stored: its nodes with their tracks and keys.
    out << " animation";
    uint8_t* blob = nullptr;
    uint32_t size = 0;
    if (model->m_animation && SUCCEEDED(AnimationSaveToBlob(model->m_animation, &blob, &size))) {
        uint64_t hash = 1469598103934665603ull;
        for (uint32_t i = 0; i < size; ++i)
            hash = (hash ^ blob[i]) * 1099511628211ull;
        out << ' ' << size << " bytes " << std::hex << hash << std::dec;
        FreeBackgroundBlob(&blob);
    } else {
        out << (model->m_animation ? " unreadable" : " none");
    }
    out << '\n';
    for (uint32_t p = 0; p < model->m_partCount; ++p) {
        const ModelPart& part = model->m_parts[p];
        out << "part " << p << " faces " << part.faceCount << " corners";
        for (int32_t f = 0; f < part.faceCount; ++f) {
            float corners[30];
            if (FAILED(model->GetPartTriangle(p, uint32_t(part.firstFace + f), false,
                                              reinterpret_cast<uint8_t*>(corners)))) {
                out << " unreadable";
                continue;
            }
            for (float value : corners)
                out << ' ' << value;
        }
        out << "\n material";
        if (const Material_* material = part.material) {
            Append(out, material->m_d3d.Diffuse);
            Append(out, material->m_d3d.Ambient);
            Append(out, material->m_d3d.Specular);
            Append(out, material->m_d3d.Emissive);
            out << ' ' << material->m_d3d.Power << " flags " << material->m_flags;
            Append(out, "base", material->m_baseTexture);
            Append(out, "reflection", material->m_reflectionTexture);
            Append(out, "bump", material->m_bumpTexture);
        } else {
            out << " none";
        }
        out << '\n';
    }
    return out.str();
}

class ModelLoadAllocations : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static auto backend = [] {
            auto installed = korvelin::headless::Install(800, 600);
            korvelin::backend::InstallD3DWindowSystem();
            return installed;
        }();
        Gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(Gdiplus::Ok, Gdiplus::GdiplusStartup(&s_gdiplus, &input, nullptr));
        s_files = new Files;
        // The scene graph's temporary copies go to the files' own temporary folder.
        const char* old = std::getenv("TMPDIR");
        s_oldTemporary = old ? old : "";
        s_hadTemporary = old != nullptr;
        ::setenv("TMPDIR", s_files->temporary.c_str(), 1);
        ASSERT_EQ(S_OK, TVStart(nullptr)) << "no OpenGL";
        // The files stand as a model file usually stands when it is opened: what is looked up in
        // their folder is kept from the first opening on, so that every run allocates alike.
        korvelin::SetFolderSettleTime(0);
        for (BuiltinLoaderSlot* slot : {&g_pAllGlobals->m_modelLoader, &g_pAllGlobals->m_textureLoader,
                                        &g_pAllGlobals->m_materialLoader})
            slot->paths.madeNothing.SetSettleTime(0);
    }

    static void TearDownTestSuite()
    {
        korvelin::SetFolderSettleTime(korvelin::kFileSettledNanoseconds);
        WaitForVrmlSceneDeletions();
        while (g_pAllGlobals)
            TVStop();
        if (s_hadTemporary)
            ::setenv("TMPDIR", s_oldTemporary.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        delete s_files;
        s_files = nullptr;
        Gdiplus::GdiplusShutdown(s_gdiplus);
    }

    void SetUp() override { ASSERT_NE(nullptr, g_pAllGlobals); }

    // Ends what an opening started and lets go of what it made, so that the next opening starts
    // cold: no model or texture parked in the release cache.
    static void Finish(Opened& opened)
    {
        opened.Release();
        WaitForVrmlSceneDeletions();
        g_pAllGlobals->m_releaseCache.Clear();
    }

    static std::string OpenWithMemory(const std::string& path)
    {
        Opened opened = OpenAsThePlayerDoes(path);
        const std::string digest = Digest(opened);
        Finish(opened);
        return digest;
    }

    // Sweeps the file's opening over the allocations of the threads, `stride` points apart from a
    // random first one. Every run is checked; the first runs that go wrong are told in full, the
    // others counted.
    void Sweep(const char* name, CountedThreads threads, bool persistent, uint64_t stride)
    {
        // KORVELIN_ALLOCATION_FILE=<name>: only that file's sweeps, to look at one again.
        if (const char* only = std::getenv("KORVELIN_ALLOCATION_FILE"); only && std::strcmp(only, name) != 0)
            return;
        const std::string path = s_files->Path(name);
        const std::string reference = OpenWithMemory(path);
        const testsupport::LiveParts alive = testsupport::CountLiveParts();
        const uint64_t first = FirstPoint(stride);
        // Where the refusals landed, on the threads the sweep counts: on the loading thread, on the
        // threads the load starts (the picture read ahead, the scene graph's deletion), or on
        // another thread of the engine (one the counted threads take in as well).
        uint64_t counted = 0, failures = 0, wrong = 0, ofTheLoad = 0;
        std::vector<std::string> elsewhere;
        const auto started = std::chrono::steady_clock::now();
        testsupport::SweepAllocationFailures([&](uint64_t k) {
            const uint64_t n = first + (k - 1) * stride;
            Opened opened;
            std::string problems, stack;
            uint64_t refused = 0;
            bool onLoadingThread = false;
            {
                FailNthAllocation fail(n, persistent, threads);
                try {
                    opened = OpenAsThePlayerDoes(path);
                } catch (const std::exception& e) {
                    problems += std::string("; threw ") + e.what();
                }
                {
                    // The scene graph's deletion runs under the refusals too; the wait for it is
                    // the test's own.
                    const FailNthAllocation::Unwatched own;
                    WaitForVrmlSceneDeletions();
                }
                refused = fail.Refused();
                counted = fail.Counted();
                onLoadingThread = fail.RefusedOnCallingThread();
                if (refused)
                    stack = fail.RefusedStack();
            }
            if (refused) {
                ++failures;
                if (onLoadingThread || testsupport::PathPassesThrough(stack, {"PicturesAhead"}) ||
                    testsupport::PathPassesThrough(stack, {"DeleteSceneGraphThread"}))
                    ++ofTheLoad;
                else
                    elsewhere.push_back(stack);
            }
            if (g_traceRefusals && refused)
                std::fprintf(stderr, "%s, allocation %llu refused at\n%s", name, static_cast<unsigned long long>(n),
                             stack.c_str());
            if (opened.result < 0 || !opened.model || !opened.object) {
                // A memory failure is said as one (in the result, or as the reader's reason), and
                // nothing is handed out.
                const bool saidAsMemory =
                    opened.result == E_OUTOFMEMORY ||
                    (opened.result < 0 && opened.reason == int(CyberX3D::ParseReason::OutOfMemory));
                if (!saidAsMemory) {
                    char text[80];
                    std::snprintf(text, sizeof text, "; answered 0x%08X, reason %d", unsigned(opened.result),
                                  opened.reason);
                    problems += text;
                }
                if (opened.model || opened.object)
                    problems += "; handed out a model or object with its failure";
            } else if (const std::string digest = Digest(opened); digest != reference) {
                // A model handed out is the whole model.
                problems += "; handed out another model:\n" + digest;
            }
            Finish(opened);
            // No part kept alive where an engine list still reaches it (the leak check does not
            // see those).
            if (const testsupport::LiveParts now = testsupport::CountLiveParts(); now != alive)
                problems.append("; ").append(now.Text()).append(" alive after it, ").append(alive.Text()).append(
                    " before");
            for (const std::string& left : s_files->LeftInTemporaryFolder())
                problems += "; left " + left + " in the temporary folder";
            s_files->EmptyTemporaryFolder();
            // Nothing of the failure stays behind: the same opening with memory gives the same model.
            if (const std::string again = OpenWithMemory(path); again != reference)
                problems += "; the opening with memory after it gave:\n" + again;
#if defined(__SANITIZE_ADDRESS__)
            // KORVELIN_ALLOCATION_LEAKS=1: a leak check after every run names the run that leaked
            // (the leak check at exit tells only where the memory came from).
            static bool leakSeen = false;
            if (g_checkLeaksEachRun && !leakSeen && __lsan_do_recoverable_leak_check() != 0) {
                // Leaks stay and are reported again at every check: the first run that leaked is told.
                leakSeen = true;
                problems += "; leaked (see the report above)";
            }
#endif
            if (!problems.empty() && ++wrong <= kToldInFull)
                ADD_FAILURE() << name << ", allocation " << n << " refused" << problems << "\nrefused at\n" << stack;
            return refused > 0;
        });
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::printf("%s, %s threads%s: %llu allocation points, %llu runs with a refusal (stride %llu from %llu: %llu "
                    "on the load's threads, %zu on other threads of the engine), %.1f s\n",
                    name, threads == CountedThreads::Calling ? "loading" : "other", persistent ? ", persistent" : "",
                    static_cast<unsigned long long>(counted), static_cast<unsigned long long>(failures),
                    static_cast<unsigned long long>(stride), static_cast<unsigned long long>(first),
                    static_cast<unsigned long long>(ofTheLoad), elsewhere.size(), seconds);
        if (!elsewhere.empty())
            std::printf("  the first refusal on another thread:\n%s", elsewhere.front().c_str());
        std::fflush(stdout);
        EXPECT_EQ(0u, wrong) << "runs that went wrong in " << name;
        // A sweep that refused nothing swept nothing.
        EXPECT_GT(failures, 0u) << name << ": no allocation refused";
        if (reference.find("no model") != std::string::npos)
            ADD_FAILURE() << name << " does not load with memory: " << reference;
    }

    static ULONG_PTR s_gdiplus;
    static Files* s_files;
    static std::string s_oldTemporary;
    static bool s_hadTemporary;
};

ULONG_PTR ModelLoadAllocations::s_gdiplus = 0;
Files* ModelLoadAllocations::s_files = nullptr;
std::string ModelLoadAllocations::s_oldTemporary;
bool ModelLoadAllocations::s_hadTemporary = false;

// The fixtures are what the sweeps need: each file's picture found, decoded ahead and used.
TEST_F(ModelLoadAllocations, EachFileLoadsWholeWithItsPictureDecodedAhead)
{
    struct Case {
        const char* file;
        uint32_t parts;
        const char* texture;
    };
    const Case cases[] = {{"scene.wrl", 2, "base 4x4"}, {"wall.3ds", 1, "base 8x8"}, {"mesh.x", 1, "base 2x2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const uint64_t takenBefore = PicturesTakenAhead();
        Opened opened = OpenAsThePlayerDoes(s_files->Path(c.file));
        ASSERT_EQ(S_OK, opened.result);
        ASSERT_NE(nullptr, opened.object);
        EXPECT_EQ(c.parts, opened.model->m_partCount);
        EXPECT_NE(std::string::npos, Digest(opened).find(c.texture)) << Digest(opened);
        const bool ahead = std::strcmp(c.file, "mesh.x") != 0;
        EXPECT_EQ(ahead ? 1u : 0u, PicturesTakenAhead() - takenBefore);
        Finish(opened);
    }
}

const char* const kFiles[] = {"scene.wrl", "wall.3ds", "mesh.x"};

TEST_F(ModelLoadAllocations, EachAllocationOfTheLoadingThreadFailsInTurn)
{
    for (const char* file : kFiles) {
        SCOPED_TRACE(file);
        Sweep(file, CountedThreads::Calling, false, Stride(1));
    }
}

TEST_F(ModelLoadAllocations, EachAllocationOfTheThreadsTheLoadStartsFailsInTurn)
{
    for (const char* file : kFiles) {
        SCOPED_TRACE(file);
        Sweep(file, CountedThreads::Others, false, Stride(1));
    }
}

// Memory that stays short: the way out of the failure finds none either.
TEST_F(ModelLoadAllocations, EveryAllocationFromOneOnFails)
{
    for (const char* file : kFiles) {
        SCOPED_TRACE(file);
        Sweep(file, CountedThreads::Calling, true, Stride(kPersistentStride));
        Sweep(file, CountedThreads::Others, true, Stride(kPersistentStride));
    }
}

}  // namespace
