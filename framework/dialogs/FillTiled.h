// Fills a rectangle with a bitmap repeated from the graphics' origin (a texture brush that tiles).
#pragma once

#include "gdiplus/GdiplusTypes.h"

namespace Gdiplus {
class Bitmap;
class Graphics;
}

// Nothing for a null bitmap.
void FillTiled(Gdiplus::Graphics& graphics, Gdiplus::Bitmap* bitmap, INT left, INT top, INT right, INT bottom);
