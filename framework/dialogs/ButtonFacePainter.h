// The painter of framework buttons, check boxes and spin controls: the control draws itself as
// usual, with its background in the window colour, and everything left in that colour shows the
// parent's background instead (so controls over image backgrounds show no grey rectangles).
#pragma once

#include "win32/kernel/Types.h"

class CWnd;

// Paints the control into the DC at (0, 0). windowBrush is the control's brush of COLOR_WINDOW,
// which its reflected WM_CTLCOLOR also answers. 0, or E_FAIL when no graphics could be made.
HRESULT PaintButtonFace(CWnd* control, HDC target, HBRUSH windowBrush);
