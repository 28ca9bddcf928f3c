// Icons and cursors from a module's resources.
#pragma once

#include "win32/user/Messages.h"

constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT IMAGE_ICON = 1;
constexpr UINT IMAGE_CURSOR = 2;
constexpr UINT LR_DEFAULTCOLOR = 0x0000;
constexpr UINT LR_MONOCHROME = 0x0001;
constexpr UINT LR_COLOR = 0x0002;
constexpr UINT LR_LOADFROMFILE = 0x0010;
constexpr UINT LR_LOADTRANSPARENT = 0x0020;
constexpr UINT LR_DEFAULTSIZE = 0x0040;
constexpr UINT LR_SHARED = 0x8000;

// IMAGE_ICON and IMAGE_CURSOR from the module's icon and cursor groups (null: the system's
// pictures, OIC_/OCR_ or IDI_/IDC_ values). The picture nearest to the size is taken (with
// LR_DEFAULTSIZE or a size of 0 the system's icon or cursor size) and scaled when its size
// differs; with a size of 0 and no LR_DEFAULTSIZE the picture keeps its own size. LR_SHARED
// answers the same handle for the same resource every time. Bitmaps and files are not loaded
// here (null with ERROR_NOT_SUPPORTED).
HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int width, int height, UINT flags);
#define LoadImage LoadImageA
// An icon or cursor from one picture resource (a cursor's data starts with its hot spot).
HICON CreateIconFromResourceEx(PBYTE data, DWORD size, BOOL icon, DWORD version, int width, int height, UINT flags);
// The RT_ICON/RT_CURSOR id of the group entry that fits the size best, 0 for a damaged group.
int LookupIconIdFromDirectoryEx(PBYTE data, BOOL icon, int width, int height, UINT flags);
