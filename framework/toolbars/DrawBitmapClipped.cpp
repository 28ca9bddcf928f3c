/*
 * Draws the overlap of a bitmap and a target rectangle unscaled, directly when both match exactly
 * and otherwise through a temporary copy of the overlapping part.
 */
#include "framework/toolbars/DrawBitmapClipped.h"

#include "gdiplus/Bitmap.h"
#include "gdiplus/Graphics.h"

#include <algorithm>
#include <memory>

using namespace Gdiplus;

void DrawBitmapClipped(Graphics& graphics, INT x, INT y, INT width, INT height, Bitmap* bitmap, INT sourceX, INT sourceY)
{
    if (!bitmap) return;
    const INT bw = static_cast<INT>(bitmap->GetWidth()), bh = static_cast<INT>(bitmap->GetHeight());
    if (sourceX == 0 && sourceY == 0 && width == bw && height == bh) {
        graphics.DrawImage(bitmap, x, y, width, height);
        return;
    }
    // Where the visible part starts in the target and in the bitmap.
    const INT innerX = sourceX < 0 ? -sourceX : 0, innerY = sourceY < 0 ? -sourceY : 0;
    const INT fromX = std::max(sourceX, 0), fromY = std::max(sourceY, 0);
    // With width 100, sourceX -10 and a bitmap 50 wide, innerX is 10, fromX is 0 and w is min(90,
    // 50) = 50, drawn from x + 10.
    const INT w = std::min(width - innerX, bw - fromX), h = std::min(height - innerY, bh - fromY);
    if (w <= 0 || h <= 0) return;
    std::unique_ptr<Bitmap> part(bitmap->Clone(fromX, fromY, w, h, PixelFormat32bppARGB));
    if (!part || part->GetLastStatus() != Ok) return;
    graphics.DrawImage(part.get(), x + innerX, y + innerY, w, h);
}
