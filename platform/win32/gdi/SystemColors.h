// System colours. They live with GDI because FillRect accepts a colour index + 1 as a brush.
#pragma once

#include "win32/kernel/Types.h"

// Numbers the system colours and declares the calls that read, lend a brush for, or change them by
// that number. Passed as a brush, COLOR_SCROLLBAR becomes 0 + 1 = 1, which keeps it distinct from
// a null handle.
constexpr int COLOR_SCROLLBAR = 0;
constexpr int COLOR_BACKGROUND = 1;
constexpr int COLOR_DESKTOP = 1;
constexpr int COLOR_ACTIVECAPTION = 2;
constexpr int COLOR_INACTIVECAPTION = 3;
constexpr int COLOR_MENU = 4;
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWFRAME = 6;
constexpr int COLOR_MENUTEXT = 7;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_CAPTIONTEXT = 9;
constexpr int COLOR_ACTIVEBORDER = 10;
constexpr int COLOR_INACTIVEBORDER = 11;
constexpr int COLOR_APPWORKSPACE = 12;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;
// Shares slot 15 with COLOR_BTNFACE, so a change through either name shows under both.
constexpr int COLOR_3DFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_3DSHADOW = 16;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_INACTIVECAPTIONTEXT = 19;
constexpr int COLOR_BTNHIGHLIGHT = 20;
constexpr int COLOR_3DHIGHLIGHT = 20;
constexpr int COLOR_3DHILIGHT = 20;
constexpr int COLOR_3DDKSHADOW = 21;
constexpr int COLOR_3DLIGHT = 22;
constexpr int COLOR_INFOTEXT = 23;
constexpr int COLOR_INFOBK = 24;
// Index 25 has no name here, so the numbers are not a gapless range.
constexpr int COLOR_HOTLIGHT = 26;
constexpr int COLOR_GRADIENTACTIVECAPTION = 27;
constexpr int COLOR_GRADIENTINACTIVECAPTION = 28;
constexpr int COLOR_MENUHILIGHT = 29;
constexpr int COLOR_MENUBAR = 30;

// The colour is laid out as a COLORREF, 0x00BBGGRR, so pure red reads 0x000000FF.
DWORD GetSysColor(int index);
// A brush owned by the system; DeleteObject on it does nothing.
HBRUSH GetSysColorBrush(int index);
// The arrays run in parallel, values[i] being the new colour for indices[i], so both need at least
// `count` entries.
BOOL SetSysColors(int count, const int* indices, const COLORREF* values);
