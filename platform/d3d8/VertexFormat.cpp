/*
 * Turns a flexible vertex format code into byte offsets and a stride. One running offset moves
 * through the parts in their fixed order in memory, and valid is set only at the end, so an early
 * return leaves a layout that callers must reject.
 */
#include "d3d8/VertexFormat.h"

namespace korvelin::d3d {

VertexLayout DescribeFvf(DWORD fvf)
{
    VertexLayout layout;
    layout.fvf = fvf;
    // The upper 16 bits hold two size bits for each of eight texture coordinate sets, so no value
    // there is unknown.
    const DWORD known = D3DFVF_POSITION_MASK | D3DFVF_NORMAL | D3DFVF_PSIZE | D3DFVF_DIFFUSE | D3DFVF_SPECULAR |
                        D3DFVF_TEXCOUNT_MASK | D3DFVF_LASTBETA_UBYTE4 | 0xffff0000u;
    if (fvf & ~known)
        return layout;
    UINT offset = 0;
    // Blend weights follow the 12 position bytes at 4 bytes each, so XYZB3 gives 12 + 3 * 4 = 24.
    // They move the later parts but are not recorded in the layout.
    switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ: layout.positionSize = 3; offset = 12; break;
    case D3DFVF_XYZRHW: layout.positionSize = 4; offset = 16; layout.pretransformed = true; break;
    case D3DFVF_XYZB1: layout.positionSize = 3; offset = 16; break;
    case D3DFVF_XYZB2: layout.positionSize = 3; offset = 20; break;
    case D3DFVF_XYZB3: layout.positionSize = 3; offset = 24; break;
    case D3DFVF_XYZB4: layout.positionSize = 3; offset = 28; break;
    case D3DFVF_XYZB5: layout.positionSize = 3; offset = 32; break;
    default: return layout;
    }
    if (fvf & D3DFVF_NORMAL) {
        if (layout.pretransformed)
            return layout;
        layout.normalOffset = static_cast<int>(offset);
        offset += 12;
    }
    if (fvf & D3DFVF_PSIZE) {
        layout.pointSizeOffset = static_cast<int>(offset);
        offset += 4;
    }
    if (fvf & D3DFVF_DIFFUSE) {
        layout.diffuseOffset = static_cast<int>(offset);
        offset += 4;
    }
    if (fvf & D3DFVF_SPECULAR) {
        layout.specularOffset = static_cast<int>(offset);
        offset += 4;
    }
    layout.texCoordCount = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    // The field can count to 15, so this must come before the loop writes the fixed arrays.
    if (layout.texCoordCount > D3DDP_MAXTEXCOORD)
        return layout;
    for (UINT i = 0; i < layout.texCoordCount; ++i) {
        static const UINT sizes[4] = {2, 3, 4, 1};  // by the two format bits of the set
        layout.texCoordSize[i] = sizes[(fvf >> (16 + 2 * i)) & 3];
        layout.texCoordOffset[i] = offset;
        offset += layout.texCoordSize[i] * 4;
    }
    // For XYZRHW with diffuse and two default sets: diffuse at 16, sets at 20 and 28, stride 36.
    layout.stride = offset;
    layout.valid = true;
    return layout;
}

}  // namespace korvelin::d3d
