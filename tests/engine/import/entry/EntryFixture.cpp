/*
 * Feeds the entry tests with data: Bytes grows a buffer through chained calls, two loader objects
 * answer the engine from maps held in memory, and the save helpers turn models and materials into
 * byte vectors. A test fills a loader's map; the engine then calls the callbacks below with that
 * object as context, and they look the name up, count the load and hand over fresh allocations
 * that the matching free callback deletes. Loaders register in their constructors and unregister
 * in their destructors, so they need a started engine, which EntryTest::SetUp provides before the
 * test body runs.
 */
#include "EntryFixture.h"

#include "engine/core/AllGlobals_.h"
#include "engine/import/EngineContainers.h"
#include "engine/import/ModelFileEntry.h"
#include "engine/import/VrmlImporter.h"
#include "engine/render/MaterialArchive.h"
#include "engine/render/Material_.h"
#include "engine/render/ModelInterface.h"

#include <zlib.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace entrytest {

// Copies by length, so NUL bytes inside the string stay. A terminating NUL is written only on
// request, because magics and tags are followed directly by the next field.
Bytes& Bytes::Text(const std::string& text, bool withNul)
{
    data.insert(data.end(), text.begin(), text.end());
    if (withNul)
        data.push_back(0);
    return *this;
}

Bytes& Bytes::U8(uint8_t value)
{
    data.push_back(value);
    return *this;
}

// Low byte first: 0xC23D is stored as 3D C2.
Bytes& Bytes::U16(uint16_t value)
{
    data.push_back(static_cast<uint8_t>(value));
    data.push_back(static_cast<uint8_t>(value >> 8));
    return *this;
}

Bytes& Bytes::U32(uint32_t value)
{
    // Shifts by 0, 8, 16 and 24 bits, so the order does not depend on the host: 0xA7B6C5D4 is
    // stored as D4 C5 B6 A7.
    for (int i = 0; i < 4; ++i)
        data.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return *this;
}

Bytes& Bytes::F32(float value)
{
    uint32_t bits;
    // Takes over the bit pattern, not the numeric value, without reading a float through an
    // integer pointer. 1.0f becomes 0x3F800000.
    std::memcpy(&bits, &value, 4);
    return U32(bits);
}

Bytes& Bytes::Append(const std::vector<uint8_t>& bytes)
{
    data.insert(data.end(), bytes.begin(), bytes.end());
    return *this;
}

Bytes& Bytes::Zeros(size_t count)
{
    data.insert(data.end(), count, 0);
    return *this;
}

namespace {

// Compresses in a single call. The sign of windowBits picks the framing: 15 writes a zlib header
// and an Adler-32 checksum, -15 the bare deflate stream, both with a 32 KB window.
std::vector<uint8_t> Deflate(const std::vector<uint8_t>& bytes, int windowBits)
{
    z_stream z = {};
    EXPECT_EQ(Z_OK, deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY));
    // deflateBound needs the initialised stream. The output must hold the whole result, because
    // there is no loop to continue with a second buffer; Z_STREAM_END below confirms that
    // everything fitted.
    std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(bytes.size())) + 16);
    z.next_in = const_cast<Bytef*>(bytes.data());
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(Z_STREAM_END, deflate(&z, Z_FINISH));
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The cast to unsigned char matters: toupper is undefined for negative values, which a plain char
// above 127 can have.
std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Serves a block from the map. The engine gets its own copies of the data and the location, so a
// test may replace the map entry later, and ModelFileFree must delete both.
int ModelFileLoad(const LoadRequest* request, void** data, uint32_t* size, char** location, void** word)
{
    auto* files = static_cast<ModelFiles*>(request->context);
    const std::string name = Upper(request->name);
    auto it = files->files.find(name);
    if (it == files->files.end())
        return LOADER_NOT_MINE;
    ++files->loads;
    // The folder is noted here because a test can otherwise see it only before or after the load.
    // "-" tells a null pointer from an empty string.
    const char* directory = g_pAllGlobals->m_textureLoader.paths.modelDir;
    files->textureDirAtLoad = directory ? directory : "-";
    // The spare byte lies beyond the reported size and is left unset.
    auto* copy = new unsigned char[it->second.size() + 1];
    std::memcpy(copy, it->second.data(), it->second.size());
    *data = copy;
    *size = static_cast<uint32_t>(it->second.size());
    // "model.tl3d" gets the location "MEM>MODEL.TL3D", which is the form of key the levels map is
    // meant to use.
    const std::string where = "MEM>" + name;
    *location = new char[where.size() + 1];
    std::memcpy(*location, where.c_str(), where.size() + 1);
    *word = nullptr;
    return LOADER_LOADED;
}

// Both blocks came from new[] in ModelFileLoad, so both need delete[]. The types must match as
// well, hence the cast.
void ModelFileFree(void*, void* data, char* location, void*, LoadedPart_*)
{
    delete[] static_cast<unsigned char*>(data);
    delete[] location;
}

// Unlike ModelFileLoad, this looks the name up exactly as it is passed in, so a key in `levels`
// must match it letter for letter. A key with an empty list still returns 0, which differs from
// LOADER_NOT_MINE.
int ModelFileLevels(void* context, const char* name, ILoaderLODVector* list)
{
    auto* files = static_cast<ModelFiles*>(context);
    auto it = files->levels.find(name);
    if (it == files->levels.end())
        return LOADER_NOT_MINE;
    for (const auto& entry : it->second) {
        LoaderLODStruct_TYP level;
        level.name = entry.first;
        level.value = entry.second;
        list->PushBack(level);
    }
    return 0;
}

// Works like ModelFileLevels, with an exact match of the name, but reads its own map, whose values
// are integers.
int ModelFileAlternatives(void* context, const char* name, ILoaderAlternativeVector* list)
{
    auto* files = static_cast<ModelFiles*>(context);
    auto it = files->alternatives.find(name);
    if (it == files->alternatives.end())
        return LOADER_NOT_MINE;
    for (const auto& entry : it->second) {
        LoaderAlternativeStruct_TYP alternative;
        alternative.name = entry.first;
        alternative.value = entry.second;
        list->PushBack(alternative);
    }
    return 0;
}

// A chunk list as a "Chunks" loader hands it over: the list head, its entries and their bytes in
// one allocation.
struct ServedChunks {
    // The address of this member is what the engine receives as data; its entries pointer leads
    // into the vector below.
    ModelChunkList head;
    // Entry i points at the characters of string i in `bytes`, so neither vector may grow once the
    // list is handed over.
    std::vector<ModelTaggedBlock> entries;
    std::vector<std::string> bytes;
};

// Builds a new ServedChunks for each load and passes it out as the word, which is how ChunkFree
// finds the whole object again.
int ChunkLoad(const LoadRequest* request, void** data, uint32_t* size, char** location, void** word)
{
    auto* lists = static_cast<ChunkLists*>(request->context);
    auto it = lists->lists.find(Upper(request->name));
    if (it == lists->lists.end())
        return LOADER_NOT_MINE;
    ++lists->loads;
    auto* served = new ServedChunks;
    // All strings are stored before any pointer to them is taken. A growing vector moves its
    // strings, and short ones keep their characters inside the string object, so a pointer taken
    // earlier would dangle.
    for (const auto& chunk : it->second)
        served->bytes.push_back(chunk.second);
    for (size_t i = 0; i < it->second.size(); ++i)
        served->entries.push_back({it->second[i].first, served->bytes[i].data(),
                                   static_cast<uint32_t>(served->bytes[i].size())});
    // Count and pointer are read after the last push_back, since growth would have moved the
    // entries.
    served->head.count = static_cast<uint32_t>(served->entries.size());
    served->head.entries = served->entries.data();
    *data = &served->head;
    *size = sizeof served->head;
    *location = nullptr;
    *word = served;
    return LOADER_LOADED;
}

// The data pointer is a member of the object behind the word, so it is not freed separately. The
// counter lets a test compare frees with loads.
void ChunkFree(void* context, void*, char*, void* word, LoadedPart_*)
{
    ++static_cast<ChunkLists*>(context)->frees;
    delete static_cast<ServedChunks*>(word);
}

}  // namespace

std::vector<uint8_t> RawDeflate(const std::vector<uint8_t>& bytes)
{
    return Deflate(bytes, -15);
}

std::vector<uint8_t> ZlibCompress(const std::vector<uint8_t>& bytes)
{
    return Deflate(bytes, 15);
}

// The engine keeps `this` as the callback context, so the object must stay at its address until
// the destructor unregisters it.
ModelFiles::ModelFiles()
{
    const LoaderCallbacks callbacks = {ModelFileLoad, ModelFileFree, nullptr, this, ModelFileLevels,
                                       ModelFileAlternatives};
    EXPECT_EQ(S_OK, RegisterLoader(LOADER_TYPE_MODEL, &callbacks, TRUE, &m_handle));
}

ModelFiles::~ModelFiles()
{
    // If the engine has been shut down before this object goes, there is no loader list left to
    // leave.
    if (g_pAllGlobals)
        UnregisterLoader(&m_handle);
}

// Names that differ only in case share one entry, and adding a name again replaces its bytes.
void ModelFiles::Add(const std::string& name, const std::vector<uint8_t>& bytes)
{
    files[Upper(name)] = bytes;
}

ChunkLists::ChunkLists()
{
    const LoaderCallbacks callbacks = {ChunkLoad, ChunkFree, nullptr, this, nullptr, nullptr};
    EXPECT_EQ(S_OK, RegisterLoader(LOADER_TYPE_CHUNKS, &callbacks, TRUE, &m_handle));
}

ChunkLists::~ChunkLists()
{
    if (g_pAllGlobals)
        UnregisterLoader(&m_handle);
}

// The base fixture comes first, then the engine start, so a test body can register its loaders at
// once.
void EntryTest::SetUp()
{
    RenderFixture::SetUp();
    Start();
}

HRESULT EntryTest::Load(const std::string& name, Model_** model)
{
    return LoadModel(name.c_str(), model);
}

Model_* MakeTwoPartModel()
{
    // Seven vertices of five floats, a position and a texture coordinate each. The first four are
    // the corners of a unit quad at z = 0, the last three a separate triangle beginning at z = 2.
    const float vertices[] = {0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 1,
                              0, 1, 0, 0, 1, 0, 0, 2, 0, 0, 1, 0, 2, 1, 0, 0, 1, 3, 0, 1};
    const uint32_t indices[] = {0, 1, 2, 0, 2, 3, 4, 5, 6};
    Material_* red = nullptr;
    EXPECT_EQ(S_OK, CreateMaterialFromColor(1.0f, 0.0f, 0.0f, 1.0f, &red));
    // Zero-initialised, which gives part 0 its first face 0 and leaves part 1 without a material.
    ModelPart parts[2] = {};
    parts[0].faceCount = 2;
    parts[0].material = red;
    parts[0].sourceId[0] = 0;
    // Part 0 covers faces 0 and 1, so part 1 starts at face 2, the last of the three.
    parts[1].firstFace = 2;
    parts[1].faceCount = 1;
    parts[1].sourceId[0] = 1;
    // Starts as a failure, so a constructor that never sets the status does not pass the check.
    HRESULT status = E_FAIL;
    auto* model = new Model_(false, vertices, nullptr, 7, indices, 3, parts, 2, nullptr, nullptr, &status, true, 0, 0,
                             nullptr, true);
    EXPECT_EQ(S_OK, status);
    ReleaseMaterial(&red);
    return model;
}

std::vector<uint8_t> SaveModel(Model_* model)
{
    uint8_t* blob = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(S_OK, ModelSaveToBlob(model, 0, 0, 0, FALSE, 0.5f, &blob, &size));
    // The blob is copied so that the engine's buffer can be freed here; the caller still owns the
    // model and has to release it.
    std::vector<uint8_t> bytes(blob, blob + size);
    FreeModelBlob(&blob);
    return bytes;
}

std::vector<uint8_t> SaveArchive(const std::vector<Material_*>& materials)
{
    void* blob = nullptr;
    UINT size = 0;
    // The save function takes a non-const array, so it works on a copy of the pointers. Their
    // order is the slot order, which decides the part each material lands on.
    std::vector<Material_*> slots = materials;
    EXPECT_EQ(S_OK, SaveMaterialsToArchive(slots.data(), static_cast<UINT>(slots.size()), &blob, &size, nullptr));
    std::vector<uint8_t> bytes(static_cast<uint8_t*>(blob), static_cast<uint8_t*>(blob) + size);
    FreeArray(&blob);
    return bytes;
}

D3DCOLORVALUE Diffuse(Material_* material)
{
    // A missing material gives -1 in each channel, so a comparison with an expected colour fails
    // instead of dereferencing null.
    return material ? material->m_d3d.Diffuse : D3DCOLORVALUE{-1, -1, -1, -1};
}

namespace {

// A vector field (12 bytes at `offset` of each corner) of the part's triangles, three per face.
std::vector<D3DXVECTOR3> PartCornerVectors(Model_* model, uint32_t part, size_t offset)
{
    std::vector<D3DXVECTOR3> out;
    const ModelPart& record = model->m_parts[part];
    for (int32_t f = 0; f < record.faceCount; ++f) {
        // Three corners of 40 bytes each: position at 0, normal at 12, texture coordinate at 24.
        // The normal of corner 2 is therefore read at 2 * 40 + 12 = 92.
        uint8_t vertices[120];
        // GetPartTriangle wants the face number within the whole mesh, so the part's first face is
        // added: face 0 of part 1 in the two-part model is face 2.
        EXPECT_EQ(S_OK, model->GetPartTriangle(part, static_cast<uint32_t>(record.firstFace + f), false, vertices));
        for (int c = 0; c < 3; ++c) {
            D3DXVECTOR3 v;
            std::memcpy(&v, vertices + c * 40 + offset, 12);
            out.push_back(v);
        }
    }
    return out;
}

}  // namespace

std::vector<D3DXVECTOR3> PartPositions(Model_* model, uint32_t part)
{
    return PartCornerVectors(model, part, 0);
}

std::vector<D3DXVECTOR3> PartNormals(Model_* model, uint32_t part)
{
    return PartCornerVectors(model, part, 12);
}

std::vector<std::pair<float, float>> PartTexCoords(Model_* model, uint32_t part)
{
    std::vector<std::pair<float, float>> out;
    const ModelPart& record = model->m_parts[part];
    for (int32_t f = 0; f < record.faceCount; ++f) {
        uint8_t vertices[120];
        EXPECT_EQ(S_OK, model->GetPartTriangle(part, static_cast<uint32_t>(record.firstFace + f), false, vertices));
        for (int c = 0; c < 3; ++c) {
            float uv[2];
            // Two floats at offset 24 of the corner, so corner 1 is read from byte 64.
            std::memcpy(uv, vertices + c * 40 + 24, 8);
            out.emplace_back(uv[0], uv[1]);
        }
    }
    return out;
}

// Accepts null and clears the caller's pointer even if other references keep the model alive.
void ReleaseModel(Model_*& model)
{
    if (model)
        model->Release();
    model = nullptr;
}

}  // namespace entrytest
