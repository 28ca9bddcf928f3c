#include "engine/core/BoundingBox.h"

#include <cmath>

bool BoundingBox::IsValid(const BoundingBox& box)
{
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
