/*
 * Exercises the D3DX mesh functions against a fake device and checks what they leave in the mesh's
 * buffers. Helpers build small meshes, above all a unit cube with shared or split corners, and
 * copy indices, vertices and attributes back out so that tests compare plain vectors. The tests
 * cover adjacency, normals, optimizing, strips, ray hits, bounds, cleaning, cloning, drawing and
 * creation limits. The last two refuse memory allocations in turn and check the error returned and
 * the state left behind. The helpers assume 16-bit indices and the one vertex layout declared
 * here, and each mesh made must be released before its device goes out of scope.
 */
#include "FakeDevice.h"

#include "d3dx8/MeshUtilities.h"
#include "support/FailingLibraryMalloc.h"
#include "support/FailingNew.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <thread>
#include <vector>

namespace {

using testing_d3dx8::FakeDevice;
using Triangle = std::array<uint32_t, 3>;

constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;  // 32 bytes

// Must match kFvf field for field: position, normal, then one pair of texture coordinates, eight
// floats in all. makeMesh and readVertices copy whole arrays of it to and from the vertex buffer.
struct Vertex {
    float x, y, z, nx, ny, nz, u, v;
};

// The unit cube's six sides as quads, counter-clockwise seen from outside.
const int kQuads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};

// Bits 0, 1 and 2 of the number are x, y and z, so corner 5 is (1, 0, 1) and corner 0 is the
// origin.
D3DXVECTOR3 corner(int i) { return D3DXVECTOR3(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)); }

// Takes over the reference it is given and releases it at the end of the scope, including when an
// ASSERT leaves the test early. Declare it after the device so that the mesh goes first.
struct MeshHolder {
    ID3DXMesh* mesh = nullptr;
    ~MeshHolder()
    {
        if (mesh)
            mesh->Release();
    }
};

// Creates a mesh and fills its three buffers through locks. The attributes need one entry per
// face, and more would be written past the buffer. The caller owns the returned reference.
ID3DXMesh* makeMesh(FakeDevice& device, const std::vector<Vertex>& vertices, const std::vector<uint32_t>& indices,
                    const std::vector<DWORD>& attributes, DWORD options = D3DXMESH_MANAGED)
{
    ID3DXMesh* mesh = nullptr;
    EXPECT_EQ(D3DXCreateMeshFVF(static_cast<DWORD>(indices.size() / 3), static_cast<DWORD>(vertices.size()), options,
                                kFvf, &device, &mesh),
              S_OK);
    BYTE* data = nullptr;
    mesh->LockVertexBuffer(0, &data);
    std::memcpy(data, vertices.data(), vertices.size() * sizeof(Vertex));
    mesh->UnlockVertexBuffer();
    mesh->LockIndexBuffer(0, &data);
    for (size_t i = 0; i < indices.size(); ++i) {
        // Indices are stored as 16 bits, so this helper does not suit D3DXMESH_32BIT or vertex
        // numbers above 65535.
        const uint16_t value = static_cast<uint16_t>(indices[i]);
        std::memcpy(data + i * 2, &value, 2);
    }
    mesh->UnlockIndexBuffer();
    DWORD* attr = nullptr;
    mesh->LockAttributeBuffer(0, &attr);
    std::copy(attributes.begin(), attributes.end(), attr);
    mesh->UnlockAttributeBuffer();
    return mesh;
}

// Cube with 8 shared corners, or with 4 vertices of its own per side (24).
ID3DXMesh* makeCube(FakeDevice& device, bool splitSides, const std::vector<DWORD>& attributes = {})
{
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;
    // With shared corners the vertex number equals the corner number, so vertex 0 is the origin.
    if (!splitSides)
        for (int i = 0; i < 8; ++i) {
            const D3DXVECTOR3 p = corner(i);
            vertices.push_back({p.x, p.y, p.z, 0, 0, 0, 0, 0});
        }
    for (const auto& quad : kQuads) {
        uint32_t q[4];
        for (int k = 0; k < 4; ++k) {
            if (splitSides) {
                const D3DXVECTOR3 p = corner(quad[k]);
                // The index is taken before the push, so side s owns vertices 4s to 4s + 3. The
                // texture coordinates differ between the four vertices of a side.
                q[k] = static_cast<uint32_t>(vertices.size());
                vertices.push_back({p.x, p.y, p.z, 0, 0, 0, float(k & 1), float(k >> 1)});
            } else {
                q[k] = static_cast<uint32_t>(quad[k]);
            }
        }
        // Each quad is cut along the diagonal from its first to its third corner. Side s becomes
        // faces 2s and 2s + 1, which is how the tests' attribute lists line up with the sides.
        indices.insert(indices.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
    }
    std::vector<DWORD> attr = attributes;
    // Faces beyond the given list get attribute 0, so {3, 3, 1, 1} leaves the last eight faces at
    // 0.
    attr.resize(12, 0);
    return makeMesh(device, vertices, indices, attr);
}

// Returns a copy widened to 32 bits, so no lock outlives the call. It reads two bytes per index
// and is meant for 16-bit meshes.
std::vector<uint32_t> readIndices(ID3DXBaseMesh* mesh)
{
    BYTE* data = nullptr;
    mesh->LockIndexBuffer(D3DLOCK_READONLY, &data);
    std::vector<uint32_t> out(mesh->GetNumFaces() * 3);
    for (size_t i = 0; i < out.size(); ++i) {
        uint16_t value;
        std::memcpy(&value, data + i * 2, 2);
        out[i] = value;
    }
    mesh->UnlockIndexBuffer();
    return out;
}

// Copies the buffer as Vertex records, so the mesh must have the kFvf layout. A clone in another
// format has to be read by hand.
std::vector<Vertex> readVertices(ID3DXBaseMesh* mesh)
{
    BYTE* data = nullptr;
    mesh->LockVertexBuffer(D3DLOCK_READONLY, &data);
    std::vector<Vertex> out(mesh->GetNumVertices());
    std::memcpy(out.data(), data, out.size() * sizeof(Vertex));
    mesh->UnlockVertexBuffer();
    return out;
}

std::vector<DWORD> readAttributes(ID3DXMesh* mesh)
{
    DWORD* data = nullptr;
    // The read-only flag matters: a lock for writing drops the attribute table, and tests read
    // attributes before they ask for that table.
    mesh->LockAttributeBuffer(D3DLOCK_READONLY, &data);
    std::vector<DWORD> out(data, data + mesh->GetNumFaces());
    mesh->UnlockAttributeBuffer();
    return out;
}

// Faces as position triples in a rotation-independent form (winding kept), with their attribute.
std::multiset<std::vector<float>> faceSet(ID3DXMesh* mesh)
{
    const std::vector<uint32_t> indices = readIndices(mesh);
    const std::vector<Vertex> vertices = readVertices(mesh);
    const std::vector<DWORD> attributes = readAttributes(mesh);
    std::multiset<std::vector<float>> faces;
    for (size_t f = 0; f < attributes.size(); ++f) {
        // Each face is written out from all three starting corners and the smallest form is kept,
        // so (a, b, c) and (b, c, a) agree while (a, c, b) does not. Vertex numbers are left out,
        // which lets meshes be compared after renumbering. The multiset also notices a face that
        // was lost or doubled.
        std::vector<std::vector<float>> rotations;
        for (int r = 0; r < 3; ++r) {
            std::vector<float> key = {float(attributes[f])};
            for (int k = 0; k < 3; ++k) {
                const Vertex& v = vertices[indices[f * 3 + (k + r) % 3]];
                key.insert(key.end(), {v.x, v.y, v.z, v.u, v.v});
            }
            rotations.push_back(key);
        }
        faces.insert(*std::min_element(rotations.begin(), rotations.end()));
    }
    return faces;
}

// Three entries per face, one for each edge from corner k to the next, with 0xFFFFFFFF where no
// face lies across. An epsilon of 0 joins equal positions alone.
std::vector<DWORD> adjacencyOf(ID3DXMesh* mesh, float epsilon = 0.0f)
{
    std::vector<DWORD> adjacency(mesh->GetNumFaces() * 3);
    EXPECT_EQ(mesh->GenerateAdjacency(epsilon, adjacency.data()), S_OK);
    return adjacency;
}

TEST(D3DXMesh, CubeAdjacencyJoinsEveryEdgeAcrossSplitVertices)
{
    FakeDevice device;
    MeshHolder shared{makeCube(device, false)}, split{makeCube(device, true)};
    for (ID3DXMesh* mesh : {shared.mesh, split.mesh}) {
        const std::vector<DWORD> adjacency = adjacencyOf(mesh);
        const std::vector<uint32_t> indices = readIndices(mesh);
        for (DWORD f = 0; f < 12; ++f)
            for (int k = 0; k < 3; ++k) {
                const DWORD g = adjacency[f * 3 + k];
                // An assertion rather than an expectation, because g is used as an index just
                // below and 0xFFFFFFFF would read far outside the vector.
                ASSERT_LT(g, 12u) << "face " << f << " edge " << k;
                EXPECT_NE(g, f);
                // The neighbour names this face back on one of its edges.
                EXPECT_TRUE(adjacency[g * 3] == f || adjacency[g * 3 + 1] == f || adjacency[g * 3 + 2] == f);
            }
    }
    // Without point representatives the split cube's sides are separate: each triangle only meets
    // the other half of its quad.
    std::vector<DWORD> byIndex(36);
    ASSERT_EQ(split.mesh->ConvertPointRepsToAdjacency(nullptr, byIndex.data()), S_OK);
    // The 12 faces have 36 edge slots. Only the diagonal inside each quad is shared by index,
    // which fills two slots on each of six sides and leaves 24 open.
    EXPECT_EQ(std::count(byIndex.begin(), byIndex.end(), 0xFFFFFFFFu), 24);
    // Point representatives recovered from the adjacency join the 24 vertices into 8 points.
    const std::vector<DWORD> adjacency = adjacencyOf(split.mesh);
    std::vector<DWORD> reps(24);
    ASSERT_EQ(split.mesh->ConvertAdjacencyToPointReps(adjacency.data(), reps.data()), S_OK);
    EXPECT_EQ(std::set<DWORD>(reps.begin(), reps.end()).size(), 8u);
}

TEST(D3DXMesh, EpsilonJoinsNearlyEqualPositions)
{
    FakeDevice device;
    // Two triangles whose shared edge differs by 1e-4 in one corner.
    MeshHolder holder{makeMesh(device,
                               {{0, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0, 0, 0},
                                {1.0001f, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0, 0, 0}},
                               {0, 1, 2, 3, 4, 5}, {0, 0})};
    // Slot 1 is the first face's edge from (1, 0, 0) to (0, 1, 0). The other face has that edge
    // ending at x = 1.0001, which an epsilon of 0 keeps apart and 0.001 joins.
    EXPECT_EQ(adjacencyOf(holder.mesh, 0.0f)[1], 0xFFFFFFFFu);
    EXPECT_EQ(adjacencyOf(holder.mesh, 0.001f)[1], 1u);
}

TEST(D3DXMesh, ComputedNormalsFollowTheFaces)
{
    FakeDevice device;
    MeshHolder split{makeCube(device, true)}, shared{makeCube(device, false)};
    ASSERT_EQ(D3DXComputeNormals(split.mesh), S_OK);
    const std::vector<Vertex> vertices = readVertices(split.mesh);
    for (size_t side = 0; side < 6; ++side) {
        const D3DXVECTOR3 centre(0.5f, 0.5f, 0.5f);
        // The first of the side's own four vertices, as makeCube numbers them.
        const Vertex& v = vertices[side * 4];
        // Each side's normal is the unit axis pointing away from the cube's centre.
        const D3DXVECTOR3 n(v.nx, v.ny, v.nz);
        EXPECT_NEAR(D3DXVec3Length(&n), 1.0f, 1e-6f);
        const D3DXVECTOR3 outward = D3DXVECTOR3(v.x, v.y, v.z) - centre;
        // A corner lies half a unit from the centre along each axis, so the outward axis gives
        // 0.5. A normal pointing inward would give -0.5.
        EXPECT_NEAR(D3DXVec3Dot(&n, &outward), 0.5f, 1e-6f);
    }
    // Shared corners average their three sides.
    ASSERT_EQ(D3DXComputeNormals(shared.mesh), S_OK);
    // Vertex 0 touches the sides facing -x, -y and -z. Their sum (-1, -1, -1) scaled to unit
    // length has -1 / sqrt(3), about -0.57735, in each component.
    const Vertex origin = readVertices(shared.mesh)[0];
    EXPECT_NEAR(origin.nx, -0.57735f, 1e-4f);
    EXPECT_NEAR(origin.ny, -0.57735f, 1e-4f);
    EXPECT_NEAR(origin.nz, -0.57735f, 1e-4f);
    // With adjacency the split copies of a corner share that averaged normal too.
    const std::vector<DWORD> adjacency = adjacencyOf(split.mesh);
    ASSERT_EQ(D3DXComputeNormals(split.mesh, adjacency.data()), S_OK);
    const Vertex first = readVertices(split.mesh)[0];
    EXPECT_NEAR(std::fabs(first.nx), 0.57735f, 1e-4f);
}

TEST(D3DXMesh, OptimizeSortsByAttributeAndKeepsEveryFace)
{
    FakeDevice device;
    // Each of the three ids occurs four times in mixed order, so sorting has work to do and each
    // table range below must hold four faces.
    const std::vector<DWORD> attributes = {2, 0, 1, 1, 0, 2, 2, 0, 1, 0, 1, 2};
    for (DWORD flags : {D3DXMESHOPT_ATTRSORT, D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_COMPACT | D3DXMESHOPT_VERTEXCACHE,
                        D3DXMESHOPT_STRIPREORDER}) {
        MeshHolder holder{makeCube(device, true, attributes)};
        // Taken beforehand because the mesh is changed in place, leaving no original to compare
        // with.
        const auto before = faceSet(holder.mesh);
        const std::vector<DWORD> adjacency = adjacencyOf(holder.mesh);
        std::vector<DWORD> newAdjacency(36), faceRemap(12);
        LPD3DXBUFFER vertexRemap = nullptr;
        ASSERT_EQ(holder.mesh->OptimizeInplace(flags, adjacency.data(), newAdjacency.data(), faceRemap.data(),
                                               &vertexRemap),
                  S_OK);
        EXPECT_EQ(faceSet(holder.mesh), before) << "flags " << std::hex << flags;
        const std::vector<DWORD> sorted = readAttributes(holder.mesh);
        EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end()));
        // faceRemap is indexed by the new face number and gives the old one, so the attribute must
        // have travelled with its face.
        for (DWORD f = 0; f < 12; ++f)
            EXPECT_EQ(sorted[f], attributes[faceRemap[f]]);
        // The new adjacency is the old one renumbered.
        EXPECT_EQ(newAdjacency, adjacencyOf(holder.mesh));
        ASSERT_NE(vertexRemap, nullptr);
        // All 24 vertices of the split cube are in use, so even the compacting flags drop none and
        // the remap keeps 24 entries.
        EXPECT_EQ(vertexRemap->GetBufferSize(), 24 * sizeof(DWORD));
        vertexRemap->Release();

        DWORD count = 0;
        // A null table asks for the number of ranges alone. It is asserted before the fixed array
        // of three is filled.
        ASSERT_EQ(holder.mesh->GetAttributeTable(nullptr, &count), S_OK);
        ASSERT_EQ(count, 3u);
        D3DXATTRIBUTERANGE table[3];
        holder.mesh->GetAttributeTable(table, &count);
        const std::vector<uint32_t> indices = readIndices(holder.mesh);
        for (DWORD i = 0; i < 3; ++i) {
            EXPECT_EQ(table[i].AttribId, i);
            EXPECT_EQ(table[i].FaceCount, 4u);
            // Each index of a range must fall inside the vertex span that the range declares,
            // since drawing passes that span to the device.
            for (DWORD f = table[i].FaceStart; f < table[i].FaceStart + table[i].FaceCount; ++f)
                for (int k = 0; k < 3; ++k) {
                    EXPECT_GE(indices[f * 3 + k], table[i].VertexStart);
                    EXPECT_LT(indices[f * 3 + k], table[i].VertexStart + table[i].VertexCount);
                }
        }
    }
}

TEST(D3DXMesh, CompactionDropsUnusedVerticesAndWritingAttributesDropsTheTable)
{
    FakeDevice device;
    // No face uses vertex 0, which is placed at (9, 9, 9) so that it can be recognised if it
    // survives.
    MeshHolder holder{makeMesh(device,
                               {{9, 9, 9, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0, 0},
                                {0, 1, 0, 0, 0, 0, 0, 0}},
                               {1, 2, 3}, {5})};
    ASSERT_EQ(holder.mesh->OptimizeInplace(D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_COMPACT, nullptr, nullptr, nullptr,
                                           nullptr),
              S_OK);
    EXPECT_EQ(holder.mesh->GetNumVertices(), 3u);
    // The first used vertex has moved down to number 0, so x is 0 and not 9.
    EXPECT_EQ(readVertices(holder.mesh)[0].x, 0.0f);
    DWORD count = 0;
    holder.mesh->GetAttributeTable(nullptr, &count);
    EXPECT_EQ(count, 1u);
    DWORD* attributes = nullptr;
    // Nothing is written here. Taking the lock without the read-only flag is enough to discard the
    // table, which the next count of 0 shows.
    holder.mesh->LockAttributeBuffer(0, &attributes);
    holder.mesh->UnlockAttributeBuffer();
    holder.mesh->GetAttributeTable(nullptr, &count);
    EXPECT_EQ(count, 0u);
}

TEST(D3DXMesh, StripsCoverEveryFaceOfTheSubsetExactlyOnce)
{
    FakeDevice device;
    for (bool split : {false, true}) {
        // Faces 2, 3, 6 and 7 get attribute 1, which are the whole sides 1 and 3. These meet along
        // the edge between corners 6 and 7.
        MeshHolder holder{makeCube(device, split, {0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0})};
        const std::vector<uint32_t> indices = readIndices(holder.mesh);
        for (DWORD attrib : {0u, 1u}) {
            LPDIRECT3DINDEXBUFFER8 buffer = nullptr;
            LPD3DXBUFFER lengths = nullptr;
            DWORD numIndices = 0, numStrips = 0;
            ASSERT_EQ(D3DXConvertMeshSubsetToStrips(holder.mesh, attrib, D3DXMESH_IB_MANAGED, &buffer, &numIndices,
                                                    &lengths, &numStrips),
                      S_OK);
            BYTE* data = nullptr;
            ASSERT_EQ(buffer->Lock(0, 0, &data, D3DLOCK_READONLY), S_OK);
            std::multiset<Triangle> fromStrips;
            const DWORD* length = static_cast<const DWORD*>(lengths->GetBufferPointer());
            size_t at = 0, total = 0;
            for (DWORD s = 0; s < numStrips; ++s) {
                // The lengths count triangles, and a strip of n triangles takes n + 2 indices.
                // Strips lie one after another in the buffer, so at carries on from strip to
                // strip.
                std::vector<uint32_t> strip(length[s] + 2);
                for (auto& index : strip) {
                    uint16_t value;
                    std::memcpy(&value, data + 2 * at++, 2);
                    index = value;
                }
                for (DWORD i = 0; i < length[s]; ++i) {
                    // Winding alternates along a strip, so odd triangles swap their first two
                    // indices. The strip 0, 1, 2, 3 gives (0, 1, 2) and then (2, 1, 3).
                    Triangle t = i % 2 == 0 ? Triangle{strip[i], strip[i + 1], strip[i + 2]}
                                            : Triangle{strip[i + 1], strip[i], strip[i + 2]};
                    // Rotating the smallest index to the front makes triangles comparable
                    // whichever corner they start from, without hiding a reversed winding. The
                    // expected faces get the same treatment.
                    std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
                    fromStrips.insert(t);
                }
                total += length[s] + 2;
            }
            buffer->Unlock();
            // The walk over the strips must use up the index count exactly, with no joining
            // indices between them.
            EXPECT_EQ(total, numIndices);
            std::multiset<Triangle> expected;
            const std::vector<DWORD> attributes = readAttributes(holder.mesh);
            for (DWORD f = 0; f < 12; ++f)
                if (attributes[f] == attrib) {
                    Triangle t = {indices[f * 3], indices[f * 3 + 1], indices[f * 3 + 2]};
                    std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
                    expected.insert(t);
                }
            EXPECT_EQ(fromStrips, expected);
            if (!split) {
                EXPECT_LT(numStrips, expected.size()) << "shared vertices let strips run over several faces";
            }
            buffer->Release();
            lengths->Release();
        }
        // A subset without faces gives no strips, but a buffer that can still be locked.
        LPDIRECT3DINDEXBUFFER8 buffer = nullptr;
        // Starting from 7 shows that the call itself writes the zeros.
        DWORD numIndices = 7, numStrips = 7;
        ASSERT_EQ(D3DXConvertMeshSubsetToStrips(holder.mesh, 9, D3DXMESH_IB_MANAGED, &buffer, &numIndices, nullptr,
                                                &numStrips),
                  S_OK);
        EXPECT_EQ(numIndices, 0u);
        EXPECT_EQ(numStrips, 0u);
        buffer->Release();
    }
}

TEST(D3DXMesh, RayHitsReportNearestAndAllHitsInFaceOrder)
{
    FakeDevice device;
    // Two squares facing the ray at z = 3 (attribute 0) and z = 1 (attribute 1).
    MeshHolder holder{makeMesh(device,
                               {{-1, -1, 3, 0, 0, 0, 0, 0}, {1, -1, 3, 0, 0, 0, 0, 0}, {1, 1, 3, 0, 0, 0, 0, 0},
                                {-1, 1, 3, 0, 0, 0, 0, 0}, {-1, -1, 1, 0, 0, 0, 0, 0}, {1, -1, 1, 0, 0, 0, 0, 0},
                                {1, 1, 1, 0, 0, 0, 0, 0}, {-1, 1, 1, 0, 0, 0, 0, 0}},
                               {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}, {0, 0, 1, 1})};
    // The ray meets both squares at (0.5, -0.25), which is off their diagonals, so it hits exactly
    // one face of each: face 0 at distance 3 and face 2 at distance 1.
    const D3DXVECTOR3 origin(0.5f, -0.25f, 0), direction(0, 0, 1);
    BOOL hit = FALSE;
    DWORD face = 99, count = 0;
    float u = 0, v = 0, dist = 0;
    LPD3DXBUFFER all = nullptr;
    ASSERT_EQ(D3DXIntersect(holder.mesh, &origin, &direction, &hit, &face, &u, &v, &dist, &all, &count), S_OK);
    EXPECT_TRUE(hit);
    EXPECT_EQ(face, 2u);
    EXPECT_FLOAT_EQ(dist, 1.0f);
    // The barycentric coordinates give the hit point back from the face's corners.
    EXPECT_NEAR(-1 + u * 2 + v * 2, 0.5f, 1e-6f);
    EXPECT_NEAR(-1 + v * 2, -0.25f, 1e-6f);
    ASSERT_EQ(count, 2u);
    const auto* hits = static_cast<const D3DXINTERSECTINFO*>(all->GetBufferPointer());
    // The list follows face numbers and not distance, so the farther hit on face 0 comes first
    // although the nearest hit reported above is face 2.
    EXPECT_EQ(hits[0].FaceIndex, 0u);
    EXPECT_FLOAT_EQ(hits[0].Dist, 3.0f);
    EXPECT_EQ(hits[1].FaceIndex, 2u);
    all->Release();

    // The subset form only sees its own faces; both sides count; nothing behind the start.
    ASSERT_EQ(D3DXIntersectSubset(holder.mesh, 0, &origin, &direction, &hit, &face, nullptr, nullptr, &dist, nullptr,
                                  nullptr),
              S_OK);
    EXPECT_TRUE(hit);
    EXPECT_EQ(face, 0u);
    EXPECT_FLOAT_EQ(dist, 3.0f);
    const D3DXVECTOR3 behind(0.5f, -0.25f, 5), away(0, 0, 1), back(0, 0, -1);
    ASSERT_EQ(D3DXIntersect(holder.mesh, &behind, &away, &hit, nullptr, nullptr, nullptr, nullptr, nullptr, &count), S_OK);
    EXPECT_FALSE(hit);
    EXPECT_EQ(count, 0u);
    // Starting at z = 5 and looking back, the square at z = 3 is nearest at distance 2, and the
    // one at z = 1 is the second hit.
    ASSERT_EQ(D3DXIntersect(holder.mesh, &behind, &back, &hit, nullptr, nullptr, nullptr, &dist, nullptr, &count), S_OK);
    EXPECT_TRUE(hit);
    EXPECT_FLOAT_EQ(dist, 2.0f);
    EXPECT_EQ(count, 2u);
}

TEST(D3DXMesh, BoxProbeAndBounds)
{
    const D3DXVECTOR3 lo(-1, -1, -1), hi(1, 1, 1);
    struct Case {
        D3DXVECTOR3 origin, direction;
        BOOL expected;
    } cases[] = {
        {{-5, 0, 0}, {1, 0, 0}, TRUE},     // straight through
        {{-5, 0, 0}, {-1, 0, 0}, FALSE},   // pointing away
        {{0, 0, 0}, {0, 1, 0}, TRUE},      // starting inside
        {{-5, 2, 0}, {1, 0, 0}, FALSE},    // passing beside
        {{-5, -5, 0}, {1, 1, 0}, TRUE},    // diagonal through
        {{-5, -2.5f, 0}, {1, 1, 0}, FALSE},  // diagonal past a corner
    };
    // In the last case the ray is within the box's y range for t from 1.5 to 3.5 but within its x
    // range for t from 4 to 6. The spans do not overlap, so it misses.
    for (const Case& c : cases)
        EXPECT_EQ(D3DXBoxBoundProbe(&lo, &hi, &c.origin, &c.direction), c.expected)
            << c.origin.x << "," << c.origin.y << " dir " << c.direction.x << "," << c.direction.y;

    // The fields after the position hold 9 and -9, which would widen the box if the call stepped
    // through the vertices wrongly or read past x, y and z.
    const Vertex points[] = {{1, 5, -2, 9, 9, 9, 9, 9}, {-3, 2, 4, -9, -9, -9, -9, -9}};
    D3DXVECTOR3 min, max;
    ASSERT_EQ(D3DXComputeBoundingBox(const_cast<Vertex*>(points), 2, kFvf, &min, &max), S_OK);
    // Each axis is taken separately, so the minimum mixes x from the second point with z from the
    // first.
    EXPECT_EQ(min, D3DXVECTOR3(-3, 2, -2));
    EXPECT_EQ(max, D3DXVECTOR3(1, 5, 4));
    EXPECT_EQ(D3DXGetFVFVertexSize(kFvf), 32u);
    // 12 bytes of position, 12 of normal and two pairs of texture coordinates at 8 each make 40.
    // The next format has 16 for the transformed position, 4 for the colour and 12 for three
    // texture coordinates, which make 32.
    EXPECT_EQ(D3DXGetFVFVertexSize(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2), 40u);
    EXPECT_EQ(D3DXGetFVFVertexSize(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0)), 32u);
}

TEST(D3DXMesh, CleanSplitsBowtiesThatValidMeshRejects)
{
    FakeDevice device;
    // Two triangles touching only at vertex 0.
    MeshHolder holder{makeMesh(device,
                               {{0, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0, 0, 0},
                                {-1, 0, 0, 0, 0, 0, 0, 0}, {-1, -1, 0, 0, 0, 0, 0, 0}},
                               {0, 1, 2, 0, 3, 4}, {0, 1})};
    const std::vector<DWORD> adjacency = adjacencyOf(holder.mesh);
    LPD3DXBUFFER errors = nullptr;
    EXPECT_EQ(D3DXValidMesh(holder.mesh, adjacency.data(), &errors), D3DXERR_INVALIDMESH);
    ASSERT_NE(errors, nullptr);
    EXPECT_NE(std::string(static_cast<const char*>(errors->GetBufferPointer())).find("bowtie"), std::string::npos);
    errors->Release();

    ID3DXMesh* cleaned = nullptr;
    std::vector<DWORD> cleanAdjacency(6);
    ASSERT_EQ(D3DXCleanMesh(holder.mesh, adjacency.data(), &cleaned, cleanAdjacency.data()), S_OK);
    MeshHolder cleanHolder{cleaned};
    // The five vertices become six: the second face gets its own copy of the shared vertex,
    // appended as number 5.
    EXPECT_EQ(cleaned->GetNumVertices(), 6u);
    EXPECT_EQ(cleaned->GetNumFaces(), 2u);
    EXPECT_EQ(readAttributes(cleaned), (std::vector<DWORD>{0, 1}));
    // Slot 3 is the first corner of face 1, which used vertex 0 before. The following check finds
    // the copy at the same x.
    EXPECT_EQ(readIndices(cleaned)[3], 5u);
    EXPECT_EQ(readVertices(cleaned)[5].x, 0.0f);
    EXPECT_EQ(D3DXValidMesh(cleaned, cleanAdjacency.data()), S_OK);

    // A cube is sound as it is; adjacency naming faces that do not exist is refused.
    MeshHolder cube{makeCube(device, false)};
    std::vector<DWORD> cubeAdjacency = adjacencyOf(cube.mesh);
    EXPECT_EQ(D3DXValidMesh(cube.mesh, cubeAdjacency.data()), S_OK);
    // The cube has 12 faces, so 40 names none of them. Validation reports a bad mesh, while
    // cleaning refuses the call and leaves the output pointer null.
    cubeAdjacency[4] = 40;
    EXPECT_EQ(D3DXValidMesh(cube.mesh, cubeAdjacency.data()), D3DXERR_INVALIDMESH);
    ID3DXMesh* none = nullptr;
    EXPECT_EQ(D3DXCleanMesh(cube.mesh, cubeAdjacency.data(), &none, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(none, nullptr);
}

TEST(D3DXMesh, CloneConvertsTheVertexFormatAndKeepsTheRest)
{
    FakeDevice device;
    MeshHolder holder{makeCube(device, true, {3, 3, 1, 1})};
    // Sorting first gives the source an attribute table, so the count at the end can show that the
    // clone carries it over. The ids in use are 0, 1 and 3, hence three ranges.
    holder.mesh->OptimizeInplace(D3DXMESHOPT_ATTRSORT, nullptr, nullptr, nullptr, nullptr);
    ID3DXMesh* clone = nullptr;
    const DWORD fvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2;
    ASSERT_EQ(holder.mesh->CloneMeshFVF(D3DXMESH_VB_WRITEONLY | D3DXMESH_IB_WRITEONLY, fvf, &device, &clone), S_OK);
    MeshHolder cloneHolder{clone};
    EXPECT_EQ(clone->GetFVF(), fvf);
    EXPECT_EQ(clone->GetOptions(), D3DXMESH_VB_WRITEONLY | D3DXMESH_IB_WRITEONLY);
    LPDIRECT3DVERTEXBUFFER8 vb = nullptr;
    clone->GetVertexBuffer(&vb);
    D3DVERTEXBUFFER_DESC desc;
    vb->GetDesc(&desc);
    // The second pair of texture coordinates raises the vertex from 32 to 40 bytes, for 24
    // vertices. Without a managed option the buffer belongs in the default pool.
    EXPECT_EQ(desc.Size, 24u * 40u);
    EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
    EXPECT_EQ(desc.Usage, static_cast<DWORD>(D3DUSAGE_WRITEONLY));
    BYTE* data = nullptr;
    vb->Lock(0, 0, &data, D3DLOCK_READONLY);
    const std::vector<Vertex> source = readVertices(holder.mesh);
    for (size_t i = 0; i < 24; ++i) {
        // The first 32 bytes of each vertex must match the source exactly, and the 8 bytes that
        // the source cannot supply must be zero.
        EXPECT_EQ(std::memcmp(data + i * 40, &source[i], 32), 0);
        const float second[2] = {0, 0};
        EXPECT_EQ(std::memcmp(data + i * 40 + 32, second, 8), 0);
    }
    vb->Unlock();
    vb->Release();
    EXPECT_EQ(readIndices(clone), readIndices(holder.mesh));
    EXPECT_EQ(readAttributes(clone), readAttributes(holder.mesh));
    DWORD count = 0;
    clone->GetAttributeTable(nullptr, &count);
    EXPECT_EQ(count, 3u);
}

TEST(D3DXMesh, DrawSubsetDrawsTheTableRangeThroughTheDevice)
{
    FakeDevice device;
    MeshHolder holder{makeCube(device, true, {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0})};
    // Without a table, each run of the id is drawn.
    ASSERT_EQ(holder.mesh->DrawSubset(1), S_OK);
    ASSERT_EQ(device.draws.size(), 1u);
    // Faces 4 to 9 carry id 1 in one unbroken run, so a single draw starts at index 4 * 3 = 12 and
    // covers six triangles.
    EXPECT_EQ(device.draws[0].startIndex, 12u);
    EXPECT_EQ(device.draws[0].primitiveCount, 6u);
    // With a fixed-function format, the vertex format code itself is what Direct3D 8 takes as the
    // vertex shader.
    EXPECT_EQ(device.vertexShader, kFvf);
    device.draws.clear();
    holder.mesh->OptimizeInplace(D3DXMESHOPT_ATTRSORT, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(holder.mesh->DrawSubset(0), S_OK);
    ASSERT_EQ(device.draws.size(), 1u);
    EXPECT_EQ(device.draws[0].startIndex, 0u);
    EXPECT_EQ(device.draws[0].primitiveCount, 6u);
    EXPECT_EQ(device.draws[0].minIndex, 0u);
    // The six faces with id 0 form three whole sides of four vertices each. After sorting, these
    // vertices are numbered from 0 to 11.
    EXPECT_EQ(device.draws[0].numVertices, 12u);
    device.draws.clear();
    // An id without faces counts as success and draws nothing.
    ASSERT_EQ(holder.mesh->DrawSubset(7), S_OK);
    EXPECT_TRUE(device.draws.empty());
}

TEST(D3DXMesh, CreationRefusesWhatIndicesCannotAddress)
{
    FakeDevice device;
    ID3DXMesh* mesh = nullptr;
    // The refusals are, in turn, no faces, more vertices than a 16-bit index can reach, and an
    // empty vertex format. None of them may set the output pointer.
    EXPECT_EQ(D3DXCreateMeshFVF(0, 3, D3DXMESH_MANAGED, kFvf, &device, &mesh), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXCreateMeshFVF(1, 70000, D3DXMESH_MANAGED, kFvf, &device, &mesh), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXCreateMeshFVF(1, 3, D3DXMESH_MANAGED, 0, &device, &mesh), D3DERR_INVALIDCALL);
    EXPECT_EQ(mesh, nullptr);
    // The same 70000 vertices are accepted once 32-bit indices are asked for.
    ASSERT_EQ(D3DXCreateMeshFVF(1, 70000, D3DXMESH_MANAGED | D3DXMESH_32BIT, kFvf, &device, &mesh), S_OK);
    LPDIRECT3DINDEXBUFFER8 ib = nullptr;
    mesh->GetIndexBuffer(&ib);
    D3DINDEXBUFFER_DESC desc;
    ib->GetDesc(&desc);
    EXPECT_EQ(desc.Format, D3DFMT_INDEX32);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
    ib->Release();
    mesh->Release();
    EXPECT_EQ(device.references(), 1u) << "the mesh gives back its reference to the device";
}

// A model built on a worker thread orders its first mesh there: nothing of the order may need the
// thread's exit noted with the C library's memory (a thread_local object with a destructor, which
// ends the process where that memory is refused). On fresh threads, with that memory refused
// throughout, every one of the thread's own allocations in turn refused answers
// E_OUTOFMEMORY (or is done without, as a sort's scratch), and the thread's next order, with
// memory, is the one the calling thread makes.
TEST(D3DXMesh, AFreshThreadsFirstVertexCacheOrderAnswersWhereItsMemoryIsRefused)
{
    FakeDevice device;
    const std::vector<DWORD> attributes = {2, 0, 1, 1, 0, 2, 2, 0, 1, 0, 1, 2};
    const DWORD flags = D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_COMPACT | D3DXMESHOPT_VERTEXCACHE;
    // Used for the reference and for each thread's second mesh, with memory available both times.
    const auto order = [&](ID3DXMesh* mesh) {
        EXPECT_EQ(S_OK, mesh->OptimizeInplace(flags, nullptr, nullptr, nullptr, nullptr));
        return readIndices(mesh);
    };
    MeshHolder reference{makeCube(device, true, attributes)};
    const std::vector<uint32_t> expected = order(reference.mesh);
    const testsupport::AllocationSweep sweep = testsupport::SweepAllocationFailures([&](uint64_t n) {
        bool refused = false;
        // A new thread for each n, so that anything set up on a thread's first use is set up again
        // while allocations are being refused.
        std::thread worker([&] {
            // Both meshes are built before the refusals begin, so n counts the allocations of the
            // optimizing call and not those of the set-up.
            MeshHolder first{makeCube(device, true, attributes)}, next{makeCube(device, true, attributes)};
            HRESULT hr = E_FAIL;
            {
                // Both guards live in this inner block, so memory is available again before the
                // results are read and compared.
                const testsupport::FailNthLibraryAllocation threadExits(
                    testsupport::FailNthLibraryAllocation::ThreadExitNotes(), 1, true);
                const testsupport::FailNthAllocation fail(n, false, testsupport::CountedThreads::Calling);
                hr = first.mesh->OptimizeInplace(flags, nullptr, nullptr, nullptr, nullptr);
                refused = fail.Refused() > 0;
            }
            // Success is accepted even when an allocation was refused, provided that the order is
            // still the expected one. An error must come with a refusal and be E_OUTOFMEMORY.
            if (hr == S_OK) {
                EXPECT_EQ(expected, readIndices(first.mesh)) << "allocation " << n;
            } else {
                EXPECT_TRUE(refused) << "allocation " << n;
                EXPECT_EQ(E_OUTOFMEMORY, hr) << "allocation " << n;
            }
            EXPECT_EQ(expected, order(next.mesh)) << "allocation " << n;
        });
        // Joining comes before the return because the worker writes refused, which lives on this
        // stack frame.
        worker.join();
        return refused;
    }, 1000, 1, 3);
    // Guards against a sweep that passes without having refused anything.
    EXPECT_GT(sweep.failedRuns, 3u);
}

// Every allocation of the calls that read a mesh refused in turn: each answers E_OUTOFMEMORY (never
// throws, never another answer) and leaves the mesh as it found it, with no reference kept and no
// buffer left locked; with memory, the call succeeds.
TEST(D3DXMesh, CallsThatRunOutOfMemoryKeepNoReferenceAndNoLock)
{
    FakeDevice device;
    MeshHolder holder{makeCube(device, true, {0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0})};
    ID3DXMesh* mesh = holder.mesh;
    const std::vector<DWORD> adjacency = adjacencyOf(mesh);
    // Release returns the count that remains, so an AddRef and Release pair reads the current
    // count and leaves it as it was.
    const auto references = [mesh] {
        mesh->AddRef();
        return mesh->Release();
    };
    // The baseline that each later run is compared with, taken before any allocation is refused.
    const ULONG held = references();
    // The ray enters through the side at z = 0, whose two faces have attribute 0, so the subset
    // call below has a hit to record.
    const D3DXVECTOR3 origin(0.5f, 0.5f, -1), direction(0, 0, 1);
    std::vector<DWORD> out(adjacency.size());  // the test's own memory is had before
    const struct {
        const char* name;
        std::function<HRESULT()> call;
    } calls[] = {
        {"strips", [&] {
             // Each of these calls starts with null outputs and releases whatever it was handed,
             // so a raised count on the mesh afterwards comes from the library and not from the
             // test.
             LPDIRECT3DINDEXBUFFER8 buffer = nullptr;
             LPD3DXBUFFER lengths = nullptr;
             DWORD indices = 0, strips = 0;
             const HRESULT hr = D3DXConvertMeshSubsetToStrips(mesh, 1, D3DXMESH_IB_MANAGED, &buffer, &indices,
                                                              &lengths, &strips);
             if (buffer)
                 buffer->Release();
             if (lengths)
                 lengths->Release();
             return hr;
         }},
        {"subset hit", [&] {
             BOOL hit = FALSE;
             DWORD face = 0, count = 0;
             float u = 0, v = 0, dist = 0;
             LPD3DXBUFFER all = nullptr;
             const HRESULT hr =
                 D3DXIntersectSubset(mesh, 0, &origin, &direction, &hit, &face, &u, &v, &dist, &all, &count);
             if (all)
                 all->Release();
             return hr;
         }},
        {"clean", [&] {
             ID3DXMesh* cleaned = nullptr;
             // Shares the out array with the adjacency call. Its contents are not examined, so one
             // call may overwrite what another left there.
             const HRESULT hr = D3DXCleanMesh(mesh, adjacency.data(), &cleaned, out.data());
             if (cleaned)
                 cleaned->Release();
             return hr;
         }},
        {"clone", [&] {
             ID3DXMesh* clone = nullptr;
             const HRESULT hr = mesh->CloneMeshFVF(D3DXMESH_MANAGED, D3DFVF_XYZ | D3DFVF_NORMAL, nullptr, &clone);
             if (clone)
                 clone->Release();
             return hr;
         }},
        {"adjacency", [&] {
             return mesh->GenerateAdjacency(0.0f, out.data());
         }},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.name);
        testsupport::SweepAllocationFailures([&](uint64_t n) {
            HRESULT hr = E_FAIL;
            bool refused = false;
            {
                // The guard covers the call alone. The checks after this block need memory of
                // their own and must not be counted or refused.
                const testsupport::FailNthAllocation fail(n);
                // Turns an escaping exception into a test failure that names the allocation. hr
                // then keeps E_FAIL, so the comparison below fails as well.
                try {
                    hr = c.call();
                } catch (const std::exception& e) {
                    ADD_FAILURE() << "allocation " << n << ": " << e.what() << " thrown";
                }
                refused = fail.Refused() > 0;
            }
            // Stricter than the thread test above: here any refused allocation must be reported,
            // and doing without it does not pass.
            EXPECT_EQ(refused ? E_OUTOFMEMORY : S_OK, hr) << "allocation " << n;
            EXPECT_EQ(held, references()) << "allocation " << n;
            BYTE* data = nullptr;
            DWORD* attributes = nullptr;
            // Locking again shows that a failed call did not leave the buffer locked. The locks
            // are read-only so that the mesh stays the same for the next run.
            EXPECT_EQ(S_OK, mesh->LockIndexBuffer(D3DLOCK_READONLY, &data)) << "allocation " << n;
            mesh->UnlockIndexBuffer();
            EXPECT_EQ(S_OK, mesh->LockAttributeBuffer(D3DLOCK_READONLY, &attributes)) << "allocation " << n;
            mesh->UnlockAttributeBuffer();
            // Tells the sweep whether this run reached its nth allocation or finished with fewer.
            return refused;
        }, 10000, 1, 3);
    }
}

}  // namespace
