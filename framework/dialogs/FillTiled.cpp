/*
 * Tiles through a texture brush; the edges become a size for GDI+, so left 10 and right 50 fill 40
 * pixels.
 */
#include "framework/dialogs/FillTiled.h"

#include "gdiplus/Gdiplus.h"

void FillTiled(Gdiplus::Graphics& graphics, Gdiplus::Bitmap* bitmap, INT left, INT top, INT right, INT bottom)
{
    if (!bitmap) return;
    Gdiplus::TextureBrush brush(bitmap, Gdiplus::WrapModeTile);
    graphics.FillRectangle(&brush, left, top, right - left, bottom - top);
}
