// Pixel formats: the documented PixelFormat values and the row conversions between the formats
// that bitmaps are kept in.
#pragma once

#include "gdiplus/Color.h"

namespace Gdiplus {

typedef INT PixelFormat;

constexpr PixelFormat PixelFormatIndexed = 0x00010000;
constexpr PixelFormat PixelFormatGDI = 0x00020000;
constexpr PixelFormat PixelFormatAlpha = 0x00040000;
constexpr PixelFormat PixelFormatPAlpha = 0x00080000;
constexpr PixelFormat PixelFormatExtended = 0x00100000;
constexpr PixelFormat PixelFormatCanonical = 0x00200000;
constexpr PixelFormat PixelFormatUndefined = 0;
constexpr PixelFormat PixelFormatDontCare = 0;
constexpr PixelFormat PixelFormat1bppIndexed = 1 | (1 << 8) | PixelFormatIndexed | PixelFormatGDI;
constexpr PixelFormat PixelFormat4bppIndexed = 2 | (4 << 8) | PixelFormatIndexed | PixelFormatGDI;
constexpr PixelFormat PixelFormat8bppIndexed = 3 | (8 << 8) | PixelFormatIndexed | PixelFormatGDI;
constexpr PixelFormat PixelFormat16bppGrayScale = 4 | (16 << 8) | PixelFormatExtended;
constexpr PixelFormat PixelFormat16bppRGB555 = 5 | (16 << 8) | PixelFormatGDI;
constexpr PixelFormat PixelFormat16bppRGB565 = 6 | (16 << 8) | PixelFormatGDI;
constexpr PixelFormat PixelFormat16bppARGB1555 = 7 | (16 << 8) | PixelFormatAlpha | PixelFormatGDI;
constexpr PixelFormat PixelFormat24bppRGB = 8 | (24 << 8) | PixelFormatGDI;
constexpr PixelFormat PixelFormat32bppRGB = 9 | (32 << 8) | PixelFormatGDI;
constexpr PixelFormat PixelFormat32bppARGB = 10 | (32 << 8) | PixelFormatAlpha | PixelFormatGDI | PixelFormatCanonical;
constexpr PixelFormat PixelFormat32bppPARGB = 11 | (32 << 8) | PixelFormatAlpha | PixelFormatPAlpha | PixelFormatGDI;
constexpr PixelFormat PixelFormat48bppRGB = 12 | (48 << 8) | PixelFormatExtended;
constexpr PixelFormat PixelFormat64bppARGB = 13 | (64 << 8) | PixelFormatAlpha | PixelFormatCanonical | PixelFormatExtended;
constexpr PixelFormat PixelFormat64bppPARGB = 14 | (64 << 8) | PixelFormatAlpha | PixelFormatPAlpha | PixelFormatExtended;
constexpr PixelFormat PixelFormatMax = 15;

inline UINT GetPixelFormatSize(PixelFormat format) { return (format >> 8) & 0xFF; }
inline BOOL IsIndexedPixelFormat(PixelFormat format) { return (format & PixelFormatIndexed) != 0; }
inline BOOL IsAlphaPixelFormat(PixelFormat format) { return (format & PixelFormatAlpha) != 0; }
inline BOOL IsExtendedPixelFormat(PixelFormat format) { return (format & PixelFormatExtended) != 0; }
inline BOOL IsCanonicalPixelFormat(PixelFormat format) { return (format & PixelFormatCanonical) != 0; }

}  // namespace Gdiplus

// The documented names are macros on the original platform and so reachable unqualified.
using Gdiplus::PixelFormat;
using Gdiplus::PixelFormat16bppARGB1555;
using Gdiplus::PixelFormat16bppGrayScale;
using Gdiplus::PixelFormat16bppRGB555;
using Gdiplus::PixelFormat16bppRGB565;
using Gdiplus::PixelFormat1bppIndexed;
using Gdiplus::PixelFormat24bppRGB;
using Gdiplus::PixelFormat32bppARGB;
using Gdiplus::PixelFormat32bppPARGB;
using Gdiplus::PixelFormat32bppRGB;
using Gdiplus::PixelFormat48bppRGB;
using Gdiplus::PixelFormat4bppIndexed;
using Gdiplus::PixelFormat64bppARGB;
using Gdiplus::PixelFormat64bppPARGB;
using Gdiplus::PixelFormat8bppIndexed;
using Gdiplus::PixelFormatAlpha;
using Gdiplus::PixelFormatCanonical;
using Gdiplus::PixelFormatDontCare;
using Gdiplus::PixelFormatExtended;
using Gdiplus::PixelFormatGDI;
using Gdiplus::PixelFormatIndexed;
using Gdiplus::PixelFormatMax;
using Gdiplus::PixelFormatPAlpha;
using Gdiplus::PixelFormatUndefined;

namespace korvelin::gdiplus {

using Gdiplus::ARGB;

// The formats a bitmap can be made in, locked in and converted between: 16bppRGB555,
// 16bppRGB565, 16bppARGB1555, 24bppRGB, 32bppRGB, 32bppARGB and 32bppPARGB.
bool IsSupportedPixelFormat(PixelFormat format);
// Bytes per pixel of a supported format.
inline int BytesPerPixel(PixelFormat format) { return static_cast<int>(Gdiplus::GetPixelFormatSize(format) / 8); }
// Row stride rounded up to four bytes, as GDI+ lays out its own buffers; 0 on overflow.
int DefaultStride(int width, PixelFormat format);

// Rows of `count` pixels to and from straight (not premultiplied) 32-bit ARGB. Formats without
// alpha read as opaque and drop alpha on writing.
void ReadArgbRow(PixelFormat format, const BYTE* src, ARGB* dst, int count);
void WriteArgbRow(PixelFormat format, const ARGB* src, BYTE* dst, int count);
// Converts `count` pixels from one supported format to another; identical formats are copied.
void ConvertRow(PixelFormat from, const BYTE* src, PixelFormat to, BYTE* dst, int count);

inline ARGB Premultiply(ARGB c)
{
    unsigned a = c >> 24;
    if (a == 255)
        return c;
    if (a == 0)
        return 0;
    auto mul = [a](unsigned v) { return (v * a + 127) / 255; };
    return (a << 24) | (mul((c >> 16) & 0xFF) << 16) | (mul((c >> 8) & 0xFF) << 8) | mul(c & 0xFF);
}

inline ARGB Unpremultiply(ARGB c)
{
    unsigned a = c >> 24;
    if (a == 255 || a == 0)
        return a == 0 ? 0 : c;
    auto div = [a](unsigned v) {
        unsigned r = (v * 255 + a / 2) / a;
        return r > 255 ? 255u : r;
    };
    return (a << 24) | (div((c >> 16) & 0xFF) << 16) | (div((c >> 8) & 0xFF) << 8) | div(c & 0xFF);
}

}  // namespace korvelin::gdiplus
