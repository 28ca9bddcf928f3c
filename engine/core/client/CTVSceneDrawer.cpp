/*
 * Runs one drawing as a fixed sequence: fetch the lists from the user object, let it begin, run
 * the render pass, give the lists back. The steps are virtual and by default forward to the user,
 * so a derived drawer can replace one and keep the order. The pass's HRESULT becomes a bool, with
 * a shortage of memory kept apart in m_shortOfMemory.
 */
#include "engine/core/client/CTVSceneDrawer.h"

namespace tolmvis {

CTVSceneDrawerUser::CTVSceneDrawerUser(uint32_t objectCount, Object_** objects, uint32_t lightCount, Light_** lights)
    : m_objectCount(objectCount), m_objects(objects), m_lightCount(lightCount), m_lights(lights)
{
}

void CTVSceneDrawerUser::GetObjects(uint32_t* count, Object_*** objects)
{
    *count = m_objectCount;
    *objects = m_objects;
}

void CTVSceneDrawerUser::ReleaseObjects(uint32_t* count, Object_*** objects)
{
    *count = 0;
    *objects = nullptr;
}

void CTVSceneDrawerUser::GetLights(const RenderParamsStruct_TYP*, uint32_t* count, Light_*** lights)
{
    *count = m_lightCount;
    *lights = m_lights;
}

void CTVSceneDrawerUser::ReleaseLights(uint32_t* count, Light_*** lights)
{
    *count = 0;
    *lights = nullptr;
}

CTVSceneDrawer::CTVSceneDrawer(ITVSceneDrawerUser* user, const RenderParamsStruct_TYP& params)
    : m_user(user), m_params(params), m_view(params.view, true)
{
}

bool CTVSceneDrawer::Draw()
{
    uint32_t objectCount = 0, lightCount = 0;
    Object_** objects = nullptr;
    Light_** lights = nullptr;
    // Cleared before the pass, because the read-back hook may set it while Render runs.
    m_shortOfMemory = false;
    GetObjects(&objectCount, &objects);
    GetLights(&m_params, &lightCount, &lights);
    Begin();
    const bool result = Render(&m_params, objectCount, objects, lightCount, lights);
    // The lists go back whether or not the pass succeeded, in the reverse order of fetching.
    ReleaseLights(&lightCount, &lights);
    ReleaseObjects(&objectCount, &objects);
    return result;
}

void CTVSceneDrawer::Begin()
{
    m_user->Begin();
}

void CTVSceneDrawer::GetObjects(uint32_t* count, Object_*** objects)
{
    m_user->GetObjects(count, objects);
}

void CTVSceneDrawer::ReleaseObjects(uint32_t* count, Object_*** objects)
{
    m_user->ReleaseObjects(count, objects);
}

void CTVSceneDrawer::GetLights(const RenderParamsStruct_TYP* params, uint32_t* count, Light_*** lights)
{
    m_user->GetLights(params, count, lights);
}

void CTVSceneDrawer::ReleaseLights(uint32_t* count, Light_*** lights)
{
    m_user->ReleaseLights(count, lights);
}

bool CTVSceneDrawer::Render(RenderParamsStruct_TYP* params, uint32_t objectCount, Object_** objects,
                            uint32_t lightCount, Light_** lights)
{
    const HRESULT result = RenderObjects(params, objectCount, objects, lightCount, lights);
    // Only ever raises the flag: the hook may have set it although the pass itself returned
    // something else.
    if (result == E_OUTOFMEMORY)
        m_shortOfMemory = true;
    return result >= 0;
}

}  // namespace tolmvis
