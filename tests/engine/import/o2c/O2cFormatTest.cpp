/*
 * Tests the O2C reader from the geometry stream up to finished models. Specs are filled in by hand
 * and turned into bytes by O2cPayload, and by O2cFile where a whole file is needed. ParseO2cObject
 * decodes a payload into parts with their own vertex numbering, ConvertO2cObject merges those into
 * the RawObject form, and the O2cModels tests send complete files through the loader and examine
 * the Model_. Further cases damage or shorten the input, because a part's data can only be found
 * after the parts before it have been decoded.
 */
#include "ObjectFiles.h"
#include "engine/import/FormatDetection.h"
#include "engine/import/ModelFileEntry.h"
#include "engine/import/O2cFormat.h"
#include "engine/import/ObjectBuilder.h"
#include "engine/render/Material_.h"
#include "engine/render/ModelInterface.h"

#include <cfenv>
#include <cstring>

namespace objtest {
namespace {

// Bounds under which x, y and z are the running sums themselves and u, v the sums / 32767.
O2cPartSpec UnitPart()
{
    // The ten floats are the minimum x, y, z, the maximum x, y, z, and then the lower and upper
    // limits of u and of v.
    O2cPartSpec part;
    const float bounds[10] = {0, 0, 0, 32767, 32767, 32767, 0, 1, 0, 1};
    std::memcpy(part.bounds, bounds, sizeof bounds);
    return part;
}

// Uses EXPECT_TRUE because the fatal ASSERT macros cannot be used in a function that returns a
// value. After a failed parse the test therefore goes on with whatever the object holds.
O2cObject Parse(const std::vector<uint8_t>& payload, bool noSplit = false)
{
    O2cObject object;
    EXPECT_TRUE(ParseO2cObject(payload.data(), uint32_t(payload.size()), noSplit, object));
    return object;
}

// For a triangle the fourth corner is only filler and is not compared.
struct ExpectedFace {
    std::array<uint32_t, 4> corners;
    uint16_t flags;
    uint16_t material;
};

// References count back from the newest vertex, and by default are 0, 1, 2 and 3. With vertex 3
// newest, a triangle refers to 3, 2, 1; the reversed order keeps the first corner and turns the
// rest round, giving 3, 1, 2. In the second command the references 0, 2, 3 in stored order give 3
// - 0, 3 - 2 and 3 - 3, that is 3, 1, 0.
TEST(O2cGeometryStream, CommandsGiveVerticesAndFacesInTheirCornerOrders)
{
    O2cPartSpec part = UnitPart();
    part.stream.Vertex(1, 0, 0).Vertex(1, 0, 0).Vertex(1, 0, 0).Vertex(1, 0, 0, 32767);
    // A triangle with the default references in reversed order; edge bits 0x2000 and 0x4000.
    part.stream.Command(Bytes().U16(0x6000));
    // Stored order, material 2, 16-bit references 0, 2, 3; edge bit 0x4000.
    part.stream.Command(Bytes().U16(0x100 | 0x40 | 0x200 | 0x400 | 0x800 | 0x1000 | 0x4000).U16(2).U16(0).U16(2).U16(3));
    // The escape (0x80 with 0x400) brings the real word: a vertex, and a reversed quad with an
    // explicit fourth reference, edge option, unoriented, edge bit 0x8000.
    part.stream.Command(Bytes().U16(0x480).U16(0x1 | 0x2 | 0x400 | 0x8000).U8(0xF).U16(1).U8(0).U8(4));
    // A stored-order quad with the default references; edges 0, 2 and (option) 3.
    part.stream.Command(Bytes().U16(0x1 | 0x100 | 0x2000 | 0x8000).U8(0x1 | 0x4));
    // Both header counts have to cover what the stream delivers: four plain vertices and the one
    // inside the third command, and a face from each command.
    part.vertexCount = 5;
    part.faceCount = 4;
    O2cSpec spec;
    spec.parts = {part};
    const std::vector<uint8_t> payload = O2cPayload(spec);

    const O2cObject object = Parse(payload);
    ASSERT_EQ(1u, object.parts.size());
    const O2cPart& decoded = object.parts[0];
    ASSERT_EQ(5u, decoded.vertices.size());
    // Every vertex adds 1 to x, so vertex i sits at the running sum i + 1, the one brought by the
    // face command included.
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(float(i + 1), decoded.vertices[i].position[0]);
    EXPECT_FLOAT_EQ(1.0f, decoded.vertices[3].uv[0]);
    EXPECT_FLOAT_EQ(1.0f, decoded.vertices[4].uv[0]);  // the sums carry on

    const uint16_t h0 = HardEdgeBit(0), h1 = HardEdgeBit(1), h2 = HardEdgeBit(2), h3 = HardEdgeBit(3);
    // The third command has vertex 4 as its newest, so references 0, 1, 2 and the explicit 4 name
    // vertices 4, 3, 2, 0, reversed to 4, 0, 2, 3. Material 2 stays in force after the second
    // command, so the later faces have it without naming it. Edge bits depend on the corner order
    // too: 0x2000 and 0x4000 mark edges 0 and 2 of the reversed triangle, while 0x4000 marks edge
    // 1 of the stored one.
    const ExpectedFace expected[] = {
        {{3, 1, 2, 3}, uint16_t(h0 | h2), 0},
        {{3, 1, 0, 3}, h1, 2},
        {{4, 0, 2, 3}, uint16_t(RAW_FACE_QUAD | RAW_FACE_UNORIENTED | h1 | h2), 2},
        {{4, 3, 2, 1}, uint16_t(RAW_FACE_QUAD | h0 | h2 | h3), 2},
    };
    ASSERT_EQ(4u, decoded.faces.size());
    for (size_t f = 0; f < 4; ++f) {
        SCOPED_TRACE(f);
        const uint32_t corners = (expected[f].flags & RAW_FACE_QUAD) ? 4 : 3;
        for (uint32_t k = 0; k < corners; ++k)
            EXPECT_EQ(expected[f].corners[k], decoded.faces[f].corner[k]);
        EXPECT_EQ(expected[f].flags, decoded.faces[f].flags);
        EXPECT_EQ(expected[f].material, decoded.faces[f].material);
    }

    // Without splitting no edge is hard; the other flags stay.
    const O2cObject unsplit = Parse(payload, true);
    EXPECT_EQ(0, unsplit.parts[0].faces[0].flags);
    EXPECT_EQ(RAW_FACE_QUAD | RAW_FACE_UNORIENTED, unsplit.parts[0].faces[2].flags);
}

// A coordinate is minimum + sum / 32767 * (maximum - minimum). For x, from -1 to 1, the sum 32767
// gives 1, and the wrapped sum -32767 gives -1 - 2 = -3. A wrapped sum may thus land outside the
// bounds and must not be clamped.
TEST(O2cGeometryStream, RunningSumsWrapAndScaleIntoTheBounds)
{
    O2cPartSpec part;
    const float bounds[10] = {-1, 0, 10, 1, 4, 20, 0, 1, 0, 1};
    std::memcpy(part.bounds, bounds, sizeof bounds);
    part.stream.Vertex(32767, 32767, 0).Vertex(2, 0, 0);  // 32767 + 2 wraps to -32767
    part.vertexCount = 2;
    O2cSpec spec;
    spec.parts = {part};
    const O2cObject object = Parse(O2cPayload(spec));
    ASSERT_EQ(2u, object.parts[0].vertices.size());
    EXPECT_FLOAT_EQ(1.0f, object.parts[0].vertices[0].position[0]);
    EXPECT_FLOAT_EQ(4.0f, object.parts[0].vertices[0].position[1]);
    EXPECT_FLOAT_EQ(10.0f, object.parts[0].vertices[0].position[2]);
    EXPECT_FLOAT_EQ(-3.0f, object.parts[0].vertices[1].position[0]);
}

TEST(O2cGeometryStream, CallersFloatingPointSettingsComeBack)
{
    O2cSpec spec;
    spec.parts = {CubePart()};
    const std::vector<uint8_t> payload = O2cPayload(spec);
    std::fesetround(FE_UPWARD);
    O2cObject object;
    // A nonfatal check, so that the test still reaches the line that restores the rounding mode;
    // otherwise FE_UPWARD would stay set for the tests that follow in this thread.
    EXPECT_TRUE(ParseO2cObject(payload.data(), uint32_t(payload.size()), false, object));
    EXPECT_EQ(FE_UPWARD, std::fegetround());
    std::fesetround(FE_TONEAREST);
}

TEST(O2cObjects, InstancePartsRepeatAnEarlierPartUnderTheirTransform)
{
    O2cPartSpec instance;
    instance.instance = true;
    // Nine factors of a 3 by 3 matrix, then the translation: everything doubles in size and moves
    // by 10 along x.
    const float transform[12] = {2, 0, 0, 0, 2, 0, 0, 0, 2, 10, 0, 0};
    std::memcpy(instance.transform, transform, sizeof transform);
    O2cPartSpec forward = instance;
    forward.source = 3;  // not an earlier part: stays empty, the parts after it keep their numbers
    O2cSpec spec;
    spec.parts = {CubePart(), instance, forward, CubePart()};
    const O2cObject object = Parse(O2cPayload(spec));
    ASSERT_EQ(4u, object.parts.size());
    const O2cPart& copy = object.parts[1];
    ASSERT_EQ(8u, copy.vertices.size());
    // The cube's last corner has x = 1 and z = 1, so the copy has 2 * 1 + 10 = 12 and 2 * 1 + 0 =
    // 2.
    EXPECT_FLOAT_EQ(12.0f, copy.vertices[7].position[0]);
    EXPECT_FLOAT_EQ(2.0f, copy.vertices[7].position[2]);
    ASSERT_EQ(6u, copy.faces.size());
    EXPECT_EQ(object.parts[0].faces[3].corner[1], copy.faces[3].corner[1]);
    EXPECT_TRUE(object.parts[2].vertices.empty());
    EXPECT_EQ(8u, object.parts[3].vertices.size());

    RawObject raw;
    ConvertO2cObject(object, raw);
    // The empty part keeps its place among the objects, because anything that refers to an object
    // by number would otherwise point at the wrong one.
    ASSERT_EQ(4u, raw.objects.size());
    EXPECT_EQ(0u, raw.objects[2].vertexCount);
    // Three parts of 8 vertices each. Parts 0 and 1 supply faces 0 to 11, so face 12 is the first
    // of the last cube, and its corner 0 becomes 0 + 16 once the vertices before it are counted.
    EXPECT_EQ(24u, raw.vertices.size());
    EXPECT_EQ(16u, raw.faces[12].corner[0]);  // the last cube's faces follow its vertices
}

// The second part becomes one triangle made by the face command.
void TrianglePart(O2cSpec& s, const Bytes& face)
{
    // The old part is thrown away completely, stream included, so the caller must already have at
    // least two parts, and must change the header counts after this call and not before.
    O2cPartSpec& p = s.parts[1];
    p = O2cPartSpec();
    p.vertexCount = 3;
    p.faceCount = 1;
    p.stream.Vertex(1, 0, 0).Vertex(0, 1, 0).Vertex(0, 0, 1).Command(face);
}

// Each case damages the second of three parts, or the first.
TEST(O2cObjects, DamagedStreamsDropTheirPartAndTheRest)
{
    struct Case {
        const char* name;
        void (*damage)(O2cSpec&);
        size_t parts;  // 0: the parse fails
    };
    // The intact case is the control: it shows that the missing parts in the other cases are due
    // to the damage. A damaged second part also costs the third, which is why one part remains and
    // not two.
    const Case cases[] = {
        {"intact", [](O2cSpec&) {}, 3},
        {"reference beyond the newest vertex",
         [](O2cSpec& s) { TrianglePart(s, Bytes().U16(0x100 | 0x1000).U8(3)); }, 1},
        {"more vertices than the header",
         [](O2cSpec& s) {
             TrianglePart(s, Bytes().U16(0x100));
             s.parts[1].vertexCount = 2;
         },
         1},
        {"more faces than the header",
         [](O2cSpec& s) {
             TrianglePart(s, Bytes().U16(0x100));
             s.parts[1].faceCount = 0;
         },
         1},
        {"face before any vertex",
         [](O2cSpec& s) {
             // With no vertex sent yet there is no newest one to count back from, so even the
             // default references have no target.
             s.parts[1] = O2cPartSpec();
             s.parts[1].faceCount = 1;
             s.parts[1].stream.Command(Bytes().U16(0));
         },
         1},
        {"first part broken", [](O2cSpec& s) { s.parts[0].vertexCount = 7; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        O2cSpec spec;
        spec.parts = {CubePart(), CubePart(), CubePart()};
        c.damage(spec);
        const std::vector<uint8_t> payload = O2cPayload(spec);
        O2cObject object;
        EXPECT_EQ(c.parts > 0, ParseO2cObject(payload.data(), uint32_t(payload.size()), false, object));
        EXPECT_EQ(c.parts, object.parts.size());
    }
}

// Every prefix of the payload and of the compressed file reads cleanly: the readers fail or give
// no more than the whole, and never read past the bytes they were given.
TEST(O2cObjects, EveryTruncationFailsOrGivesLess)
{
    O2cSpec spec;
    spec.textures = {"a.bmp", "b.bmp"};
    spec.lights = {{{255, 0, 0}, {1, 2, 3}}};
    spec.materials = {O2cMaterialSpec()};
    spec.parts = {CubePart(), CubePart()};
    spec.chunks = {{7, {1, 2, 3}}};
    const std::vector<uint8_t> payload = O2cPayload(spec);
    for (size_t n = 0; n < payload.size(); ++n) {
        const std::vector<uint8_t> cut(payload.begin(), payload.begin() + std::ptrdiff_t(n));
        O2cObject object;
        // Failing is a valid answer for a prefix. Where the parse succeeds, the shorter object
        // must still be consistent enough to go through conversion and geometry preparation.
        if (!ParseO2cObject(cut.data(), uint32_t(n), false, object))
            continue;
        EXPECT_LE(object.parts.size(), 2u) << n;
        RawObject raw;
        ConvertO2cObject(object, raw);
        ObjectGeometry geometry;
        EXPECT_TRUE(PrepareObjectGeometry(raw, false, geometry));
    }
    const std::vector<uint8_t> file = O2cFile(payload, true);
    size_t whole = 0;
    // This loop includes the full length, unlike the one above: the last round extracts the
    // complete file, so whole ends up with the size of the entire payload. Shorter extractions
    // must match the payload's beginning byte for byte.
    for (size_t n = 0; n <= file.size(); ++n) {
        const std::vector<uint8_t> cut(file.begin(), file.begin() + std::ptrdiff_t(n));
        std::vector<uint8_t> extracted;
        if (ExtractO2cPayload(cut.data(), uint32_t(n), extracted)) {
            EXPECT_LE(extracted.size(), payload.size());
            EXPECT_EQ(0, std::memcmp(extracted.data(), payload.data(), extracted.size()));
            whole = extracted.size();
        }
    }
    EXPECT_EQ(payload.size(), whole);
}

TEST(O2cObjects, ChunkListEndsAtARecordThatRunsPastThePayload)
{
    O2cSpec spec;
    spec.parts = {CubePart()};
    spec.chunks = {{7, {'s', 'e', 'v', 'e', 'n'}}, {9, {1, 2, 3, 4}}};
    std::vector<uint8_t> payload = O2cPayload(spec);
    O2cObject object = Parse(payload);
    ASSERT_EQ(2u, object.blocks.size());
    EXPECT_EQ(7u, object.blocks[0].tag);
    EXPECT_EQ(0, std::memcmp("seven", object.blocks[0].data, 5));
    // The second record claims one byte more than the payload holds.
    payload[payload.size() - 8] = 5;
    object = Parse(payload);
    EXPECT_EQ(1u, object.blocks.size());
}

// Colours are bytes over 255, so 51 becomes 0.2. The factors are over 256: 64 gives 0.25, 128
// gives 0.5, 512 gives 2 and 1024 gives 4. Opacity is over 0x10000 and is turned into
// transparency, so 0x4000 becomes 1 - 0.25 = 0.75.
TEST(O2cObjects, ConversionScalesMaterialsAndLightsAndMarksCreases)
{
    O2cSpec spec;
    O2cMaterialSpec m;
    m.color[0] = 255;
    m.color[1] = 51;
    m.secondColor[2] = 255;
    m.opacity = 0x4000;
    m.ambient = 64;
    m.diffuse = 128;
    m.specular = 512;
    m.shininess = 1024;
    m.texture = 1;
    m.flags = RAW_MATERIAL_TEXTURED | RAW_MATERIAL_ALPHA_TEST | RAW_MATERIAL_REFLECTION_MAP;
    spec.materials = {m, O2cMaterialSpec()};
    spec.lights = {{{0, 255, 51}, {1, 2, 3}}};
    spec.textures = {"a.bmp", "b.bmp"};
    spec.parts = {CubePart()};
    // Bits 0x2 and 0x8 set options 0 and 2; option 1, which belongs to 0x4, must stay clear.
    spec.flags = 0x2 | 0x8;
    spec.optionWord = 77;
    RawObject raw;
    ConvertO2cObject(Parse(O2cPayload(spec)), raw);
    EXPECT_FALSE(raw.rawLayout);
    EXPECT_EQ(1, raw.options[0]);
    EXPECT_EQ(0, raw.options[1]);
    EXPECT_EQ(1, raw.options[2]);
    EXPECT_EQ(77u, raw.optionWord);
    ASSERT_EQ(2u, raw.materials.size());
    const RawMaterial& out = raw.materials[0];
    EXPECT_FLOAT_EQ(0.2f, out.color[1]);
    EXPECT_FLOAT_EQ(1.0f, out.secondColor[2]);
    EXPECT_FLOAT_EQ(0.75f, out.transparency);
    EXPECT_FLOAT_EQ(0.25f, out.ambient);
    EXPECT_FLOAT_EQ(0.5f, out.diffuse);
    EXPECT_FLOAT_EQ(2.0f, out.specular);
    EXPECT_FLOAT_EQ(4.0f, out.shininess);
    EXPECT_EQ(0.0f, raw.materials[1].transparency);  // opacity 0 is opaque
    ASSERT_EQ(1u, raw.lights.size());
    EXPECT_FLOAT_EQ(0.2f, raw.lights[0].color[2]);
    EXPECT_FLOAT_EQ(3.0f, raw.lights[0].position[2]);
    EXPECT_EQ((std::vector<std::string>{"a.bmp", "b.bmp"}), raw.textureNames);
    // Material 0 is in force: its flags reach every face, and the cube's hard edges make every
    // corner a crease vertex; each quad edge has the neighbouring quad across it.
    ASSERT_EQ(6u, raw.faces.size());
    // The transparent flag is not among the flags given to the material above, yet the face has to
    // carry it together with the three that are.
    EXPECT_EQ(RAW_FACE_TEXTURED | RAW_FACE_TRANSPARENT | RAW_FACE_ALPHA_TEST | RAW_FACE_REFLECTION_MAP,
              raw.faces[0].flags & (RAW_FACE_TEXTURED | RAW_FACE_TRANSPARENT | RAW_FACE_ALPHA_TEST | RAW_FACE_REFLECTION_MAP));
    EXPECT_EQ(1, raw.faces[0].texture);
    for (const RawVertex& v : raw.vertices)
        EXPECT_EQ(kCreaseVertexFlags, v.flags);
    for (const RawFace& f : raw.faces) {
        // A neighbour is a face index, and a closed cube has six faces, so any value of 6 or more
        // would mean an edge without a partner.
        for (uint32_t k = 0; k < 4; ++k)
            EXPECT_LT(f.neighbour[k], 6u);
    }
    // Bottom (0, 2, 3, 1): across its edge 0 -> 2 lies the left side (0, 4, 6, 2).
    EXPECT_EQ(4u, raw.faces[0].neighbour[0]);
}

class O2cModels : public entrytest::EntryTest {};

// Loads the same payload stored and compressed, each with and without splitting, and expects equal
// models apart from the vertex count. Splitting gives each of the 6 quads its own 4 corners, 24 in
// all, while without it the 8 cube corners stay shared. The face count is 12 either way, two
// triangles per quad.
TEST_F(O2cModels, CubeLoadsStoredAndCompressedSplitAlongItsHardEdges)
{
    O2cSpec spec;
    O2cMaterialSpec red;
    red.color[1] = red.color[2] = 0;
    red.opacity = 0x8000;
    red.diffuse = 128;
    red.shininess = 1024;
    spec.materials = {red};
    spec.lights = {{{255, 0, 0}, {1, 2, 3}}};
    spec.textures = {"unused.bmp"};
    spec.parts = {CubePart()};
    // The two zero bytes of chunk 256 are a record count of 0, a texture block that is present but
    // holds nothing.
    spec.chunks = {{7, {'s', 'e', 'v', 'e', 'n'}}, {256, {0, 0}}, {20, EmbeddedAnimationBlock()}};
    spec.flags = 0x4;
    spec.optionWord = 0x3F800000;  // 1.0f
    const std::vector<uint8_t> payload = O2cPayload(spec);
    const std::vector<uint8_t> stored = O2cFile(payload, false);
    const std::vector<uint8_t> packed = O2cFile(payload, true);
    for (const auto* file : {&stored, &packed})
        EXPECT_EQ(ModelFileFormat::O2C, DetectModelFileFormat(file->data(), uint32_t(file->size())));
    entrytest::ModelFiles files;
    files.Add("stored.o2c", stored);
    files.Add("packed.o2c", packed);
    for (const char* name : {"stored.o2c", "packed.o2c"}) {
        SCOPED_TRACE(name);
        for (BYTE noSplit : {0, 1}) {
            Model_* model = nullptr;
            ASSERT_EQ(S_OK, LoadModelEx(name, 0, 1, 1, 1, noSplit, &model, 1, 1));
            ASSERT_NE(nullptr, model);
            ModelStatistics stats = {};
            ASSERT_EQ(S_OK, ModelGetInfo(model, &stats, nullptr));
            EXPECT_EQ(noSplit ? 8u : 24u, stats.vertexCount);
            EXPECT_EQ(12u, stats.faceCount);
            EXPECT_FLOAT_EQ(1.0f, stats.maximum[2]);
            ASSERT_EQ(1u, model->m_partCount);
            const ModelPart& part = model->m_parts[0];
            EXPECT_EQ(0, part.sourceId[0]);
            // The object names a texture but the material does not use one, so the texture number
            // is -1 while object and material are both 0. The name still has to appear in the
            // model's list.
            EXPECT_EQ(-1, part.sourceId[1]);
            EXPECT_EQ(0, part.sourceId[2]);
            ASSERT_NE(nullptr, part.material);
            const D3DMATERIAL8& d = part.material->m_d3d;
            EXPECT_FLOAT_EQ(0.5f, d.Diffuse.r);
            // Opacity 0x8000 is half of 0x10000, hence alpha 0.5; shininess 1024 / 256 = 4 gives
            // power 16.
            EXPECT_FLOAT_EQ(0.5f, d.Diffuse.a);
            EXPECT_FLOAT_EQ(1.0f, d.Ambient.r);
            EXPECT_FLOAT_EQ(16.0f, d.Power);
            ASSERT_EQ(1u, model->m_lightCount);
            EXPECT_FLOAT_EQ(1.0f, model->m_lights[0].color[0]);
            EXPECT_FLOAT_EQ(2.0f, model->m_lights[0].position[1]);
            EXPECT_EQ(1, model->m_turned);
            ASSERT_NE(nullptr, model->m_animation);
            EXPECT_NE(nullptr, part.animationTrack);
            const uint8_t options[4] = {0, 1, 0, 1};
            EXPECT_EQ(0, std::memcmp(options, model->m_blobOptions, 4));
            EXPECT_FLOAT_EQ(1.0f, model->m_blobOptionValue);
            ASSERT_NE(nullptr, model->m_nameList);
            EXPECT_STREQ("unused.bmp", model->m_nameList);
            // The texture block and the animation are read, not kept; other chunks are.
            ASSERT_EQ(1u, model->m_taggedBlocks.size());
            EXPECT_EQ(7u, model->m_taggedBlocks[0].tag);
            entrytest::ReleaseModel(model);
        }
    }
}

TEST_F(O2cModels, FilesTheReaderRejectsGiveNoModel)
{
    O2cSpec spec;
    spec.parts = {CubePart()};
    std::vector<uint8_t> payload = O2cPayload(spec);
    // This file is made while the payload is still intact. The part count is zeroed afterwards, so
    // that change only reaches the second file.
    std::vector<uint8_t> damaged = O2cFile(payload, true);
    damaged.resize(damaged.size() - 20);  // the stream ends inside the geometry
    damaged[damaged.size() - 1] ^= 0xFF;
    // Clears the low and the high byte of the 16-bit part count, so the file itself is well formed
    // and only has nothing to show.
    payload[40 + 48] = 0;  // no part header: part count 0
    payload[40 + 49] = 0;
    entrytest::ModelFiles files;
    files.Add("damaged.o2c", damaged);
    files.Add("empty.o2c", O2cFile(payload, false));
    for (const char* name : {"damaged.o2c", "empty.o2c"}) {
        SCOPED_TRACE(name);
        Model_* model = nullptr;
        // As with other unreadable files the call reports S_OK, and the model pointer must come
        // back null.
        EXPECT_EQ(S_OK, LoadModel(name, &model));
        EXPECT_EQ(nullptr, model);
    }
}

TEST_F(O2cModels, ChunkedPayloadAfterTheGuidIsAnO2cObject)
{
    O2cSpec spec;
    spec.parts = {CubePart()};
    spec.guids = 1;
    spec.textures = {"own.bmp"};
    const std::vector<uint8_t> payload = O2cPayload(spec);
    // The length is passed explicitly because the text holds zero bytes: two names of 5
    // characters, each with its terminator, make 12. Without it the string would stop after x.bmp.
    const std::string names("x.bmp\0y.bmp\0", 12);
    Bytes file;
    // Four words and 32 zero bytes form a head of 48 bytes; the names follow it directly and the
    // payload comes after them, so both sizes in the head have to be right for the object to be
    // found.
    file.U32(0xA7B6C5D4).U32(0).U32(uint32_t(payload.size())).U32(uint32_t(names.size())).Zeros(32);
    file.Text(names).Append(payload);
    entrytest::ChunkLists chunks;
    // The list is supplied from outside the file, under the upper-case file name, and its entry
    // must show up among the model's tagged blocks.
    chunks.lists["OBJECT.BIN"] = {{5, "five"}};
    entrytest::ModelFiles files;
    files.Add("object.bin", file.data);
    Model_* model = nullptr;
    ASSERT_EQ(S_OK, LoadModel("object.bin", &model));
    ASSERT_NE(nullptr, model);
    EXPECT_EQ(12, model->m_parts[0].faceCount);
    // The container's names stand for the object's own.
    ASSERT_EQ(2, model->m_nameCount);
    EXPECT_EQ(0, std::memcmp(names.data(), model->m_nameList, names.size()));
    ASSERT_EQ(1u, model->m_taggedBlocks.size());
    EXPECT_EQ(5u, model->m_taggedBlocks[0].tag);
    entrytest::ReleaseModel(model);
}

}  // namespace
}  // namespace objtest
