// The memory layout of a flexible vertex format.
#pragma once

#include "d3d8/D3D8Types.h"

namespace korvelin::d3d {

struct VertexLayout {
    bool valid = false;
    DWORD fvf = 0;
    bool pretransformed = false;  // XYZRHW
    UINT stride = 0;
    UINT positionOffset = 0;
    UINT positionSize = 0;  // 3 or 4 floats
    int normalOffset = -1;
    int pointSizeOffset = -1;
    int diffuseOffset = -1;
    int specularOffset = -1;
    UINT texCoordCount = 0;
    UINT texCoordOffset[D3DDP_MAXTEXCOORD] = {};
    UINT texCoordSize[D3DDP_MAXTEXCOORD] = {};  // 1 to 4 floats
};

// Invalid for codes without a position or with bits the layer does not know.
VertexLayout DescribeFvf(DWORD fvf);

}  // namespace korvelin::d3d
