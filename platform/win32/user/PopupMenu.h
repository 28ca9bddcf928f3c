// TrackPopupMenu: a popup menu as a real window with its own modal loop.
#pragma once

#include "win32/user/Messages.h"

constexpr UINT TPM_LEFTBUTTON = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_CENTERALIGN = 0x0004;
constexpr UINT TPM_RIGHTALIGN = 0x0008;
constexpr UINT TPM_TOPALIGN = 0x0000;
constexpr UINT TPM_VCENTERALIGN = 0x0010;
constexpr UINT TPM_BOTTOMALIGN = 0x0020;
constexpr UINT TPM_NONOTIFY = 0x0080;
constexpr UINT TPM_RETURNCMD = 0x0100;
constexpr UINT TPM_RECURSE = 0x0001;

struct TPMPARAMS {
    UINT cbSize;
    RECT rcExclude;
};

// With TPM_RETURNCMD the chosen command is answered (0 when none); otherwise it is posted to
// the owner as WM_COMMAND and the answer is non-zero on success. TPM_NONOTIFY sends the owner
// no WM_INITMENUPOPUP, WM_MENUSELECT or other notification (owner-drawn items still ask their
// owner to measure and draw them).
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* ignored);
BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, TPMPARAMS* params);
BOOL EndMenu();

namespace korvelin::user {

LRESULT PopupMenuProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace korvelin::user
