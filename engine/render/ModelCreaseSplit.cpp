// Splitting a model's shared vertices at creases: a vertex stays shared only between faces whose
// normals differ by less than the crease angle, so that the rebuilt normals are smooth within each
// group of faces and hard across creases.
#include "engine/render/AnimationFunctions.h"
#include "engine/render/DeviceModelData.h"
#include "engine/render/Material_.h"
#include "engine/render/Model_.h"
#include "engine/render/TLXMesh_.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

// The model's geometry gathered from all meshes: position and first texture pair per vertex,
// faces with model-wide vertex numbers.
struct Gathered {
    std::vector<float> vertices;  // 5 per vertex
    std::vector<uint32_t> indices;
    std::vector<ModelPart> parts;
};

// Appends each mesh's data in turn, changing mesh-relative vertex and face numbers into model-wide
// ones. It returns false at the first failed lock, with nothing left locked and out partly filled;
// the model is unchanged, so the caller can simply stop.
bool Gather(const Model_& model, Gathered& out)
{
    auto* data = static_cast<DeviceSpecificModelData_*>(model.m_primary);
    std::vector<uint32_t> faceBase(model.m_meshCount, 0);
    for (uint32_t m = 0; m < data->m_meshCount; ++m) {
        TLXMesh_* mesh = data->m_meshes[m];
        faceBase[m] = static_cast<uint32_t>(out.indices.size() / 3);
        if (!mesh)
            continue;
        const uint32_t vertexBase = static_cast<uint32_t>(out.vertices.size() / 5);
        BYTE* vertices = nullptr;
        BYTE* indices = nullptr;
        if (FAILED(mesh->m_mesh->LockVertexBuffer(D3DLOCK_READONLY, &vertices)))
            return false;
        if (FAILED(mesh->m_mesh->LockIndexBuffer(D3DLOCK_READONLY, &indices))) {
            mesh->m_mesh->UnlockVertexBuffer();
            return false;
        }
        const DWORD count = mesh->m_mesh->GetNumVertices();
        for (DWORD v = 0; v < count; ++v) {
            float vertex[10];
            // m_vertexSize is the stride, but only ten floats are read: 0 to 2 are the position, 6
            // and 7 the texture pair. The old normals are skipped because the rebuild makes new
            // ones.
            std::memcpy(vertex, vertices + size_t(v) * model.m_vertexSize, sizeof vertex);
            out.vertices.insert(out.vertices.end(), {vertex[0], vertex[1], vertex[2], vertex[6], vertex[7]});
        }
        const auto* index = reinterpret_cast<const uint16_t*>(indices);
        // An index past the mesh's end is clamped to its last vertex: with 8 vertices and a base
        // of 100, index 12 becomes 107.
        for (DWORD i = 0; i < mesh->m_mesh->GetNumFaces() * 3; ++i)
            out.indices.push_back(vertexBase + std::min<uint32_t>(index[i], count ? count - 1 : 0));
        mesh->m_mesh->UnlockIndexBuffer();
        mesh->m_mesh->UnlockVertexBuffer();
    }
    out.parts.assign(model.m_parts, model.m_parts + model.m_partCount);
    for (ModelPart& part : out.parts) {
        // firstFace was relative to the part's mesh: face 20 of a mesh whose base is 100 becomes
        // 120. A part with a negative or too large meshIndex keeps its value.
        if (part.meshIndex >= 0 && uint32_t(part.meshIndex) < faceBase.size())
            part.firstFace += static_cast<int32_t>(faceBase[part.meshIndex]);
    }
    return true;
}

// A face without area has a zero cross product, which D3DXVec3Normalize leaves at zero. Its dot
// product with any normal is then 0, which passes only a negative cosine, that is a crease angle
// above 90 degrees.
D3DXVECTOR3 FaceNormal(const std::vector<float>& vertices, const uint32_t* face)
{
    auto at = [&](uint32_t v) { return D3DXVECTOR3(vertices[v * 5], vertices[v * 5 + 1], vertices[v * 5 + 2]); };
    const D3DXVECTOR3 p0 = at(face[0]), e1 = at(face[1]) - p0, e2 = at(face[2]) - p0;
    D3DXVECTOR3 n;
    D3DXVec3Cross(&n, &e1, &e2);
    D3DXVec3Normalize(&n, &n);
    return n;
}

// Splits every vertex whose faces fall into several smooth groups; appends the copies.
void SplitVertices(Gathered& g, float cosine)
{
    // Fixed before any copy is appended, so the loop below visits the original vertices and not
    // the copies, which already belong to a single group.
    const uint32_t vertexCount = static_cast<uint32_t>(g.vertices.size() / 5);
    const uint32_t faceCount = static_cast<uint32_t>(g.indices.size() / 3);
    std::vector<std::vector<uint32_t>> facesOf(vertexCount);
    for (uint32_t f = 0; f < faceCount; ++f) {
        for (int c = 0; c < 3; ++c) {
            std::vector<uint32_t>& list = facesOf[g.indices[f * 3 + c]];
            // A face may name the same vertex at two corners. Faces arrive in ascending order, so
            // checking the last entry is enough to list it once.
            if (list.empty() || list.back() != f)
                list.push_back(f);
        }
    }
    for (uint32_t v = 0; v < vertexCount; ++v) {
        const std::vector<uint32_t>& faces = facesOf[v];
        const size_t n = faces.size();
        if (n < 2)
            continue;
        std::vector<D3DXVECTOR3> normals(n);
        for (size_t i = 0; i < n; ++i)
            normals[i] = FaceNormal(g.vertices, &g.indices[faces[i] * 3]);
        // Finds the neighbours of v in the face: left is the corner before it, right the one
        // after. Face {7, 3, 9} with v = 3 gives left 7 and right 9.
        auto corners = [&](size_t i, uint32_t& left, uint32_t& right) {
            const uint32_t* face = &g.indices[faces[i] * 3];
            for (int c = 0; c < 3; ++c) {
                if (face[c] == v) {
                    left = face[(c + 2) % 3];
                    right = face[(c + 1) % 3];
                    return;
                }
            }
        };
        // Compares vertex numbers, not positions. Once a neighbouring vertex has been split, faces
        // on different sides of that split hold different numbers for it and no longer count as
        // sharing the edge.
        auto contains = [&](size_t i, uint32_t corner) {
            const uint32_t* face = &g.indices[faces[i] * 3];
            return face[0] == corner || face[1] == corner || face[2] == corner;
        };
        // For a face sharing the edge from v to known, gives its remaining corner, which becomes
        // the fan's new open edge. A face with repeated corners may have none, and then the edge
        // stays where it is.
        auto third = [&](size_t i, uint32_t known) {
            const uint32_t* face = &g.indices[faces[i] * 3];
            for (int c = 0; c < 3; ++c) {
                if (face[c] != v && face[c] != known)
                    return face[c];
            }
            return known;
        };

        // group[i] is the list position of the face that started i's group, and a starter holds
        // its own. Joining faces point straight at the starter, so one lookup finds the group.
        std::vector<size_t> group(n);
        for (size_t i = 0; i < n; ++i)
            group[i] = i;
        for (size_t i = 0; i < n; ++i) {
            if (group[i] != i)
                continue;
            uint32_t left = 0, right = 0;
            corners(i, left, right);
            D3DXVECTOR3 leftNormal = normals[i], rightNormal = normals[i];
            for (size_t j = i + 1; j < n; ++j) {
                if (group[j] != j)
                    continue;
                // The candidate is compared with the last face added on that side, not with the
                // starter, so a gentle curve can stay smooth over more than the crease angle: at
                // 30 degrees, faces turned 0, 20 and 40 degrees can join one after another. It
                // must also share the open edge, so touching at v alone is not enough.
                if (D3DXVec3Dot(&leftNormal, &normals[j]) > cosine && contains(j, left)) {
                    group[j] = i;
                    leftNormal = normals[j];
                    left = third(j, left);
                } else if (D3DXVec3Dot(&rightNormal, &normals[j]) > cosine && contains(j, right)) {
                    group[j] = i;
                    rightNormal = normals[j];
                    right = third(j, right);
                }
            }
        }
        // The first group keeps the vertex; every further group gets a copy.
        std::vector<uint32_t> vertexOfGroup(n, v);
        bool first = true;
        for (size_t i = 0; i < n; ++i) {
            if (group[i] != i)
                continue;
            if (first) {
                first = false;
                continue;
            }
            vertexOfGroup[i] = static_cast<uint32_t>(g.vertices.size() / 5);
            // Copied out first, because a vector must not be given a range of its own elements to
            // insert: growing would invalidate the iterators.
            const std::vector<float> copy(g.vertices.begin() + std::ptrdiff_t(v) * 5,
                                          g.vertices.begin() + std::ptrdiff_t(v) * 5 + 5);
            g.vertices.insert(g.vertices.end(), copy.begin(), copy.end());
        }
        // Rewriting waits until grouping is done, since corners() finds v by its number. Only v's
        // number changes, so the face lists of later vertices stay valid.
        for (size_t i = 0; i < n; ++i) {
            uint32_t* face = &g.indices[faces[i] * 3];
            for (int c = 0; c < 3; ++c) {
                if (face[c] == v)
                    face[c] = vertexOfGroup[group[i]];
            }
        }
    }
}

// What a rebuild would reset and the model keeps.
struct KeptSettings {
    float lodFactor;
    uint32_t lightCount;
    ModelLightRecord* lights;
    uint8_t blobOption;
    uint8_t blobOptions[4];
    float blobOptionValue;
    uint8_t keptOption;
    uint32_t keptWords[6];
    uint8_t keptOption2;
    uint8_t clipOverride;
    uint8_t notPickable;
    Animation_* animation;
    char* nameList;
    int32_t nameCount;
    int32_t objectCount;
};

// The lights go into a new array that Restore hands on. The animation pointer is taken without
// adding a reference, so the caller must arrange for one.
KeptSettings Keep(const Model_& model)
{
    KeptSettings kept{};
    kept.lodFactor = model.m_lodFactor;
    kept.lightCount = model.m_lightCount;
    if (model.m_lightCount) {
        kept.lights = new ModelLightRecord[model.m_lightCount];
        std::memcpy(kept.lights, model.m_lights, sizeof(ModelLightRecord) * model.m_lightCount);
    }
    kept.blobOption = model.m_blobOption;
    std::memcpy(kept.blobOptions, model.m_blobOptions, sizeof kept.blobOptions);
    kept.blobOptionValue = model.m_blobOptionValue;
    kept.keptOption = model.m_keptOption;
    std::memcpy(kept.keptWords, model.m_keptWords, sizeof kept.keptWords);
    kept.keptOption2 = model.m_keptOption2;
    kept.clipOverride = model.m_clipOverride;
    kept.notPickable = model.m_notPickable;
    kept.animation = model.m_animation;
    kept.nameCount = model.m_nameCount;
    kept.objectCount = model.m_objectCount;
    return kept;
}

char* CopyNameList(const char* list)
{
    if (!list)
        return nullptr;
    size_t n = 0;
    // The list ends at two zero bytes in a row: for 'a', 'b', 0, 'c', 0, 0 the loop stops at n = 4
    // and six bytes are copied, both terminators included.
    while (list[n] || list[n + 1])
        ++n;
    char* copy = new char[n + 2];
    std::memcpy(copy, list, n + 2);
    return copy;
}

// Puts the kept settings on the model; the lights and name list move over.
void Restore(Model_& model, KeptSettings& kept, char* nameList)
{
    model.m_lodFactor = kept.lodFactor;
    delete[] model.m_lights;
    model.m_lights = kept.lights;
    model.m_lightCount = kept.lightCount;
    // Ownership has moved to the model, so a later delete[] of kept.lights does nothing.
    kept.lights = nullptr;
    model.m_blobOption = kept.blobOption;
    std::memcpy(model.m_blobOptions, kept.blobOptions, sizeof kept.blobOptions);
    model.m_blobOptionValue = kept.blobOptionValue;
    model.m_keptOption = kept.keptOption;
    std::memcpy(model.m_keptWords, kept.keptWords, sizeof kept.keptWords);
    model.m_keptOption2 = kept.keptOption2;
    model.m_clipOverride = kept.clipOverride;
    model.m_notPickable = kept.notPickable;
    delete[] model.m_nameList;
    model.m_nameList = nameList;
    model.m_nameCount = kept.nameCount;
}

}  // namespace

// Without out, the model is rebuilt in place. With out, only m_noSplit changes here and the split
// model goes to *out, which is null after an early return or a failed allocation.
void Model_::SplitByCreaseAngle(float angle, Model_** out)
{
    m_noSplit = 0;
    if (out)
        *out = nullptr;
    if (angle == 0.0f && !out)
        return;
    auto* data = static_cast<DeviceSpecificModelData_*>(m_primary);
    if (!data || m_meshCount == 0 || !m_adjacency)
        return;
    // The accepted range is 0 to 120 degrees (2.0943952 radians), so the cosine runs from 1 down
    // to -0.5. A value outside it is replaced by the default, not clamped.
    if (angle < 0.0f || angle > 2.0943952f)
        angle = kDefaultCreaseAngle;

    Gathered g;
    if (!Gather(*this, g))
        return;
    // The copied parts hold their materials while the model lets go of its own.
    for (ModelPart& part : g.parts) {
        if (part.material)
            part.material->AddRef();
    }
    KeptSettings kept = Keep(*this);
    const uint8_t turned = m_turned;

    if (!out) {
        // Rebuilding resets the model; what is not geometry stays as it was.
        std::vector<ModelTaggedBlock> blocks;
        // The lists are swapped out so that Clear() finds them empty; they go back after the
        // rebuild.
        blocks.swap(m_taggedBlocks);
        std::vector<Object_*> objects;
        objects.swap(m_objects);
        auto levels = m_levelsOfDetail;
        auto variants = m_variants;
        const uint8_t growthEnabled = m_growthEnabled;
        const float growth[8] = {m_growthStartTime,   m_growthStartScale[0], m_growthStartScale[1],
                                 m_growthStartScale[2], m_growthEndTime,      m_growthEndScale[0],
                                 m_growthEndScale[1],  m_growthEndScale[2]};
        char* nameList = m_nameList;
        m_nameList = nullptr;
        m_animation = nullptr;  // kept's reference
        // The gathered parts still hold these track pointers for the rebuild; nulling them here
        // keeps Clear() from meeting them.
        for (uint32_t k = 0; k < m_partCount; ++k)
            m_parts[k].animationTrack = nullptr;
        Clear();

        SplitVertices(g, std::cos(angle));
        HRESULT result = E_FAIL;
        BuildFromArrays(false, g.vertices.data(), nullptr, static_cast<uint32_t>(g.vertices.size() / 5),
                        g.indices.data(), static_cast<uint32_t>(g.indices.size() / 3), g.parts.data(),
                        static_cast<uint32_t>(g.parts.size()), kept.animation, &result, turned, nullptr, 0, false);
        Restore(*this, kept, nameList);
        m_taggedBlocks.swap(blocks);
        m_objects.swap(objects);
        // Restore leaves this count to its callers: here the objects come back too, while a
        // separate new model starts with 0.
        m_objectCount = kept.objectCount;
        m_levelsOfDetail = levels;
        m_variants = variants;
        m_growthEnabled = growthEnabled;
        m_growthStartTime = growth[0];
        m_growthEndTime = growth[4];
        for (int i = 0; i < 3; ++i) {
            m_growthStartScale[i] = growth[1 + i];
            m_growthEndScale[i] = growth[5 + i];
        }
        // This is the reference taken over from the model, held until the rebuild has been given
        // the animation.
        if (kept.animation)
            ReleaseAnimationRef(&kept.animation);
    } else {
        // The source model keeps its own reference, so a second one covers the build and is
        // released below whether or not a model was made.
        if (kept.animation)
            AnimationAddRef(kept.animation);
        SplitVertices(g, std::cos(angle));
        HRESULT result = E_FAIL;
        auto* made = new (std::nothrow) Model_(false, g.vertices.data(), nullptr,
                                               static_cast<uint32_t>(g.vertices.size() / 5), g.indices.data(),
                                               static_cast<uint32_t>(g.indices.size() / 3), g.parts.data(),
                                               static_cast<uint32_t>(g.parts.size()), kept.animation, nullptr,
                                               &result, false, turned, 0, nullptr, false);
        if (made) {
            Restore(*made, kept, CopyNameList(m_nameList));
            made->m_objectCount = 0;
        }
        // Null if Restore passed the array on; still set if the allocation failed.
        delete[] kept.lights;
        if (kept.animation)
            ReleaseAnimationRef(&kept.animation);
        *out = made;
    }
    for (ModelPart& part : g.parts) {
        if (part.material)
            part.material->Release();
    }
}
