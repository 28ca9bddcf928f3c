// Building a model from raw vertex, index and part arrays. One mesh addresses at most 65,280
// vertices with 16-bit indices, so a larger model is split into pieces with a mesh each.
#include "engine/core/AllGlobals_.h"
#include "engine/core/Device_.h"
#include "engine/render/DeviceModelData.h"
#include "engine/render/Material_.h"
#include "engine/render/Model_.h"
#include "engine/render/TLXMesh_.h"

#include "d3dx8/D3DX8Math.h"
#include "d3dx8/D3DXMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace {

// A run of consecutive parts stored in one mesh; vertex and face ranges in the model's arrays.
struct Piece {
    // Vertex indices in this range are absolute; MakePieceMesh subtracts firstVertex when it
    // writes the mesh's own indices.
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t firstFace = 0;
    uint32_t faceCount = 0;
    uint32_t firstPart = 0;
    uint32_t partCount = 0;
};

// The model's arrays once reordered for splitting.
struct Geometry {
    std::vector<float> vertices;  // 5 per vertex
    std::vector<float> normals;   // 3 per vertex, empty without normals
    std::vector<uint32_t> indices;
};

// Checks everything the later steps use as an array index, since they do no range checks of their
// own.
bool InputFits(const float* vertices, uint32_t vertexCount, const uint32_t* indices, uint32_t faceCount,
               const ModelPart* parts, uint32_t partCount, const ModelLightInput* lights, uint32_t lightCount)
{
    if ((vertexCount && !vertices) || (faceCount && !indices) || (partCount && !parts) || (lightCount && !lights))
        return false;
    // Counted in 64 bits, because three times a large face count would wrap in 32 bits and end the
    // check early.
    for (uint64_t i = 0; i < uint64_t(faceCount) * 3; ++i) {
        if (indices[i] >= vertexCount)
            return false;
    }
    for (uint32_t p = 0; p < partCount; ++p) {
        const ModelPart& part = parts[p];
        if (part.faceCount < 0)
            return false;
        // A part without faces may carry any first face. The sum is formed in 64 bits so that two
        // large values cannot wrap into range.
        if (part.faceCount > 0 && (part.firstFace < 0 || int64_t(part.firstFace) + part.faceCount > faceCount))
            return false;
    }
    return true;
}

uint32_t AppendVertex(Geometry& out, const float* vertices, const float* normals, uint32_t source)
{
    // The index is taken before the insertion: with 20 floats stored, the next vertex is number 4.
    const uint32_t index = static_cast<uint32_t>(out.vertices.size() / 5);
    out.vertices.insert(out.vertices.end(), vertices + size_t(source) * 5, vertices + size_t(source) * 5 + 5);
    if (normals)
        out.normals.insert(out.normals.end(), normals + size_t(source) * 3, normals + size_t(source) * 3 + 3);
    return index;
}

// Renumbers the vertices part by part in order of first use, so that each part's vertices are
// consecutive and the corners of each face lie less than `span` indices apart. Faces follow the
// parts; each part's first face is updated.
void ReorderVertices(const float* vertices, const float* normals, uint32_t vertexCount, const uint32_t* indices,
                     std::vector<ModelPart>& parts, uint32_t span, Geometry& out)
{
    // A stamp of p + 1 means the vertex was already placed for part p, and 0 means not at all.
    // This spares clearing the table for each part, and a vertex used by two parts is stored once
    // for each.
    std::vector<uint32_t> stamp(vertexCount, 0);
    std::vector<uint32_t> placed(vertexCount, 0);
    for (size_t p = 0; p < parts.size(); ++p) {
        ModelPart& part = parts[p];
        // Faces are written out part by part, so a face that two parts share appears twice and a
        // face in no part is dropped.
        const uint32_t firstFace = static_cast<uint32_t>(out.indices.size() / 3);
        for (int32_t f = 0; f < part.faceCount; ++f) {
            const uint32_t* face = indices + (size_t(part.firstFace) + f) * 3;
            uint32_t corner[3];
            for (int j = 0; j < 3; ++j) {
                const uint32_t old = face[j];
                if (stamp[old] != p + 1) {
                    stamp[old] = static_cast<uint32_t>(p + 1);
                    placed[old] = AppendVertex(out, vertices, normals, old);
                }
                corner[j] = placed[old];
            }
            // While the corners lie too far apart, the lowest one is stored again at the end. With
            // a span of 4, corners 0, 9 and 10 become 11, 9 and 10, which fits. After at most
            // three copies the corners are the last three vertices, 2 apart at most, so the loop
            // ends for any span of 3 or more.
            for (;;) {
                const uint32_t* low = std::min_element(corner, corner + 3);
                if (*std::max_element(corner, corner + 3) - *low < span)
                    break;
                const uint32_t old = face[low - corner];
                // The new place is also remembered for later faces of the part, which keeps them
                // near the end of the array and saves further copies.
                placed[old] = AppendVertex(out, vertices, normals, old);
                corner[low - corner] = placed[old];
            }
            out.indices.insert(out.indices.end(), corner, corner + 3);
        }
        part.firstFace = static_cast<int32_t>(firstFace);
    }
}

// An inclusive range of vertex indices. The starting values make an empty range, which leaves the
// other one unchanged when the two are joined.
struct VertexRange {
    uint32_t low = std::numeric_limits<uint32_t>::max();
    uint32_t high = 0;
    bool Empty() const { return low > high; }
    VertexRange With(const VertexRange& other) const
    {
        return {std::min(low, other.low), std::max(high, other.high)};
    }
    // Both ends count, so 3 to 5 spans 3 vertices. The 64-bit result holds even the full 32-bit
    // range.
    uint64_t Span() const { return Empty() ? 0 : uint64_t(high) - low + 1; }
};

VertexRange FaceRange(const std::vector<uint32_t>& indices, uint32_t face)
{
    const uint32_t* c = &indices[size_t(face) * 3];
    return {std::min({c[0], c[1], c[2]}), std::max({c[0], c[1], c[2]})};
}

// Cuts parts with more than maxFaces faces or a vertex span above maxSpan into consecutive
// parts. The pieces after the first of a part are copies of its record: `copies` marks them, and
// the caller counts their materials. False when a single face spans more than maxSpan vertices.
bool SplitParts(const std::vector<ModelPart>& parts, const std::vector<uint32_t>& indices, uint32_t maxSpan,
                uint32_t maxFaces, std::vector<ModelPart>& out, std::vector<VertexRange>& ranges,
                std::vector<bool>& copies)
{
    for (const ModelPart& part : parts) {
        // The record is copied with its material pointer but without a new reference, which is why
        // the copies are reported to the caller.
        ModelPart piece = part;
        VertexRange range;
        bool copy = false;
        // A part without faces passes through whole with an empty range, so it still has a record
        // in the model.
        if (part.faceCount > 0) {
            piece.faceCount = 0;
            for (int32_t f = part.firstFace; f < part.firstFace + part.faceCount; ++f) {
                const VertexRange face = FaceRange(indices, static_cast<uint32_t>(f));
                // ReorderVertices with the same span rules this out, as its corners differ by less
                // than the span.
                if (face.Span() > maxSpan)
                    return false;
                const VertexRange grown = range.With(face);
                // A piece is closed only once it has a face, so no empty piece arises. With at
                // most 2 faces each, a part of 5 faces becomes pieces of 2, 2 and 1, marked false,
                // true and true in copies.
                if (piece.faceCount > 0 && (uint32_t(piece.faceCount) + 1 > maxFaces || grown.Span() > maxSpan)) {
                    out.push_back(piece);
                    ranges.push_back(range);
                    copies.push_back(copy);
                    copy = true;
                    piece.firstFace = f;
                    piece.faceCount = 0;
                    // The face that did not fit starts the next range alone; the old range must
                    // not carry over.
                    range = face;
                } else {
                    range = grown;
                }
                ++piece.faceCount;
            }
        }
        // The last piece is still open when the loop ends, and for an uncut part it is the only
        // one.
        out.push_back(piece);
        ranges.push_back(range);
        copies.push_back(copy);
    }
    return true;
}

// Groups consecutive parts into pieces within the 16-bit limits; renumbers each part's mesh and
// makes its first face relative to its piece.
std::vector<Piece> GroupPieces(std::vector<ModelPart>& parts, const std::vector<VertexRange>& ranges,
                               uint32_t totalFaces)
{
    std::vector<Piece> pieces;
    Piece current;
    VertexRange range;
    uint32_t faces = 0;
    // Ends the current piece before endPart. A piece without any vertices gets the range 0, 0,
    // since an empty range has no usable low end.
    auto close = [&](uint32_t endPart) {
        current.partCount = endPart - current.firstPart;
        current.faceCount = faces;
        current.firstVertex = range.Empty() ? 0 : range.low;
        current.vertexCount = static_cast<uint32_t>(range.Span());
        pieces.push_back(current);
    };
    current.firstFace = parts.empty() ? totalFaces : static_cast<uint32_t>(parts[0].firstFace);
    for (uint32_t k = 0; k < parts.size(); ++k) {
        const ModelPart& part = parts[k];
        if (part.faceCount > 0) {
            const VertexRange grown = range.With(ranges[k]);
            // With a limit of 65,280, parts of 40,000, 20,000 and 10,000 faces give two pieces:
            // 60,000 faces fit, 70,000 do not. The test for faces > 0 keeps a piece from being
            // closed before it holds any.
            if (faces > 0 && (uint64_t(faces) + part.faceCount > Model_::kPieceLimit ||
                              grown.Span() > Model_::kPieceLimit)) {
                close(k);
                current = Piece();
                current.firstPart = k;
                // Faces were stored in part order, so the piece's faces run on without a gap from
                // this one.
                current.firstFace = static_cast<uint32_t>(part.firstFace);
                range = ranges[k];
                faces = 0;
            } else {
                range = grown;
            }
            faces += static_cast<uint32_t>(part.faceCount);
        }
    }
    // Runs even without parts, so the result has at least one piece.
    close(static_cast<uint32_t>(parts.size()));
    for (uint32_t p = 0; p < pieces.size(); ++p) {
        for (uint32_t k = pieces[p].firstPart; k < pieces[p].firstPart + pieces[p].partCount; ++k) {
            parts[k].meshIndex = static_cast<int32_t>(p);
            // In the example above the third part starts at face 60,000 of the model, and at face
            // 0 of its own piece.
            parts[k].firstFace -= static_cast<int32_t>(pieces[p].firstFace);
        }
    }
    return pieces;
}

// A managed mesh of the piece's faces and vertices on the device; null when it cannot be made.
HRESULT MakePieceMesh(IDirect3DDevice8* device, const Piece& piece, const float* vertices, const float* normals,
                      const uint32_t* indices, ID3DXMesh** made)
{
    *made = nullptr;
    ID3DXMesh* mesh = nullptr;
    // The mesh is created without the 32-bit flag, so its index buffer holds 16-bit values.
    HRESULT hr = D3DXCreateMeshFVF(piece.faceCount, piece.vertexCount, D3DXMESH_MANAGED, Model_::kFvf, device, &mesh);
    if (FAILED(hr))
        return hr;
    BYTE* out = nullptr;
    if (FAILED(hr = mesh->LockVertexBuffer(0, &out))) {
        mesh->Release();
        return hr;
    }
    for (uint32_t v = 0; v < piece.vertexCount; ++v) {
        const size_t source = size_t(piece.firstVertex) + v;
        // Positions go to floats 0 to 2, normals to 3 to 5 and the input's last two floats to 6
        // and 7. The zero fill covers missing normals and floats 8 and 9.
        float vertex[10] = {};
        std::memcpy(vertex, vertices + source * 5, 3 * sizeof(float));
        if (normals)
            std::memcpy(vertex + 3, normals + source * 3, 3 * sizeof(float));
        vertex[6] = vertices[source * 5 + 3];
        vertex[7] = vertices[source * 5 + 4];
        std::memcpy(out + size_t(v) * Model_::kVertexSize, vertex, sizeof vertex);
    }
    mesh->UnlockVertexBuffer();
    BYTE* indexBytes = nullptr;
    if (FAILED(hr = mesh->LockIndexBuffer(0, &indexBytes))) {
        mesh->Release();
        return hr;
    }
    auto* index = reinterpret_cast<uint16_t*>(indexBytes);
    // Subtracting the piece's first vertex brings the index into 16 bits: vertex 70,000 in a piece
    // that starts at 65,000 becomes 5,000.
    for (size_t i = 0; i < size_t(piece.faceCount) * 3; ++i)
        index[i] = static_cast<uint16_t>(indices[size_t(piece.firstFace) * 3 + i] - piece.firstVertex);
    mesh->UnlockIndexBuffer();
    *made = mesh;
    // The caller now owns the mesh; each failing path above has released it.
    return S_OK;
}

// The material references that part records hold while the model is built; let go unless the
// model's own records took them over.
struct PartReferences {
    // Null once the references have been handed over; the destructor then releases nothing.
    std::vector<ModelPart>* parts;
    ~PartReferences()
    {
        if (!parts)
            return;
        for (ModelPart& part : *parts)
            if (part.material)
                part.material->Release();
    }
};

// The meshes of the pieces until the model's device data takes them.
struct PieceMeshes {
    // The owner of the array and of its entries. An entry may be null when building stopped early,
    // and a null array means that ownership has moved on.
    TLXMesh_** meshes = nullptr;
    uint32_t count = 0;
    ~PieceMeshes()
    {
        if (!meshes)
            return;
        for (uint32_t p = 0; p < count; ++p)
            if (meshes[p])
                meshes[p]->Release();
        delete[] meshes;
    }
};

// Sorting by attribute moves each part's faces together in part order; the part records follow,
// so that a part's first face is where its faces are in the mesh.
void FollowAttributeSort(const TLXMesh_& mesh, ModelPart* parts, uint32_t partCount)
{
    for (DWORD i = 0; i < mesh.m_attributeCount; ++i) {
        const D3DXATTRIBUTERANGE& range = mesh.m_attributes[i];
        // For an id below the base the subtraction wraps to a large number, which the next test
        // turns away. With base 4, id 6 is part 2 of this mesh.
        const uint32_t k = range.AttribId - mesh.m_attributeBase;
        if (range.AttribId >= mesh.m_attributeBase && k < partCount && parts[k].faceCount > 0 &&
            range.FaceCount == static_cast<DWORD>(parts[k].faceCount))
            parts[k].firstFace = static_cast<int32_t>(range.FaceStart);
    }
}

}  // namespace

// Fills a fresh model in one pass: check, copy the parts, split if needed, make one mesh per
// piece, then hand the meshes to the primary device data. The result stays at E_FAIL until the
// end, so each early return reports failure without further work. The caller keeps its arrays;
// materials get a reference per part record.
void Model_::BuildFromArrays(bool noSplit, const float* vertices, const float* normals, uint32_t vertexCount,
                             const uint32_t* indices, uint32_t faceCount, const ModelPart* parts, uint32_t partCount,
                             Animation_* animation, HRESULT* result, uint8_t turned, const ModelLightInput* lights,
                             uint32_t lightCount, bool fullOptimize, uint32_t maxVertexSpan, uint32_t maxPartFaces)
{
    // Limits above the piece limit could not be stored with 16-bit indices.
    const uint32_t span = maxVertexSpan == 0 ? kPieceLimit : std::min(maxVertexSpan, kPieceLimit);
    const uint32_t partFaces = maxPartFaces == 0 ? kPieceLimit : std::min(maxPartFaces, kPieceLimit);
    Init();
    if (result)
        *result = E_FAIL;
    // Importers and files feed this: data that does not fit is refused before anything is built.
    if (!InputFits(vertices, vertexCount, indices, faceCount, parts, partCount, lights, lightCount) || span < 3)
        return;
    m_noSplit = noSplit ? 1 : 0;
    m_turned = turned;
    if (lightCount) {
        m_lights = new ModelLightRecord[lightCount];
        m_lightCount = lightCount;
        for (uint32_t i = 0; i < lightCount; ++i) {
            std::memcpy(m_lights[i].position, lights[i].position, sizeof m_lights[i].position);
            std::memcpy(m_lights[i].color, lights[i].color, sizeof m_lights[i].color);
            m_lights[i].alpha = 1.0f;
        }
    }
    // A working copy, because splitting rewrites first faces and mesh numbers while the caller's
    // records are constant.
    std::vector<ModelPart> work(parts, parts + partCount);
    for (ModelPart& part : work) {
        if (part.material)
            part.material->AddRef();
    }
    // From here on an early return gives the material references back. The guard is declared after
    // the vector, so it is destroyed while the vector still exists.
    PartReferences workReferences{&work};

    Geometry reordered;
    std::vector<Piece> pieces;
    const float* vertexData = vertices;
    const float* normalData = normals;
    const uint32_t* indexData = indices;
    // Either count alone forces the split. Below the limit the arrays are used as given, and the
    // span and face limits for parts are not applied.
    if (faceCount > kPieceLimit || vertexCount > kPieceLimit) {
        ReorderVertices(vertices, normals, vertexCount, indices, work, span, reordered);
        std::vector<ModelPart> cut;
        std::vector<VertexRange> ranges;
        std::vector<bool> copies;
        if (!SplitParts(work, reordered.indices, span, partFaces, cut, ranges, copies))
            return;
        for (size_t k = 0; k < cut.size(); ++k) {
            // The first piece of a part inherits the reference its working record already holds;
            // only the further pieces need one each.
            if (copies[k] && cut[k].material)
                cut[k].material->AddRef();
        }
        // The guard points at work, so after the swap it covers the cut records and their added
        // references.
        work.swap(cut);
        // The parts left behind held no references of their own beyond those the cut ones took.
        cut.clear();
        pieces = GroupPieces(work, ranges, static_cast<uint32_t>(reordered.indices.size() / 3));
        m_parts = new ModelPart[work.empty() ? 1 : work.size()];
        m_partCount = static_cast<uint32_t>(work.size());
        std::copy(work.begin(), work.end(), m_parts);
        // The model's own records now hold the references; without this line the guard would
        // release them a second time.
        workReferences.parts = nullptr;
        // These pointers lead into reordered, which must not change or go away until the meshes
        // are made.
        vertexData = reordered.vertices.data();
        normalData = normals ? reordered.normals.data() : nullptr;
        indexData = reordered.indices.data();
    } else {
        // The whole model as a single piece, with each first index left at 0.
        Piece all;
        all.vertexCount = vertexCount;
        all.faceCount = faceCount;
        all.partCount = partCount;
        pieces.push_back(all);
        m_parts = new ModelPart[partCount ? partCount : 1];
        m_partCount = partCount;
        std::copy(work.begin(), work.end(), m_parts);
        workReferences.parts = nullptr;
        // The number in the caller's record is ignored, since there is only mesh 0.
        for (uint32_t k = 0; k < partCount; ++k)
            m_parts[k].meshIndex = 0;
    }

    IDirect3DDevice8* device = GetPrimaryDevice();
    m_vertexSize = kVertexSize;
    m_fvf = kFvf;
    const uint32_t meshCount = static_cast<uint32_t>(pieces.size());
    PieceMeshes meshes;
    // The parentheses set each entry to null, so the guard can tell which meshes were made.
    meshes.meshes = new TLXMesh_*[meshCount]();
    meshes.count = meshCount;
    m_adjacency = new ID3DXBuffer*[meshCount]();
    m_meshCount = meshCount;
    HRESULT made = device ? S_OK : E_FAIL;
    // Stops at the first failure, and with no device it does not run at all.
    for (uint32_t p = 0; SUCCEEDED(made) && p < meshCount; ++p) {
        ID3DXMesh* mesh = nullptr;
        made = MakePieceMesh(device, pieces[p], vertexData, normalData, indexData, &mesh);
        if (SUCCEEDED(made))
            made = TLXMesh_::CreateFromMesh(mesh, &m_adjacency[p], normals == nullptr, m_parts + pieces[p].firstPart,
                                            pieces[p].partCount, pieces[p].firstPart, &meshes.meshes[p], fullOptimize);
        // Success without a mesh counts as failure, because the next step dereferences it.
        if (SUCCEEDED(made) && !meshes.meshes[p])
            made = E_FAIL;
        // Needed after each mesh is made, since sorting may have moved the faces away from where
        // the part records say they are.
        if (SUCCEEDED(made))
            FollowAttributeSort(*meshes.meshes[p], m_parts + pieces[p].firstPart, pieces[p].partCount);
    }
    if (FAILED(made)) {
        // The meshes made so far are not in the model yet; their guard releases them on return.
        Clear();
        // Memory that ran short is said as such; anything else is the input's fault.
        if (result && made == E_OUTOFMEMORY)
            *result = E_OUTOFMEMORY;
        return;
    }

    SetAnimation(animation);
    m_primary = new DeviceSpecificModelData_(device, this, meshes.meshes);
    // The device data has taken the array, so the guard must forget it or the meshes would be
    // released twice.
    meshes.meshes = nullptr;
    ComputeBounds();
    if (result)
        *result = S_OK;
}

// Makes this model's meshes for another device by cloning those of the primary one, so a model
// that was never built gives null.
DeviceSpecificDataContainer_* Model_::CreateDeviceData(IDirect3DDevice8* device)
{
    auto* source = static_cast<DeviceSpecificModelData_*>(m_primary);
    if (!source || !device)
        return nullptr;
    auto** meshes = new (std::nothrow) TLXMesh_*[m_meshCount]();
    if (!meshes)
        return nullptr;
    for (uint32_t i = 0; i < m_meshCount && i < source->m_meshCount; ++i) {
        TLXMesh_* mesh = source->m_meshes[i];
        ID3DXMesh* clone = nullptr;
        // A mesh that is missing or cannot be cloned leaves a null entry, and the others are still
        // made.
        if (!mesh || FAILED(mesh->m_mesh->CloneMeshFVF(D3DXMESH_WRITEONLY, m_fvf, device, &clone)))
            continue;
        // The attribute base goes along, so the clone's attribute ids still point to the same part
        // records.
        meshes[i] = new (std::nothrow) TLXMesh_(clone, mesh->m_attributeBase);
        // With no wrapper to take it over, the clone would otherwise leak.
        if (!meshes[i])
            clone->Release();
    }
    return new DeviceSpecificModelData_(device, this, meshes);
}

void Model_::SetExtraData(uint32_t id, const void* data, uint32_t size)
{
    // These three ids are ignored without any report to the caller.
    if (id == 1 || id == 496 || id == 497)
        return;
    // At least one byte is allocated, so an empty block still has a pointer of its own. The copy
    // is made before the old block is deleted, so data may point into that block.
    std::unique_ptr<unsigned char[]> copy(new unsigned char[size ? size : 1]);
    if (size && data)
        std::memcpy(copy.get(), data, size);
    for (ModelTaggedBlock& block : m_taggedBlocks) {
        // A known id has its block replaced in place, so setting it again does not add a second
        // entry.
        if (block.tag == id) {
            delete[] static_cast<unsigned char*>(block.data);
            block.data = copy.release();
            block.size = size;
            return;
        }
    }
    // The copy is the list's once the list has taken it.
    m_taggedBlocks.push_back({id, copy.get(), size});
    copy.release();
}

bool Model_::GetPartSettings(ItolmVector<PartSettings>* list) const
{
    // Entries are appended in part order after whatever the list already holds. A null list ends
    // the loop at once, and the answer is true all the same.
    for (uint32_t i = 0; i < m_partCount && list; ++i) {
        const ModelPart& part = m_parts[i];
        PartSettings settings{};
        std::memcpy(settings.preferredDirection, part.preferredDirection, sizeof settings.preferredDirection);
        settings.category = part.category;
        std::memcpy(settings.secondAxis, part.secondAxis, sizeof settings.secondAxis);
        std::memcpy(settings.plane, part.plane, sizeof settings.plane);
        std::memcpy(settings.alternativeDirection, part.alternativeDirection, sizeof settings.alternativeDirection);
        std::memcpy(settings.settingValue, part.settingValue, sizeof settings.settingValue);
        settings.oneSided = part.oneSided;
        settings.lightBufferFlag = part.lightBufferFlag;
        settings.emitter = part.emitter;
        list->PushBack(settings);
    }
    return true;
}

HRESULT ModelGetPartSettings(Model_* model, ItolmVector<PartSettings>* list)
{
    // Only a missing model is an error; a null list still gives S_OK.
    if (!model)
        return E_INVALIDARG;
    model->GetPartSettings(list);
    return S_OK;
}

// Turns the points by the negative angle and measures their upright box, which equals the area of
// a box turned by the angle. Points (0, 0) and (1, 1) give 1 at angle 0 and about 0 at 45 degrees,
// where both lie on one axis.
float RotatedBoundingBoxArea(const std::vector<ProjectionPoint>& points, float angle)
{
    // Without points the starting limits would stay in place and their differences would multiply
    // to infinity.
    if (points.empty())
        return 0.0f;
    const float c = std::cos(angle), s = std::sin(angle);
    float low[2] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
    // The negated maximum is needed, because min() of a float is the smallest positive normal
    // number, not the lowest value.
    float high[2] = {-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()};
    for (const ProjectionPoint& p : points) {
        const float turned[2] = {p.x * c + p.y * s, p.y * c - p.x * s};
        for (int a = 0; a < 2; ++a) {
            low[a] = std::min(low[a], turned[a]);
            high[a] = std::max(high[a], turned[a]);
        }
    }
    return (high[0] - low[0]) * (high[1] - low[1]);
}

// Tries one candidate direction and keeps it if it beats the best so far. The best values carry
// over between calls, so the caller sets *bestScore before the first one.
void ScoreProjectionDirection(const float matrix[16], const float normal[3], const std::vector<WeightedNormal>& faces,
                              const float direction[3], float best[3], float* bestScore)
{
    D3DXMATRIX m;
    std::memcpy(&m, matrix, sizeof m);
    const D3DXVECTOR3 n(normal[0], normal[1], normal[2]);
    D3DXVECTOR3 d;
    // Transforms as a direction, which leaves out the matrix's translation; scaling is undone by
    // the normalisation that follows.
    D3DXVec3TransformNormal(&d, &n, &m);
    D3DXVec3Normalize(&d, &d);
    float sum = 0.0f;
    for (const WeightedNormal& face : faces) {
        const float* f = face.normal;
        const float term = face.weight * (f[0] * direction[0] + f[1] * direction[1] + f[2] * direction[2]);
        // A face counts only if it looks towards both the candidate and the given direction.
        // Weights 2 and 3 with dot products 1 and 0.5 against the given direction add up to 2 +
        // 1.5 = 3.5.
        if (f[0] * d.x + f[1] * d.y + f[2] * d.z > 0.0f && term > 0.0f)
            sum += term;
    }
    // On a tie the earlier candidate stays, and one that no face supports is not taken even if the
    // best score is negative.
    if (sum > 0.0f && sum > *bestScore) {
        *bestScore = sum;
        best[0] = d.x;
        best[1] = d.y;
        best[2] = d.z;
    }
}
