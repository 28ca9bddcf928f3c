// Every allocation of a project read and of a project write refused in turn, on every thread the
// call uses: the call answers E_OUTOFMEMORY with nothing handed out (or succeeds with everything),
// and the same call made again with memory gives what it gave before the first refusal.
#include "ProjectFixture.h"
#include "support/FailingNew.h"
#include "support/LiveParts.h"

#include "engine/core/Light_.h"
#include "engine/core/LoadedPart_.h"
#include "engine/core/TextureFunctions.h"
#include "engine/import/AnimationBlob.h"
#include "engine/import/Animation_.h"
#include "engine/import/ModelFileEntry.h"
#include "engine/render/BackG_.h"
#include "engine/render/BackgroundBlob.h"
#include "engine/render/DeviceModelData.h"
#include "engine/render/Fog_.h"
#include "engine/render/MaterialArchive.h"
#include "engine/render/MaterialDesc.h"
#include "engine/render/Material_.h"
#include "engine/render/ModelInterface.h"
#include "engine/render/Model_.h"
#include "engine/render/ObjectInterface.h"
#include "engine/render/Object_.h"
#include "engine/render/TLXMesh_.h"
#include "engine/render/Texture_.h"
#include "projectfile/CP3DWriteCodec.h"
#include "projectfile/CTempBlobLoader.h"
#include "projectfile/R3ECodecSettings.h"
#include "projectfile/ReadR3E.h"

#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <sstream>

#if defined(__SANITIZE_ADDRESS__)
#define SWEEP_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SWEEP_LEAK_CHECK 1
#endif
#endif
#ifdef SWEEP_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace projectfiletest {
namespace {

using testsupport::AllocationSweep;
using testsupport::FailNthAllocation;
using testsupport::SweepAllocationFailures;

std::string Hash(const void* data, size_t size)
{
    uint64_t hash = 1469598103934665603ull;
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

std::string Hash(const Bytes& bytes)
{
    return Hash(bytes.data(), bytes.size());
}

// Bytes of `symbols` values at random: about log2(symbols) bits a byte once compressed.
Bytes Grain(size_t size, unsigned symbols, uint32_t seed)
{
    std::mt19937 random(seed);
    Bytes out(size);
    for (uint8_t& b : out)
        b = uint8_t('a' + random() % symbols);
    return out;
}

// Memory the sweep lost: LeakSanitizer's check of the whole process, where the build has it
// (after the run that refused allocation n, when given).
void ExpectNoLeak(uint64_t n = 0)
{
#ifdef SWEEP_LEAK_CHECK
    EXPECT_EQ(0, __lsan_do_recoverable_leak_check()) << "leaks, reported above"
                                                     << (n ? " after allocation " + std::to_string(n) : std::string());
#else
    (void)n;
#endif
}

// How much of a sweep runs. By default every stride-th allocation from a random first one, the
// stride chosen so that a sweep makes about `runs` calls (the suite's share);
// KORVELIN_ALLOCATION_STRIDE (1: every allocation) and KORVELIN_ALLOCATION_FIRST (from 1) set them.
// A sweep reports up to KORVELIN_ALLOCATION_FAILURES failing runs (3) before it stops.
uint64_t FromEnvironment(const char* name, uint64_t fallback)
{
    const char* text = std::getenv(name);
    if (!text || !*text)
        return fallback;
    return std::strtoull(text, nullptr, 10);
}

// Where a sweep's refusals landed: the first refused allocation of each run that refused one, on
// the calling thread, on one of the codec's threads that works for the call, or elsewhere (a
// thread of the engine's own: the sweep counts every thread's allocations together).
struct Landing {
    uint64_t calling = 0;
    uint64_t workers = 0;
    uint64_t elsewhere = 0;
    std::string elsewhereStack;  // the first one's
    void Note(bool onCallingThread, const std::string& stack)
    {
        if (onCallingThread)
            ++calling;
        else if (testsupport::PathPassesThrough(stack, {"ParallelWork"}) ||
                 testsupport::PathPassesThrough(stack, {"R3EFileWriter"}))
            ++workers;
        else if (++elsewhere == 1)
            elsewhereStack = stack;
    }
};

// Sweeps run(n) over the allocations of a call that makes `points` of them with memory (in the
// run that counted them: where threads take part, their allocations interleave differently from
// run to run, and the count with them).
AllocationSweep Sweep(const std::string& what, uint64_t points, uint64_t runs, const Landing& landing,
                      const std::function<bool(uint64_t n)>& run)
{
    const uint64_t stride = std::max<uint64_t>(1, FromEnvironment("KORVELIN_ALLOCATION_STRIDE", points / runs));
    // The first refused allocation: one of the stride's first, and one the call makes.
    const uint64_t first = std::max<uint64_t>(
        1, FromEnvironment("KORVELIN_ALLOCATION_FIRST",
                           1 + std::random_device()() % std::min(stride, std::max<uint64_t>(points, 1))));
    const uint64_t offset = first - 1;
    const auto start = std::chrono::steady_clock::now();
    // KORVELIN_ALLOCATION_LEAKS=1: a leak check after every run, naming the first that leaked.
    const bool checkEachRun = FromEnvironment("KORVELIN_ALLOCATION_LEAKS", 0) != 0;
    const AllocationSweep sweep = SweepAllocationFailures(
        [&](uint64_t n) {
            const bool refused = run(n + offset);
            if (checkEachRun)
                ExpectNoLeak(n + offset);
            return refused;
        },
        100000, stride, FromEnvironment("KORVELIN_ALLOCATION_FAILURES", 3));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("[ sweep    ] %s: %llu allocation points (%llu in the last run), %llu runs with one refused "
                "(stride %llu from %llu: %llu on the calling thread, %llu on the call's codec threads, %llu "
                "elsewhere), %llu call paths refused, %.1f s\n",
                what.c_str(), static_cast<unsigned long long>(points), static_cast<unsigned long long>(sweep.points),
                static_cast<unsigned long long>(sweep.failedRuns), static_cast<unsigned long long>(stride),
                static_cast<unsigned long long>(offset + 1), static_cast<unsigned long long>(landing.calling),
                static_cast<unsigned long long>(landing.workers), static_cast<unsigned long long>(landing.elsewhere),
                static_cast<unsigned long long>(sweep.paths), seconds);
    if (landing.elsewhere)
        std::printf("[ sweep    ] the first refusal elsewhere:\n%s", landing.elsewhereStack.c_str());
    std::fflush(stdout);
    EXPECT_GT(sweep.failedRuns, 0u);
    if (::testing::Test::HasFailure())
        std::printf("[ sweep    ] again with KORVELIN_ALLOCATION_STRIDE=%llu KORVELIN_ALLOCATION_FIRST=%llu\n",
                    static_cast<unsigned long long>(stride), static_cast<unsigned long long>(first));
    return sweep;
}

// The calls a sweep of the suite makes (of a read, of a write); persistent sweeps make half.
constexpr uint64_t kReadRuns = 80;
constexpr uint64_t kWriteRuns = 16;

// The allocations a call makes with memory.
uint64_t AllocationsOf(const std::function<void()>& call)
{
    const FailNthAllocation count(UINT64_MAX);
    call();
    return count.Counted();
}

// The call's answer; an exception that comes out of it is a failure (a C interface answers).
template <typename Call>
HRESULT Calling(Call call, std::string& thrown)
{
    try {
        return call();
    } catch (const std::exception& e) {
        thrown = e.what();
    }
    return E_UNEXPECTED;
}

// ---- What a read gives, as text: blobs by their hashes, the rest as read ----

std::string TextureOutcome(Texture_* texture)
{
    std::ostringstream out;
    char* location = nullptr;
    LoadedPartGetNames(texture, nullptr, &location);
    out << (location ? location : "?");
    FreeLoadedPartNames(nullptr, &location);
    UINT width = 0, height = 0;
    texture->GetSize(&width, &height);
    out << ' ' << width << 'x' << height;
    Bytes pixels;
    IDirect3DTexture8* source = texture->GetSourceTexture();
    D3DLOCKED_RECT locked;
    if (source && source->LockRect(0, &locked, nullptr, D3DLOCK_READONLY) == S_OK) {
        for (UINT y = 0; y < height; ++y) {
            const auto* row = static_cast<const uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch;
            pixels.insert(pixels.end(), row, row + width * 4);
        }
        source->UnlockRect(0);
    }
    out << " pixels " << Hash(pixels);
    return out.str();
}

std::string MaterialOutcome(Material_* material)
{
    if (!material)
        return "none";
    std::ostringstream out;
    void* blob = nullptr;
    UINT size = 0;
    if (SUCCEEDED(SaveMaterialsToArchive(&material, 1, &blob, &size, nullptr)))
        out << "archive " << Hash(blob, size);
    FreeArray(&blob);
    Texture_* texture = nullptr;
    if (SUCCEEDED(MaterialGetTexture(material, 0, &texture)) && texture) {
        out << " texture " << TextureOutcome(texture);
        ReleaseTexture(&texture);
    }
    return out.str();
}

std::string LightOutcome(Light_* light)
{
    if (!light)
        return "none";
    uint8_t* blob = nullptr;
    uint32_t size = 0;
    LightSaveToBlob(light, &blob, &size);
    D3DXMATRIX transform;
    LightGetTransform(light, &transform);
    std::string text = "blob " + Hash(blob, size) + " at " + Hash(&transform, sizeof transform);
    FreeArray(&blob);
    return text;
}

std::string ModelOutcome(Model_* model)
{
    std::ostringstream out;
    Bytes vertices, indices;
    auto* data = static_cast<DeviceSpecificModelData_*>(model->m_primary);
    for (uint32_t m = 0; data && m < data->m_meshCount; ++m) {
        if (!data->m_meshes[m]) {
            out << " mesh " << m << " missing";
            continue;
        }
        ID3DXMesh* mesh = data->m_meshes[m]->m_mesh;
        BYTE* bytes = nullptr;
        if (mesh->LockVertexBuffer(D3DLOCK_READONLY, &bytes) == S_OK) {
            vertices.insert(vertices.end(), bytes, bytes + mesh->GetNumVertices() * model->m_vertexSize);
            mesh->UnlockVertexBuffer();
        }
        if (mesh->LockIndexBuffer(D3DLOCK_READONLY, &bytes) == S_OK) {
            indices.insert(indices.end(), bytes, bytes + mesh->GetNumFaces() * 6);
            mesh->UnlockIndexBuffer();
        }
    }
    out << " vertices " << Hash(vertices) << " indices " << Hash(indices) << " parts";
    for (uint32_t p = 0; p < model->m_partCount; ++p) {
        out << ' ' << model->m_parts[p].meshIndex << '/' << model->m_parts[p].firstFace << '/'
            << model->m_parts[p].faceCount;
        Material_* material = nullptr;
        ModelGetPartMaterial(model, p, &material);
        out << " (" << MaterialOutcome(material) << ')';
        if (material)
            ReleaseMaterial(&material);
    }
    tolmVector<PartSettings> settings;
    ModelGetPartSettings(model, &settings);
    out << " settings";
    for (const PartSettings& part : settings.GetArray())
        out << ' ' << Hash(&part, 63);
    Animation_* animation = nullptr;
    out << " animation";
    if (SUCCEEDED(ModelGetAnimation(model, &animation)) && animation) {
        uint8_t* blob = nullptr;
        uint32_t size = 0;
        if (SUCCEEDED(AnimationSaveToBlob(animation, &blob, &size)))
            out << ' ' << Hash(blob, size);
        FreeBackgroundBlob(&blob);
        ReleaseAnimation(&animation);
    } else {
        out << " none";
    }
    ModelTaggedBlock* blocks = nullptr;
    uint32_t count = 0;
    if (SUCCEEDED(ModelGetTaggedBlocks(model, &blocks, &count)))
        for (uint32_t b = 0; b < count; ++b)
            out << " block " << std::hex << blocks[b].tag << std::dec << ':' << blocks[b].size << ':'
                << Hash(blocks[b].data, blocks[b].size);
    uint32_t lights = 0;
    ModelLightRecord* records = nullptr;
    ModelGetLightRecords(model, &lights, &records);
    out << " light records " << lights << ' ' << Hash(records, lights * sizeof(ModelLightRecord));
    FreeArray(&records);
    return out.str();
}

std::string ViewpointOutcome(const R3EViewpoint& view)
{
    std::ostringstream out;
    out << view.name << " camera " << Hash(&view.camera, sizeof view.camera) << " extras " << view.extrasFlags
        << " roofs " << view.roofs << " group " << int(view.secondGroupByte) << ':' << view.secondGroupValue << ':'
        << Hash(view.secondGroupList.data(), view.secondGroupList.size() * 4) << " floors " << view.floorMode << ':'
        << view.floorIndex << ':' << Hash(view.floorSet.data(), view.floorSet.size() * 4);
    return out.str();
}

// The environment's values, its background's description with its pictures and ground, its fog.
std::string EnvironmentOutcome(const R3EEnvironment& e)
{
    std::ostringstream out;
    out << "present " << int(e.present);
    if (!e.present)
        return out.str();
    out << " background";
    BackgroundDescStruct_TYP* desc = nullptr;
    if (e.background && SUCCEEDED(BackgroundGetDesc(e.background, &desc)) && desc) {
        uint8_t* blob = nullptr;
        uint32_t size = 0;
        if (SUCCEEDED(BackgroundDescToBlob(desc, &blob, &size, nullptr, nullptr)))
            out << ' ' << Hash(blob, size);
        FreeBackgroundBlob(&blob);
        for (uint32_t t = 0; t < desc->textureCount && desc->textures; ++t)
            out << " picture " << (desc->textures[t] ? TextureOutcome(desc->textures[t]) : "none");
        FreeBackgroundDesc(&desc);
        Model_* ground = nullptr;
        if (SUCCEEDED(BackgroundGetGroundModel(e.background, &ground)) && ground) {
            Material_* material = nullptr;
            ModelGetPartMaterial(ground, 0, &material);
            out << " ground " << MaterialOutcome(material);
            if (material)
                ReleaseMaterial(&material);
            ReleaseModel(&ground);
        }
    } else {
        out << " none";
    }
    float start = 0, end = 0, color[4] = {};
    uint8_t fill = 0, enabled = 0;
    if (e.fog && SUCCEEDED(FogGetValues(e.fog, &start, &end, color, &fill, &enabled)))
        out << " fog " << start << ' ' << end << ' ' << Hash(color, sizeof color) << ' ' << int(fill) << ' '
            << int(enabled);
    else
        out << " no fog";
    out << " light " << e.lightFactor << " planes " << Hash(e.clipPlane0, sizeof e.clipPlane0) << ' '
        << Hash(e.clipPlane2, sizeof e.clipPlane2) << ' ' << e.clipPlane2Value << ' '
        << Hash(e.clipPlane3, sizeof e.clipPlane3) << ' ' << Hash(e.clipPlane4, sizeof e.clipPlane4) << " words "
        << e.modeWord << ' ' << int(e.lightMarker) << ' ' << e.clearColor << ' ' << e.indexWord << ' '
        << int(e.headLight) << ' ' << e.unstored << " reflection " << e.reflectionMode << ' '
        << e.reflectionParameter << ' ' << int(e.reflectionByte) << " marker "
        << Hash(e.markerPoint, sizeof e.markerPoint) << " wings " << (e.stageWings ? e.stageWings->Size() : 0);
    return out.str();
}

std::string ReadOutcome(const ReadResult& r)
{
    std::ostringstream out;
    out << "partly " << LastR3EReadWasPartial() << " time " << r.timeLow << ':' << r.timeHigh << '\n';
    std::map<Model_*, size_t> models;
    for (uint32_t i = 0; i < r.objects.Size(); ++i) {
        Object_* object = r.objects.At(i);
        out << "object " << i;
        if (!object) {
            out << " none\n";
            continue;
        }
        D3DXMATRIX placement;
        ObjectGetTransform(object, &placement);
        out << " at " << Hash(&placement, sizeof placement);
        Model_* model = nullptr;
        ObjectGetModel(object, &model);
        const auto [seen, added] = models.emplace(model, models.size());
        out << " model " << seen->second;
        if (added && model)
            out << ModelOutcome(model);
        if (model)
            model->Release();
        Material_** parts = nullptr;
        UINT count = 0;
        if (SUCCEEDED(ObjectGetPartMaterials(object, &parts, &count))) {
            for (UINT p = 0; p < count; ++p)
                out << "\n  part " << p << ' ' << MaterialOutcome(parts[p]);
            FreeMaterialList(&parts, count);
        }
        Light_* light = nullptr;
        ObjectGetLight(object, &light);
        int index = -1;
        for (uint32_t l = 0; light && l < r.lights.Size(); ++l)
            if (r.lights.At(l) == light)
                index = int(l);
        out << "\n  light " << index;
        if (light)
            ReleaseLight(&light);
        if (SUCCEEDED(ObjectGetModelLight(object, 0, &light))) {
            out << " model light " << LightOutcome(light);
            if (light)
                ReleaseLight(&light);
        }
        out << '\n';
    }
    for (uint32_t l = 0; l < r.lights.Size(); ++l)
        out << "light " << l << ' ' << LightOutcome(r.lights.At(l)) << '\n';
    out << "start view " << Hash(&r.startView, sizeof r.startView) << '\n';
    for (uint32_t v = 0; v < r.viewpoints.Size(); ++v)
        out << "viewpoint " << ViewpointOutcome(r.viewpoints.At(v)) << '\n';
    out << "light settings " << Hash(&r.lightSettings, offsetof(R3ELightSettings, trailingWords)) << '\n';
    out << "environment " << EnvironmentOutcome(r.environment) << '\n';
    for (const FloorEntry& floor : r.floorTables.floors)
        out << "floor " << floor.name << ' ' << floor.building << '\n';
    for (const FloorObjectEntry& entry : r.floorTables.objectFloors)
        out << "object floor " << entry.kind << ' ' << entry.second << ' ' << entry.floor << ' ' << entry.fourth
            << '\n';
    return out.str();
}

// Nothing handed out: the outputs as ReadResult makes them.
void ExpectUntouched(const ReadResult& r)
{
    EXPECT_EQ(0u, r.objects.Size());
    EXPECT_EQ(0u, r.lights.Size());
    EXPECT_EQ(0u, r.viewpoints.Size());
    R3EStartView startView;
    std::memset(&startView, 0x5A, sizeof startView);
    EXPECT_EQ(0, std::memcmp(&startView, &r.startView, sizeof startView));
    R3ELightSettings settings;
    std::memset(&settings, 0x5A, sizeof settings);
    EXPECT_EQ(0, std::memcmp(&settings, &r.lightSettings, sizeof settings));
    EXPECT_EQ(0, r.environment.present);
    EXPECT_EQ(nullptr, r.environment.background);
    EXPECT_EQ(nullptr, r.environment.fog);
    EXPECT_TRUE(r.floorTables.floors.empty() && r.floorTables.objectFloors.empty());
}

// ---- The file's make-up ----

struct ChunkInfo {
    uint32_t kind = 0;
    char level = 0;           // bzip2's block size digit
    size_t storedSize = 0;
    size_t blocks = 0;        // bzip2 block magics in the stream (a few may be chance)
    Bytes records;            // decoded
};

std::vector<ChunkInfo> Chunks(const Bytes& file)
{
    std::vector<ChunkInfo> chunks;
    for (size_t at = 76; at + 20 <= file.size();) {
        ChunkInfo chunk;
        chunk.kind = U32At(file, at + 4);
        if (chunk.kind == 0x80008000)
            break;
        chunk.storedSize = U32At(file, at + 12);
        const uint8_t* data = file.data() + at + 20;
        Stream stream;
        stream.Append(data, uint32_t(chunk.storedSize));
        if (chunk.kind == 0x10000000) {
            chunk.level = char(data[3]);
            // The block magic 0x314159265359 at any bit offset.
            for (size_t bit = 32; bit + 48 <= chunk.storedSize * 8; ++bit) {
                uint64_t v = 0;
                for (size_t k = 0; k < 48; ++k)
                    v = v << 1 | (data[(bit + k) / 8] >> (7 - (bit + k) % 8) & 1);
                chunk.blocks += v == 0x314159265359ull;
            }
            EXPECT_TRUE(stream.Decompress(U32At(file, at + 8)));
        }
        chunk.records = stream.Bytes();
        chunks.push_back(std::move(chunk));
        at += 20 + U32At(file, at + 12);
    }
    return chunks;
}

bool Holds(const Bytes& bytes, const Bytes& part)
{
    return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
}

// What the sweeps below are meant to reach is in the file.
void ExpectTheChunksTheSweepIsFor(const Bytes& file, bool searchedOnThreadsToo)
{
    const Bytes png = {0x89, 'P', 'N', 'G'};
    const Bytes jpeg2000 = {0xFF, 0x4F, 0xFF, 0x51};
    bool searchedOnThreads = false, levelOne = false, levelNine = false, pngs = false, codeStreams = false;
    for (const ChunkInfo& chunk : Chunks(file)) {
        // Past the size from which a stream is searched for its blocks on several threads, and of
        // blocks decoded on several.
        searchedOnThreads |= chunk.blocks >= 2 && chunk.storedSize > 1024 * 1024;
        levelOne |= chunk.level == '1';
        levelNine |= chunk.level == '9';
        pngs |= Holds(chunk.records, png);
        codeStreams |= Holds(chunk.records, jpeg2000);
    }
    EXPECT_EQ(searchedOnThreadsToo, searchedOnThreads) << "a chunk past a megabyte, searched and decoded on threads";
    EXPECT_TRUE(levelOne);
    EXPECT_TRUE(levelNine);
    EXPECT_TRUE(pngs);
    EXPECT_TRUE(codeStreams);
}

// ---- The scene ----

// The tower's data block: of the sweeps in the suite, and one that makes the data blocks' chunk a
// stream of more than a megabyte, searched for its blocks on several threads (from a megabyte on)
// as well as decoded on them.
constexpr size_t kSmallBlock = 210'000;
constexpr size_t kLargeBlock = 1'300'000;

// Where the thread starts of a call lie: every start goes through StartWorkThread.
const std::vector<std::string> kThreadStarts = {"StartWorkThread"};

// The engine's parts alive once the release cache is empty.
testsupport::LiveParts PartsAlive()
{
    g_pAllGlobals->m_releaseCache.Clear();
    return testsupport::CountLiveParts();
}

class AllocationSweepTest : public ProjectFixture {
protected:
    void SetUp() override
    {
        ProjectFixture::SetUp();
        m_saved = GetR3ECodecSettings();
    }
    void TearDown() override
    {
        SetR3ECodecSettings(m_saved);
        ReleaseScene();
        ProjectFixture::TearDown();
    }

    // The project's scene (ProjectScene) with pictures that are stored as PNG files and as JPEG
    // 2000 (the background's among them), and a third model, a tower that carries a data block:
    // the three models' blobs are made on three threads. With the large block the data blocks'
    // chunk is a stream of more than a megabyte in two blocks, searched for its blocks and decoded
    // on several threads. The object records' chunk is level 1, the others level 9.
    void MakeScene(size_t towerBlock = kSmallBlock)
    {
        m_images = std::make_unique<ImageLoader>();
        std::vector<uint32_t> gradient, photo;
        for (uint32_t i = 0; i < 32 * 32; ++i)
            gradient.push_back(0xFF000000 | (i % 32) * 8 << 16 | (i / 32) * 8 << 8 | (i * 7 & 0xFF));
        std::mt19937 random(3);
        for (uint32_t i = 0; i < 48 * 48; ++i) {
            const auto channel = [&](double phase) {
                const double v = 128 + 90 * std::sin((i % 48) * 0.09 + phase) * std::cos((i / 48) * 0.07 - phase) +
                                 int(random() % 9) - 4;
                return uint32_t(std::clamp(v, 0.0, 255.0));
            };
            photo.push_back(0xFF000000 | channel(0) << 16 | channel(1.3) << 8 | channel(2.1));
        }
        m_images->images["\\\\SERVER\\SHARE\\TEX\\WOOD.PNG"] = PngOf(32, 32, gradient);
        m_images->images["C:\\TEX\\GLASS.PNG"] = PngOf(2, 2, {0x40FFFFFF, 0xFFFFFFFF, 0x80FFFFFF, 0xFF808080});
        m_images->images["C:\\TEX\\PHOTO.PNG"] = PngOf(48, 48, photo);
        m_images->images["C:\\TEX\\SKY.PNG"] = PngOf(4, 2, {0xFF2040C0, 0xFF3050D0, 0xFF4060E0, 0xFF5070F0,
                                                            0xFF80A0FF, 0xFF90B0FF, 0xFFA0C0FF, 0xFFB0D0FF});
        Material_* wood = Textured("\\\\server\\share\\tex\\wood.png");
        Material_* glass = Textured("c:\\tex\\glass.png", true);
        Material_* facade = Textured("c:\\tex\\photo.png");
        MakeProjectScene(m_scene, wood, glass, facade, "c:\\tex\\sky.png");

        Model_* tower = MakeModel(rendertest::Cube(), {rendertest::PartRecord(0, 12, Color(0.6f, 0.6f, 0.6f))});
        Bytes grain = Grain(towerBlock, 128, 5);
        const ModelTaggedBlock block = {0x556, grain.data(), uint32_t(grain.size())};
        ASSERT_EQ(S_OK, ModelAddTaggedBlock(tower, &block));
        m_scene.slots.push_back(Place(tower, 30));
        m_scene.floors.objectFloors.push_back({});
        m_scene.params.flags |= R3E_PARAMS_STORE_THRESHOLD;
        m_scene.params.storeThreshold = 0;  // compressed whenever that makes it smaller
        m_scene.params.keepNetworkNames = 1;
    }
    // The references each mesh of the scene's models has: a write that fails must leave them as
    // they were (one kept too many is a model that never goes).
    std::vector<ULONG> MeshReferences() const
    {
        std::vector<ULONG> references;
        for (const Object_* object : m_objects) {
            const Model_* model = object ? object->m_model : nullptr;
            const auto* data = model ? static_cast<DeviceSpecificModelData_*>(model->m_primary) : nullptr;
            for (uint32_t i = 0; data && i < data->m_meshCount; ++i) {
                ID3DXMesh* mesh = data->m_meshes[i] ? data->m_meshes[i]->m_mesh : nullptr;
                if (mesh) {
                    mesh->AddRef();
                    references.push_back(mesh->Release());
                }
            }
        }
        return references;
    }
    void ReleaseScene()
    {
        ReleaseObjects();
        m_scene.Release();
        m_images.reset();
    }

    HRESULT Write(uint8_t** block, uint32_t* size, tolmVector<std::string>* names)
    {
        return WriteR3E(m_scene.slots.data(), uint32_t(m_scene.slots.size()), m_scene.lights.data(),
                        uint32_t(m_scene.lights.size()), &m_scene.params, block, size, names, kProducer, nullptr);
    }

    HRESULT ReadFile(const char* path, ReadResult& r)
    {
        r.hr = ReadR3EFile(path, &r.objects, &r.lights, &r.startView, &r.viewpoints, &r.lightSettings,
                           &r.environment, &r.floorTables, &r.timeLow, &r.timeHigh, kAccepted);
        return r.hr;
    }

    // Writes the scene (its tower's block of that size) on one thread into a file of its own
    // (removed with the fixture), lets the scene go and starts the engine again: the reads make
    // everything from the file. The read's outcome with memory goes to `expected`.
    std::string WriteTheFile(std::string& expected, size_t towerBlock = kSmallBlock)
    {
        MakeScene(towerBlock);
        uint8_t* block = nullptr;
        uint32_t size = 0;
        SetR3ECodecSettings({1, 0});
        EXPECT_EQ(S_OK, Write(&block, &size, nullptr));
        const Bytes file(block, block + size);
        FreeR3EBuffer(&block);
        ExpectTheChunksTheSweepIsFor(file, towerBlock == kLargeBlock);
        ReleaseScene();
        RestartEngine();
        m_file.emplace();
        const std::string path = m_file->Write("sweep.qrb", file);
        ReadResult first;
        EXPECT_EQ(S_OK, ReadFile(path.c_str(), first));
        EXPECT_EQ(5u, first.objects.Size());
        EXPECT_EQ(2u, first.viewpoints.Size());
        EXPECT_NE(nullptr, first.environment.background);
        EXPECT_NE(nullptr, first.environment.fog);
        expected = ReadOutcome(first);
        return path;
    }

    // A read with the n-th allocation refused (from the n-th on with `persistent`; of the paths
    // through `within` alone when given), checked, then the read with memory after it; whether
    // anything was refused. The refused allocation's call path goes to `stack`.
    bool CheckedRead(const std::string& path, const std::string& expected, uint64_t n, bool persistent,
                     const std::vector<std::string>& within, Landing& landing, std::string& stack)
    {
        bool refused = false, onCallingThread = false;
        std::string thrown;
        const testsupport::LiveParts before = PartsAlive();
        ReadResult r;
        {
            const FailNthAllocation fail(n, persistent, testsupport::CountedThreads::All, within);
            r.hr = Calling([&] { return ReadFile(path.c_str(), r); }, thrown);
            refused = fail.Refused() > 0;
            onCallingThread = fail.RefusedOnCallingThread();
            if (refused)
                stack = fail.RefusedStack();
        }
        if (refused)
            landing.Note(onCallingThread, stack);
        SCOPED_TRACE(testing::Message() << "allocation " << n << " refused at\n" << stack);
        {
            EXPECT_EQ("", thrown) << "what came out of the call";
            if (r.hr == S_OK) {
                // The read made do without it: everything is there all the same.
                EXPECT_EQ(expected, ReadOutcome(r));
            } else {
                EXPECT_TRUE(refused);
                EXPECT_EQ(E_OUTOFMEMORY, r.hr);
                ExpectUntouched(r);
            }
            r.Release();
        }
        EXPECT_EQ(before, PartsAlive()) << "after allocation " << n << " was refused: " << before.Text() << " before, "
                                       << PartsAlive().Text() << " after";
        ReadResult again;
        EXPECT_EQ(S_OK, ReadFile(path.c_str(), again)) << "after allocation " << n << " was refused";
        EXPECT_EQ(expected, ReadOutcome(again)) << "after allocation " << n << " was refused";
        return refused;
    }

    // The written bytes after the header (its time and file identifier differ from file to file)
    // up to the digest, which must be the SHA-512 of what precedes it.
    static std::string WriteOutcome(const uint8_t* block, uint32_t size)
    {
        if (size < 76 + 64)
            return "short";
        GChecksum* sha = g_checksum_new(G_CHECKSUM_SHA512);
        g_checksum_update(sha, block, gssize(size - 64));
        uint8_t digest[64];
        gsize length = sizeof digest;
        g_checksum_get_digest(sha, digest, &length);
        g_checksum_free(sha);
        if (std::memcmp(digest, block + size - 64, 64) != 0)
            return "digest wrong";
        return std::to_string(size) + " bytes " + Hash(block + 76, size - 76 - 64);
    }

    // A write of the scene with the n-th allocation refused, as CheckedRead, with the caller's list
    // of names holding `other` before; `expected` and `expectedNames` are what a write with memory
    // gives.
    bool CheckedWrite(const std::string& expected, const std::vector<std::string>& expectedNames,
                      const std::string& other, uint64_t n, bool persistent, const std::vector<std::string>& within,
                      Landing& landing, std::string& stack)
    {
        bool refused = false, onCallingThread = false;
        std::string thrown;
        uint8_t* block = nullptr;
        uint32_t size = 0;
        tolmVector<std::string> names;
        names.PushBack(other);
        const std::vector<ULONG> references = MeshReferences();
        const testsupport::LiveParts before = PartsAlive();
        HRESULT hr;
        {
            const FailNthAllocation fail(n, persistent, testsupport::CountedThreads::All, within);
            hr = Calling([&] { return Write(&block, &size, &names); }, thrown);
            refused = fail.Refused() > 0;
            onCallingThread = fail.RefusedOnCallingThread();
            if (refused)
                stack = fail.RefusedStack();
        }
        if (refused)
            landing.Note(onCallingThread, stack);
        SCOPED_TRACE(testing::Message() << "allocation " << n << " refused at\n" << stack);
        EXPECT_EQ("", thrown) << "what came out of the call";
        if (hr == S_OK) {
            EXPECT_EQ(expected, WriteOutcome(block, size));
            EXPECT_EQ(expectedNames, names.GetArray());
        } else {
            EXPECT_TRUE(refused);
            EXPECT_EQ(E_OUTOFMEMORY, hr);
            EXPECT_EQ(nullptr, block);
            EXPECT_EQ(0u, size);
            EXPECT_EQ(std::vector<std::string>{other}, names.GetArray()) << "nothing handed out";
        }
        FreeR3EBuffer(&block);
        EXPECT_EQ(references, MeshReferences()) << "the scene's meshes keep the references they had";
        EXPECT_EQ(before, PartsAlive()) << before.Text() << " before, " << PartsAlive().Text() << " after";
        names.Clear();
        names.PushBack(other);
        EXPECT_EQ(S_OK, Write(&block, &size, &names)) << "after allocation " << n << " was refused";
        EXPECT_EQ(expected, WriteOutcome(block, size)) << "after allocation " << n << " was refused";
        EXPECT_EQ(expectedNames, names.GetArray());
        FreeR3EBuffer(&block);
        return refused;
    }

    R3ECodecSettings m_saved;
    std::unique_ptr<ImageLoader> m_images;
    ProjectScene m_scene;
    std::optional<rendertest::TempFolder> m_file;
};

// The loader that hands a read's picture bytes to the engine copies them: without memory for the
// copy the picture's load fails as out of memory (it was a picture nobody has, and the read went
// on without it), and with memory it loads.
TEST_F(AllocationSweepTest, APictureWhoseBytesCannotBeCopiedIsOutOfMemory)
{
    std::vector<uint32_t> pixels(37 * 23);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = 0xFF000000 | uint32_t(i * 2654435761u >> 8);
    const Bytes png = PngOf(37, 23, pixels);
    CTempBlobLoader* holder = nullptr;
    CTempBlobLoader* loader = CTempBlobLoader::GetOrCreate(&holder);
    loader->Arm("picture", png.data(), uint32_t(png.size()));
    static size_t refusedSize;
    refusedSize = png.size();
    Texture_* texture = nullptr;
    const testsupport::NewRefusal before =
        testsupport::SetNewRefusal([](size_t bytes) { return bytes == refusedSize; });
    const HRESULT refused = LoadTexture("picture.png", nullptr, &texture);
    testsupport::SetNewRefusal(before);
    EXPECT_EQ(E_OUTOFMEMORY, refused);
    EXPECT_EQ(nullptr, texture);
    ASSERT_EQ(S_OK, LoadTexture("picture.png", nullptr, &texture));
    UINT width = 0, height = 0;
    texture->GetSize(&width, &height);
    EXPECT_EQ(37u, width);
    EXPECT_EQ(23u, height);
    ReleaseTexture(&texture);
    loader->Disarm();
    loader->Release();
    holder->Release();
}

// The count the sweeps compare sees a part that a load record still reaches: a texture kept with
// a reference too many is alive after its holder let it go, and goes with its last reference.
TEST_F(AllocationSweepTest, APartKeptWithAReferenceTooManyIsCounted)
{
    ImageLoader images;
    images.images["KEPT.PNG"] = PngOf(2, 2, {0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000});
    const testsupport::LiveParts before = PartsAlive();
    Texture_* texture = nullptr;
    ASSERT_EQ(S_OK, LoadTexture("kept.png", nullptr, &texture));
    texture->AddRef();
    ReleaseTexture(&texture);
    testsupport::LiveParts kept = before;
    ++kept.textures;
    EXPECT_EQ(kept, PartsAlive()) << PartsAlive().Text();
    LoadTexture("kept.png", nullptr, &texture);  // the one the load record holds
    ASSERT_NE(nullptr, texture);
    texture->Release();
    texture->Release();
    EXPECT_EQ(before, PartsAlive()) << PartsAlive().Text();
}

TEST_F(AllocationSweepTest, ReadOnOneAndOnFourThreads)
{
    std::string expected;
    const std::string path = WriteTheFile(expected);
    ASSERT_FALSE(HasFailure());
    for (const unsigned threads : {1u, 4u}) {
        for (const bool persistent : {false, true}) {
            SetR3ECodecSettings({threads, 0});
            const std::string what = "read, " + std::to_string(threads) + (threads == 1 ? " thread" : " threads") +
                                     (persistent ? ", every allocation from the n-th on refused" : "");
            SCOPED_TRACE(what);
            const uint64_t points = AllocationsOf([&] {
                ReadResult r;
                ReadFile(path.c_str(), r);
            });
            Landing landing;
            Sweep(what, points, persistent ? kReadRuns / 2 : kReadRuns, landing, [&](uint64_t n) {
                std::string stack;
                return CheckedRead(path, expected, n, persistent, {}, landing, stack);
            });
            if (HasFailure())
                break;
        }
    }
    ExpectNoLeak();
}

TEST_F(AllocationSweepTest, WriteOnOneAndOnFourThreads)
{
    MakeScene();
    const std::string other = "\\\\other\\root\\kept.png";  // in the caller's list before
    std::string expected;
    std::vector<std::string> expectedNames;
    for (const unsigned threads : {1u, 4u}) {
        SetR3ECodecSettings({threads, 0});
        uint8_t* block = nullptr;
        uint32_t size = 0;
        tolmVector<std::string> names;
        names.PushBack(other);
        ASSERT_EQ(S_OK, Write(&block, &size, &names));
        const std::string written = WriteOutcome(block, size);
        FreeR3EBuffer(&block);
        if (threads == 1) {
            expected = written;
            expectedNames = names.GetArray();
            ASSERT_EQ(2u, expectedNames.size());
        }
        ASSERT_EQ(expected, written) << "four threads write the bytes of one";
    }
    for (const unsigned threads : {1u, 4u}) {
        for (const bool persistent : {false, true}) {
            SetR3ECodecSettings({threads, 0});
            const std::string what = "write, " + std::to_string(threads) +
                                     (threads == 1 ? " thread" : " threads") +
                                     (persistent ? ", every allocation from the n-th on refused" : "");
            SCOPED_TRACE(what);
            const uint64_t points = AllocationsOf([&] {
                uint8_t* block = nullptr;
                uint32_t size = 0;
                Write(&block, &size, nullptr);
                FreeR3EBuffer(&block);
            });
            ASSERT_FALSE(MeshReferences().empty());
            Landing landing;
            Sweep(what, points, persistent ? kWriteRuns / 2 : kWriteRuns, landing, [&](uint64_t n) {
                std::string stack;
                return CheckedWrite(expected, expectedNames, other, n, persistent, {}, landing, stack);
            });
            if (HasFailure())
                break;
        }
    }
    ExpectNoLeak();
}

// The thread starts of a read and a write on four threads, each refused in turn (and from each
// on): the starts of the block search's threads and of the writer's model blobs among them, where
// the threads started before are running when a later start fails.
TEST_F(AllocationSweepTest, ThreadStartsOfAReadAndAWriteOnFourThreads)
{
    if (!FailNthAllocation::PathFilterWorks())
        GTEST_SKIP() << "a call path is told only with the sanitizer's symbolizer";
    std::string expected;
    const std::string path = WriteTheFile(expected, kLargeBlock);
    ASSERT_FALSE(HasFailure());
    SetR3ECodecSettings({4, 0});
    // The places the sweeps must reach: a start of the threads that search a stream for its
    // blocks, and a start of the threads that make the writer's model blobs, each past the first
    // (with a thread running) too.
    const std::vector<std::string> blockSearch = {"StartWorkThread", "RunParallel", "FindBlocks"};
    const std::vector<std::string> modelBlobs = {"StartWorkThread", "RunParallel", "CP3DWriteCodec::WriteFile"};
    for (const bool persistent : {false, true}) {
        Landing landing;
        uint64_t searchStarts = 0;
        const AllocationSweep read = SweepAllocationFailures([&](uint64_t n) {
            std::string stack;
            const bool refused = CheckedRead(path, expected, n, persistent, kThreadStarts, landing, stack);
            searchStarts += refused && testsupport::PathPassesThrough(stack, blockSearch);
            return refused;
        }, 1000, 1, 3);
        std::printf("[ sweep    ] read, 4 threads, thread starts%s: %llu runs with one refused, %llu in the block "
                    "search\n",
                    persistent ? " from the n-th on" : "", static_cast<unsigned long long>(read.failedRuns),
                    static_cast<unsigned long long>(searchStarts));
        EXPECT_GE(searchStarts, persistent ? 1u : 2u);
    }
    ReleaseScene();
    RestartEngine();
    MakeScene();
    const std::string other = "\\\\other\\root\\kept.png";
    uint8_t* block = nullptr;
    uint32_t size = 0;
    tolmVector<std::string> names;
    names.PushBack(other);
    ASSERT_EQ(S_OK, Write(&block, &size, &names));
    const std::string written = WriteOutcome(block, size);
    FreeR3EBuffer(&block);
    for (const bool persistent : {false, true}) {
        Landing landing;
        uint64_t blobStarts = 0;
        const AllocationSweep write = SweepAllocationFailures([&](uint64_t n) {
            std::string stack;
            const bool refused =
                CheckedWrite(written, names.GetArray(), other, n, persistent, kThreadStarts, landing, stack);
            blobStarts += refused && testsupport::PathPassesThrough(stack, modelBlobs);
            return refused;
        }, 1000, 1, 3);
        std::printf("[ sweep    ] write, 4 threads, thread starts%s: %llu runs with one refused, %llu of the model "
                    "blobs' threads\n",
                    persistent ? " from the n-th on" : "", static_cast<unsigned long long>(write.failedRuns),
                    static_cast<unsigned long long>(blobStarts));
        EXPECT_GE(blobStarts, persistent ? 1u : 2u);
    }
    std::fflush(stdout);
    ExpectNoLeak();
}

}  // namespace
}  // namespace projectfiletest
