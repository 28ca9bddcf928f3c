// The framework's list and tree views draw over the background of the dialog or dialog container
// they sit in: the nearest ancestor that paints a background paints it under the view.
#pragma once

#include "win32/kernel/Types.h"

class CWnd;
namespace Gdiplus {
class Graphics;
}

// Paints under a rectangle of the view's client area (client coordinates) into a graphics whose
// origin is the view's client origin. Ancestors are tried from the parent upwards: a dialog
// container draws its background, a framework dialog its own. False when no ancestor paints.
bool PaintAncestorBackground(CWnd* view, Gdiplus::Graphics* graphics, const RECT& clientRect);
