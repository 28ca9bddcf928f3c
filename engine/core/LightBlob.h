// The stored form of a light description: the 153-byte "TVLG" blob, little-endian and packed,
// in which project files keep their lights.
#pragma once

#include "engine/core/Light_.h"

#include <cstdint>

// The size of a "TVLG" blob as the engine writes it.
constexpr uint32_t kLightBlobSize = 153;

// A new blob of the description (freed with FreeArray).
bool LightDescToBlob(const LightDescStruct_TYP& desc, uint8_t** blob, uint32_t* size);
// Reads a blob of `available` bytes. The description starts as the defaults; false when the tag is
// not "TVLG" or the blob is shorter than it says. A stated size below 153 leaves the missing fields
// zero; *stated receives the stated size.
bool LightDescFromBlob(const void* blob, uint32_t available, LightDescStruct_TYP* desc, uint32_t* stated);
