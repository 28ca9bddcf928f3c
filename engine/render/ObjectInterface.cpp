/*
 * Thin C entry points that check their arguments and then work on an Object_. Calls return E_FAIL
 * until GetStartedEngine reports an engine, except the light calls and ReleaseObjectVector, which
 * do not depend on it for their result. Objects are counted by hand: CreateObject hands out the
 * first reference, ObjectAddRef adds one and ReleaseObject deletes the object with the last.
 * Getters that return a model or light add a reference the caller must release.
 */
#include "engine/render/ObjectInterface.h"

#include "engine/core/AllGlobals_.h"
#include "engine/core/Light_.h"
#include "engine/render/Model_.h"
#include "engine/render/Object_.h"

#include <new>

namespace {

// An object without a model counts zero lights, so every index is out of range for the callers.
uint32_t ModelLightCount(const Object_* object)
{
    return object->m_model ? object->m_model->m_lightCount : 0;
}

}  // namespace

HRESULT CreateObject(Model_* model, Object_** object, const D3DXMATRIX* placement)
{
    if (!GetStartedEngine())
        return E_FAIL;
    if (!object)
        return E_INVALIDARG;
    *object = nullptr;
    // The result is already null here, so a caller that ignores the error holds no stale pointer.
    if (!model)
        return E_INVALIDARG;
    Object_* made = nullptr;
    // The constructor also grows the model's object list, which can throw bad_alloc just as the
    // allocation of the object can.
    try {
        made = new Object_(model, placement, nullptr, 0);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // The constructor does not throw for a missing matrix or part array. Deleting the object runs
    // the destructor, which takes it off the model again.
    if (!made->IsAllocated()) {
        delete made;
        return E_OUTOFMEMORY;
    }
    *object = made;
    return S_OK;
}

HRESULT ObjectAddRef(Object_* object)
{
    if (!GetStartedEngine())
        return E_FAIL;
    if (object)
        ++object->m_refCount;
    return S_OK;
}

HRESULT ReleaseObject(Object_** object)
{
    if (!GetStartedEngine())
        return E_FAIL;
    if (!object)
        return E_INVALIDARG;
    // The caller's pointer is cleared even when other references keep the object alive.
    if (*object && --(*object)->m_refCount == 0)
        delete *object;
    *object = nullptr;
    return S_OK;
}

HRESULT ReleaseObjectVector(tolmVector<Object_*>* objects)
{
    if (!objects)
        return S_OK;
    // ReleaseObject refuses to work without an engine, so in that case only the list itself is
    // destroyed.
    if (GetStartedEngine()) {
        for (Object_*& object : objects->GetArray())
            ReleaseObject(&object);
    }
    delete objects;
    return S_OK;
}

HRESULT ObjectGetModel(Object_* object, Model_** model)
{
    if (!GetStartedEngine())
        return E_FAIL;
    if (!object || !model)
        return E_INVALIDARG;
    *model = object->m_model;
    if (*model)
        (*model)->AddRef();
    return S_OK;
}

HRESULT ObjectSetTransform(Object_* object, const D3DXMATRIX* placement)
{
    if (!GetStartedEngine())
        return E_FAIL;
    if (!object)
        return E_INVALIDARG;
    // Flag 0 lets SetPlacement put the half turn of a turned model before the matrix.
    object->SetPlacement(placement, 0);
    return S_OK;
}

HRESULT ObjectGetTransform(Object_* object, D3DXMATRIX* placement)
{
    if (!GetStartedEngine())
        return E_FAIL;
    // GetPlacement reads the matrices without a test of its own, so an incomplete object is
    // refused here.
    if (!object || !placement || !object->IsAllocated())
        return E_INVALIDARG;
    object->GetPlacement(placement);
    return S_OK;
}

HRESULT ObjectGetWorldMatrix(Object_* object, D3DXMATRIX* world)
{
    if (!GetStartedEngine())
        return E_FAIL;
    if (!object || !world || !object->IsAllocated())
        return E_INVALIDARG;
    object->GetWorldWithoutGrowth(world);
    return S_OK;
}

HRESULT ObjectSetAnimationTime(Object_* object, float seconds)
{
    if (!GetStartedEngine())
        return E_FAIL;
    if (!object)
        return E_INVALIDARG;
    // The viewer sets the clock on every object every frame; only an animated model's bounds move
    // with it, and working them out again transforms every vertex.
    if (object->m_animationTime != seconds) {
        object->m_animationTime = seconds;
        if (object->m_model && object->m_model->m_animation)
            object->m_boundsValid = 0;
    }
    return S_OK;
}

HRESULT ObjectSetLight(Object_* object, Light_* light)
{
    if (!object)
        return E_INVALIDARG;
    // The new light is counted before the old one is released; setting the light the object
    // already holds would otherwise risk deleting it.
    LightAddRef(light);
    ReleaseLight(&object->m_light);
    object->m_light = light;
    return S_OK;
}

HRESULT ObjectGetLight(Object_* object, Light_** light)
{
    if (!object || !light)
        return E_INVALIDARG;
    *light = object->m_light;
    LightAddRef(*light);
    return S_OK;
}

HRESULT ObjectGetModelLight(Object_* object, uint32_t index, Light_** light)
{
    if (!object || !light)
        return E_INVALIDARG;
    *light = nullptr;
    if (index >= ModelLightCount(object))
        return E_FAIL;
    // Until ObjectSetModelLight has made the array, a valid index succeeds with a null light.
    if (object->m_modelLights) {
        *light = object->m_modelLights[index];
        LightAddRef(*light);
    }
    return S_OK;
}

HRESULT ObjectSetModelLight(Object_* object, uint32_t index, Light_* light)
{
    if (!object)
        return E_INVALIDARG;
    const uint32_t count = ModelLightCount(object);
    if (index >= count)
        return E_FAIL;
    if (!object->m_modelLights) {
        // Made on first use with one zeroed slot per light record of the model, so unset slots
        // read as null.
        object->m_modelLights = new (std::nothrow) Light_*[count]();
        if (!object->m_modelLights)
            return E_OUTOFMEMORY;
    }
    // A null light leaves the slot as it was.
    if (light) {
        LightAddRef(light);
        ReleaseLight(&object->m_modelLights[index]);
        object->m_modelLights[index] = light;
    }
    return S_OK;
}

HRESULT ObjectApplyMaterial(Object_* object, Material_* material)
{
    if (!GetStartedEngine())
        return E_FAIL;
    if (!object || !material || !object->m_model)
        return E_INVALIDARG;
    // A failure stops the loop; parts before it keep the merged material.
    for (uint32_t i = 0; i < object->m_model->m_partCount; ++i) {
        if (FAILED(object->ApplyPartMaterial(material, i)))
            return E_FAIL;
    }
    return S_OK;
}

HRESULT ObjectGetBoundingBox(Object_* object, D3DXVECTOR3* minimum, D3DXVECTOR3* maximum)
{
    if (!GetStartedEngine())
        return E_FAIL;
    if (!object || !minimum || !maximum)
        return E_INVALIDARG;
    object->GetBounds(minimum, maximum);
    return S_OK;
}
