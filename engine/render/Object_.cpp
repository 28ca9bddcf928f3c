/*
 * Implements an object: one placed instance of a shared model, with its own materials, lights,
 * bounds and impostor. The world matrix is the growth matrix, then an optional half turn about z,
 * then the placement; changes to it end in WorldChanged, which renews the inverse and determinant
 * and marks the bounds stale. Bounds are worked out only when a query such as GetBounds,
 * CullByPlanes or ProjectedSize needs them. Drawing and picking are passed on to the model. The
 * object holds counted references to its model, materials, lights and impostor, and the destructor
 * gives them back.
 */
#include "engine/render/Object_.h"

#include "engine/core/AlignedMatrix.h"
#include "engine/core/Light_.h"
#include "engine/core/View_.h"
#include "engine/render/AnimationFunctions.h"
#include "engine/render/DeviceModelData.h"
#include "engine/render/LightBufferRecord.h"
#include "engine/render/Material_.h"
#include "engine/render/MergeMaterial.h"
#include "engine/render/Model_.h"
#include "engine/render/PolygonSets.h"
#include "engine/render/TLXMesh_.h"
#include "engine/render/Texture_.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr float kPi = 3.14159265358979f;
// Start values of an empty box: the first point nearer than this replaces both the minimum and the
// maximum.
constexpr float kBig = 1e10f;

// Returns null when memory is short; the constructor stores that and IsAllocated reports it.
D3DXMATRIX* NewIdentity()
{
    D3DXMATRIX* m = AllocAlignedMatrix();
    if (m)
        D3DXMatrixIdentity(m);
    return m;
}

D3DXMATRIX TurnAboutZ()
{
    D3DXMATRIX turn;
    D3DXMatrixRotationZ(&turn, kPi);
    return turn;
}

// Gives up one reference, deletes the light with the last one and clears the caller's slot.
void ReleaseLightRef(Light_*& light)
{
    // Directly: lights need no engine.
    if (light && --light->m_refCount == 0)
        delete light;
    light = nullptr;
}

}  // namespace

// Memory shortage for the matrices or part arrays does not throw; it leaves null pointers, and
// whoever makes an object must check IsAllocated. The new object carries one reference for its
// maker.
Object_::Object_(Model_* model, const D3DXMATRIX* placement, Material_* material, uint8_t transformFlag)
    : m_world(nullptr),
      m_inverseWorld(nullptr),
      m_growth(nullptr),
      m_inverseGrowth(nullptr),
      m_model(model),
      m_partMaterials(nullptr),
      m_lightBuffers(nullptr),
      m_refCount(1),
      m_determinant(1.0f),
      m_selection{0, 0},
      m_drawable(1),
      m_colorOverride(0),
      m_overrideColor{1.0f, 1.0f, 1.0f},
      m_transparentOverride(0),
      m_alphaFactor(1.0f),
      m_modelLightsOn(0),
      m_modelLights(nullptr),
      m_worldBox{kBig, kBig, kBig, -kBig, -kBig, -kBig},
      m_worldCentre{0, 0, 0},
      m_worldRadius(0.0f),
      m_boundsValid(0),
      m_animationTime(0.0f),
      m_clipOverride(0),
      m_pathMatrices(nullptr),
      m_pathCount(0),
      m_pathRecords(nullptr),
      m_pathFlag(1),
      m_light(nullptr),
      m_animationVariant(0),
      m_impostor(nullptr),
      m_impostorMode(-1),
      m_growthTime(0.0f)
{
    const uint32_t parts = model ? model->m_partCount : 0;
    if (model) {
        // Listed first: without room in the model's list the object is not made, and the model
        // stays as it was.
        model->m_objects.push_back(this);
        model->AddRef();
        ++model->m_objectCount;
        // The growth time starts at the end of growth while the growth matrices are the identity.
        // They change only through SetGrowthTime.
        m_growthTime = model->m_growthEndTime;
    }
    if (parts) {
        // Without them the object is not whole (IsAllocated): its maker deletes it again.
        m_partMaterials = new (std::nothrow) Material_*[parts]();
        m_lightBuffers = new (std::nothrow) LightBufferRecord*[parts]();
        if (material && m_partMaterials) {
            for (uint32_t i = 0; i < parts; ++i) {
                m_partMaterials[i] = material;
                // Each slot holds a reference of its own, matching the release per slot in the
                // destructor.
                material->AddRef();
            }
        }
    }
    m_world = NewIdentity();
    m_inverseWorld = NewIdentity();
    m_growth = NewIdentity();
    m_inverseGrowth = NewIdentity();
    // Does nothing if one of the allocations above failed.
    SetPlacement(placement, transformFlag);
}

// Whole means all four matrices and, for a model with parts, both part arrays. A model without
// parts needs no arrays.
bool Object_::IsAllocated() const
{
    return m_world && m_inverseWorld && m_growth && m_inverseGrowth &&
           (!m_model || m_model->m_partCount == 0 || (m_partMaterials && m_lightBuffers));
}

// Also runs for an object that is only partly allocated, so the arrays are tested before use. The
// model's part and light counts are needed for the cleanup, so the reference to the model is given
// up only after the last use of it.
Object_::~Object_()
{
    FreePolygonSets(&m_pathRecords, m_pathRecords ? uint32_t(m_pathCount) : 0);
    FreeAligned(m_pathMatrices);
    FreeAligned(m_world);
    FreeAligned(m_inverseWorld);
    FreeAligned(m_growth);
    FreeAligned(m_inverseGrowth);
    const uint32_t parts = m_model ? m_model->m_partCount : 0;
    if (m_model) {
        auto& list = m_model->m_objects;
        auto found = std::find(list.begin(), list.end(), this);
        if (found != list.end())
            list.erase(found);
        // The model must not keep pointing at an object that is going away.
        if (m_model->m_currentObject == this)
            m_model->m_currentObject = nullptr;
    }
    if (m_partMaterials) {
        for (uint32_t i = 0; i < parts; ++i) {
            if (m_partMaterials[i])
                m_partMaterials[i]->Release();
        }
        delete[] m_partMaterials;
    }
    // The records go before the array that points to them.
    ReleaseLightBuffers();
    delete[] m_lightBuffers;
    if (m_model)
        --m_model->m_objectCount;
    for (IObjectItem* item : m_ownedItems)
        delete item;
    if (m_modelLights) {
        for (uint32_t i = 0; m_model && i < m_model->m_lightCount; ++i)
            ReleaseLightRef(m_modelLights[i]);
        delete[] m_modelLights;
    }
    if (m_model)
        m_model->RemoveObject(this);
    ReleaseLightRef(m_light);
    // This may be the last reference; the model is not touched after it.
    if (m_model)
        m_model->Release();
    if (m_impostor)
        m_impostor->Release();
}

// To be called after each write to the world matrix. It keeps the inverse, the determinant and the
// bounds flag in step with it.
void Object_::WorldChanged()
{
    if (!IsAllocated())
        return;
    float determinant = 0.0f;
    // D3DXMatrixInverse returns null for a matrix without an inverse. The identity then stands in,
    // while the world matrix keeps its value.
    if (!D3DXMatrixInverse(m_inverseWorld, &determinant, m_world))
        D3DXMatrixIdentity(m_inverseWorld);
    m_determinant = D3DXMatrixDeterminant(m_world);
    // Extreme scales reset the object to the identity. A uniform scale of 200 has determinant 8e6
    // and is kept; 300 gives 2.7e7 and is reset.
    if (std::fabs(m_determinant) > 1e7f) {
        D3DXMatrixIdentity(m_world);
        D3DXMatrixIdentity(m_inverseWorld);
        m_determinant = 1.0f;
    }
    m_boundsValid = 0;
}

// Vectors are rows, so the leftmost matrix acts first: growth, then turn, then placement. A null
// placement counts as the identity. A nonzero flag leaves out the turn, for matrices that already
// contain it.
void Object_::SetPlacement(const D3DXMATRIX* placement, uint8_t transformFlag)
{
    if (!IsAllocated())
        return;
    if (!transformFlag && m_model && m_model->m_turned) {
        const D3DXMATRIX turn = TurnAboutZ();
        *m_world = *m_growth * turn;
        if (placement)
            *m_world = *m_world * *placement;
    } else {
        *m_world = placement ? *m_growth * *placement : *m_growth;
    }
    WorldChanged();
}

// Like SetPlacement without the turn: the matrix must already contain it, as one obtained by
// removing the growth from the world matrix does.
void Object_::SetGrowthWorld(const D3DXMATRIX* placement)
{
    if (!IsAllocated())
        return;
    *m_world = placement ? *m_growth * *placement : *m_growth;
    WorldChanged();
}

// Stores the time in any case, but builds new growth matrices only for a model with growth enabled
// and a start before its end. The strict order also keeps the division below from dividing by
// zero.
void Object_::SetGrowthTime(float time)
{
    m_growthTime = time;
    m_boundsValid = 0;
    const Model_* model = m_model;
    if (!model || !IsAllocated() || !model->m_growthEnabled || !(model->m_growthStartTime < model->m_growthEndTime))
        return;
    float s[3];
    for (int i = 0; i < 3; ++i) {
        // Outside the growth period the scale stays at its nearer end. Between them it is linear:
        // from time 10 to 20 with scales 0.2 to 1, time 15 gives t = 0.5 and a scale of 0.6.
        if (time < model->m_growthStartTime) {
            s[i] = model->m_growthStartScale[i];
        } else if (time > model->m_growthEndTime) {
            s[i] = model->m_growthEndScale[i];
        } else {
            const float t = (time - model->m_growthStartTime) / (model->m_growthEndTime - model->m_growthStartTime);
            s[i] = model->m_growthStartScale[i] + (model->m_growthEndScale[i] - model->m_growthStartScale[i]) * t;
        }
    }
    // A zero scale has no inverse, so the previous growth matrices stay in use.
    if (s[0] == 0.0f || s[1] == 0.0f || s[2] == 0.0f)
        return;
    // Taken with the old inverse growth before it is overwritten; afterwards the placement could
    // no longer be separated from the world matrix.
    const D3DXMATRIX placement = *m_inverseGrowth * *m_world;
    // The model's floor (its lowest z) stays where it is.
    const float z0 = model->m_ownBox[2];
    // With a floor of z0 = 2 and a z scale of 0.5, b is 1, and the floor maps to 2 x 0.5 + 1 = 2.
    // The inverse below subtracts 1 first and then divides by 0.5, which gives 2 again.
    const float b = z0 - z0 * s[2];
    D3DXMATRIX scaling, translation;
    D3DXMatrixScaling(&scaling, s[0], s[1], s[2]);
    D3DXMatrixTranslation(&translation, 0, 0, b);
    *m_growth = scaling * translation;
    D3DXMatrixTranslation(&translation, 0, 0, -b);
    D3DXMatrixScaling(&scaling, 1 / s[0], 1 / s[1], 1 / s[2]);
    *m_inverseGrowth = translation * scaling;
    SetGrowthWorld(&placement);
}

// Undoes SetPlacement. The turn can be applied in front of the world matrix because it only
// negates x and y, which commutes with an axis scaling and a shift along z. The caller must make
// sure the object is allocated.
void Object_::GetPlacement(D3DXMATRIX* placement) const
{
    // The turn undoes itself: Rz(pi) x Rz(pi) is the identity.
    if (m_model && m_model->m_turned)
        *placement = *m_inverseGrowth * TurnAboutZ() * *m_world;
    else
        *placement = *m_inverseGrowth * *m_world;
}

// Unlike GetPlacement, this keeps a turned model's half turn in the result.
void Object_::GetWorldWithoutGrowth(D3DXMATRIX* world) const
{
    *world = *m_inverseGrowth * *m_world;
}

// Returns null when the copy cannot be made whole, else an object with one reference for the
// caller. The colour and transparency overrides, attached light, animation variant and impostor
// are not carried over; they keep the constructor's values.
Object_* Object_::Clone() const
{
    if (!IsAllocated())
        return nullptr;
    D3DXMATRIX placement;
    GetWorldWithoutGrowth(&placement);
    // The matrix already contains a turned model's half turn, so flag 1 keeps it from being added
    // twice.
    auto* clone = new (std::nothrow) Object_(m_model, &placement, nullptr, 1);
    if (!clone)
        return nullptr;
    if (!clone->IsAllocated()) {
        delete clone;
        return nullptr;
    }
    clone->m_animationTime = m_animationTime;
    clone->m_boundsValid = 0;
    // The clone starts with identity growth; this builds its own growth matrices around the
    // placement just given.
    clone->SetGrowthTime(m_growthTime);
    clone->m_clipOverride = m_clipOverride;
    const uint32_t parts = m_model ? m_model->m_partCount : 0;
    // The clone was made without a material, so its slots are null and nothing needs releasing.
    // Materials are shared, with one more reference per slot.
    for (uint32_t i = 0; i < parts && m_partMaterials; ++i) {
        clone->m_partMaterials[i] = m_partMaterials[i];
        if (m_partMaterials[i])
            m_partMaterials[i]->AddRef();
    }
    // The sets and matrices are copied, not shared, as each object frees its own.
    clone->CopyPolygonSets(m_pathRecords, m_pathMatrices, m_pathCount);
    clone->m_pathFlag = m_pathFlag;
    clone->m_modelLightsOn = m_modelLightsOn;
    if (m_modelLights && m_model && m_model->m_lightCount) {
        clone->m_modelLights = new Light_*[m_model->m_lightCount]();
        for (uint32_t i = 0; i < m_model->m_lightCount; ++i) {
            clone->m_modelLights[i] = m_modelLights[i];
            if (m_modelLights[i])
                ++m_modelLights[i]->m_refCount;
        }
    }
    clone->m_lightBufferOverrides = m_lightBufferOverrides;
    clone->m_drawOverrides = m_drawOverrides;
    clone->m_stretches = m_stretches;
    clone->m_name = m_name;
    return clone;
}

// Works out stale bounds first; either output may be null.
void Object_::GetBounds(D3DXVECTOR3* minimum, D3DXVECTOR3* maximum)
{
    if (!m_boundsValid)
        ComputeBounds();
    if (minimum)
        *minimum = D3DXVECTOR3(m_worldBox[0], m_worldBox[1], m_worldBox[2]);
    if (maximum)
        *maximum = D3DXVECTOR3(m_worldBox[3], m_worldBox[4], m_worldBox[5]);
}

// Builds the world box from the transformed vertices rather than from a transformed model box,
// which would be looser under rotation. Each run locks the vertex buffers and visits every vertex
// used, hence the cached result.
void Object_::ComputeBounds()
{
    float box[6] = {kBig, kBig, kBig, -kBig, -kBig, -kBig};
    auto grow = [&](const D3DXVECTOR3& p) {
        box[0] = std::min(box[0], p.x);
        box[1] = std::min(box[1], p.y);
        box[2] = std::min(box[2], p.z);
        box[3] = std::max(box[3], p.x);
        box[4] = std::max(box[4], p.y);
        box[5] = std::max(box[5], p.z);
    };
    Model_* model = m_model;
    auto* data = model ? static_cast<DeviceSpecificModelData_*>(model->m_primary) : nullptr;
    if (model && data && IsAllocated()) {
        model->m_currentObject = this;
        // The model is set up for this object before its buffers are read.
        model->PrepareInstance(this);
        // Transforms the vertices [first, first + count) of a mesh's current buffer.
        auto addVertices = [&](TLXMesh_* mesh, DWORD first, DWORD count, const D3DXMATRIX& matrix) {
            IDirect3DVertexBuffer8* buffer = mesh ? mesh->CurrentVertexBuffer() : nullptr;
            BYTE* bytes = nullptr;
            // A mesh whose buffer is missing or cannot be locked adds nothing to the box.
            if (!buffer || FAILED(buffer->Lock(0, 0, &bytes, D3DLOCK_READONLY)))
                return;
            const DWORD total = mesh->m_mesh->GetNumVertices();
            // Stops at the end of the range or of the buffer, whichever comes first.
            for (DWORD v = first; v < first + count && v < total; ++v) {
                D3DXVECTOR3 p, q;
                // The position is the first 12 bytes of a vertex. With a vertex size of 32, vertex
                // 3 is read from byte 96.
                std::memcpy(&p, bytes + size_t(v) * mesh->m_vertexSize, sizeof p);
                D3DXVec3TransformCoord(&q, &p, &matrix);
                grow(q);
            }
            buffer->Unlock();
        };
        // Parts of an animated model can move separately, so each is transformed over its own
        // vertex range. Without animation one matrix serves every mesh as a whole.
        if (model->m_animation) {
            for (uint32_t k = 0; k < model->m_partCount; ++k) {
                const ModelPart& part = model->m_parts[k];
                if (part.meshIndex < 0 || uint32_t(part.meshIndex) >= data->m_meshCount)
                    continue;
                TLXMesh_* mesh = data->m_meshes[part.meshIndex];
                const D3DXATTRIBUTERANGE* range = mesh ? mesh->FindAttributeRange(k) : nullptr;
                if (!range)
                    continue;
                D3DXMATRIX matrix = *m_world;
                if (part.animationTrack) {
                    D3DXMATRIX* node = nullptr;
                    AnimationGetNodeMatrix(part.animationTrack,
                                           AnimationGetSequence(model->m_animation, m_animationVariant),
                                           m_animationTime, &node);
                    // The node moves the part within the model, so it acts before the world
                    // matrix. Without a node the part uses the world matrix alone.
                    if (node)
                        matrix = *node * *m_world;
                }
                addVertices(mesh, range->VertexStart, range->VertexCount, matrix);
            }
        } else {
            for (uint32_t m = 0; m < data->m_meshCount; ++m) {
                TLXMesh_* mesh = data->m_meshes[m];
                if (mesh)
                    addVertices(mesh, 0, mesh->m_mesh->GetNumVertices(), *m_world);
            }
        }
    }
    // With no vertices the box stays inverted: the centre comes out as 0 and the radius as about
    // 1.7e10, so ordinary frustum planes do not cull the object.
    std::copy(box, box + 6, m_worldBox);
    for (int a = 0; a < 3; ++a)
        m_worldCentre[a] = (box[a] + box[a + 3]) / 2;
    const float dx = box[3] - box[0], dy = box[4] - box[1], dz = box[5] - box[2];
    // Half the box diagonal, the radius of a sphere around the whole box. A box of 2 x 2 x 1 gives
    // 1.5.
    m_worldRadius = std::sqrt(dx * dx + dy * dy + dz * dz) / 2;
    m_boundsValid = 1;
}

// Returns true when the object is to be kept. The test uses the bounding sphere, so an object just
// outside a corner may still pass. An empty plane list keeps nothing.
bool Object_::CullByPlanes(const std::vector<D3DXPLANE>& planes, const D3DXMATRIX* matrix, float* nearDistance,
                           float* farDistance)
{
    if (planes.empty())
        return false;
    if (!m_boundsValid)
        ComputeBounds();
    D3DXVECTOR3 c(m_worldCentre[0], m_worldCentre[1], m_worldCentre[2]);
    if (matrix)
        D3DXVec3TransformCoord(&c, &c, matrix);
    const float r = m_worldRadius;
    auto distance = [&](const D3DXPLANE& p) { return p.a * c.x + p.b * c.y + p.c * c.z + p.d; };
    // An object is outside once its centre lies more than the radius behind a plane. The first two
    // planes are left for below.
    for (size_t i = 2; i < planes.size(); ++i) {
        if (distance(planes[i]) < -r)
            return false;
    }
    // A caller that asks for distances is still finding the depth range, so the first two planes
    // do not reject here. A centre 10 from plane 0 with radius 2 reports 8 and 12.
    if (nearDistance && farDistance) {
        const float d = distance(planes[0]);
        *nearDistance = d - r;
        *farDistance = d + r;
        return true;
    }
    for (size_t i = 0; i < 2 && i < planes.size(); ++i) {
        if (distance(planes[i]) < -r)
            return false;
    }
    return true;
}

// Gives the diameter of the bounding sphere on screen in pixels, or 0 when there is no view, a
// matrix is not available or the centre is behind the eye or in front of the near plane.
float Object_::ProjectedSize(float width, float height, View_* view)
{
    if (!view)
        return 0.0f;
    if (!m_boundsValid)
        ComputeBounds();
    D3DXMATRIX viewProjection, inverse;
    if (FAILED(view->GetViewProjection(&viewProjection)) || FAILED(view->GetInverseViewProjection(&inverse)))
        return 0.0f;
    const D3DXVECTOR3 centre(m_worldCentre[0], m_worldCentre[1], m_worldCentre[2]);
    D3DXVECTOR4 clip;
    D3DXVec3Transform(&clip, &centre, &viewProjection);
    // A centre behind the eye (w not positive) is not on screen either.
    if (clip.w <= 0.0f || clip.z / clip.w < 0.0f)
        return 0.0f;
    const D3DXVECTOR3 projected(clip.x / clip.w, clip.y / clip.w, clip.z / clip.w);
    // One unit up on screen, carried back to world space, gives a direction that is seen as
    // upward. The point at the sphere's radius in that direction is then projected to measure the
    // radius on screen.
    const D3DXVECTOR3 raised(projected.x, projected.y + 1.0f, projected.z);
    D3DXVECTOR3 back, direction;
    D3DXVec3TransformCoord(&back, &raised, &inverse);
    D3DXVECTOR3 toward = back - centre;
    D3DXVec3Normalize(&direction, &toward);
    const D3DXVECTOR3 rim = centre + direction * m_worldRadius;
    D3DXVECTOR3 rimProjected;
    D3DXVec3TransformCoord(&rimProjected, &rim, &viewProjection);
    // Projected coordinates span 2 across the buffer, hence the halving. A y offset of 0.1 at
    // height 600 is 30 pixels, and the result is the doubled value, 60.
    const float dx = (rimProjected.x - projected.x) * width / 2;
    const float dy = (rimProjected.y - projected.y) * height / 2;
    return 2.0f * std::sqrt(dx * dx + dy * dy);
}

bool Object_::BelowDetailThreshold(float threshold, float width, float height, View_* view)
{
    if (!m_model)
        return false;
    int64_t faces = 0;
    for (uint32_t k = 0; k < m_model->m_partCount; ++k)
        faces += std::max(m_model->m_parts[k].faceCount, 0);
    // Only models of at least 40 faces qualify. A projected size of 0 counts as below any positive
    // threshold.
    return faces > 39 && ProjectedSize(width, height, view) < threshold;
}

HRESULT Object_::Draw(BackBufferPart_* part, const D3DXVECTOR3* eye, int32_t mode,
                      const RenderParamsStruct_TYP* params, Light_* light, const PassState* pass)
{
    if (!m_model || !IsAllocated())
        return S_OK;
    D3DXVECTOR3 local;
    // The model gets the eye in its own space, so the inverse world matrix must be up to date. A
    // null eye is passed on as null.
    if (eye)
        D3DXVec3TransformCoord(&local, eye, m_inverseWorld);
    return m_model->Draw(part, this, eye ? &local : nullptr, mode, params, light, pass);
}

HRESULT Object_::ApplyPartMaterial(Material_* material, uint32_t part)
{
    if (!m_model || part >= m_model->m_partCount || !m_partMaterials)
        return E_FAIL;
    Material_*& slot = m_partMaterials[part];
    // The slot gets a copy of its own or the model's material, so that nothing shared changes.
    Material_* base = slot ? slot : m_model->m_parts[part].material;
    if (base) {
        // Cloned before the old slot is released, since the slot may be the very material being
        // cloned. If cloning fails the slot is unchanged.
        Material_* clone = base->Clone();
        if (!clone)
            return E_OUTOFMEMORY;
        if (slot)
            slot->Release();
        slot = clone;
    }
    MergeMaterial(&slot, material);
    // The impostor shows the old material, so it is dropped and must be built or set again.
    if (m_impostor) {
        m_impostor->Release();
        m_impostor = nullptr;
    }
    return S_OK;
}

// Returns the object's own material for the part or else the model's, with a reference for the
// caller. The flag is 0 for the object's and 1 for the model's; for a part out of range the result
// is null and the flag is not written.
Material_* Object_::GetPartMaterial(uint32_t part, uint8_t* fromModel) const
{
    if (!m_model || part >= m_model->m_partCount)
        return nullptr;
    Material_* material = m_partMaterials ? m_partMaterials[part] : nullptr;
    if (material) {
        if (fromModel)
            *fromModel = 0;
    } else {
        material = m_model->m_parts[part].material;
        if (fromModel)
            *fromModel = 1;
    }
    if (material)
        material->AddRef();
    return material;
}

bool Object_::IsTransparent() const
{
    if (m_transparentOverride)
        return true;
    if (!m_model)
        return false;
    for (uint32_t k = 0; k < m_model->m_partCount; ++k) {
        // A material of the object replaces the model's completely, so a transparent model
        // material hidden by an opaque one does not count.
        Material_* material = m_partMaterials && m_partMaterials[k] ? m_partMaterials[k] : m_model->m_parts[k].material;
        if (!material)
            continue;
        if (material->m_d3d.Diffuse.a != 1.0f)
            return true;
        if (material->m_baseTexture && material->m_baseTexture->HasTransparentPixels())
            return true;
    }
    return false;
}

// Writes the object's settings into the parts of the shared model and keeps the old values in the
// entries. RestorePartOverrides must follow with the same list before another object uses the
// model, or that object would get these settings.
void Object_::ApplyPartOverrides(PartOverrideList list)
{
    if (!m_model)
        return;
    for (PartOverride& entry : list == PARTOVERRIDES_DRAW ? m_drawOverrides : m_lightBufferOverrides) {
        if (entry.part >= m_model->m_partCount)
            continue;
        ModelPart& part = m_model->m_parts[entry.part];
        // Saved before the writes below, as the entry is the only place the old values are kept.
        entry.savedCategory = part.category;
        entry.savedLightBufferFlag = part.lightBufferFlag;
        std::memcpy(entry.savedAlternativeDirection, part.alternativeDirection, sizeof entry.savedAlternativeDirection);
        std::memcpy(entry.savedSettingValue, part.settingValue, sizeof entry.savedSettingValue);
        part.category = int32_t(0x80000000u);
        part.lightBufferFlag = 1;
        std::memcpy(part.alternativeDirection, entry.alternativeDirection, sizeof part.alternativeDirection);
        std::memcpy(part.settingValue, entry.settingValue, sizeof part.settingValue);
    }
}

void Object_::RestorePartOverrides(PartOverrideList list)
{
    if (!m_model)
        return;
    for (const PartOverride& entry : list == PARTOVERRIDES_DRAW ? m_drawOverrides : m_lightBufferOverrides) {
        // The same entries are skipped as when applying, so no values are written back that were
        // never saved.
        if (entry.part >= m_model->m_partCount)
            continue;
        ModelPart& part = m_model->m_parts[entry.part];
        part.category = entry.savedCategory;
        part.lightBufferFlag = entry.savedLightBufferFlag;
        std::memcpy(part.alternativeDirection, entry.savedAlternativeDirection, sizeof part.alternativeDirection);
        std::memcpy(part.settingValue, entry.savedSettingValue, sizeof part.settingValue);
    }
}

HRESULT Object_::Pick(bool farthest, View_* view, bool partProjection, const float* clipPlane,
                      const D3DXVECTOR3& point, bool opaqueOnly, uint8_t* hit, float* distance, int32_t* part,
                      int32_t* partWord, D3DXVECTOR3* hitPoint, uint32_t* face, float* u, float* v)
{
    // Cleared before the model test, so an object without a model reports no hit along with S_OK.
    if (hit)
        *hit = 0;
    if (!m_model)
        return S_OK;
    // The model is shared, so it is told which object it stands for before the ray test.
    m_model->m_currentObject = this;
    m_model->PrepareInstance(this);
    return m_model->RayTest(farthest, view, partProjection, clipPlane, point, opaqueOnly, hit, distance, part,
                            partWord, hitPoint, face, u, v);
}

// The object takes a reference of its own and the caller keeps its one. Setting the same texture
// and mode again changes no count.
void Object_::SetImpostor(Texture_* texture, int32_t mode)
{
    if (texture == m_impostor && mode == m_impostorMode)
        return;
    m_impostorMode = mode;
    if (m_impostor)
        m_impostor->Release();
    m_impostor = texture;
    if (texture)
        texture->AddRef();
}

// Replaces the object's sets with copies, or just clears them for a null source or a count of zero
// or less. The old sets are freed first, so the source must not be this object's own.
void Object_::CopyPolygonSets(const PolygonSetRecord* records, const D3DXMATRIX* matrices, int32_t count)
{
    FreePolygonSets(&m_pathRecords, m_pathRecords ? uint32_t(m_pathCount) : 0);
    FreeAligned(m_pathMatrices);
    m_pathRecords = nullptr;
    m_pathMatrices = nullptr;
    m_pathCount = 0;
    if (count <= 0 || !records)
        return;
    m_pathRecords = ClonePolygonSets(records, uint32_t(count));
    if (matrices) {
        m_pathMatrices = AllocAlignedMatrices(unsigned(count));
        if (m_pathMatrices)
            std::memcpy(static_cast<void*>(m_pathMatrices), matrices, sizeof(D3DXMATRIX) * size_t(count));
    }
    // The count stays 0 if the copy failed, so that it never promises records that do not exist.
    m_pathCount = m_pathRecords ? count : 0;
}

void Object_::ReleaseLightBuffer(uint32_t part)
{
    if (!m_lightBuffers || !m_model || part >= m_model->m_partCount || !m_lightBuffers[part])
        return;
    FreeLightBufferRecord(m_lightBuffers[part]);
    // Clearing the slot lets this be called again for the same part, as the destructor may do
    // after an earlier release.
    m_lightBuffers[part] = nullptr;
}

void Object_::ReleaseLightBuffers()
{
    for (uint32_t i = 0; m_model && i < m_model->m_partCount; ++i)
        ReleaseLightBuffer(i);
}

// Gives back the record's texture and view references and deletes the record; null is accepted.
// The view is counted by hand and deleted with its last reference.
void FreeLightBufferRecord(LightBufferRecord* record)
{
    if (!record)
        return;
    if (record->texture)
        record->texture->Release();
    if (record->view && --record->view->m_refCount == 0)
        delete record->view;
    delete record;
}
