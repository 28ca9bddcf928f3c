// Byte layout of a flexible vertex format.
#pragma once

#include "win32/kernel/Types.h"

namespace d3dx8 {

struct VertexLayout {
    bool valid = false;
    UINT size = 0;          // bytes per vertex
    UINT positionSize = 0;  // bytes of the position group (x, y, z first)
    int normal = -1;        // byte offsets, -1 when absent
    int pointSize = -1;
    int diffuse = -1;
    int specular = -1;
    UINT texCount = 0;
    int texOffset[8] = {};
    UINT texComponents[8] = {};
};

VertexLayout DescribeVertexFormat(DWORD fvf);

// Copies one vertex between two layouts: the parts both have are copied (texture sets component by
// component as far as both reach), everything else of the target is zero.
void ConvertVertex(const VertexLayout& from, const BYTE* source, const VertexLayout& to, BYTE* target);

}  // namespace d3dx8
