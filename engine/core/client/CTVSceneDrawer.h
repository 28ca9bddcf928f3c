// Scene drawers: client code renders a set of objects and lights with one render record without
// driving the render pass itself. The user supplies the lists for each drawing.
#pragma once

#include "engine/core/client/tvhViewWrapper.h"
#include "engine/render/RenderObjects.h"
#include "engine/render/RenderParamsStruct_TYP.h"

#include <cstdint>

class Light_;
class Object_;

namespace tolmvis {

class ITVSceneDrawerUser {
public:
    // Called after the lists were fetched, before rendering.
    virtual void Begin() = 0;
    virtual void GetObjects(uint32_t* count, Object_*** objects) = 0;
    virtual void ReleaseObjects(uint32_t* count, Object_*** objects) = 0;
    // The lights for the record.
    virtual void GetLights(const RenderParamsStruct_TYP* params, uint32_t* count, Light_*** lights) = 0;
    virtual void ReleaseLights(uint32_t* count, Light_*** lights) = 0;

protected:
    ~ITVSceneDrawerUser() = default;
};

// A user over fixed lists (not owned).
class CTVSceneDrawerUser : public ITVSceneDrawerUser {
public:
    CTVSceneDrawerUser(uint32_t objectCount, Object_** objects, uint32_t lightCount, Light_** lights);
    virtual ~CTVSceneDrawerUser() = default;

    void Begin() override {}
    void GetObjects(uint32_t* count, Object_*** objects) override;
    void ReleaseObjects(uint32_t* count, Object_*** objects) override;
    void GetLights(const RenderParamsStruct_TYP* params, uint32_t* count, Light_*** lights) override;
    void ReleaseLights(uint32_t* count, Light_*** lights) override;

    uint32_t m_objectCount;
    Object_** m_objects;
    uint32_t m_lightCount;
    Light_** m_lights;
};

class CTVSceneDrawer {
public:
    // Copies the record and holds its view.
    CTVSceneDrawer(ITVSceneDrawerUser* user, const RenderParamsStruct_TYP& params);
    virtual ~CTVSceneDrawer() = default;
    CTVSceneDrawer(const CTVSceneDrawer&) = delete;
    CTVSceneDrawer& operator=(const CTVSceneDrawer&) = delete;

    // Fetches the lists, begins, renders with the record, gives the lists back; true when the
    // render pass succeeded.
    virtual bool Draw();
    virtual void Begin();
    virtual void GetObjects(uint32_t* count, Object_*** objects);
    virtual void ReleaseObjects(uint32_t* count, Object_*** objects);
    virtual void GetLights(const RenderParamsStruct_TYP* params, uint32_t* count, Light_*** lights);
    virtual void ReleaseLights(uint32_t* count, Light_*** lights);
    // The render pass; true when its result is not negative.
    virtual bool Render(RenderParamsStruct_TYP* params, uint32_t objectCount, Object_** objects, uint32_t lightCount,
                        Light_** lights);
    // Whether memory ran short for the last drawing (the render pass answered E_OUTOFMEMORY, or the
    // read-back hook could not take its picture): drawn again, it may succeed.
    bool RanShortOfMemory() const { return m_shortOfMemory; }

    // The read-back hook of the bitmap drawer: draws each finished picture into the bitmap at the
    // current tile and keeps the render pass from presenting it. `drawer` is a CTVSceneToBitmap.
    static BOOL ReadBackToBitmap(uintptr_t drawer, const ReadBackInfo* info);

protected:
    ITVSceneDrawerUser* m_user;
    RenderParamsStruct_TYP m_params;
    tvhViewWrapper m_view;
    bool m_shortOfMemory = false;
};

}  // namespace tolmvis
