// The impostor atlas: an object photographed from 8 azimuths and 5 elevations into the cells of
// one texture, so that a far object can be drawn as a billboard of the cell that shows it from
// about the current direction (Object_::BuildImpostor builds it; Impostors.h draws it).
#pragma once

#include "d3dx8/D3DX8Math.h"
#include "win32/kernel/Types.h"

#include <cstdint>

constexpr UINT kImpostorColumns = 8;  // azimuth i x 45 degrees - 180 degrees
constexpr UINT kImpostorRows = 5;     // elevation from below (row 0) to above (row 4)
constexpr UINT kImpostorAtlasWidth = 512;
constexpr UINT kImpostorAtlasHeight = 256;
constexpr UINT kImpostorShotSize = 128;  // the off-screen picture of one cell

// The texels of cell (column, row) in an atlas of the given level-0 size: each cell is
// width / 8 by height / 5, rounded, its edges at the rounded multiples of those sizes.
RECT ImpostorCellRect(UINT column, UINT row, UINT width, UINT height);

// The cell that shows the model from direction d (model space, from the model towards the eye,
// normalised): column 0 to 8 and row 0 to 5, where 8 and 5 wrap around to 0 in the texture.
void ImpostorCell(const D3DXVECTOR3& d, int32_t* column, int32_t* row);
