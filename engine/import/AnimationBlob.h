// The engine's stored form of an animation, the "TLAN" blob: nodes with their tracks and keys,
// sequences and the part-to-node map, little-endian and packed. Tangents are not stored; they are
// derived again on reading.
#pragma once

#include "win32/kernel/Types.h"

#include <cstdint>

class Animation_;

constexpr uint32_t kAnimationBlobHeadSize = 28;
constexpr uint32_t kAnimationBlobVersion = 2;

// A blob is taken when it has a complete head with the magic "TLAN" and version 1 or 2.
bool IsAnimationBlob(const void* data, uint32_t size);

extern "C" {
// E_INVALIDARG for a null out. E_FAIL with a null animation for a blob that is not valid or whose
// contents do not fit its size; otherwise a new animation (one reference) and, in *outSize when
// given, the blob's stored total byte count.
HRESULT CreateAnimationFromBlob(const void* data, uint32_t size, Animation_** out, uint32_t* outSize);
// A new blob (version 2) of exactly the stored size; the caller frees it with FreeBackgroundBlob,
// the engine's free function for the blobs it hands out.
HRESULT AnimationSaveToBlob(Animation_* animation, uint8_t** outBuffer, uint32_t* outSize);
}
