/*
 * Collects polygons, triangle lists and quad lists as loose triangle corners, then welds them and
 * builds one model with a part per material. Three entries of m_corners go with one entry of
 * m_faces, so corner c belongs to face c / 3, and the sort, the weld and the part split all rest
 * on that. A face takes the material that is current when it is added, so SetMaterial has to come
 * before the faces it is meant for. CreateModel uses up the collected faces whether the build
 * succeeds or fails, while the current material stays set.
 */
#include "engine/import/ModelConstructor_.h"

#include "engine/core/MaterialFunctions.h"
#include "engine/render/Material_.h"
#include "engine/render/Model_.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <numeric>

namespace {

constexpr float kDegenerateNormal = 0.000001f;
// Cosine of about 0.81 degrees, the widest angle at which two unit normals still count as the same
// direction.
constexpr float kPlanarDot = 0.9999f;
constexpr uint32_t kNotMade = UINT32_MAX;

// -1, 0 or 1: a below, equal to (within the tolerance) or above b.
int CompareComponent(float a, float b)
{
    // A NaN fails both tests and therefore compares equal to everything.
    if (a < b - ModelConstructor_::kWeldTolerance)
        return -1;
    if (a > b + ModelConstructor_::kWeldTolerance)
        return 1;
    return 0;
}

// The first component that differs beyond the tolerance decides, in the order x, y, z, u, v.
int CompareCorners(const ModelConstructor_::Vertex& a, const ModelConstructor_::Vertex& b)
{
    for (int c : {CompareComponent(a.x, b.x), CompareComponent(a.y, b.y), CompareComponent(a.z, b.z),
                  CompareComponent(a.u, b.u), CompareComponent(a.v, b.v)}) {
        if (c != 0)
            return c;
    }
    return 0;
}

D3DXVECTOR3 Position(const ModelConstructor_::Vertex& v)
{
    return D3DXVECTOR3(v.x, v.y, v.z);
}

}  // namespace

ModelConstructor_::ModelConstructor_() : m_material(nullptr), m_longestEdge(0, 0, 0), m_longestEdgeSq(0.0f) {}

ModelConstructor_::~ModelConstructor_()
{
    // Clear lets go of the references held by faces and parts; the one held by m_material is
    // separate and follows.
    Clear();
    if (m_material)
        ReleaseMaterial(&m_material);
}

void ModelConstructor_::SetMaterial(Material_* material)
{
    // The new reference is taken before the old one is dropped, so setting the material already
    // held cannot bring its count to zero in between.
    if (material)
        MaterialAddRef(material);
    if (m_material)
        ReleaseMaterial(&m_material);
    m_material = material;
}

ModelConstructor_::Vertex ModelConstructor_::MakeVertex(const D3DXVECTOR3& position, const D3DXVECTOR2* texCoord) const
{
    Vertex v{position.x, position.y, position.z, 0.0f, 0.0f};
    if (texCoord) {
        v.u = texCoord->x;
        v.v = texCoord->y;
    } else {
        // The texture repeats every unit of the x-y plane.
        v.u = position.x;
        // v runs against y: y = 0.25 gives v = 0.75.
        v.v = 1.0f - position.y;
    }
    return v;
}

void ModelConstructor_::TrackLongestEdge(const Vertex& a, const Vertex& b)
{
    const D3DXVECTOR3 edge = Position(b) - Position(a);
    const float lengthSq = D3DXVec3LengthSq(&edge);
    // Starting from zero with a strict comparison, a zero-length edge is never recorded and the
    // first of several equally long edges is kept.
    if (lengthSq > m_longestEdgeSq) {
        m_longestEdge = edge;
        m_longestEdgeSq = lengthSq;
    }
}

// Goes with exactly three pushed corners. A null material is stored too, because skipping it would
// shift the face number of every later corner.
void ModelConstructor_::AddFace()
{
    // Counted once the list holds it: a list that cannot grow keeps no reference.
    m_faces.push_back(m_material);
    if (m_material)
        MaterialAddRef(m_material);
}

// Cuts the polygon into a fan around its first position: five positions give (0,1,2), (0,2,3) and
// (0,3,4). Fewer than three positions add nothing and still succeed.
HRESULT ModelConstructor_::AddPolygon(const D3DXVECTOR3* positions, uint32_t count, const D3DXVECTOR2* texCoords)
{
    if (!positions)
        return E_FAIL;
    if (count < 3)
        return S_OK;
    const Vertex c0 = MakeVertex(positions[0], texCoords ? &texCoords[0] : nullptr);
    Vertex previous = MakeVertex(positions[1], texCoords ? &texCoords[1] : nullptr);
    TrackLongestEdge(c0, previous);
    for (uint32_t k = 2; k < count; ++k) {
        const Vertex ck = MakeVertex(positions[k], texCoords ? &texCoords[k] : nullptr);
        m_corners.push_back(c0);
        m_corners.push_back(previous);
        m_corners.push_back(ck);
        TrackLongestEdge(previous, ck);
        AddFace();
        previous = ck;
    }
    return S_OK;
}

HRESULT ModelConstructor_::AddIndexed(const D3DXVECTOR3* positions, const uint32_t* indices, uint32_t count,
                                      const D3DXVECTOR2* texCoords, uint32_t cornersPerFace)
{
    if (!positions || !indices)
        return E_INVALIDARG;
    if (count == 0)
        return S_OK;
    // Widened before multiplying, since a large count times 4 could wrap in 32 bits.
    const uint64_t indexCount = uint64_t(count) * cornersPerFace;
    const auto range = std::minmax_element(indices, indices + indexCount);
    const uint32_t smallest = *range.first;
    // The table below has one slot per index in the range used, so this limit bounds its size.
    // Indices 1000 to 1009 need 10 slots, however large the values themselves are.
    if (*range.second - smallest > kMaxIndexRange)
        return E_FAIL;

    // Each source index is made once; later uses copy the corner made first.
    std::vector<uint32_t> made(size_t(*range.second - smallest) + 1, kNotMade);
    auto corner = [&](uint32_t index) {
        uint32_t& slot = made[index - smallest];
        if (slot == kNotMade) {
            slot = static_cast<uint32_t>(m_corners.size());
            m_corners.push_back(MakeVertex(positions[index], texCoords ? &texCoords[index] : nullptr));
        } else {
            m_corners.push_back(Vertex(m_corners[slot]));
        }
        // Returned by value, because the next push may move the list's storage.
        return m_corners.back();
    };
    for (uint32_t f = 0; f < count; ++f) {
        const uint32_t* face = indices + size_t(f) * cornersPerFace;
        const Vertex c0 = corner(face[0]);
        const Vertex c1 = corner(face[1]);
        const Vertex c2 = corner(face[2]);
        TrackLongestEdge(c0, c1);
        TrackLongestEdge(c1, c2);
        if (cornersPerFace == 3) {
            TrackLongestEdge(c2, c0);
            AddFace();
            continue;
        }
        AddFace();
        // corner() pushes c3 itself, so the second triangle is stored as (c3, c0, c2). That is
        // (c0, c2, c3) rotated, with the same winding. Only the four sides are measured, not the
        // diagonal c0-c2.
        const Vertex c3 = corner(face[3]);
        m_corners.push_back(c0);
        m_corners.push_back(c2);
        TrackLongestEdge(c2, c3);
        TrackLongestEdge(c3, c0);
        AddFace();
    }
    return S_OK;
}

HRESULT ModelConstructor_::AddTriangles(const D3DXVECTOR3* positions, const uint32_t* indices, uint32_t count,
                                        const D3DXVECTOR2* texCoords)
{
    return AddIndexed(positions, indices, count, texCoords, 3);
}

HRESULT ModelConstructor_::AddQuads(const D3DXVECTOR3* positions, const uint32_t* indices, uint32_t count,
                                    const D3DXVECTOR2* texCoords)
{
    return AddIndexed(positions, indices, count, texCoords, 4);
}

// std::less gives unrelated pointers a consistent order, which the plain operator does not
// promise. Material comes first so that each material's corners form one run.
bool ModelConstructor_::Less(uint32_t a, uint32_t b) const
{
    const Material_* ma = m_faces[a / 3];
    const Material_* mb = m_faces[b / 3];
    if (ma != mb)
        return std::less<const Material_*>()(ma, mb);
    return CompareCorners(m_corners[a], m_corners[b]) < 0;
}

// Corners with different materials never match, so no welded vertex is shared between parts.
bool ModelConstructor_::Same(uint32_t a, uint32_t b) const
{
    return m_faces[a / 3] == m_faces[b / 3] && CompareCorners(m_corners[a], m_corners[b]) == 0;
}

// Fills the plane fields only when the normals of all non-degenerate faces agree with the first
// one found. Otherwise it returns before writing anything, and the fields keep the zeros
// CreateModel gave them.
void ModelConstructor_::SetPlanes(ModelPart& part, const std::vector<uint32_t>& indices) const
{
    bool haveReference = false;
    D3DXVECTOR3 reference(0, 0, 0), origin(0, 0, 0);
    const size_t first = size_t(part.firstFace) * 3;
    for (size_t f = 0; f < size_t(part.faceCount); ++f) {
        const D3DXVECTOR3 p0 = Position(m_vertices[indices[first + 3 * f]]);
        const D3DXVECTOR3 p1 = Position(m_vertices[indices[first + 3 * f + 1]]);
        const D3DXVECTOR3 p2 = Position(m_vertices[indices[first + 3 * f + 2]]);
        const D3DXVECTOR3 e1 = p1 - p0, e2 = p2 - p0;
        D3DXVECTOR3 n;
        D3DXVec3Cross(&n, &e1, &e2);
        const float length = D3DXVec3Length(&n);
        // Skipping slivers also keeps the division below away from zero.
        if (length <= kDegenerateNormal)
            continue;
        n /= length;
        if (!haveReference) {
            haveReference = true;
            reference = n;
            origin = p0;
        } else if (D3DXVec3Dot(&n, &reference) < kPlanarDot) {
            return;
        }
    }
    if (!haveReference)
        return;
    // Plane form n.p + d = 0: normal (0,0,1) through a point at z = 5 gives d = -5.
    const float distance = -D3DXVec3Dot(&reference, &origin);
    std::memcpy(part.preferredDirection, &reference, sizeof part.preferredDirection);
    std::memcpy(part.plane, &reference, 3 * sizeof(float));
    part.plane[3] = distance;
    part.oneSided = 1;
    std::memcpy(part.alternativeDirection, &reference, sizeof part.alternativeDirection);
    std::memcpy(part.settingValue, &distance, sizeof part.settingValue);
    part.lightBufferFlag = 1;
}

HRESULT ModelConstructor_::CreateModel(Model_** model, bool fullOptimize, bool meshBuildOption)
{
    if (!model)
        return E_INVALIDARG;
    *model = nullptr;
    const uint32_t n = static_cast<uint32_t>(m_corners.size());
    if (n < 3) {
        Clear();
        return E_FAIL;
    }

    // Weld: sort by material, then by position and texture coordinate within the tolerance. The
    // comparison is not transitive near the tolerance, so only a merge sort is safe with it.
    std::vector<uint32_t> order(n);
    // Corner numbers are sorted rather than the corners, so c / 3 still finds the face afterwards.
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [this](uint32_t a, uint32_t b) { return Less(a, b); });

    D3DXVECTOR3 secondAxis(0, 0, 0);
    if (m_longestEdgeSq > 0.0f)
        D3DXVec3Normalize(&secondAxis, &m_longestEdge);

    std::vector<uint32_t> vertexOf(n);
    uint32_t runStart = order[0];
    m_vertices.push_back(m_corners[runStart]);
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t c = order[k];
        // Compared with the first corner of the run, not the previous one, so a chain of near
        // neighbours cannot drift. With tolerance t, x values 0, 0.8t and 1.6t give two vertices,
        // the third starting a new one.
        if (k > 0 && !Same(c, runStart)) {
            runStart = c;
            m_vertices.push_back(m_corners[c]);
        }
        vertexOf[c] = static_cast<uint32_t>(m_vertices.size() - 1);
    }
    if (m_vertices.size() < 3) {
        Clear();
        return E_FAIL;
    }

    // One part per run of corners with the same material, in the sorted order.
    for (uint32_t k = 0; k < n;) {
        const Material_* material = m_faces[order[k] / 3];
        uint32_t end = k;
        while (end < n && m_faces[order[end] / 3] == material)
            ++end;
        ModelPart part{};
        // A face's three corners share its material, so k and end are multiples of 3. A first run
        // of 9 corners gives firstFace 0 and faceCount 3, and the next part starts at face 3.
        part.firstFace = static_cast<int32_t>(k / 3);
        part.faceCount = static_cast<int32_t>((end - k) / 3);
        part.material = m_faces[order[k] / 3];
        part.sourceId[0] = 0;
        part.sourceId[1] = -1;
        part.sourceId[2] = -1;
        std::memcpy(part.secondAxis, &secondAxis, sizeof part.secondAxis);
        m_parts.push_back(part);
        // Counted once the list holds it (Clear lets the parts' materials go).
        if (part.material)
            MaterialAddRef(part.material);
        k = end;
    }

    // Triangles in the sorted order of their first corners: grouped by part, winding kept.
    m_indices.reserve(n);
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t c = order[k];
        // Each face is emitted once, when its first corner comes up: c = 6 writes the vertices of
        // corners 6, 7 and 8.
        if (c % 3 != 0)
            continue;
        m_indices.push_back(vertexOf[c]);
        m_indices.push_back(vertexOf[c + 1]);
        m_indices.push_back(vertexOf[c + 2]);
    }
    // Reads the finished index list through firstFace, so it has to follow the loop above.
    for (ModelPart& part : m_parts)
        SetPlanes(part, m_indices);

    // The constructor receives the vertices as a bare float pointer, so the five floats must lie
    // without padding.
    static_assert(sizeof(Vertex) == 20, "position and one texture coordinate pair");
    HRESULT status = E_FAIL;
    Model_* built = new Model_(false, &m_vertices[0].x, nullptr, static_cast<uint32_t>(m_vertices.size()),
                               m_indices.data(), static_cast<uint32_t>(m_indices.size() / 3), m_parts.data(),
                               static_cast<uint32_t>(m_parts.size()), nullptr, nullptr, &status, fullOptimize, 0, 0,
                               nullptr, meshBuildOption);
    if (FAILED(status))
        built->Release();
    else
        *model = built;
    // Must wait until the constructor has returned, as its arguments point into the lists emptied
    // here.
    Clear();
    return status;
}

// Each face and each part holds its own material reference, so both lists are walked before the
// pointers are discarded. m_material is left alone.
void ModelConstructor_::Clear()
{
    for (Material_*& material : m_faces) {
        if (material)
            ReleaseMaterial(&material);
    }
    for (ModelPart& part : m_parts) {
        if (part.material)
            ReleaseMaterial(&part.material);
    }
    m_corners.clear();
    m_faces.clear();
    m_parts.clear();
    m_vertices.clear();
    m_indices.clear();
}
