/*
 * Measures, combines and takes apart axis-aligned boxes stored as minimum and maximum limits.
 * Union and GetDiagonal test IsValid first, so an inverted box can serve as the empty start of a
 * running union.
 */
#include "engine/core/BoundingBox.h"

#include "d3dx8/D3DX8Math.h"

#include <algorithm>
#include <cmath>

bool BoundingBox::IsValid(const BoundingBox& box)
{
    // Equal limits are valid, so a single point counts as a box; a NaN limit fails the comparison.
    return box.minX <= box.maxX && box.minY <= box.maxY && box.minZ <= box.maxZ;
}

float BoundingBox::GetDiagonal(const BoundingBox& box)
{
    if (!IsValid(box))
        return 0.0f;
    const float dx = box.maxX - box.minX;
    const float dy = box.maxY - box.minY;
    const float dz = box.maxZ - box.minZ;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void BoundingBox::Corners(const BoundingBox& box, D3DXVECTOR3 corners[8])
{
    // Corner 5 is binary 101 and takes maxX, minY and maxZ.
    for (int i = 0; i < 8; ++i)
        corners[i] = D3DXVECTOR3(i & 1 ? box.maxX : box.minX, i & 2 ? box.maxY : box.minY, i & 4 ? box.maxZ : box.minZ);
}

void BoundingBox::Union(BoundingBox& box, const BoundingBox& other)
{
    if (!IsValid(other))
        return;
    // Taking minima and maxima with an inverted box would mix its meaningless limits into the
    // result.
    if (!IsValid(box)) {
        box = other;
        return;
    }
    box.minX = std::min(box.minX, other.minX);
    box.minY = std::min(box.minY, other.minY);
    box.minZ = std::min(box.minZ, other.minZ);
    box.maxX = std::max(box.maxX, other.maxX);
    box.maxY = std::max(box.maxY, other.maxY);
    box.maxZ = std::max(box.maxZ, other.maxZ);
}

void BoundingBox::Centre(const BoundingBox& box, D3DXVECTOR3* centre)
{
    *centre = D3DXVECTOR3((box.minX + box.maxX) / 2, (box.minY + box.maxY) / 2, (box.minZ + box.maxZ) / 2);
}
