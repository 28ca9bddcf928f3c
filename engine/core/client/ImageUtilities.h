// Small helpers around GDI+ for image viewers, file dialogs and drawn controls: wide copies of
// ANSI text, colour conversions, fitting a rectangle to an aspect ratio, the GDI+ pixel format of
// a Direct3D surface format, a checkerboard fill and a scoped window-offset transform.
#pragma once

#include "d3d8/D3D8Types.h"
#include "gdiplus/Color.h"
#include "gdiplus/GdiplusTypes.h"
#include "gdiplus/PixelFormats.h"
#include "win32/kernel/Types.h"

#include <cstdint>

namespace Gdiplus {

class Graphics;
class Image;
class Matrix;

// A wide copy of an ANSI (code page 1252) string, owned by its holder.
struct WideText {
    WideText() = default;
    WideText(const WideText&) = delete;
    WideText& operator=(const WideText&) = delete;
    ~WideText() { Free(); }

    // Replaces the held text. An empty or unconvertible string leaves length 0 and a null text.
    void FromAnsi(const char* ansi);
    void Free();

    int32_t length = 0;      // characters, without the terminator
    WCHAR* text = nullptr;   // terminated, or null when empty
};

// 0x00BBGGRR to 0x00RRGGBB.
DWORD ColorRefToRgb(COLORREF color);
// 0x00BBGGRR to opaque 0xFFRRGGBB; the top byte of the input is ignored.
ARGB ColorRefToArgb(COLORREF color);
// The system colour, opaque.
ARGB SysColorToArgb(int index);
// Each of red, green and blue becomes c / 4 + 0xC0; alpha stays.
ARGB LightenArgb(ARGB color);

// Shrinks the rectangle along one axis to the aspect ratio, centred on the old one when asked.
// False, and the rectangle unchanged, for an aspect with a zero side.
bool FitRectToAspect(Rect& rect, INT aspectWidth, INT aspectHeight, bool centre);

// The pixel format of a bitmap that holds a surface of the format; 32-bit ARGB for the others.
PixelFormat D3DFormatToPixelFormat(D3DFORMAT format);

// Tiles the whole image with a checkerboard of cells of the given size from its top-left corner:
// the first colour (white when null) at the top-left cell and the second colour (grey when null)
// beside it.
void FillCheckerboard(Image* image, const Size& cell, const ARGB* first = nullptr, const ARGB* second = nullptr);

// For a graphics that paints the source window: prepends a translation by minus the source's
// client origin in the target's client coordinates, so that drawing given in the target's
// coordinates (a parent painting a child's background) lands in the right place.
void TranslateByWindowOffset(Graphics* graphics, HWND source, HWND target);

// TranslateByWindowOffset for one scope; the graphics' world transform is restored at the end.
// Must end before the graphics does.
class ScopedWindowTransform {
public:
    ScopedWindowTransform(Graphics* graphics, HWND source, HWND target);
    ScopedWindowTransform(const ScopedWindowTransform&) = delete;
    ScopedWindowTransform& operator=(const ScopedWindowTransform&) = delete;
    ~ScopedWindowTransform();

private:
    Graphics* m_graphics;
    Matrix* m_saved;
};

}  // namespace Gdiplus
