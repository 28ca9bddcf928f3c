/*
 * Copies the raw handles out of wrapper vectors into new[] arrays. The handles stay valid only
 * while something else, such as the wrappers, holds their references.
 */
#include "engine/core/client/HandleArrays.h"

namespace tolmvis {

void MakeObjectHandleArray(const std::vector<tvhObjectWrapper>& objects, uint32_t* count, Object_*** array)
{
    *count = uint32_t(objects.size());
    *array = nullptr;
    if (objects.empty())
        return;
    // One extra slot for the final null: 3 objects give 4 entries, while count stays 3.
    Object_** handles = new Object_*[objects.size() + 1];
    for (size_t i = 0; i < objects.size(); ++i)
        handles[i] = objects[i].Get();
    handles[objects.size()] = nullptr;
    *array = handles;
}

void MakeLightHandleArray(const std::vector<tvhLightWrapper>& lights, uint32_t* count, Light_*** array)
{
    *count = uint32_t(lights.size());
    *array = nullptr;
    if (lights.empty())
        return;
    Light_** handles = new Light_*[lights.size()];
    for (size_t i = 0; i < lights.size(); ++i)
        handles[i] = lights[i].Get();
    *array = handles;
}

}  // namespace tolmvis
