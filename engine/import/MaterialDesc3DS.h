// A 3D Studio material as the engine's material descriptor.
#pragma once

#include "engine/import/Scene3DS.h"
#include "engine/render/MaterialDesc.h"

// Fills a descriptor (all zero but for what the file's material gives); its texture names are new
// copies, freed with FreeDescStrings (std::bad_alloc, with nothing left to free, when they cannot
// be had). The material's name is not set.
void Make3DSMaterialDesc(const Material3DS& material, MaterialDescStruct_TYP& desc);
