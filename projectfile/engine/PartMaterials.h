// Setting the material of one part of a model or of an object.
#pragma once

#include "win32/kernel/Types.h"

class Material_;
class Model_;
class Object_;

extern "C" {
// E_FAIL for a part index not below the model's part count.
HRESULT ModelSetPartMaterial(Model_* model, UINT part, Material_* material);
HRESULT ObjectSetPartMaterial(Object_* object, UINT part, Material_* material);
}
