/*
 * Builds the input of the project file tests and takes their results apart again: raw records and
 * files made byte by byte, pictures served from memory, and a complete small scene of objects,
 * lights, views and settings. Helpers that save something copy the engine's block into a byte
 * array and free it at once. Objects and materials made here are noted in lists of the fixture,
 * which releases them, while a ProjectScene releases its own lights, background and fog. Releasing
 * needs a running engine, so several release paths first look at g_pAllGlobals and do nothing once
 * it is gone.
 */
#include "ProjectFixture.h"

#include "engine/core/AllGlobals_.h"
#include "engine/core/AllLoaders_.h"
#include "engine/core/Light_.h"
#include "engine/import/AnimationBlob.h"
#include "engine/import/Animation_.h"
#include "engine/render/BackG_.h"
#include "engine/render/BackgroundBlob.h"
#include "engine/render/Fog_.h"
#include "engine/render/MaterialDesc.h"
#include "engine/render/MaterialArchive.h"
#include "engine/render/Material_.h"
#include "engine/render/ModelInterface.h"
#include "engine/render/ObjectInterface.h"
#include "engine/render/Object_.h"
#include "engine/render/Texture_.h"
#include "gdiplus/Gdiplus.h"
#include "projectfile/ReadR3E.h"

#include <bzlib.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

namespace projectfiletest {

const GUID kProducer = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
const GUID kOtherProducer = {0x0BADF00D, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
// The null pointer ends the list. The producer that FileOf writes stands second, so a reader that
// compared just the first entry would refuse the test files.
const GUID* const kAccepted[] = {&kOtherProducer, &kProducer, nullptr};

void AddRecord(Stream& records, uint32_t type, const Stream& payload)
{
    records.AppendU32(type);
    records.AppendU32(payload.Size());
    records.AppendStream(payload);
}

// The length word comes from the array's real size, so a test can shorten a payload and still get
// a stream whose records can be walked.
void AddRecord(Stream& records, uint32_t type, const Bytes& payload)
{
    records.AppendU32(type);
    records.AppendU32(uint32_t(payload.size()));
    records.Append(payload.data(), uint32_t(payload.size()));
}

Stream Payload(std::initializer_list<uint32_t> words)
{
    Stream s;
    for (uint32_t w : words)
        s.AppendU32(w);
    return s;
}

void AppendBytes(Stream& s, const Bytes& bytes)
{
    s.Append(bytes.data(), uint32_t(bytes.size()));
}

// Row by row, 16 floats; a translation therefore lands in floats 12 to 14.
void AppendMatrix(Stream& s, const D3DXMATRIX& m)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            s.AppendFloat(m.m[r][c]);
}

D3DXMATRIX Translation(float x, float y, float z)
{
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, x, y, z);
    return m;
}

// The standard fixes the sequence of mt19937, so a seed gives the same bytes on each platform and
// a failure can be repeated. The low 8 bits of each number are used.
Bytes Noise(size_t size, uint32_t seed)
{
    std::mt19937 random(seed);
    Bytes out(size);
    for (uint8_t& b : out)
        b = uint8_t(random());
    return out;
}

Bytes LibraryCompress(const Bytes& data, int level)
{
    // Room for data that does not shrink: bzip2 asks for 1 percent and 600 bytes on top, and this
    // gives 2 percent and 1024. For 1000 bytes that is 2044. The call replaces size with the
    // length really used.
    unsigned int size = unsigned(data.size() + data.size() / 50 + 1024);
    Bytes out(size);
    EXPECT_EQ(BZ_OK, BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &size,
                                              const_cast<char*>(reinterpret_cast<const char*>(data.data())),
                                              unsigned(data.size()), level, 0, 0));
    out.resize(size);
    return out;
}

// Makes a whole file with one chunk per stream; an empty list gives a file without chunks.
Bytes FileOf(const std::vector<Stream>& chunks)
{
    Stream file;
    file.WriteFileHeader(kProducer, nullptr);
    for (const Stream& records : chunks)
        file.WriteChunkOrStored(records, 1e-6f);  // stored, so that tests can reach every byte
    uint8_t* block = nullptr;
    uint32_t size = 0;
    EXPECT_TRUE(file.FinishFile(&block, &size));
    // The finished block was allocated with malloc and belongs to the caller, so it is copied and
    // then freed.
    Bytes out(block, block + size);
    std::free(block);
    return out;
}

// Lowest byte first: EF CD AB 89 gives 0x89ABCDEF. The four bytes from that offset must exist. The
// top byte is widened to unsigned before the shift, as a value from 0x80 up would not fit a signed
// int.
uint32_t U32At(const Bytes& b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

void PutU32(Bytes& b, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(value >> (8 * i));
}

// The 0x5A pattern lets a test see whether a read touched these structures. The environment is
// zeroed instead, because Release passes it on to be freed and its pointers must be null until a
// read fills them.
ReadResult::ReadResult()
{
    std::memset(&startView, 0x5A, sizeof startView);
    std::memset(&lightSettings, 0x5A, sizeof lightSettings);
    std::memset(&environment, 0, sizeof environment);
}

ReadResult::~ReadResult()
{
    Release();
}

// Without an engine there is nothing left to release the outputs with, so the call does nothing. A
// test that stops the engine has to release its results first.
void ReadResult::Release()
{
    if (g_pAllGlobals)
        ReleaseR3EOutputs(&objects, &lights, &viewpoints, &environment);
}

namespace {

std::string Upper(std::string text)
{
    // The cast matters for bytes from 0x80 up, which may be negative as char and are not a
    // permitted argument of toupper.
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Loader callback that serves pictures from the map of an ImageLoader, passed as context. An
// unknown name is answered with LOADER_NOT_MINE, not with an error.
int ImageLoad(const LoadRequest* request, void** data, uint32_t* size, char** location, void** word)
{
    auto* images = static_cast<std::map<std::string, Bytes>*>(request->context);
    const auto found = images->find(Upper(request->name));
    if (found == images->end())
        return LOADER_NOT_MINE;
    // The engine gets a copy from malloc, which ImageFree returns with free. Tests may thus clear
    // or replace the map while loaded pictures are still in use.
    auto* copy = static_cast<uint8_t*>(std::malloc(found->second.size()));
    std::memcpy(copy, found->second.data(), found->second.size());
    *data = copy;
    *size = uint32_t(found->second.size());
    *location = strdup(request->name);
    *word = nullptr;
    return LOADER_LOADED;
}

void ImageFree(void*, void* data, char* location, void*, LoadedPart_*)
{
    std::free(data);
    std::free(location);
}

}  // namespace

// The address of the member map is registered, so the object has to stay where it is until its
// destructor unregisters the loader. Pictures can be added later, as the lookup happens at load
// time.
ImageLoader::ImageLoader()
{
    const LoaderCallbacks callbacks = {ImageLoad, ImageFree, nullptr, &images, nullptr, nullptr};
    EXPECT_EQ(S_OK, RegisterLoader(LOADER_TYPE_TEXTURE, &callbacks, FALSE, &m_handle));
}

ImageLoader::~ImageLoader()
{
    if (g_pAllGlobals && m_handle)
        UnregisterLoader(&m_handle);
}

// House, shed and the placed objects are not released here; the fixture made them and keeps them.
void ProjectScene::Release()
{
    if (!g_pAllGlobals)
        return;
    for (Light_*& light : lights)
        ReleaseLight(&light);
    lights.clear();
    if (background)
        ReleaseBackground(&background);
    if (fog)
        ReleaseFog(&fog);
}

// Objects go before the base class tears down, because they still use their models and the engine.
void ProjectFixture::TearDown()
{
    ReleaseObjects();
    SceneFixture::TearDown();
}

Object_* ProjectFixture::Place(Model_* model, float x)
{
    Object_* object = nullptr;
    const D3DXMATRIX placement = Translation(x, 0, 0);
    EXPECT_EQ(S_OK, CreateObject(model, &object, &placement));
    // The fixture keeps this reference and gives it back in ReleaseObjects; callers use the
    // pointer without releasing it.
    m_objects.push_back(object);
    return object;
}

Material_* ProjectFixture::Textured(const char* texture, bool alphaTest, float red)
{
    MaterialDescStruct_TYP* desc = NewMaterialDesc();
    desc->color = {red, 1, 1, 1};
    SetDescString(desc->baseTextureName, texture);
    desc->alphaTest = alphaTest;
    Material_* material = nullptr;
    EXPECT_EQ(S_OK, CreateMaterialFromDesc(desc, &material));
    FreeMaterialDesc(&desc);
    m_materials.push_back(material);
    return material;
}

// Emptying the list makes a second call harmless, so a test may release the objects early and
// TearDown can still run.
void ProjectFixture::ReleaseObjects()
{
    for (Object_*& object : m_objects)
        if (object)
            ReleaseObject(&object);
    m_objects.clear();
}

// Fills the scene and points its params at the scene's own members. The scene must therefore stay
// in place as long as the params are used; a copy would still point into the first one. With a
// null skyPicture there is no background.
void ProjectFixture::MakeProjectScene(ProjectScene& scene, Material_* wood, Material_* glass, Material_* shedMaterial,
                                      const char* skyPicture)
{
    scene.house = TwoPartCube(wood, glass);
    const ModelLightInput lamp = {{1, 1, 0.5f}, {0, 0, 3}, {0, 0}};
    scene.shed = MakeModel(rendertest::Cube(), {rendertest::PartRecord(0, 12, shedMaterial)}, 0, {lamp});
    scene.shed->SetExtraData(0x555, "shed", 4);
    Animation_* animation = MarkedAnimation(3.0f);
    ModelSetAnimation(scene.shed, animation);
    // The model holds the animation from here on, so the local reference is given up.
    ReleaseAnimation(&animation);

    LightDescStruct_TYP desc;
    LightDescSetDefaults(&desc);
    desc.light.Range = 12;
    Light_* sun = nullptr;
    Light_* bulb = nullptr;
    EXPECT_EQ(S_OK, CreateLight(&desc, &sun));
    // The same description makes both lights. The ranges 12 and 3 tell them apart after reading.
    desc.light.Range = 3;
    EXPECT_EQ(S_OK, CreateLight(&desc, &bulb));
    const D3DXMATRIX high = Translation(0, 0, 50);
    LightSetTransform(sun, &high);
    scene.lights = {sun, bulb};

    Object_* first = Place(scene.house, 0);
    Object_* second = Place(scene.house, 10);
    Object_* outside = Place(scene.shed, 20);
    // The second house has red glass: its own material set.
    MaterialDescStruct_TYP* red = NewMaterialDesc();
    red->color = {1, 0, 0, 1};
    red->hasRules = 1;
    red->rules.colorRule = 1;
    Material_* redGlass = nullptr;
    EXPECT_EQ(S_OK, CreateMaterialFromDesc(red, &redGlass));
    FreeMaterialDesc(&red);
    m_materials.push_back(redGlass);
    // Part 1 is the second half of the cube, the one with glass. The change is made on the object,
    // so the first house keeps the shared model's material.
    second->ApplyPartMaterial(redGlass, 1);
    ObjectSetLight(outside, bulb);
    ObjectSetModelLight(outside, 0, sun);
    // The empty second slot tests that gaps keep their place; objectFloors below has four entries
    // to match, with an empty one at the same index.
    scene.slots = {first, nullptr, second, outside};

    scene.views[0].name = "Eingang";
    scene.views[0].camera.eye = {0, -10, 2};
    scene.views[0].camera.windowLeft = -1;
    scene.views[0].camera.windowRight = 1;
    // Copied once the camera is complete, so both views share it and differ in name and extras.
    scene.views[1] = scene.views[0];
    scene.views[1].name = "Dach";
    scene.views[1].extrasFlags = R3E_VIEWPOINT_ROOFS;
    scene.views[1].roofs = 1;
    scene.settings = {};
    scene.settings.categoryLevel = 2;
    scene.settings.setting6 = 1.0f;
    scene.floors.floors = {{"EG", 0}};
    scene.floors.objectFloors = {{0, 0, 1, 0}, {}, {0, 0, 1, 0}, {4, 0, 0, 0}};

    if (skyPicture) {
        Texture_* sky = nullptr;
        EXPECT_EQ(S_OK, LoadTexture(skyPicture, nullptr, &sky));
        BackgroundDescStruct_TYP backgroundDesc;
        BackgroundDescSetDefaults(&backgroundDesc);
        backgroundDesc.type = BACKGROUND_PICTURE;
        backgroundDesc.textureCount = 1;
        backgroundDesc.textures = &sky;
        EXPECT_EQ(S_OK, CreateBackground(&backgroundDesc, &scene.background));
        // A failed load is reported above without ending the function, so the pointer may still be
        // null.
        if (sky)
            ReleaseTexture(&sky);
        BackgroundSetGroundMaterial(scene.background, Color(0, 0.5f, 0));
    }
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
    EXPECT_EQ(S_OK, CreateFog(1, 99, grey, 0, &scene.fog));
    scene.render = {};
    scene.render.background = scene.background;
    scene.render.fog = scene.fog;
    scene.render.categoryLevel = 3;

    scene.params = {};
    // Each flag chosen here has its data set below: the start view by value, the others by
    // pointer.
    scene.params.flags = R3E_PARAMS_START_VIEW | R3E_PARAMS_VIEWPOINTS | R3E_PARAMS_LIGHT_SETTINGS |
                         R3E_PARAMS_SCENE | R3E_PARAMS_FLOOR_TABLES;
    scene.params.startView = {{0, -20, 5}, {0, 0, 0}, {0, 0, 1}, 0.9f, 1, {}};
    scene.params.viewpoints = scene.views;
    scene.params.viewpointCount = 2;
    scene.params.lightSettings = &scene.settings;
    scene.params.scene = &scene.render;
    scene.params.floorTables = &scene.floors;
}

// The result code is stored and not checked, so the same helper serves tests that expect a
// refusal.
void ProjectFixture::Read(const Bytes& file, ReadResult& out)
{
    out.hr = ReadR3EFromMemory(file.data(), uint32_t(file.size()), &out.objects, &out.lights, &out.startView,
                               &out.viewpoints, &out.lightSettings, &out.environment, &out.floorTables, &out.timeLow,
                               &out.timeHigh, kAccepted);
}

Bytes ProjectFixture::ModelBlob(Model_* model)
{
    uint8_t* blob = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(S_OK, ModelSaveToBlob(model, 0, 0, 0, 0, 0.0f, &blob, &size));
    Bytes out(blob, blob + size);
    FreeModelBlob(&blob);
    return out;
}

Bytes ProjectFixture::Archive(std::vector<Material_*> materials)
{
    void* blob = nullptr;
    UINT size = 0;
    EXPECT_EQ(S_OK, SaveMaterialsToArchive(materials.data(), UINT(materials.size()), &blob, &size, nullptr));
    const auto* bytes = static_cast<const uint8_t*>(blob);
    Bytes out(bytes, bytes + size);
    FreeArray(&blob);
    return out;
}

// The cube's 12 triangles are split in half: 0 to 5 take the first material, 6 to 11 the second.
Model_* ProjectFixture::TwoPartCube(Material_* first, Material_* second)
{
    return MakeModel(rendertest::Cube(), {rendertest::PartRecord(0, 6, first), rendertest::PartRecord(6, 6, second, 1)});
}

// Models are released before the materials they use, and both before the engine stops. Placed
// objects are not handled here and have to be released beforehand through ReleaseObjects.
void ProjectFixture::RestartEngine()
{
    for (Model_* model : m_models)
        model->Release();
    for (Material_* material : m_materials)
        material->Release();
    m_models.clear();
    m_materials.clear();
    // One stop may not be enough when the engine was started more than once, so it is repeated
    // until the globals are gone.
    while (g_pAllGlobals)
        TVStop();
    Start();
}

Bytes PngOf(UINT width, UINT height, const std::vector<uint32_t>& argb)
{
    return rendertest::EncodeImage(width, height, argb, Gdiplus::CLSID_PngCodec);
}

// Makes a one-node animation whose first pivot coordinate carries the mark that AnimationMark
// reads back, so a test can tell which animation a model ended up with. The caller owns the
// result.
Animation_* MarkedAnimation(float mark)
{
    auto* animation = new Animation_(1);
    AnimationNode& node = animation->nodes[0];
    node.pivot[0] = mark;
    node.lastTime = Animation_::kFreshTime;
    node.position = std::make_unique<AnimationTrack>();
    AnimationTrack& track = *node.position;
    // Key 0 keeps its default values; key 1 at time 1 moves the node to 2 on the third axis, which
    // makes the track a real movement.
    track.keys.resize(2);
    track.keys[1].time = 1.0f;
    track.keys[1].value[2] = 2.0f;
    track.storedEnd = 1.0f;
    // Comes after the keys and the end time are in place, as it works on the filled track.
    track.Prepare();
    animation->partToNode = {0};
    animation->FlagStaticNodes();
    return animation;
}

Bytes MarkedAnimationBlob(float mark)
{
    Animation_* animation = MarkedAnimation(mark);
    uint8_t* blob = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(S_OK, AnimationSaveToBlob(animation, &blob, &size));
    Bytes out(blob, blob + size);
    FreeBackgroundBlob(&blob);
    ReleaseAnimation(&animation);
    return out;
}

Bytes EmbeddedAnimationBlock(float mark)
{
    // A head of 108 bytes (frame rate, node count, where the nodes lie) and one node record:
    // two matrices (all zero: the identity), no tracks, the pivot and no parent.
    Bytes block(108 + 148, 0);
    // Copies four bytes of whatever it is given, which suits floats and integers alike and needs
    // no alignment in the block.
    const auto put = [&](size_t at, const void* value) { std::memcpy(&block[at], value, 4); };
    const float frameRate = 30.0f;
    const uint32_t one = 1, nodesAt = 108;
    const int32_t noParent = -1;
    put(60, &frameRate);
    put(64, &one);
    put(88, &nodesAt);
    // The two matrices take bytes 0 to 127 of the node record, the pivot starts at 132 and the
    // parent fills the last four, 144 to 147. The whole block is 256 bytes long.
    put(nodesAt + 132, &mark);
    put(nodesAt + 144, &noParent);
    return block;
}

// NAN stands for no animation or no nodes. It equals no number, not even itself, so a comparison
// with an expected mark fails and absence has to be tested with isnan.
float AnimationMark(Model_* model)
{
    Animation_* animation = nullptr;
    if (FAILED(ModelGetAnimation(model, &animation)) || !animation)
        return NAN;
    const float mark = animation->nodes.empty() ? NAN : animation->nodes[0].pivot[0];
    ReleaseAnimation(&animation);
    return mark;
}

}  // namespace projectfiletest
