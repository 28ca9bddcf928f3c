// Triangles of an IndexedFaceSet (IndexedFaceSetNode::GetTriangles).
//
// The positions, texture coordinates and normals that the faces use are compacted into lists in
// ascending order of their index in the file; each triangle corner names an entry of each list.
// Triangles stay as they are, a convex quadrilateral is cut along its shorter diagonal (0-2 on a
// tie), every other polygon goes through the GLU tessellator (odd winding rule). With "ccw" FALSE
// every triangle comes out in reverse order.
//
// Faulty index lists never make a read outside the lists: a face with a coordinate index outside
// the point list is skipped as a whole; a texture-coordinate or normal index outside its list, or
// missing because "texCoordIndex" or "normalIndex" is too short, gives the corner -1 for it.
#pragma once

#include <compare>
#include <cstdint>
#include <vector>

namespace CyberX3D {

// Indices into the position, texture-coordinate and normal lists; -1 for none. Ordered by
// coordinate, then texture-coordinate, then normal index.
struct CornerTriple {
    int32_t coord = -1;
    int32_t texCoord = -1;
    int32_t normal = -1;
    auto operator<=>(const CornerTriple&) const = default;
};

struct TriangleCorners {
    CornerTriple corners[3];
};

// The distinct values of an index list that lie in [0, count), ranked in ascending order: the
// smallest used index maps to 0. -1 and values outside the range have no rank.
class IndexRemap {
public:
    IndexRemap(const std::vector<int32_t>& values, std::size_t count);

    // The rank of a value, or -1 when it has none.
    int32_t operator[](int32_t value) const
    {
        return value >= 0 && static_cast<std::size_t>(value) < mRank.size() ? mRank[static_cast<std::size_t>(value)]
                                                                             : -1;
    }
    // The ranked values in ascending order.
    const std::vector<int32_t>& keys() const { return mKeys; }

private:
    std::vector<int32_t> mRank;  // per possible value
    std::vector<int32_t> mKeys;
};

inline IndexRemap BuildIndexRemap(const std::vector<int32_t>& values, std::size_t count)
{
    return IndexRemap(values, count);
}

}  // namespace CyberX3D
