// The "ScrollBar" class: a scroll bar as a control of its own (SB_CTL).
#pragma once

#include "win32/user/ScrollBars.h"

constexpr DWORD SBS_HORZ = 0x0;
constexpr DWORD SBS_VERT = 0x1;

namespace korvelin::controls {

// Answers the SBM_ messages (SetScrollInfo and the rest with SB_CTL send them) and sends
// WM_HSCROLL / WM_VSCROLL with its own handle in lParam to its parent, for the mouse as for
// the arrow, page and Home/End keys.
LRESULT ScrollBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace korvelin::controls
