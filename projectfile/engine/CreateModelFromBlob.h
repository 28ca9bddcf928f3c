// The model entry's blob constructor: a model from an in-memory model blob.
#pragma once

#include "win32/kernel/Types.h"

#include <cstdint>

class Animation_;
class Model_;

extern "C" {
// *model receives the constructed model whatever the result; a caller that sees a negative result
// releases it. E_INVALIDARG for null data, a zero size or a null out pointer.
HRESULT CreateModelFromBlob(const void* data, uint32_t size, BOOL noSplit, Animation_* animation, Model_** model);
}
