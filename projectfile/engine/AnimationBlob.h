// Keyframe animations as "TLAN" blobs, and a model's animation.
#pragma once

#include "win32/kernel/Types.h"

#include <cstdint>

class Animation_;
class Model_;

extern "C" {
// E_FAIL (null animation) for a blob that is not valid; *consumed receives the blob's stored size.
HRESULT CreateAnimationFromBlob(const void* data, uint32_t size, Animation_** animation, uint32_t* consumed);
// A new blob, freed with FreeBackgroundBlob.
HRESULT AnimationSaveToBlob(Animation_* animation, uint8_t** blob, uint32_t* size);
// The model keeps a reference of its own.
HRESULT ModelSetAnimation(Model_* model, Animation_* animation);
// The model's animation with a reference added, or null.
HRESULT ModelGetAnimation(Model_* model, Animation_** animation);
HRESULT ReleaseAnimation(Animation_** animation);
}
