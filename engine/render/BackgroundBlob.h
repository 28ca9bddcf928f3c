// The stored form of a background description: the "TVBG" blob, a 114-byte fixed part
// (little-endian, packed) followed by one NUL-terminated texture name per picture.
#pragma once

#include "engine/core/tolmVector.h"
#include "engine/render/BackG_.h"

#include <cstdint>
#include <string>
#include <vector>

class IP3DMatBlobReplaceName;

// The size of the fixed part as the engine writes it.
constexpr uint32_t kBackgroundBlobFixedSize = 114;

// Reads a blob of `size` bytes: the description (starting from the defaults; fields beyond a
// shorter fixed part read as 0; its textures null) and the picture names. *consumed: the bytes
// the blob takes. False when the tag is not "TVBG" or the blob is shorter than its fixed part and
// names.
bool ReadBackgroundBlob(const void* blob, uint32_t size, BackgroundDescStruct_TYP* desc,
                        std::vector<std::string>* names, uint32_t* consumed);

extern "C" {
// A new blob (free it with FreeBackgroundBlob). Each picture is stored by its texture's name,
// passed through the mapper when one is given; the collector receives every name written.
HRESULT BackgroundDescToBlob(const BackgroundDescStruct_TYP* desc, uint8_t** blob, uint32_t* size,
                             ItolmVector<std::string>* collector, IP3DMatBlobReplaceName* mapper);
HRESULT FreeBackgroundBlob(uint8_t** blob);
// A background from a blob of `size` bytes, its pictures loaded by name (a picture that does not
// load stays empty). E_FAIL when the blob is not a whole "TVBG" blob.
HRESULT CreateBackgroundFromBlob(const void* blob, BackG_** background, uint32_t* consumed, uint32_t size);
}
