// Polygon sets an object carries: per set a run of 2D points with optional per-point and per-set
// values. Objects copy and free them.
#pragma once

#include "win32/kernel/Types.h"

#include <cstdint>

struct PolygonPoint {
    float x;
    float y;
};

struct PolygonSetRecord {
    PolygonPoint* points;  // b points, b = the sum of the counts
    uint32_t setCount;     // n
    uint32_t* counts;      // n point counts
    uint32_t* pointValuesC;  // b values or null
    uint32_t* pointValuesD;  // b values or null
    uint32_t* setValues;     // n values or null
    uint32_t value;
};

// A new array of deep copies (free with FreePolygonSets); null for a null array or a count of 0.
PolygonSetRecord* ClonePolygonSets(const PolygonSetRecord* records, uint32_t count);
// Frees every record's arrays and the array, and nulls the holder. 0 for a null array with count
// 0; E_FAIL for a null array with a count or a count of 0 with an array.
HRESULT FreePolygonSets(PolygonSetRecord** records, uint32_t count);
