/*
 * Finds the outline edges of a model's parts as seen from a view's eye, and draws one of the two
 * list forms. A shared builder locks the meshes, brings the eye into each part's own space, rates
 * every face by how far it turns to the eye, and hands the ratings to a callback that stores the
 * list in the part. One form keeps loose vertex pairs, the other keeps four indices per outlined
 * face for the stencil drawing at the end. The lists depend on the eye, the model's current object
 * and its animation time, so they hold only until one of these changes.
 */
#include "engine/render/Outlines.h"

#include "engine/core/View_.h"
#include "engine/render/AnimationFunctions.h"
#include "engine/render/DeviceModelData.h"
#include "engine/render/Material_.h"
#include "engine/render/Model_.h"
#include "engine/render/Object_.h"
#include "engine/render/TLXMesh_.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Compared with a cosine. Just below zero, so that a face seen exactly edge-on (0) still counts as
// facing the eye.
constexpr float kFacingEye = -1e-7f;
// Compared with the product of two faces' cosines. 0.5 and -0.5 give -0.25, an outline; 0.5 and
// 0.5 give 0.25, none. Two faces both nearly edge-on, 0.005 each, give 0.000025 and count as an
// outline too.
constexpr float kSilhouette = 0.0001f;
constexpr DWORD kNoNeighbour = 0xFFFFFFFFu;

// One mesh's buffers, locked for reading while the lists are built.
struct LockedMesh {
    const BYTE* vertices = nullptr;
    const uint16_t* indices = nullptr;
    const DWORD* attributes = nullptr;
    const DWORD* adjacency = nullptr;
    TLXMesh_* mesh = nullptr;
    UINT stride = 0;

    // Each pointer is stored as soon as its own lock succeeds, so after a failure Unlock can undo
    // exactly the locks that were taken. The caller must call it in that case.
    bool Lock(TLXMesh_* wrapped, ID3DXBuffer* neighbours)
    {
        mesh = wrapped;
        IDirect3DVertexBuffer8* buffer = mesh->CurrentVertexBuffer();
        BYTE* v = nullptr;
        BYTE* i = nullptr;
        DWORD* a = nullptr;
        if (!buffer || !mesh->m_indexBuffer || !neighbours || FAILED(buffer->Lock(0, 0, &v, D3DLOCK_READONLY)))
            return false;
        vertices = v;
        if (FAILED(mesh->m_indexBuffer->Lock(0, 0, &i, D3DLOCK_READONLY)))
            return false;
        indices = reinterpret_cast<const uint16_t*>(i);
        if (FAILED(mesh->m_mesh->LockAttributeBuffer(D3DLOCK_READONLY, &a)))
            return false;
        attributes = a;
        adjacency = static_cast<const DWORD*>(neighbours->GetBufferPointer());
        stride = mesh->m_vertexSize;
        return true;
    }
    // Releases only what is held, in reverse order, then clears the struct; calling it on an entry
    // that was never locked does nothing.
    void Unlock()
    {
        if (attributes)
            mesh->m_mesh->UnlockAttributeBuffer();
        if (indices)
            mesh->m_indexBuffer->Unlock();
        if (vertices)
            mesh->CurrentVertexBuffer()->Unlock();
        *this = LockedMesh();
    }
    D3DXVECTOR3 Position(uint16_t index) const
    {
        D3DXVECTOR3 p;
        // The position is read from the first bytes of the vertex, whatever the stride.
        std::memcpy(&p, vertices + size_t(index) * stride, sizeof p);
        return p;
    }
};

// The edges of the part's faces, judged per face. `edge(face, k, flags)` decides edge k.
struct PartFaces {
    DWORD start = 0;
    DWORD count = 0;
    std::vector<float> facing;
    bool twoSided = false;
    bool silhouettes = false;
};

// Whether edge k of face f (both relative to the part's range) is an outline: a border the eye
// sees (or of a two-sided part), or a silhouette edge (towards another part, or between a face
// that faces the eye and one that does not).
bool IsOutline(const LockedMesh& m, const PartFaces& p, DWORD f, int k, bool firstOfPair)
{
    // Adjacency holds three entries per face of the whole mesh, so the part's start is added
    // first: start 10, face 2, edge 1 reads entry 37.
    const DWORD neighbour = m.adjacency[(p.start + f) * 3 + DWORD(k)];
    if (neighbour == kNoNeighbour)
        return p.twoSided || p.facing[f] > kFacingEye;
    if (!p.silhouettes)
        return false;
    const DWORD g = neighbour - p.start;  // unsigned: faces before the range lie far outside
    // Both faces of an inner edge would report it; with firstOfPair only the lower-numbered one
    // does. Neighbours outside the part are not dropped here, as their g is at least the count.
    if (firstOfPair && g < f)
        return false;
    return g >= p.count || p.facing[f] * p.facing[g] < kSilhouette;
}

// Builds every part's lists through `build(part, mesh, faces)` for the model's current object and
// the view's eye.
template <class Build, class Free>
void BuildPartLists(Model_& model, View_* view, bool silhouettes, Build build, Free free)
{
    auto* data = static_cast<DeviceSpecificModelData_*>(model.m_primary);
    Object_* object = model.m_currentObject;
    if (!data || !data->m_meshes || !model.m_adjacency || !object || !view || !object->IsAllocated())
        return;
    std::vector<LockedMesh> locked(data->m_meshCount);
    for (uint32_t i = 0; i < data->m_meshCount; ++i) {
        // A mesh that fails to lock is left with null vertices, which makes its parts get no list
        // further down.
        if (data->m_meshes[i] && !locked[i].Lock(data->m_meshes[i], model.m_adjacency[i]))
            locked[i].Unlock();
    }
    const D3DXVECTOR3 eye(view->m_params.eye);
    const D3DXVECTOR3 lookAt(view->m_params.lookAt);
    for (uint32_t k = 0; k < model.m_partCount; ++k) {
        ModelPart& part = model.m_parts[k];
        // Freed before the checks below, so a part that is skipped ends with no list instead of
        // one built for an earlier eye.
        free(part);
        if (part.meshIndex < 0 || uint32_t(part.meshIndex) >= data->m_meshCount)
            continue;
        const LockedMesh& m = locked[size_t(part.meshIndex)];
        // A part without faces here has no list; the parts after it keep theirs.
        const D3DXATTRIBUTERANGE* range = m.vertices ? m.mesh->FindAttributeRange(k) : nullptr;
        if (!range)
            continue;

        // The eye is moved into the part's space instead of moving every vertex to the world, so
        // the face normals can come straight from the buffer.
        D3DXMATRIX inverse = *object->m_inverseWorld;
        if (part.animationTrack && model.m_animation) {
            D3DXMATRIX* node = nullptr;
            AnimationGetNodeMatrix(part.animationTrack, AnimationGetSequence(model.m_animation, object->m_animationVariant),
                                   object->m_animationTime, &node);
            if (node) {
                // An animated part is placed by its node first and by the object second; the
                // inverse must cover both, or the eye would be judged against the unanimated pose.
                const D3DXMATRIX world = *node * *object->m_world;
                D3DXMatrixInverse(&inverse, nullptr, &world);
            }
        }
        D3DXVECTOR3 partEye, partLookAt;
        D3DXVec3TransformCoord(&partEye, &eye, &inverse);
        D3DXVec3TransformCoord(&partLookAt, &lookAt, &inverse);
        const Material_* material =
            object->m_partMaterials && object->m_partMaterials[k] ? object->m_partMaterials[k] : part.material;

        PartFaces faces;
        faces.start = range->FaceStart;
        faces.count = range->FaceCount;
        faces.twoSided = material && (material->m_flags & MATERIAL_TWO_SIDED);
        faces.silhouettes = silhouettes;
        // The rating stays 0 for faces skipped below. 0 passes as facing the eye at a border, and
        // as a silhouette against a neighbour inside the part.
        faces.facing.assign(faces.count, 0.0f);
        // Points from the look-at point back to the eye; in a parallel view this one direction
        // serves every face.
        D3DXVECTOR3 parallel = partEye - partLookAt;
        D3DXVec3Normalize(&parallel, &parallel);
        for (DWORD f = 0; f < faces.count; ++f) {
            const DWORD face = faces.start + f;
            if (m.attributes[face] != k)
                continue;
            const uint16_t* corner = m.indices + size_t(face) * 3;
            const D3DXVECTOR3 p0 = m.Position(corner[0]);
            const D3DXVECTOR3 e1 = m.Position(corner[1]) - p0;
            const D3DXVECTOR3 e2 = m.Position(corner[2]) - p0;
            D3DXVECTOR3 normal;
            D3DXVec3Cross(&normal, &e1, &e2);
            D3DXVec3Normalize(&normal, &normal);
            D3DXVECTOR3 toEye = parallel;
            if (!view->m_params.parallel) {
                toEye = partEye - p0;
                D3DXVec3Normalize(&toEye, &toEye);
            }
            // Cosine between two unit vectors, from -1 to 1, positive when the normal given by the
            // corner order points towards the eye.
            faces.facing[f] = D3DXVec3Dot(&normal, &toEye);
        }
        build(part, m, faces);
    }
    for (LockedMesh& m : locked)
        m.Unlock();
}

void FreeEdges(ModelPart& part)
{
    delete[] static_cast<uint16_t*>(part.silhouetteEdges);
    part.silhouetteEdges = nullptr;
    part.silhouetteEdgeCount = 0;
}

void FreeSegments(ModelPart& part)
{
    delete[] static_cast<uint16_t*>(part.outlineEntries);
    delete[] static_cast<uint8_t*>(part.outlineEdgeCounts);
    part.outlineEntries = nullptr;
    part.outlineEdgeCounts = nullptr;
    part.outlineCount = 0;
}

}  // namespace

// Stores two vertex indices per edge, with an inner edge listed once. Without silhouettes only
// border edges are taken.
void Model_::BuildSilhouetteEdges(View_* view, bool silhouettes)
{
    BuildPartLists(*this, view, silhouettes, [](ModelPart& part, const LockedMesh& m, const PartFaces& faces) {
        std::vector<uint16_t> pairs;
        for (DWORD f = 0; f < faces.count; ++f) {
            const uint16_t* corner = m.indices + size_t(faces.start + f) * 3;
            for (int k = 0; k < 3; ++k) {
                // Edge k runs from corner k to the next one, so edge 2 joins corners 2 and 0.
                if (IsOutline(m, faces, f, k, true))
                    pairs.insert(pairs.end(), {corner[k], corner[(k + 1) % 3]});
            }
        }
        if (pairs.empty())
            return;
        auto* list = new uint16_t[pairs.size()];
        std::copy(pairs.begin(), pairs.end(), list);
        part.silhouetteEdges = list;
        // Counts edges, not indices: six indices make three edges.
        part.silhouetteEdgeCount = int32_t(pairs.size() / 2);
    }, FreeEdges);
}

// Keeps the edges grouped by face, because the drawing masks each line with its own face. An inner
// edge may therefore appear under both of its faces.
void Model_::BuildSilhouetteSegments(View_* view, bool silhouettes)
{
    BuildPartLists(*this, view, silhouettes, [](ModelPart& part, const LockedMesh& m, const PartFaces& faces) {
        std::vector<uint16_t> entries;
        std::vector<uint8_t> counts;
        for (DWORD f = 0; f < faces.count; ++f) {
            int flags = 0;
            for (int k = 0; k < 3; ++k) {
                if (IsOutline(m, faces, f, k, false))
                    flags |= 1 << k;
            }
            if (!flags)
                continue;
            // The corners turned so that the flagged edges follow each other from the first.
            const int first = (flags == 2 || flags == 6) ? 1 : (flags == 4 || flags == 5) ? 2 : 0;
            // With edges 0 and 2 flagged (flags 5) first is 2, giving corners 2, 0, 1, 2: a strip
            // of two lines covers edge 2, then edge 0.
            const uint16_t* corner = m.indices + size_t(faces.start + f) * 3;
            // The fourth entry repeats the first to close the strip for three flagged edges. The
            // first three remain the whole face in its original winding, so the same entries also
            // draw the triangle.
            for (int i = 0; i < 4; ++i)
                entries.push_back(corner[(first + i) % 3]);
            // One to three, used directly as the number of lines in the strip.
            counts.push_back(uint8_t(((flags >> 0) & 1) + ((flags >> 1) & 1) + ((flags >> 2) & 1)));
        }
        if (counts.empty())
            return;
        auto* list = new uint16_t[entries.size()];
        std::copy(entries.begin(), entries.end(), list);
        auto* edgeCounts = new uint8_t[counts.size()];
        std::copy(counts.begin(), counts.end(), edgeCounts);
        part.outlineEntries = list;
        part.outlineEdgeCounts = edgeCounts;
        part.outlineCount = int32_t(counts.size());
    }, FreeSegments);
}

void Model_::FreeSilhouetteEdges()
{
    for (uint32_t k = 0; k < m_partCount; ++k)
        FreeEdges(m_parts[k]);
}

void Model_::FreeSilhouetteSegments()
{
    for (uint32_t k = 0; k < m_partCount; ++k)
        FreeSegments(m_parts[k]);
}

// Draws by index offsets only, so the caller must already have bound the vertices and an index
// buffer holding the part's entries from index 0.
void DrawOutlineSegments(TLXMesh_* mesh, const ModelPart& part)
{
    IDirect3DDevice8* device = mesh ? mesh->m_device : nullptr;
    const auto* entries = static_cast<const uint16_t*>(part.outlineEntries);
    const auto* counts = static_cast<const uint8_t*>(part.outlineEdgeCounts);
    if (!device || !entries || !counts)
        return;
    // Covers all three stencil outcomes, so the marks do not depend on the depth test.
    auto replaceAll = [&](DWORD operation) {
        device->SetRenderState(D3DRS_STENCILPASS, operation);
        device->SetRenderState(D3DRS_STENCILZFAIL, operation);
        device->SetRenderState(D3DRS_STENCILFAIL, operation);
    };
    device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    replaceAll(D3DSTENCILOP_REPLACE);
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    for (int32_t i = 0; i < part.outlineCount; ++i) {
        const uint16_t* entry = entries + size_t(i) * 4;
        // Lowest vertex and vertex range for the draw calls: corners 7, 12 and 9 give 7 and a
        // count of 6. The fourth entry repeats the first and needs no check.
        const uint16_t low = std::min({entry[0], entry[1], entry[2]});
        const uint16_t high = std::max({entry[0], entry[1], entry[2]});
        const UINT vertexCount = UINT(high - low) + 1;
        const UINT start = UINT(i) * 4;
        // Mark the line's pixels whatever the depth, draw the face's own pixels among them (the
        // line at the face's depth), then clear the marks.
        device->SetRenderState(D3DRS_STENCILREF, 2);
        device->DrawIndexedPrimitive(D3DPT_LINESTRIP, low, vertexCount, start, counts[i]);
        device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
        replaceAll(D3DSTENCILOP_KEEP);
        // Uses the first three entries as the triangle. Keeping the stencil unchanged leaves the
        // marks in place for the strip that clears them.
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, low, vertexCount, start, 1);
        device->SetRenderState(D3DRS_STENCILREF, 0);
        device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
        replaceAll(D3DSTENCILOP_REPLACE);
        // Writes 0 over the same line pixels, so that the next face is not drawn through this
        // face's marks.
        device->DrawIndexedPrimitive(D3DPT_LINESTRIP, low, vertexCount, start, counts[i]);
    }
    // Only the enable is switched off; the function, operations and reference stay as last set.
    device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
}
