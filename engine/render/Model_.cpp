/*
 * Builds a model from arrays, a DirectX file or a blob, measures its boxes, and switches its
 * meshes between their own vertices and stretched copies made for placed objects. Objects with
 * equal stretch lists share an instance group, and a group's position in m_groups is also the
 * position of its buffer pair in every mesh, so both lists must grow and shrink together.
 * PrepareInstance picks or creates the group, and ActivateGroup points the meshes and the current
 * boxes at it. Draw does this before handing over to the device data. Bounds and triangle reads go
 * through VertexLock, which follows the same choice of buffer.
 */
#include "engine/render/Model_.h"

#include "d3dx8/MeshUtilities.h"
#include "engine/core/AllGlobals_.h"
#include "engine/core/BackBufferPart_.h"
#include "engine/core/Device_.h"
#include "engine/render/AnimationFunctions.h"
#include "engine/render/DeviceModelData.h"
#include "engine/render/LoadRecordAttach.h"
#include "engine/render/Material_.h"
#include "engine/render/MergeMaterial.h"
#include "engine/render/TLXMesh_.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Start value for boxes that hold nothing yet. Coordinates must stay within plus or minus 1e10, or
// Grow would not register them properly.
constexpr float kBig = 1e10f;

// Makes an inverted box, minimum above maximum, so that the first point given to Grow becomes both
// corners. A box that never grows stays inverted, which tells it apart from a box around a single
// point.
void EmptyBox(float box[6])
{
    for (int a = 0; a < 3; ++a) {
        box[a] = kBig;
        box[a + 3] = -kBig;
    }
}

// Entries 0 to 2 are the minimum corner, 3 to 5 the maximum. Growing an empty box by (1, 2, 3)
// gives 1, 2, 3, 1, 2, 3; adding (0, 5, 3) then gives 0, 2, 3, 1, 5, 3.
void Grow(float box[6], const float p[3])
{
    for (int a = 0; a < 3; ++a) {
        box[a] = std::min(box[a], p[a]);
        box[a + 3] = std::max(box[a + 3], p[a]);
    }
}

// Reads a mesh's vertices from its source mesh or from its current vertex buffer.
class VertexLock {
public:
    // Locks for reading only, and a null Bytes() stands for a null mesh or a failed lock, so
    // callers must test it. A copy of this object would unlock the buffer a second time; keep it a
    // local variable.
    VertexLock(TLXMesh_* mesh, bool current) : m_mesh(mesh)
    {
        if (!mesh || !mesh->m_mesh)
            return;
        // The group's buffer is locked directly only when it differs from the mesh's own;
        // otherwise the lock goes through the mesh. m_buffer records which route was taken.
        if (current && mesh->CurrentVertexBuffer() != mesh->m_vertexBuffer) {
            m_buffer = mesh->CurrentVertexBuffer();
            if (FAILED(m_buffer->Lock(0, 0, &m_bytes, D3DLOCK_READONLY))) {
                m_bytes = nullptr;
                m_buffer = nullptr;
            }
        } else if (FAILED(mesh->m_mesh->LockVertexBuffer(D3DLOCK_READONLY, &m_bytes))) {
            m_bytes = nullptr;
        }
    }
    // Unlocks by the route that locked, as m_buffer is set only for a directly locked buffer. The
    // bytes are therefore valid just for the lifetime of this object.
    ~VertexLock()
    {
        if (!m_bytes)
            return;
        if (m_buffer)
            m_buffer->Unlock();
        else
            m_mesh->m_mesh->UnlockVertexBuffer();
    }
    const BYTE* Bytes() const { return m_bytes; }

private:
    TLXMesh_* m_mesh;
    IDirect3DVertexBuffer8* m_buffer = nullptr;
    BYTE* m_bytes = nullptr;
};

}  // namespace

Model_::Model_(LoadRecord* record) : LoadedPart_(record)
{
    // The plain pointer and count members have no initial values of their own, so this must run
    // before anything reads or releases them.
    Init();
}

Model_::Model_(bool noSplit, const float* vertices, const float* normals, uint32_t vertexCount,
               const uint32_t* indices, uint32_t faceCount, const ModelPart* parts, uint32_t partCount,
               Animation_* animation, LoadRecord* record, HRESULT* status, bool fullOptimize, uint8_t turned,
               uint32_t lightCount, const ModelLightInput* lights, bool meshBuildOption)
{
    Init();
    // Starts as a failure, so a build that returns without writing a result is reported as failed.
    HRESULT result = E_FAIL;
    // When a constructor throws, ~Model_ does not run, so the partly built data has to be released
    // here before the exception travels on.
    try {
        BuildFromArrays(noSplit, vertices, normals, vertexCount, indices, faceCount, parts, partCount, animation,
                        &result, turned, lights, lightCount, fullOptimize && meshBuildOption);
    } catch (const std::bad_alloc&) {
        // What the build had made goes; the caller learns of the failure.
        Clear();
        throw;
    }
    // Reached after a failed build too: the record is attached whatever the result, and only an
    // exception skips it.
    AttachLoadRecord(record, this);
    if (status)
        *status = result;
}

Model_::Model_(const void* xfile, uint32_t size, LoadRecord* record, HRESULT* status, d3dx8::XFileFailure* failure)
{
    Init();
    HRESULT result = E_FAIL;
    // The bytes may be the record's: the record is attached (and its bytes given back) afterwards.
    try {
        BuildFromXFile(xfile, size, &result, failure);
    } catch (const std::bad_alloc&) {
        // What the build had made goes; the caller learns of the failure.
        Clear();
        throw;
    }
    AttachLoadRecord(record, this);
    if (status)
        *status = result;
}

Model_::Model_(bool noSplit, const void* blob, uint32_t size, Animation_* animation, LoadRecord* record,
               HRESULT* status)
{
    Init();
    HRESULT result = E_FAIL;
    try {
        BuildFromBlob(noSplit, blob, size, animation, &result);
    } catch (const std::bad_alloc&) {
        // What the build had made goes; the caller learns of the failure.
        Clear();
        throw;
    }
    AttachLoadRecord(record, this);
    if (status)
        *status = result;
}

Model_::~Model_()
{
    Clear();
}

// Overwrites the fields without releasing anything, so on a filled model the owned data must go
// first, as Clear does. Growth scales and the detail factor start at 1, the neutral value for a
// multiplier.
void Model_::Init()
{
    m_parts = nullptr;
    m_partCount = 0;
    m_nameList = nullptr;
    m_nameCount = 0;
    m_taggedBlocks.clear();
    m_lightCount = 0;
    m_lights = nullptr;
    m_blobOption = 0;
    m_adjacency = nullptr;
    m_vertexSize = 0;
    m_fvf = 0;
    m_turned = 0;
    m_blobOptions[0] = 0;
    m_blobOptions[1] = 1;
    m_blobOptions[2] = 0;
    m_blobOptions[3] = 1;
    m_blobOptionValue = 0.0f;
    m_meshCount = 0;
    m_lodFactor = 1.0f;
    std::fill(std::begin(m_ownBox), std::end(m_ownBox), 0.0f);
    std::fill(std::begin(m_currentBox), std::end(m_currentBox), 0.0f);
    m_keptOption = 0;
    std::fill(std::begin(m_keptWords), std::end(m_keptWords), 0u);
    std::fill(std::begin(m_ownCentre), std::end(m_ownCentre), 0.0f);
    std::fill(std::begin(m_currentCentre), std::end(m_currentCentre), 0.0f);
    m_radius = 0.0f;
    std::fill(std::begin(m_eye), std::end(m_eye), 0.0f);
    m_clipOverride = 0;
    m_notPickable = 0;
    m_currentObject = nullptr;
    m_objects.clear();
    m_animation = nullptr;
    m_drawMode = 0;
    m_drawContext = nullptr;
    m_objectCount = 0;
    m_drawLight = nullptr;
    m_keptOption2 = 1;
    m_noSplit = 0;
    m_growthEnabled = 0;
    m_growthStartTime = 0.0f;
    m_growthEndTime = 0.0f;
    for (int i = 0; i < 3; ++i) {
        m_growthStartScale[i] = 1.0f;
        m_growthEndScale[i] = 1.0f;
    }
    m_groups.clear();
    m_levelsOfDetail.clear();
    m_variants.clear();
    m_batchLeaders.clear();
}

// Releases before resetting, because the loops need the counts that Init sets to zero. Since Init
// leaves the pointers null, a second call, such as the destructor's after a failed build, finds
// nothing to release twice.
void Model_::Clear()
{
    if (m_parts) {
        for (uint32_t i = 0; i < m_partCount; ++i) {
            // Directly: the flat release does nothing once the engine has stopped.
            if (m_parts[i].material)
                m_parts[i].material->Release();
        }
        delete[] m_parts;
    }
    if (m_adjacency) {
        // The array has one entry per mesh, and an entry may be null.
        for (uint32_t i = 0; i < m_meshCount; ++i) {
            if (m_adjacency[i])
                m_adjacency[i]->Release();
        }
        delete[] m_adjacency;
    }
    // The blocks are untyped, and deleting through void* is undefined, hence the cast. Data stored
    // in a block must come from new unsigned char[].
    for (ModelTaggedBlock& block : m_taggedBlocks)
        delete[] static_cast<unsigned char*>(block.data);
    delete[] m_lights;
    delete[] m_nameList;
    if (m_animation)
        ReleaseAnimationRef(&m_animation);
    ReleaseDeviceData();
    Init();
}

void Model_::SetAnimation(Animation_* animation)
{
    if (m_animation)
        ReleaseAnimationRef(&m_animation);
    m_animation = animation;
    if (animation)
        AnimationAddRef(animation);
    // Tracks are looked up by the importer's part id, not by the index in m_parts, so parts cut
    // from the same source part get the same lookup. Without an animation the tracks become null,
    // leaving no pointer into the one just released.
    for (uint32_t i = 0; i < m_partCount; ++i)
        m_parts[i].animationTrack = animation ? AnimationGetPartTrack(animation, m_parts[i].sourceId[0]) : nullptr;
}

namespace {

// Box of every mesh's vertices (source or current) and of every part's faces.
void MeshBounds(Model_& model, bool current, float box[6], std::vector<std::array<float, 6>>& partBoxes)
{
    // With no device data or no readable vertices the box stays inverted, and the callers store it
    // as it is.
    EmptyBox(box);
    auto* data = static_cast<DeviceSpecificModelData_*>(model.m_primary);
    for (uint32_t m = 0; data && m < data->m_meshCount; ++m) {
        TLXMesh_* mesh = data->m_meshes[m];
        VertexLock lock(mesh, current);
        if (!lock.Bytes())
            continue;
        for (DWORD v = 0; v < mesh->m_mesh->GetNumVertices(); ++v) {
            float p[3];
            // The position is the first 12 bytes of a vertex. Copying them out avoids reading
            // floats through a byte pointer.
            std::memcpy(p, lock.Bytes() + size_t(v) * model.m_vertexSize, sizeof p);
            Grow(box, p);
        }
    }
    partBoxes.assign(model.m_partCount, {});
    for (uint32_t k = 0; k < model.m_partCount; ++k) {
        const ModelPart& part = model.m_parts[k];
        float* partBox = partBoxes[k].data();
        // Set before the checks below, so a part without faces or with an unusable mesh index
        // keeps an inverted box.
        EmptyBox(partBox);
        TLXMesh_* mesh = data && part.meshIndex >= 0 && uint32_t(part.meshIndex) < data->m_meshCount
                             ? data->m_meshes[part.meshIndex]
                             : nullptr;
        if (!mesh || part.faceCount <= 0 || part.firstFace < 0)
            continue;
        // Locked anew for each part and released at the end of each pass, also when a continue
        // leaves it early.
        VertexLock lock(mesh, current);
        BYTE* indices = nullptr;
        // The index buffer is tried only once the vertices are locked, so a failure here leaves no
        // index lock behind.
        if (!lock.Bytes() || FAILED(mesh->m_mesh->LockIndexBuffer(D3DLOCK_READONLY, &indices)))
            continue;
        const DWORD vertexCount = mesh->m_mesh->GetNumVertices();
        const auto* index = reinterpret_cast<const uint16_t*>(indices);
        // Clamped to the mesh's faces. With firstFace 10, faceCount 5 and a mesh of 12 faces, end
        // is 12 and the loop reads indices 30 to 35, the corners of faces 10 and 11.
        const DWORD end = std::min<DWORD>(mesh->m_mesh->GetNumFaces(), DWORD(part.firstFace) + DWORD(part.faceCount));
        for (DWORD i = DWORD(part.firstFace) * 3; i < end * 3; ++i) {
            if (index[i] >= vertexCount)
                continue;
            float p[3];
            std::memcpy(p, lock.Bytes() + size_t(index[i]) * model.m_vertexSize, sizeof p);
            Grow(partBox, p);
        }
        mesh->m_mesh->UnlockIndexBuffer();
    }
}

// Radius of the sphere around the box's centre that passes through its corners. A box of 2 by 4 by
// 4 gives sqrt(36) / 2 = 3. The squares also hide the sign of an inverted box.
float HalfDiagonal(const float box[6])
{
    const float dx = box[3] - box[0], dy = box[4] - box[1], dz = box[5] - box[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz) / 2;
}

}  // namespace

// Measures the source vertices and writes the result to both the own and the current boxes. It
// needs the meshes and the part list in place, and it does not change which vertex buffer is
// current.
void Model_::ComputeBounds()
{
    float box[6];
    std::vector<std::array<float, 6>> parts;
    MeshBounds(*this, false, box, parts);
    std::copy(box, box + 6, m_ownBox);
    std::copy(box, box + 6, m_currentBox);
    for (int i = 0; i < 3; ++i) {
        m_ownCentre[i] = (box[i] + box[i + 3]) / 2;
        m_currentCentre[i] = m_ownCentre[i];
    }
    m_radius = HalfDiagonal(box);
    for (uint32_t k = 0; k < m_partCount; ++k) {
        std::copy(parts[k].begin(), parts[k].end(), m_parts[k].ownBox);
        std::copy(parts[k].begin(), parts[k].end(), m_parts[k].currentBox);
    }
}

// Reads whichever buffers are active, so the wanted group must be activated first. The own boxes
// and centre stay untouched, which lets ActivateGroup restore them later.
void Model_::ComputeCurrentBounds()
{
    float box[6];
    std::vector<std::array<float, 6>> parts;
    MeshBounds(*this, true, box, parts);
    std::copy(box, box + 6, m_currentBox);
    for (int i = 0; i < 3; ++i)
        m_currentCentre[i] = (box[i] + box[i + 3]) / 2;
    m_radius = HalfDiagonal(box);
    for (uint32_t k = 0; k < m_partCount; ++k)
        std::copy(parts[k].begin(), parts[k].end(), m_parts[k].currentBox);
}

// A negative index selects the own vertices; any other must be a valid position in m_groups, as it
// is used there unchecked.
void Model_::ActivateGroup(int32_t group)
{
    // Every device's meshes, walked where they are: a draw takes no memory for this.
    const auto activate = [group](DeviceSpecificDataContainer_* container) {
        auto* data = static_cast<DeviceSpecificModelData_*>(container);
        for (uint32_t m = 0; m < data->m_meshCount; ++m) {
            TLXMesh_* mesh = data->m_meshes[m];
            if (!mesh)
                continue;
            // A mesh whose stretched buffer could not be made holds null at this index and shows
            // its own vertices instead.
            if (group >= 0 && size_t(group) < mesh->m_groupBuffers.size() && mesh->m_groupBuffers[group].first) {
                mesh->m_currentVertexBuffer = mesh->m_groupBuffers[group].first;
                // This points into the m_groupBuffers vector, so adding an entry may move what it
                // refers to. CreateGroup activates the new group right after its additions, which
                // sets the pointer again.
                mesh->m_currentFlipped = &mesh->m_groupBuffers[group].second;
            } else {
                mesh->UseOwnVertices();
            }
        }
    };
    if (m_primary)
        activate(m_primary);
    for (DeviceSpecificDataContainer_* container : m_others)
        activate(container);
    // Going back to the own vertices needs no measuring: the boxes and centre from ComputeBounds
    // are copied back.
    if (group < 0) {
        for (uint32_t k = 0; k < m_partCount; ++k)
            std::copy(m_parts[k].ownBox, m_parts[k].ownBox + 6, m_parts[k].currentBox);
        std::copy(m_ownBox, m_ownBox + 6, m_currentBox);
        std::copy(m_ownCentre, m_ownCentre + 3, m_currentCentre);
        return;
    }
    const InstanceGroup& chosen = m_groups[group];
    // A group still being created has no part boxes, so nothing is copied here; CreateGroup
    // measures them straight after this call.
    for (uint32_t k = 0; k < m_partCount && k < chosen.partBoxes.size(); ++k)
        std::copy(chosen.partBoxes[k].begin(), chosen.partBoxes[k].end(), m_parts[k].currentBox);
    std::copy(chosen.box, chosen.box + 6, m_currentBox);
    for (int i = 0; i < 3; ++i)
        m_currentCentre[i] = (m_currentBox[i] + m_currentBox[i + 3]) / 2;
}

int32_t Model_::CreateGroup(Object_* object)
{
    // Taken before the group is added, so it is the position the group will get in m_groups and in
    // each mesh.
    const int32_t index = static_cast<int32_t>(m_groups.size());
    std::vector<DeviceSpecificDataContainer_*> all(m_others);
    if (m_primary)
        all.insert(all.begin(), m_primary);
    for (DeviceSpecificDataContainer_* container : all) {
        auto* data = static_cast<DeviceSpecificModelData_*>(container);
        for (uint32_t m = 0; m < data->m_meshCount; ++m) {
            TLXMesh_* mesh = data->m_meshes[m];
            if (!mesh)
                continue;
            // Every mesh keeps one pair per group, so that group indices stay aligned.
            mesh->m_groupBuffers.resize(size_t(index), {nullptr, nullptr});
            // Stays null if any step below fails. The pair is stored all the same, since leaving
            // it out would shift the buffers of later groups.
            IDirect3DVertexBuffer8* stretched = nullptr;
            const UINT count = mesh->m_mesh->GetNumVertices();
            const UINT size = count * mesh->m_vertexSize;
            BYTE* target = nullptr;
            // Stretching starts from the source vertices, even while another group is active, so
            // stretches never add up across groups.
            VertexLock source(mesh, false);
            // Managed buffers survive a device reset, so the stretched vertices need not be
            // computed again after one.
            if (source.Bytes() && size &&
                SUCCEEDED(mesh->m_device->CreateVertexBuffer(size, 0, mesh->m_mesh->GetFVF(), D3DPOOL_MANAGED,
                                                             &stretched))) {
                if (SUCCEEDED(stretched->Lock(0, 0, &target, 0))) {
                    StretchVertices(source.Bytes(), target, count, mesh->m_vertexSize, object->m_stretches);
                    stretched->Unlock();
                } else {
                    stretched->Release();
                    stretched = nullptr;
                }
            }
            mesh->m_groupBuffers.push_back({stretched, nullptr});
        }
    }
    InstanceGroup group{};  // its box is taken below, once the bounds are known
    group.objects.push_back(object);
    group.stretches = object->m_stretches;
    m_groups.push_back(group);
    // The order matters: ComputeCurrentBounds reads the active buffers, so the new group must be
    // active before its boxes can be measured and kept.
    ActivateGroup(index);
    ComputeCurrentBounds();
    InstanceGroup& made = m_groups.back();
    made.partBoxes.resize(m_partCount);
    for (uint32_t k = 0; k < m_partCount; ++k)
        std::copy(m_parts[k].currentBox, m_parts[k].currentBox + 6, made.partBoxes[k].begin());
    std::copy(m_currentBox, m_currentBox + 6, made.box);
    return index;
}

void Model_::PrepareInstance(Object_* object)
{
    if (!object || object->m_stretches.empty()) {
        ActivateGroup(-1);
        return;
    }
    // Membership is tested first and the stretch lists are not compared again. An object whose
    // stretches change must therefore leave its group through RemoveObject before a new list can
    // take effect.
    for (size_t g = 0; g < m_groups.size(); ++g) {
        const std::vector<Object_*>& members = m_groups[g].objects;
        if (std::find(members.begin(), members.end(), object) != members.end()) {
            ActivateGroup(static_cast<int32_t>(g));
            return;
        }
    }
    // An object with an equal list joins the existing group and shares its buffers, so ten equally
    // stretched objects cost one set of vertices.
    for (size_t g = 0; g < m_groups.size(); ++g) {
        if (StretchListsEqual(m_groups[g].stretches, object->m_stretches)) {
            m_groups[g].objects.push_back(object);
            ActivateGroup(static_cast<int32_t>(g));
            return;
        }
    }
    CreateGroup(object);
}

// Searches in the same order as PrepareInstance but neither joins nor creates a group. The pointer
// goes into m_groups and is good only until a group is added or removed.
const InstanceGroup* Model_::FindGroup(const Object_* object) const
{
    if (!object || object->m_stretches.empty())
        return nullptr;
    for (const InstanceGroup& group : m_groups) {
        if (std::find(group.objects.begin(), group.objects.end(), object) != group.objects.end())
            return &group;
    }
    for (const InstanceGroup& group : m_groups) {
        if (StretchListsEqual(group.stretches, object->m_stretches))
            return &group;
    }
    return nullptr;
}

// The six floats belong to the model or the group, so callers must not keep the pointer across
// changes to the parts or groups.
const float* Model_::PartBoxOf(const Object_* object, uint32_t part) const
{
    if (part >= m_partCount)
        return nullptr;
    if (!object || object->m_stretches.empty())
        return m_parts[part].ownBox;
    const InstanceGroup* group = FindGroup(object);
    if (!group || part >= group->partBoxes.size())
        return nullptr;
    return group->partBoxes[part].data();
}

void Model_::RemoveObject(Object_* object)
{
    // PrepareInstance adds an object only when no group has it, so the search can stop at the
    // first group found. An object in no group changes nothing.
    for (size_t g = 0; g < m_groups.size(); ++g) {
        std::vector<Object_*>& members = m_groups[g].objects;
        auto found = std::find(members.begin(), members.end(), object);
        if (found == members.end())
            continue;
        members.erase(found);
        if (!members.empty())
            return;
        // Every device's meshes hold the group's buffers, not only the primary device's.
        std::vector<DeviceSpecificDataContainer_*> all(m_others);
        if (m_primary)
            all.insert(all.begin(), m_primary);
        for (DeviceSpecificDataContainer_* container : all) {
            auto* data = static_cast<DeviceSpecificModelData_*>(container);
            for (uint32_t m = 0; m < data->m_meshCount; ++m) {
                TLXMesh_* mesh = data->m_meshes[m];
                if (!mesh || g >= mesh->m_groupBuffers.size())
                    continue;
                auto& pair = mesh->m_groupBuffers[g];
                // The mesh must stop using the buffer before it is released. The test for null
                // keeps a mesh without a stretched buffer from matching by accident.
                if (mesh->m_currentVertexBuffer == pair.first && pair.first)
                    mesh->UseOwnVertices();
                if (pair.first)
                    pair.first->Release();
                if (pair.second)
                    pair.second->Release();
                // Erased at the same position as the group below. Dropping group 1 of 0, 1 and 2
                // turns group 2 into group 1 in the meshes and in m_groups alike.
                mesh->m_groupBuffers.erase(mesh->m_groupBuffers.begin() + static_cast<ptrdiff_t>(g));
            }
        }
        m_groups.erase(m_groups.begin() + static_cast<ptrdiff_t>(g));
        return;
    }
}

// Leaves the details of the draw in members and then calls Apply, which receives just the device,
// the parameters and the pass. The object and light are stored without adding a reference. Without
// a device the state is still set, and the result is S_OK.
HRESULT Model_::Draw(BackBufferPart_* part, Object_* object, const D3DXVECTOR3* eye, int32_t mode,
                     const RenderParamsStruct_TYP* params, Light_* light, const PassState* pass)
{
    if (m_partCount == 0)
        return S_OK;
    m_eye[0] = eye ? eye->x : 0.0f;
    m_eye[1] = eye ? eye->y : 0.0f;
    m_eye[2] = eye ? eye->z : 0.0f;
    if (object)
        object->m_drawable = 1;
    m_currentObject = object;
    // Selects the object's vertices and boxes, and so has to come before Apply.
    PrepareInstance(object);
    m_drawLight = light;
    m_drawMode = mode;
    Device_* device = part ? part->m_device : nullptr;
    m_drawContext = device ? device->m_validation : nullptr;
    if (device && device->m_device)
        DeviceSpecificDataHandler_::Apply(device->m_device, params, pass);
    return S_OK;
}

HRESULT Model_::ApplyPartMaterial(Material_* material, uint32_t part)
{
    if (part >= m_partCount)
        return E_FAIL;
    // A reference to the part's own pointer, so the assignments below change the part itself.
    Material_*& slot = m_parts[part].material;
    if (slot) {
        // Others may share the part's material: merge into a copy of it.
        Material_* clone = slot->Clone();
        // Tested before the old material is released, so a failed clone leaves the part as it was.
        if (!clone)
            return E_OUTOFMEMORY;
        slot->Release();
        slot = clone;
    }
    MergeMaterial(&slot, material);
    return S_OK;
}

Material_* Model_::GetPartMaterial(uint32_t part) const
{
    if (part >= m_partCount || !m_parts)
        return nullptr;
    // May be null within range as well, for a part without a material. A caller that gets a
    // material has to release it.
    Material_* material = m_parts[part].material;
    if (material)
        material->AddRef();
    return material;
}

HRESULT Model_::GetPartTriangle(uint32_t part, uint32_t face, bool current, uint8_t vertices[120]) const
{
    auto* data = static_cast<DeviceSpecificModelData_*>(m_primary);
    if (!data || m_meshCount == 0 || part >= m_partCount || !vertices)
        return E_FAIL;
    const ModelPart& record = m_parts[part];
    if (record.meshIndex < 0 || uint32_t(record.meshIndex) >= data->m_meshCount || !data->m_meshes[record.meshIndex])
        return E_FAIL;
    TLXMesh_* mesh = data->m_meshes[record.meshIndex];
    // The face number counts from the start of the mesh, not from the part's firstFace; the part
    // only selects the mesh.
    if (face >= mesh->m_mesh->GetNumFaces())
        return E_FAIL;
    VertexLock lock(mesh, current);
    BYTE* indices = nullptr;
    if (!lock.Bytes() || FAILED(mesh->m_mesh->LockIndexBuffer(D3DLOCK_READONLY, &indices)))
        return E_FAIL;
    // Three 16-bit indices per face: face 7 starts at index 21.
    const auto* index = reinterpret_cast<const uint16_t*>(indices) + size_t(face) * 3;
    HRESULT hr = S_OK;
    for (int c = 0; c < 3; ++c) {
        // Leaves the loop instead of returning, so that the index buffer is still unlocked.
        // Corners copied before the failure remain in the output.
        if (index[c] >= mesh->m_mesh->GetNumVertices()) {
            hr = E_FAIL;
            break;
        }
        // Source steps use the model's vertex size, output steps the fixed 40 bytes. With 40-byte
        // vertices, corner 1 with index 5 is copied from byte 200 to byte 40.
        std::memcpy(vertices + c * kVertexSize, lock.Bytes() + size_t(index[c]) * m_vertexSize, kVertexSize);
    }
    mesh->m_mesh->UnlockIndexBuffer();
    return hr;
}
