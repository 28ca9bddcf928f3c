/*
 * Tests the reading of ACO and LMO files at two levels. The AcoModels tests describe an object in
 * memory, turn it into bytes with RawObjectBytes, wrap them with AcoFile, register the result
 * under a file name and load it through LoadModel or LoadModelEx, then inspect the Model_. The
 * other tests hand such bytes straight to ReadAcoFile or ParseRawObject, including damaged and
 * shortened ones. TexturedObject and TexturedSpec are shared input whose numbers come back as
 * expected values, so a change there has to be carried into the tests that use them.
 */
#include "ObjectFiles.h"
#include "RenderFixture.h"
#include "engine/core/EngineTrace.h"
#include "engine/import/AcoLmoFormat.h"
#include "engine/import/ModelFileEntry.h"
#include "engine/import/ObjectBuilder.h"
#include "engine/render/Material_.h"
#include "engine/render/Texture_.h"

#include <cstring>

namespace objtest {
namespace {

// Five triangles, one per material: a named texture, a named texture that is missing and comes
// from the embedded block, a colour entry, an entry that refers back to the embedded image, and a
// reflection map.
RawObject TexturedObject()
{
    RawObject o;
    o.lights = {{{0.5f, 0.25f, 1}, {4, 5, 6}}};
    o.textureNames = {"wall.bmp", "lost.bmp", "tint.bmp", "also.bmp"};
    o.materials = {Material(1, 1, 1, RAW_MATERIAL_TEXTURED, 0), Material(1, 1, 1, RAW_MATERIAL_TEXTURED, 1),
                   Material(1, 1, 1, RAW_MATERIAL_TEXTURED, 2), Material(1, 1, 1, RAW_MATERIAL_TEXTURED, 3),
                   Material(0.5f, 0.5f, 0.5f, RAW_MATERIAL_TEXTURED | RAW_MATERIAL_REFLECTION_MAP, 0)};
    o.materials[0].shininess = 4.0f;
    // The second colour and the specular factor are both nonzero on purpose: the zero specular
    // expected after loading then shows that the colour entry suppressed them, not that the input
    // was empty.
    o.materials[2].diffuse = 0.5f;
    o.materials[2].secondColor[0] = 1;
    o.materials[2].specular = 1;
    o.materials[2].shininess = 0.5f;
    // One object owns all 15 vertices and 5 faces, so the loop below has to add exactly that many.
    // Each triangle gets three vertices of its own, which keeps the materials from sharing any.
    o.objects = {{15, 5}};
    for (uint16_t m = 0; m < 5; ++m) {
        for (int c = 0; c < 3; ++c)
            o.vertices.push_back(Vertex(float(m), float(c == 1), float(c == 2)));
        o.faces.push_back(Triangle(3u * m, 3u * m + 1, 3u * m + 2, m, RAW_FACE_TEXTURED));
        // The face repeats the texture index of its material, so face 4 refers to texture 0, the
        // same wall.bmp as face 0.
        o.faces.back().texture = uint16_t(o.materials[m].textureIndex);
    }
    return o;
}

// Lays out a 16-bit record count, then records of a 16-bit texture index and a 32-bit value, then
// the image bytes, which start at 2 + 3 * 6 = 20. Index 1 carries the image size, index 2 with bit
// 0x8000 set carries a colour, and index 3 carries -2, which makes it share the image of index 1.
// Index 0 has no record because wall.bmp is found by name.
std::vector<uint8_t> TextureBlock()
{
    const std::vector<uint8_t> image = rendertest::MakeBmp(2, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF});
    Bytes block;
    block.U16(3).U16(1).U32(uint32_t(image.size())).U16(0x8002).U32(0x0000FF).U16(3).U32(uint32_t(-2));
    block.Append(image);
    return block.data;
}

AcoSpec TexturedSpec()
{
    AcoSpec spec;
    // Block 256 is used up while the textures are made; tag 9 has no meaning to the loader, so the
    // model has to hand it on.
    spec.blocks = {{256, TextureBlock()}, {9, {'n', 'i', 'n', 'e'}}};
    spec.flags = 0x8 | 0x20;
    spec.optionWord = 0x40000000;  // 2.0f
    return spec;
}

// The watcher lambda captures nothing and can only reach a variable at namespace scope. Each
// message is copied into a string, so the text pointer need not outlive the call.
std::vector<std::string> g_trace;

// Collects the engine's trace messages for the length of one test. The watcher found at SetUp is
// kept and put back before the base class tears down, so no later test writes into g_trace.
class AcoModels : public entrytest::EntryTest {
protected:
    void SetUp() override
    {
        EntryTest::SetUp();
        g_trace.clear();
        m_previous = SetEngineTraceWatcher([](const char* text) { g_trace.emplace_back(text); });
    }
    void TearDown() override
    {
        SetEngineTraceWatcher(m_previous);
        EntryTest::TearDown();
    }
    EngineTraceWatcher m_previous = nullptr;
};

TEST_F(AcoModels, MaterialsTakeNamedEmbeddedAndColourTextures)
{
    rendertest::MemoryLoader textures(0);
    // The key is in upper case although the object says wall.bmp. No other name has a file, so
    // lost.bmp, tint.bmp and also.bmp depend on the embedded block.
    textures.files["WALL.BMP"] = rendertest::MakeBmp(2, 2, {0x102030, 0x102030, 0x102030, 0x102030});
    entrytest::ModelFiles files;
    files.Add("object.aco", AcoFile(RawObjectBytes(TexturedObject(), true), TexturedSpec()));
    Model_* model = nullptr;
    ASSERT_EQ(S_OK, LoadModel("object.aco", &model));
    ASSERT_NE(nullptr, model);
    ASSERT_EQ(5u, model->m_partCount);
    Material_* m[5];
    for (uint32_t k = 0; k < 5; ++k) {
        // The three source numbers are object, texture and material. With one object and a
        // material per triangle, part k must come from material k.
        EXPECT_EQ(int32_t(k), model->m_parts[k].sourceId[2]);
        m[k] = model->m_parts[k].material;
        ASSERT_NE(nullptr, m[k]);
    }
    EXPECT_EQ(0, model->m_parts[4].sourceId[1]);
    // A named texture, and the embedded image under the name that did not load.
    ASSERT_NE(nullptr, m[0]->m_baseTexture);
    ASSERT_NE(nullptr, m[1]->m_baseTexture);
    EXPECT_NE(m[0]->m_baseTexture, m[1]->m_baseTexture);
    EXPECT_EQ(m[1]->m_baseTexture, m[3]->m_baseTexture);
    EXPECT_FLOAT_EQ(16.0f, m[0]->m_d3d.Power);
    // The colour entry: red times the diffuse factor, no specular, shininess 0.5 gives power 5.
    EXPECT_EQ(nullptr, m[2]->m_baseTexture);
    EXPECT_FLOAT_EQ(0.5f, m[2]->m_d3d.Diffuse.r);
    EXPECT_FLOAT_EQ(0.0f, m[2]->m_d3d.Diffuse.g);
    EXPECT_FLOAT_EQ(0.0f, m[2]->m_d3d.Specular.r);
    EXPECT_FLOAT_EQ(5.0f, m[2]->m_d3d.Power);
    // The reflection map: no base texture, a white diffuse and a black ambient.
    EXPECT_EQ(nullptr, m[4]->m_baseTexture);
    // Material 4 uses texture index 0, so it must share the texture object already made for
    // material 0 rather than hold a second copy.
    EXPECT_EQ(m[0]->m_baseTexture, m[4]->m_reflectionTexture);
    EXPECT_EQ(1, m[4]->m_reflectionOnly);
    EXPECT_FLOAT_EQ(1.0f, m[4]->m_d3d.Diffuse.r);
    EXPECT_FLOAT_EQ(0.0f, m[4]->m_d3d.Ambient.r);

    const uint8_t options[4] = {1, 0, 1, 1};
    EXPECT_EQ(0, std::memcmp(options, model->m_blobOptions, 4));
    EXPECT_FLOAT_EQ(2.0f, model->m_blobOptionValue);
    ASSERT_EQ(1u, model->m_lightCount);
    EXPECT_FLOAT_EQ(0.25f, model->m_lights[0].color[1]);
    EXPECT_FLOAT_EQ(6.0f, model->m_lights[0].position[2]);
    EXPECT_EQ(4, model->m_nameCount);
    // Two blocks went into the file, but 256 was used for the textures, which leaves only tag 9.
    ASSERT_EQ(1u, model->m_taggedBlocks.size());
    EXPECT_EQ(9u, model->m_taggedBlocks[0].tag);
    entrytest::ReleaseModel(model);
}

TEST_F(AcoModels, ChecksumMayBeTheByteSumOrOneMore)
{
    const std::vector<uint8_t> object = RawObjectBytes(TexturedObject(), true);
    struct Case {
        const char* tag;
        int32_t adjust;
        bool loads;
    };
    // The adjustment is added to the checksum written into the file: 0 and 1 are accepted, while 2
    // and -1 lie just outside on either side.
    const Case cases[] = {{"ACO V1.1", 0, true}, {"ACO V1.0", 1, true}, {"LMO V1.1", 2, false}, {"LMO V1.0", -1, false}};
    entrytest::ModelFiles files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.adjust);
        AcoSpec spec = TexturedSpec();
        spec.tag = c.tag;
        spec.checksumAdjust = c.adjust;
        files.Add("object.aco", AcoFile(object, spec));
        // SetUp empties the list once per test, not per case, and the count below must cover this
        // load alone.
        g_trace.clear();
        Model_* model = nullptr;
        // A rejected file still returns S_OK, so only the null model tells the caller that nothing
        // was loaded.
        EXPECT_EQ(S_OK, LoadModelEx("object.aco", 0, 1, 1, 1, 0, &model, 1, 1));
        EXPECT_EQ(c.loads, model != nullptr);
        if (!c.loads) {
            ASSERT_EQ(1u, g_trace.size());
            EXPECT_EQ(0u, g_trace[0].find("BlobToACORObj: Wrong checksum="));
        }
        if (model)
            entrytest::ReleaseModel(model);
    }
}

TEST_F(AcoModels, EmbeddedAnimationMovesThePartsOfItsObjects)
{
    RawObject object;
    object.materials = {Material(1, 1, 1)};
    // Each object claims three vertices and one face, in order. The second triangle nevertheless
    // uses corners 3, 4 and 5, since corners count through the whole file and not from the start
    // of their object.
    object.objects = {{3, 1}, {3, 1}};
    for (int i = 0; i < 6; ++i)
        object.vertices.push_back(Vertex(float(i), float(i % 2), 0));
    object.faces = {Triangle(0, 1, 2), Triangle(3, 4, 5)};
    AcoSpec spec;
    spec.blocks = {{20, EmbeddedAnimationBlock()}};
    entrytest::ModelFiles files;
    files.Add("moving.aco", AcoFile(RawObjectBytes(object, true), spec));
    Model_* model = nullptr;
    ASSERT_EQ(S_OK, LoadModel("moving.aco", &model));
    ASSERT_NE(nullptr, model);
    ASSERT_NE(nullptr, model->m_animation);
    // One part per object, numbered by its object; only object 0 has a node.
    ASSERT_EQ(2u, model->m_partCount);
    EXPECT_EQ(0, model->m_parts[0].sourceId[0]);
    EXPECT_EQ(1, model->m_parts[1].sourceId[0]);
    ASSERT_NE(nullptr, model->m_parts[0].animationTrack);
    EXPECT_EQ(nullptr, model->m_parts[1].animationTrack);
    EXPECT_TRUE(model->m_taggedBlocks.empty());  // the animation is not kept as a block
    entrytest::ReleaseModel(model);
}

TEST(AcoFiles, BlockTableCountsAndItsContinuation)
{
    const std::vector<uint8_t> object = RawObjectBytes(TexturedObject(), true);
    struct Case {
        const char* name;
        std::vector<uint32_t> tags;
        bool continued;
        std::vector<uint32_t> read;
    };
    // A zero in the first tag means no blocks at all, even with 5 and 6 behind it, whereas a zero
    // between two tags is read as an ordinary entry. The five tags of the last case need the
    // continued table.
    const Case cases[] = {
        {"first tag 0", {0, 5, 6}, false, {}},
        {"up to the last tag", {4, 0, 6}, false, {4, 0, 6}},
        {"one", {4}, false, {4}},
        {"continued", {1, 2, 3, 4, 5}, true, {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AcoSpec spec;
        spec.continuedTable = c.continued;
        // The only data byte of each block equals its tag, so the loop below also notices data
        // that has been paired with the wrong entry.
        for (uint32_t tag : c.tags)
            spec.blocks.push_back({tag, {uint8_t(tag)}});
        const std::vector<uint8_t> file = AcoFile(object, spec);
        RawObject read;
        ASSERT_TRUE(ReadAcoFile(file.data(), uint32_t(file.size()), false, read));
        std::vector<uint32_t> tags;
        for (const RawTaggedBlock& block : read.blocks) {
            tags.push_back(block.tag);
            EXPECT_EQ(uint8_t(block.tag), block.data[0]);
        }
        EXPECT_EQ(c.read, tags);
    }
    // A continuation beyond the file fails the file; a block beyond it is left out.
    AcoSpec spec;
    spec.continuedTable = true;
    spec.blocks = {{1, {1}}, {2, {2}}, {3, {3}}, {4, {4}}};
    std::vector<uint8_t> file = AcoFile(object, spec);
    file[80] = 200;
    RawObject read;
    std::string error;
    EXPECT_FALSE(ReadAcoFile(file.data(), uint32_t(file.size()), false, read, &error));
    EXPECT_EQ("the block table runs past the file", error);
    spec.continuedTable = false;
    spec.blocks.resize(2);
    file = AcoFile(object, spec);
    file[51] = 0xFF;  // the second block's size
    // Only the oversized block is lost; the object and the first block still have to be read.
    ASSERT_TRUE(ReadAcoFile(file.data(), uint32_t(file.size()), false, read));
    ASSERT_EQ(1u, read.blocks.size());
}

// Every count of the object head made one larger or huge, every prefix of the file: the reader
// fails cleanly, never reading past the bytes it was given.
TEST(AcoFiles, DamagedCountsAndTruncationsFail)
{
    const std::vector<uint8_t> object = RawObjectBytes(TexturedObject(), true);
    for (size_t word = 0; word < 8; ++word) {
        // Zero is a marker here, not the value written: it stands for the original count plus one.
        for (uint32_t value : {0u, 0xFFFFFFFFu}) {
            std::vector<uint8_t> damaged = object;
            uint32_t count = 0;
            std::memcpy(&count, damaged.data() + 4 * word, 4);
            count = value ? value : count + 1;
            std::memcpy(damaged.data() + 4 * word, &count, 4);
            // The object is damaged before it is wrapped, so the error expected is that of the
            // object parser and not one about the container.
            const std::vector<uint8_t> file = AcoFile(damaged, AcoSpec());
            RawObject read;
            std::string error;
            EXPECT_FALSE(ReadAcoFile(file.data(), uint32_t(file.size()), false, read, &error)) << word;
            EXPECT_EQ("the object does not parse", error);
        }
    }
    const std::vector<uint8_t> file = AcoFile(object, TexturedSpec());
    for (size_t n = 0; n < file.size(); ++n) {
        // Each prefix is copied into a vector of its own length, so a read past n leaves the
        // buffer instead of landing in the rest of the file. At n = 0 the data pointer may even be
        // null.
        const std::vector<uint8_t> cut(file.begin(), file.begin() + std::ptrdiff_t(n));
        RawObject read;
        EXPECT_FALSE(ReadAcoFile(cut.data(), uint32_t(n), false, read)) << n;
    }
}

// Checks both sides of the switch to wider records. With 65535 vertices the highest index is
// 65534, which would still fit 16 bits, yet the wide form already starts at that count.
TEST(RawObjects, WideRecordsFromSoManyVerticesOn)
{
    for (uint32_t vertexCount : {65534u, 65535u}) {
        SCOPED_TRACE(vertexCount);
        RawObject object;
        object.materials = {Material(1, 1, 1)};
        object.vertices.assign(vertexCount, Vertex(1, 2, 3, 4, 5));
        object.vertices.back().word = 0xFFFF;
        object.vertices.back().flags = kCreaseVertexFlags;
        object.faces = {Triangle(0, vertexCount - 2, vertexCount - 1, 0, RAW_FACE_UNORIENTED)};
        // 0xFFFF is the largest value a 16-bit field can hold; it must read back unchanged from
        // the narrow and the wide record alike.
        object.faces[0].neighbour[1] = 0xFFFF;
        object.faces[0].normal = 0xFFFF;
        const std::vector<uint8_t> bytes = RawObjectBytes(object, false);
        // For 65534 vertices this is 128 + 65534 * 24 + 28 = 1572972 bytes, for 65535 it is 128 +
        // 65535 * 26 + 46 = 1704084.
        EXPECT_EQ(64 + 64 + vertexCount * (vertexCount < 65535 ? 24u : 26u) + (vertexCount < 65535 ? 28u : 46u), bytes.size());
        RawObject read;
        ASSERT_TRUE(ParseRawObject(bytes.data(), uint32_t(bytes.size()), false, read));
        ASSERT_EQ(vertexCount, read.vertices.size());
        EXPECT_EQ(0xFFFFu, read.vertices.back().word);
        EXPECT_EQ(kCreaseVertexFlags, read.vertices.back().flags);
        EXPECT_FLOAT_EQ(5.0f, read.vertices[7].uv[1]);
        ASSERT_EQ(1u, read.faces.size());
        EXPECT_EQ(vertexCount - 1, read.faces[0].corner[2]);
        EXPECT_EQ(0xFFFFu, read.faces[0].neighbour[1]);
        EXPECT_EQ(RAW_FACE_UNORIENTED, read.faces[0].flags);
        EXPECT_FALSE(ParseRawObject(bytes.data(), uint32_t(bytes.size() - 1), false, read));
    }
}

}  // namespace
}  // namespace objtest
