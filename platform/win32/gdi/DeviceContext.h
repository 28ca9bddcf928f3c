// Device contexts: memory DCs over bitmaps and the DCs the window layer makes for windows
// (see SurfaceDC.h). Attribute and selection functions of every DC live here.
#pragma once

#include "win32/kernel/Types.h"

constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
constexpr int R2_BLACK = 1;
constexpr int R2_NOT = 6;
constexpr int R2_XORPEN = 7;
constexpr int R2_COPYPEN = 13;
constexpr int R2_WHITE = 16;
constexpr int BLACKONWHITE = 1;
constexpr int WHITEONBLACK = 2;
constexpr int COLORONCOLOR = 3;
constexpr int HALFTONE = 4;
constexpr int STRETCH_DELETESCANS = COLORONCOLOR;
// All 32 bits are set, so it differs from each colour that fits in 24 bits and can serve as the
// failure answer of the colour calls.
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
constexpr int MM_TEXT = 1;

// The argument is not looked at, so null works as well as any DC. The new DC needs a bitmap of
// useful size selected before drawing.
HDC CreateCompatibleDC(HDC dc);
// Information and display DCs: "DISPLAY" gives a DC over the screen's size that draws nowhere.
HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR output, const void* initData);
// Releases the selected and saved objects but does not delete them; they remain the caller's.
BOOL DeleteDC(HDC dc);
// Keep the returned object and select it back before deleting your own. For a region the answer is
// a complexity value instead.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
HGDIOBJ GetCurrentObject(HDC dc, UINT type);
int SaveDC(HDC dc);
// Takes a level from SaveDC, or a negative number counted back from the newest. A level that does
// not exist changes nothing and answers FALSE.
BOOL RestoreDC(HDC dc, int saved);

int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetBkColor(HDC dc);
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);
COLORREF SetDCBrushColor(HDC dc, COLORREF color);
COLORREF SetDCPenColor(HDC dc, COLORREF color);
int SetROP2(HDC dc, int mode);
int GetROP2(HDC dc);
int SetStretchBltMode(HDC dc, int mode);
int GetStretchBltMode(HDC dc);
int SetMapMode(HDC dc, int mode);
int GetMapMode(HDC dc);
// In this and the other origin and position setters, old may be null when the previous point is
// not wanted.
BOOL SetBrushOrgEx(HDC dc, int x, int y, LPPOINT old);
BOOL SetViewportOrgEx(HDC dc, int x, int y, LPPOINT old);
BOOL GetViewportOrgEx(HDC dc, LPPOINT org);
BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, LPPOINT old);
BOOL SetWindowOrgEx(HDC dc, int x, int y, LPPOINT old);
BOOL GetWindowOrgEx(HDC dc, LPPOINT org);
BOOL LPtoDP(HDC dc, LPPOINT points, int count);
BOOL DPtoLP(HDC dc, LPPOINT points, int count);
BOOL MoveToEx(HDC dc, int x, int y, LPPOINT old);
BOOL GetCurrentPositionEx(HDC dc, LPPOINT pos);
COLORREF GetPixel(HDC dc, int x, int y);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);
BOOL SetPixelV(HDC dc, int x, int y, COLORREF color);

// The constants from here on mix two kinds: indices to pass to GetDeviceCaps, and the DT_ and RC_
// values it answers with. The RC_ values are single bits, to be tested with & in the RASTERCAPS
// answer.
constexpr int HORZSIZE = 4;
constexpr int VERTSIZE = 6;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int NUMCOLORS = 24;
constexpr int TECHNOLOGY = 2;
constexpr int DT_RASDISPLAY = 1;
constexpr int RASTERCAPS = 38;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int SIZEPALETTE = 104;
constexpr int COLORRES = 108;
constexpr int VREFRESH = 116;
constexpr int DESKTOPVERTRES = 117;
constexpr int DESKTOPHORZRES = 118;
constexpr int SHADEBLENDCAPS = 120;
constexpr int RC_BITBLT = 1;
constexpr int RC_STRETCHBLT = 0x800;
constexpr int RC_DI_BITMAP = 0x80;
constexpr int RC_DIBTODEV = 0x200;
constexpr int RC_STRETCHDIB = 0x2000;
int GetDeviceCaps(HDC dc, int index);
