// Tests of the reader and writer: a started engine (memory Direct3D), files put together from
// records in the tests, and everything a read hands out released again at the end.
#pragma once

#include "SceneFixture.h"
#include "engine/render/RenderParamsStruct_TYP.h"
#include "projectfile/CP3DWriteCodec.h"
#include "projectfile/CP3DCodec.h"
#include "projectfile/PlayerRecords.h"

#include <map>
#include <string>
#include <vector>

class Animation_;
class Fog_;
class Light_;
class Object_;
struct BackG_;

namespace projectfiletest {

using Stream = CP3DCodec::BlobStorageData;
using Bytes = std::vector<uint8_t>;

extern const GUID kProducer;
extern const GUID* const kAccepted[];

// Record builders.
void AddRecord(Stream& records, uint32_t type, const Stream& payload);
void AddRecord(Stream& records, uint32_t type, const Bytes& payload);
Stream Payload(std::initializer_list<uint32_t> words);
void AppendBytes(Stream& s, const Bytes& bytes);
void AppendMatrix(Stream& s, const D3DXMATRIX& m);
D3DXMATRIX Translation(float x, float y, float z);
// A file of a header, one stored chunk per record stream and the end.
Bytes FileOf(const std::vector<Stream>& chunks);
uint32_t U32At(const Bytes& b, size_t at);
// Bytes from a seeded generator, and libbz2's one-call compression of data (the yardstick the
// project's own bzip2 code is held to).
Bytes Noise(size_t size, uint32_t seed);
Bytes LibraryCompress(const Bytes& data, int level);
void PutU32(Bytes& b, size_t at, uint32_t value);

// What a read hands out; released on destruction.
struct ReadResult {
    ReadResult();
    ~ReadResult();
    ReadResult(const ReadResult&) = delete;
    ReadResult& operator=(const ReadResult&) = delete;
    void Release();

    HRESULT hr = E_FAIL;
    tolmVector<Object_*> objects;
    tolmVector<Light_*> lights;
    R3EStartView startView;
    tolmVector<R3EViewpoint> viewpoints;
    R3ELightSettings lightSettings;
    R3EEnvironment environment;
    R3EFloorTables floorTables;
    uint32_t timeLow = 0;
    uint32_t timeHigh = 0;
};

// A texture loader that serves pictures by name and reports the name as where it found them.
class ImageLoader {
public:
    ImageLoader();
    ~ImageLoader();
    std::map<std::string, Bytes> images;  // by upper-case name

private:
    Loader_* m_handle = nullptr;
};

// A project as the writer is given it: two houses (the second with glass of its own), an empty
// slot and a shed with a lamp of its model, a data block and an animation; a sun and a bulb (the
// shed's object light and its model light); two viewpoints, a start view, light settings, floor
// tables, and a scene with a picture background over a ground plane and fog. The parameters
// write all of it (R3E_PARAMS_START_VIEW, _VIEWPOINTS, _LIGHT_SETTINGS, _SCENE, _FLOOR_TABLES).
struct ProjectScene {
    ProjectScene() = default;
    ~ProjectScene() { Release(); }
    ProjectScene(const ProjectScene&) = delete;
    ProjectScene& operator=(const ProjectScene&) = delete;
    // Lets go of the lights, the background and the fog (the objects are the fixture's).
    void Release();

    std::vector<Object_*> slots;  // the first house, none, the second house, the shed
    std::vector<Light_*> lights;  // the sun, the bulb
    Model_* house = nullptr;
    Model_* shed = nullptr;
    R3EViewpoint views[2];
    R3ELightSettings settings = {};
    R3EFloorTables floors;
    BackG_* background = nullptr;
    Fog_* fog = nullptr;
    RenderParamsStruct_TYP render = {};
    t3dR3EParams params = {};
};

class ProjectFixture : public rendertest::SceneFixture {
protected:
    // Releases the placed objects first.
    void TearDown() override;

    // An object of the model at (x, 0, 0), released with the scene.
    Object_* Place(Model_* model, float x);
    // A material of the colour (red, 1, 1) with the named picture as its texture.
    Material_* Textured(const char* texture, bool alphaTest = false, float red = 1);
    // Releases the placed objects.
    void ReleaseObjects();
    // The scene of ProjectScene: the houses in wood and glass, the shed in its own material, the
    // background's picture by name (the image loader serves the names; null: no background).
    void MakeProjectScene(ProjectScene& scene, Material_* wood, Material_* glass, Material_* shedMaterial,
                          const char* skyPicture);

    void Read(const Bytes& file, ReadResult& out);
    // The model's blob as the engine writes it.
    Bytes ModelBlob(Model_* model);
    // A material archive of the materials in slot order.
    Bytes Archive(std::vector<Material_*> materials);
    // A cube of two parts (faces of sides 0-2 and 3-5) with the given materials.
    Model_* TwoPartCube(Material_* first, Material_* second);
    // Stops the engine and starts it again: nothing loaded before is found by name any more.
    void RestartEngine();

    std::vector<Object_*> m_objects;
};

// An ARGB picture made by the PNG encoder.
Bytes PngOf(UINT width, UINT height, const std::vector<uint32_t>& argb);

// Animations told apart by a mark: the x of their first node's pivot, which both stored forms keep.
// A keyframe animation of one moving node (one reference for the caller).
Animation_* MarkedAnimation(float mark);
// The engine's blob of such an animation.
Bytes MarkedAnimationBlob(float mark);
// The animation block that model files embed (tagged block 20), of one still node.
Bytes EmbeddedAnimationBlock(float mark);
// The mark of the model's animation; NaN when it has none.
float AnimationMark(Model_* model);

}  // namespace projectfiletest
