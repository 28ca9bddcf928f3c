// Pens.
#pragma once

#include "win32/kernel/Types.h"

constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_DASHDOT = 3;
constexpr int PS_DASHDOTDOT = 4;
constexpr int PS_NULL = 5;
constexpr int PS_INSIDEFRAME = 6;
constexpr int PS_STYLE_MASK = 0xF;

// Drawing takes the width from lopnWidth.x, and CreatePen sets y to 0.
struct LOGPEN {
    UINT lopnStyle;
    POINT lopnWidth;
    COLORREF lopnColor;
};

HPEN CreatePen(int style, int width, COLORREF color);
HPEN CreatePenIndirect(const LOGPEN* pen);

namespace korvelin::gdi {

// False for a handle that is not a pen, with `info` left unchanged.
bool GetPenInfo(HPEN pen, LOGPEN& info);

}  // namespace korvelin::gdi
