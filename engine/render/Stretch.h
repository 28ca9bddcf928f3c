// Stretching a model: a stretch record widens the geometry along a direction, and objects with equal
// stretch lists share one set of stretched vertices (an instance group of the model).
#pragma once

#include "win32/kernel/Types.h"

#include <cstdint>
#include <vector>

// Vertices beyond half the rest width on either side move out (or in) by half the difference of
// the widths, those in between proportionally (28 bytes).
struct StretchRecord {
    float direction[3];  // unit
    float offset;
    float restWidth;
    float newWidth;
    uint32_t word;
};

// Same count, equal float fields and equal words.
bool StretchListsEqual(const std::vector<StretchRecord>& a, const std::vector<StretchRecord>& b);

// Writes the source vertices to target, each position displaced by every record in list order;
// every record judges the side and the amount on the source position. Other vertex bytes are
// copied. The position is the first three floats of each vertex.
void StretchVertices(const uint8_t* source, uint8_t* target, uint32_t vertexCount, uint32_t stride,
                     const std::vector<StretchRecord>& stretches);

// Orders vectors for welding: compared component by component after quantising each to steps of
// 0.00075; equal quantised vectors are not less.
bool Vec3LessApprox(const float a[3], const float b[3]);
