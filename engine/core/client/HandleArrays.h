// Plain handle arrays from vectors of wrappers, for the calls of the engine interface that take
// lists of handles. The caller owns the array (delete[]); no reference counts change.
#pragma once

#include "engine/core/client/HandleWrappers.h"

#include <cstdint>
#include <vector>

namespace tolmvis {

// One entry per wrapper and a final null; no array for no wrappers.
void MakeObjectHandleArray(const std::vector<tvhObjectWrapper>& objects, uint32_t* count, Object_*** array);
// Exactly one entry per wrapper; no array for no wrappers.
void MakeLightHandleArray(const std::vector<tvhLightWrapper>& lights, uint32_t* count, Light_*** array);

}  // namespace tolmvis
