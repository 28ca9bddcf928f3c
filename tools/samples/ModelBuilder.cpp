#include "tools/samples/ModelBuilder.h"

#include "engine/core/MaterialFunctions.h"
#include "engine/import/ModelConstructor_.h"
#include "engine/render/MaterialDesc.h"
#include "engine/render/Material_.h"
#include "engine/render/ModelInterface.h"
#include "engine/render/Model_.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace samples {

ModelBuilder::~ModelBuilder()
{
    for (Plane& plane : m_planes)
        ReleaseMaterial(&plane.material);
}

Material_* ModelBuilder::MaterialOf(const Surface& surface, const D3DXVECTOR3& normal, float distance)
{
    constexpr float kSame = 0.001f;
    for (const Plane& plane : m_planes) {
        const D3DXVECTOR3 difference = plane.normal - normal;
        if (plane.surface == &surface && D3DXVec3Length(&difference) < kSame &&
            std::fabs(plane.distance - distance) < kSame)
            return plane.material;
    }
    MaterialDescStruct_TYP* desc = NewMaterialDesc();
    desc->color = surface.color;
    desc->ambient = surface.color;
    if (surface.texture)
        SetDescString(desc->baseTextureName, surface.texture);
    if (surface.mirror) {
        desc->categoryMaterial = 1;
        desc->categoryValue = kMirrorValue;
    }
    Material_* material = nullptr;
    const HRESULT status = CreateMaterialFromDesc(desc, &material);
    FreeMaterialDesc(&desc);
    if (status != S_OK || !material)
        throw std::runtime_error(std::string("cannot make a material") + (surface.texture ? surface.texture : ""));
    m_planes.push_back({&surface, normal, distance, material});
    return material;
}

void ModelBuilder::Face(const std::vector<D3DXVECTOR3>& corners, const Surface& surface)
{
    if (corners.size() < 3)
        return;
    D3DXVECTOR3 across = corners[1] - corners[0], normal, up;
    D3DXVECTOR3 second = corners[2] - corners[0];
    D3DXVec3Cross(&normal, &across, &second);
    D3DXVec3Normalize(&across, &across);
    D3DXVec3Normalize(&normal, &normal);
    D3DXVec3Cross(&up, &normal, &across);
    Pending face{corners, {}, MaterialOf(surface, normal, -D3DXVec3Dot(&normal, &corners[0])),
                 surface.mirror ? kMirrorCategory : 0};
    // Pictures are anchored in the world, so that they run on across the faces of one plane; v
    // grows downwards in a picture.
    for (const D3DXVECTOR3& corner : corners)
        face.texCoords.push_back(
            {D3DXVec3Dot(&corner, &across) / surface.repeat, -D3DXVec3Dot(&corner, &up) / surface.repeat});
    m_faces.push_back(std::move(face));
}

void ModelBuilder::Box(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const Surface& surface, bool bottom)
{
    if (!(a.x < b.x && a.y < b.y && a.z < b.z))
        throw std::runtime_error("a box without volume");
    m_boxes.push_back({a, b, &surface, bottom});
}

void ModelBuilder::Gable(const D3DXVECTOR3& from, const D3DXVECTOR3& to, const D3DXVECTOR3& apex, float thickness,
                         const Surface& surface)
{
    const int differ = (from.x != to.x) + (from.y != to.y) + (from.z != to.z);
    if (differ != 1)
        throw std::runtime_error("a gable's base must run along one axis");
    const D3DXVECTOR3 base = to - from, rise = apex - from;
    D3DXVECTOR3 outwards;
    D3DXVec3Cross(&outwards, &base, &rise);
    if (!(thickness > 0.0f) || D3DXVec3Length(&outwards) == 0.0f)
        throw std::runtime_error("a gable without volume");
    D3DXVec3Normalize(&outwards, &outwards);
    // The apex above the base, between its ends, so that the sloping edges lean towards each other.
    const float along = D3DXVec3Dot(&rise, &base) / D3DXVec3LengthSq(&base);
    if (!(0.0f < along && along < 1.0f))
        throw std::runtime_error("a gable's apex must stand above its base");
    m_gables.push_back({from, to, apex, -thickness * outwards, &surface});
}

namespace {

const D3DXVECTOR3 kAxes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

float& Along(D3DXVECTOR3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }
float Along(const D3DXVECTOR3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// A box side: the axis it faces along, its direction and its corners (bit 0: x at the maximum, bit
// 1: y, bit 2: z) counter-clockwise from outside, the picture laid along the first edge.
struct Side {
    int axis;
    float direction;
    int corners[4];
};
constexpr Side kSides[6] = {{1, -1, {0, 1, 5, 4}}, {0, 1, {1, 3, 7, 5}}, {1, 1, {3, 2, 6, 7}},
                            {0, -1, {2, 0, 4, 6}}, {2, 1, {4, 5, 7, 6}}, {2, -1, {0, 2, 3, 1}}};

}  // namespace

// Behind the outer face and before the inner one, and within the triangle's edges.
bool ModelBuilder::Within(const StandingTriangle& gable, const D3DXVECTOR3& p)
{
    D3DXVECTOR3 inwards;
    D3DXVec3Normalize(&inwards, &gable.inwards);
    const D3DXVECTOR3 offset = p - gable.from;
    const float depth = D3DXVec3Dot(&offset, &inwards);
    if (!(0.0f < depth && depth < D3DXVec3Length(&gable.inwards)))
        return false;
    const D3DXVECTOR3 onFace = p - depth * inwards;
    const D3DXVECTOR3* corners[3] = {&gable.from, &gable.to, &gable.apex};
    for (int i = 0; i < 3; ++i) {
        const D3DXVECTOR3 edge = *corners[(i + 1) % 3] - *corners[i], toPoint = onFace - *corners[i];
        D3DXVECTOR3 turn;
        D3DXVec3Cross(&turn, &edge, &toPoint);
        if (D3DXVec3Dot(&turn, &inwards) >= 0.0f)  // on or outside the edge: counter-clockwise from outside
            return false;
    }
    return true;
}

void ModelBuilder::Reach(const std::vector<D3DXVECTOR3>& corners, size_t edge, const D3DXVECTOR3& by,
                         const Surface& surface)
{
    const D3DXVECTOR3 &a = corners[edge], &b = corners[(edge + 1) % corners.size()];
    // Facing as the face does, beginning with the edge that runs as the face's first edge does, so
    // that the picture runs on across the edge.
    std::vector<D3DXVECTOR3> strip = {b, a, a + by, b + by};
    const D3DXVECTOR3 first = corners[1] - corners[0];
    size_t start = 0;
    float best = -1.0f;
    for (size_t k = 0; k < strip.size(); ++k) {
        D3DXVECTOR3 along = strip[(k + 1) % strip.size()] - strip[k];
        D3DXVec3Normalize(&along, &along);
        const float alike = D3DXVec3Dot(&along, &first);
        if (alike > best) {
            best = alike;
            start = k;
        }
    }
    std::rotate(strip.begin(), strip.begin() + std::ptrdiff_t(start), strip.end());
    Face(strip, surface);
}

ModelBuilder::Outline ModelBuilder::Grown(const StandingTriangle& gable)
{
    const D3DXVECTOR3 base = gable.to - gable.from, rise = gable.apex - gable.from;
    D3DXVECTOR3 along, up;
    D3DXVec3Normalize(&along, &base);
    up = rise - D3DXVec3Dot(&rise, &along) * along;
    D3DXVec3Normalize(&up, &up);
    // The unit normal of the edge from p to the apex in the face's plane, away from the third corner.
    auto outwards = [&](const D3DXVECTOR3& p, const D3DXVECTOR3& third) {
        D3DXVECTOR3 edge, away = p - third;
        const D3DXVECTOR3 toApex = gable.apex - p;
        D3DXVec3Normalize(&edge, &toApex);
        away -= D3DXVec3Dot(&away, &edge) * edge;
        D3DXVec3Normalize(&away, &away);
        return away;
    };
    const D3DXVECTOR3 nFrom = outwards(gable.from, gable.to), nTo = outwards(gable.to, gable.from);
    // The apex moves by d = s along + t up with nFrom . d = nTo . d = kOverlap.
    const float a11 = D3DXVec3Dot(&nFrom, &along), a12 = D3DXVec3Dot(&nFrom, &up);
    const float a21 = D3DXVec3Dot(&nTo, &along), a22 = D3DXVec3Dot(&nTo, &up);
    const float determinant = a11 * a22 - a12 * a21;
    const float s = kOverlap * (a22 - a12) / determinant, t = kOverlap * (a11 - a21) / determinant;
    return {gable.apex + s * along + t * up, gable.from + kOverlap / a12 * up, gable.to + kOverlap / a22 * up};
}

void ModelBuilder::AddBoxSides()
{
    // Every line where a box begins or ends, along each axis.
    std::vector<float> cuts[3];
    for (const SolidBox& box : m_boxes)
        for (int axis = 0; axis < 3; ++axis) {
            cuts[axis].push_back(Along(box.min, axis));
            cuts[axis].push_back(Along(box.max, axis));
        }
    for (std::vector<float>& line : cuts) {
        std::sort(line.begin(), line.end());
        line.erase(std::unique(line.begin(), line.end()), line.end());
    }
    // The look of the box or gable a point lies within, or none.
    auto within = [&](const D3DXVECTOR3& p) -> const Surface* {
        for (const SolidBox& box : m_boxes)
            if (box.min.x < p.x && p.x < box.max.x && box.min.y < p.y && p.y < box.max.y && box.min.z < p.z &&
                p.z < box.max.z)
                return box.surface;
        for (const StandingTriangle& gable : m_gables)
            if (Within(gable, p))
                return gable.surface;
        return nullptr;
    };
    auto inside = [&](const D3DXVECTOR3& p) { return within(p) != nullptr; };
    constexpr float kOutside = 1e-4f;  // how far outside a side its cells are probed
    // The model's lowest and highest point: faces of other models may meet its faces' edges there
    // (the storey below or above, the lawn).
    float bottom = m_boxes.empty() ? 0.0f : m_boxes.front().min.z, top = bottom;
    for (const SolidBox& box : m_boxes) {
        bottom = std::min(bottom, box.min.z);
        top = std::max(top, box.max.z);
    }
    for (const StandingTriangle& gable : m_gables)
        for (const D3DXVECTOR3* corner : {&gable.from, &gable.to, &gable.apex}) {
            bottom = std::min(bottom, corner->z);
            top = std::max(top, corner->z);
        }
    for (const SolidBox& box : m_boxes) {
        for (const Side& side : kSides) {
            if (side.axis == 2 && side.direction < 0 && !box.bottom)
                continue;
            const int u = side.axis == 0 ? 1 : 0, v = side.axis == 2 ? 1 : 2;
            const float plane = Along(side.direction > 0 ? box.max : box.min, side.axis);
            // The cells of the side between the cut lines.
            const auto uFrom = std::lower_bound(cuts[u].begin(), cuts[u].end(), Along(box.min, u));
            const auto uTo = std::lower_bound(cuts[u].begin(), cuts[u].end(), Along(box.max, u));
            const auto vFrom = std::lower_bound(cuts[v].begin(), cuts[v].end(), Along(box.min, v));
            const auto vTo = std::lower_bound(cuts[v].begin(), cuts[v].end(), Along(box.max, v));
            for (auto i = uFrom; i != uTo; ++i) {
                for (auto j = vFrom; j != vTo; ++j) {
                    D3DXVECTOR3 low = box.min, high = box.max;
                    Along(low, u) = *i;
                    Along(high, u) = *(i + 1);
                    Along(low, v) = *j;
                    Along(high, v) = *(j + 1);
                    D3DXVECTOR3 probe = (low + high) * 0.5f;
                    Along(probe, side.axis) = plane + side.direction * kOutside;
                    if (inside(probe))
                        continue;  // another box lies against it
                    std::vector<D3DXVECTOR3> corners;
                    for (int corner : side.corners)
                        corners.emplace_back(corner & 1 ? high.x : low.x, corner & 2 ? high.y : low.y,
                                             corner & 4 ? high.z : low.z);
                    Face(corners, *box.surface);
                    // The faces of different planes or looks are parts of their own, whose corners a
                    // project file rounds each within its own part's range, so that faces that only
                    // met along an edge would part there and let what lies behind show through. So
                    // where another face meets the cell at an edge, the cell reaches kOverlap beyond
                    // it: under the other face where the solid goes on in front of the side's plane,
                    // and a wall past it where the solid ends at the edge, except at the model's
                    // lowest and highest points, where a face of another model may go on in the
                    // plane. Where the side's plane goes on past the edge, its next cell shares the
                    // edge's corners.
                    const size_t n = corners.size();
                    const D3DXVECTOR3 middle = (low + high) * 0.5f;
                    const D3DXVECTOR3 back = -side.direction * kSeamDepth * kAxes[side.axis];
                    std::vector<D3DXVECTOR3> away(n);  // from the cell across each edge, in its plane
                    std::vector<const Surface*> next(n);  // the look the plane goes on in past each edge
                    std::vector<bool> reaches(n), atEnd(n);
                    for (size_t k = 0; k < n; ++k) {
                        const D3DXVECTOR3 &a = corners[k], &b = corners[(k + 1) % n];
                        away[k] = (a + b) * 0.5f - middle;
                        Along(away[k], side.axis) = 0.0f;
                        D3DXVec3Normalize(&away[k], &away[k]);
                        D3DXVECTOR3 before = (a + b) * 0.5f + kOutside * away[k], behind = before;
                        Along(before, side.axis) = plane + side.direction * kOutside;
                        Along(behind, side.axis) = plane - side.direction * kOutside;
                        atEnd[k] = (away[k].z != 0.0f && (a.z <= bottom || a.z >= top)) ||
                                   (side.axis == 2 && (plane <= bottom || plane >= top));
                        next[k] = within(behind);
                        reaches[k] = inside(before) || (!next[k] && !atEnd[k] && side.axis != 2);
                        if (reaches[k])
                            Reach(corners, k, kOverlap * away[k], *box.surface);
                    }
                    for (size_t k = 0; k < n; ++k) {
                        const D3DXVECTOR3 &a = corners[k], &b = corners[(k + 1) % n];
                        // Where a face of another model may go on past the edge (a storey's walls
                        // below the next storey's floor), and where a top or underside ends (which
                        // the sun lights otherwise than the walls, so that a rim reaching past them
                        // would show), a strip of the cell's look stands kSeamDepth behind the edge
                        // and reaches kSeamReach back from it, so that a view into the joint at a
                        // slant of up to 25 to 1 ends on it.
                        if (!reaches[k] && !next[k])
                            Reach({b + back, a + back}, 0, kSeamReach * -away[k], *box.surface);
                        // Where the plane goes on in another look (a floor slab's edge below the
                        // walls), a strip of the cell's look stands kSeamDepth behind the seam and
                        // reaches kSeamReach to either side of it, from the cell on the seam's lower
                        // side.
                        if (next[k] && next[k] != box.surface && away[k].x + away[k].y + away[k].z > 0.0f) {
                            const D3DXVECTOR3 shift = back - kSeamReach * away[k];
                            Reach({a + shift, b + shift}, 0, 2 * kSeamReach * away[k], *box.surface);
                        }
                    }
                }
            }
        }
    }
    // Each gable's outer and inner faces as triangles from the apex to the stretches of the base
    // between the cut lines, and its sloping sides, each from the outer face's edge to the inner's.
    // The faces of a gable lie in four planes, so four parts, whose corners a project file rounds
    // each within its own part's range: faces that only met along the sloping edges and the ridge
    // would part there and let what lies behind the gable show through in dots. So each face reaches
    // kOverlap beyond the edges where it meets another: the outer and inner faces above their sloping
    // edges (their base stays on the walls below, within the walls' outer faces), the sloping sides
    // across the outer and inner faces, over the ridge and below the eaves.
    for (const StandingTriangle& gable : m_gables) {
        const int axis = gable.from.x != gable.to.x ? 0 : gable.from.y != gable.to.y ? 1 : 2;
        const float a = Along(gable.from, axis), b = Along(gable.to, axis);
        std::vector<float> stops = {a};
        for (float cut : cuts[axis])
            if (std::min(a, b) < cut && cut < std::max(a, b))
                stops.push_back(cut);
        if (b < a)
            std::reverse(stops.begin() + 1, stops.end());
        stops.push_back(b);
        const D3DXVECTOR3& in = gable.inwards;
        const Outline outline = Grown(gable);
        // The first and last stretches reach up to the moved edges above the base's ends; every face
        // begins with its stretch of the base, along which its picture is laid as the wall's below.
        for (size_t i = 0; i + 1 < stops.size(); ++i) {
            D3DXVECTOR3 p = gable.from, q = gable.from;
            Along(p, axis) = stops[i];
            Along(q, axis) = stops[i + 1];
            const bool first = i == 0, last = i + 2 == stops.size();
            std::vector<D3DXVECTOR3> outer = {p, q}, inner = {q + in, p + in};
            if (last)
                outer.push_back(outline.aboveTo);
            outer.push_back(outline.apex);
            if (first) {
                outer.push_back(outline.aboveFrom);
                inner.push_back(outline.aboveFrom + in);
            }
            inner.push_back(outline.apex + in);
            if (last)
                inner.push_back(outline.aboveTo + in);
            Face(outer, *gable.surface);
            Face(inner, *gable.surface);
            // Where a wall below goes on in front of a face (the inner face's ends, on the walls that
            // run across the gable's ends), the face reaches down into it.
            D3DXVECTOR3 inwards;
            D3DXVec3Normalize(&inwards, &in);
            for (const std::vector<D3DXVECTOR3>* face : {&outer, &inner}) {
                const D3DXVECTOR3 front = face == &inner ? inwards : -inwards;
                D3DXVECTOR3 below = ((*face)[0] + (*face)[1]) * 0.5f + kOutside * front;
                below.z -= kOutside;
                if (inside(below))
                    Reach(*face, 0, D3DXVECTOR3(0, 0, -kOverlap), *gable.surface);
            }
        }
        D3DXVECTOR3 across, upTo, upFrom;
        D3DXVec3Normalize(&across, &in);
        across *= kOverlap;
        const D3DXVECTOR3 toRise = gable.apex - gable.to, fromRise = gable.apex - gable.from;
        D3DXVec3Normalize(&upTo, &toRise);
        D3DXVec3Normalize(&upFrom, &fromRise);
        upTo *= kOverlap;
        upFrom *= kOverlap;
        Face({gable.to - across - upTo, gable.to + in + across - upTo, gable.apex + in + across + upTo,
              gable.apex - across + upTo},
             *gable.surface);
        Face({gable.apex - across + upFrom, gable.apex + in + across + upFrom, gable.from + in + across - upFrom,
              gable.from - across - upFrom},
             *gable.surface);
    }
    m_gables.clear();
    m_boxes.clear();
}

Model_* ModelBuilder::Build()
{
    AddBoxSides();
    ModelConstructor_ constructor;
    std::vector<std::pair<const Material_*, int32_t>> categories;
    for (const Pending& face : m_faces) {
        constructor.SetMaterial(face.material);
        constructor.AddPolygon(face.corners.data(), uint32_t(face.corners.size()), face.texCoords.data());
        if (face.category)
            categories.emplace_back(face.material, face.category);
    }
    Model_* model = nullptr;
    if (constructor.CreateModel(&model, false, true) != S_OK || !model)
        throw std::runtime_error("cannot build a model");

    // Mirror surfaces are told by their category.
    if (!categories.empty()) {
        tolmVector<PartSettings> settings;
        ModelGetPartSettings(model, &settings);
        for (UINT i = 0; i < settings.Size(); ++i) {
            Material_* material = nullptr;
            ModelGetPartMaterial(model, i, &material);
            for (const auto& [owner, category] : categories)
                if (owner == material)
                    settings.Element(i)->category = category;
            if (material)
                ReleaseMaterial(&material);
        }
        if (ModelSetPartSettings(model, &settings) != S_OK)
            throw std::runtime_error("cannot set the part categories");
    }
    return model;
}

}  // namespace samples
