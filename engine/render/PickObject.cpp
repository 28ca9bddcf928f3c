/*
 * Finds which object, part and face lies under a point by asking each object for its own hit and
 * keeping the best distance. PickObject turns a screen point into projection space and hands it to
 * PickObjectCore, which does the search under the engine lock. Optional outputs describe the
 * winning hit, and the texture coordinate is interpolated from its triangle after the search.
 */
#include "engine/render/PickObject.h"

#include "engine/core/AllGlobals_.h"
#include "engine/core/BackBufferPart_.h"
#include "engine/core/BackBuffer_.h"
#include "engine/core/View_.h"
#include "engine/render/CellCuller.h"
#include "engine/render/Material_.h"
#include "engine/render/Model_.h"
#include "engine/render/Object_.h"
#include "engine/render/RenderParamsStruct_TYP.h"

#include <cstring>

namespace {

// The starting distance of the search, larger than a nearest hit can have and still be chosen.
constexpr float kFar = 1e20f;

// The first texture-coordinate pair of vertex c of a 40-byte vertex triangle.
D3DXVECTOR2 TexCoord(const uint8_t (&triangle)[120], int c)
{
    D3DXVECTOR2 t;
    // The coordinates follow 12 bytes of position and 12 of normal. For vertex 2 the offset is 2 *
    // 40 + 24 = 104. Copying bytes avoids an unaligned float read.
    std::memcpy(&t, triangle + c * Model_::kVertexSize + 24, sizeof t);
    return t;
}

}  // namespace

HRESULT PickObjectCore(bool farthest, View_* view, bool fromScreen, const float* clipPlane, Cell* culler,
                       uint32_t objectCount, Object_** objects, const D3DXVECTOR3* ndcPoint, bool opaqueOnly,
                       uint8_t* result, int32_t* outObject, int32_t* outPart, int32_t* outFace, float* outBarycentric,
                       float* outTexCoord, Material_** outMaterial, int32_t* outPartId, D3DXVECTOR3* outPoint)
{
    AllGlobals_* engine = GetStartedEngine();
    if (!engine)
        return E_FAIL;
    if (!view || !result || !ndcPoint)
        return E_INVALIDARG;
    // Taken after the argument checks, so those returns need no unlock. Every path below reaches
    // the single LeaveCriticalSection.
    EnterCriticalSection(&engine->m_lock);
    *result = 0;
    // Cleared first because the loop releases any material it finds here.
    if (outMaterial)
        *outMaterial = nullptr;
    float best = farthest ? -kFar : kFar;
    int32_t bestObject = 0, bestPart = 0;
    uint32_t bestFace = 0;
    float bestU = 0, bestV = 0;
    // Culling must come before the loop, which reads the objects' selection.
    if (culler)
        CullCells(culler, view, objects, objectCount);
    for (uint32_t i = 0; i < objectCount && objects; ++i) {
        Object_* object = objects[i];
        if (!object || (culler && !object->m_selection[0]))
            continue;
        uint8_t hit = 0;
        float distance = 0, u = 0, v = 0;
        int32_t part = 0, partWord = 0;
        uint32_t face = 0;
        D3DXVECTOR3 point(0, 0, 0);
        object->Pick(farthest, view, fromScreen, clipPlane, *ndcPoint, opaqueOnly, &hit, &distance, &part, &partWord,
                     &point, &face, &u, &v);
        if (!hit)
            continue;
        *result = 1;
        // On equal distances the nearest search keeps the earlier object and the farthest search
        // takes the later one. Nearest hits at 5, 3 and 3 select the second object.
        if (farthest ? distance < best : !(distance < best))
            continue;
        best = distance;
        bestObject = int32_t(i);
        bestPart = part;
        bestFace = face;
        bestU = u;
        bestV = v;
        // Part id and point are written only for a hit, so on a miss they keep the caller's
        // values.
        if (outPartId)
            *outPartId = partWord;
        if (outPoint)
            *outPoint = point;
        if (outMaterial) {
            // Drops the reference to the material of a hit that has just been beaten, so the
            // caller ends up with one reference at most.
            if (*outMaterial)
                (*outMaterial)->Release();
            *outMaterial = object->GetPartMaterial(uint32_t(part), nullptr);
        }
    }
    // On a miss these indices are 0, which is also a valid index; callers have to check result
    // first.
    if (outObject)
        *outObject = bestObject;
    if (outPart)
        *outPart = bestPart;
    if (outFace)
        *outFace = int32_t(bestFace);
    if (outBarycentric) {
        outBarycentric[0] = bestU;
        outBarycentric[1] = bestV;
    }
    if (outTexCoord) {
        outTexCoord[0] = outTexCoord[1] = 0.0f;
        Object_* object = *result ? objects[bestObject] : nullptr;
        uint8_t triangle[120];
        if (object && object->m_model) {
            Model_* model = object->m_model;
            // The model is pointed at the winning object before its triangle is read, as models
            // work on a current object.
            model->m_currentObject = object;
            model->PrepareInstance(object);
            if (SUCCEEDED(model->GetPartTriangle(uint32_t(bestPart), bestFace, true, triangle))) {
                const D3DXVECTOR2 t0 = TexCoord(triangle, 0), t1 = TexCoord(triangle, 1), t2 = TexCoord(triangle, 2);
                // u weighs vertex 1 and v weighs vertex 2. With corners (0, 0), (1, 0) and (0, 1),
                // u 0.25 and v 0.5 give (0.25, 0.5).
                const D3DXVECTOR2 t = t0 + (t1 - t0) * bestU + (t2 - t0) * bestV;
                outTexCoord[0] = t.x;
                outTexCoord[1] = t.y;
            }
        }
    }
    LeaveCriticalSection(&engine->m_lock);
    return S_OK;
}

HRESULT PickObject(const RenderParamsStruct_TYP* params, uint32_t objectCount, Object_** objects, const POINT* point,
                   BOOL opaqueOnly, uint8_t* result, int32_t* outObject, int32_t* outPart, int32_t* outFace,
                   float* outBarycentric, float* outTexCoord, Material_** outMaterial, int32_t* outPartId,
                   D3DXVECTOR3* outPoint)
{
    if (!GetStartedEngine())
        return E_FAIL;
    if (!params || !params->backBuffer || !params->view || !result || !point)
        return E_INVALIDARG;
    if (params->backBuffer->m_parts.empty())
        return E_FAIL;
    // The point is always interpreted in the first part of the back buffer.
    BackBufferPart_* part = params->backBuffer->m_parts.front();
    // The projection is set up for this part before the search, which is told through fromScreen
    // that the point belongs to it.
    if (FAILED(params->view->SetupPartProjection(part)))
        return E_FAIL;
    D3DVECTOR normalized = {};
    part->ScreenToNormalized(*point, &normalized);
    const D3DXVECTOR3 ndc(normalized);
    return PickObjectCore(false, params->view, true, params->clipPlane0, static_cast<Cell*>(params->cellCuller),
                          objectCount, objects, &ndc, opaqueOnly != FALSE, result, outObject, outPart, outFace,
                          outBarycentric, outTexCoord, outMaterial, outPartId, outPoint);
}
