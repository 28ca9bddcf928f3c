/*
 * Implements D3DX mesh calls over raw vertex and index memory: vertex size, bounding volumes,
 * normals, mesh validation and cleaning, triangle strips and ray hits. The mesh calls begin with
 * readIndices, which copies the faces into a MeshContents and rejects indices beyond the vertex
 * count, so later steps index without checking again; readAttributes follows where a subset is
 * wanted. Validation and cleaning share fanGroups, which tells the separate fans around a vertex
 * apart: one reports them, the other gives each further fan its own vertex. Buffers are locked
 * only for the copying or reading itself, and new objects reach the caller last.
 */
#include "d3dx8/MeshUtilities.h"

#include "d3dx8/AnswerOutOfMemory.h"
#include "d3dx8/MeshTopology.h"
#include "d3dx8/StripBuilder.h"
#include "d3dx8/VertexFormat.h"
#include "d3dx8/VertexNormals.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <numeric>
#include <string>
#include <vector>

namespace {

using d3dx8::kNoFace;

// The index and attribute contents of a mesh, read once.
struct MeshContents {
    // After readIndices succeeds, indices holds exactly faces * 3 entries, each below vertices.
    // Code further down relies on that when it indexes per-vertex arrays or vertex memory.
    DWORD faces = 0;
    DWORD vertices = 0;
    d3dx8::VertexLayout layout;
    std::vector<uint32_t> indices;
    std::vector<DWORD> attributes;  // empty when the mesh has no attribute buffer
};

HRESULT computeNormals(LPD3DXBASEMESH mesh, const DWORD* adjacency);
HRESULT cleanMesh(LPD3DXMESH meshIn, const DWORD* adjacencyIn, LPD3DXMESH* meshOut, DWORD* adjacencyOut,
                  LPD3DXBUFFER* errorsAndWarnings);

// Fills everything except the attributes, always widening indices to 32 bits so that callers need
// not care how the mesh stores them. D3DXERR_INVALIDMESH is what this function itself returns for
// an index out of range; D3DXValidMesh tests for that code to word its report.
HRESULT readIndices(ID3DXBaseMesh* mesh, MeshContents& contents)
{
    contents.faces = mesh->GetNumFaces();
    contents.vertices = mesh->GetNumVertices();
    contents.layout = d3dx8::DescribeVertexFormat(mesh->GetFVF());
    // The room comes first: the buffer is not left locked when it cannot be had.
    contents.indices.resize(static_cast<size_t>(contents.faces) * 3);
    BYTE* data = nullptr;
    HRESULT hr = mesh->LockIndexBuffer(D3DLOCK_READONLY, &data);
    if (FAILED(hr))
        return hr;
    if (mesh->GetOptions() & D3DXMESH_32BIT) {
        std::memcpy(contents.indices.data(), data, contents.indices.size() * 4);
    } else {
        // Two-byte indices cannot be copied as a block into four-byte slots, so each is widened:
        // bytes 34 12 on this little-endian platform become 0x00001234.
        for (size_t i = 0; i < contents.indices.size(); ++i) {
            uint16_t value;
            std::memcpy(&value, data + i * 2, 2);
            contents.indices[i] = value;
        }
    }
    mesh->UnlockIndexBuffer();
    // The check runs on the copy, after the unlock, so returning early here leaves no buffer
    // locked.
    for (uint32_t index : contents.indices)
        if (index >= contents.vertices)
            return D3DXERR_INVALIDMESH;
    return S_OK;
}

// Call after readIndices, since contents.faces sets how many entries are read. On failure the list
// is emptied again, so it holds either one id per face or nothing.
HRESULT readAttributes(ID3DXBaseMesh* base, MeshContents& contents)
{
    // The room comes first: neither the buffer's lock nor the reference taken here is kept when
    // it cannot be had.
    contents.attributes.resize(contents.faces);
    ID3DXMesh* mesh = nullptr;
    // LockAttributeBuffer belongs to ID3DXMesh and not to the base interface, so a base mesh of
    // another kind is answered with D3DERR_INVALIDCALL. The reference gained here is released
    // below whether or not the lock succeeds.
    HRESULT hr = base->QueryInterface(IID_ID3DXMesh, reinterpret_cast<void**>(&mesh));
    if (FAILED(hr)) {
        hr = D3DERR_INVALIDCALL;
    } else {
        DWORD* data = nullptr;
        hr = mesh->LockAttributeBuffer(D3DLOCK_READONLY, &data);
        if (SUCCEEDED(hr)) {
            std::copy(data, data + contents.faces, contents.attributes.begin());
            mesh->UnlockAttributeBuffer();
        }
        mesh->Release();
    }
    if (FAILED(hr))
        contents.attributes.clear();
    return hr;
}

// Reads the three floats at the very start of the vertex, whatever else the format holds. Copying
// bytes makes no demand on the alignment of the stride, and index is widened before the
// multiplication so that large meshes do not wrap at 32 bits.
D3DXVECTOR3 positionAt(const BYTE* vertices, UINT stride, uint32_t index)
{
    D3DXVECTOR3 p;
    std::memcpy(&p, vertices + static_cast<size_t>(index) * stride, sizeof(float) * 3);
    return p;
}

// A caller that passes no out pointer gets success, and an empty text leaves *out null, so a null
// buffer means there was nothing to say. The size includes the terminating zero, so the contents
// can be read as a C string.
HRESULT textBuffer(const std::string& text, LPD3DXBUFFER* out)
{
    if (!out)
        return S_OK;
    *out = nullptr;
    if (text.empty())
        return S_OK;
    HRESULT hr = D3DXCreateBuffer(static_cast<DWORD>(text.size() + 1), out);
    if (SUCCEEDED(hr))
        std::memcpy((*out)->GetBufferPointer(), text.c_str(), text.size() + 1);
    return hr;
}

// Per vertex: its corners split into groups of faces that meet through edges around the vertex.
// Returns, for every corner (face * 3 + k), its group number within its vertex (0 for the first).
std::vector<uint32_t> fanGroups(const MeshContents& contents, const DWORD* adjacency)
{
    const size_t corners = contents.indices.size();
    // A union-find forest over corners, each starting as its own root. Only corners that name the
    // same vertex are ever joined, so a root belongs to exactly one vertex.
    std::vector<uint32_t> parent(corners);
    std::iota(parent.begin(), parent.end(), 0u);
    auto root = [&](uint32_t c) {
        while (parent[c] != c) {
            // Points the corner at its grandparent while walking up, which keeps later searches
            // short without changing any root.
            parent[c] = parent[parent[c]];
            c = parent[c];
        }
        return c;
    };
    for (size_t f = 0; f < contents.faces; ++f)
        for (uint32_t k = 0; k < 3; ++k) {
            const DWORD g = adjacency[f * 3 + k];
            // Skips open edges, faces that name themselves and numbers beyond the mesh, because g
            // is used as an index just below.
            if (g == kNoFace || g >= contents.faces || g == f)
                continue;
            // Both ends of the shared edge join the corner of g that uses the same vertex.
            for (uint32_t end = 0; end < 2; ++end) {
                // Edge k runs from corner k to corner k+1, wrapping round: for k = 2 the two ends
                // are corners 2 and 0 of face f.
                const uint32_t corner = static_cast<uint32_t>(f * 3 + (k + end) % 3);
                const uint32_t v = contents.indices[corner];
                // The search goes on after a match, since a face that uses a vertex twice has more
                // than one corner to join. If g uses a different vertex number at the same point,
                // nothing matches and the corners stay apart.
                for (uint32_t j = 0; j < 3; ++j)
                    if (contents.indices[g * 3 + j] == v) {
                        const uint32_t a = root(corner), b = root(static_cast<uint32_t>(g * 3 + j));
                        // The lower corner always becomes the root, so every root is the lowest
                        // corner of its group.
                        if (a != b)
                            parent[std::max(a, b)] = std::min(a, b);
                    }
            }
        }
    // Number the groups of each vertex in order of their lowest corner.
    std::vector<uint32_t> group(corners, 0);
    std::vector<uint32_t> groupsSeen(contents.vertices, 0);
    // Maps a root corner to its group number; kNoFace marks a root not met yet. Say corners 0, 4
    // and 9 use vertex 5, and 0 and 9 were joined: corner 0 opens group 0, corner 4 opens group 1,
    // and corner 9 finds root 0 and gets group 0. A vertex with a single fan therefore has only
    // zeros.
    std::vector<uint32_t> groupOfRoot(corners, kNoFace);
    for (uint32_t c = 0; c < corners; ++c) {
        const uint32_t r = root(c);
        if (groupOfRoot[r] == kNoFace)
            groupOfRoot[r] = groupsSeen[contents.indices[c]]++;
        group[c] = groupOfRoot[r];
    }
    return group;
}

// Accepts kNoFace and any number below faces. It has to pass before mutual is used, because mutual
// indexes the array by face number without a check of its own.
bool adjacencyInRange(const DWORD* adjacency, DWORD faces)
{
    for (size_t i = 0; i < static_cast<size_t>(faces) * 3; ++i)
        if (adjacency[i] != kNoFace && adjacency[i] >= faces)
            return false;
    return true;
}

// Tells whether g names f on any of its three edges; which edge it is does not matter. The caller
// must rule out kNoFace for g first.
bool mutual(const DWORD* adjacency, DWORD f, DWORD g)
{
    return adjacency[g * 3] == f || adjacency[g * 3 + 1] == f || adjacency[g * 3 + 2] == f;
}

HRESULT intersect(LPD3DXBASEMESH mesh, bool subsetOnly, DWORD attribId, const D3DXVECTOR3* rayPos,
                  const D3DXVECTOR3* rayDir, BOOL* hit, DWORD* faceIndex, FLOAT* u, FLOAT* v, FLOAT* dist,
                  LPD3DXBUFFER* allHits, DWORD* countOfHits)
{
    // The hit flag is required, while the other results may be null. On a miss faceIndex, u, v and
    // dist are left untouched, so callers must look at hit before reading them.
    if (!mesh || !rayPos || !rayDir || !hit)
        return D3DERR_INVALIDCALL;
    *hit = FALSE;
    if (allHits)
        *allHits = nullptr;
    if (countOfHits)
        *countOfHits = 0;
    MeshContents contents;
    HRESULT hr = readIndices(mesh, contents);
    // Attributes are read only for a subset, so a whole-mesh query also works on meshes that
    // cannot supply them.
    if (SUCCEEDED(hr) && subsetOnly)
        hr = readAttributes(mesh, contents);
    if (FAILED(hr))
        return hr;
    BYTE* vertices = nullptr;
    hr = mesh->LockVertexBuffer(D3DLOCK_READONLY, &vertices);
    if (FAILED(hr))
        return hr;
    const UINT stride = contents.layout.size;
    std::vector<D3DXINTERSECTINFO> hits;
    const D3DXVECTOR3 origin = *rayPos, direction = *rayDir;
    // The buffer is unlocked also when the list of hits cannot grow.
    struct Unlock {
        LPD3DXBASEMESH mesh;
        ~Unlock() { mesh->UnlockVertexBuffer(); }
    };
    {
        // The guard lives only as long as this block, so the vertices are unlocked before the
        // results are written and before any result buffer is created.
        const Unlock unlock{mesh};
        for (DWORD f = 0; f < contents.faces; ++f) {
            if (subsetOnly && contents.attributes[f] != attribId)
                continue;
            const D3DXVECTOR3 p0 = positionAt(vertices, stride, contents.indices[f * 3]);
            const D3DXVECTOR3 p1 = positionAt(vertices, stride, contents.indices[f * 3 + 1]);
            const D3DXVECTOR3 p2 = positionAt(vertices, stride, contents.indices[f * 3 + 2]);
            // Moeller-Trumbore, without culling either side.
            const D3DXVECTOR3 e1 = p1 - p0, e2 = p2 - p0;
            D3DXVECTOR3 pvec, qvec;
            D3DXVec3Cross(&pvec, &direction, &e2);
            const float det = D3DXVec3Dot(&e1, &pvec);
            // A zero determinant means the ray runs parallel to the face or the face has no area;
            // dividing by it would give no usable numbers.
            if (det == 0.0f || !std::isfinite(det))
                continue;
            // Take p0 = (0,0,0), p1 = (1,0,0), p2 = (0,1,0) and a ray from (0.25, 0.25, -6) along
            // (0,0,2). Then pvec = (-2,0,0), det = -2 and inv = -0.5, which gives bu = 0.25, qvec
            // = (0,-6,-0.25), bv = 0.25 and t = 3. The distance is counted in lengths of the
            // direction: 3 steps of 2 cover the 6 units.
            const float inv = 1.0f / det;
            const D3DXVECTOR3 tvec = origin - p0;
            const float bu = D3DXVec3Dot(&tvec, &pvec) * inv;
            if (bu < 0.0f || bu > 1.0f)
                continue;
            D3DXVec3Cross(&qvec, &tvec, &e1);
            const float bv = D3DXVec3Dot(&direction, &qvec) * inv;
            // bu weighs p1 and bv weighs p2, leaving 1 - bu - bv for p0, so the sum may not exceed
            // 1. Points exactly on an edge count as hits.
            if (bv < 0.0f || bu + bv > 1.0f)
                continue;
            const float t = D3DXVec3Dot(&e2, &qvec) * inv;
            // Faces behind the origin are dropped; one that passes through the origin gives t = 0
            // and is kept.
            if (t < 0.0f)
                continue;
            hits.push_back({f, bu, bv, t});
        }
    }
    if (!hits.empty()) {
        // Among equally near hits the first wins, and hits were gathered in face order, so that is
        // the lowest face number.
        const D3DXINTERSECTINFO& nearest = *std::min_element(
            hits.begin(), hits.end(), [](const D3DXINTERSECTINFO& a, const D3DXINTERSECTINFO& b) { return a.Dist < b.Dist; });
        *hit = TRUE;
        if (faceIndex)
            *faceIndex = nearest.FaceIndex;
        if (u)
            *u = nearest.U;
        if (v)
            *v = nearest.V;
        if (dist)
            *dist = nearest.Dist;
    }
    if (countOfHits)
        *countOfHits = static_cast<DWORD>(hits.size());
    // The list holds every hit in face order, not sorted by distance. With no hits *allHits stays
    // null and the count is 0.
    if (allHits && !hits.empty()) {
        hr = D3DXCreateBuffer(static_cast<DWORD>(hits.size() * sizeof(D3DXINTERSECTINFO)), allHits);
        if (FAILED(hr))
            return hr;
        std::memcpy((*allHits)->GetBufferPointer(), hits.data(), hits.size() * sizeof(D3DXINTERSECTINFO));
    }
    return S_OK;
}

}  // namespace

UINT D3DXGetFVFVertexSize(DWORD fvf)
{
    const d3dx8::VertexLayout layout = d3dx8::DescribeVertexFormat(fvf);
    // A format that cannot be laid out answers 0, which no usable vertex size can be.
    return layout.valid ? layout.size : 0;
}

HRESULT D3DXComputeBoundingBox(PVOID pointsFVF, DWORD numVertices, DWORD fvf, D3DXVECTOR3* min, D3DXVECTOR3* max)
{
    const d3dx8::VertexLayout layout = d3dx8::DescribeVertexFormat(fvf);
    if (!pointsFVF || !min || !max || !layout.valid)
        return D3DERR_INVALIDCALL;
    const BYTE* bytes = static_cast<const BYTE*>(pointsFVF);
    // Without points there is no first position to start from, so the box collapses to the origin
    // and the call still succeeds.
    if (numVertices == 0) {
        *min = *max = D3DXVECTOR3(0, 0, 0);
        return S_OK;
    }
    *min = *max = positionAt(bytes, layout.size, 0);
    for (DWORD i = 1; i < numVertices; ++i) {
        const D3DXVECTOR3 p = positionAt(bytes, layout.size, i);
        D3DXVec3Minimize(min, min, &p);
        D3DXVec3Maximize(max, max, &p);
    }
    return S_OK;
}

// The centre is the average of the points, and the radius reaches the farthest of them, so the
// sphere holds all points but need not be the smallest one. Points at x = 0, 0 and 6 give centre 2
// and radius 4, where 3 around x = 3 would do. No points give radius 0 at the origin.
HRESULT D3DXComputeBoundingSphere(PVOID pointsFVF, DWORD numVertices, DWORD fvf, D3DXVECTOR3* center, FLOAT* radius)
{
    const d3dx8::VertexLayout layout = d3dx8::DescribeVertexFormat(fvf);
    if (!pointsFVF || !center || !radius || !layout.valid)
        return D3DERR_INVALIDCALL;
    const BYTE* bytes = static_cast<const BYTE*>(pointsFVF);
    D3DXVECTOR3 sum(0, 0, 0);
    for (DWORD i = 0; i < numVertices; ++i)
        sum += positionAt(bytes, layout.size, i);
    *center = numVertices ? sum / static_cast<float>(numVertices) : sum;
    float largest = 0.0f;
    for (DWORD i = 0; i < numVertices; ++i) {
        const D3DXVECTOR3 d = positionAt(bytes, layout.size, i) - *center;
        // Squared lengths order the same way as lengths, so one square root at the end is enough.
        largest = std::max(largest, D3DXVec3LengthSq(&d));
    }
    *radius = std::sqrt(largest);
    return S_OK;
}

BOOL D3DXBoxBoundProbe(const D3DXVECTOR3* min, const D3DXVECTOR3* max, const D3DXVECTOR3* rayPosition,
                       const D3DXVECTOR3* rayDirection)
{
    // Slab test: the parameter interval within all three slabs must reach t >= 0.
    float tNear = -std::numeric_limits<float>::infinity();
    float tFar = std::numeric_limits<float>::infinity();
    const float lo[3] = {min->x, min->y, min->z}, hi[3] = {max->x, max->y, max->z};
    const float origin[3] = {rayPosition->x, rayPosition->y, rayPosition->z};
    const float direction[3] = {rayDirection->x, rayDirection->y, rayDirection->z};
    for (int axis = 0; axis < 3; ++axis) {
        // A ray parallel to this slab is either inside it for every t or never. Deciding that here
        // also avoids 0 / 0, which would give NaN for an origin lying on a face of the box.
        if (direction[axis] == 0.0f) {
            if (origin[axis] < lo[axis] || origin[axis] > hi[axis])
                return FALSE;
            continue;
        }
        float t1 = (lo[axis] - origin[axis]) / direction[axis];
        float t2 = (hi[axis] - origin[axis]) / direction[axis];
        // A negative direction meets the high side first, so the two are put in order before they
        // narrow the interval.
        if (t1 > t2)
            std::swap(t1, t2);
        tNear = std::max(tNear, t1);
        tFar = std::min(tFar, t2);
        if (tNear > tFar)
            return FALSE;
    }
    // For a box from 1 to 2 along x and direction +1, an origin at 0 gives the interval 1 to 2 and
    // a hit; an origin at 5 gives -4 to -3, wholly behind the ray. An origin inside the box has
    // tNear below 0 and tFar above it, and counts as a hit.
    return tFar >= 0.0f ? TRUE : FALSE;
}

HRESULT D3DXComputeNormals(LPD3DXBASEMESH mesh, const DWORD* adjacency)
{
    if (!mesh)
        return D3DERR_INVALIDCALL;
    return d3dx8::AnswerOutOfMemory([&] { return computeNormals(mesh, adjacency); });
}

HRESULT D3DXCleanMesh(LPD3DXMESH meshIn, const DWORD* adjacencyIn, LPD3DXMESH* meshOut, DWORD* adjacencyOut,
                      LPD3DXBUFFER* errorsAndWarnings)
{
    // The output pointers are cleared before the work begins, so a call that fails early does not
    // leave stale pointers with the caller.
    if (errorsAndWarnings)
        *errorsAndWarnings = nullptr;
    if (!meshIn || !adjacencyIn || !meshOut)
        return D3DERR_INVALIDCALL;
    *meshOut = nullptr;
    return d3dx8::AnswerOutOfMemory([&] { return cleanMesh(meshIn, adjacencyIn, meshOut, adjacencyOut, errorsAndWarnings); });
}

namespace {

HRESULT computeNormals(LPD3DXBASEMESH mesh, const DWORD* adjacency)
{
    MeshContents contents;
    HRESULT hr = readIndices(mesh, contents);
    if (FAILED(hr))
        return hr;
    // A negative offset means the vertex format has no normal, so there is nowhere to write the
    // result.
    if (contents.layout.normal < 0)
        return D3DERR_INVALIDCALL;
    // With adjacency, vertices that meet at a point share one sum and come out with the same
    // normal. Without it, only faces that use the same vertex number are smoothed together, and
    // split vertices keep a crease.
    std::vector<uint32_t> reps(contents.vertices);
    if (adjacency)
        d3dx8::PointRepsFromAdjacency(contents.indices.data(), contents.faces, contents.vertices, adjacency, reps.data());
    else
        std::iota(reps.begin(), reps.end(), 0u);
    // Both vectors get their room before the lock, so running short of memory for them cannot
    // leave the vertex buffer locked.
    std::vector<D3DXVECTOR3> sums(contents.vertices, D3DXVECTOR3(0, 0, 0));
    BYTE* vertices = nullptr;
    hr = mesh->LockVertexBuffer(0, &vertices);
    if (FAILED(hr))
        return hr;
    const UINT stride = contents.layout.size;
    d3dx8::AddFaceNormals(vertices, stride, contents.indices.data(), contents.faces, reps.data(), sums.data());
    for (DWORD v = 0; v < contents.vertices; ++v) {
        D3DXVECTOR3 normal;
        // The sum is looked up through the representative, while the result is written to every
        // vertex, so all members of a point receive it.
        D3DXVec3Normalize(&normal, &sums[reps[v]]);
        std::memcpy(vertices + static_cast<size_t>(v) * stride + contents.layout.normal, &normal, 12);
    }
    return mesh->UnlockVertexBuffer();
}

HRESULT cleanMesh(LPD3DXMESH meshIn, const DWORD* adjacencyIn, LPD3DXMESH* meshOut, DWORD* adjacencyOut,
                  LPD3DXBUFFER* errorsAndWarnings)
{
    MeshContents contents;
    HRESULT hr = readIndices(meshIn, contents);
    if (FAILED(hr))
        return hr;
    if (!adjacencyInRange(adjacencyIn, contents.faces))
        return D3DERR_INVALIDCALL;
    std::string report;
    // Adjacency that only one of the two faces states is dropped.
    std::vector<DWORD> adjacency(adjacencyIn, adjacencyIn + static_cast<size_t>(contents.faces) * 3);
    for (DWORD f = 0; f < contents.faces; ++f)
        for (int k = 0; k < 3; ++k) {
            const DWORD g = adjacency[f * 3 + k];
            if (g != kNoFace && (g == f || !mutual(adjacencyIn, f, g))) {
                adjacency[f * 3 + k] = kNoFace;
                report += "face " + std::to_string(f) + ": one-sided neighbour " + std::to_string(g) + " dropped\n";
            }
        }
    // Each further fan around a vertex gets a copy of the vertex.
    const std::vector<uint32_t> group = fanGroups(contents, adjacency.data());
    std::vector<uint32_t> copyOf;  // source vertex of each appended vertex
    std::vector<uint32_t> indices = contents.indices;
    {
        std::vector<std::vector<uint32_t>> copies(contents.vertices);
        for (size_t c = 0; c < indices.size(); ++c) {
            if (group[c] == 0)
                continue;
            const uint32_t v = contents.indices[c];
            std::vector<uint32_t>& list = copies[v];
            if (list.size() < group[c])
                list.resize(group[c], kNoFace);
            uint32_t& target = list[group[c] - 1];
            // kNoFace marks a copy not made yet. The first corner of a group creates it, and the
            // later corners of that group reuse its number.
            if (target == kNoFace) {
                target = contents.vertices + static_cast<uint32_t>(copyOf.size());
                copyOf.push_back(v);
                report += "vertex " + std::to_string(v) + " split (bowtie)\n";
            }
            indices[c] = target;
        }
    }
    const DWORD vertexCount = contents.vertices + static_cast<DWORD>(copyOf.size());
    LPDIRECT3DDEVICE8 device = nullptr;
    meshIn->GetDevice(&device);
    ID3DXMesh* cleaned = nullptr;
    DWORD options = meshIn->GetOptions();
    // Splitting can push a mesh with 16-bit indices past what they can address: 65535 vertices are
    // still accepted, 65536 are refused. The options are not switched to 32 bits on the caller's
    // behalf.
    if (vertexCount > 0xFFFF && !(options & D3DXMESH_32BIT))
        hr = D3DXERR_INVALIDMESH;
    else
        hr = D3DXCreateMeshFVF(contents.faces, vertexCount, options, meshIn->GetFVF(), device, &cleaned);
    // GetDevice added a reference, which is given back here whether or not the mesh was created.
    device->Release();
    if (FAILED(hr))
        return hr;
    const UINT stride = contents.layout.size;
    BYTE* source = nullptr;
    BYTE* target = nullptr;
    hr = meshIn->LockVertexBuffer(D3DLOCK_READONLY, &source);
    if (SUCCEEDED(hr)) {
        hr = cleaned->LockVertexBuffer(0, &target);
        if (SUCCEEDED(hr)) {
            std::memcpy(target, source, static_cast<size_t>(contents.vertices) * stride);
            // Copy i lands at contents.vertices + i, the very number handed out when it was added
            // to copyOf, so the rewritten indices find it.
            for (size_t i = 0; i < copyOf.size(); ++i)
                std::memcpy(target + (contents.vertices + i) * stride, source + static_cast<size_t>(copyOf[i]) * stride,
                            stride);
            cleaned->UnlockVertexBuffer();
        }
        meshIn->UnlockVertexBuffer();
    }
    BYTE* indexData = nullptr;
    // From here each step runs only if the one before it succeeded, and all failures meet at the
    // single check below that releases the new mesh.
    if (SUCCEEDED(hr))
        hr = cleaned->LockIndexBuffer(0, &indexData);
    if (SUCCEEDED(hr)) {
        for (size_t i = 0; i < indices.size(); ++i) {
            if (options & D3DXMESH_32BIT) {
                std::memcpy(indexData + i * 4, &indices[i], 4);
            } else {
                const uint16_t value = static_cast<uint16_t>(indices[i]);
                std::memcpy(indexData + i * 2, &value, 2);
            }
        }
        cleaned->UnlockIndexBuffer();
        DWORD* from = nullptr;
        DWORD* to = nullptr;
        // Cleaning adds vertices but neither removes nor reorders faces, so the attribute ids
        // carry over one to one. The adjacency stays valid for the same reason.
        hr = meshIn->LockAttributeBuffer(D3DLOCK_READONLY, &from);
        if (SUCCEEDED(hr)) {
            cleaned->LockAttributeBuffer(0, &to);
            std::memcpy(to, from, static_cast<size_t>(contents.faces) * sizeof(DWORD));
            cleaned->UnlockAttributeBuffer();
            meshIn->UnlockAttributeBuffer();
        }
    }
    if (FAILED(hr)) {
        cleaned->Release();
        return hr;
    }
    // The report is made before the mesh is handed out: without it, nothing is.
    hr = textBuffer(report, errorsAndWarnings);
    if (FAILED(hr)) {
        cleaned->Release();
        return hr;
    }
    if (adjacencyOut)
        std::copy(adjacency.begin(), adjacency.end(), adjacencyOut);
    *meshOut = cleaned;
    return hr;
}

}  // namespace

// Checks without changing the mesh, gathering all findings in one report. Indices or adjacency out
// of range end the check at once, since the later tests use those numbers to index arrays.
HRESULT D3DXValidMesh(LPD3DXMESH meshIn, const DWORD* adjacency, LPD3DXBUFFER* errorsAndWarnings)
{
    if (errorsAndWarnings)
        *errorsAndWarnings = nullptr;
    if (!meshIn || !adjacency)
        return D3DERR_INVALIDCALL;
    MeshContents contents;
    HRESULT hr = readIndices(meshIn, contents);
    if (hr == D3DXERR_INVALIDMESH) {
        textBuffer("an index names a vertex beyond the vertex buffer\n", errorsAndWarnings);
        return hr;
    }
    if (FAILED(hr))
        return hr;
    std::string report;
    if (!adjacencyInRange(adjacency, contents.faces)) {
        textBuffer("an adjacency entry names a face beyond the mesh\n", errorsAndWarnings);
        return D3DXERR_INVALIDMESH;
    }
    for (DWORD f = 0; f < contents.faces; ++f) {
        const uint32_t* t = &contents.indices[f * 3];
        if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2])
            report += "face " + std::to_string(f) + " uses a vertex twice\n";
        for (int k = 0; k < 3; ++k) {
            const DWORD g = adjacency[f * 3 + k];
            if (g != kNoFace && (g == f || !mutual(adjacency, f, g)))
                report += "face " + std::to_string(f) + ": neighbour " + std::to_string(g) + " does not name it back\n";
        }
    }
    // The adjacency goes in as the caller gave it, with one-sided entries still present, and such
    // an entry joins fans here. D3DXCleanMesh drops them first, so it may split a vertex that is
    // not reported here.
    const std::vector<uint32_t> group = fanGroups(contents, adjacency);
    // Several corners of a vertex can lie outside group 0; this flag keeps the report to one line
    // per vertex.
    std::vector<uint8_t> reported(contents.vertices, 0);
    for (size_t c = 0; c < group.size(); ++c)
        if (group[c] > 0 && !reported[contents.indices[c]]) {
            reported[contents.indices[c]] = 1;
            report += "vertex " + std::to_string(contents.indices[c]) + " is a bowtie\n";
        }
    textBuffer(report, errorsAndWarnings);
    // Any line in the report makes the mesh invalid, so the text and the result code always agree.
    return report.empty() ? S_OK : D3DXERR_INVALIDMESH;
}

namespace {

HRESULT convertSubsetToStrips(LPD3DXBASEMESH meshIn, DWORD attribId, DWORD ibOptions,
                              LPDIRECT3DINDEXBUFFER8* indexBuffer, DWORD* numIndices, LPD3DXBUFFER* stripLengths,
                              DWORD* numStrips)
{
    MeshContents contents;
    HRESULT hr = readIndices(meshIn, contents);
    if (SUCCEEDED(hr))
        hr = readAttributes(meshIn, contents);
    if (FAILED(hr))
        return hr;
    // The strip builder receives the mesh's whole index list plus the numbers of the faces wanted,
    // so the strips keep using the original vertex numbers and can be drawn with the mesh's own
    // vertex buffer.
    std::vector<uint32_t> faces;
    for (DWORD f = 0; f < contents.faces; ++f)
        if (contents.attributes[f] == attribId)
            faces.push_back(f);
    const d3dx8::TriangleStrips strips = d3dx8::BuildTriangleStrips(contents.indices.data(), faces);
    const bool wide = (ibOptions & D3DXMESH_32BIT) != 0;
    // An empty subset still gets a (one-index) buffer, so that callers may lock what they receive.
    const size_t count = std::max<size_t>(strips.indices.size(), 1);
    LPDIRECT3DDEVICE8 device = nullptr;
    meshIn->GetDevice(&device);
    DWORD usage = 0;
    if (ibOptions & D3DXMESH_IB_WRITEONLY)
        usage |= D3DUSAGE_WRITEONLY;
    if (ibOptions & D3DXMESH_IB_DYNAMIC)
        usage |= D3DUSAGE_DYNAMIC;
    if (ibOptions & D3DXMESH_IB_SOFTWAREPROCESSING)
        usage |= D3DUSAGE_SOFTWAREPROCESSING;
    // System memory wins if both pool options are set, and with neither the buffer goes to the
    // default pool.
    const D3DPOOL pool = (ibOptions & D3DXMESH_IB_SYSTEMMEM)  ? D3DPOOL_SYSTEMMEM
                         : (ibOptions & D3DXMESH_IB_MANAGED) ? D3DPOOL_MANAGED
                                                             : D3DPOOL_DEFAULT;
    IDirect3DIndexBuffer8* buffer = nullptr;
    hr = device->CreateIndexBuffer(static_cast<UINT>(count * (wide ? 4 : 2)), usage,
                                   wide ? D3DFMT_INDEX32 : D3DFMT_INDEX16, pool, &buffer);
    device->Release();
    if (FAILED(hr))
        return hr;
    BYTE* data = nullptr;
    // An offset and size of 0 lock the whole buffer.
    hr = buffer->Lock(0, 0, &data, 0);
    if (FAILED(hr)) {
        buffer->Release();
        return hr;
    }
    for (size_t i = 0; i < strips.indices.size(); ++i) {
        if (wide) {
            std::memcpy(data + i * 4, &strips.indices[i], 4);
        } else {
            const uint16_t value = static_cast<uint16_t>(strips.indices[i]);
            std::memcpy(data + i * 2, &value, 2);
        }
    }
    // The one placeholder index is set to zero instead of being left undefined. The count reported
    // below is still 0, so it is not meant to be drawn.
    if (strips.indices.empty())
        std::memset(data, 0, wide ? 4 : 2);
    buffer->Unlock();
    if (stripLengths) {
        hr = D3DXCreateBuffer(static_cast<DWORD>(strips.lengths.size() * sizeof(DWORD)), stripLengths);
        // The index buffer has not been handed over yet, so it must be released here or its
        // reference would be lost.
        if (FAILED(hr)) {
            buffer->Release();
            return hr;
        }
        if (!strips.lengths.empty())
            std::memcpy((*stripLengths)->GetBufferPointer(), strips.lengths.data(), strips.lengths.size() * sizeof(DWORD));
    }
    if (numIndices)
        *numIndices = static_cast<DWORD>(strips.indices.size());
    if (numStrips)
        *numStrips = static_cast<DWORD>(strips.lengths.size());
    *indexBuffer = buffer;
    return S_OK;
}

}  // namespace

HRESULT D3DXConvertMeshSubsetToStrips(LPD3DXBASEMESH meshIn, DWORD attribId, DWORD ibOptions,
                                      LPDIRECT3DINDEXBUFFER8* indexBuffer, DWORD* numIndices,
                                      LPD3DXBUFFER* stripLengths, DWORD* numStrips)
{
    if (!meshIn || !indexBuffer)
        return D3DERR_INVALIDCALL;
    *indexBuffer = nullptr;
    if (stripLengths)
        *stripLengths = nullptr;
    // The strips are worked out before any buffer is made: memory that runs short leaves nothing.
    return d3dx8::AnswerOutOfMemory([&] {
        return convertSubsetToStrips(meshIn, attribId, ibOptions, indexBuffer, numIndices, stripLengths, numStrips);
    });
}

HRESULT D3DXIntersectSubset(LPD3DXBASEMESH mesh, DWORD attribId, const D3DXVECTOR3* rayPos, const D3DXVECTOR3* rayDir,
                            BOOL* hit, DWORD* faceIndex, FLOAT* u, FLOAT* v, FLOAT* dist, LPD3DXBUFFER* allHits,
                            DWORD* countOfHits)
{
    return d3dx8::AnswerOutOfMemory(
        [&] { return intersect(mesh, true, attribId, rayPos, rayDir, hit, faceIndex, u, v, dist, allHits, countOfHits); });
}

HRESULT D3DXIntersect(LPD3DXBASEMESH mesh, const D3DXVECTOR3* rayPos, const D3DXVECTOR3* rayDir, BOOL* hit,
                      DWORD* faceIndex, FLOAT* u, FLOAT* v, FLOAT* dist, LPD3DXBUFFER* allHits, DWORD* countOfHits)
{
    // The attribute id 0 is only a filler: with subsetOnly false it is never compared.
    return d3dx8::AnswerOutOfMemory(
        [&] { return intersect(mesh, false, 0, rayPos, rayDir, hit, faceIndex, u, v, dist, allHits, countOfHits); });
}
