// Gdiplus::Color: a 32-bit ARGB value (alpha in the top byte, blue in the lowest).
#pragma once

#include "gdiplus/GdiplusTypes.h"

namespace Gdiplus {

typedef DWORD ARGB;

class Color {
public:
    enum : ARGB {
        Black = 0xFF000000,
        White = 0xFFFFFFFF,
        // Alpha is zero but the colour channels are white, so it differs from the value 0.
        Transparent = 0x00FFFFFF,
        Red = 0xFFFF0000,
        Lime = 0xFF00FF00,
        Blue = 0xFF0000FF,
        Yellow = 0xFFFFFF00,
        Gray = 0xFF808080,
        DarkGray = 0xFFA9A9A9,
        LightGray = 0xFFD3D3D3,
    };
    enum { AlphaShift = 24, RedShift = 16, GreenShift = 8, BlueShift = 0 };
    enum : ARGB { AlphaMask = 0xFF000000, RedMask = 0x00FF0000, GreenMask = 0x0000FF00, BlueMask = 0x000000FF };

    // Opaque black.
    Color() : Argb(Black) {}
    Color(BYTE r, BYTE g, BYTE b) : Argb(MakeARGB(255, r, g, b)) {}
    Color(BYTE a, BYTE r, BYTE g, BYTE b) : Argb(MakeARGB(a, r, g, b)) {}
    // Not explicit, so a plain ARGB value or an enumerator such as Color::Red converts to a Color.
    // The top byte counts: 0x00FF0000 is fully transparent red.
    Color(ARGB argb) : Argb(argb) {}

    BYTE GetAlpha() const { return static_cast<BYTE>(Argb >> AlphaShift); }
    BYTE GetA() const { return GetAlpha(); }
    // The cast drops the bits above the channel: 0x80FF4020 >> 16 is 0x80FF, which leaves 0xFF.
    BYTE GetRed() const { return static_cast<BYTE>(Argb >> RedShift); }
    BYTE GetR() const { return GetRed(); }
    BYTE GetGreen() const { return static_cast<BYTE>(Argb >> GreenShift); }
    BYTE GetG() const { return GetGreen(); }
    BYTE GetBlue() const { return static_cast<BYTE>(Argb >> BlueShift); }
    BYTE GetB() const { return GetBlue(); }
    ARGB GetValue() const { return Argb; }
    void SetValue(ARGB argb) { Argb = argb; }
    // From 0x00BBGGRR, opaque.
    void SetFromCOLORREF(COLORREF rgb) { Argb = MakeARGB(255, GetRValue(rgb), GetGValue(rgb), GetBValue(rgb)); }
    // Swaps red and blue and loses the alpha: 0x80112233 becomes 0x00332211, and SetFromCOLORREF
    // would bring it back opaque.
    COLORREF ToCOLORREF() const { return RGB(GetRed(), GetGreen(), GetBlue()); }

    static ARGB MakeARGB(BYTE a, BYTE r, BYTE g, BYTE b)
    {
        // Widening to ARGB comes before the shift, since a BYTE promotes to int and an alpha of
        // 128 or more would reach its sign bit.
        return (static_cast<ARGB>(a) << AlphaShift) | (static_cast<ARGB>(r) << RedShift) |
               (static_cast<ARGB>(g) << GreenShift) | (static_cast<ARGB>(b) << BlueShift);
    }

protected:
    ARGB Argb;
};

}  // namespace Gdiplus
