// Drawing a part of a bitmap into a target rectangle: toolbars, dialogs and the dialog container
// serve their children's background requests from their cached pictures this way.
#pragma once

#include "gdiplus/GdiplusTypes.h"

namespace Gdiplus {
class Bitmap;
class Graphics;
}  // namespace Gdiplus

// Draws into the target rectangle (x, y, width, height) the bitmap's part that starts at the
// source offset. A negative offset starts the drawing that far inside the target. Nothing for a
// null bitmap or when no part of the bitmap falls into the target.
void DrawBitmapClipped(Gdiplus::Graphics& graphics, INT x, INT y, INT width, INT height, Gdiplus::Bitmap* bitmap,
                       INT sourceX, INT sourceY);
