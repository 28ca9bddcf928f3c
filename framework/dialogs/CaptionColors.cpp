// The process-wide caption text colours of dialog-container captions.
#include "framework/core/CAFWinApp.h"
#include "framework/core/FrameworkUtilities.h"
#include "framework/dialogs/CAFDlgExpandButton.h"
#include "win32/gdi/SystemColors.h"

namespace {

// A colour keeps its default when its resource does not parse; an option41 of -1 means the option
// has not been asked for yet.
struct CaptionColours {
    COLORREF colour[3] = {0x000000, 0xA4A4A4, 0x606060};
    bool loaded = false;
    int option41 = -1;
} g_colours;

void load()
{
    if (g_colours.loaded) return;
    g_colours = CaptionColours{};
    // Set before the parsing, so a failed colour is not tried again until ResetCaptionColors.
    g_colours.loaded = true;
    static const UINT ids[3] = {2194, 2197, 2209};
    for (int i = 0; i < 3; ++i) {
        COLORREF c;
        if (ParseColorResource(ids[i], c)) g_colours.colour[i] = c;
    }
}

bool option41()
{
    if (g_colours.option41 < 0) g_colours.option41 = AFIsOptionEnabled(41) ? 1 : 0;
    return g_colours.option41 == 1;
}

}  // namespace

bool IsOption41Enabled() { return option41(); }

COLORREF GetExpandedCaptionColor()
{
    // Loading comes first because a first load also clears the cached option.
    load();
    return option41() ? ::GetSysColor(COLOR_HIGHLIGHTTEXT) : g_colours.colour[0];
}

COLORREF GetCollapsedCaptionColor()
{
    load();
    return option41() ? ::GetSysColor(COLOR_CAPTIONTEXT) : g_colours.colour[1];
}

COLORREF GetLockedCaptionColor()
{
    load();
    return option41() ? ::GetSysColor(COLOR_GRAYTEXT) : g_colours.colour[2];
}

COLORREF DarkenColor(COLORREF colour)
{
    // Each channel keeps two thirds, rounded down, and the top byte stays: 0xA4 is 164, which
    // gives 109, so 0xA4A4A4 becomes 0x6D6D6D.
    const DWORD r = (colour & 0xFF) * 2 / 3, g = ((colour >> 8) & 0xFF) * 2 / 3, b = ((colour >> 16) & 0xFF) * 2 / 3;
    return (colour & 0xFF000000) | (b << 16) | (g << 8) | r;
}

void ResetCaptionColors() { g_colours = CaptionColours{}; }
