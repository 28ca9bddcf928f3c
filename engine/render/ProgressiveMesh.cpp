/*
 * Keeps a coarse base mesh and an ordered list of vertex splits that refine it. SetLevel applies
 * splits until the wanted number of positions is reached, and goes back to the base first when
 * less detail is wanted, since splits are not undone. ApplySplit edits the wedge, face and
 * position arrays, and Rebuild then turns them into a drawable mesh. A wedge is a position index
 * with a normal and texture coordinates, so several wedges can share one position.
 */
#include "engine/render/ProgressiveMesh.h"

#include "engine/core/AllGlobals_.h"
#include "engine/core/Device_.h"
#include "engine/render/DeviceModelData.h"
#include "engine/render/Model_.h"
#include "engine/render/TLXMesh_.h"

#include "d3dx8/D3DXMesh.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// A place on the mesh: a face and the corner at the vertex being walked around.
struct Corner {
    int32_t face;
    // 0 to 2, an index into the face's wedge and neighbour arrays.
    int32_t corner;
};

}  // namespace

ProgressiveMesh* ProgressiveMesh::Create(std::vector<ProgressiveMeshWedge> wedges, std::vector<ProgressiveMeshFace> faces,
                                         std::vector<float> positions, std::vector<VertexSplitRecord> splits,
                                         uint32_t capacity)
{
    // Positions are stored flat, three floats each.
    const size_t positionCount = positions.size() / 3;
    if (positions.size() % 3 != 0)
        return nullptr;
    for (const ProgressiveMeshWedge& wedge : wedges) {
        if (wedge.position < 0 || size_t(wedge.position) >= positionCount)
            return nullptr;
    }
    // Later code follows these indices without checking them again. A neighbour of -1 marks a
    // border edge.
    for (const ProgressiveMeshFace& face : faces) {
        for (int k = 0; k < 3; ++k) {
            if (face.wedge[k] < 0 || size_t(face.wedge[k]) >= wedges.size() || face.neighbour[k] < -1 ||
                (face.neighbour[k] >= 0 && size_t(face.neighbour[k]) >= faces.size()))
                return nullptr;
        }
    }
    auto* mesh = new (std::nothrow) ProgressiveMesh();
    if (!mesh)
        return nullptr;
    // The capacity is raised if needed so that the base wedges fit.
    mesh->m_capacity = std::max<uint32_t>(capacity, static_cast<uint32_t>(wedges.size()));
    mesh->m_baseWedges = std::move(wedges);
    mesh->m_baseFaces = std::move(faces);
    mesh->m_basePositions = std::move(positions);
    mesh->m_splits = std::move(splits);
    mesh->RestoreBase();
    mesh->Rebuild();
    return mesh;
}

ProgressiveMesh::~ProgressiveMesh()
{
    if (m_mesh)
        m_mesh->Release();
}

void ProgressiveMesh::Release()
{
    if (--m_refCount == 0)
        delete this;
}

uint32_t ProgressiveMesh::GetCapacity() const
{
    return m_capacity;
}

// Adds no reference. The next Rebuild releases this mesh, so the pointer must not be kept across
// SetLevel; it is null when no mesh could be built.
TLXMesh_* ProgressiveMesh::GetMesh() const
{
    return m_mesh;
}

void ProgressiveMesh::DrawInstanced(uint32_t part, const std::vector<Object_*>& instances, const D3DXMATRIX* mirror,
                                    bool writeStencil, bool insideStencil, int32_t reference,
                                    const PartAnimation& animation) const
{
    if (m_mesh)
        DrawPartInstances(m_mesh, part, instances, mirror, writeStencil, insideStencil, reference, animation);
}

// The maximum face count assumes every split is applied: 100 base faces, 10 splits with positive
// rotation and 3 others give 123. The vertex maximum is the capacity, which ApplySplit does not
// exceed.
void ProgressiveMesh::GetCounts(uint32_t* minVertices, uint32_t* maxVertices, uint32_t* minFaces,
                                uint32_t* maxFaces) const
{
    uint32_t faces = static_cast<uint32_t>(m_baseFaces.size());
    for (const VertexSplitRecord& split : m_splits)
        faces += split.rotation > 0 ? 2 : 1;
    *minVertices = static_cast<uint32_t>(m_baseWedges.size());
    *maxVertices = m_capacity;
    *minFaces = static_cast<uint32_t>(m_baseFaces.size());
    *maxFaces = faces;
}

void ProgressiveMesh::RestoreBase()
{
    m_wedges = m_baseWedges;
    // ApplySplit stays within the capacity, so appended wedges cause no reallocation.
    m_wedges.reserve(m_capacity);
    m_faces = m_baseFaces;
    m_positions = m_basePositions;
    m_nextSplit = 0;
}

// The target counts positions, not faces or wedges. From a base of 50, going from 60 to 55
// restores the base and applies 5 splits; going on to 58 continues with the next 3. A target below
// the base count yields the base.
void ProgressiveMesh::SetLevel(uint32_t target)
{
    if (target == m_target || m_splits.empty())
        return;
    if (target < m_target)
        RestoreBase();
    m_target = target;
    while (m_nextSplit < m_splits.size() && PositionCount() < target) {
        if (!ApplySplit(m_splits[m_nextSplit]))
            return;
        ++m_nextSplit;
    }
    Rebuild();
}

// Works in two phases. The first walks the faces around the vertex and checks everything that can
// fail, returning false with the arrays untouched. The second makes the change and cannot be
// refused, so no half-made split remains.
bool ProgressiveMesh::ApplySplit(const VertexSplitRecord& split)
{
    const int32_t faceCount = static_cast<int32_t>(m_faces.size());
    const int32_t c0 = split.flags & VSPLIT_CORNER_MASK;
    const int32_t f0 = split.face;
    if (f0 >= faceCount || c0 > 2)
        return false;
    const int32_t vs = m_wedges[size_t(m_faces[size_t(f0)].wedge[c0])].position;
    // The walk compares positions, not wedges, because neighbouring faces may use different wedges
    // at the same vertex.
    auto positionAt = [&](int32_t face, int32_t corner) {
        return m_wedges[size_t(m_faces[size_t(face)].wedge[corner])].position;
    };
    // One step around the vertex: across the edge arriving at it (right) or leaving it (left).
    auto rotate = [&](Corner at, bool right, Corner& next) {
        // neighbour[k] lies across the edge from corner k to corner k + 1. For corner 0, going
        // right crosses edge 2 and going left crosses edge 0.
        const int32_t across = m_faces[size_t(at.face)].neighbour[right ? (at.corner + 2) % 3 : at.corner];
        if (across < 0)
            return false;
        for (int32_t k = 0; k < 3; ++k) {
            if (positionAt(across, k) == vs) {
                next = {across, k};
                return true;
            }
        }
        return false;
    };

    // The faces that move to the new vertex, and the faces that keep the old one beside them.
    const bool twoFaces = split.rotation > 0;
    std::vector<Corner> moving = {{f0, c0}};
    int32_t leftFace = -1, rightFace = -1;
    Corner last = {f0, c0};  // the moving face on the right end
    if (twoFaces) {
        Corner at = {f0, c0};
        // A positive rotation is the number of moving faces. With 3, the first two steps add faces
        // to the starting one and the third finds the right face, which keeps the old vertex.
        for (int32_t step = 1; step <= split.rotation; ++step) {
            Corner next;
            // Coming back to the start means the walk has circled the vertex, with no face left to
            // keep it.
            if (!rotate(at, true, next) || next.face == f0)
                return false;
            if (step < split.rotation)
                moving.push_back(next);
            else
                rightFace = next.face;
            at = next;
        }
        last = moving.back();
        leftFace = m_faces[size_t(f0)].neighbour[c0];
        // The left face has to keep the old vertex, so it must not be among the moving ones.
        for (const Corner& m : moving) {
            if (m.face == leftFace)
                return false;
        }
    } else {
        Corner at = {f0, c0};
        // Here the rotation counts extra faces to the left: -2 moves three faces, 0 only the
        // starting one. The right end is then the starting face, which last already holds.
        for (int32_t step = 1; step <= -int32_t(split.rotation); ++step) {
            Corner next;
            if (!rotate(at, false, next) || next.face == f0)
                return false;
            moving.push_back(next);
            at = next;
        }
        // The moving fan must end at the border.
        if (m_faces[size_t(at.face)].neighbour[at.corner] >= 0)
            return false;
        rightFace = m_faces[size_t(f0)].neighbour[(c0 + 2) % 3];
    }

    // The wedges of the vertex that move, each to get a twin, and the wedge data they take.
    std::vector<int32_t> moved;
    // Faces sharing a wedge list it once. The order of first appearance matters, because flag bit
    // i and its data belong to entry i.
    for (const Corner& m : moving) {
        const int32_t wedge = m_faces[size_t(m.face)].wedge[m.corner];
        if (std::find(moved.begin(), moved.end(), wedge) == moved.end())
            moved.push_back(wedge);
    }
    size_t dataNeeded = 0;
    // A flagged wedge takes 5 floats: 3 for the normal and 2 for the texture coordinates. Two
    // flagged wedges need 10.
    for (size_t i = 0; i < moved.size() && i < kVertexSplitWedgeFlags; ++i) {
        if (split.flags & (VSPLIT_WEDGE_FLAG0 << i))
            dataNeeded += 5;
    }
    if (m_wedges.size() + moved.size() > m_capacity || split.wedgeData.size() < dataNeeded)
        return false;

    // From here on the split is made.
    const int32_t vt = PositionCount();
    // The two vertices move apart symmetrically: a coordinate of 4 with a delta of 1 becomes 5 for
    // the new vertex and 3 for the old.
    for (int i = 0; i < 3; ++i) {
        const float old = m_positions[size_t(vs) * 3 + size_t(i)];
        m_positions.push_back(old + split.delta[i]);
        m_positions[size_t(vs) * 3 + size_t(i)] = old - split.delta[i];
    }
    std::vector<int32_t> twins;
    size_t data = 0;
    for (size_t i = 0; i < moved.size(); ++i) {
        // This reference points into m_wedges, so all changes to the old wedge come before the
        // push_back below.
        ProgressiveMeshWedge& old = m_wedges[size_t(moved[i])];
        ProgressiveMeshWedge twin = old;
        twin.position = vt;
        // An unflagged wedge, or one past the last flag, gets a twin that differs only in
        // position.
        if (i < kVertexSplitWedgeFlags && (split.flags & (VSPLIT_WEDGE_FLAG0 << i))) {
            const float* d = split.wedgeData.data() + data;
            data += 5;
            for (int k = 0; k < 3; ++k) {
                twin.normal[k] += d[k];
                old.normal[k] -= d[k];
            }
            for (int k = 0; k < 2; ++k) {
                twin.uv[k] += d[3 + k];
                old.uv[k] -= d[3 + k];
            }
        }
        twins.push_back(static_cast<int32_t>(m_wedges.size()));
        m_wedges.push_back(twin);
    }
    // Only valid for a wedge listed in moved; twins has the same order.
    auto twinOf = [&](int32_t wedge) {
        return twins[size_t(std::find(moved.begin(), moved.end(), wedge) - moved.begin())];
    };
    // The old-vertex wedge of a face that keeps the vertex, or the given one without such a face.
    auto keptWedge = [&](int32_t face, int32_t otherwise) {
        if (face >= 0) {
            for (int32_t k = 0; k < 3; ++k) {
                if (positionAt(face, k) == vs)
                    return m_faces[size_t(face)].wedge[k];
            }
        }
        return otherwise;
    };
    // Read before the moving faces switch to their twins, since twinOf needs the old wedge
    // numbers.
    const int32_t firstWedge = m_faces[size_t(f0)].wedge[c0];
    const int32_t lastWedge = m_faces[size_t(last.face)].wedge[last.corner];
    const int32_t leftKept = keptWedge(leftFace, firstWedge);
    const int32_t rightKept = keptWedge(rightFace, lastWedge);
    // Faces that shared a wedge get the same twin, so they stay joined without a seam.
    for (const Corner& m : moving) {
        int32_t& wedge = m_faces[size_t(m.face)].wedge[m.corner];
        wedge = twinOf(wedge);
    }

    // Points the face's edge that borders `from` at `to`.
    auto rewire = [&](int32_t face, int32_t from, int32_t to) {
        if (face < 0)
            return;
        for (int32_t& neighbour : m_faces[size_t(face)].neighbour) {
            if (neighbour == from) {
                neighbour = to;
                return;
            }
        }
    };
    // The first new face takes the next free index and the second the one after. With 20 faces
    // these are 20 and 21, which is why the left face can name its partner before that exists.
    const int32_t first = faceCount;
    if (twoFaces) {
        // (old vertex, the far corner of the first moving face's leaving edge, new vertex).
        const ProgressiveMeshFace& start = m_faces[size_t(f0)];
        ProgressiveMeshFace left = {};
        left.wedge[0] = leftKept;
        left.wedge[1] = start.wedge[(c0 + 1) % 3];
        left.wedge[2] = twinOf(firstWedge);
        left.neighbour[0] = leftFace;
        left.neighbour[1] = f0;
        left.neighbour[2] = first + 1;
        left.attribute = (split.flags & VSPLIT_FIRST_ATTRIBUTE_FROM_FACE) ? start.attribute : int32_t(split.attribute[0]);
        // Both faces beside the new one must point back at it, or later walks around the vertex
        // would skip it.
        rewire(leftFace, f0, first);
        m_faces[size_t(f0)].neighbour[c0] = first;
        m_faces.push_back(left);
    }
    // (new vertex, the far corner of the last moving face's arriving edge, old vertex).
    const int32_t rightNew = static_cast<int32_t>(m_faces.size());
    // Fetched only after the left face is appended, because push_back may move the array and
    // invalidate an earlier reference.
    const ProgressiveMeshFace& end = m_faces[size_t(last.face)];
    ProgressiveMeshFace right = {};
    right.wedge[0] = twinOf(lastWedge);
    right.wedge[1] = end.wedge[(last.corner + 2) % 3];
    right.wedge[2] = rightKept;
    right.neighbour[0] = last.face;
    right.neighbour[1] = rightFace;
    // The edge between old and new vertex joins the two new faces; with a single new face it is a
    // border.
    right.neighbour[2] = twoFaces ? first : -1;
    // A split that adds one face uses the first attribute and its flag for it; the second pair
    // applies only when two are added.
    const bool fromFace = (split.flags & (twoFaces ? VSPLIT_SECOND_ATTRIBUTE_FROM_FACE : VSPLIT_FIRST_ATTRIBUTE_FROM_FACE)) != 0;
    right.attribute = fromFace ? end.attribute : int32_t(split.attribute[twoFaces ? 1 : 0]);
    rewire(rightFace, last.face, rightNew);
    m_faces[size_t(last.face)].neighbour[(last.corner + 2) % 3] = rightNew;
    m_faces.push_back(right);
    return true;
}

// The old mesh is released first, so a failure at any later step leaves m_mesh null and
// DrawInstanced draws nothing.
void ProgressiveMesh::Rebuild()
{
    if (m_mesh) {
        m_mesh->Release();
        m_mesh = nullptr;
    }
    IDirect3DDevice8* device = GetPrimaryDevice();
    const DWORD faces = static_cast<DWORD>(m_faces.size());
    const DWORD vertices = static_cast<DWORD>(m_wedges.size());
    // Indices are 16 bits wide.
    if (!device || faces == 0 || vertices == 0 || vertices > 0xFFFF)
        return;
    ID3DXMesh* mesh = nullptr;
    if (FAILED(D3DXCreateMeshFVF(faces, vertices, D3DXMESH_MANAGED, Model_::kFvf, device, &mesh)))
        return;
    bool filled = false;
    BYTE* vertexBytes = nullptr;
    if (SUCCEEDED(mesh->LockVertexBuffer(0, &vertexBytes))) {
        for (DWORD v = 0; v < vertices; ++v) {
            const ProgressiveMeshWedge& wedge = m_wedges[v];
            // Position, normal and texture coordinates fill 8 of the 10 floats; the last two stay
            // zero.
            float vertex[10] = {};
            // Wedges that share a position each get their own copy of it in the vertex buffer.
            std::memcpy(vertex, &m_positions[size_t(wedge.position) * 3], 3 * sizeof(float));
            std::memcpy(vertex + 3, wedge.normal, sizeof wedge.normal);
            std::memcpy(vertex + 6, wedge.uv, sizeof wedge.uv);
            std::memcpy(vertexBytes + size_t(v) * Model_::kVertexSize, vertex, sizeof vertex);
        }
        mesh->UnlockVertexBuffer();
        BYTE* indexBytes = nullptr;
        if (SUCCEEDED(mesh->LockIndexBuffer(0, &indexBytes))) {
            auto* indices = reinterpret_cast<uint16_t*>(indexBytes);
            for (DWORD f = 0; f < faces; ++f) {
                for (int k = 0; k < 3; ++k)
                    indices[f * 3 + DWORD(k)] = static_cast<uint16_t>(m_faces[f].wedge[k]);
            }
            mesh->UnlockIndexBuffer();
            DWORD* attributes = nullptr;
            if (SUCCEEDED(mesh->LockAttributeBuffer(0, &attributes))) {
                for (DWORD f = 0; f < faces; ++f)
                    attributes[f] = static_cast<DWORD>(m_faces[f].attribute);
                mesh->UnlockAttributeBuffer();
                // Reached only when the vertex, index and attribute buffers were all locked and
                // written.
                filled = true;
            }
        }
    }
    ID3DXBuffer* adjacency = nullptr;
    if (!filled || FAILED(D3DXCreateBuffer(faces * 3 * sizeof(DWORD), &adjacency))) {
        mesh->Release();
        return;
    }
    auto* neighbours = static_cast<DWORD*>(adjacency->GetBufferPointer());
    for (DWORD f = 0; f < faces; ++f) {
        // A border neighbour of -1 becomes 0xFFFFFFFF, which D3DX reads as no adjacent face.
        for (int k = 0; k < 3; ++k)
            neighbours[f * 3 + DWORD(k)] = static_cast<DWORD>(m_faces[f].neighbour[k]);
    }
    if (FAILED(TLXMesh_::CreateFromMesh(mesh, &adjacency, false, nullptr, 0, 0, &m_mesh, true)))
        m_mesh = nullptr;
    // The buffer was passed by address, so the call may have changed it; whatever the pointer
    // holds now is released.
    if (adjacency)
        adjacency->Release();
}
