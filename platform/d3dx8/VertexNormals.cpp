/*
 * Adds each triangle's cross product to the sums of its three corners, without clearing the sums
 * first or normalising them afterwards.
 */
#include "d3dx8/VertexNormals.h"

#include <cstring>

namespace d3dx8 {

namespace {

D3DXVECTOR3 PositionAt(const uint8_t* vertices, size_t stride, uint32_t index)
{
    D3DXVECTOR3 p;
    // Copied as bytes because the stride need not keep floats aligned.
    std::memcpy(&p, vertices + static_cast<size_t>(index) * stride, sizeof(float) * 3);
    return p;
}

}  // namespace

void AddFaceNormals(const uint8_t* vertices, size_t stride, const uint32_t* indices, size_t faces,
                    const uint32_t* pointReps, D3DXVECTOR3* sums)
{
    for (size_t f = 0; f < faces; ++f) {
        const uint32_t* t = indices + f * 3;
        const D3DXVECTOR3 p0 = PositionAt(vertices, stride, t[0]);
        const D3DXVECTOR3 e1 = PositionAt(vertices, stride, t[1]) - p0;
        const D3DXVECTOR3 e2 = PositionAt(vertices, stride, t[2]) - p0;
        D3DXVECTOR3 normal;
        // Winding sets the direction: corners (0,0,0), (1,0,0), (0,1,0) give (0,0,1).
        D3DXVec3Cross(&normal, &e1, &e2);
        for (int k = 0; k < 3; ++k)
            sums[pointReps ? pointReps[t[k]] : t[k]] += normal;
    }
}

}  // namespace d3dx8
