// Brushes: solid, null and pattern brushes.
#pragma once

#include "win32/kernel/Types.h"

constexpr UINT BS_SOLID = 0;
constexpr UINT BS_NULL = 1;
constexpr UINT BS_HOLLOW = BS_NULL;
constexpr UINT BS_HATCHED = 2;
constexpr UINT BS_PATTERN = 3;

struct LOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    ULONG_PTR lbHatch;
};
typedef LOGBRUSH* LPLOGBRUSH;

HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreateBrushIndirect(const LOGBRUSH* brush);
// The bitmap is copied; the brush tiles it from the brush origin.
HBRUSH CreatePatternBrush(HBITMAP bitmap);

namespace korvelin::gdi {

struct BrushInfo {
    UINT style = BS_NULL;
    COLORREF color = 0;
    int patternWidth = 0, patternHeight = 0;
    const uint32_t* pattern = nullptr;  // xRGB rows of the pattern brush, top-down
};
// A brush handle, or a system colour index + 1 as FillRect accepts it. False for neither.
bool GetBrushInfo(HBRUSH brush, BrushInfo& info);
void SetSolidBrushColor(HBRUSH brush, COLORREF color);

}  // namespace korvelin::gdi
