// Triangles of IndexedFaceSet faces: compaction, quadrilateral splits, tessellation, bad indices.
#include "SceneGraphTestUtil.h"

#include "libs/scenegraph/GeometryNodes.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace CyberX3D;

namespace {

struct Triangles {
    bool ok = false;
    std::vector<Vec3f> positions;
    std::vector<Vec2f> texCoords;
    std::vector<Vec3f> normals;
    std::vector<TriangleCorners> triangles;
    unsigned char solid = 99;

    // "(0 1 2) (2 3 0)": the coordinate indices of the corners.
    std::string coords() const
    {
        std::string text;
        for (const TriangleCorners& t : triangles) {
            text += text.empty() ? "(" : " (";
            for (int i = 0; i < 3; ++i)
                text += std::to_string(t.corners[i].coord) + (i < 2 ? " " : ")");
        }
        return text;
    }

    // Twice the area of the triangles projected on z = 0, signed by their winding.
    double signedArea2() const
    {
        double area = 0;
        for (const TriangleCorners& t : triangles) {
            const Vec3f& a = positions[t.corners[0].coord];
            const Vec3f& b = positions[t.corners[1].coord];
            const Vec3f& c = positions[t.corners[2].coord];
            area += (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
        }
        return area;
    }

    // No triangle turned over (the tessellator may leave zero-area ones along collinear corners).
    bool noneClockwise() const
    {
        for (const TriangleCorners& t : triangles) {
            const Vec3f& a = positions[t.corners[0].coord];
            const Vec3f& b = positions[t.corners[1].coord];
            const Vec3f& c = positions[t.corners[2].coord];
            if ((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y) < 0)
                return false;
        }
        return !triangles.empty();
    }

    // Every corner names entries that exist (or -1).
    bool cornersInRange() const
    {
        for (const TriangleCorners& t : triangles)
            for (const CornerTriple& c : t.corners)
                if (c.coord < 0 || c.coord >= int(positions.size()) || c.texCoord >= int(std::max(texCoords.size(), positions.size())) ||
                    c.normal >= int(std::max(normals.size(), positions.size())))
                    return false;
        return true;
    }
};

Triangles trianglesOf(const std::string& faceSetBody)
{
    auto scene = sgtest::load("Shape { geometry IndexedFaceSet { " + faceSetBody + " } }");
    Triangles out;
    auto* faceSet = static_cast<IndexedFaceSetNode*>(scene->findNode(NodeType::IndexedFaceSet));
    EXPECT_NE(faceSet, nullptr) << scene->getParserResult().getMessage();
    if (faceSet)
        out.ok = faceSet->GetTriangles(out.positions, out.texCoords, out.normals, out.triangles, out.solid);
    return out;
}

const char* kSquare = "coord Coordinate { point [ 0 0 0, 1 0 0, 1 1 0, 0 1 0 ] } coordIndex [ 0 1 2 3 ] ";
const char* kKite = "coord Coordinate { point [ 0 0 0, 1 -1 0, 3 0 0, 1 1 0 ] } coordIndex [ 0 1 2 3 ] ";

}  // namespace

TEST(IndexedFaceSetTriangles, QuadrilateralsAreCutAlongTheShorterDiagonal)
{
    struct Case {
        std::string body;
        const char* expected;
    } cases[] = {
        {kSquare, "(0 1 2) (2 3 0)"},  // a tie takes 0-2
        {kKite, "(1 2 3) (3 0 1)"},
        {std::string(kSquare) + "ccw FALSE", "(2 1 0) (0 3 2)"},
        {std::string(kKite) + "ccw FALSE", "(3 2 1) (1 0 3)"},
        {"coord Coordinate { point [ 0 0 0, 1 0 0, 0 1 0 ] } coordIndex [ 0 1 2 -1 ]", "(0 1 2)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(trianglesOf(c.body).coords(), c.expected) << c.body;
}

TEST(IndexedFaceSetTriangles, OtherPolygonsGoThroughTheTessellator)
{
    // A convex pentagon: three triangles covering it, wound like the polygon.
    const Triangles pentagon = trianglesOf(
        "coord Coordinate { point [ 0 0 0, 2 0 0, 3 2 0, 1 3 0, -1 2 0 ] } coordIndex [ 0 1 2 3 4 ]");
    EXPECT_EQ(pentagon.triangles.size(), 3u);
    EXPECT_NEAR(pentagon.signedArea2(), 2 * 8.0, 1e-4);
    EXPECT_TRUE(pentagon.noneClockwise());

    // A concave L shape (area 3).
    const Triangles shapeL = trianglesOf(
        "coord Coordinate { point [ 0 0 0, 2 0 0, 2 1 0, 1 1 0, 1 2 0, 0 2 0 ] } coordIndex [ 0 1 2 3 4 5 -1 ]");
    EXPECT_EQ(shapeL.triangles.size(), 4u);
    EXPECT_NEAR(shapeL.signedArea2(), 2 * 3.0, 1e-4);
    EXPECT_TRUE(shapeL.noneClockwise()) << shapeL.coords();

    // An arrowhead whose notch lies far from the tip: taken as convex it is cut along the shorter
    // diagonal, which runs outside it (one triangle turns over); "convex" FALSE tessellates it.
    const std::string arrow = "coord Coordinate { point [ 0 0 0, 4 -1 0, 3.9 0 0, 4 1 0 ] } coordIndex [ 0 1 2 3 ] ";
    const Triangles asConvex = trianglesOf(arrow);
    EXPECT_EQ(asConvex.coords(), "(1 2 3) (3 0 1)");
    EXPECT_FALSE(asConvex.noneClockwise());
    const Triangles tessellated = trianglesOf(arrow + "convex FALSE");
    EXPECT_EQ(tessellated.triangles.size(), 2u);
    EXPECT_TRUE(tessellated.noneClockwise());
    EXPECT_NEAR(tessellated.signedArea2(), 2 * 3.9, 1e-4);

    // Clockwise faces with "ccw" FALSE come out reversed.
    const Triangles reversed = trianglesOf(
        "coord Coordinate { point [ 0 0 0, 2 0 0, 2 1 0, 1 1 0, 1 2 0, 0 2 0 ] } coordIndex [ 0 1 2 3 4 5 ] ccw FALSE");
    EXPECT_NEAR(reversed.signedArea2(), -2 * 3.0, 1e-4);

    // A self-crossing polygon yields what the tessellator gives, never a bad corner.
    const Triangles star = trianglesOf(
        "coord Coordinate { point [ 0 3 0, 2 -3 0, -3 1 0, 3 1 0, -2 -3 0 ] } coordIndex [ 0 1 2 3 4 ]");
    EXPECT_TRUE(star.cornersInRange());
}

TEST(IndexedFaceSetTriangles, ListsHoldOnlyWhatTheFacesUse)
{
    std::string points;
    for (int i = 0; i < 13; ++i)
        points += std::to_string(i) + " 0 0, ";
    const Triangles t = trianglesOf("coord Coordinate { point [ " + points + " ] } coordIndex [ 0 1 2 -1 10 11 12 ]");
    ASSERT_TRUE(t.ok);
    ASSERT_EQ(t.positions.size(), 6u);
    EXPECT_EQ(t.positions[3].x, 10.0f);
    EXPECT_EQ(t.positions[5].x, 12.0f);
    EXPECT_EQ(t.coords(), "(0 1 2) (3 4 5)");
    // Without property nodes the other indices follow the coordinates and the lists stay empty.
    EXPECT_TRUE(t.texCoords.empty());
    EXPECT_TRUE(t.normals.empty());
    EXPECT_EQ(t.triangles[1].corners[0], (CornerTriple{3, 3, 3}));
    EXPECT_EQ(t.solid, 1);
}

TEST(IndexedFaceSetTriangles, TextureCoordinatesAndNormalsFollowTheirIndexLists)
{
    const std::string coords = "coord Coordinate { point [ 0 0 0, 1 0 0, 1 1 0, 0 1 0, 2 0 0, 2 1 0 ] } "
                               "coordIndex [ 0 1 2 -1 1 4 5 -1 1 5 2 ] solid FALSE ";
    // Per-face normals without normalIndex: face f takes normal f.
    Triangles t = trianglesOf(coords + "normal Normal { vector [ 0 0 1, 0 0 2, 0 0 3, 0 0 4 ] } normalPerVertex FALSE");
    ASSERT_EQ(t.triangles.size(), 3u);
    ASSERT_EQ(t.normals.size(), 3u);
    for (const CornerTriple& c : t.triangles[2].corners)
        EXPECT_EQ(t.normals[c.normal].z, 3.0f);
    EXPECT_EQ(t.solid, 0);

    // Per-face with normalIndex, per-vertex with normalIndex.
    t = trianglesOf(coords + "normal Normal { vector [ 0 0 1, 0 0 2, 0 0 3, 0 0 4 ] } normalPerVertex FALSE "
                             "normalIndex [ 3 3 0 ]");
    ASSERT_EQ(t.normals.size(), 2u);
    EXPECT_EQ(t.normals[t.triangles[0].corners[0].normal].z, 4.0f);
    EXPECT_EQ(t.normals[t.triangles[2].corners[1].normal].z, 1.0f);
    t = trianglesOf(coords + "normal Normal { vector [ 0 0 1, 0 0 2 ] } normalIndex [ 1 1 1 -1 0 0 0 -1 1 0 1 ]");
    EXPECT_EQ(t.normals[t.triangles[2].corners[1].normal].z, 1.0f);

    // A TextureCoordinate with an empty texCoordIndex takes its indices from coordIndex.
    t = trianglesOf(coords + "texCoord TextureCoordinate { point [ 0 0, 0.1 0, 0.2 0, 0.3 0, 0.4 0, 0.5 0 ] }");
    ASSERT_EQ(t.texCoords.size(), 5u);  // point 3 is never used
    EXPECT_FLOAT_EQ(t.texCoords[t.triangles[1].corners[1].texCoord].x, 0.4f);
    t = trianglesOf(coords + "texCoord TextureCoordinate { point [ 0 0, 1 1 ] } "
                             "texCoordIndex [ 1 1 1 -1 0 0 0 -1 1 1 1 ]");
    ASSERT_EQ(t.texCoords.size(), 2u);
    EXPECT_EQ(t.texCoords[t.triangles[0].corners[0].texCoord].x, 1.0f);
}

TEST(IndexedFaceSetTriangles, MissingOrEmptyGeometry)
{
    // No Coordinate node: false. Empty coordIndex: true with nothing. Faces under three corners:
    // nothing, but their points stay.
    const Triangles noCoord = trianglesOf("coordIndex [ 0 1 2 ]");
    EXPECT_FALSE(noCoord.ok);
    const Triangles empty = trianglesOf("coord Coordinate { point [ 0 0 0 ] }");
    EXPECT_TRUE(empty.ok);
    EXPECT_TRUE(empty.positions.empty());
    const Triangles degenerate = trianglesOf("coord Coordinate { point [ 0 0 0, 1 0 0 ] } coordIndex [ 0 -1 0 1 -1 ]");
    EXPECT_TRUE(degenerate.ok);
    EXPECT_EQ(degenerate.positions.size(), 2u);
    EXPECT_TRUE(degenerate.triangles.empty());

    // Other geometry gives no triangles and leaves the lists alone.
    auto scene = sgtest::load("Shape { geometry Box { } }");
    auto* box = static_cast<Geometry3DNode*>(scene->findNode(NodeType::Box));
    std::vector<Vec3f> positions{{1, 2, 3}};
    std::vector<Vec2f> texCoords;
    std::vector<Vec3f> normals;
    std::vector<TriangleCorners> triangles;
    unsigned char solid = 7;
    EXPECT_FALSE(box->GetTriangles(positions, texCoords, normals, triangles, solid));
    EXPECT_EQ(positions.size(), 1u);
    EXPECT_EQ(solid, 7);
}

TEST(IndexedFaceSetTriangles, IndicesOutsideTheListsAreNeverFollowed)
{
    // A face naming a missing point is skipped; missing or bad texture and normal indices give -1.
    const Triangles t = trianglesOf(
        "coord Coordinate { point [ 0 0 0, 1 0 0, 1 1 0, 0 1 0 ] } coordIndex [ 0 1 2 -1 0 2 23 -1 0 2 3 -1 0 -7 1 ] "
        "texCoord TextureCoordinate { point [ 0 0 ] } texCoordIndex [ 0 5 0 ] "
        "normal Normal { vector [ 0 0 1 ] } ");
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(t.coords(), "(0 1 2) (0 2 3)");
    EXPECT_TRUE(t.cornersInRange());
    EXPECT_EQ(t.triangles[0].corners[0].texCoord, 0);
    EXPECT_EQ(t.triangles[0].corners[1].texCoord, -1);
    EXPECT_EQ(t.triangles[1].corners[0].texCoord, -1);  // past the end of texCoordIndex
    EXPECT_EQ(t.triangles[0].corners[0].normal, 0);
    EXPECT_EQ(t.triangles[0].corners[1].normal, -1);  // point 1 has no normal 1
}
