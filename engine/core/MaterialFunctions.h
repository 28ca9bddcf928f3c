// The material functions the engine state calls: the default grey material is created and
// released through them. The material code defines them.
#pragma once

#include "win32/kernel/Types.h"

class Material_;

extern "C" {
HRESULT CreateMaterialFromColor(float red, float green, float blue, float alpha, Material_** material);
// Releases any loaded part held as a material (models too: ReleaseModel passes them typed).
HRESULT ReleaseMaterial(Material_** material);
}
