/*
 * Converts text, colours and pixel formats for GDI+ and adds a few geometry and drawing helpers.
 * The colour functions build on each other, from the byte swap up to the opaque system colour.
 * ScopedWindowTransform wraps TranslateByWindowOffset, saving the world transform before it and
 * restoring it afterwards.
 */
#include "engine/core/client/ImageUtilities.h"

#include "gdiplus/Bitmap.h"
#include "gdiplus/Brushes.h"
#include "gdiplus/GdiplusFlat.h"
#include "gdiplus/Graphics.h"
#include "gdiplus/Matrix.h"
#include "win32/gdi/SystemColors.h"
#include "win32/kernel/CodePage.h"
#include "win32/user/Coordinates.h"

namespace Gdiplus {

void WideText::FromAnsi(const char* ansi)
{
    // Freed first, so that each early return below leaves the empty state and not the old text.
    Free();
    if (!ansi)
        return;
    // A length of -1 makes the count include the terminator: "ab" needs 3, and length becomes 2.
    const int needed = MultiByteToWideChar(CP_ACP, 0, ansi, -1, nullptr, 0);
    // The count includes the terminator: below 2 there is nothing to hold.
    if (needed < 2)
        return;
    text = new WCHAR[needed];
    if (MultiByteToWideChar(CP_ACP, 0, ansi, -1, text, needed) != needed) {
        Free();
        return;
    }
    length = needed - 1;
}

void WideText::Free()
{
    delete[] text;
    text = nullptr;
    length = 0;
}

DWORD ColorRefToRgb(COLORREF color)
{
    // Red and blue change places while green stays: 0x00112233 becomes 0x00332211.
    return ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
}

ARGB ColorRefToArgb(COLORREF color)
{
    return 0xFF000000u | ColorRefToRgb(color);
}

ARGB SysColorToArgb(int index)
{
    return ColorRefToArgb(GetSysColor(index));
}

ARGB LightenArgb(ARGB color)
{
    // The result runs from 0xC0 for 0 to 0xFF for 0xFF (0x3F + 0xC0), so a channel never carries
    // into its neighbour.
    auto lighten = [color](int shift) { return static_cast<ARGB>(((color >> shift) & 0xFF) / 4 + 0xC0) << shift; };
    return (color & 0xFF000000u) | lighten(16) | lighten(8) | lighten(0);
}

bool FitRectToAspect(Rect& rect, INT aspectWidth, INT aspectHeight, bool centre)
{
    if (aspectWidth == 0 || aspectHeight == 0)
        return false;
    // 64-bit products: large rectangles or aspects must not overflow. Each new side is smaller
    // than the old one, so it fits back into 32 bits.
    const int64_t aw = aspectWidth, ah = aspectHeight, w = rect.Width, h = rect.Height;
    // Compares the aspect with the rectangle's by cross-multiplying, which avoids fractions. For
    // 4:3 in 200 x 100, 400 < 600, so the width shrinks to 133 and centring moves X by 33. In 100
    // x 100 the height shrinks to 75 and Y moves by 12.
    if (aw * h < ah * w) {
        const INT newWidth = static_cast<INT>(aw * h / ah);
        if (centre)
            rect.X += static_cast<INT>((w - newWidth) / 2);
        rect.Width = newWidth;
    } else {
        const INT newHeight = static_cast<INT>(ah * w / aw);
        if (centre)
            rect.Y += static_cast<INT>((h - newHeight) / 2);
        rect.Height = newHeight;
    }
    return true;
}

PixelFormat D3DFormatToPixelFormat(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_R8G8B8:
        return PixelFormat24bppRGB;
    case D3DFMT_X8R8G8B8:
        return PixelFormat32bppRGB;
    case D3DFMT_R5G6B5:
        return PixelFormat16bppRGB565;
    case D3DFMT_X1R5G5B5:
        return PixelFormat16bppRGB555;
    case D3DFMT_A1R5G5B5:
        return PixelFormat16bppARGB1555;
    default:
        return PixelFormat32bppARGB;
    }
}

void FillCheckerboard(Image* image, const Size& cell, const ARGB* first, const ARGB* second)
{
    // A cell without area gives no tile to repeat.
    if (!image || cell.Width <= 0 || cell.Height <= 0)
        return;
    const Color firstColor(first ? *first : 0xFFFFFFFFu);
    const Color secondColor(second ? *second : 0xFF808080u);

    // Two cells each way is the smallest piece that repeats as a checkerboard.
    Bitmap tile(2 * cell.Width, 2 * cell.Height, PixelFormat32bppARGB);
    {
        // The inner scope ends this graphics before the brush below takes the tile, so its drawing
        // is finished by then.
        Graphics tileGraphics(&tile);
        tileGraphics.Clear(firstColor);
        SolidBrush brush(secondColor);
        tileGraphics.FillRectangle(&brush, 0, 0, cell.Width, cell.Height);
        tileGraphics.FillRectangle(&brush, cell.Width, cell.Height, cell.Width, cell.Height);
    }
    TextureBrush tiles(&tile, WrapModeTile);
    Graphics graphics(image);
    graphics.FillRectangle(&tiles, 0, 0, static_cast<INT>(image->GetWidth()), static_cast<INT>(image->GetHeight()));
}

void TranslateByWindowOffset(Graphics* graphics, HWND source, HWND target)
{
    POINT origin = {0, 0};
    // A source whose client origin lies at (10, 20) in the target gives a shift of (-10, -20), so
    // the target's point (10, 20) is drawn at the source's (0, 0).
    MapWindowPoints(source, target, &origin, 1);
    DllExports::GdipTranslateWorldTransform(graphics, static_cast<REAL>(-origin.x), static_cast<REAL>(-origin.y),
                                            MatrixOrderPrepend);
}

ScopedWindowTransform::ScopedWindowTransform(Graphics* graphics, HWND source, HWND target)
    : m_graphics(graphics), m_saved(new Matrix())
{
    // Must come before the translation, or the destructor would restore the shifted transform.
    m_graphics->GetTransform(m_saved);
    TranslateByWindowOffset(m_graphics, source, target);
}

ScopedWindowTransform::~ScopedWindowTransform()
{
    m_graphics->SetTransform(m_saved);
    delete m_saved;
}

}  // namespace Gdiplus
