#include "engine/render/LightBufferFrame.h"

#include "d3dx8/TextureCreation.h"
#include "engine/core/AllGlobals_.h"
#include "engine/core/Device_.h"
#include "engine/core/View_.h"
#include "engine/render/LightBufferRecord.h"
#include "engine/render/Model_.h"
#include "engine/render/Object_.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float kMinimumExtent = 0.001f;
constexpr uint32_t kLightBufferCoordinates = 32;  // byte offset of the second coordinate pair

float TexelSize(int32_t sizeCode)
{
    switch (sizeCode) {
    case 0:
        return 0.1f;
    case 1:
        return 0.025f;
    case 2:
        return 0.01f;
    default:
        return 0.015f;
    }
}

uint32_t NextPowerOfTwo(uint32_t n)
{
    uint32_t p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

// The corners of the part's faces, in index order; false when the part lies outside the mesh.
template <class Visit>
bool ForEachCorner(const ModelPart& part, const LockedPartMesh& mesh, Visit visit)
{
    if (part.firstFace < 0 || part.faceCount < 0)
        return false;
    const uint64_t end = uint64_t(part.firstFace) + uint64_t(part.faceCount);
    if (end > mesh.faceCount)
        return false;
    for (uint64_t i = uint64_t(part.firstFace) * 3; i < end * 3; ++i) {
        const uint16_t index = mesh.indices[i];
        if (index >= mesh.vertexCount)
            return false;
        uint8_t* vertex = mesh.vertices + size_t(index) * mesh.stride;
        D3DXVECTOR3 p;
        std::memcpy(&p, vertex, sizeof p);
        visit(p, vertex);
    }
    return true;
}

D3DXVECTOR3 Point(const D3DXMATRIX& m, float x, float y, float z)
{
    D3DXVECTOR3 out;
    const D3DXVECTOR3 p(x, y, z);
    D3DXVec3TransformCoord(&out, &p, &m);
    return out;
}

D3DXVECTOR3 Direction(const D3DXMATRIX& m, const D3DXVECTOR3& v)
{
    D3DXVECTOR3 out;
    D3DXVec3TransformNormal(&out, &v, &m);
    D3DXVec3Normalize(&out, &out);
    return out;
}

// Steps 2 to 4 of the frame: the box of the part's corners in the axes of Q, and the frames that
// map it onto the unit square.
bool BuildFrames(Object_* object, const ModelPart& part, const LockedPartMesh& mesh, const D3DXMATRIX& q,
                 LightBufferRecord* record)
{
    D3DXMATRIX r;
    if (!D3DXMatrixInverse(&r, nullptr, &q))
        return false;
    D3DXVECTOR3 low(1e10f, 1e10f, 1e10f), high(-1e10f, -1e10f, -1e10f);
    const bool inside = ForEachCorner(part, mesh, [&](const D3DXVECTOR3& p, uint8_t*) {
        D3DXVECTOR3 t;
        D3DXVec3TransformCoord(&t, &p, &r);
        low = D3DXVECTOR3(std::min(low.x, t.x), std::min(low.y, t.y), std::min(low.z, t.z));
        high = D3DXVECTOR3(std::max(high.x, t.x), std::max(high.y, t.y), std::max(high.z, t.z));
    });
    const D3DXVECTOR3 e = high - low;
    if (!inside || !(D3DXVec3Length(&e) >= kMinimumExtent) || !(std::fabs(e.x) >= kMinimumExtent) ||
        !(std::fabs(e.y) >= kMinimumExtent))
        return false;
    D3DXMATRIX s, t;
    D3DXMatrixScaling(&s, 1.0f / e.x, 1.0f / e.y, e.z != 0.0f ? 1.0f / e.z : 1.0f);
    D3DXMatrixTranslation(&t, -low.x, -low.y, -high.z);
    record->partFrame = r * t * s;
    D3DXMatrixInverse(&record->inversePartFrame, nullptr, &record->partFrame);
    record->worldFrame = *object->m_inverseWorld * record->partFrame;
    D3DXMatrixInverse(&record->inverseWorldFrame, nullptr, &record->worldFrame);
    return true;
}

// The second axis of a frame across n: the given axis less its share along n, normalised, so that
// the frame's sides lie in the part's plane and square to n as the shadow views take them. An axis
// that leans out of the plane (a model's longest edge is every part's stored second axis, whatever
// plane the part lies in) would skew the frame: the coordinates laid the texture over one
// parallelogram and the shadow views rendered another, so that a flat wall showed its shadows in
// bands where the sun and nothing in front of the wall put them. An axis along n gives way to one
// across it in the x-y plane, as a part without stored directions gets.
D3DXVECTOR3 AxisAcross(const D3DXVECTOR3& n, const D3DXVECTOR3& axis)
{
    D3DXVECTOR3 unit;
    D3DXVec3Normalize(&unit, &n);
    D3DXVECTOR3 a = axis - D3DXVec3Dot(&axis, &unit) * unit;
    if (D3DXVec3LengthSq(&a) < 1e-8f * std::max(D3DXVec3LengthSq(&axis), 1e-30f))
        a = unit.x == 0.0f && unit.y == 0.0f ? D3DXVECTOR3(1, 0, 0) : D3DXVECTOR3(-unit.y, unit.x, 0);
    D3DXVec3Normalize(&a, &a);
    return a;
}

D3DXMATRIX AxesMatrix(const D3DXVECTOR3& a, const D3DXVECTOR3& s, const D3DXVECTOR3& n)
{
    return D3DXMATRIX(a.x, a.y, a.z, 0, s.x, s.y, s.z, 0, n.x, n.y, n.z, 0, 0, 0, 0, 1);
}

}  // namespace

void ChooseLightBufferSize(LightBufferRecord* record, bool width, float length, float texelSize)
{
    uint32_t limit = 0;
    if (AllGlobals_* engine = g_pAllGlobals) {
        const AllDevices_& devices = engine->m_devices;
        limit = width ? devices.m_primaryWidth : devices.m_primaryHeight;
        const uint32_t largest = width ? devices.m_maxTextureWidth : devices.m_maxTextureHeight;
        if (largest != 0 && largest < limit)
            limit = largest;
    }
    // Lengths that are no number or out of range count as nothing and as very large.
    const float texels = length / texelSize;
    uint32_t n = texels >= 1.0f ? (texels < 4294967040.0f ? uint32_t(texels) : 0xFFFFFF00u) : 0;
    if (record->fixedSize)
        n = std::min(n, record->renderSize);
    limit &= ~3u;
    if (n >= limit) {
        n = limit;
    } else {
        if (n >= 1536)
            n = 2048;
        else if (n >= 768)
            n = 1024;
        else if (n >= 384)
            n = 512;
        else if (n <= 2)
            n = 2;
        else
            n = NextPowerOfTwo(n);
        if (n >= limit)
            n = limit;
    }
    (width ? record->width : record->height) = n;
}

bool BuildLightBufferRecord(Object_* object, uint32_t partIndex, const D3DXVECTOR3& n, const D3DXVECTOR3& axis,
                            int32_t sizeCode, const LockedPartMesh& mesh, LightBufferRecord* record)
{
    if (!object || !object->m_model || partIndex >= object->m_model->m_partCount || !record)
        return false;
    const ModelPart& part = object->m_model->m_parts[partIndex];
    const D3DXVECTOR3 a = AxisAcross(n, axis);
    std::memcpy(record->direction, &n, sizeof record->direction);
    std::memcpy(record->secondAxis, &a, sizeof record->secondAxis);
    record->complete = 0;
    D3DXVECTOR3 s;
    D3DXVec3Cross(&s, &n, &a);
    D3DXMATRIX q = AxesMatrix(a, s, n);
    if (!BuildFrames(object, part, mesh, q, record))
        return false;

    // A mirrored frame would mirror the texture on the part: turn the first axis round.
    const D3DXVECTOR3 b = Direction(record->inverseWorldFrame, D3DXVECTOR3(1, 0, 0));
    const D3DXVECTOR3 p = Direction(record->inverseWorldFrame, D3DXVECTOR3(0, 1, 0));
    const D3DXVECTOR3 o = Direction(*object->m_world, n);
    D3DXVECTOR3 side;
    D3DXVec3Cross(&side, &p, &o);
    D3DXVec3Normalize(&side, &side);
    if (D3DXVec3Dot(&side, &b) < 0.0f) {
        D3DXMATRIX flip;
        D3DXMatrixScaling(&flip, -1.0f, 1.0f, 1.0f);
        q = flip * q;
        if (!BuildFrames(object, part, mesh, q, record))
            return false;
    }

    const D3DXVECTOR3 origin = Point(record->inverseWorldFrame, 0, 0, 0);
    const D3DXVECTOR3 u = Point(record->inverseWorldFrame, 1, 0, 0) - origin;
    const D3DXVECTOR3 v = Point(record->inverseWorldFrame, 0, 1, 0) - origin;
    const D3DXVECTOR3 centre = Point(record->inverseWorldFrame, 0.5f, 0.5f, 0);
    const float lengthU = D3DXVec3Length(&u), lengthV = D3DXVec3Length(&v);
    const float texel = TexelSize(sizeCode);
    ChooseLightBufferSize(record, true, lengthU, texel);
    ChooseLightBufferSize(record, false, lengthV, texel);

    if (AllGlobals_* engine = g_pAllGlobals) {
        Device_* primary = engine->m_devices.m_primary;
        UINT w = record->width, h = record->height;
        if (primary && primary->m_device &&
            SUCCEEDED(D3DXCheckTextureRequirements(primary->m_device, &w, &h, nullptr, D3DUSAGE_RENDERTARGET, nullptr,
                                                   D3DPOOL_MANAGED))) {
            record->width = w;
            record->height = h;
        }
    }

    if (record->view && --record->view->m_refCount == 0)
        delete record->view;
    record->view = nullptr;
    const D3DXVECTOR3 eye = centre + Direction(*object->m_world, n);
    if (FAILED(CreateView(&eye, &centre, &v, 1, lengthU * 0.999f, lengthV * 0.999f, 0.01f, 1.01f, &record->view)))
        record->view = nullptr;

    ForEachCorner(part, mesh, [&](const D3DXVECTOR3& position, uint8_t* vertex) {
        D3DXVECTOR3 t;
        D3DXVec3TransformCoord(&t, &position, &record->partFrame);
        const float uv[2] = {t.x, 1.0f - t.y};
        std::memcpy(vertex + kLightBufferCoordinates, uv, sizeof uv);
    });
    record->complete = 1;
    return true;
}

bool BuildLightBufferRecordWorld(Object_* object, uint32_t part, const D3DXVECTOR3& n, const D3DXVECTOR3& a,
                                 int32_t sizeCode, const LockedPartMesh& mesh, LightBufferRecord* record)
{
    if (!object)
        return false;
    return BuildLightBufferRecord(object, part, Direction(*object->m_inverseWorld, n),
                                  Direction(*object->m_inverseWorld, a), sizeCode, mesh, record);
}

bool BuildLightBufferRecordStored(Object_* object, uint32_t partIndex, int32_t sizeCode, const LockedPartMesh& mesh)
{
    if (!object || !object->m_model || !object->m_lightBuffers || partIndex >= object->m_model->m_partCount ||
        !object->m_lightBuffers[partIndex])
        return false;
    const ModelPart& part = object->m_model->m_parts[partIndex];
    D3DXVECTOR3 n(part.preferredDirection), a(part.secondAxis);
    if (D3DXVec3LengthSq(&n) < 1e-8f) {
        n = D3DXVECTOR3(part.alternativeDirection);
        a = n.x == 0.0f && n.y == 0.0f ? D3DXVECTOR3(1, 0, 0) : D3DXVECTOR3(-n.y, n.x, 0);
    }
    return BuildLightBufferRecord(object, partIndex, n, a, sizeCode, mesh, object->m_lightBuffers[partIndex]);
}

bool LightBufferPlaneFacesPoint(const LightBufferRecord& record, const ModelPart& part, const D3DXVECTOR3& point,
                                const D3DXMATRIX& matrix)
{
    const D3DXVECTOR3 origin = Point(record.inverseWorldFrame, 0, 0, 0);
    D3DXVECTOR3 d(record.direction);
    if (D3DXVec3LengthSq(&d) < 1e-8f)
        d = D3DXVECTOR3(part.alternativeDirection);
    D3DXVECTOR3 m = Point(matrix, d.x, d.y, d.z) - Point(matrix, 0, 0, 0);
    D3DXVec3Normalize(&m, &m);
    return D3DXVec3Dot(&point, &m) - D3DXVec3Dot(&origin, &m) >= 0.01f;
}
