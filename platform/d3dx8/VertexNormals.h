// Vertex normals from the faces around each vertex: the sums D3DXComputeNormals averages, also for
// vertices that are not a mesh's yet.
#pragma once

#include "d3dx8/D3DX8Math.h"

#include <cstddef>
#include <cstdint>

namespace d3dx8 {

// Adds the normal of every face (three indices each; its length is twice the face's area, which
// weights the mean) to the sums of its corners' vertices, or of their representatives where
// pointReps is not null. Positions are the first three floats of each vertex, `stride` bytes
// apart; every index lies below the number of sums.
void AddFaceNormals(const uint8_t* vertices, size_t stride, const uint32_t* indices, size_t faces,
                    const uint32_t* pointReps, D3DXVECTOR3* sums);

}  // namespace d3dx8
