// The records a loader's list callbacks fill for a resource name: its levels of detail and its
// alternatives (variants).
#pragma once

#include "engine/core/tolmVector.h"

#include <cstdint>
#include <string>

struct LoaderLODStruct_TYP {
    std::string name;
    // Projected size in pixels below which this level of detail is drawn.
    float value = 0.0f;
};

struct LoaderAlternativeStruct_TYP {
    std::string name;
    // Variant key, matched against the render parameters' variant key.
    uint32_t value = 0;
};

typedef ItolmVector<LoaderLODStruct_TYP> ILoaderLODVector;
typedef ItolmVector<LoaderAlternativeStruct_TYP> ILoaderAlternativeVector;
typedef tolmVector<LoaderLODStruct_TYP> LoaderLODVector;
typedef tolmVector<LoaderAlternativeStruct_TYP> LoaderAlternativeVector;
