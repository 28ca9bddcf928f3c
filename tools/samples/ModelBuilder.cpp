#include "tools/samples/ModelBuilder.h"

#include "engine/core/MaterialFunctions.h"
#include "engine/import/ModelConstructor_.h"
#include "engine/render/MaterialDesc.h"
#include "engine/render/Material_.h"
#include "engine/render/ModelInterface.h"
#include "engine/render/Model_.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

namespace samples {

namespace {

const D3DXVECTOR3 kAxes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

float& Along(D3DXVECTOR3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }
float Along(const D3DXVECTOR3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

D3DXVECTOR3 Unit(const D3DXVECTOR3& v)
{
    D3DXVECTOR3 unit;
    D3DXVec3Normalize(&unit, &v);
    return unit;
}

D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    D3DXVECTOR3 c;
    D3DXVec3Cross(&c, &a, &b);
    return c;
}

float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return D3DXVec3Dot(&a, &b); }

// The unit normal of a convex polygon whose corners run counter-clockwise seen from its front.
D3DXVECTOR3 NormalOf(const std::vector<D3DXVECTOR3>& corners)
{
    D3DXVECTOR3 sum(0, 0, 0);
    for (size_t k = 1; k + 1 < corners.size(); ++k)
        sum += Cross(corners[k] - corners[0], corners[k + 1] - corners[0]);
    return Unit(sum);
}

// A box side: the axis it faces along, its direction and its corners (bit 0: x at the maximum, bit
// 1: y, bit 2: z) counter-clockwise from outside, the picture laid along the first edge.
struct Side {
    int axis;
    float direction;
    int corners[4];
};
constexpr Side kSides[6] = {{1, -1, {0, 1, 5, 4}}, {0, 1, {1, 3, 7, 5}}, {1, 1, {3, 2, 6, 7}},
                            {0, -1, {2, 0, 4, 6}}, {2, 1, {4, 5, 7, 6}}, {2, -1, {0, 2, 3, 1}}};

// The corners of a box side between low and high (equal along the side's axis), in the side's order.
std::vector<D3DXVECTOR3> SideCorners(const Side& side, const D3DXVECTOR3& low, const D3DXVECTOR3& high)
{
    std::vector<D3DXVECTOR3> corners;
    for (int corner : side.corners)
        corners.emplace_back(corner & 1 ? high.x : low.x, corner & 2 ? high.y : low.y, corner & 4 ? high.z : low.z);
    return corners;
}

// How a box side's piece meets what lies beyond one of its edges.
enum class Joint : uint8_t {
    kNone,    // the face goes on in its plane and look, or nothing meets it
    kUnder,   // the solid goes on in front of the face: the face reaches on under the other
    kBehind,  // the solid ends at the edge: a strip stands behind the face along it
    kSeam,    // the plane goes on in another look: a strip stands behind the seam
};

// A piece of a box side between two cut lines along each of the side's two axes, and how each of
// its edges meets what lies beyond (low u, high u, low v, high v).
struct Cell {
    Joint joints[4];
};

// The visible pieces of the box sides in one plane facing one way, of one look.
struct SideGroup {
    int side;  // index into kSides
    float plane;
    const Surface* surface;
    std::map<std::pair<size_t, size_t>, Cell> cells;  // by the indices of their low cut lines along u and v
};

// The polygon with the corners of `others` that lie on its edges, between their ends, taken in.
std::vector<D3DXVECTOR3> WithCornersOnEdges(const std::vector<D3DXVECTOR3>& polygon,
                                            const std::vector<D3DXVECTOR3>& others)
{
    constexpr float kOnEdge = 1e-5f;
    std::vector<D3DXVECTOR3> result;
    for (size_t k = 0; k < polygon.size(); ++k) {
        const D3DXVECTOR3 &a = polygon[k], &b = polygon[(k + 1) % polygon.size()];
        result.push_back(a);
        const D3DXVECTOR3 edge = b - a;
        const float length = D3DXVec3Length(&edge);
        if (!(length > kOnEdge))
            continue;
        const D3DXVECTOR3 along = edge / length;
        std::vector<std::pair<float, D3DXVECTOR3>> between;
        for (const D3DXVECTOR3& p : others) {
            const D3DXVECTOR3 offset = p - a;
            const float t = Dot(offset, along);
            if (!(t > kOnEdge && t < length - kOnEdge))
                continue;
            const D3DXVECTOR3 across = offset - t * along;
            if (D3DXVec3Length(&across) < kOnEdge)
                between.emplace_back(t, p);
        }
        std::sort(between.begin(), between.end(),
                  [](const auto& x, const auto& y) { return x.first < y.first; });
        for (size_t i = 0; i < between.size(); ++i)
            if (i == 0 || between[i].first - between[i - 1].first > kOnEdge)
                result.push_back(between[i].second);
    }
    return result;
}

// Triangles of a convex polygon whose corners may include points on its edges: ears are cut where
// the outline turns and not along a straight stretch of it, so that no triangle is degenerate and
// every stretch between two corners is the edge of one triangle.
std::vector<std::array<D3DXVECTOR3, 3>> Triangles(std::vector<D3DXVECTOR3> polygon, const D3DXVECTOR3& normal)
{
    std::vector<std::array<D3DXVECTOR3, 3>> triangles;
    while (polygon.size() >= 3) {
        const size_t n = polygon.size();
        size_t ear = n;
        float best = 0.0f;
        for (size_t k = 0; k < n; ++k) {
            const D3DXVECTOR3 &a = polygon[(k + n - 1) % n], &b = polygon[k], &c = polygon[(k + 1) % n];
            const float area = Dot(Cross(b - a, c - a), normal);
            const D3DXVECTOR3 ab = b - a, bc = c - b;
            // Twice the triangle's area over its longest side squared: how far the corner turns.
            const float turn = area / std::max(D3DXVec3LengthSq(&ab), D3DXVec3LengthSq(&bc));
            if (!(turn > best + 1e-6f))
                continue;
            // The cut must not run along a stretch of the outline: no other corner lies on it.
            const D3DXVECTOR3 cut = c - a;
            const float length = D3DXVec3Length(&cut);
            bool along = false;
            for (size_t m = 0; m < n && !along; ++m) {
                if (m == k || m == (k + n - 1) % n || m == (k + 1) % n)
                    continue;
                const D3DXVECTOR3 offset = polygon[m] - a;
                const float t = Dot(offset, cut) / (length * length);
                const D3DXVECTOR3 aside = offset - t * cut;
                along = t > 0.0f && t < 1.0f && D3DXVec3Length(&aside) < 1e-5f;
            }
            if (!along) {
                best = turn;
                ear = k;
            }
        }
        if (ear == n)
            break;  // what is left lies on a line
        triangles.push_back({polygon[(ear + n - 1) % n], polygon[ear], polygon[(ear + 1) % n]});
        polygon.erase(polygon.begin() + std::ptrdiff_t(ear));
    }
    return triangles;
}

}  // namespace

ModelBuilder::~ModelBuilder()
{
    for (Plane& plane : m_planes)
        ReleaseMaterial(&plane.material);
}

Material_* ModelBuilder::MakeMaterial(const Surface& surface)
{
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
    return material;
}

ModelBuilder::Plane& ModelBuilder::PlaneOf(const Surface& surface, const D3DXVECTOR3& normal, float distance,
                                           const D3DXVECTOR3& across, bool hidden)
{
    // The strips behind the faces of one look share one material, whatever plane they lie in: a hidden
    // plane has no normal.
    constexpr float kSame = 0.001f;
    for (Plane& plane : m_planes) {
        const D3DXVECTOR3 difference = plane.normal - normal;
        if (plane.surface == &surface && (hidden ? plane.category == kHiddenCategory
                                                 : plane.category != kHiddenCategory &&
                                                       D3DXVec3Length(&difference) < kSame &&
                                                       std::fabs(plane.distance - distance) < kSame))
            return plane;
    }
    Material_* material = MakeMaterial(surface);
    const int32_t category = hidden ? kHiddenCategory : surface.mirror ? kMirrorCategory : 0;
    m_planes.push_back({&surface, hidden ? D3DXVECTOR3(0, 0, 0) : normal, distance, across, material, category});
    return m_planes.back();
}

void ModelBuilder::Add(const std::vector<D3DXVECTOR3>& corners, const Surface& surface, bool hidden)
{
    if (corners.size() < 3 || (hidden && !m_closesJoints))
        return;
    const D3DXVECTOR3 normal = NormalOf(corners);
    const Plane& plane = PlaneOf(surface, normal, -Dot(normal, corners[0]), Unit(corners[1] - corners[0]), hidden);
    m_faces.push_back({corners, size_t(&plane - m_planes.data()), normal});
}

void ModelBuilder::Face(const std::vector<D3DXVECTOR3>& corners, const Surface& surface)
{
    Add(corners, surface, false);
}

void ModelBuilder::Bevel(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& normalA,
                         const D3DXVECTOR3& intoA, float reachA, const D3DXVECTOR3& normalB, const D3DXVECTOR3& intoB,
                         float reachB, const Surface& surface)
{
    const D3DXVECTOR3 onA = -kSeamDepth * normalA + reachA * intoA, onB = -kSeamDepth * normalB + reachB * intoB;
    std::vector<D3DXVECTOR3> strip = {a + onA, b + onA, b + onB, a + onB};
    if (Dot(NormalOf(strip), normalA + normalB) < 0.0f)
        std::reverse(strip.begin(), strip.end());
    Add(strip, surface, true);
}

void ModelBuilder::Corner(const std::vector<D3DXVECTOR3>& faceA, const std::vector<D3DXVECTOR3>& faceB, float reach,
                          const Surface& surface)
{
    // The edge of the first face that lies in the second face's plane.
    const D3DXVECTOR3 normalA = NormalOf(faceA), normalB = NormalOf(faceB);
    const float distanceB = -Dot(normalB, faceB[0]);
    size_t edge = faceA.size();
    for (size_t k = 0; k < faceA.size() && edge == faceA.size(); ++k)
        if (std::fabs(Dot(normalB, faceA[k]) + distanceB) < 1e-4f &&
            std::fabs(Dot(normalB, faceA[(k + 1) % faceA.size()]) + distanceB) < 1e-4f)
            edge = k;
    if (edge == faceA.size())
        throw std::runtime_error("two faces that meet at no edge");
    const D3DXVECTOR3 &a = faceA[edge], &b = faceA[(edge + 1) % faceA.size()];
    const D3DXVECTOR3 along = Unit(b - a);
    // From the edge into a face, within its plane: towards the middle of its corners.
    auto into = [&](const std::vector<D3DXVECTOR3>& face) {
        D3DXVECTOR3 middle(0, 0, 0);
        for (const D3DXVECTOR3& p : face)
            middle += p / float(face.size());
        const D3DXVECTOR3 offset = middle - a;
        return Unit(offset - Dot(offset, along) * along);
    };
    Bevel(a, b, normalA, into(faceA), reach, normalB, into(faceB), reach, surface);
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
    D3DXVECTOR3 outwards = Cross(base, rise);
    if (!(thickness > 0.0f) || D3DXVec3Length(&outwards) == 0.0f)
        throw std::runtime_error("a gable without volume");
    outwards = Unit(outwards);
    // The apex above the base, between its ends, so that the sloping edges lean towards each other.
    const float along = Dot(rise, base) / D3DXVec3LengthSq(&base);
    if (!(0.0f < along && along < 1.0f))
        throw std::runtime_error("a gable's apex must stand above its base");
    m_gables.push_back({from, to, apex, -thickness * outwards, &surface});
}

// Behind the outer face and before the inner one, and within the triangle's edges.
bool ModelBuilder::Within(const StandingTriangle& gable, const D3DXVECTOR3& p)
{
    const D3DXVECTOR3 inwards = Unit(gable.inwards);
    const D3DXVECTOR3 offset = p - gable.from;
    const float depth = Dot(offset, inwards);
    if (!(0.0f < depth && depth < D3DXVec3Length(&gable.inwards)))
        return false;
    const D3DXVECTOR3 onFace = p - depth * inwards;
    const D3DXVECTOR3* corners[3] = {&gable.from, &gable.to, &gable.apex};
    for (int i = 0; i < 3; ++i) {
        const D3DXVECTOR3 edge = *corners[(i + 1) % 3] - *corners[i], toPoint = onFace - *corners[i];
        if (Dot(Cross(edge, toPoint), inwards) >= 0.0f)  // on or outside the edge: counter-clockwise from outside
            return false;
    }
    return true;
}

const Surface* ModelBuilder::SolidAt(const D3DXVECTOR3& p) const
{
    for (const SolidBox& box : m_boxes)
        if (box.min.x < p.x && p.x < box.max.x && box.min.y < p.y && p.y < box.max.y && box.min.z < p.z &&
            p.z < box.max.z)
            return box.surface;
    for (const StandingTriangle& gable : m_gables)
        if (Within(gable, p))
            return gable.surface;
    return nullptr;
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
    constexpr float kOutside = 1e-4f;  // how far outside a side its cells are probed

    // The visible pieces of the sides, by plane and look, and how each edge of a piece meets what
    // lies beyond it: a probe just beyond the edge in front of the side's plane tells whether the
    // solid goes on in front (the piece reaches under the other face), one just behind the plane
    // whether the solid goes on in the plane (in the piece's look: the face goes on; in another: a
    // seam) or ends at the edge.
    std::vector<SideGroup> groups;
    for (const SolidBox& box : m_boxes) {
        for (int s = 0; s < 6; ++s) {
            const Side& side = kSides[s];
            if (side.axis == 2 && side.direction < 0 && !box.bottom)
                continue;
            const int u = side.axis == 0 ? 1 : 0, v = side.axis == 2 ? 1 : 2;
            const float plane = Along(side.direction > 0 ? box.max : box.min, side.axis);
            auto group = std::find_if(groups.begin(), groups.end(), [&](const SideGroup& g) {
                return g.side == s && g.plane == plane && g.surface == box.surface;
            });
            if (group == groups.end())
                group = groups.insert(groups.end(), SideGroup{s, plane, box.surface, {}});
            const size_t uFrom = size_t(std::lower_bound(cuts[u].begin(), cuts[u].end(), Along(box.min, u)) - cuts[u].begin());
            const size_t uTo = size_t(std::lower_bound(cuts[u].begin(), cuts[u].end(), Along(box.max, u)) - cuts[u].begin());
            const size_t vFrom = size_t(std::lower_bound(cuts[v].begin(), cuts[v].end(), Along(box.min, v)) - cuts[v].begin());
            const size_t vTo = size_t(std::lower_bound(cuts[v].begin(), cuts[v].end(), Along(box.max, v)) - cuts[v].begin());
            for (size_t i = uFrom; i < uTo; ++i) {
                for (size_t j = vFrom; j < vTo; ++j) {
                    D3DXVECTOR3 low = box.min, high = box.max;
                    Along(low, u) = cuts[u][i];
                    Along(high, u) = cuts[u][i + 1];
                    Along(low, v) = cuts[v][j];
                    Along(high, v) = cuts[v][j + 1];
                    D3DXVECTOR3 probe = (low + high) * 0.5f;
                    Along(probe, side.axis) = plane + side.direction * kOutside;
                    if (SolidAt(probe))
                        continue;  // another box lies against it
                    Cell cell;
                    for (int k = 0; k < 4; ++k) {
                        const int axis = k < 2 ? u : v;
                        const float sign = k % 2 ? 1.0f : -1.0f;
                        D3DXVECTOR3 edge = (low + high) * 0.5f;
                        Along(edge, axis) = Along(k % 2 ? high : low, axis) + sign * kOutside;
                        D3DXVECTOR3 before = edge, behind = edge;
                        Along(before, side.axis) = plane + side.direction * kOutside;
                        Along(behind, side.axis) = plane - side.direction * kOutside;
                        const Surface* next = SolidAt(behind);
                        cell.joints[k] = SolidAt(before)          ? Joint::kUnder
                                         : !next                  ? Joint::kBehind
                                         : next == box.surface    ? Joint::kNone
                                                                  : Joint::kSeam;
                    }
                    group->cells[{i, j}] = cell;
                }
            }
        }
    }

    for (const SideGroup& group : groups) {
        const Side& side = kSides[group.side];
        const int u = side.axis == 0 ? 1 : 0, v = side.axis == 2 ? 1 : 2;
        const std::vector<float>&us = cuts[u], &vs = cuts[v];
        // A rectangle of the side's plane between the u and v values, in the side's corner order,
        // moved along the side's axis by `shift`.
        auto rectangle = [&](float u0, float u1, float v0, float v1, float shift) {
            D3DXVECTOR3 low(0, 0, 0), high(0, 0, 0);
            Along(low, side.axis) = Along(high, side.axis) = group.plane + shift;
            Along(low, u) = u0;
            Along(high, u) = u1;
            Along(low, v) = v0;
            Along(high, v) = v1;
            return SideCorners(side, low, high);
        };

        // The pieces joined into rectangles: each as far along u as the pieces go on, then as far
        // along v as the whole row goes on.
        std::set<std::pair<size_t, size_t>> taken;
        std::set<std::pair<std::pair<size_t, size_t>, int>> reached;  // edges a rectangle reaches over
        std::vector<std::pair<size_t, size_t>> order;
        for (const auto& entry : group.cells)
            order.push_back(entry.first);
        std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
            return a.second != b.second ? a.second < b.second : a.first < b.first;
        });
        auto free = [&](size_t i, size_t j) { return group.cells.count({i, j}) && !taken.count({i, j}); };
        for (const auto& [i, j] : order) {
            if (!free(i, j))
                continue;
            size_t i1 = i + 1;
            while (free(i1, j))
                ++i1;
            size_t j1 = j + 1;
            for (;; ++j1) {
                bool row = true;
                for (size_t k = i; k < i1 && row; ++k)
                    row = free(k, j1);
                if (!row)
                    break;
            }
            for (size_t a = i; a < i1; ++a)
                for (size_t b = j; b < j1; ++b)
                    taken.insert({a, b});
            // An edge along which the solid goes on in front all the way: the rectangle itself
            // reaches on under the other face.
            float grown[4] = {us[i], us[i1], vs[j], vs[j1]};
            for (int k = 0; k < 4; ++k) {
                std::vector<std::pair<size_t, size_t>> along;
                if (k < 2)
                    for (size_t b = j; b < j1; ++b)
                        along.emplace_back(k == 0 ? i : i1 - 1, b);
                else
                    for (size_t a = i; a < i1; ++a)
                        along.emplace_back(a, k == 2 ? j : j1 - 1);
                if (std::all_of(along.begin(), along.end(),
                                [&](const auto& at) { return group.cells.at(at).joints[k] == Joint::kUnder; })) {
                    grown[k] += (k % 2 ? 1.0f : -1.0f) * kOverlap;
                    for (const auto& at : along)
                        reached.insert({at, k});
                }
            }
            Face(rectangle(grown[0], grown[1], grown[2], grown[3], 0.0f), *group.surface);
        }

        // The joints along each edge, in runs of pieces whose edges meet alike along one line.
        const float back = -side.direction * kSeamDepth;
        const D3DXVECTOR3 normal = side.direction * kAxes[side.axis];
        // The solid goes on behind the face at least to the next line where a box begins or ends.
        const std::vector<float>& depths = cuts[side.axis];
        const auto behindPlane = std::lower_bound(depths.begin(), depths.end(), group.plane);
        float depth = kSeamReach;
        if (side.direction > 0 && behindPlane != depths.begin())
            depth = group.plane - *(behindPlane - 1);
        else if (side.direction < 0 && behindPlane + 1 != depths.end())
            depth = *(behindPlane + 1) - group.plane;
        // The runs of edges where the solid ends that this side closes: an outer corner's two faces
        // meet along the same run, and the one whose plane and look have more pieces takes it (of two
        // with as many, the one whose axis comes first), so that the runs around a window or along a
        // wall's outline are the wall's and meet corner to corner.
        struct Run {
            int k;
            float at, from, to;  // the edge's line across the run, and the run's ends along it
            D3DXVECTOR3 outward;  // across the edge, away from the face
            float reach;
        };
        std::vector<Run> behind;
        for (int k = 0; k < 4; ++k) {
            const bool alongU = k < 2;  // the edge lies across u, the run goes along v
            const bool high = k % 2 != 0;
            const int away = alongU ? u : v;
            const float outwards = high ? 1.0f : -1.0f;
            // Whether the face across the corner, turning away along `outwards`, takes the corner.
            const int partnerSide = int(std::find_if(std::begin(kSides), std::end(kSides),
                                                     [&](const Side& other) {
                                                         return other.axis == away && other.direction == outwards;
                                                     }) -
                                        std::begin(kSides));
            // (line, run position) -> joint
            std::map<std::pair<size_t, size_t>, Joint> edges;
            for (const auto& [at, cell] : group.cells) {
                const Joint joint = cell.joints[k];
                if (joint == Joint::kNone || reached.count({at, k}))
                    continue;
                edges[{alongU ? at.first : at.second, alongU ? at.second : at.first}] = joint;
            }
            for (auto it = edges.begin(); it != edges.end();) {
                const size_t line = it->first.first, first = it->first.second;
                const Joint joint = it->second;
                size_t last = first;
                auto next = std::next(it);
                while (next != edges.end() && next->first.first == line && next->first.second == last + 1 &&
                       next->second == joint) {
                    last = next->first.second;
                    ++next;
                }
                it = next;
                // The line of the edge and the extent of the pieces across it.
                const std::vector<float>& across = alongU ? us : vs;
                const std::vector<float>& runs = alongU ? vs : us;
                const float at = high ? across[line + 1] : across[line];
                const float width = across[line + 1] - across[line];
                const float r0 = runs[first], r1 = runs[last + 1];
                auto strip = [&](float from, float to, float shift) {
                    const float lo = std::min(from, to), hi = std::max(from, to);
                    return alongU ? rectangle(lo, hi, r0, r1, shift) : rectangle(r0, r1, lo, hi, shift);
                };
                switch (joint) {
                case Joint::kUnder:
                    Add(strip(at, at + outwards * kOverlap, 0.0f), *group.surface, false);
                    break;
                case Joint::kBehind: {
                    const auto partner = std::find_if(groups.begin(), groups.end(), [&](const SideGroup& g) {
                        return g.side == partnerSide && g.plane == at && g.surface == group.surface;
                    });
                    const size_t mine = group.cells.size(), theirs = partner == groups.end() ? 0 : partner->cells.size();
                    // Along a floor the model stands on, a joint shows that floor.
                    const bool standing = m_standsOn && away == 2 && !high && at == *m_standsOn;
                    if (!standing && (mine > theirs || (mine == theirs && side.axis < away)))
                        behind.push_back({k, at, r0, r1, outwards * kAxes[away],
                                          std::min({kSeamReach, width, depth})});
                    break;
                }
                case Joint::kSeam:
                    // From the piece on the seam's lower side, across the seam into the other look.
                    if (high) {
                        const float beyond = line + 2 < across.size() ? across[line + 2] - at : width;
                        Add(strip(at - std::min(kSeamReach, width), at + std::min(kSeamReach, beyond), back),
                            *group.surface, true);
                    }
                    break;
                case Joint::kNone: break;
                }
            }
        }
        // A strip across each corner within the solid, from kSeamDepth behind the face and a reach
        // into it to as far behind and into the face turning away; where two runs meet at a corner of
        // the face's outline, both end on the same line across the corner.
        for (const Run& run : behind) {
            const bool alongU = run.k < 2;
            const int runAxis = alongU ? v : u;
            D3DXVECTOR3 ends[2][2];  // at the run's start and end: behind this face, behind the other
            for (int e = 0; e < 2; ++e) {
                const float end = e ? run.to : run.from;
                D3DXVECTOR3 point(0, 0, 0);
                Along(point, side.axis) = group.plane;
                Along(point, alongU ? u : v) = run.at;
                Along(point, runAxis) = end;
                D3DXVECTOR3 outward = run.outward;
                float reach = run.reach;
                for (const Run& other : behind)
                    if ((other.k < 2) != alongU && other.at == end && (other.from == run.at || other.to == run.at)) {
                        outward += other.outward;
                        reach = std::min(reach, other.reach);
                    }
                ends[e][0] = point - kSeamDepth * normal - reach * outward;
                ends[e][1] = point - reach * normal - kSeamDepth * outward;
            }
            std::vector<D3DXVECTOR3> corners = {ends[0][0], ends[1][0], ends[1][1], ends[0][1]};
            if (Dot(NormalOf(corners), normal + run.outward) < 0.0f)
                std::reverse(corners.begin(), corners.end());
            Add(corners, *group.surface, true);
        }
    }
    AddGables(cuts);
    m_gables.clear();
    m_boxes.clear();
}

void ModelBuilder::AddGables(const std::vector<float> (&cuts)[3])
{
    // Each gable's outer and inner faces, with a corner on the base wherever a box begins or ends
    // (the box sides below have one there), and its sloping sides between them. The faces lie in four
    // planes, four parts, whose corners a project file rounds each within its part's range: a strip
    // stands within the gable along every edge where two of them meet, and the inner face reaches
    // down into the walls that run across the gable's ends.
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
        std::vector<D3DXVECTOR3> base;
        for (float stop : stops) {
            D3DXVECTOR3 p = gable.from;
            Along(p, axis) = stop;
            base.push_back(p);
        }
        // The outer face from its base to the apex, the inner face the other way round; both begin
        // with the base, along which their pictures run as the walls' below.
        std::vector<D3DXVECTOR3> outer = base, inner;
        outer.push_back(gable.apex);
        for (auto p = base.rbegin(); p != base.rend(); ++p)
            inner.push_back(*p + in);
        inner.push_back(gable.apex + in);
        Face(outer, *gable.surface);
        Face(inner, *gable.surface);
        // Where a wall below goes on in front of the inner face (its ends, on the walls that run
        // across the gable's ends), the face reaches down into it.
        const D3DXVECTOR3 front = Unit(in);
        for (size_t k = 0; k + 1 < base.size(); ++k) {
            // The inner face runs along the base from its end to its start.
            const D3DXVECTOR3 p = base[k + 1] + in, q = base[k] + in;
            D3DXVECTOR3 below = (p + q) * 0.5f + 1e-4f * front;
            below.z -= 1e-4f;
            if (SolidAt(below))
                Face({p - D3DXVECTOR3(0, 0, kOverlap), q - D3DXVECTOR3(0, 0, kOverlap), q, p}, *gable.surface);
        }
        // The sloping sides, each from the outer face's edge to the inner's, and a strip within the
        // gable along each of their edges with the outer and inner faces and along the ridge (at the
        // eaves the walls' faces below turn the corner).
        const float reach = std::min(kSeamReach, D3DXVec3Length(&in) / 2);
        const std::vector<D3DXVECTOR3> sides[2] = {{gable.to, gable.to + in, gable.apex + in, gable.apex},
                                                   {gable.apex, gable.apex + in, gable.from + in, gable.from}};
        Face(sides[0], *gable.surface);
        Face(sides[1], *gable.surface);
        for (const std::vector<D3DXVECTOR3>* face : {&outer, &inner})
            for (const std::vector<D3DXVECTOR3>& side : sides)
                Corner(*face, side, reach, *gable.surface);
        Corner(sides[0], sides[1], reach, *gable.surface);
    }
}

Model_* ModelBuilder::Build()
{
    AddBoxSides();
    // The corners of each part's faces, so that every face takes those on its edges (the strips
    // behind the faces overlap where they meet).
    std::vector<std::vector<D3DXVECTOR3>> corners(m_planes.size());
    for (const Pending& face : m_faces)
        if (m_planes[face.plane].category != kHiddenCategory)
            corners[face.plane].insert(corners[face.plane].end(), face.corners.begin(), face.corners.end());
    ModelConstructor_ constructor;
    for (const Pending& face : m_faces) {
        const Plane& plane = m_planes[face.plane];
        const Surface& surface = *plane.surface;
        // Pictures are anchored in the world, so that they run on across the faces of one plane; v
        // grows downwards in a picture.
        const D3DXVECTOR3 across = plane.category == kHiddenCategory ? Unit(face.corners[1] - face.corners[0])
                                                                      : plane.across;
        const D3DXVECTOR3 up = Cross(face.normal, across);
        constructor.SetMaterial(plane.material);
        for (const auto& triangle : Triangles(WithCornersOnEdges(face.corners, corners[face.plane]), face.normal)) {
            D3DXVECTOR2 texCoords[3];
            for (int c = 0; c < 3; ++c)
                texCoords[c] = {Dot(triangle[size_t(c)], across) / surface.repeat,
                                -Dot(triangle[size_t(c)], up) / surface.repeat};
            constructor.AddPolygon(triangle.data(), 3, texCoords);
        }
    }
    Model_* model = nullptr;
    if (constructor.CreateModel(&model, false, true) != S_OK || !model)
        throw std::runtime_error("cannot build a model");

    // Mirror surfaces and the strips behind the faces are told by their category.
    tolmVector<PartSettings> settings;
    ModelGetPartSettings(model, &settings);
    bool categories = false;
    for (UINT i = 0; i < settings.Size(); ++i) {
        Material_* material = nullptr;
        ModelGetPartMaterial(model, i, &material);
        for (const Plane& plane : m_planes)
            if (plane.material == material && plane.category) {
                settings.Element(i)->category = plane.category;
                categories = true;
            }
        if (material)
            ReleaseMaterial(&material);
    }
    if (categories && ModelSetPartSettings(model, &settings) != S_OK)
        throw std::runtime_error("cannot set the part categories");
    return model;
}

}  // namespace samples
