// Picking: the object, part and face under a screen point, for the scene a frame is drawn from.
#pragma once

#include "d3dx8/D3DX8Math.h"
#include "win32/kernel/Types.h"

#include <cstdint>

class Material_;
class Object_;
class View_;
struct Cell;
struct RenderParamsStruct_TYP;

extern "C" {
// The nearest hit of the ray through the screen point (screen coordinates, two 32-bit integers)
// among the objects (null entries skipped), with the record's view, back buffer, clip plane 0 and
// cell culler. result's first byte receives the hit flag; every other output may be null.
// outMaterial receives the hit part's material with a reference for the caller (or null).
// 0; E_FAIL when the engine is not started or the back buffer has no part; E_INVALIDARG for a
// missing record, back buffer, view, result or point.
HRESULT PickObject(const RenderParamsStruct_TYP* params, uint32_t objectCount, Object_** objects, const POINT* point,
                   BOOL opaqueOnly, uint8_t* result, int32_t* outObject, int32_t* outPart, int32_t* outFace,
                   float* outBarycentric, float* outTexCoord, Material_** outMaterial, int32_t* outPartId,
                   D3DXVECTOR3* outPoint);
}

// The worker: the nearest (or, farthest set, the farthest) hit of a point in projection space;
// fromScreen tells that the point was made with the view's part projection.
HRESULT PickObjectCore(bool farthest, View_* view, bool fromScreen, const float* clipPlane, Cell* culler,
                       uint32_t objectCount, Object_** objects, const D3DXVECTOR3* ndcPoint, bool opaqueOnly,
                       uint8_t* result, int32_t* outObject, int32_t* outPart, int32_t* outFace, float* outBarycentric,
                       float* outTexCoord, Material_** outMaterial, int32_t* outPartId, D3DXVECTOR3* outPoint);
