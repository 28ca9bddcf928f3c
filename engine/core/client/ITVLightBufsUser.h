// What a host (the viewer's 3D window) offers the shadow computation that it runs for its scene:
// the objects, lights, render record and light settings of the scene, and the begin, progress and
// end of the computation (the player shows its progress dialog there).
#pragma once

#include "engine/core/client/HandleWrappers.h"
#include "engine/render/LightBufferSettings.h"
#include "engine/render/RenderParamsStruct_TYP.h"

#include <vector>

class IVisibilityFilter;

namespace tolmvis {

class ITVLightBufsUser {
public:
    // Whether shadows are wanted for the current scene.
    virtual bool WantsLightBuffers() = 0;
    // Appends the scene's visible objects.
    virtual void GetObjects(std::vector<tvhObjectWrapper>& objects) = 0;
    // Appends the lights a frame drawn with the record would use.
    virtual void GetLights(const RenderParamsStruct_TYP& params, std::vector<tvhLightWrapper>& lights) = 0;
    // Fills the record the way the current frame is drawn.
    virtual void GetRenderParams(RenderParamsStruct_TYP* params) = 0;
    // Fills the scene's light settings (or the defaults) with the eye position; a view put into
    // the record carries a reference that ReleaseLightSettings gives back.
    virtual void GetLightSettings(LightSettingsStruct_TYP* settings) = 0;
    virtual void ReleaseLightSettings(LightSettingsStruct_TYP* settings) = 0;
    // The computation failed or was stopped: the host switches its shadows off.
    virtual void OnComputeFailed() = 0;
    // The fraction done; false stops the computation.
    virtual bool OnProgress(float fraction) = 0;
    virtual void OnBegin() = 0;
    virtual void OnEnd() = 0;
    // The filter the visibility query asks, or null.
    virtual IVisibilityFilter* GetComputeContext() = 0;

protected:
    ~ITVLightBufsUser() = default;
};

}  // namespace tolmvis
