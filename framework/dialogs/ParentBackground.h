// Framework controls draw over the background of the dialog or container they sit in: before a
// control paints itself, its parent paints its own background under the control.
#pragma once

#include "win32/kernel/Types.h"

class CWnd;
namespace Gdiplus {
class Graphics;
}

// Paints the parent's background under the control into a graphics whose origin is the
// control's client origin: a dialog container through its background drawing, any other parent
// that answers "AF_WM_DRAW_CHILD_BACKGROUND" (0, 0) with non-zero through that message (with the
// world transform shifted so that the parent's client coordinates land on the control). False
// when the parent paints no background for its children.
bool PaintParentBackground(CWnd* control, Gdiplus::Graphics& graphics);
// Whether the control's parent paints backgrounds for its children.
bool ParentPaintsBackground(CWnd* control);
