// Link-time defaults for what this library calls in code that comes later: drawing a model's
// current object on a device, and keyframe animations. They are weak: the real definitions
// replace them. Until then a model draws nothing, and no animation can exist to be attached.
#include "engine/render/Animation_.h"
#include "engine/render/DeviceSpecificModelData_.h"

__attribute__((weak)) void DeviceSpecificModelData_::Draw(const RenderParamsStruct_TYP*, const PassState*) {}

__attribute__((weak)) void AnimationAddRef(Animation_*) {}

__attribute__((weak)) void ReleaseAnimationRef(Animation_** animation)
{
    if (animation)
        *animation = nullptr;
}

__attribute__((weak)) void* AnimationGetPartTrack(Animation_*, int32_t)
{
    return nullptr;
}
