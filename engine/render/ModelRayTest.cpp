// The ray of a screen point against the parts of a model, for the model's current object.
#include "engine/core/AllGlobals_.h"
#include "engine/core/View_.h"
#include "engine/render/AnimationFunctions.h"
#include "engine/render/DeviceModelData.h"
#include "engine/render/Material_.h"
#include "engine/render/Model_.h"
#include "engine/render/Object_.h"
#include "engine/render/TLXMesh_.h"

#include "d3dx8/D3DXBuffer.h"
#include "d3dx8/MeshUtilities.h"

#include <cstring>
#include <vector>

namespace {

// Starting value for the best distance, so that the first counted hit replaces it.
constexpr float kFar = 1e20f;

struct Ray {
    D3DXVECTOR3 start;
    D3DXVECTOR3 direction;  // unit
};

// The ray of a projection-space point through the inverse of a projection: from z = 0 towards
// z = 1.
Ray RayThrough(const D3DXMATRIX& projection, const D3DXVECTOR3& point)
{
    D3DXMATRIX inverse;
    D3DXMatrixInverse(&inverse, nullptr, &projection);
    const D3DXVECTOR3 nearPoint(point.x, point.y, 0.0f), farPoint(point.x, point.y, 1.0f);
    Ray ray;
    D3DXVECTOR3 end;
    // This transform divides by w, which a perspective projection needs. The ray starts on the z =
    // 0 plane and not at the eye, so distances along it are measured from there.
    D3DXVec3TransformCoord(&ray.start, &nearPoint, &inverse);
    D3DXVec3TransformCoord(&end, &farPoint, &inverse);
    const D3DXVECTOR3 toward = end - ray.start;
    D3DXVec3Normalize(&ray.direction, &toward);
    return ray;
}

// Where hits count along the ray: before the clip plane with the eye on its positive side, beyond
// it from behind.
struct ClipRange {
    bool active = false;
    bool eyeBehind = false;
    float worldDistance = 0.0f;
    D3DXVECTOR3 point;  // world
    // With a limit of 10 and the eye in front, a hit at 4 counts and one at 12 does not; with the
    // eye behind it is the other way round. A hit exactly at the limit counts only from behind.
    bool Counts(float distance, float limit) const { return !active || ((distance < limit) != eyeBehind); }
};

// The face normal of face `face` of the mesh from its current vertices points along the ray.
bool IsBackFace(TLXMesh_* mesh, DWORD face, const D3DXVECTOR3& direction, bool* failed)
{
    IDirect3DVertexBuffer8* buffer = mesh->CurrentVertexBuffer();
    BYTE* vertices = nullptr;
    BYTE* indices = nullptr;
    *failed = true;
    if (!buffer || FAILED(buffer->Lock(0, 0, &vertices, D3DLOCK_READONLY)))
        return false;
    bool back = false;
    if (SUCCEEDED(mesh->m_mesh->LockIndexBuffer(D3DLOCK_READONLY, &indices))) {
        // Three 16-bit indices make a face, so face 5 starts at index 15. They are read only after
        // the face number has been checked below.
        const auto* corner = reinterpret_cast<const uint16_t*>(indices) + size_t(face) * 3;
        const DWORD count = mesh->m_mesh->GetNumVertices();
        if (face < mesh->m_mesh->GetNumFaces() && corner[0] < count && corner[1] < count && corner[2] < count) {
            D3DXVECTOR3 p[3];
            for (int c = 0; c < 3; ++c)
                std::memcpy(&p[c], vertices + size_t(corner[c]) * mesh->m_vertexSize, sizeof p[c]);
            const D3DXVECTOR3 e1 = p[1] - p[0], e2 = p[2] - p[0];
            D3DXVECTOR3 normal;
            D3DXVec3Cross(&normal, &e1, &e2);
            // For corners (0,0,0), (0,1,0), (1,0,0) the cross product is (0,0,-1), so a ray along
            // +z sees the front. A face seen exactly edge-on gives 0 and counts as front.
            back = D3DXVec3Dot(&normal, &direction) > 0.0f;
            *failed = false;
        }
        mesh->m_mesh->UnlockIndexBuffer();
    }
    buffer->Unlock();
    return back;
}

struct PartHit {
    DWORD face;
    float u, v, distance;
};

// The hits of the ray on the part's faces that may be reported: every front face when one-sided,
// every face in farthest mode, else the nearest face only.
std::vector<PartHit> IntersectPart(TLXMesh_* mesh, uint32_t part, const Ray& ray, bool oneSided, bool farthest)
{
    std::vector<PartHit> hits;
    BOOL hit = FALSE;
    DWORD face = 0, count = 0;
    float u = 0, v = 0, distance = 0;
    ID3DXBuffer* all = nullptr;
    // The nearest face may be a back face that a one-sided part must ignore, so the full list is
    // needed to find the front face beyond it.
    const bool every = oneSided || farthest;
    if (FAILED(D3DXIntersectSubset(mesh->m_mesh, part, &ray.start, &ray.direction, &hit, &face, &u, &v, &distance,
                                   every ? &all : nullptr, every ? &count : nullptr)) ||
        !hit) {
        if (all)
            all->Release();
        return hits;
    }
    if (!every) {
        hits.push_back({face, u, v, distance});
        return hits;
    }
    const auto* info = all ? static_cast<const D3DXINTERSECTINFO*>(all->GetBufferPointer()) : nullptr;
    for (DWORD i = 0; i < count && info; ++i) {
        bool failed = false;
        // A face whose side cannot be determined is dropped along with the back faces.
        if (oneSided && (IsBackFace(mesh, info[i].FaceIndex, ray.direction, &failed) || failed))
            continue;
        hits.push_back({info[i].FaceIndex, info[i].U, info[i].V, info[i].Dist});
    }
    if (all)
        all->Release();
    return hits;
}

bool BoxHit(const float box[6], const Ray& ray)
{
    const D3DXVECTOR3 minimum(box[0], box[1], box[2]), maximum(box[3], box[4], box[5]);
    return D3DXBoxBoundProbe(&minimum, &maximum, &ray.start, &ray.direction) != FALSE;
}

}  // namespace

// Returns S_OK on a miss and on unusable input as well, so hit is what tells the outcome. On a
// miss the other outputs are left untouched. Without animation, one ray in model space serves all
// parts; with animation, each part gets a ray in its own space. The face, u and v are filled in
// only for models without animation.
HRESULT Model_::RayTest(bool farthest, View_* view, bool partProjection, const float* clipPlane,
                        const D3DXVECTOR3& point, bool opaqueOnly, uint8_t* hit, float* distance, int32_t* part,
                        int32_t* partWord, D3DXVECTOR3* hitPoint, uint32_t* face, float* u, float* v)
{
    if (hit)
        *hit = 0;
    Object_* object = m_currentObject;
    auto* data = static_cast<DeviceSpecificModelData_*>(m_primary);
    if (m_notPickable || !object || !view || !data || !object->IsAllocated())
        return S_OK;
    const bool stretched = !object->m_stretches.empty();

    // The ray in world space.
    D3DXMATRIX projection;
    if (partProjection) {
        D3DXMATRIX viewMatrix, partMatrix;
        if (FAILED(view->GetViewMatrix(&viewMatrix)) || FAILED(view->GetPartProjection(&partMatrix)))
            return S_OK;
        projection = viewMatrix * partMatrix;
    } else if (FAILED(view->GetViewProjection(&projection))) {
        return S_OK;
    }
    D3DXMATRIX inverse;
    // A projection that cannot be inverted gives no ray, which is treated as a miss.
    if (!D3DXMatrixInverse(&inverse, nullptr, &projection))
        return S_OK;
    D3DXVECTOR3 eye(view->m_params.eye), farPoint;
    D3DXVec3TransformCoord(&farPoint, &point, &inverse);
    D3DXVECTOR3 along = farPoint - eye;
    if (view->m_params.parallel) {
        // Parallel rays: from the point itself, along the viewing direction.
        along = D3DXVECTOR3(view->m_params.lookAt) - eye;
        // Has to follow the direction, which still needs the camera's eye. From here on eye is the
        // start of the ray, and the reported distance is measured from it.
        eye = farPoint;
    }
    D3DXVECTOR3 worldDirection;
    D3DXVec3Normalize(&worldDirection, &along);

    // The clip plane.
    ClipRange clip;
    if (clipPlane) {
        const D3DXPLANE plane(clipPlane[0], clipPlane[1], clipPlane[2], clipPlane[3]);
        // The intersection needs two points, but treats them as an endless line, so the crossing
        // may also lie behind the eye. A line parallel to the plane has no crossing and leaves the
        // clip range inactive.
        const D3DXVECTOR3 lineEnd = eye + worldDirection;
        D3DXVECTOR3 crossing;
        if (D3DXPlaneIntersectLine(&crossing, &plane, &eye, &lineEnd)) {
            const bool eyeBehind = plane.a * eye.x + plane.b * eye.y + plane.c * eye.z + plane.d < 0.0f;
            const D3DXVECTOR3 toCrossing = crossing - eye;
            // The ray runs away from the plane and stays on the eye's side. On the negative side
            // nothing can count, so the test ends; on the positive side no limit is needed. For
            // the plane z = 5 facing +z and an eye at z = 2, looking along -z ends here, while
            // looking along +z counts hits from distance 3 on.
            if (D3DXVec3Dot(&toCrossing, &worldDirection) < 0.0f) {
                if (eyeBehind)
                    return S_OK;
            } else {
                clip.active = true;
                clip.eyeBehind = eyeBehind;
                clip.worldDistance = D3DXVec3Length(&toCrossing);
                clip.point = crossing;
            }
        }
    }

    Material_* defaultMaterial = g_pAllGlobals ? *g_pAllGlobals->GetDefaultMaterial() : nullptr;
    // Starts at the far end of the wrong direction, so either mode accepts its first hit. The
    // comparison is strict, so of two equal hits the earlier one stays.
    float best = farthest ? -kFar : kFar;
    bool found = false;
    int32_t bestPart = 0;
    PartHit bestHit = {};
    D3DXVECTOR3 bestPoint(0, 0, 0);
    auto better = [&](float d) { return farthest ? d > best : d < best; };

    // Tests one part with a ray in its own space; `place` takes a hit back to world space.
    auto testPart = [&](uint32_t k, const Ray& ray, float clipLimit, bool worldDistances, const D3DXMATRIX& place) {
        const ModelPart& record = m_parts[k];
        // The object's own material for the part comes before the model's, and the default
        // material fills in when neither is set.
        Material_* material = object->m_partMaterials && object->m_partMaterials[k] ? object->m_partMaterials[k]
                                                                                     : record.material;
        if (!material)
            material = defaultMaterial;
        // Farthest mode looks for the last surface of either side, so it turns side checks off.
        const bool oneSided = !farthest && material && !(material->m_flags & MATERIAL_TWO_SIDED);
        if (opaqueOnly && material && material->m_d3d.Diffuse.a != 1.0f)
            return;
        // Skips the whole part when the ray starts on the negative side of its plane, before any
        // triangle is tested. Both ray and plane must be in the part's space. Objects with
        // stretches do not take this shortcut.
        if (record.oneSided && !stretched && oneSided) {
            const float* p = record.plane;
            if (p[0] * ray.start.x + p[1] * ray.start.y + p[2] * ray.start.z + p[3] < 0.0f)
                return;
        }
        // The negative check must come first, since the cast would turn -1 into a huge index.
        if (record.meshIndex < 0 || uint32_t(record.meshIndex) >= data->m_meshCount || !data->m_meshes[record.meshIndex])
            return;
        // The box test is cheap and spares most misses the triangle search.
        if (!BoxHit(record.currentBox, ray))
            return;
        // The part number doubles as the subset number within the mesh.
        for (const PartHit& candidate : IntersectPart(data->m_meshes[record.meshIndex], k, ray, oneSided, farthest)) {
            const D3DXVECTOR3 local = ray.start + ray.direction * candidate.distance;
            D3DXVECTOR3 world;
            D3DXVec3TransformCoord(&world, &local, &place);
            const D3DXVECTOR3 fromEye = world - eye;
            // Local distances can be compared only while all parts share one ray. If an animation
            // node scales by 2, a local 3 is a world 6, so animated parts are compared by their
            // world distance from the eye. The clip limit must be passed in the same measure.
            const float compared = worldDistances ? D3DXVec3Length(&fromEye) : candidate.distance;
            // The clip test has to come before the best hit is replaced, or a hit that is cut away
            // could hide a valid one.
            if (!clip.Counts(compared, clipLimit) || !better(compared))
                continue;
            best = compared;
            found = true;
            bestPart = int32_t(k);
            bestHit = candidate;
            bestPoint = world;
        }
    };

    if (!m_animation) {
        const D3DXMATRIX toWorld = *object->m_world;
        D3DXMATRIX full = toWorld * projection;
        const Ray ray = RayThrough(full, point);
        if (!BoxHit(m_currentBox, ray))
            return S_OK;
        float clipLimit = 0.0f;
        if (clip.active) {
            D3DXVECTOR3 local;
            // Takes the crossing into model space and measures it from the start of the local ray,
            // because the candidates' distances are measured that way.
            D3DXVec3TransformCoord(&local, &clip.point, object->m_inverseWorld);
            const D3DXVECTOR3 toClip = local - ray.start;
            clipLimit = D3DXVec3Length(&toClip);
        }
        for (uint32_t k = 0; k < m_partCount; ++k)
            testPart(k, ray, clipLimit, false, toWorld);
        if (found) {
            if (face)
                *face = bestHit.face;
            if (u)
                *u = bestHit.u;
            if (v)
                *v = bestHit.v;
        }
    } else {
        // The world box is computed on demand and must be current before it is used to reject the
        // ray.
        if (!object->m_boundsValid)
            object->ComputeBounds();
        const Ray worldRay{eye, worldDirection};
        if (!BoxHit(object->m_worldBox, worldRay))
            return S_OK;
        for (uint32_t k = 0; k < m_partCount; ++k) {
            // Parts without a track, or whose lookup yields no node, keep the object's world
            // matrix alone. Otherwise the node matrix goes on the left, so it is applied before
            // the world matrix.
            D3DXMATRIX place = *object->m_world;
            if (m_parts[k].animationTrack) {
                D3DXMATRIX* node = nullptr;
                AnimationGetNodeMatrix(m_parts[k].animationTrack,
                                       AnimationGetSequence(m_animation, object->m_animationVariant),
                                       object->m_animationTime, &node);
                if (node)
                    place = *node * *object->m_world;
            }
            const D3DXMATRIX full = place * projection;
            // The clip distance was measured from the eye in world units, which matches the world
            // distances asked for here.
            testPart(k, RayThrough(full, point), clip.worldDistance, true, place);
        }
    }
    if (!found)
        return S_OK;
    if (hit)
        *hit = 1;
    if (part)
        *part = bestPart;
    if (partWord)
        *partWord = m_parts[bestPart].reserved;
    if (hitPoint)
        *hitPoint = bestPoint;
    // Measured again from the world point, because the best distance is in model space for models
    // without animation.
    if (distance) {
        const D3DXVECTOR3 fromEye = bestPoint - eye;
        *distance = D3DXVec3Length(&fromEye);
    }
    return S_OK;
}
