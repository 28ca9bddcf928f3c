// The engine interface of objects: creation, counting, transforms, animation time, attached and
// model lights, materials and bounds.
#pragma once

#include "d3dx8/D3DX8Math.h"
#include "engine/core/tolmVector.h"
#include "win32/kernel/Types.h"

#include <cstdint>

class Light_;
class Material_;
class Model_;
class Object_;

extern "C" {
// A new object showing the model (one reference for the caller), placed by the matrix (or the
// identity).
HRESULT CreateObject(Model_* model, Object_** object, const D3DXMATRIX* placement);
HRESULT ObjectAddRef(Object_* object);
HRESULT ReleaseObject(Object_** object);
// Releases every object of the list and destroys the list (made with new).
HRESULT ReleaseObjectVector(tolmVector<Object_*>* objects);
HRESULT ObjectGetModel(Object_* object, Model_** model);
HRESULT ObjectSetTransform(Object_* object, const D3DXMATRIX* placement);
// The placement the object was given.
HRESULT ObjectGetTransform(Object_* object, D3DXMATRIX* placement);
// The world matrix without the object's growth.
HRESULT ObjectGetWorldMatrix(Object_* object, D3DXMATRIX* world);
HRESULT ObjectSetAnimationTime(Object_* object, float seconds);
HRESULT ObjectSetLight(Object_* object, Light_* light);
HRESULT ObjectGetLight(Object_* object, Light_** light);
// The light the object holds for light record i of its model; E_FAIL for i out of range.
HRESULT ObjectGetModelLight(Object_* object, uint32_t index, Light_** light);
HRESULT ObjectSetModelLight(Object_* object, uint32_t index, Light_* light);
// Merges the material into every part material of the object.
HRESULT ObjectApplyMaterial(Object_* object, Material_* material);
HRESULT ObjectGetBoundingBox(Object_* object, D3DXVECTOR3* minimum, D3DXVECTOR3* maximum);
}
