// An axis-aligned box shared by the viewer and the engine's client layer: minimum x, y, z, then
// maximum x, y, z.
#pragma once

struct D3DXVECTOR3;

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
    // Corner i takes x from the maximum when bit 0 of i is set, y when bit 1 is, z when bit 2 is.
    static void Corners(const BoundingBox& box, D3DXVECTOR3 corners[8]);
    // Grows a valid box by a valid other; an invalid box becomes a copy of it. An invalid other
    // changes nothing.
    static void Union(BoundingBox& box, const BoundingBox& other);
    static void Centre(const BoundingBox& box, D3DXVECTOR3* centre);
};
