// Builds the sample projects' models from flat faces and boxes through the engine's model
// constructor. The faces of one look that lie in one plane share a material of their own, so that each
// plane becomes one planar part: it keeps flat normals and gets one light buffer when shadows are
// computed.
//
// The boxes of a model are one solid: where boxes touch or overlap, the sides between them are left
// out, and every side is cut on the lines where any box of the model begins or ends. A side that
// reached on behind another box would have its edge on that box's visible face, and the depth test
// would let it show through there in dots; sides that meet only at corners of their own (no corner
// of one on an edge of the other) leave no cracks between them. Faces of different planes or looks
// are parts of their own, whose corners a project file rounds each within its part's range: where
// two meet at an edge, each reaches a centimetre past it, and where two looks meet in one plane a
// strip stands just behind their seam, so that the rounding opens no slit between them.
#pragma once

#include "d3dx8/D3DX8Math.h"

#include <cstdint>
#include <vector>

class Material_;
class Model_;

namespace samples {

// How a face looks.
struct Surface {
    const char* texture = nullptr;  // a picture name, or none
    D3DCOLORVALUE color = {1, 1, 1, 1};
    float repeat = 1.0f;  // metres per repetition of the picture
    bool mirror = false;  // a mirror surface of the reflection passes (its parts take kMirrorCategory)
};

// Part category of mirror surfaces, and their materials' category value: drawn over its reflection a
// mirror surface lets 1 minus this of its own picture show (the colour's alpha is not used for it).
inline constexpr int32_t kMirrorCategory = 0x5000;
inline constexpr float kMirrorValue = 0.45f;

class ModelBuilder {
public:
    ModelBuilder() = default;
    ModelBuilder(const ModelBuilder&) = delete;
    ModelBuilder& operator=(const ModelBuilder&) = delete;
    ~ModelBuilder();

    // A convex planar face whose corners run counter-clockwise seen from its front; the picture is
    // laid along the first edge.
    void Face(const std::vector<D3DXVECTOR3>& corners, const Surface& surface);
    // A box of the model's solid: its sides face outwards (the bottom only when asked) where no other
    // box of the model lies against them.
    void Box(const D3DXVECTOR3& min, const D3DXVECTOR3& max, const Surface& surface, bool bottom = false);
    // A wall of a triangle's shape standing on the model's boxes, such as a gable on the walls of a
    // storey: its outer face is the triangle, the corners counter-clockwise seen from outside, its
    // inner face lies `thickness` behind it, and its sloping sides close it between them, so that it
    // stands from every side. Its base runs from `from` to `to` along one axis and is cut wherever a
    // box of the model begins or ends, so that both faces meet every corner of the box sides below
    // them; the boxes' tops below it are left out; the apex lies above the base, between its ends.
    // Its faces reach kOverlap beyond the edges where they meet one another, so that a project file's
    // rounding opens no slit between them.
    void Gable(const D3DXVECTOR3& from, const D3DXVECTOR3& to, const D3DXVECTOR3& apex, float thickness,
               const Surface& surface);

    // The model (one reference for the caller); throws when the engine cannot build it.
    Model_* Build();

private:
    // The visible parts of the boxes' sides and the gables, as faces.
    void AddBoxSides();

    // The material of the surface in the plane (n, d), made on first use.
    Material_* MaterialOf(const Surface& surface, const D3DXVECTOR3& normal, float distance);

    struct Plane {
        const Surface* surface;
        D3DXVECTOR3 normal;
        float distance;
        Material_* material;
    };
    std::vector<Plane> m_planes;

    struct Pending {
        std::vector<D3DXVECTOR3> corners;
        std::vector<D3DXVECTOR2> texCoords;
        Material_* material;  // owned by its plane
        int32_t category;
    };
    std::vector<Pending> m_faces;

    struct SolidBox {
        D3DXVECTOR3 min, max;
        const Surface* surface;
        bool bottom;
    };
    std::vector<SolidBox> m_boxes;

    struct StandingTriangle {
        D3DXVECTOR3 from, to, apex;
        D3DXVECTOR3 inwards;  // from the outer face to the inner one
        const Surface* surface;
    };
    std::vector<StandingTriangle> m_gables;
    // Whether a point lies within the gable.
    static bool Within(const StandingTriangle& gable, const D3DXVECTOR3& p);

    // How far a gable's faces reach beyond the edges where they meet: more than the corners of two
    // parts can part when a project file rounds them (each by up to two 4095ths of its part's range
    // along an axis, under 4 mm in the sample's storeys), and about a pixel in the player's closest
    // views of the sample.
    static constexpr float kOverlap = 0.01f;
    // How far behind a seam of two looks in one plane, or an edge where another model's face may go
    // on, a strip of the face's look stands, and how far it reaches from the seam or edge. A box
    // side's part lies in one plane across an axis, which the project file keeps where it is (only
    // the corners within the plane move), so that the strip stays behind the face.
    static constexpr float kSeamDepth = 0.002f, kSeamReach = 0.05f;
    // A gable's outer face with its sloping edges moved kOverlap outwards: where they meet, and where
    // they cross the perpendiculars to the base through its ends.
    struct Outline {
        D3DXVECTOR3 apex, aboveFrom, aboveTo;
    };
    static Outline Grown(const StandingTriangle& gable);
    // A strip of the surface along the edge from corner `edge` to the next of the corners, reaching
    // `by` away from them and facing as the face with these corners does.
    void Reach(const std::vector<D3DXVECTOR3>& corners, size_t edge, const D3DXVECTOR3& by, const Surface& surface);
};

}  // namespace samples
