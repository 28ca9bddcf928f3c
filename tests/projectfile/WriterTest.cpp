// Scenes written as project files: the records and chunks the writer makes, its options, and a
// whole scene read back.
#include "NewThreadsOutOfMemory.h"
#include "ProjectFixture.h"

#include "projectfile/ParallelWork.h"
#include "projectfile/R3ECodecSettings.h"

#include "projectfile/CMatReplacer.h"
#include "projectfile/CP3DWriteCodec.h"
#include "projectfile/ReadR3E.h"

#include "engine/core/Light_.h"
#include "engine/core/LoadedPart_.h"
#include "engine/core/TextureFunctions.h"
#include "engine/import/Animation_.h"
#include "engine/render/Fog_.h"
#include "engine/render/MaterialDesc.h"
#include "engine/render/Material_.h"
#include "engine/render/ModelInterface.h"
#include "engine/render/Model_.h"
#include "engine/render/ObjectInterface.h"
#include "engine/render/Object_.h"
#include "engine/render/Texture_.h"

#include <cmath>
#include <cstring>

namespace projectfiletest {
namespace {

// ChunksOf fills both vectors in the same pass of its loop, so they have equal length and one
// index fits both. RecordsOf and the rebuilding of a file from its chunks rely on this.
struct Chunk {
    uint32_t kind;
    std::vector<uint32_t> types;  // of its records
    std::vector<Bytes> payloads;  // of its records, in the same order
};

// The chunks of a file and the record types in each.
std::vector<Chunk> ChunksOf(const Bytes& file)
{
    std::vector<Chunk> chunks;
    // The first chunk begins right after the 76-byte file header.
    size_t at = 76;
    // A chunk has a 20-byte header with its kind at +4, its unpacked size at +8 and its stored
    // size at +12. With 100 stored bytes, a chunk at 76 is followed by the next at 76 + 20 + 100 =
    // 196. A tail shorter than a header ends the walk.
    while (at + 20 <= file.size()) {
        Chunk chunk{U32At(file, at + 4), {}};
        // This kind closes the list. It is left out of the result, so callers see the record
        // chunks before it and nothing of what follows.
        if (chunk.kind == 0x80008000)
            break;
        Stream data;
        data.Append(file.data() + at + 20, U32At(file, at + 12));
        // Only this kind is unpacked; the records of any other kind are read straight from the
        // stored bytes. That lets StoreThreshold compare the record types of packed and unpacked
        // chunks alike.
        if (chunk.kind == 0x10000000) {
            EXPECT_TRUE(data.Decompress(U32At(file, at + 8)));
        }
        data.Rewind();
        // Each record is a type and a payload size, four bytes each, and then the payload. Fewer
        // than eight bytes left cannot hold another record head.
        while (data.Remaining() >= 8) {
            chunk.types.push_back(data.ReadU32(0));
            const uint32_t size = data.ReadU32(0);
            const Bytes& all = data.Bytes();
            // Both ends of the copy are clamped to the buffer, so a record that claims too much
            // yields a shorter payload instead of iterators past the end. In 100 bytes, a record
            // at 0 claiming 200 is copied from 8 to min(208, 100), which is 92 bytes.
            const size_t from = std::min<size_t>(data.Position(), all.size());
            chunk.payloads.emplace_back(all.begin() + from, all.begin() + std::min<size_t>(from + size, all.size()));
            data.Skip(size);
        }
        chunks.push_back(chunk);
        at += 20 + U32At(file, at + 12);
    }
    return chunks;
}

std::vector<uint32_t> AllTypes(const std::vector<Chunk>& chunks)
{
    // Types are kept in file order with their repeats, so the result can be searched with Has but
    // its size counts records, not distinct types.
    std::vector<uint32_t> types;
    for (const Chunk& c : chunks)
        types.insert(types.end(), c.types.begin(), c.types.end());
    return types;
}

// The payloads of every record of one type, in file order.
std::vector<Bytes> RecordsOf(const Bytes& file, uint32_t type)
{
    // The file is walked and unpacked anew on each call. The payloads come without their
    // eight-byte heads, so they compare equal wherever the record stands in the file.
    std::vector<Bytes> found;
    for (const Chunk& c : ChunksOf(file))
        for (size_t i = 0; i < c.types.size(); ++i)
            if (c.types[i] == type)
                found.push_back(c.payloads[i]);
    return found;
}

bool Has(const std::vector<uint32_t>& types, uint32_t type)
{
    return std::find(types.begin(), types.end(), type) != types.end();
}

class Writer : public ProjectFixture {
protected:
    // Runs WriteR3E, moves its result into a vector and returns its HRESULT. It also checks for
    // every caller that a failed write hands out neither a block nor a size, so tests of failures
    // need not repeat that.
    HRESULT Write(std::vector<Object_*> objects, std::vector<Light_*> lights, const t3dR3EParams* params,
                  Bytes& file, R3EProgressCallback progress = nullptr, tolmVector<std::string>* networkNames = nullptr)
    {
        uint8_t* block = nullptr;
        uint32_t size = 0;
        const HRESULT hr = WriteR3E(objects.data(), uint32_t(objects.size()), lights.data(), uint32_t(lights.size()),
                                    params, &block, &size, networkNames, kProducer, progress);
        // The bytes are copied before the block is freed below. After a failure the block is null
        // and the size 0, which empties the caller's vector rather than leaving an earlier file in
        // it.
        file.assign(block, block + size);
        if (hr != S_OK) {
            EXPECT_EQ(nullptr, block);
            EXPECT_EQ(0u, size);
        }
        FreeR3EBuffer(&block);
        return hr;
    }
};

// Gives the location of the texture in the material's slot 0, or an empty string if there is no
// texture or it has no location.
std::string TextureName(Material_* material)
{
    Texture_* texture = nullptr;
    if (FAILED(MaterialGetTexture(material, 0, &texture)) || !texture)
        return "";
    char* location = nullptr;
    LoadedPartGetNames(texture, nullptr, &location);
    // The text belongs to the buffer freed on the next line, so it has to be copied first.
    std::string name = location ? location : "";
    FreeLoadedPartNames(nullptr, &location);
    ReleaseTexture(&texture);
    return name;
}

TEST_F(Writer, ThreadsWriteTheBytesOfOneThread)
{
    // Models and pictures are encoded on the codec's threads; the records keep their order. Every
    // other picture has a transparent row, which keeps it from JPEG 2000 (its PNG file alone).
    ImageLoader images;
    std::vector<Object_*> objects;
    for (int i = 0; i < 12; ++i) {
        const std::string name = "C:\\TEX\\P" + std::to_string(i) + ".PNG";
        std::vector<uint32_t> pixels(32 * 32);
        // The colours change with p and with i, so the pictures differ in content as well as in
        // name and a swapped pair of records would show in the byte comparison.
        for (size_t p = 0; p < pixels.size(); ++p)
            pixels[p] = (i % 2 && p < 32 ? 0u : 0xFF000000u) | uint32_t(p * (i + 3) * 2654435761u >> 8);
        images.images[name] = PngOf(32, 32, pixels);
        rendertest::MeshArrays mesh = rendertest::Cube();
        // Model i gets i extra squares, so the twelve models differ in size and in geometry.
        for (int s = 0; s < i; ++s)
            mesh = rendertest::Join(mesh, rendertest::Square(float(s), 0, float(s) + 1, 1, float(i)));
        // The first part takes faces 0 to 5 and the second the rest, so the second part is the one
        // that grows with the joined squares.
        Model_* model = MakeModel(mesh, {rendertest::PartRecord(0, 6, Textured(name.c_str())),
                                         rendertest::PartRecord(6, int32_t(mesh.FaceCount()) - 6, Color(1, 0, 0))});
        objects.push_back(Place(model, float(i)));
        objects.push_back(Place(model, float(i) + 0.5f));
    }
    // One thread, four, and four of which the system gives none (the work stays on the caller's).
    const R3ECodecSettings saved = GetR3ECodecSettings();
    Bytes written[3];
    for (int run = 0; run < 3; ++run) {
        SetR3ECodecSettings({run == 0 ? 1u : 4u, 0});
        // A limit of 0 refuses every thread start, and -1 lifts the limit. It is lifted again
        // before the result is asserted, because a failing ASSERT leaves the test at once and
        // would carry the limit into later tests.
        LimitWorkThreadStarts(run == 2 ? 0 : -1);
        const HRESULT hr = Write(objects, {}, nullptr, written[run]);
        LimitWorkThreadStarts(-1);
        ASSERT_EQ(S_OK, hr);
    }
    SetR3ECodecSettings(saved);
    // There are 24 objects on 12 models with one picture each, so 12 records of type 6 means one
    // per picture and not one per object.
    EXPECT_EQ(12u, RecordsOf(written[0], 6).size());
    for (int run = 1; run < 3; ++run) {
        SCOPED_TRACE(run);
        // The sizes must match before the bytes are compared: std::equal takes its length from the
        // first range and would read past the end of a shorter second file.
        ASSERT_EQ(written[0].size(), written[run].size());
        // Past the header (its time and file identifier) and before the digest over it.
        EXPECT_TRUE(std::equal(written[0].begin() + 76, written[0].end() - 64, written[run].begin() + 76));
    }
}

TEST_F(Writer, SceneReadsBack)
{
    Bytes file;
    {
        // The loader lives only in this block. By the time the file is read it can no longer
        // supply the pictures, so whatever the read shows cannot have come from it.
        ImageLoader images;
        images.images["C:\\TEX\\WOOD.PNG"] = PngOf(2, 2, {0xFF804020, 0xFF804020, 0xFF603010, 0xFF603010});
        images.images["C:\\TEX\\GLASS.PNG"] = PngOf(1, 1, {0x40FFFFFF});
        images.images["C:\\TEX\\SKY.PNG"] = PngOf(2, 1, {0xFF4080FF, 0xFF80C0FF});
        Material_* wood = Textured("c:\\tex\\wood.png");
        Material_* glass = Textured("c:\\tex\\glass.png", true);
        ProjectScene scene;
        MakeProjectScene(scene, wood, glass, wood, "c:\\tex\\sky.png");
        scene.params.textureNaming = R3E_NAMES_GUID_PER_FOLDER;
        ASSERT_EQ(S_OK, Write(scene.slots, scene.lights, &scene.params, file));
        scene.Release();
        ReleaseObjects();

        const std::vector<uint32_t> types = AllTypes(ChunksOf(file));
        for (uint32_t type : {2, 3, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15})
            EXPECT_TRUE(Has(types, type)) << type;
    }
    // Nothing of the scene is left: textures must come from the file.
    RestartEngine();

    ReadResult r;
    Read(file, r);
    ASSERT_EQ(S_OK, r.hr);
    // Slot 1 was empty when written and comes back as a null entry. Empty slots are kept so that
    // the later objects hold their indices, which the checks on objects 2 and 3 need.
    ASSERT_EQ(4u, r.objects.Size());
    EXPECT_EQ(nullptr, r.objects.At(1));
    Model_* house = nullptr;
    Model_* other = nullptr;
    Model_* shed = nullptr;
    ObjectGetModel(r.objects.At(0), &house);
    ObjectGetModel(r.objects.At(2), &other);
    ObjectGetModel(r.objects.At(3), &shed);
    // Two objects that shared a model before the write share one again after the read, as the same
    // pointer and not as two equal copies.
    EXPECT_EQ(house, other);
    EXPECT_NE(house, shed);
    D3DXMATRIX placement;
    ObjectGetTransform(r.objects.At(2), &placement);
    EXPECT_EQ(10.0f, placement._41);

    // Materials with their pictures, stored under a GUID of their folder.
    Material_** parts = nullptr;
    UINT count = 0;
    ASSERT_EQ(S_OK, ObjectGetPartMaterials(r.objects.At(0), &parts, &count));
    ASSERT_EQ(2u, count);
    const std::string woodName = TextureName(parts[0]);
    const std::string glassName = TextureName(parts[1]);
    // A GUID in braces has 36 + 2 = 38 characters and "\WOOD.PNG" has 9, so the whole name has 47.
    // The folder c:\tex itself is gone from it.
    EXPECT_EQ(38u + 9, woodName.size()) << woodName;
    EXPECT_EQ("\\WOOD.PNG", woodName.substr(38));
    EXPECT_EQ(woodName.substr(0, 38), glassName.substr(0, 38)) << "one folder, one GUID";
    FreeMaterialList(&parts, count);
    // The second house's own glass is an override of its own.
    uint8_t fromModel = 9;
    Material_* own = r.objects.At(2)->GetPartMaterial(1, &fromModel);
    EXPECT_EQ(0, fromModel);
    ReleaseMaterial(&own);

    // Lights, the object's light and the light it holds for the model's light record.
    ASSERT_EQ(2u, r.lights.Size());
    D3DXMATRIX transform;
    LightGetTransform(r.lights.At(0), &transform);
    EXPECT_EQ(50.0f, transform._43);
    Light_* light = nullptr;
    ObjectGetLight(r.objects.At(3), &light);
    // The object refers to the very light in the scene's list, not to a copy with the same values.
    EXPECT_EQ(r.lights.At(1), light);
    ReleaseLight(&light);
    ASSERT_EQ(S_OK, ObjectGetModelLight(r.objects.At(3), 0, &light));
    ASSERT_NE(nullptr, light);
    LightDescStruct_TYP desc;
    LightGetDescription(light, &desc);
    EXPECT_EQ(12.0f, desc.light.Range);
    ReleaseLight(&light);

    // The shed's data block and animation.
    ASSERT_EQ(1u, shed->m_taggedBlocks.size());
    EXPECT_EQ(0x555u, shed->m_taggedBlocks[0].tag);
    EXPECT_EQ(3.0f, AnimationMark(shed));
    EXPECT_TRUE(std::isnan(AnimationMark(house)));
    // house and other are the same model, yet both are released, since each ObjectGetModel call
    // handed out a reference of its own.
    house->Release();
    other->Release();
    shed->Release();

    // The player's records.
    EXPECT_EQ(1, r.startView.present);
    EXPECT_EQ(-20.0f, r.startView.eye[1]);
    ASSERT_EQ(2u, r.viewpoints.Size());
    EXPECT_EQ("Eingang", r.viewpoints.At(0).name);
    EXPECT_EQ("Dach", r.viewpoints.At(1).name);
    EXPECT_EQ(1u, r.viewpoints.At(1).roofs);
    EXPECT_NEAR(1.0f, r.viewpoints.At(1).camera.windowRight, 1e-5);
    EXPECT_EQ(2u, r.lightSettings.categoryLevel);
    ASSERT_EQ(4u, r.floorTables.objectFloors.size());
    EXPECT_EQ(4u, r.floorTables.objectFloors[3].kind);
    ASSERT_NE(nullptr, r.environment.fog);
    EXPECT_EQ(99.0f, r.environment.fog->m_end);
    EXPECT_EQ(3, r.environment.reflectionMode);
}

TEST_F(Writer, ModelLightRecordsWriteBackAsStored)
{
    // A spot light high above the shed, turned to shine sideways and down.
    const ModelLightInput lamp = {{1, 1, 0.5f}, {0, 0, 3}, {0, 0}};
    Model_* shed = MakeModel(rendertest::Cube(), {rendertest::PartRecord(0, 12, Color(1, 0, 0))}, 0, {lamp});
    LightDescStruct_TYP desc;
    LightDescSetDefaults(&desc);
    desc.light.Type = D3DLIGHT_SPOT;
    Light_* sun = nullptr;
    ASSERT_EQ(S_OK, CreateLight(&desc, &sun));
    D3DXMATRIX turn;
    D3DXMatrixRotationX(&turn, 0.7f);
    // D3DX matrices apply from left to right, so the light is turned about its own origin first
    // and then moved to (2, -3, 50). The other order would swing the offset around as well.
    const D3DXMATRIX placed = turn * Translation(2, -3, 50);
    LightSetTransform(sun, &placed);
    Object_* outside = Place(shed, 0);
    ObjectSetModelLight(outside, 0, sun);
    ReleaseLight(&sun);

    Bytes first;
    ASSERT_EQ(S_OK, Write({outside}, {}, nullptr, first));
    // These payloads are the reference for both later writes. They are copied out of the file, so
    // they outlast the objects and the engine that are taken down next.
    const std::vector<Bytes> groups = RecordsOf(first, 9);
    ASSERT_EQ(1u, groups.size());
    ReleaseObjects();
    RestartEngine();

    ReadResult r;
    Read(first, r);
    ASSERT_EQ(S_OK, r.hr);
    ASSERT_EQ(1u, r.objects.Size());
    Light_* light = nullptr;
    ASSERT_EQ(S_OK, ObjectGetModelLight(r.objects.At(0), 0, &light));
    ASSERT_NE(nullptr, light);
    // A light read from its record is a new light: the identity transform, which its position follows.
    D3DXMATRIX transform, identity;
    D3DXMatrixIdentity(&identity);
    LightGetTransform(light, &transform);
    EXPECT_EQ(0, std::memcmp(&identity, &transform, sizeof transform));
    LightDescStruct_TYP read;
    LightGetDescription(light, &read);
    // With the identity transform the light sits at the origin and shines along -z, although it
    // was written high up and turned. The stored placement is therefore not visible in the light's
    // own description.
    EXPECT_EQ(0.0f, read.light.Position.z);
    EXPECT_EQ(-1.0f, read.light.Direction.z);
    // The render pass moving the model light to its record's place changes nothing stored.
    light->SetPosition(D3DXVECTOR3(4, 5, 6));

    Bytes second;
    // The light's current position would give a different record from the first file's. An equal
    // one shows that the writer used the stored record here and not the light.
    ASSERT_EQ(S_OK, Write({r.objects.At(0)}, {}, nullptr, second));
    const std::vector<Bytes> again = RecordsOf(second, 9);
    ASSERT_EQ(1u, again.size());
    EXPECT_EQ(groups[0], again[0]) << "the light-group record changed on its way through the reader";

    // Placed anew, the light is stored where its transform puts it.
    LightSetTransform(light, &placed);
    ReleaseLight(&light);
    Bytes third;
    ASSERT_EQ(S_OK, Write({r.objects.At(0)}, {}, nullptr, third));
    EXPECT_EQ(groups, RecordsOf(third, 9));
}

// The first pixel of the base picture of an object's first part; 0 without one.
uint32_t FirstPixelOf(Object_* object)
{
    Material_** parts = nullptr;
    UINT count = 0;
    // 0 also stands for a missing material or texture, so a caller that wants to tell the cases
    // apart must use pictures whose first pixel is not 0, such as opaque ones.
    uint32_t pixel = 0;
    if (SUCCEEDED(ObjectGetPartMaterials(object, &parts, &count)) && count && parts[0]) {
        Texture_* texture = nullptr;
        if (SUCCEEDED(MaterialGetTexture(parts[0], 0, &texture)) && texture)
            pixel = rendertest::Pixels(texture->GetSourceTexture())[0];
        ReleaseTexture(&texture);
    }
    FreeMaterialList(&parts, count);
    return pixel;
}

TEST_F(Writer, AProjectShowsItsOwnPicturesNeverThoseOfOneReadBefore)
{
    // Two projects whose pictures share their name, not their pixels.
    const uint32_t colours[2] = {0xFFFF0000, 0xFF00FF00};
    Bytes files[2];
    for (int i = 0; i < 2; ++i) {
        {
            // The loader and the objects are gone before the engine restarts, so the second
            // project is written without anything left of the first one's picture of the same
            // name.
            ImageLoader images;
            images.images["C:\\TEX\\WALL.PNG"] = PngOf(1, 1, {colours[i]});
            Model_* model =
                MakeModel(rendertest::Cube(), {rendertest::PartRecord(0, 12, Textured("c:\\tex\\wall.png"))});
            ASSERT_EQ(S_OK, Write({Place(model, 0)}, {}, nullptr, files[i]));
            ReleaseObjects();
        }
        RestartEngine();
    }
    // The second project with its image records cut off.
    Stream withoutImages;
    // All records but type 6, the images, go into one new chunk in their old order. The materials
    // still name the picture, which the file no longer holds.
    for (const Chunk& chunk : ChunksOf(files[1]))
        for (size_t r = 0; r < chunk.types.size(); ++r)
            if (chunk.types[r] != 6)
                AddRecord(withoutImages, chunk.types[r], chunk.payloads[r]);
    const Bytes damaged = FileOf({withoutImages});

    // The engine is not restarted between these reads, and all four results stay alive to the end.
    // Textures of the same name from different projects therefore exist side by side, which is
    // what could let one project pick up another's picture.
    ReadResult first, second, cut, again;
    Read(files[0], first);
    Read(files[1], second);
    Read(damaged, cut);
    Read(files[1], again);
    for (ReadResult* r : {&first, &second, &cut, &again}) {
        ASSERT_EQ(S_OK, r->hr);
        ASSERT_EQ(1u, r->objects.Size());
    }
    EXPECT_EQ(colours[0], FirstPixelOf(first.objects.At(0)));
    EXPECT_EQ(colours[1], FirstPixelOf(second.objects.At(0))) << "the picture of the project read before";
    // The full version of the same project was read just before, so a lookup by name alone would
    // find its green pixel here instead of nothing.
    EXPECT_EQ(0u, FirstPixelOf(cut.objects.At(0))) << "a picture the damaged project does not carry";
    EXPECT_EQ(colours[1], FirstPixelOf(again.objects.At(0)));
}

TEST_F(Writer, WithoutParameters)
{
    Model_* model = TwoPartCube(Color(1, 0, 0), nullptr);
    // The lengths leave out the terminating zero: "old views" is 9 bytes. Of the four tags, 0x110
    // and 0x777 are expected back after the read, while 0x6001 and 0x102 are not written.
    model->SetExtraData(0x110, "old views", 9);
    model->SetExtraData(0x6001, "not copied", 10);
    model->SetExtraData(0x102, "never", 5);
    model->SetExtraData(0x777, "kept", 4);
    Bytes file;
    ASSERT_EQ(S_OK, Write({Place(model, 0), Place(model, 1)}, {}, nullptr, file));
    const std::vector<Chunk> chunks = ChunksOf(file);
    ASSERT_FALSE(chunks.empty());
    for (const Chunk& c : chunks)
        EXPECT_EQ(0x10000000u, c.kind);
    // Two objects on one model still give just one record of each of these types in the first
    // chunk.
    EXPECT_EQ((std::vector<uint32_t>{7, 8, 10}), chunks[0].types);
    const std::vector<uint32_t> types = AllTypes(chunks);
    // SceneReadsBack finds these same types in its file, where scene parameters are passed.
    // Without parameters there is nothing to fill them from.
    for (uint32_t type : {11, 13, 14, 15})
        EXPECT_FALSE(Has(types, type)) << type;

    ReadResult r;
    Read(file, r);
    ASSERT_EQ(2u, r.objects.Size());
    Model_* read = nullptr;
    ObjectGetModel(r.objects.At(1), &read);
    std::vector<uint32_t> tags;
    for (const ModelTaggedBlock& block : read->m_taggedBlocks)
        tags.push_back(block.tag);
    EXPECT_EQ((std::vector<uint32_t>{0x110, 0x777}), tags);
    read->Release();
}

TEST_F(Writer, StoreThreshold)
{
    Model_* model = TwoPartCube(nullptr, nullptr);
    struct Case {
        uint8_t alwaysCompress;
        uint32_t kind;
    };
    // The same model and threshold are used twice. Left to the threshold, the chunk is stored
    // unpacked (0x20000000); with alwaysCompress set it is packed (0x10000000) in spite of it.
    for (const Case& c : {Case{0, 0x20000000u}, Case{1, 0x10000000u}}) {
        t3dR3EParams params = {};
        params.flags = R3E_PARAMS_STORE_THRESHOLD;
        params.storeThreshold = 1000;  // compression would have to reach a tenth of the size
        params.alwaysCompress = c.alwaysCompress;
        Bytes file;
        ASSERT_EQ(S_OK, Write({Place(model, 0)}, {}, &params, file));
        const std::vector<Chunk> chunks = ChunksOf(file);
        ASSERT_FALSE(chunks.empty());
        EXPECT_EQ((std::vector<uint32_t>{8, 10}), chunks[0].types);
        EXPECT_EQ(c.kind, chunks[0].kind);
    }
}

// The progress callback gets a fraction and no context pointer, so what it records and where it
// stops must live in globals. A test has to set both before each write, as they keep their values
// from the last one.
std::vector<float> g_fractions;
float g_stopAt = 2.0f;

// The fraction is recorded before the decision, so the one that stopped the write is the last in
// the list. Fractions end at 1, so a g_stopAt of 2 lets the write run through.
bool Follow(float fraction)
{
    g_fractions.push_back(fraction);
    return fraction < g_stopAt;
}

TEST_F(Writer, ProgressCanStop)
{
    std::vector<Object_*> objects;
    for (int i = 0; i < 4; ++i)
        objects.push_back(Place(TwoPartCube(nullptr, nullptr), float(i)));
    g_fractions.clear();
    g_stopAt = 2.0f;
    Bytes file;
    ASSERT_EQ(S_OK, Write(objects, {}, nullptr, file, Follow));
    // Objects, object records, the one material set, animations, the end.
    const std::vector<float> expected = {0, 0.025f, 0.05f, 0.075f, 0.1f, 0.15f, 0.2f, 0.25f, 0.3f,
                                         0.4f, 0.425f, 0.45f, 0.475f, 1.0f};
    ASSERT_EQ(expected.size(), g_fractions.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_FLOAT_EQ(expected[i], g_fractions[i]) << i;

    g_fractions.clear();
    // Follow accepts 0.1 and refuses 0.15, so the write ends as the second object record starts
    // and must make no further call.
    g_stopAt = 0.15f;
    EXPECT_EQ(E_FAIL, Write(objects, {}, nullptr, file, Follow));
    EXPECT_FLOAT_EQ(0.15f, g_fractions.back());
}

TEST_F(Writer, StoredNames)
{
    t3dR3EParams params = {};
    params.textureNaming = R3E_NAMES_GUID_PER_FOLDER;
    CP3DWriteCodec perFolder(&params, nullptr);
    std::string a, b, c, plain;
    EXPECT_TRUE(perFolder.StoredName("c:\\one\\a.jpg", a));
    EXPECT_TRUE(perFolder.StoredName("c:\\one\\b.jpg", b));
    // A forward slash separates folders as well, and the stored name uses a backslash before the
    // file name.
    EXPECT_TRUE(perFolder.StoredName("c:/two/a.jpg", c));
    // A name without a folder gets a GUID prefix too.
    EXPECT_TRUE(perFolder.StoredName("a.jpg", plain));
    EXPECT_EQ(a.substr(0, 38), b.substr(0, 38));
    EXPECT_NE(a.substr(0, 38), c.substr(0, 38));
    EXPECT_EQ('{', a[0]);
    // The closing brace is character 37, counted from 0, so this cut shows the end of the GUID and
    // the untouched file name together.
    EXPECT_EQ("}\\a.jpg", a.substr(37));
    EXPECT_EQ("}\\b.jpg", b.substr(37));
    EXPECT_EQ("}\\a.jpg", c.substr(37));
    EXPECT_EQ("}\\a.jpg", plain.substr(37));

    params.textureNaming = R3E_NAMES_GUID_PER_TEXTURE;
    // Here the GUID replaces the whole name, file name and extension included, which is why y is
    // exactly 38 characters long. Asking again for a known name returns the GUID it already has.
    CP3DWriteCodec perTexture(&params, nullptr);
    std::string x1, x2, y;
    EXPECT_TRUE(perTexture.StoredName("x.png", x1));
    EXPECT_TRUE(perTexture.StoredName("x.png", x2));
    EXPECT_TRUE(perTexture.StoredName("y.png", y));
    EXPECT_EQ(x1, x2);
    EXPECT_NE(x1, y);
    EXPECT_EQ(38u, y.size());

    CP3DWriteCodec keep(nullptr, nullptr);
    // False means that the name was passed through unchanged. The output is still set, and a null
    // name turns it into an empty string rather than leaving the old text.
    EXPECT_FALSE(keep.StoredName("c:\\one\\a.jpg", a));
    EXPECT_EQ("c:\\one\\a.jpg", a);
    EXPECT_FALSE(keep.StoredName(nullptr, a));
    EXPECT_EQ("", a);

    CMatReplacer replacer;
    replacer.Add("a", "b");
    // A second entry for the same name does not replace the first.
    replacer.Add("a", "c");
    EXPECT_STREQ("b", replacer.ReplaceName("a"));
    const char* unknown = "unknown";
    // This compares pointers, not text: a name without an entry comes back as the caller's own
    // pointer, so it lives no longer than the caller's string.
    EXPECT_EQ(unknown, replacer.ReplaceName(unknown));
    EXPECT_EQ(nullptr, replacer.ReplaceName(nullptr));
}

TEST_F(Writer, MaterialSetsAndImagesAreShared)
{
    ImageLoader images;
    images.images["TILE.PNG"] = PngOf(1, 1, {0xFF102030});
    images.images["SEE.PNG"] = PngOf(1, 1, {0x80102030});
    Material_* tile = Textured("tile.png");
    Material_* tileAlpha = Textured("tile.png", true, 0.5f);
    Material_* see = Textured("see.png");
    Model_* a = TwoPartCube(tile, see);
    Model_* b = TwoPartCube(tile, see);
    Model_* c = TwoPartCube(tileAlpha, nullptr);
    CP3DWriteCodec writer(nullptr, nullptr);
    Object_* objects[] = {Place(a, 0), Place(b, 1), Place(c, 2)};
    ASSERT_TRUE(writer.CollectObjects(objects, 3));
    ASSERT_EQ(3u, writer.Entries().size());
    // Sets are numbered from 1 in the order in which the objects first need them. The third model
    // uses the same tile picture, but its material differs, so it gets set 2.
    EXPECT_EQ(1u, writer.Entries()[0].instances[0].materialSet);
    EXPECT_EQ(1u, writer.Entries()[1].instances[0].materialSet) << "identical materials share a set";
    EXPECT_EQ(2u, writer.Entries()[2].instances[0].materialSet);
    // Each picture once, with what its uses asked for.
    ASSERT_EQ(2u, writer.Images().size());
    EXPECT_EQ("TILE.PNG", writer.Images()[0].sourceName);  // as the material names it
    // The flag gathers over all uses. The plain tile material comes first and does not ask for it;
    // the alpha-tested one, met later on the third object, does.
    EXPECT_EQ(1, writer.Images()[0].keepFromLossyA) << "one use is alpha-tested";
    EXPECT_EQ(0, writer.Images()[0].keepFromLossyB);
    // The material see is made without the alpha arguments, but the single pixel of its picture
    // has alpha 0x80, where that of TILE.PNG is opaque.
    EXPECT_EQ(1, writer.Images()[1].keepFromLossyB);
}

TEST_F(Writer, NetworkNames)
{
    t3dR3EParams params = {};
    params.flags = R3E_PARAMS_TRIM_NETWORK_ROOT;
    CP3DWriteCodec trimming(&params, nullptr);
    // The server and share are cut from the source name, and the folders below them stay.
    ASSERT_TRUE(trimming.AddImage("\\\\server\\share\\tex\\a.png", "a.png", nullptr, 0, 0));
    EXPECT_EQ("tex\\a.png", trimming.Images()[0].sourceName);
    params.keepNetworkNames = 1;
    CP3DWriteCodec keeping(&params, nullptr);
    for (const char* name : {"\\\\server\\share\\a.png", "\\\\server\\share\\b\\c.png", "\\\\other\\share\\d.png",
                             "c:\\local.png"})
        ASSERT_TRUE(keeping.AddImage(name, name, nullptr, 0, 0));
    // An image without a source name is turned down, even when it has a stored name.
    EXPECT_FALSE(keeping.AddImage("", "x", nullptr, 0, 0));
    tolmVector<std::string> roots;
    keeping.CollectNetworkNames(roots);
    // One name is kept for each server and share, the first one seen: a.png stands for
    // \\server\share, so c.png from the same share adds nothing. The local file is no network
    // name.
    EXPECT_EQ((std::vector<std::string>{"\\\\server\\share\\a.png", "\\\\other\\share\\d.png"}), roots.GetArray());
}

// A write that memory runs short for hands out nothing, the network names of its pictures
// included. The names are collected last: the write's last allocations (all on the calling thread)
// are theirs, those a write without the list does not make. Each of them is refused in turn.
TEST_F(Writer, AWriteThatRunsOutOfMemoryHandsOutNoNetworkNames)
{
    ImageLoader images;
    images.images["\\\\SERVER\\SHARE\\A.PNG"] = PngOf(1, 1, {0xFF102030});
    images.images["\\\\OTHER\\SHARE\\B.PNG"] = PngOf(1, 1, {0xFF203040});
    Model_* model = TwoPartCube(Textured("\\\\server\\share\\a.png"), Textured("\\\\other\\share\\b.png"));
    Object_* object = Place(model, 0);
    const R3ECodecSettings saved = GetR3ECodecSettings();
    // With one thread all encoding stays on the calling thread, so the allocations come in the
    // same order and number on every run and the nth one can be picked out.
    SetR3ECodecSettings({1, 0});
    // The list is not empty at the start, so the test can tell a list left as it was from one that
    // was cleared.
    const std::vector<std::string> before = {"\\\\third\\share\\c.png"};
    // The allocations of a write with n refused (none: 0) and what it handed out.
    struct Run {
        HRESULT hr;
        size_t allocations;
        bool handedOut;
        std::vector<std::string> names;
    };
    // This calls WriteR3E directly and not the fixture's Write, whose own vectors would allocate
    // as well and upset the count.
    const auto write = [&](size_t n, bool withNames) {
        tolmVector<std::string> names;
        names.GetArray() = before;
        uint8_t* block = nullptr;
        uint32_t size = 0;
        Run run;
        {
            // Refusal ends with this inner scope, before the names are copied into the result,
            // since that copy allocates too. For n = 0 the limit is SIZE_MAX, which no write
            // reaches, and the object merely counts.
            const NthAllocationFails fail(n ? n : SIZE_MAX);
            run.hr = WriteR3E(&object, 1, nullptr, 0, nullptr, &block, &size, withNames ? &names : nullptr, kProducer,
                              nullptr);
            run.allocations = fail.Allocations();
        }
        run.handedOut = block || size;
        FreeR3EBuffer(&block);
        run.names = names.GetArray();
        return run;
    };
    ASSERT_EQ(S_OK, write(0, true).hr);  // what a first write sets up once is there
    const Run whole = write(0, true);
    ASSERT_EQ(S_OK, whole.hr);
    // The names found are appended behind what the caller's list already held.
    EXPECT_EQ((std::vector<std::string>{before[0], "\\\\SERVER\\SHARE\\A.PNG", "\\\\OTHER\\SHARE\\B.PNG"}),
              whole.names);
    const Run nameless = write(0, false);
    ASSERT_EQ(S_OK, nameless.hr);
    // Without this the loop below might have no pass at all and the test would succeed without
    // refusing anything.
    ASSERT_LT(nameless.allocations, whole.allocations);
    // The difference between the two counts belongs to the names. If a write took 500 allocations
    // without the list and 504 with it, n would run from 501 to 504.
    for (size_t n = nameless.allocations + 1; n <= whole.allocations; ++n) {
        SCOPED_TRACE(n);
        const Run run = write(n, true);
        EXPECT_EQ(E_OUTOFMEMORY, run.hr);
        EXPECT_FALSE(run.handedOut);
        // The caller's list must be as it was, even when the failure comes after some of the names
        // were already gathered.
        EXPECT_EQ(before, run.names);
    }
    SetR3ECodecSettings(saved);
}

// Refuses whatever image it is asked about, so a write that succeeds with it in place shows that
// its answer was not needed.
class RefuseAll : public IR3ESizeLimit {
public:
    bool AcceptImage(const char*, uint32_t, uint32_t, uint32_t) override { return false; }
};

TEST_F(Writer, SizeLimitStopsTheFile)
{
    ImageLoader images;
    images.images["BIG.PNG"] = PngOf(4, 4, std::vector<uint32_t>(16, 0xFF00FF00));
    Model_* model = TwoPartCube(Textured("big.png"), nullptr);
    RefuseAll refuse;
    t3dR3EParams params = {};
    params.sizeLimit = &refuse;
    // The 4 x 4 picture exceeds this limit, so the size limit object is asked, and its refusal
    // fails the whole write instead of dropping the picture.
    params.maxWidth = params.maxHeight = 2;
    params.maxBytes = 1 << 20;
    Bytes file;
    EXPECT_EQ(E_FAIL, Write({Place(model, 0)}, {}, &params, file));
    // A picture exactly as large as the limit is within it. The write now succeeds although the
    // refusing object is still set.
    params.maxWidth = params.maxHeight = 4;
    EXPECT_EQ(S_OK, Write({Place(model, 0)}, {}, &params, file));
}

}  // namespace
}  // namespace projectfiletest
