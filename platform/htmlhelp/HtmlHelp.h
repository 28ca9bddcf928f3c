// HTML Help. There is no help viewer on this system: the help file commands answer null, as the
// function does on Windows when its viewer cannot be loaded, and callers carry on without help
// (the initialisation cookie they pass is left as it is, messages are not taken). Text popups
// (HH_DISPLAY_TEXT_POPUP) need no viewer and are shown.
#pragma once

#include "win32/kernel/Types.h"

constexpr UINT HH_DISPLAY_TOPIC = 0x0000;
constexpr UINT HH_DISPLAY_TOC = 0x0001;
constexpr UINT HH_DISPLAY_INDEX = 0x0002;
constexpr UINT HH_DISPLAY_SEARCH = 0x0003;
constexpr UINT HH_DISPLAY_TEXT_POPUP = 0x000E;
constexpr UINT HH_HELP_CONTEXT = 0x000F;
constexpr UINT HH_CLOSE_ALL = 0x0012;
constexpr UINT HH_INITIALIZE = 0x001C;
constexpr UINT HH_UNINITIALIZE = 0x001D;
constexpr UINT HH_PRETRANSLATEMESSAGE = 0x00FD;

// The record of HH_DISPLAY_TEXT_POPUP. The text is pszText, or string idString of hinst when
// pszText is null. pt is the top centre of the popup in screen coordinates ((-1, -1): under the
// mouse); colours of -1 and margins of -1 take the defaults.
struct HH_POPUP {
    int cbStruct;
    HINSTANCE hinst;
    UINT idString;
    LPCSTR pszText;
    POINT pt;
    COLORREF clrForeground;
    COLORREF clrBackground;
    RECT rcMargins;
    LPCSTR pszFont;
};

// HH_DISPLAY_TEXT_POPUP: the popup's window, which closes itself at the next click or key, when
// it loses the focus, or when another popup opens; null for an empty text. Every other command:
// null.
HWND HtmlHelpA(HWND hwndCaller, LPCSTR pszFile, UINT uCommand, DWORD_PTR dwData);
#define HtmlHelp HtmlHelpA
