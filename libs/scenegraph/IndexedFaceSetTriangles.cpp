/*
 * Turns the faces of an indexed face set into triangles over compacted vertex lists. GetTriangles
 * first builds one IndexRemap each for coordinates, texture coordinates and normals and copies the
 * used entries out. It then walks the coordinate index, translates each corner through the three
 * remaps and passes every finished face to TriangleBuilder. The builder emits triangles directly,
 * cuts convex quadrilaterals itself and leaves the rest to GLU, whose callbacks collect corners in
 * a TessOutput. The remaps must exist before the walk, since corners refer to the compacted lists
 * and not to the original ones.
 */
#include "libs/scenegraph/IndexedFaceSetTriangles.h"

#include "libs/scenegraph/GeometryNodes.h"

#include <GL/glu.h>

#include <array>
#include <new>

namespace CyberX3D {

// Marks the used values first and then numbers them in one ascending pass, so duplicates cost
// nothing and no sort is needed. With values {7, 2, 7, -1} and count 8 the keys become {2, 7},
// value 2 gets rank 0 and value 7 gets rank 1.
IndexRemap::IndexRemap(const std::vector<int32_t>& values, std::size_t count)
{
    std::vector<bool> used(count, false);
    for (int32_t value : values)
        if (value >= 0 && static_cast<std::size_t>(value) < count)
            used[static_cast<std::size_t>(value)] = true;
    mRank.assign(count, -1);
    for (std::size_t i = 0; i < count; ++i)
        if (used[i]) {
            // Taken before the push, so that a rank is the position of its value in mKeys.
            mRank[i] = static_cast<int32_t>(mKeys.size());
            mKeys.push_back(static_cast<int32_t>(i));
        }
}

namespace {

// Collects the corners that the tessellator hands out, three per triangle.
struct TessOutput {
    std::vector<CornerTriple> corners;
    bool failed = false;
};

void GLAPIENTRY onTessEdgeFlag(GLboolean)
{
    // Its presence makes the tessellator deliver separate triangles only.
}

// A vertex without data still adds a corner, with coord -1, because the corners are later read in
// groups of three and a gap would shift all the following triangles.
void GLAPIENTRY onTessVertex(void* vertexData, void* polygonData)
{
    auto* output = static_cast<TessOutput*>(polygonData);
    try {
        // Without a combine callback a vertex made at a crossing comes without data; the
        // triangles that use it are dropped.
        output->corners.push_back(vertexData ? *static_cast<const CornerTriple*>(vertexData) : CornerTriple{});
    } catch (...) {
        output->failed = true;  // nothing may unwind through the tessellator
    }
}

// Keeps references to the compacted positions and to the output list, so both must outlive it. The
// coord of each corner must be a valid index into those positions.
class TriangleBuilder {
public:
    TriangleBuilder(const std::vector<Vec3f>& positions, bool ccw, std::vector<TriangleCorners>& triangles)
        : mPositions(positions), mCcw(ccw), mTriangles(triangles)
    {
    }

    // Faces with fewer than three corners give nothing. A quadrilateral that is not declared
    // convex is tessellated, because a fixed diagonal could run outside it.
    void emit(const std::vector<CornerTriple>& polygon, bool convex)
    {
        const std::size_t n = polygon.size();
        if (n < 3)
            return;
        if (n == 3) {
            add(polygon[0], polygon[1], polygon[2]);
        } else if (n == 4 && convex) {
            const Vec3f& p0 = position(polygon[0]);
            const Vec3f& p1 = position(polygon[1]);
            const Vec3f& p2 = position(polygon[2]);
            const Vec3f& p3 = position(polygon[3]);
            // The shorter diagonal, in single precision; 0-2 on a tie.
            if (distanceSquared(p1, p3) >= distanceSquared(p0, p2)) {
                // Both halves keep the winding of the face. If the squared length of 0-2 is 4 and
                // that of 1-3 is 9, the cut runs along 0-2 and gives the triangles 0,1,2 and
                // 2,3,0.
                add(polygon[0], polygon[1], polygon[2]);
                add(polygon[2], polygon[3], polygon[0]);
            } else {
                add(polygon[1], polygon[2], polygon[3]);
                add(polygon[3], polygon[0], polygon[1]);
            }
        } else {
            tessellate(polygon);
        }
    }

private:
    const Vec3f& position(const CornerTriple& corner) const { return mPositions[static_cast<std::size_t>(corner.coord)]; }

    static float distanceSquared(const Vec3f& a, const Vec3f& b)
    {
        const float dx = b.x - a.x;
        const float dy = b.y - a.y;
        const float dz = b.z - a.z;
        return dx * dx + dy * dy + dz * dz;
    }

    void add(const CornerTriple& a, const CornerTriple& b, const CornerTriple& c)
    {
        TriangleCorners triangle;
        // Swapping the outer two corners reverses the winding: 0,1,2 becomes 2,1,0.
        triangle.corners[0] = mCcw ? a : c;
        triangle.corners[1] = b;
        triangle.corners[2] = mCcw ? c : a;
        mTriangles.push_back(triangle);
    }

    // Feeds the polygon to GLU as a single contour. If the tessellator cannot be created, or a
    // callback ran out of memory, the face yields no triangles and the caller is not told.
    void tessellate(const std::vector<CornerTriple>& polygon)
    {
        GLUtesselator* tess = gluNewTess();
        if (!tess)
            return;
        gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
        gluTessProperty(tess, GLU_TESS_BOUNDARY_ONLY, GL_FALSE);
        gluTessCallback(tess, GLU_TESS_EDGE_FLAG, reinterpret_cast<_GLUfuncptr>(&onTessEdgeFlag));
        gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(&onTessVertex));

        TessOutput output;
        // Given its full size up front: GLU holds pointers to the elements, and a vector that grew
        // inside the loop could move them.
        std::vector<std::array<GLdouble, 3>> coordinates(polygon.size());
        // A simple polygon of n corners gives n - 2 triangles, so this room suffices for it and
        // the callback need not allocate.
        output.corners.reserve(3 * polygon.size());
        gluTessBeginPolygon(tess, &output);
        gluTessBeginContour(tess);
        for (std::size_t i = 0; i < polygon.size(); ++i) {
            const Vec3f& p = position(polygon[i]);
            coordinates[i] = {p.x, p.y, p.z};
            // The tessellator keeps both pointers until the polygon ends.
            gluTessVertex(tess, coordinates[i].data(), const_cast<CornerTriple*>(&polygon[i]));
        }
        gluTessEndContour(tess);
        gluTessEndPolygon(tess);
        gluDeleteTess(tess);
        // Checked only after the tessellator is deleted, so that the early return does not leak
        // it.
        if (output.failed)
            return;
        // Whole triangles only; one or two corners left over are dropped.
        for (std::size_t i = 0; i + 2 < output.corners.size(); i += 3) {
            const CornerTriple& a = output.corners[i];
            const CornerTriple& b = output.corners[i + 1];
            const CornerTriple& c = output.corners[i + 2];
            if (a.coord >= 0 && b.coord >= 0 && c.coord >= 0)
                add(a, b, c);
        }
    }

    const std::vector<Vec3f>& mPositions;
    bool mCcw;
    std::vector<TriangleCorners>& mTriangles;
};

// The remap must have been built with the size of the source as its count, which keeps each key in
// range. Entries are appended, so the output has to start empty.
template <typename T>
void gather(const std::vector<T>& source, const IndexRemap& remap, std::vector<T>& out)
{
    out.reserve(remap.keys().size());
    for (int32_t key : remap.keys())
        out.push_back(source[static_cast<std::size_t>(key)]);
}

// The entry of a list at a position, or -1 past its end.
int32_t at(const std::vector<int32_t>& list, std::size_t i)
{
    return i < list.size() ? list[i] : -1;
}

}  // namespace

// Clears the four lists before anything else. Returns false only when there is no coordinate node,
// and then leaves solid untouched; an empty coordinate index gives true with no triangles.
bool IndexedFaceSetNode::GetTriangles(std::vector<Vec3f>& positions, std::vector<Vec2f>& texCoords,
                                      std::vector<Vec3f>& normals, std::vector<TriangleCorners>& triangles,
                                      unsigned char& solid) const
{
    positions.clear();
    texCoords.clear();
    normals.clear();
    triangles.clear();
    const CoordinateNode* coordinate = getCoordinateNode();
    if (!coordinate)
        return false;

    // Coordinates: only the points that the faces use, in ascending order of their index.
    const std::vector<Vec3f>& points = coordinate->getPoint();
    const std::vector<int32_t>& C = getCoordIndex();
    const IndexRemap RC(C, points.size());
    gather(points, RC, positions);

    // Texture coordinates: by "texCoordIndex", or by "coordIndex" when that is empty.
    const TextureCoordinateNode* texture = getTextureCoordinateNode();
    const bool ownTexIndex = texture && !getTexCoordIndex().empty();
    const std::vector<int32_t>& T = ownTexIndex ? getTexCoordIndex() : C;
    // Without a texture node this ranks the coordinate indices against the point count. Corners
    // then carry a texCoord equal to their coord while texCoords stays empty, so a reader must
    // check the list and not just the index.
    const IndexRemap RT(T, texture ? texture->getPoint().size() : points.size());
    if (texture)
        gather(texture->getPoint(), RT, texCoords);

    // Normals: per face or per vertex, by "normalIndex" or by "coordIndex".
    const NormalNode* normal = getNormalNode();
    // Spreads one normal index per face over all the corners of that face, keeping the length of
    // the coordinate index so that position i means the same corner in both. For faces
    // {0,1,2,-1,2,3,0,-1} and an empty normalIndex this gives {0,0,0,-1,1,1,1,-1}; with
    // normalIndex {5,4} it gives {5,5,5,-1,4,4,4,-1}.
    std::vector<int32_t> perFace;
    const std::vector<int32_t>* N = &C;
    if (normal) {
        const std::vector<int32_t>& normalIndex = getNormalIndex();
        if (!getNormalPerVertex()) {
            perFace.reserve(C.size());
            std::size_t face = 0;
            for (int32_t index : C) {
                if (index == -1) {
                    perFace.push_back(-1);
                    ++face;
                } else {
                    perFace.push_back(normalIndex.empty() ? static_cast<int32_t>(face) : at(normalIndex, face));
                }
            }
            N = &perFace;
        } else if (!normalIndex.empty()) {
            N = &normalIndex;
        }
    }
    // As with texture coordinates, a missing normal node makes the normal index of a corner equal
    // its coord while the normals list stays empty.
    const IndexRemap RN(*N, normal ? normal->getVector().size() : points.size());
    if (normal)
        gather(normal->getVector(), RN, normals);

    // Faces end at each -1 and at the end of the list.
    TriangleBuilder builder(positions, getCcw(), triangles);
    const bool convex = getConvex();
    std::vector<CornerTriple> polygon;
    bool valid = true;
    // Runs one step past the end to close a last face that has no -1 after it. The size test comes
    // first, so C is not read there.
    for (std::size_t i = 0; i <= C.size(); ++i) {
        if (i == C.size() || C[i] == -1) {
            if (valid)
                builder.emit(polygon, convex);
            polygon.clear();
            valid = true;
            continue;
        }
        const int32_t coord = RC[C[i]];
        if (coord < 0) {
            // Stays false until the face ends, so the corners still collected for it are discarded
            // with it.
            valid = false;  // an index outside the point list
            continue;
        }
        polygon.push_back(CornerTriple{coord, RT[at(T, i)], RN[at(*N, i)]});
    }
    solid = getSolid() ? 1 : 0;
    return true;
}

}  // namespace CyberX3D
