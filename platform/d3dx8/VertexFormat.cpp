/*
 * Works out where each part of a flexible vertex format lies and copies vertices between two such
 * layouts. DescribeVertexFormat walks the format bits in the fixed order of the parts with one
 * running offset, and sets valid only after the last. ConvertVertex then matches two layouts part
 * by part.
 */
#include "d3dx8/VertexFormat.h"

#include "d3d8/D3D8Types.h"

#include <algorithm>
#include <cstring>

namespace d3dx8 {

VertexLayout DescribeVertexFormat(DWORD fvf)
{
    VertexLayout layout;
    switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ: layout.positionSize = 12; break;
    case D3DFVF_XYZRHW: layout.positionSize = 16; break;
    case D3DFVF_XYZB1: layout.positionSize = 16; break;
    case D3DFVF_XYZB2: layout.positionSize = 20; break;
    case D3DFVF_XYZB3: layout.positionSize = 24; break;
    case D3DFVF_XYZB4: layout.positionSize = 28; break;
    case D3DFVF_XYZB5: layout.positionSize = 32; break;
    default: return layout;  // no position, or a bit pattern that names none
    }
    UINT offset = layout.positionSize;
    if (fvf & D3DFVF_NORMAL) {
        layout.normal = static_cast<int>(offset);
        offset += 12;
    }
    if (fvf & D3DFVF_PSIZE) {
        layout.pointSize = static_cast<int>(offset);
        offset += 4;
    }
    if (fvf & D3DFVF_DIFFUSE) {
        layout.diffuse = static_cast<int>(offset);
        offset += 4;
    }
    if (fvf & D3DFVF_SPECULAR) {
        layout.specular = static_cast<int>(offset);
        offset += 4;
    }
    layout.texCount = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    // The format can state up to 15 sets but the arrays hold 8, so a larger count leaves the
    // layout invalid.
    if (layout.texCount > 8)
        return layout;
    for (UINT set = 0; set < layout.texCount; ++set) {
        static constexpr UINT kComponents[4] = {2, 3, 4, 1};
        // Each set has two bits from bit 16 up: for set 1, the value 1 in bits 18 and 19 means
        // three floats, 12 bytes.
        layout.texComponents[set] = kComponents[(fvf >> (16 + set * 2)) & 3];
        layout.texOffset[set] = static_cast<int>(offset);
        offset += layout.texComponents[set] * 4;
    }
    layout.size = offset;
    layout.valid = true;
    return layout;
}

void ConvertVertex(const VertexLayout& from, const BYTE* source, const VertexLayout& to, BYTE* target)
{
    std::memset(target, 0, to.size);
    // From XYZRHW to XYZ this copies 12 bytes and drops the fourth float; the other way round that
    // float stays zero.
    std::memcpy(target, source, std::min(from.positionSize, to.positionSize));
    auto copy = [&](int fromOffset, int toOffset, size_t bytes) {
        if (fromOffset >= 0 && toOffset >= 0)
            std::memcpy(target + toOffset, source + fromOffset, bytes);
    };
    copy(from.normal, to.normal, 12);
    copy(from.pointSize, to.pointSize, 4);
    copy(from.diffuse, to.diffuse, 4);
    copy(from.specular, to.specular, 4);
    for (UINT set = 0; set < std::min(from.texCount, to.texCount); ++set)
        copy(from.texOffset[set], to.texOffset[set], 4 * std::min(from.texComponents[set], to.texComponents[set]));
}

}  // namespace d3dx8
