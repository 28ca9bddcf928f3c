/*
 * Bakes the light of a scene into one texture per part of an object. ComputeLightBuffers first
 * gives each chosen part a record with its projection, while the meshes are locked, and then
 * renders the parts one by one. For each light, ComputePartLightBuffer gathers shadow samples in a
 * visibility target, draws the lit surface and combines both into a result target; ambient light
 * follows, partly dimmed by occlusion. Lights, face counts and the object list are changed for
 * single passes and have to be put back afterwards. Running out of memory ends the computation,
 * while a part that fails otherwise merely loses its buffer.
 */
#include "engine/render/LightBuffers.h"

#include "d3dx8/D3DX8Types.h"
#include "d3dx8/SurfaceLoader.h"
#include "engine/core/AllGlobals_.h"
#include "engine/core/BackBuffer_.h"
#include "engine/core/Device_.h"
#include "engine/core/Light_.h"
#include "engine/core/View_.h"
#include "engine/render/BackG_.h"
#include "engine/render/CBackBWnd.h"
#include "engine/render/DeviceModelData.h"
#include "engine/render/LightBufferPasses.h"
#include "engine/render/LightBufferRecord.h"
#include "engine/render/LightBufferSettings.h"
#include "engine/render/LightBufferTextureCache.h"
#include "engine/render/Material_.h"
#include "engine/render/MaterialDesc.h"
#include "engine/render/Model_.h"
#include "engine/render/ObjectInterface.h"
#include "engine/render/Object_.h"
#include "engine/render/OffscreenTarget.h"
#include "engine/render/RenderObjects.h"
#include "engine/render/Stretch.h"
#include "engine/render/TLXMesh_.h"
#include "engine/render/Texture_.h"
#include "engine/render/VisibilityQuery.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace {

// The grey of parts without a material.
constexpr float kGrey = 0.3f;
// Directional lights and occlusion directions stand this far from the scene point.
constexpr float kFarLight = 100.0f;
// OcclusionDirections restarts the sequence from this value, so the draws for a part do not depend
// on what was computed before it.
constexpr uint32_t kOcclusionSeed = 7654321;

// The light buffers' own random sequence (shadow-sample jitter and occlusion directions): the same
// on every platform, values 0 to 32767.
uint32_t g_random = 1;

int Random()
{
    // The sequence relies on unsigned arithmetic wrapping at 32 bits. Bits 16 to 30 form the
    // value: state 1 becomes 2745024, which gives 41.
    g_random = g_random * 214013u + 2531011u;
    return int((g_random >> 16) & 0x7FFF);
}

struct Colour {
    float r, g, b, a;
};

Colour ToColour(const D3DCOLORVALUE& c)
{
    return {c.r, c.g, c.b, c.a};
}

// Locks the mesh of one part after another on the primary device: vertices for writing (the
// light-buffer coordinates go into them), indices for reading.
class MeshLock {
public:
    explicit MeshLock(DeviceSpecificModelData_* data) : m_data(data) {}
    ~MeshLock() { Unlock(); }
    MeshLock(const MeshLock&) = delete;
    MeshLock& operator=(const MeshLock&) = delete;

    // Makes the part's mesh the locked one; false when it cannot be locked.
    bool Lock(const ModelPart& part)
    {
        if (part.meshIndex < 0 || uint32_t(part.meshIndex) >= m_data->m_meshCount)
            return false;
        TLXMesh_* mesh = m_data->m_meshes[part.meshIndex];
        // Parts that share a mesh keep the lock, and the pointers from Data stay valid. A
        // different mesh unlocks the old one first, which ends the use of pointers taken before.
        if (mesh == m_mesh && m_mesh)
            return true;
        Unlock();
        if (!mesh || !mesh->m_mesh)
            return false;
        IDirect3DVertexBuffer8* buffer = mesh->CurrentVertexBuffer();
        BYTE* vertices = nullptr;
        BYTE* indices = nullptr;
        if (!buffer || FAILED(buffer->Lock(0, 0, &vertices, 0)))
            return false;
        if (FAILED(mesh->m_mesh->LockIndexBuffer(D3DLOCK_READONLY, &indices))) {
            // Only the vertex lock was taken. It is undone here because the members are not set
            // yet, so Unlock would do nothing.
            buffer->Unlock();
            return false;
        }
        m_mesh = mesh;
        m_buffer = buffer;
        m_locked = {vertices, mesh->m_vertexSize, mesh->m_mesh->GetNumVertices(),
                    reinterpret_cast<const uint16_t*>(indices), mesh->m_mesh->GetNumFaces()};
        return true;
    }

    const LockedPartMesh& Data() const { return m_locked; }

    void Unlock()
    {
        if (!m_mesh)
            return;
        m_buffer->Unlock();
        m_mesh->m_mesh->UnlockIndexBuffer();
        // The copy with flipped normals holds the old light-buffer coordinates: it is made again.
        IDirect3DVertexBuffer8** flipped = m_mesh->m_currentFlipped;
        if (flipped && *flipped) {
            (*flipped)->Release();
            *flipped = nullptr;
        }
        m_mesh = nullptr;
        m_buffer = nullptr;
        m_locked = {};
    }

private:
    DeviceSpecificModelData_* m_data;
    TLXMesh_* m_mesh = nullptr;
    IDirect3DVertexBuffer8* m_buffer = nullptr;
    LockedPartMesh m_locked = {};
};

// The corners of the part's faces taken through the matrix; empty when the part lies outside the
// mesh.
std::vector<D3DXVECTOR3> PartCorners(const ModelPart& part, const LockedPartMesh& mesh, const D3DXMATRIX& matrix)
{
    std::vector<D3DXVECTOR3> corners;
    // The sum is taken in 64 bits so that large values cannot wrap around and pass the test.
    if (part.firstFace < 0 || part.faceCount <= 0 || uint64_t(part.firstFace) + uint64_t(part.faceCount) > mesh.faceCount)
        return corners;
    corners.reserve(size_t(part.faceCount) * 3);
    // A face is three indices: first face 10 with 2 faces reads indices 30 to 35. The corners keep
    // this order, and DirectionFromFaces depends on finding them in groups of three.
    for (size_t i = size_t(part.firstFace) * 3; i < (size_t(part.firstFace) + size_t(part.faceCount)) * 3; ++i) {
        const uint16_t index = mesh.indices[i];
        // One index out of range empties the whole list; leaving out a single corner would shift
        // the later faces out of their groups of three.
        if (index >= mesh.vertexCount)
            return {};
        D3DXVECTOR3 p;
        // The position is read from the first 12 bytes of the vertex, whatever follows it within
        // the stride.
        std::memcpy(&p, mesh.vertices + size_t(index) * mesh.stride, sizeof p);
        D3DXVec3TransformCoord(&p, &p, &matrix);
        corners.push_back(p);
    }
    return corners;
}

D3DXVECTOR3 NormalTransform(const D3DXVECTOR3& v, const D3DXMATRIX& m)
{
    D3DXVECTOR3 out;
    D3DXVec3TransformNormal(&out, &v, &m);
    D3DXVec3Normalize(&out, &out);
    return out;
}

struct NormalOrder {
    bool operator()(const D3DXVECTOR3& a, const D3DXVECTOR3& b) const { return Vec3LessApprox(a, b); }
};

// The projection direction from the faces' normals (world space); zero when none can be chosen.
D3DXVECTOR3 DirectionFromFaces(const std::vector<D3DXVECTOR3>& corners, bool mirrored, const D3DXVECTOR3& towardEye,
                               bool tryAxes, bool* found, bool* multiFacing)
{
    // Faces whose normals this order does not tell apart fall under one key, so a flat part made
    // of many triangles counts as one direction.
    std::map<D3DXVECTOR3, float, NormalOrder> normals;
    for (size_t f = 0; f + 2 < corners.size(); f += 3) {
        const D3DXVECTOR3 e1 = corners[f + 1] - corners[f], e2 = corners[f + 2] - corners[f];
        D3DXVECTOR3 cross;
        D3DXVec3Cross(&cross, &e1, &e2);
        // A mirroring world matrix reverses the winding, so the cross product has to be negated to
        // point out of the front again.
        if (mirrored)
            cross = -cross;
        // The length is twice the face's area and serves as its weight: a right triangle with legs
        // 2 and 3 weighs 6. Written as a negated comparison, the test also drops a length that is
        // not a number.
        const float length = D3DXVec3Length(&cross);
        if (!(length >= 0.0001f))
            continue;
        normals[cross / length] += length;
    }
    *found = !normals.empty();
    *multiFacing = normals.size() >= 2;
    if (normals.empty())
        return D3DXVECTOR3(0, 0, 0);
    if (normals.size() == 1)
        return normals.begin()->first;
    std::vector<std::pair<D3DXVECTOR3, float>> facing;
    // Only normals turned towards the eye are collected; when there is exactly one, it is taken
    // unchanged.
    for (const auto& entry : normals) {
        if (D3DXVec3Dot(&entry.first, &towardEye) > 0.0f)
            facing.push_back(entry);
    }
    if (facing.size() == 1)
        return facing[0].first;
    if (tryAxes) {
        std::vector<WeightedNormal> faces;
        for (const auto& entry : normals)
            faces.push_back({{entry.first.x, entry.first.y, entry.first.z}, entry.second});
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        static const float axes[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
        float best[3] = {0, 0, 0};
        float score = -2.0f;
        // All normals are rated here, including those turned away from the eye. The best axis and
        // its score are handed from call to call, so each axis is measured against the ones before
        // it.
        for (const auto& axis : axes)
            ScoreProjectionDirection(identity, axis, faces, axis, best, &score);
        return D3DXVECTOR3(best[0], best[1], best[2]);
    }
    D3DXVECTOR3 sum(0, 0, 0);
    // A normal counts by its area and by how squarely it faces the eye: of two normals with weight
    // 4, one with dot product 1 is added 4 times and one with 0.5 twice.
    for (const auto& entry : facing)
        sum += (D3DXVec3Dot(&entry.first, &towardEye) * entry.second) * entry.first;
    D3DXVec3Normalize(&sum, &sum);
    return sum;
}

// The record of a special-category part, its projection chosen from its faces.
bool BuildFaceDerivedRecord(Object_* object, uint32_t index, const ModelPart& part,
                            const LightSettingsStruct_TYP& settings, const LockedPartMesh& mesh,
                            LightBufferRecord* record)
{
    const D3DXMATRIX& world = *object->m_world;
    const bool mirrored = object->m_determinant < 0.0f;
    const LightCategoryBlock& block = settings.blocks[LightCategoryBlockIndex(part.category)];
    const std::vector<D3DXVECTOR3> corners = PartCorners(part, mesh, world);
    if (corners.empty())
        return false;
    D3DXVECTOR3 low = corners[0], high = corners[0];
    for (const D3DXVECTOR3& p : corners) {
        low = D3DXVECTOR3(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
        high = D3DXVECTOR3(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
    }
    const D3DXVECTOR3 diagonal = high - low;
    // A part with almost no extent offers no plane to project on and is refused.
    if (!(D3DXVec3Length(&diagonal) >= 0.001f))
        return false;
    const D3DXVECTOR3 centre = (low + high) / 2.0f;
    D3DXVECTOR3 towardEye = D3DXVECTOR3(settings.eye) - centre;
    D3DXVec3Normalize(&towardEye, &towardEye);

    D3DXVECTOR3 n(0, 0, 0), a(0, 0, 0);
    const D3DXVECTOR3 preferred(part.preferredDirection);
    // The direction comes from the first source that applies: the preferred direction with its
    // second axis, then the alternative direction if the part's flag is set, then the faces. Only
    // the faces set multiFacing. Where no second axis is supplied, a stays zero and is searched
    // for below.
    if (D3DXVec3LengthSq(&preferred) > 1e-8f) {
        n = NormalTransform(preferred, world);
        a = NormalTransform(D3DXVECTOR3(part.secondAxis), world);
    } else if (part.lightBufferFlag) {
        n = NormalTransform(D3DXVECTOR3(part.alternativeDirection), world);
    } else {
        bool found = false, multiFacing = false;
        n = DirectionFromFaces(corners, mirrored, towardEye, block.tryAxes != 0, &found, &multiFacing);
        if (!found)
            return false;
        record->multiFacing = multiFacing ? 1 : 0;
    }

    if (D3DXVec3LengthSq(&a) < 1e-8f) {
        float longest = -1.0f;
        for (const D3DXVECTOR3& p : corners) {
            const D3DXVECTOR3 d = p - centre;
            // Taking away the share along n leaves the piece of d that lies in the projection
            // plane. The corner farthest from the centre in that plane supplies the first guess
            // for the axis, which ChooseLightBufferRotation then turns to fit.
            const D3DXVECTOR3 inPlane = d - D3DXVec3Dot(&d, &n) * n;
            const float length = D3DXVec3Length(&inPlane);
            if (length > longest) {
                longest = length;
                a = inPlane;
            }
        }
        D3DXVec3Normalize(&a, &a);
        ChooseLightBufferRotation(part, n, mesh, world, &a);
    }

    int32_t sizeCode = block.sizeCode;
    if (sizeCode <= -2 && sizeCode >= -5) {
        record->fixedSize = 1;
        // Codes -2 to -5 give 1, 2, 4 and 8 texels. Code -4 shifts 1 by 2 places, so 4 texels a
        // side are stored and 32 are rendered, to be filtered down when the part is finished. The
        // record builder gets the default code in place of the fixed one.
        record->storedSize = 1u << (-2 - sizeCode);
        record->renderSize = 8 * record->storedSize;
        sizeCode = settings.defaultSizeCode;
    } else if (sizeCode == -1) {
        sizeCode = settings.defaultSizeCode;
    }
    record->noBleed = block.noBleed;
    record->unusedValue = block.unusedValue;
    record->unusedByte = block.unusedByte;
    return BuildLightBufferRecordWorld(object, index, n, a, sizeCode, mesh, record);
}

// The material the lit surface of a part is rendered with: the part's colours without textures,
// opaque; white for a textured material whose texture replaces the colour.
Material_* MakePassMaterial(Object_* object, uint32_t part)
{
    Material_* material = object->GetPartMaterial(part, nullptr);
    if (!material && FAILED(CreateMaterialFromColor(kGrey, kGrey, kGrey, 1.0f, &material)))
        return nullptr;
    MaterialDescStruct_TYP* desc = material->GetDesc();
    // This has to be read before the texture names are cleared below. The description is held
    // apart from the material, which can therefore be released first, and is freed on its own at
    // the end.
    const bool textured = material->HasTexture() || (desc && desc->baseTextureName);
    material->Release();
    if (!desc)
        return nullptr;
    SetDescString(desc->baseTextureName, nullptr);
    SetDescString(desc->bumpTextureName, nullptr);
    SetDescString(desc->reflectionTextureName, nullptr);
    desc->bumpFromBase = 0;
    desc->reflectionOnly = 0;
    // The texture is laid over the light buffer later, so its surface is lit as white here; a
    // tinted material keeps its colour because the texture does not replace it.
    if (textured && !desc->tint)
        desc->color.r = desc->color.g = desc->color.b = 1.0f;
    desc->color.a = 1.0f;
    Material_* pass = nullptr;
    if (FAILED(CreateMaterialFromDesc(desc, &pass)))
        pass = nullptr;
    FreeMaterialDesc(&desc);
    return pass;
}

// Gives every part of a helper model the pass material for one part's computation (not counted).
class HelperMaterial {
public:
    HelperMaterial(Model_* model, Material_* material) : m_model(model) { Set(material); }
    ~HelperMaterial() { Set(nullptr); }
    HelperMaterial(const HelperMaterial&) = delete;
    HelperMaterial& operator=(const HelperMaterial&) = delete;

private:
    void Set(Material_* material)
    {
        // The parts hold a bare pointer, so the destructor has to clear it while the pass material
        // still exists. Both helpers live inside ComputePartLightBuffer, and its caller releases
        // the material after it returns.
        for (uint32_t k = 0; m_model && k < m_model->m_partCount; ++k)
            m_model->m_parts[k].material = material;
    }
    Model_* m_model;
};

template <class T>
void ReleaseCom(T*& object)
{
    if (object)
        object->Release();
    // Clearing the pointer makes a second release do nothing, as when Release follows
    // ReleaseSurfaces.
    object = nullptr;
}

// The three render targets of a part's computation; they share the borrowed depth surface.
struct PassTargets {
    IDirect3DTexture8* textures[3] = {};  // sample S, visibility W, result R
    IDirect3DSurface8* surfaces[3] = {};

    IDirect3DTexture8* Texture(int i) const { return textures[i]; }
    IDirect3DSurface8* Surface(int i) const { return surfaces[i]; }

    bool Make(OffscreenTarget& offscreen, UINT width, UINT height, D3DFORMAT format)
    {
        bool made = offscreen.MakeSharedDepth(width, height);
        for (int i = 0; i < 3 && made; ++i)
            made = offscreen.MakeTargetTexture(width, height, format, &textures[i], &surfaces[i]);
        // A half-made set is given back as a whole, so the caller can call Make again with a
        // smaller size.
        if (!made)
            Release();
        return made;
    }

    void ReleaseSurfaces()
    {
        for (IDirect3DSurface8*& surface : surfaces)
            ReleaseCom(surface);
    }

    void Release()
    {
        ReleaseSurfaces();
        for (IDirect3DTexture8*& texture : textures)
            ReleaseCom(texture);
        ReleaseSharedDepthSurface(1);
    }
};
constexpr int kSample = 0, kVisibility = 1, kResult = 2;

DWORD ClampedByte(float value)
{
    const float clamped = std::min(std::max(value, 0.0f), 1.0f);
    // Rounds to the nearest step: 0.5 gives 127.5 and becomes 128.
    return DWORD(std::lround(clamped * 255.0f));
}

// A part drawn as it is (a clone of its object with the other parts hidden), with the pass
// material on both sides, through the record's view moved back so the whole part lies within it.
// Answers as the render pass does; E_OUTOFMEMORY also where the clone cannot be made.
HRESULT RenderPartItself(Object_* object, uint32_t partIndex, Material_* passMaterial, View_* recordView,
                         RenderParamsStruct_TYP* params, Light_** light)
{
    Model_* model = object->m_model;
    Object_* clone = object->Clone();
    if (!clone)
        return E_OUTOFMEMORY;
    clone->ApplyPartMaterial(passMaterial, partIndex);
    Material_*& own = clone->m_partMaterials[partIndex];
    if (own == passMaterial) {
        // The clone gets a material of its own to change.
        Material_* copy = own->Clone();
        if (copy) {
            own->Release();
            own = copy;
        }
    }
    if (own) {
        own->m_flags |= MATERIAL_TWO_SIDED;
        if (own->m_flags & MATERIAL_CATEGORY)
            own->m_d3d.Diffuse.a = 1.0f;
    }
    // The other parts are hidden through the model, which the clone shares with the original
    // object. The face counts therefore have to be put back whatever the render answers, and no
    // return may come between the two loops.
    std::vector<int32_t> faceCounts(model->m_partCount);
    for (uint32_t k = 0; k < model->m_partCount; ++k) {
        faceCounts[k] = model->m_parts[k].faceCount;
        if (k != partIndex)
            model->m_parts[k].faceCount = 0;
    }
    ViewParamsStruct_TYP moved = recordView->m_params;
    D3DXVECTOR3 direction = D3DXVECTOR3(moved.lookAt) - D3DXVECTOR3(moved.eye);
    D3DXVec3Normalize(&direction, &direction);
    // Eye and target move back together, so the viewing direction stays. The far plane grows by
    // twice the distance: a far plane of 5 becomes 25, measured from 10 units further back, and so
    // reaches 10 units beyond the old one.
    moved.eye = D3DXVECTOR3(moved.eye) - 10.0f * direction;
    moved.lookAt = D3DXVECTOR3(moved.lookAt) - 10.0f * direction;
    moved.farPlane += 20.0f;
    View_* view = nullptr;
    HRESULT drawn = CreateViewFromParams(&moved, &view);
    if (SUCCEEDED(drawn) && view) {
        params->view = view;
        drawn = RenderObjects(params, 1, &clone, 1, light);
        ReleaseView(&view);
    }
    for (uint32_t k = 0; k < model->m_partCount; ++k)
        model->m_parts[k].faceCount = faceCounts[k];
    ReleaseObject(&clone);
    return drawn;
}

// The frame normal of a record in world space, as the shadow views use it.
D3DXVECTOR3 FrameNormal(const LightBufferRecord& record, const ModelPart& part, const D3DXMATRIX& world)
{
    D3DXVECTOR3 normal(record.direction);
    if (D3DXVec3LengthSq(&normal) < 1e-8f)
        normal = D3DXVECTOR3(part.alternativeDirection);
    return NormalTransform(normal, world);
}

// The occlusion directions: the same in every run, each with its far point in front of the part.
std::vector<D3DXVECTOR3> OcclusionDirections(uint32_t count, const D3DXVECTOR3& scenePoint,
                                             const LightBufferRecord& record, const ModelPart& part,
                                             const D3DXMATRIX& world)
{
    const uint32_t kept = g_random;
    // The sequence is only borrowed: its state is put back before returning, so the shadow jitter
    // of later parts does not depend on how many directions were drawn here.
    g_random = kOcclusionSeed;
    const D3DXVECTOR3 normal = FrameNormal(record, part, world);
    D3DXVECTOR3 origin;
    const D3DXVECTOR3 zero(0, 0, 0);
    D3DXVec3TransformCoord(&origin, &zero, &record.inverseWorldFrame);
    // The distance of the light buffer's plane along the normal, measured at the point where the
    // origin of light-buffer space lies in the world.
    const float plane = D3DXVec3Dot(&normal, &origin);
    std::vector<D3DXVECTOR3> directions;
    // A part without a usable normal would never get its count: the draws are bounded.
    for (uint32_t attempt = 0; directions.size() < count && attempt < count * 1000; ++attempt) {
        D3DXVECTOR3 d;
        // Maps a draw to the range from -1 to just under 1: 0 gives -1 and 16384 gives 0. The
        // coordinates take their draws in this order, and changing it would change the directions.
        d.x = float(Random()) / 32768.0f * 2.0f - 1.0f;
        d.y = float(Random()) / 32768.0f * 2.0f - 1.0f;
        d.z = float(Random()) / 32768.0f * 2.0f - 1.0f;
        if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f)
            continue;
        D3DXVec3Normalize(&d, &d);
        // The direction d runs from the far point to the scene point. It is kept only if the far
        // point, 100 units back along d, lies at least 0.01 in front of the part's plane; light
        // from behind the plane would not reach the surface.
        const D3DXVECTOR3 position = scenePoint - kFarLight * d;
        if (D3DXVec3Dot(&normal, &position) - plane >= 0.01f)
            directions.push_back(d);
    }
    g_random = kept;
    return directions;
}

}  // namespace

// Sets how many shadow samples a light takes, k in each of two directions, and how far they
// spread. Softer shadows need more samples over a wider area: sharpness 0.5 gives k = 4, that is
// 16 renders, with a spread of 0.3. A limit belongs to the softer side, so exactly 0.9 gives k =
// 2, and a directional light takes one sample whatever its sharpness.
void ShadowSampleGrid(float sharpness, bool directional, int* k, float* spread)
{
    if (sharpness > 0.9f || directional) {
        *k = 1;
        *spread = 0.1f;
    } else if (sharpness > 0.8f) {
        *k = 2;
        *spread = 0.1f;
    } else if (sharpness > 0.6f) {
        *k = 4;
        *spread = 0.2f;
    } else if (sharpness > 0.4f) {
        *k = 4;
        *spread = 0.3f;
    } else if (sharpness > 0.2f) {
        *k = 7;
        *spread = 0.4f;
    } else {
        *k = 8;
        *spread = 0.6f;
    }
}

uint32_t OcclusionDirectionCount(uint32_t width, uint32_t height)
{
    // By the shorter side: a 100 x 60 buffer takes 64 directions.
    const uint32_t side = std::min(width, height);
    // The limits belong to the lower step: a side of 64 takes 64 directions, a side of 65 takes
    // 128.
    if (side > 128)
        return 256;
    if (side > 64)
        return 128;
    if (side > 32)
        return 64;
    return 32;
}

// Turns the axis a within the projection plane so that the part's bounding rectangle becomes as
// small as possible, which leaves fewer texels unused. The corners are projected once onto a and
// its perpendicular b, and the angles are then tried on these flat points. Both n and a must be
// unit vectors at right angles to each other.
void ChooseLightBufferRotation(const ModelPart& part, const D3DXVECTOR3& n, const LockedPartMesh& mesh,
                               const D3DXMATRIX& world, D3DXVECTOR3* a)
{
    D3DXVECTOR3 b;
    D3DXVec3Cross(&b, &n, a);
    D3DXVec3Normalize(&b, &b);
    std::vector<ProjectionPoint> points;
    for (const D3DXVECTOR3& p : PartCorners(part, mesh, world))
        points.push_back({D3DXVec3Dot(&p, a), D3DXVec3Dot(&p, &b)});
    float bestArea = 0.0f, bestAngle = 0.0f;
    int step = 0;
    // The angles go in steps of 5 degrees over a quarter turn; turning further would only repeat
    // the same rectangles with their sides swapped. The angle is computed from the step number, so
    // rounding errors do not add up.
    for (float angle = 0.0f; angle < 1.5707964f; angle = float(++step) * 0.08726646f) {
        const float area = RotatedBoundingBoxArea(points, angle);
        // The first angle sets the starting values. After that only a smaller area wins, so a tie
        // keeps the smaller turn.
        if (step == 0 || area < bestArea) {
            bestArea = area;
            bestAngle = angle;
        }
    }
    if (bestAngle != 0.0f)
        *a = std::cos(bestAngle) * *a + std::sin(bestAngle) * b;
}

bool Object_::ComputeLightBuffers(Model_* grid, Model_* quad, uint32_t objectIndex, uint32_t objectCount,
                                  Object_** objects, uint32_t lightCount, Light_** lights, const float* lightFactor,
                                  const float* brightness, const LightSettingsStruct_TYP& settings,
                                  const float scenePoint[3], VisibilityQuery* query, LightBufferProgress progress,
                                  void* user, bool* shortOfMemory)
{
    // The progress share spans all objects: for object 1 of 4 it starts at 0.25, and part 5 of 10
    // reports 0.25 + 0.5 / 4 = 0.375. An object count of zero is taken as 1 to avoid dividing by
    // it.
    const float objectsDone = float(std::max(objectCount, 1u));
    const float share = float(objectIndex) / objectsDone;
    if (progress && !progress(int32_t(objectIndex), share, user))
        return false;
    if (!lights || !lightCount)
        return false;
    Model_* model = m_model;
    auto* data = model ? static_cast<DeviceSpecificModelData_*>(model->m_primary) : nullptr;
    // An object without meshes has nothing to bake; the scene's other objects go on.
    if (!data || !data->m_meshes || !data->m_meshCount || !m_lightBuffers)
        return true;
    model->m_currentObject = this;
    model->PrepareInstance(this);
    ApplyPartOverrides(PARTOVERRIDES_LIGHTBUFFER);

    {
        // The block around this loop ends the last mesh lock before the second loop starts
        // rendering with the same meshes.
        MeshLock lock(data);
        for (uint32_t k = 0; k < model->m_partCount; ++k) {
            // The old buffer goes before the tests, so a part that no longer qualifies does not
            // keep an outdated one.
            ReleaseLightBuffer(k);
            const ModelPart& part = model->m_parts[k];
            if (!LightBufferCategoryTest(settings, part.category, part.lightBufferFlag, true))
                continue;
            if (query) {
                // The part's box in world space.
                D3DXVECTOR3 low(1e30f, 1e30f, 1e30f), high(-1e30f, -1e30f, -1e30f);
                // The bits of i choose the low or high side on each axis: i = 5 takes high x, low
                // y and high z. All eight corners are needed because the world matrix may turn the
                // box.
                for (int i = 0; i < 8; ++i) {
                    D3DXVECTOR3 corner(part.ownBox[i & 1 ? 3 : 0], part.ownBox[i & 2 ? 4 : 1],
                                       part.ownBox[i & 4 ? 5 : 2]);
                    D3DXVec3TransformCoord(&corner, &corner, m_world);
                    low = D3DXVECTOR3(std::min(low.x, corner.x), std::min(low.y, corner.y), std::min(low.z, corner.z));
                    high = D3DXVECTOR3(std::max(high.x, corner.x), std::max(high.y, corner.y),
                                       std::max(high.z, corner.z));
                }
                if (query->IsPartHidden(this, model, part, k, low, high))
                    continue;
            }
            if (!lock.Lock(part))
                continue;
            // The record enters its slot before it is filled in, so ReleaseLightBuffer can clean
            // up after any failure below. The parentheses zero it, which leaves the texture null
            // and the flags off.
            LightBufferRecord* record = m_lightBuffers[k] = new LightBufferRecord();
            const bool built = LightBufferCategoryTest(settings, part.category, part.lightBufferFlag, false)
                                   ? BuildLightBufferRecordStored(this, k, settings.defaultSizeCode, lock.Data())
                                   : BuildFaceDerivedRecord(this, k, part, settings, lock.Data(), record);
            if (!built || (query && query->IsEyeBehindView(record)))
                ReleaseLightBuffer(k);
        }
    }

    for (uint32_t k = 0; k < model->m_partCount; ++k) {
        if (!m_lightBuffers[k])
            continue;
        // A false answer from the callback stops the whole computation. The part overrides are
        // active from the first loop on, so this exit has to restore them as the later ones do.
        if (progress && !progress(int32_t(k), share + (float(k) / float(model->m_partCount)) / objectsDone, user)) {
            RestorePartOverrides(PARTOVERRIDES_LIGHTBUFFER);
            return false;
        }
        Material_* pass = MakePassMaterial(this, k);
        bool ranShort = false;
        // Only a failure for lack of memory is passed on through ranShort. After any other failure
        // the part loses its record and the loop goes on with the next part.
        if (!pass || !ComputePartLightBuffer(this, model->m_parts[k], k, grid, quad, objectCount, objects, lightCount,
                                             lights, lightFactor, brightness, settings, scenePoint, pass,
                                             m_lightBuffers[k], &ranShort))
            ReleaseLightBuffer(k);
        if (pass)
            pass->Release();
        if (ranShort) {
            // No part is left with a buffer a failed pass drew; the computation ends here and its
            // caller hears why.
            if (shortOfMemory)
                *shortOfMemory = true;
            RestorePartOverrides(PARTOVERRIDES_LIGHTBUFFER);
            return false;
        }
    }
    RestorePartOverrides(PARTOVERRIDES_LIGHTBUFFER);
    return true;
}

bool Object_::ComputePartLightBuffer(Object_* object, ModelPart& part, uint32_t partIndex, Model_* grid,
                                     Model_* quad, uint32_t objectCount, Object_** objects, uint32_t lightCount,
                                     Light_** lights, const float* lightFactor, const float* brightness,
                                     const LightSettingsStruct_TYP& settings, const float scenePoint[3],
                                     Material_* passMaterial, LightBufferRecord* record, bool* shortOfMemory)
{
    AllGlobals_* engine = GetStartedEngine();
    Device_* primary = engine ? engine->m_devices.m_primary : nullptr;
    if (!primary || !primary->m_device || !record || !record->view || !grid || !quad || !record->width ||
        !record->height)
        return false;
    IDirect3DDevice8* device = primary->m_device;
    const D3DXMATRIX& world = *object->m_world;

    HelperMaterial gridMaterial(grid, passMaterial), quadMaterial(quad, passMaterial);
    // The helper models are placed by the inverse frame, which carries light-buffer space into the
    // world, so they stand where the part's projection rectangle lies.
    Object_ gridObject(grid, &record->inverseWorldFrame, nullptr, 1);
    Object_ quadObject(quad, &record->inverseWorldFrame, nullptr, 1);

    OffscreenTarget saved(device);
    const D3DFORMAT format = saved.TargetFormat();
    PassTargets targets;
    if (!targets.Make(saved, record->width, record->height, format)) {
        // If the targets cannot be made, one more attempt is made at half size, for example 128 x
        // 64 after 256 x 128. The record keeps the reduced size, and a side does not fall below 1.
        record->width = std::max(record->width / 2, 1u);
        record->height = std::max(record->height / 2, 1u);
        if (!targets.Make(saved, record->width, record->height, format)) {
            record->complete = 0;
            return false;
        }
    }
    const UINT width = record->width, height = record->height;
    IDirect3DSurface8* depth = g_pSharedDepthSurface;
    // Nothing may be added to what an earlier part left in the result.
    device->SetRenderTarget(targets.Surface(kResult), depth);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);

    CBackBWnd window{int(width), int(height)};
    BackBuffer_* backBuffer = nullptr;
    if (FAILED(CreateBackBuffer(window.m_hWnd, &backBuffer, nullptr)) || !backBuffer) {
        targets.Release();
        return false;
    }
    RenderParamsStruct_TYP params;
    std::memset(&params, 0, sizeof params);
    params.backBuffer = backBuffer;

    const bool bleed = settings.ambientOcclusion && !record->noBleed;
    const float f1 = settings.occlusionShare, f2 = settings.bleedShare;
    Colour ambientSum = {0, 0, 0, 0}, diffuseSum = {0, 0, 0, 0}, specularSum = {0, 0, 0, 0};
    bool resultWritten = false;
    // A pass or render that memory ran short for (it, or the device's work since the scene before)
    // leaves its target without what it should hold: the part's computation ends without a buffer.
    bool ranShort = false;
    // Only lack of memory is remembered; other failed results do not end the passes.
    const auto note = [&ranShort](HRESULT hr) {
        if (hr == E_OUTOFMEMORY)
            ranShort = true;
    };
    const D3DXVECTOR3 scene(scenePoint[0], scenePoint[1], scenePoint[2]);
    const D3DCOLORVALUE& passColour = passMaterial->m_d3d.Diffuse;
    // The target starts with a third of the pass colour, so opaque white clears to 85 in each
    // channel.
    const D3DCOLOR surfaceClear = ClampedByte(passColour.a / 3) << 24 | ClampedByte(passColour.r / 3) << 16 |
                                  ClampedByte(passColour.g / 3) << 8 | ClampedByte(passColour.b / 3);
    BackGNULL_ noBackground;

    for (uint32_t l = 0; l < lightCount && !ranShort; ++l) {
        Light_* light = lights[l];
        if (!light)
            continue;
        // The light is changed for its passes only; its placement stays as it is.
        const LightDescStruct_TYP kept = light->m_desc;
        LightDescStruct_TYP changed = kept;
        if (changed.ambientOn) {
            // The light's ambient share is collected here and switched off for its own passes. It
            // is added once after the loop, free of shadows, and would count twice if it stayed
            // on.
            const float g = changed.intensity * (lightFactor ? *lightFactor : 1.0f);
            const D3DCOLORVALUE& am = changed.light.Ambient;
            ambientSum = {ambientSum.r + g * am.r, ambientSum.g + g * am.g, ambientSum.b + g * am.b,
                          ambientSum.a + g * am.a};
            if (bleed) {
                const D3DCOLORVALUE& di = changed.light.Diffuse;
                const D3DCOLORVALUE& sp = changed.light.Specular;
                diffuseSum = {diffuseSum.r + g * di.r, diffuseSum.g + g * di.g, diffuseSum.b + g * di.b,
                              diffuseSum.a + g * di.a};
                specularSum = {specularSum.r + g * sp.r, specularSum.g + g * sp.g, specularSum.b + g * sp.b,
                               specularSum.a + g * sp.a};
                // Holds back the share of direct light that returns as bleeding in the occlusion
                // pass. With both shares at 0.2 the light keeps 1 - 0.04 = 0.96 of its strength.
                const float scale = 1.0f - f2 * f1;
                for (D3DCOLORVALUE* c : {&changed.light.Diffuse, &changed.light.Specular}) {
                    c->r *= scale;
                    c->g *= scale;
                    c->b *= scale;
                }
            }
            changed.ambientOn = 0;
        }
        light->m_desc = changed;
        Light_* single[1] = {light};

        // The object carrying the light does not shadow it, nor does the part itself.
        Object_** carrier = nullptr;
        for (uint32_t i = 0; i < objectCount && objects; ++i) {
            Object_* o = objects[i];
            // Only an object whose model has no lights of its own is taken as the carrier. Its
            // slot in the caller's list is emptied for the shadow renders and has to be filled
            // again before the next light.
            if (o && o->m_light == light && o->m_model && o->m_model->m_lightCount == 0) {
                carrier = &objects[i];
                break;
            }
        }
        Object_* carried = carrier ? *carrier : nullptr;
        if (carrier)
            *carrier = nullptr;
        const int32_t faceCount = part.faceCount;
        part.faceCount = 0;

        const bool directional = changed.light.Type == D3DLIGHT_DIRECTIONAL;
        int k = 1;
        float spread = 0.1f;
        ShadowSampleGrid(changed.shadowSharpness, directional, &k, &spread);
        // A directional light has no position, so it is given one 100 units from the scene point,
        // against its direction.
        const D3DXVECTOR3 position =
            directional ? scene - kFarLight * D3DXVECTOR3(changed.light.Direction) : D3DXVECTOR3(changed.light.Position);
        bool shadowed = false;
        if (changed.castsShadows) {
            // With k = 4 and a spread of 0.3 the step is 0.1 and the offsets are 0, 0.1, 0.2 and
            // 0.3. A single sample uses step 0, which avoids dividing by zero.
            const float step = k > 1 ? spread / float(k - 1) : 0.0f;
            for (int i = 0; i < k && !ranShort; ++i) {
                for (int j = 0; j < k && !ranShort; ++j) {
                    float u = step * float(i), v = step * float(j);
                    if (k > 3) {
                        // Grids of 4 or more samples a side are shaken by up to half a step each
                        // way, which breaks up visible bands between the samples.
                        u += (float(Random()) / 32768.0f - 0.5f) * step;
                        v += (float(Random()) / 32768.0f - 0.5f) * step;
                    }
                    View_* view = nullptr;
                    bool made = false;
                    ComputeShadowView(position, *record, directional, u, v, part, world, &view, &made);
                    if (!made)
                        continue;
                    // A single sample is rendered straight into the visibility target. Several go
                    // through the sample target and are added up with weight 1 / k², 0.0625 for k
                    // = 4. A sample without a view is left out, and the other weights stay as they
                    // are.
                    device->SetRenderTarget(targets.Surface(k == 1 ? kVisibility : kSample), depth);
                    params.view = view;
                    params.mode = PASS_MODE_LIGHT_BUFFER;
                    params.background = nullptr;
                    params.clipPlane0 = nullptr;
                    params.transparencyFactor = settings.factor;
                    note(RenderObjects(&params, objectCount, objects, 1, single));
                    if (k > 1 && !ranShort)
                        note(AddTexturePass(targets.Surface(kVisibility), depth, targets.Texture(kSample),
                                            1.0f / float(k * k), width, height, shadowed));
                    // Set after the adding pass, so the first sample is announced as the first and
                    // the later ones as additions.
                    shadowed = true;
                    ReleaseView(&view);
                }
            }
        }
        if (carrier)
            *carrier = carried;
        // The face count has to be back before the lit surface is drawn, since RenderPartItself
        // draws this very part.
        part.faceCount = faceCount;

        // The lit surface: the part's colour under this light over the rectangle.
        device->SetRenderTarget(targets.Surface(kSample), depth);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, surfaceClear, 1.0f, 0);
        params.background = &noBackground;
        params.mode = 1;
        params.clipPlane0 = nullptr;
        if (ranShort) {
            // The light's passes end here.
        } else if (part.category < 0 || (record->complete && record->multiFacing)) {
            // A part that faces several ways is not described by one flat rectangle, so its own
            // faces are drawn. Parts with a negative category take the same route.
            note(RenderPartItself(object, partIndex, passMaterial, record->view, &params, single));
        } else {
            params.view = record->view;
            // The quad serves for directional lights, whose direction is the same all over the
            // rectangle; for other types direction and distance change from point to point, and
            // the grid is used.
            Object_* helper = directional ? &quadObject : &gridObject;
            note(RenderObjects(&params, 1, &helper, 1, single));
        }
        if (!ranShort)
            note(ModulateTexturePass(targets.Surface(kResult), depth, width, height, resultWritten,
                                     targets.Texture(kSample), shadowed ? targets.Texture(kVisibility) : nullptr,
                                     nullptr));
        resultWritten = true;
        // The light gets its description back even when memory ran short, because the loop ends
        // only at its head. An early return added to this body would leave the light, and possibly
        // the object list, changed.
        light->m_desc = kept;
    }

    // The ambient light of the part.
    Colour ambient, diffuse, specular;
    if (Material_* material = object->GetPartMaterial(partIndex, nullptr)) {
        ambient = ToColour(material->m_d3d.Ambient);
        diffuse = ToColour(material->m_d3d.Diffuse);
        specular = ToColour(material->m_d3d.Specular);
        // Brightness replaces the material's own ambient colour by a share of its diffuse colour:
        // diffuse 0.8 with brightness 0.5 gives 0.4. This comes before the grey below, which
        // affects only the bleeding.
        if (brightness)
            ambient = {diffuse.r * *brightness, diffuse.g * *brightness, diffuse.b * *brightness, 1.0f};
        if (material->HasTexture() && !(material->m_flags & MATERIAL_TINT))
            diffuse.r = diffuse.g = diffuse.b = kGrey;
        material->Release();
    } else {
        ambient = diffuse = {kGrey, kGrey, kGrey, 1.0f};
        specular = {0, 0, 0, 0};
        if (brightness)
            ambient = {diffuse.r * *brightness, diffuse.g * *brightness, diffuse.b * *brightness, 1.0f};
    }
    Colour constant = {ambient.r * ambientSum.r, ambient.g * ambientSum.g, ambient.b * ambientSum.b,
                       ambient.a * ambientSum.a};

    if (bleed && !ranShort) {
        // Splits the ambient light into a share that occlusion can darken and a rest that stays
        // constant. With both shares at 0.2, a constant of 0.5 and reflected light of 0.8, the
        // first is 0.2 * (0.5 + 0.2 * 0.8) = 0.132 and the rest 0.4. It has to be computed before
        // constant is reduced.
        const float occlusion[4] = {
            f1 * (constant.r + f2 * (specular.r * specularSum.r + diffuse.r * diffuseSum.r)),
            f1 * (constant.g + f2 * (specular.g * specularSum.g + diffuse.g * diffuseSum.g)),
            f1 * (constant.b + f2 * (specular.b * specularSum.b + diffuse.b * diffuseSum.b)), 1.0f};
        constant = {(1 - f1) * constant.r, (1 - f1) * constant.g, (1 - f1) * constant.b, (1 - f1) * constant.a};
        const std::vector<D3DXVECTOR3> directions =
            OcclusionDirections(OcclusionDirectionCount(width, height), scene, *record, part, world);
        bool seen = false;
        for (const D3DXVECTOR3& direction : directions) {
            if (ranShort)
                break;
            View_* view = nullptr;
            bool made = false;
            // Each direction is treated as a directional light without offset, standing at the far
            // point that OcclusionDirections tested.
            ComputeShadowView(scene - kFarLight * direction, *record, true, 0.0f, 0.0f, part, world, &view, &made);
            if (!made)
                continue;
            device->SetRenderTarget(targets.Surface(kSample), depth);
            params.view = view;
            params.mode = PASS_MODE_LIGHT_BUFFER;
            params.background = nullptr;
            params.transparencyFactor = settings.factor;
            float clip[4];
            params.clipPlane0 = nullptr;
            if (settings.occlusionClip) {
                // Only occluders near the part count.
                const D3DXVECTOR3 eye(view->m_params.eye), lookAt(view->m_params.lookAt);
                D3DXVECTOR3 w = lookAt - eye;
                D3DXVec3Normalize(&w, &w);
                clip[0] = w.x;
                clip[1] = w.y;
                clip[2] = w.z;
                // The plane crosses the view direction at the given distance before the target and
                // keeps what lies beyond it. If the target lies at 100 along w and the distance is
                // 1, the value is -99, and points from 99 on remain.
                clip[3] = settings.occlusionClipDistance - D3DXVec3Dot(&w, &lookAt);
                params.clipPlane0 = clip;
            }
            note(RenderObjects(&params, objectCount, objects, 0, nullptr));
            // The plane's four numbers live only for this turn of the loop, so the pointer to them
            // must not stay in params.
            params.clipPlane0 = nullptr;
            if (!ranShort)
                note(AddTexturePass(targets.Surface(kVisibility), depth, targets.Texture(kSample),
                                    1.0f / float(directions.size()), width, height, seen));
            seen = true;
            ReleaseView(&view);
        }
        if (seen && !ranShort) {
            // The visibility target now holds the averaged openness of the surface, which is
            // multiplied by the occludable share and joins the lights in the result.
            note(ModulateTexturePass(targets.Surface(kResult), depth, width, height, resultWritten,
                                     targets.Texture(kVisibility), nullptr, occlusion));
            resultWritten = true;
        }
    }
    const float constantColour[4] = {constant.r, constant.g, constant.b, constant.a};
    // The constant share goes on last and evenly, without any visibility. It is also what a part
    // receives that no light reached.
    if (!ranShort)
        note(AddColourPass(constantColour, targets.Surface(kResult), depth, width, height));

    // Restoring comes before the surfaces are released, since one of them may still be the
    // device's target. The textures are kept a little longer because the result is still to be
    // copied from one of them.
    saved.Restore();
    targets.ReleaseSurfaces();
    ReleaseBackBuffer(&backBuffer);

    // The finished light buffer: small fixed-size buffers are filtered down to their stored size.
    UINT finalWidth = width, finalHeight = height;
    if (record->fixedSize) {
        // The smaller value is taken because the render size may have been halved. A buffer
        // rendered at 32 and stored at 4 shrinks by 8 on each side.
        finalWidth = std::min(finalWidth, record->storedSize);
        finalHeight = std::min(finalHeight, record->storedSize);
    }
    // The result is read back from the device (which asks it whether its memory ran short).
    bool done = false;
    IDirect3DTexture8* result = nullptr;
    IDirect3DSurface8* from = nullptr;
    IDirect3DSurface8* to = nullptr;
    if (!ranShort) {
        const HRESULT made = device->CreateTexture(finalWidth, finalHeight, 1, 0, format, D3DPOOL_MANAGED, &result);
        note(made);
        if (SUCCEEDED(made) && result && SUCCEEDED(targets.Texture(kResult)->GetSurfaceLevel(0, &from)) &&
            SUCCEEDED(result->GetSurfaceLevel(0, &to))) {
            // Without a fixed size both surfaces match and the texels are copied one to one. For a
            // fixed size the triangle filter lets all rendered texels contribute to the few stored
            // ones.
            const HRESULT loaded =
                D3DXLoadSurfaceFromSurface(to, nullptr, nullptr, from, nullptr, nullptr,
                                           record->fixedSize ? D3DX_FILTER_TRIANGLE : D3DX_FILTER_NONE, 0);
            note(loaded);
            done = SUCCEEDED(loaded);
        }
    }
    ReleaseCom(from);
    ReleaseCom(to);
    for (IDirect3DTexture8*& texture : targets.textures)
        ReleaseCom(texture);
    if (!done) {
        ReleaseCom(result);
        if (ranShort && shortOfMemory)
            *shortOfMemory = true;
        return false;
    }
    if (record->texture)
        record->texture->Release();
    // The call takes over result, so it is not released here. The old texture was given back only
    // after the new one had been finished.
    record->texture = GetUniformLightBufferTexture(result);
    return record->texture != nullptr;
}
