// Bitmaps: device-compatible bitmaps, monochrome masks and DIB sections.
#pragma once

#include "win32/kernel/Types.h"

#include <vector>

typedef struct _cairo_surface cairo_surface_t;

constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_BITFIELDS = 3;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr UINT DIB_PAL_COLORS = 1;

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};
typedef BITMAP* LPBITMAP;
struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
typedef BITMAPINFOHEADER* LPBITMAPINFOHEADER;
struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};
typedef BITMAPINFO* LPBITMAPINFO;
struct DIBSECTION {
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;
    DWORD dsBitfields[3];
    HANDLE dshSection;
    DWORD dsOffset;
};

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// 1 (monochrome) or 32 bits per pixel; `bits` rows are WORD-aligned as on Windows.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
// 24 or 32 bits per pixel, BI_RGB; a negative height makes the rows top-down.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);
// Copies rows of a bitmap into a 24- or 32-bit BI_RGB buffer. With null bits only the header is
// filled in (size and format of the bitmap).
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, BITMAPINFO* info, UINT usage);
int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);
BOOL GdiFlush();

namespace korvelin::gdi {

// The pixels of a bitmap as a cairo image surface (RGB24). Between Acquire and Release the
// surface is current; Release with `modified` writes it back to the DIB bits the caller sees.
cairo_surface_t* AcquireBitmapSurface(HBITMAP bitmap);
void ReleaseBitmapSurface(HBITMAP bitmap, bool modified);
// Whole bitmap as 0x00RRGGBB pixels, top-down.
bool ReadBitmapPixels(HBITMAP bitmap, int& width, int& height, std::vector<uint32_t>& pixels);
bool GetBitmapSize(HBITMAP bitmap, int& width, int& height, int& bitsPerPixel);

}  // namespace korvelin::gdi
