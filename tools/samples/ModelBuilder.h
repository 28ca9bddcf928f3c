// Builds the sample projects' models from flat faces and boxes through the engine's model
// constructor. The faces of one look that lie in one plane share a material of their own, so that each
// plane becomes one planar part: it keeps flat normals and gets one light buffer when shadows are
// computed.
//
// The boxes of a model are one solid: where boxes touch or overlap, the sides between them are left
// out, and every side is cut on the lines where any box of the model begins or ends; the pieces of one
// plane and look are then joined into as few rectangles as they fill. A face whose corner lay on
// another face's edge would part from it there (the depth test lets what lies behind show through in
// dots): every face takes the corners of its part's other faces that lie on its edges as corners of
// its own, so that the faces of one part meet corner to corner.
//
// Faces of different planes or looks are parts of their own, whose corners a project file rounds each
// within its part's range, so that faces that only met along an edge would part there. So the joints
// are closed within the solid, and no face reaches out of it: where the solid goes on in front of a
// face past an edge (a side wall's inner face behind the front wall's), the face reaches a centimetre
// on under the other; where the solid ends at an edge (an outer corner, a window's reveal, a wall's
// top), a strip stands across the corner within the solid, from just behind the one face to just
// behind the other, and where two looks meet in one plane a strip of the lower look stands just
// behind the seam, so that a view into a joint the rounding opened ends on the look of the faces
// there. The strips of one look make one part of their own, which takes no light buffer.
#pragma once

#include "d3dx8/D3DX8Math.h"

#include <cstdint>
#include <optional>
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
// Part category of the strips that close the joints from within the solid: a category the samples'
// light settings give no light buffer (the strips show only through a joint the rounding opened, lit
// as the face in front of them is without shadows).
inline constexpr int32_t kHiddenCategory = 0x10000;

class ModelBuilder {
public:
    // A builder whose boxes' and explicit solids' joints are closed by strips within the solid, or
    // not (a small model, whose parts a project file of 16-bit positions rounds by a fraction of a
    // millimetre, which opens no joint to a pixel from where a user can see it).
    explicit ModelBuilder(bool closesJoints = true) : m_closesJoints(closesJoints) {}
    ModelBuilder(const ModelBuilder&) = delete;
    ModelBuilder& operator=(const ModelBuilder&) = delete;
    ~ModelBuilder();

    // How far a face reaches on under another where the solid goes on in front of it past their
    // joint: more than the corners of two parts can part when a project file rounds them (each by up
    // to two 4095ths of its part's range along an axis at the writer's default of 12 bits, under 4 mm
    // in the sample's storeys), and about a pixel in the player's closest views of the sample.
    static constexpr float kOverlap = 0.01f;
    // How far behind a face the strips stand at an edge where the solid ends or a seam of two looks,
    // and how far they reach along the face: a view into the joint at a slant of up to 25 to 1 ends on
    // them. A box side's part lies in one plane across an axis, which the project file keeps where it
    // is (only the corners within the plane move), so that the strip stays behind the face.
    static constexpr float kSeamDepth = 0.002f, kSeamReach = 0.05f;

    // A convex planar face whose corners run counter-clockwise seen from its front; the picture is
    // laid along the first edge of the first face in its plane.
    void Face(const std::vector<D3DXVECTOR3>& corners, const Surface& surface);
    // A strip of the look within the solid along the edge where two faces of an explicit solid meet
    // at an outer corner (a roof's eaves): from kSeamDepth behind the one face and `reach` into it to
    // as far behind and into the other, so that a view into the joint from either side at a slant of
    // up to 25 to 1 ends on it. The edge is the first face's whose ends lie in the second's plane.
    void Corner(const std::vector<D3DXVECTOR3>& faceA, const std::vector<D3DXVECTOR3>& faceB, float reach,
                const Surface& surface);
    // A box of the model's solid: its sides face outwards (the bottom only when asked) where no other
    // box of the model lies against them.
    void Box(const D3DXVECTOR3& min, const D3DXVECTOR3& max, const Surface& surface, bool bottom = false);
    // A wall of a triangle's shape standing on the model's boxes, such as a gable on the walls of a
    // storey: its outer face is the triangle, the corners counter-clockwise seen from outside, its
    // inner face lies `thickness` behind it, and its sloping sides close it between them, so that it
    // stands from every side. Its base runs from `from` to `to` along one axis and takes a corner
    // wherever a box of the model begins or ends, as the box sides below it do; the boxes' tops below
    // it are left out; the apex lies above the base, between its ends.
    void Gable(const D3DXVECTOR3& from, const D3DXVECTOR3& to, const D3DXVECTOR3& apex, float thickness,
               const Surface& surface);

    // The model stands on an opaque floor at the height (the lawn, the terrace): a joint along the
    // boxes' edges on it would show that floor, so that no strip closes it.
    void StandsOn(float z) { m_standsOn = z; }
    // The model (one reference for the caller); throws when the engine cannot build it.
    Model_* Build();

private:
    // The strip of Corner along the edge from a to b, between the faces of outward normals normalA and
    // normalB, into whose planes it reaches along intoA and intoB.
    void Bevel(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& normalA, const D3DXVECTOR3& intoA,
               float reachA, const D3DXVECTOR3& normalB, const D3DXVECTOR3& intoB, float reachB, const Surface& surface);
    // The visible parts of the boxes' sides and the gables, as faces.
    void AddBoxSides();
    void AddGables(const std::vector<float> (&cuts)[3]);

    // The material of the surface in the plane (n, d), made on first use, and the direction of the
    // plane's first face's first edge, along which the plane's pictures run; or, hidden, the material
    // of the surface's strips within the solid, whatever plane they lie in (category kHiddenCategory).
    struct Plane {
        const Surface* surface;
        D3DXVECTOR3 normal;
        float distance;
        D3DXVECTOR3 across;
        Material_* material;
        int32_t category;
    };
    Plane& PlaneOf(const Surface& surface, const D3DXVECTOR3& normal, float distance, const D3DXVECTOR3& across,
                   bool hidden);
    std::vector<Plane> m_planes;
    // A material for the surface: its colours and picture, and its mirror category value.
    static Material_* MakeMaterial(const Surface& surface);

    struct Pending {
        std::vector<D3DXVECTOR3> corners;
        size_t plane;  // whose material and picture directions the face takes
        D3DXVECTOR3 normal;
    };
    std::vector<Pending> m_faces;
    void Add(const std::vector<D3DXVECTOR3>& corners, const Surface& surface, bool hidden);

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
    std::optional<float> m_standsOn;
    bool m_closesJoints;
    // Whether a point lies within the gable.
    static bool Within(const StandingTriangle& gable, const D3DXVECTOR3& p);
    // The look of the box or gable a point lies within, or none.
    const Surface* SolidAt(const D3DXVECTOR3& p) const;
};

}  // namespace samples
