// Loading and writing a large project (hundreds of textured objects, 50 MB and more of decoded
// chunk data) against libbz2 (de)compressing the same chunks on one core, measured alternately
// in one run, and the peak memory of a load against the decoded data. The ratios come last.
//
//   bench_codec [--models N] [--textures N] [--rounds R] [--threads T] [--only load|write|decode]
//               [--save FILE]
//
// --save keeps the generated project in FILE (for bench_read_limited).
// --only measures one side (the other one's figures are left out), for profiles of it; "decode"
// measures the chunks' bzip2 decoding alone, the project's decoder on one thread against libbz2.
#include "bench/common/ModelDigest.h"
#include "projectfile/Bzip2Blocks.h"
#include "projectfile/CP3DWriteCodec.h"
#include "projectfile/R3ECodecSettings.h"
#include "projectfile/ReadR3E.h"

#include "com/Stream.h"
#include "engine/core/AllGlobals_.h"
#include "engine/core/AllLoaders_.h"
#include "engine/core/Light_.h"
#include "engine/render/MaterialDesc.h"
#include "engine/render/Material_.h"
#include "engine/render/DeviceModelData.h"
#include "engine/render/ModelInterface.h"
#include "engine/render/Model_.h"
#include "engine/render/TLXMesh_.h"
#include "engine/render/ObjectInterface.h"
#include "gdiplus/Gdiplus.h"
#include "win32/backend/d3d/D3DWindowSystem.h"
#include "win32/backend/headless/HeadlessBackend.h"

#include <bzlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// Builds a scene of textured sheets in a headless engine, writes it as a project, and times the
// codec against libbz2 on the same chunks. Write produces the file, BzipChunks cuts its bzip2
// chunks out as the yardstick's input, and ReadRecords and Load read the file back. The codec's
// thread count is shared state: main sets it with SetR3ECodecSettings before each measure, so the
// order of those calls decides what a figure means. Load restarts the engine, so scene and loader
// have to be gone by then. Sequential and parallel results are compared, and a difference makes
// the exit code 1.
const GUID kProducer = {0x6b6f7276, 0x656c, 0x696e, {0x62, 0x65, 0x6e, 0x63, 0x68, 0x30, 0x30, 0x31}};
// The null entry ends the list. ReadRecords and Load pass it so that files stamped with kProducer
// by Write are accepted.
const GUID* const kAccepted[] = {&kProducer, nullptr};

constexpr int kTextureSize = 512;
// Kept at 1 or more by the option parsing, because MakeScene takes the model number modulo this
// value.
int g_textures = 96;
// 80 gives 6,400 vertices and 79 * 79 * 2 = 12,482 faces per model.
constexpr int kGrid = 80;  // vertices along each side of a model's sheet

// Reads four bytes, lowest first; the caller makes sure that at + 3 lies inside the buffer. The
// top byte is widened to unsigned before the shift, since a promoted int would run into its sign
// bit.
uint32_t U32At(const Bytes& b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Takes its own copy, so sorting leaves the caller's rounds in order. The list must hold at least
// one value; an even count gives the upper of the two middle ones, so four rounds yield the third
// smallest.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Finds the line "key: N kB" and returns N in bytes, or 0 if no line has that key. The colon in
// the prefix keeps a key from matching a longer one that begins the same way.
uint64_t ProcessStatus(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0)
            return std::stoull(line.substr(prefix.size())) * 1024;
    // Reached when the key is absent or the file cannot be opened.
    return 0;
}

// Writing 5 here makes Linux set the process's peak resident size (VmHWM) back to the current one.
// Without it, a load would report the highest peak of everything run before.
bool ResetPeakMemory()
{
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    // Flushed so that a refusal by the kernel shows in the stream state before it is returned.
    out.flush();
    return bool(out);
}

// A PNG picture with shading, fine noise and a transparent border (so that it is stored as PNG).
Bytes Picture(int index)
{
    Gdiplus::Bitmap bitmap(kTextureSize, kTextureSize, PixelFormat32bppARGB);
    // Seeded with the index, so a picture has the same pixels on every run and file sizes stay
    // comparable.
    std::mt19937 random(index);
    Gdiplus::BitmapData data;
    Gdiplus::Rect all(0, 0, kTextureSize, kTextureSize);
    bitmap.LockBits(&all, Gdiplus::ImageLockModeWrite, PixelFormat32bppARGB, &data);
    for (int y = 0; y < kTextureSize; ++y) {
        // Stride counts bytes, so the row address is worked out on a byte pointer before the cast
        // to pixels.
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(data.Scan0) + y * data.Stride);
        for (int x = 0; x < kTextureSize; ++x) {
            // One noise value from 0 to 23 shifts all three colours of a pixel, which keeps the
            // picture from compressing to almost nothing.
            const uint32_t n = random() % 24;
            const uint32_t alpha = (x < 4 || y < 4) ? 0 : 255;
            // For index 1, x 80, y 40 and n 5, red is 10 + 5 + 10 = 25, green 5 + 5 = 10 and blue
            // 7 + 5 = 12. The masks wrap larger sums instead of letting them spill into the
            // neighbouring channel.
            row[x] = alpha << 24 | ((x / 8 + n + index * 10) & 0xFF) << 16 | ((y / 8 + n) & 0xFF) << 8 |
                     (((x + y) / 16 + n) & 0xFF);
        }
    }
    bitmap.UnlockBits(&data);
    IStream* stream = nullptr;
    // TRUE ties the memory to the stream, so the Release below frees both.
    CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    bitmap.Save(stream, &Gdiplus::CLSID_PngCodec);
    STATSTG stat;
    stream->Stat(&stat, STATFLAG_NONAME);
    Bytes bytes(size_t(stat.cbSize.QuadPart));
    // Saving leaves the position behind the written data; the read has to begin at the start
    // again.
    LARGE_INTEGER start = {};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    ULONG read = 0;
    stream->Read(bytes.data(), ULONG(bytes.size()), &read);
    stream->Release();
    return bytes;
}

// Serves the pictures by name while the scene is made.
class PictureLoader {
public:
    // The pictures are moved into the member first, because the registration hands out the
    // member's address as the callbacks' context. The object therefore has to stay where it is
    // while registered.
    explicit PictureLoader(std::map<std::string, Bytes> pictures) : m_pictures(std::move(pictures))
    {
        const LoaderCallbacks callbacks = {Load, Free, nullptr, &m_pictures, nullptr, nullptr};
        RegisterLoader(LOADER_TYPE_TEXTURE, &callbacks, FALSE, &m_handle);
    }
    // If the engine has already been stopped, its globals are gone and there is nothing to
    // unregister from.
    ~PictureLoader()
    {
        if (g_pAllGlobals && m_handle)
            UnregisterLoader(&m_handle);
    }

private:
    // Answers a request with copies that the engine gives back through Free. A name outside the
    // map is declined, so it is not treated as one of these pictures.
    static int Load(const LoadRequest* request, void** data, uint32_t* size, char** location, void** word)
    {
        std::string name = request->name;
        // The keys in the map are upper case, so the lookup works whatever case the name arrives
        // in. The cast matters because toupper is undefined for negative char values.
        for (char& c : name)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        const auto* pictures = static_cast<const std::map<std::string, Bytes>*>(request->context);
        const auto found = pictures->find(name);
        if (found == pictures->end())
            return LOADER_NOT_MINE;
        *data = std::malloc(found->second.size());
        // The copy comes from malloc and the location from strdup, to match the two std::free
        // calls in Free.
        std::memcpy(*data, found->second.data(), found->second.size());
        *size = uint32_t(found->second.size());
        *location = strdup(request->name);
        *word = nullptr;
        return LOADER_LOADED;
    }
    static void Free(void*, void* data, char* location, void*, LoadedPart_*)
    {
        std::free(data);
        std::free(location);
    }

    // Has to outlive the registration, since Load reads it through the request's context.
    std::map<std::string, Bytes> m_pictures;
    Loader_* m_handle = nullptr;
};

// Used both for the material descriptions and for the keys of the picture map, so the two agree:
// texture 3 is "c:\textures\facade3.png", upper-cased in the map.
std::string TextureName(int t)
{
    return "c:\\textures\\facade" + std::to_string(t) + ".png";
}

// A terrain-like sheet of two parts with its own heights, the second part textured.
Model_* Sheet(int index, Material_* plain, Material_* textured)
{
    // A seed per model gives each sheet its own noise while repeated runs build the same scene.
    std::mt19937 random(1000 + index);
    std::uniform_real_distribution<float> jitter(-0.05f, 0.05f);
    std::vector<float> vertices;
    vertices.reserve(size_t(kGrid) * kGrid * 5);
    for (int y = 0; y < kGrid; ++y)
        for (int x = 0; x < kGrid; ++x) {
            const float u = float(x) / (kGrid - 1), v = float(y) / (kGrid - 1);
            // Five floats per vertex: position, then texture coordinates running from 0 to 4
            // across the sheet. The braces fix the order in which the jitter values are drawn,
            // left to right.
            vertices.insert(vertices.end(), {u * 10 + jitter(random), v * 10 + jitter(random),
                                             std::sin(u * 7 + index) * std::cos(v * 5) + jitter(random), u * 4, v * 4});
        }
    std::vector<uint32_t> indices;
    for (int y = 0; y + 1 < kGrid; ++y)
        for (int x = 0; x + 1 < kGrid; ++x) {
            // Corners of one quad: at x 1, y 0 they are a 1, b 2, c 81 and d 82, which gives the
            // triangles 1 2 82 and 1 82 81. Both run the same way round.
            const uint32_t a = y * kGrid + x, b = a + 1, c = a + kGrid, d = c + 1;
            indices.insert(indices.end(), {a, b, d, a, d, c});
        }
    const uint32_t faces = uint32_t(indices.size() / 3);
    ModelPart parts[2];
    // Zeroes the fields that are not set below.
    std::memset(parts, 0, sizeof parts);
    parts[0].firstFace = 0;
    parts[0].faceCount = faces / 2;
    parts[1].firstFace = faces / 2;
    // Takes what the first half leaves, so an odd face count would lose no face; here both parts
    // have 6,241.
    parts[1].faceCount = faces - faces / 2;
    for (int i = 0; i < 2; ++i) {
        parts[i].sourceId[0] = i;
        parts[i].sourceId[1] = parts[i].sourceId[2] = -1;
    }
    parts[0].material = plain;
    parts[1].material = textured;
    HRESULT status = E_FAIL;
    auto* model = new Model_(false, vertices.data(), nullptr, uint32_t(kGrid * kGrid), indices.data(), faces, parts, 2,
                             nullptr, nullptr, &status, true, 0, 0, nullptr, true);
    // The constructor reports failure through status, and the object exists even then, so it has
    // to be released.
    if (FAILED(status)) {
        ReleaseModel(&model);
        return nullptr;
    }
    return model;
}

// Owns one reference to each object and light and releases them at the end of its scope, which
// must come before the engine is stopped.
struct Scene {
    std::vector<Object_*> objects;
    std::vector<Light_*> lights;
    ~Scene()
    {
        for (Object_*& object : objects)
            if (object)
                ReleaseObject(&object);
        for (Light_*& light : lights)
            ReleaseLight(&light);
    }
};

// Makes g_textures textured materials and one plain one, then the models with two objects each,
// then four lights. A model, object or light that fails is left out, so the scene can hold fewer
// than asked for.
void MakeScene(int models, Scene& scene)
{
    std::vector<Material_*> textured;
    for (int t = 0; t < g_textures; ++t) {
        MaterialDescStruct_TYP* desc = NewMaterialDesc();
        desc->color = {1, 1, 1, 1};
        SetDescString(desc->baseTextureName, TextureName(t).c_str());
        Material_* material = nullptr;
        CreateMaterialFromDesc(desc, &material);
        FreeMaterialDesc(&desc);
        textured.push_back(material);
    }
    Material_* plain = new Material_(0.8f, 0.7f, 0.6f, 1, false);
    for (int m = 0; m < models; ++m) {
        // Textures are dealt out in turn: with 96 of them, model 100 gets number 4.
        Model_* model = Sheet(m, plain, textured[m % g_textures]);
        if (!model)
            continue;
        for (int i = 0; i < 2; ++i) {  // two objects show each model
            D3DXMATRIX placement;
            // Twenty sheets to a row, 12 apart, so sheets about 10 wide do not overlap: model 45
            // sits at x 60, y 24. Its second object lies 3 higher.
            D3DXMatrixTranslation(&placement, float(m % 20) * 12, float(m / 20) * 12, float(i) * 3);
            Object_* object = nullptr;
            if (SUCCEEDED(CreateObject(model, &object, &placement)))
                scene.objects.push_back(object);
        }
        // Drops this function's own reference; the objects made above go on showing the model.
        ReleaseModel(&model);
    }
    // The materials are let go only after the last sheet has been built from them.
    plain->Release();
    for (Material_*& material : textured)
        material->Release();
    for (int l = 0; l < 4; ++l) {
        LightDescStruct_TYP desc;
        LightDescSetDefaults(&desc);
        desc.light.Type = D3DLIGHT_POINT;
        desc.light.Position = {float(l) * 50, 40, 30};
        Light_* light = nullptr;
        if (SUCCEEDED(CreateLight(&desc, &light)))
            scene.lights.push_back(light);
    }
}

// Writes the scene with the codec settings in force at the time and returns an empty buffer on
// failure, which main checks for. The copy lets the writer's block go back through FreeR3EBuffer
// at once.
Bytes Write(Scene& scene)
{
    uint8_t* block = nullptr;
    uint32_t size = 0;
    if (FAILED(WriteR3E(scene.objects.data(), uint32_t(scene.objects.size()), scene.lights.data(),
                        uint32_t(scene.lights.size()), nullptr, &block, &size, nullptr, kProducer, nullptr)))
        return {};
    Bytes file(block, block + size);
    FreeR3EBuffer(&block);
    return file;
}

// One bzip2 chunk in both forms: stored is the input for decoding, raw the input for compressing
// and the reference for comparison.
struct Chunk {
    Bytes stored;
    Bytes raw;
};

// Walks the chunks from offset 76. A 20-byte head holds the type at 4, the decoded size at 8 and
// the stored size at 12, and the stored bytes follow it. The walk ends at type 0x80008000 or when
// no whole head is left.
std::vector<Chunk> BzipChunks(const Bytes& file)
{
    std::vector<Chunk> chunks;
    for (size_t at = 76; at + 20 <= file.size() && U32At(file, at + 4) != 0x80008000;) {
        const uint32_t raw = U32At(file, at + 8), stored = U32At(file, at + 12);
        // Chunks of other types are stepped over, so only bzip2 data enters the yardstick.
        if (U32At(file, at + 4) == 0x10000000) {
            Chunk chunk;
            chunk.stored.assign(file.begin() + at + 20, file.begin() + at + 20 + stored);
            chunk.raw.resize(raw);
            unsigned int size = raw;
            BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(chunk.raw.data()), &size,
                                       reinterpret_cast<char*>(chunk.stored.data()), stored, 0, 0);
            chunks.push_back(std::move(chunk));
        }
        // A chunk at 76 with 100 stored bytes puts the next head at 196.
        at += 20 + stored;
    }
    return chunks;
}

// Seconds libbz2 takes to decompress every chunk on the calling thread: the yardstick.
double LibraryDecompress(const std::vector<Chunk>& chunks)
{
    const auto start = Clock::now();
    for (const Chunk& chunk : chunks) {
        // Allocating and zeroing the output counts towards the time.
        Bytes out(chunk.raw.size());
        unsigned int size = unsigned(out.size());
        BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(out.data()), &size,
                                   const_cast<char*>(reinterpret_cast<const char*>(chunk.stored.data())),
                                   unsigned(chunk.stored.size()), 0, 0);
    }
    return Seconds(start);
}

struct Loaded {
    HRESULT hr = E_FAIL;
    size_t objects = 0, present = 0, lights = 0;
    uint64_t geometry = 0;  // digest of every object's model: parts, vertices and indices
    // Compares the result code, the counts and the digest, which is how main tells whether a
    // parallel load matches the sequential one.
    bool operator==(const Loaded&) const = default;
};

using benchdigest::Digest;

// The built geometry of a model as the engine draws it, in object order.
uint64_t DigestModel(uint64_t hash, Object_* object)
{
    Model_* model = nullptr;
    // An object without a model still changes the digest, so a model missing on one side shows up
    // as a difference.
    if (FAILED(ObjectGetModel(object, &model)) || !model)
        return Digest(hash, "none", 4);
    hash = benchdigest::DigestModel(hash, model);
    // ObjectGetModel hands out a reference that has to be given back.
    ReleaseModel(&model);
    return hash;
}

// Reads the file on an engine started afresh, so that every model and picture comes from the file;
// the time covers the read alone.
Loaded Load(const std::string& path, double* seconds, uint64_t* peak = nullptr)
{
    // One TVStop need not bring the engine down, so it is repeated until the globals are gone.
    while (g_pAllGlobals)
        TVStop();
    TVStart(nullptr);
    tolmVector<Object_*> objects;
    tolmVector<Light_*> lights;
    R3EStartView startView = {};
    tolmVector<R3EViewpoint> viewpoints;
    R3ELightSettings settings = {};
    R3EEnvironment environment = {};
    R3EFloorTables floors;
    // The peak is reset before the resident size is read, so both start from about the same level.
    // Without a peak pointer nothing is reset.
    const bool measure = peak && ResetPeakMemory();
    const uint64_t before = ProcessStatus("VmRSS");
    const auto start = Clock::now();
    Loaded loaded;
    loaded.hr = ReadR3EFile(path.c_str(), &objects, &lights, &startView, &viewpoints, &settings, &environment, &floors,
                            nullptr, nullptr, kAccepted);
    *seconds = Seconds(start);
    // Growth over the level before the read: 200 MB before and a peak of 320 MB give 120 MB. It is
    // 0 when the reset failed, as the old peak would say nothing about this read.
    if (peak)
        *peak = measure ? ProcessStatus("VmHWM") - before : 0;
    loaded.objects = objects.Size();
    loaded.geometry = 0xCBF29CE484222325ull;
    for (Object_*& object : objects.GetArray())
        if (object) {
            // Null entries count in objects but not in present.
            ++loaded.present;
            loaded.geometry = DigestModel(loaded.geometry, object);
            ReleaseObject(&object);
        }
    loaded.lights = lights.Size();
    for (Light_*& light : lights.GetArray())
        ReleaseLight(&light);
    FreeR3EEnvironment(&environment);
    return loaded;
}

// The container alone: chunks checked and decoded, every record handed over, no engine objects.
class CountingSink : public IR3ERecordSink {
public:
    // Only adds up sizes, so the timing shows the container's work and hardly any of the sink's.
    void OnRecord(uint32_t, CP3DCodec::BlobStorageData& payload) override { bytes += payload.Size(); }
    uint64_t bytes = 0;
};

// Returns the total payload size, which main compares between the sequential and the parallel
// read.
uint64_t ReadRecords(const Bytes& file, double* seconds)
{
    CountingSink sink;
    const auto start = Clock::now();
    ReadContainer(file.data(), uint32_t(file.size()), nullptr, nullptr, kAccepted, sink);
    *seconds = Seconds(start);
    return sink.bytes;
}

}  // namespace

// Sets up the engine, makes and writes the project, then runs the timed rounds. Within a round the
// yardstick and the codec take turns, so a change in the machine's speed touches both.
int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // progress shows while it runs
    int models = 800, rounds = 5;
    unsigned threads = 0;
    std::string only, save;
    // Options come in pairs. An unknown one is skipped with its value, and a last option without a
    // value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--models")
            models = std::atoi(argv[i + 1]);
        else if (option == "--textures")
            g_textures = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--rounds")
            rounds = std::atoi(argv[i + 1]);
        else if (option == "--threads")
            threads = unsigned(std::atoi(argv[i + 1]));
        else if (option == "--only")
            only = argv[i + 1];
        else if (option == "--save")
            save = argv[i + 1];
    }
    auto backend = korvelin::headless::Install(1600, 1000);
    korvelin::backend::InstallD3DWindowSystem();
    ULONG_PTR gdiplus = 0;
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&gdiplus, &input, nullptr);
    if (FAILED(TVStart(nullptr))) {
        std::fprintf(stderr, "the engine does not start (no OpenGL)\n");
        return 1;
    }
    const R3ECodecSettings sequential = {1, 0};
    const R3ECodecSettings parallel = {threads, 0};
    SetR3ECodecSettings(parallel);
    // Asked after the settings are applied, so the printed thread count is the one the parallel
    // runs use.
    const unsigned cores = R3ECodecThreads();

    std::printf("making a project of %d models (%d objects), %d textures of %d x %d...\n", models, models * 2, g_textures,
                kTextureSize, kTextureSize);
    std::map<std::string, Bytes> pictures;
    for (int t = 0; t < g_textures; ++t) {
        std::string name = TextureName(t);
        for (char& c : name)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        pictures[name] = Picture(t);
    }
    Bytes file;
    std::vector<double> writeSequential, writeParallel, compress;
    // Stays true when the write rounds are skipped, so a side that was not measured cannot fail
    // the run.
    bool writesIdentical = true;
    {
        // Declared before the scene and thus destroyed after it; both are gone at the end of this
        // block, before Load stops the engine.
        PictureLoader loader(pictures);
        Scene scene;
        MakeScene(models, scene);
        // This first write, made with the parallel settings, is what remains in file when the
        // rounds below are skipped.
        const std::vector<Chunk> chunks = BzipChunks(file = Write(scene));
        for (int round = 0; round < (only == "load" || only == "decode" ? 0 : rounds); ++round) {
            auto start = Clock::now();
            for (const Chunk& chunk : chunks) {
                // bzip2 can enlarge data that does not compress, so the buffer gets 2 % and 1,024
                // bytes extra: 1,000,000 bytes get 1,021,024.
                Bytes out(chunk.raw.size() + chunk.raw.size() / 50 + 1024);
                unsigned int size = unsigned(out.size());
                BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &size,
                                         const_cast<char*>(reinterpret_cast<const char*>(chunk.raw.data())),
                                         unsigned(chunk.raw.size()), 9, 0, 0);
            }
            compress.push_back(Seconds(start));
            SetR3ECodecSettings(sequential);
            start = Clock::now();
            const Bytes one = Write(scene);
            writeSequential.push_back(Seconds(start));
            SetR3ECodecSettings(parallel);
            start = Clock::now();
            // Replaces the earlier file, so the last parallel write is the one saved and loaded
            // below.
            file = Write(scene);
            writeParallel.push_back(Seconds(start));
            // Past the header (time and file identifier) and before the digest over it.
            writesIdentical = writesIdentical && one.size() == file.size() &&
                              std::equal(one.begin() + 76, one.end() - 64, file.begin() + 76);
        }
    }
    if (file.empty()) {
        std::fprintf(stderr, "the project could not be written\n");
        return 1;
    }
    const char* folder = std::getenv("TMPDIR");
    std::string pathText = std::string(folder && *folder ? folder : "/tmp") + "/korvelin-codec-bench-XXXXXX";
    char* path = pathText.data();
    // mkstemp fills in the X characters in place, so path points into pathText, which must stay
    // unchanged while path is used.
    const int fd = mkstemp(path);
    // A short write counts as a failure too.
    if (fd < 0 || write(fd, file.data(), file.size()) != ssize_t(file.size())) {
        std::fprintf(stderr, "cannot write %s\n", path);
        return 1;
    }
    close(fd);
    if (!save.empty() && !std::ofstream(save, std::ios::binary)
                              .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()))) {
        std::fprintf(stderr, "cannot write %s\n", save.c_str());
        return 1;
    }

    const std::vector<Chunk> chunks = BzipChunks(file);
    uint64_t decoded = 0, stored = 0;
    for (const Chunk& chunk : chunks) {
        decoded += chunk.raw.size();
        stored += chunk.stored.size();
    }
    std::printf("file %.1f MB, %zu bzip2 chunks: %.1f MB stored, %.1f MB decoded\n", file.size() / 1e6, chunks.size(),
                stored / 1e6, decoded / 1e6);
    // Past the header (time and file identifier) and before the digest over it.
    std::printf("file digest %016llx\n", static_cast<unsigned long long>(Digest(
                                              0xCBF29CE484222325ull, file.data() + 76, file.size() - 76 - 64)));

    if (only == "decode") {
        // The chunks decoded by libbz2 and by the project's decoder on one thread, alternately.
        std::vector<double> library, own;
        bool same = true;
        for (int round = 0; round < rounds; ++round) {
            library.push_back(LibraryDecompress(chunks));
            const auto start = Clock::now();
            for (const Chunk& chunk : chunks) {
                std::shared_ptr<ChunkBytes> out;
                const Bzip2Decoded result = Bzip2Decompress(chunk.stored.data(), chunk.stored.size(),
                                                            uint32_t(chunk.raw.size()), UINT64_MAX, 1, out);
                // One chunk with a wrong result, size or byte turns this false for the whole run.
                same = same && result == Bzip2Decoded::Whole && out && out->Size() == chunk.raw.size() &&
                       std::equal(chunk.raw.begin(), chunk.raw.end(), out->Data());
            }
            own.push_back(Seconds(start));
        }
        unlink(path);
        while (g_pAllGlobals)
            TVStop();
        Gdiplus::GdiplusShutdown(gdiplus);
        std::printf("medians of %d rounds, alternating: libbz2 %.3f s (%.1f MB/s), project decoder %.3f s (%.1f MB/s)\n",
                    rounds, Median(library), decoded / 1e6 / Median(library), Median(own),
                    decoded / 1e6 / Median(own));
        // Time of libbz2 over time of the decoder: 2 s against 1 s prints 2.00, so higher is
        // faster.
        std::printf("decode project decoder / libbz2 (throughput): %.2f; same bytes: %s\n",
                    Median(library) / Median(own), same ? "yes" : "NO");
        return same ? 0 : 1;
    }

    std::vector<double> decompress, loadSequential, loadParallel, peakSequential, peakParallel, recordsSequential,
        recordsParallel;
    bool loadsIdentical = true;
    for (int round = 0; round < (only == "write" ? 0 : rounds); ++round) {
        decompress.push_back(LibraryDecompress(chunks));
        double seconds = 0;
        uint64_t peak = 0;
        SetR3ECodecSettings(sequential);
        // The sequential byte total is the reference for the parallel read that follows.
        const uint64_t recordBytes = ReadRecords(file, &seconds);
        recordsSequential.push_back(seconds);
        SetR3ECodecSettings(parallel);
        loadsIdentical = loadsIdentical && ReadRecords(file, &seconds) == recordBytes;
        recordsParallel.push_back(seconds);
        SetR3ECodecSettings(sequential);
        const Loaded one = Load(path, &seconds, &peak);
        loadSequential.push_back(seconds);
        peakSequential.push_back(double(peak));
        SetR3ECodecSettings(parallel);
        const Loaded many = Load(path, &seconds, &peak);
        loadParallel.push_back(seconds);
        peakParallel.push_back(double(peak));
        // Checking one.hr is enough, since equality already covers the other load's result.
        loadsIdentical = loadsIdentical && one == many && one.hr == S_OK;
        if (round == 0)
            std::printf("loaded: %zu objects (%zu present), %zu lights, geometry digest %016llx\n", one.objects,
                        one.present, one.lights, static_cast<unsigned long long>(one.geometry));
    }
    // Load opens the file by its name, so it is removed only after the last round.
    unlink(path);
    while (g_pAllGlobals)
        TVStop();
    Gdiplus::GdiplusShutdown(gdiplus);

    // The other side's lists are empty here, and Median needs at least one value, so this branch
    // must return before the full report.
    if (only == "load" || only == "write") {
        // One side only: its ratios.
        std::vector<double>& yardstick = only == "load" ? decompress : compress;
        std::vector<double>& one = only == "load" ? loadSequential : writeSequential;
        std::vector<double>& many = only == "load" ? loadParallel : writeParallel;
        std::printf("%s 1 thread / libbz2 1 core (throughput): %.2f\n", only.c_str(), Median(yardstick) / Median(one));
        std::printf("%s %u threads / libbz2 1 core (throughput): %.2f\n", only.c_str(), cores,
                    Median(yardstick) / Median(many));
        if (only == "load")
            std::printf("load peak memory / decoded data, 1 thread: %.2f, %u threads: %.2f\n",
                        Median(peakSequential) / double(decoded), cores, Median(peakParallel) / double(decoded));
        return loadsIdentical && writesIdentical ? 0 : 1;
    }
    const double bzDecode = Median(decompress), bzEncode = Median(compress);
    std::printf("medians of %d rounds, alternating:\n", rounds);
    std::printf("  libbz2 decompress, 1 core: %.3f s   ReadR3EFile, 1 thread: %.3f s   %u threads: %.3f s\n",
                bzDecode, Median(loadSequential), cores, Median(loadParallel));
    std::printf("  container read (records, no engine objects), 1 thread: %.3f s   %u threads: %.3f s\n",
                Median(recordsSequential), cores, Median(recordsParallel));
    std::printf("  libbz2 compress, 1 core:   %.3f s   WriteR3E, 1 thread:    %.3f s   %u threads: %.3f s\n",
                bzEncode, Median(writeSequential), cores, Median(writeParallel));
    std::printf("  parallel load as the sequential one: %s; parallel write byte for byte as the sequential one: %s\n",
                loadsIdentical ? "yes" : "NO", writesIdentical ? "yes" : "NO");
    std::printf("container read 1 thread / libbz2 1 core (throughput): %.2f\n", bzDecode / Median(recordsSequential));
    std::printf("container read %u threads / libbz2 1 core (throughput): %.2f\n", cores,
                bzDecode / Median(recordsParallel));
    std::printf("load 1 thread / libbz2 1 core (throughput): %.2f\n", bzDecode / Median(loadSequential));
    std::printf("load %u threads / libbz2 1 core (throughput): %.2f\n", cores, bzDecode / Median(loadParallel));
    std::printf("write 1 thread / libbz2 1 core (throughput): %.2f\n", bzEncode / Median(writeSequential));
    std::printf("write %u threads / libbz2 1 core (throughput): %.2f\n", cores, bzEncode / Median(writeParallel));
    // Peak growth per decoded byte: 90 MB for 60 MB of decoded chunks prints 1.50.
    std::printf("load peak memory / decoded data, 1 thread: %.2f\n", Median(peakSequential) / double(decoded));
    std::printf("load peak memory / decoded data, %u threads: %.2f\n", cores, Median(peakParallel) / double(decoded));
    return loadsIdentical && writesIdentical ? 0 : 1;
}
