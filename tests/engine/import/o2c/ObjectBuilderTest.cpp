#include "ObjectFiles.h"
#include "engine/import/ObjectBuilder.h"

#include <cmath>

namespace objtest {
namespace {

// x of every triangle corner, three per triangle (vertex i of the fixtures lies at x = i).
std::vector<float> CornerXs(const ObjectGeometry& g)
{
    std::vector<float> xs;
    for (uint32_t index : g.indices)
        xs.push_back(g.vertices[size_t(index) * 5]);
    return xs;
}

RawObject Points(uint32_t count)
{
    RawObject object;
    for (uint32_t i = 0; i < count; ++i)
        object.vertices.push_back(Vertex(float(i), float(i % 3), float(i % 5)));
    object.materials = {Material(1, 1, 1)};
    return object;
}

TEST(ObjectGeometry, QuadsWithARepeatedCornerBecomeTriangles)
{
    struct Case {
        std::array<uint32_t, 4> corners;
        std::vector<float> xs;
    };
    const Case cases[] = {
        {{1, 2, 3, 4}, {1, 2, 3, 1, 3, 4}},
        {{5, 5, 6, 7}, {5, 6, 7}},
        {{5, 6, 6, 7}, {5, 6, 7}},
        {{5, 6, 7, 7}, {5, 6, 7}},
        // Equal corners that are not neighbours leave a triangle with two equal corners: dropped.
        {{5, 6, 7, 5}, {}},
        {{5, 6, 5, 7}, {}},
    };
    for (const Case& c : cases) {
        RawObject object = Points(8);
        object.faces = {Quad(c.corners[0], c.corners[1], c.corners[2], c.corners[3])};
        ObjectGeometry g;
        ASSERT_TRUE(PrepareObjectGeometry(object, true, g));
        EXPECT_EQ(c.xs, CornerXs(g)) << c.corners[0] << c.corners[1] << c.corners[2] << c.corners[3];
    }
}

// Six triangles around a centre (vertex 0), rim vertices 1 to 6.
RawObject Fan(std::initializer_list<uint32_t> hardSpokes)
{
    RawObject object;
    object.vertices.push_back(Vertex(0, 0, 0));
    for (int i = 0; i < 6; ++i)
        object.vertices.push_back(Vertex(std::cos(i * 1.0472f), std::sin(i * 1.0472f), 0));
    object.materials = {Material(1, 1, 1)};
    for (uint32_t i = 0; i < 6; ++i) {
        // Edge 0 is the spoke from the centre to rim vertex i + 1, edge 2 the spoke back from rim
        // vertex i + 2.
        RawFace face = Triangle(0, 1 + i, 1 + (i + 1) % 6);
        for (uint32_t spoke : hardSpokes) {
            if (spoke == i)
                face.flags |= HardEdgeBit(0);
            if (spoke == (i + 1) % 6)
                face.flags |= HardEdgeBit(2);
        }
        object.faces.push_back(face);
    }
    ComputeFaceAdjacency(object);
    return object;
}

TEST(ObjectGeometry, CreaseVerticesSplitIntoTheGroupsBetweenHardEdges)
{
    struct Case {
        const char* name;
        RawObject object;
        bool noSplit;
        size_t vertices;
    };
    RawObject unshared = Points(4);
    unshared.faces = {Triangle(0, 1, 2), Triangle(0, 2, 3)};
    unshared.vertices[0].word = kUnsharedVertexWord;
    ComputeFaceAdjacency(unshared);
    // Three faces closing around a crease vertex, all edges soft: the two neighbours of the first
    // face border each other, so all three share one copy.
    RawObject cone = Points(4);
    cone.faces = {Triangle(0, 1, 2), Triangle(0, 2, 3), Triangle(0, 3, 1)};
    ComputeFaceAdjacency(cone);
    cone.vertices[0].flags = kCreaseVertexFlags;
    const Case cases[] = {
        {"smooth fan", Fan({}), false, 7},
        // Groups come from each face's own neighbours, not from a walk around the vertex. With hard
        // spokes 0 and 3 the centre's faces 0 to 5 give: face 0 opens a copy and takes face 1
        // across its soft edge; face 2 opens the next copy and takes face 1 over; face 3 opens one
        // and takes face 4; face 5 opens one and takes face 4 over: {0}, {1, 2}, {3}, {4, 5}. The
        // two rim vertices on the hard spokes get two copies each: 6 + 2 + 4.
        {"fan with two hard spokes", Fan({0, 3}), false, 12},
        // One hard spoke: faces 2 and 3 have both edges soft, but their neighbours (1 and 3, 2
        // and 4) do not border each other, so neither joins: {0, 1}, {2}, {3}, {4, 5}, and one
        // copy that face 4 left empty, which no triangle uses. 6 + 1 + 4.
        {"fan with one hard spoke", Fan({0}), false, 11},
        {"fan with every spoke hard", Fan({0, 1, 2, 3, 4, 5}), false, 18},
        {"no split", Fan({0, 3}), true, 7},
        {"vertex word 0xFFFF", unshared, false, 5},
        {"soft cone at a crease vertex", cone, false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectGeometry g;
        ASSERT_TRUE(PrepareObjectGeometry(c.object, c.noSplit, g));
        EXPECT_EQ(c.vertices, g.vertices.size() / 5);
        EXPECT_EQ(c.object.faces.size() * 3, g.indices.size());
    }
}

TEST(ObjectGeometry, TexturedFacesGetMaterialCopiesWithTheirTexture)
{
    RawObject object = Points(6);
    object.textureNames = {"a.bmp", "b.bmp"};
    object.materials = {Material(1, 0, 0, RAW_MATERIAL_TEXTURED, 0), Material(0, 1, 0)};
    object.faces = {
        Triangle(0, 1, 2, 0, RAW_FACE_TEXTURED),                        // as its material
        Triangle(0, 1, 2, 0, RAW_FACE_TEXTURED),                        // texture 1, below
        Triangle(3, 4, 5, 1, RAW_FACE_TEXTURED),                        // untextured material
        Triangle(3, 4, 5, 0, RAW_FACE_TEXTURED | RAW_FACE_ALPHA_TEST),  // alpha test asked for
        Triangle(0, 1, 2, 0, RAW_FACE_TEXTURED),                        // texture 9: none such, 0
    };
    object.faces[1].texture = 1;
    object.faces[2].texture = 1;
    object.faces[4].texture = 9;
    ObjectGeometry g;
    ASSERT_TRUE(PrepareObjectGeometry(object, true, g));
    ASSERT_EQ(5u, g.materials.size());
    EXPECT_EQ(1, g.materials[2].textureIndex);
    EXPECT_EQ(0.0f, g.materials[2].color[1]);  // a copy of material 0
    EXPECT_EQ(RAW_MATERIAL_TEXTURED, g.materials[3].flags);
    EXPECT_EQ(1.0f, g.materials[3].color[1]);  // a copy of material 1
    EXPECT_EQ(RAW_MATERIAL_TEXTURED | RAW_MATERIAL_ALPHA_TEST, g.materials[4].flags);
    // Parts follow the materials: 0 (faces 0 and 4), 2, 3, 4.
    ASSERT_EQ(4u, g.parts.size());
    const uint32_t materials[] = {0, 2, 3, 4};
    const int32_t textures[] = {0, 1, 1, 0};
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(materials[k], g.parts[k].material);
        EXPECT_EQ(textures[k], g.parts[k].texture);
        EXPECT_EQ(int32_t(k), g.parts[k].sourceId);
    }
    EXPECT_EQ(2u, g.parts[0].triangleCount);

    // A converted o2c object keeps its materials as they are.
    object.rawLayout = false;
    ASSERT_TRUE(PrepareObjectGeometry(object, true, g));
    EXPECT_EQ(2u, g.materials.size());
}

TEST(ObjectGeometry, FacesAreOrderedByMirroringObjectAndMaterial)
{
    RawObject object = Points(9);
    object.materials = {Material(1, 1, 1), Material(1, 0, 0)};
    // Object 0 (two faces) is mirrored, object 1 (one face) is not; faces beyond the records
    // belong to none.
    object.objects = {{3, -2}, {3, 1}};
    object.faces = {Triangle(0, 1, 2, 1), Triangle(0, 1, 2, 0), Triangle(3, 4, 5, 1), Triangle(6, 7, 8, 1)};
    struct Expected {
        uint32_t material;
        int32_t sourceId;
        bool mirrored;
        uint32_t firstX;
    };
    for (bool animated : {false, true}) {
        SCOPED_TRACE(animated);
        if (animated)
            object.blocks = {{kObjectAnimatedTag, nullptr, 0}};
        ObjectGeometry g;
        ASSERT_TRUE(PrepareObjectGeometry(object, true, g));
        const std::vector<Expected> expected =
            animated ? std::vector<Expected>{{1, 0, false, 6}, {1, 1, false, 3}, {0, 0, true, 0}, {1, 0, true, 0}}
                     : std::vector<Expected>{{1, 0, false, 3}, {0, 1, true, 0}, {1, 2, true, 0}};
        ASSERT_EQ(expected.size(), g.parts.size());
        for (size_t k = 0; k < expected.size(); ++k) {
            EXPECT_EQ(expected[k].material, g.parts[k].material) << k;
            EXPECT_EQ(expected[k].sourceId, g.parts[k].sourceId) << k;
            EXPECT_EQ(expected[k].mirrored, g.parts[k].mirrored) << k;
            EXPECT_EQ(float(expected[k].firstX), CornerXs(g)[g.parts[k].firstTriangle * 3]) << k;
        }
    }
}

TEST(ObjectGeometry, RawTrianglesTurnToTheirStoredNormal)
{
    RawObject object;
    object.vertices = {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0), Vertex(2, 0, 0)};
    object.materials = {Material(1, 1, 1)};
    object.normals = {{0, 0, 1}, {0, 0, -1}};
    object.faces = {Triangle(0, 1, 2), Triangle(0, 1, 2), Triangle(0, 1, 2)};
    object.faces[0].normal = 0;
    object.faces[1].normal = 1;  // against the corners' turn
    object.faces[2].normal = 7;  // none such: left as it is
    ObjectGeometry g;
    ASSERT_TRUE(PrepareObjectGeometry(object, true, g));
    const std::vector<float> turned = {0, 1, 0, 0, 0, 1, 0, 1, 0};
    EXPECT_EQ(turned, CornerXs(g));
    object.rawLayout = false;  // o2c faces keep their decoded order
    ASSERT_TRUE(PrepareObjectGeometry(object, true, g));
    EXPECT_EQ((std::vector<float>{0, 1, 0, 0, 1, 0, 0, 1, 0}), CornerXs(g));
    // Unused vertices are left out.
    EXPECT_EQ(3u, g.vertices.size() / 5);
    object.faces[2].corner[1] = 4;
    EXPECT_FALSE(PrepareObjectGeometry(object, true, g));
}

TEST(EmbeddedTextureBlock, EntriesAsFarAsTheBlockHoldsThem)
{
    const std::vector<uint8_t> image = {'B', 'M', 1, 2};
    Bytes block;
    block.U16(5);
    block.U16(0).U32(4);                // texture 0: its own four bytes
    block.U16(0x8001).U32(0x0000FF);    // texture 1: red
    block.U16(2).U32(uint32_t(-2));     // texture 2: the image of entry 0
    block.U16(3).U32(uint32_t(-2));     // texture 3: entry 1 is a colour, no image
    block.U16(4).U32(100);              // runs past the block: ends the table
    block.Append(image);
    const std::vector<EmbeddedTextureEntry> entries =
        ParseEmbeddedTextureBlock(block.data.data(), uint32_t(block.data.size()));
    ASSERT_EQ(4u, entries.size());
    EXPECT_EQ(0, entries[0].imageEntry);
    EXPECT_EQ(32u, entries[0].imageOffset);
    EXPECT_EQ(4u, entries[0].imageSize);
    EXPECT_TRUE(entries[1].colour);
    EXPECT_EQ(1, entries[1].textureIndex);
    EXPECT_EQ(0xFFu, entries[1].colourValue);
    EXPECT_EQ(0, entries[2].imageEntry);
    EXPECT_EQ(-1, entries[3].imageEntry);
    for (size_t n = 0; n < block.data.size(); ++n)
        EXPECT_LE(ParseEmbeddedTextureBlock(block.data.data(), uint32_t(n)).size(), 4u);
}

}  // namespace
}  // namespace objtest
