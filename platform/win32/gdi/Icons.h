// Icons and cursors: an ARGB picture with a hot spot.
#pragma once

#include "win32/kernel/Types.h"

#include <vector>

struct ICONINFO {
    BOOL fIcon;
    DWORD xHotspot;
    DWORD yHotspot;
    HBITMAP hbmMask;
    HBITMAP hbmColor;
};
typedef ICONINFO* PICONINFO;

constexpr UINT DI_MASK = 0x1;
constexpr UINT DI_IMAGE = 0x2;
constexpr UINT DI_NORMAL = 0x3;
constexpr UINT DI_COMPAT = 0x4;
constexpr UINT DI_DEFAULTSIZE = 0x8;

// The mask's set bits are transparent; a colour bitmap without a mask is opaque.
HICON CreateIconIndirect(PICONINFO info);
// Answers copies of the colour and mask bitmaps, which the caller deletes.
BOOL GetIconInfo(HICON icon, PICONINFO info);
BOOL DestroyIcon(HICON icon);
BOOL DestroyCursor(HICON cursor);
HICON CopyIcon(HICON icon);
BOOL DrawIcon(HDC dc, int x, int y, HICON icon);
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT step, HBRUSH flickerFree, UINT flags);

namespace korvelin::gdi {

// An icon from premultiplied-free ARGB pixels (0xAARRGGBB, top-down). `shared` icons (system
// icons and cursors) survive DestroyIcon. `systemId` names a system picture (IDC_/IDI_ value).
HICON CreateIconFromArgb(int width, int height, const uint32_t* argb, POINT hotSpot, bool isIcon, bool shared,
                         UINT systemId);
bool GetIconArgb(HICON icon, int& width, int& height, std::vector<uint32_t>& argb, POINT& hotSpot);
// The system picture an icon stands for, 0 for an ordinary one.
UINT IconSystemId(HICON icon);
bool IsIcon(HICON icon);

}  // namespace korvelin::gdi
