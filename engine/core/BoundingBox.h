// An axis-aligned box shared by the viewer and the engine's client layer: minimum x, y, z, then
// maximum x, y, z.
#pragma once

struct BoundingBox {
    float minX;
    float minY;
    float minZ;
    float maxX;
    float maxY;
    float maxZ;

    // Valid when the minimum is not above the maximum in any axis.
    static bool IsValid(const BoundingBox& box);
    // Length of the diagonal from the minimum to the maximum corner; 0 for an invalid box.
    static float GetDiagonal(const BoundingBox& box);
};
