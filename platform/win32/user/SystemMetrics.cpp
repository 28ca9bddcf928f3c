/*
 * Answers what programs ask about screen sizes, window decorations and user settings. Nearly all
 * answers are fixed numbers for one classic look; those about screens are worked out from the
 * backend's monitor list, which is asked again at each call, so a changed monitor layout shows up
 * at once. Both entry points draw on the same helpers for the work area and the UI font, but each
 * holds its own literals: a scroll bar is 17 wide in both, and a change to one needs the same
 * change in the other.
 */
#include "win32/user/SystemMetrics.h"

#include "win32/user/Input.h"
#include "win32/user/UserState.h"

namespace korvelin::user {

LOGFONTA DefaultUiLogFont()
{
    LOGFONTA lf{};
    // 8 * 96 / 72 is 10.67, rounded to 11; the minus sign asks for character height instead of
    // cell height.
    lf.lfHeight = -11;  // 8 points at 96 dots per inch
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = DEFAULT_QUALITY;
    std::strcpy(lf.lfFaceName, "MS Shell Dlg");
    return lf;
}

HFONT DefaultUiFont()
{
    // Created at the first call and then shared by every caller, so nobody may delete the handle
    // they get here.
    static HFONT font = [] {
        LOGFONTA lf = DefaultUiLogFont();
        return CreateFontIndirectA(&lf);
    }();
    return font;
}

namespace {

// Takes the first monitor marked primary, else the first one listed, else a 1024 by 768 screen, so
// that callers always get a rectangle with a size. `work` chooses the work area instead of the
// full monitor.
RECT primaryMonitor(bool work)
{
    auto monitors = GetBackend()->Monitors();
    for (const MonitorDesc& m : monitors)
        if (m.primary) return work ? m.work : m.monitor;
    if (!monitors.empty()) return work ? monitors.front().work : monitors.front().monitor;
    return RECT{0, 0, 1024, 768};
}

// The smallest rectangle around all monitors. One spanning 0 to 1920 with another spanning -1280
// to 0 on its left gives left -1280 and right 1920, a width of 3200.
RECT virtualScreen()
{
    auto monitors = GetBackend()->Monitors();
    if (monitors.empty()) return RECT{0, 0, 1024, 768};
    // Starts from a real monitor, since starting from an empty rectangle would always pull the
    // point 0,0 into the result.
    RECT r = monitors.front().monitor;
    for (const MonitorDesc& m : monitors) {
        r.left = std::min(r.left, m.monitor.left);
        r.top = std::min(r.top, m.monitor.top);
        r.right = std::max(r.right, m.monitor.right);
        r.bottom = std::max(r.bottom, m.monitor.bottom);
    }
    return r;
}

}  // namespace

}  // namespace korvelin::user

using namespace korvelin::user;

// An index that is not handled answers 0, which is also a proper answer for some metrics, so a
// caller cannot tell the two apart.
int GetSystemMetrics(int index)
{
    switch (index) {
    case SM_CXSCREEN: {
        RECT r = primaryMonitor(false);
        return r.right - r.left;
    }
    case SM_CYSCREEN: {
        RECT r = primaryMonitor(false);
        return r.bottom - r.top;
    }
    case SM_CXFULLSCREEN:
    case SM_CXMAXIMIZED: {
        RECT r = primaryMonitor(true);
        return r.right - r.left;
    }
    case SM_CYFULLSCREEN:
    case SM_CYMAXIMIZED: {
        RECT r = primaryMonitor(true);
        // Only the full-screen height leaves room for a caption, the 19 of SM_CYCAPTION: a work
        // area 728 high gives 709 here and 728 for SM_CYMAXIMIZED.
        return r.bottom - r.top - (index == SM_CYFULLSCREEN ? 19 : 0);
    }
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB: return 17;
    case SM_CYCAPTION: return 19;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXFIXEDFRAME:
    case SM_CYFIXEDFRAME: return 3;
    case SM_CXSIZEFRAME:
    case SM_CYSIZEFRAME: return 4;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CYMENU: return 19;
    case SM_CXMENUSIZE:
    case SM_CYMENUSIZE:
    case SM_CXSIZE:
    case SM_CYSIZE: return 18;
    case SM_CYSMCAPTION: return 15;
    case SM_CXSMSIZE:
    case SM_CYSMSIZE: return 12;
    case SM_CXMIN: return 112;
    case SM_CYMIN: return 27;
    case SM_CXMINTRACK: return 112;
    case SM_CYMINTRACK: return 27;
    // The tracking limit follows the whole virtual screen, so a window can be sized across
    // monitors: 3200 wide gives 3212.
    case SM_CXMAXTRACK: {
        RECT r = virtualScreen();
        return r.right - r.left + 12;
    }
    case SM_CYMAXTRACK: {
        RECT r = virtualScreen();
        return r.bottom - r.top + 12;
    }
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
    case SM_CXDRAG:
    case SM_CYDRAG: return 4;
    case SM_CXICONSPACING:
    case SM_CYICONSPACING: return 75;
    case SM_CXMENUCHECK:
    case SM_CYMENUCHECK: return 13;
    case SM_CMOUSEBUTTONS: return 3;
    case SM_MOUSEWHEELPRESENT: return 1;
    case SM_SWAPBUTTON:
    case SM_MENUDROPALIGNMENT:
    case SM_REMOTESESSION: return 0;
    // Negative when a monitor lies to the left of the origin, so callers must not treat it as a
    // size or an error.
    case SM_XVIRTUALSCREEN: return virtualScreen().left;
    case SM_YVIRTUALSCREEN: return virtualScreen().top;
    case SM_CXVIRTUALSCREEN: {
        RECT r = virtualScreen();
        return r.right - r.left;
    }
    case SM_CYVIRTUALSCREEN: {
        RECT r = virtualScreen();
        return r.bottom - r.top;
    }
    // Counts only what the backend lists: 0 with no monitors, even though the size metrics then
    // answer 1024 by 768.
    case SM_CMONITORS: return static_cast<int>(GetBackend()->Monitors().size());
    case SM_SAMEDISPLAYFORMAT: return 1;
    default: return 0;
    }
}

// Handles queries only and ignores the last argument. Each case checks the pointer before it
// writes, and a call that answers FALSE leaves the caller's buffer untouched.
BOOL SystemParametersInfoA(UINT action, UINT param, PVOID value, UINT)
{
    switch (action) {
    case SPI_GETICONTITLELOGFONT:
        // A size of 0 is taken as not given; any other size must have room for the whole LOGFONTA.
        if (!value || (param && param < sizeof(LOGFONTA))) return FALSE;
        *static_cast<LOGFONTA*>(value) = DefaultUiLogFont();
        return TRUE;
    case SPI_GETNONCLIENTMETRICS: {
        auto* m = static_cast<NONCLIENTMETRICSA*>(value);
        // Callers built without the padded border pass the shorter size.
        size_t shortSize = offsetof(NONCLIENTMETRICSA, iPaddedBorderWidth);
        if (!m || (m->cbSize != sizeof(NONCLIENTMETRICSA) && m->cbSize != shortSize)) return FALSE;
        // Kept aside because the clearing below wipes cbSize too. Clearing just this many bytes
        // avoids writing past the end of the shorter structure, and leaves the padded border at 0
        // in the full one.
        UINT size = m->cbSize;
        std::memset(m, 0, size);
        m->cbSize = size;
        m->iBorderWidth = 1;
        m->iScrollWidth = m->iScrollHeight = 17;
        m->iCaptionWidth = m->iCaptionHeight = 18;
        m->lfCaptionFont = DefaultUiLogFont();
        // Only the main caption is bold; the other fonts stay the plain UI font.
        m->lfCaptionFont.lfWeight = FW_BOLD;
        m->iSmCaptionWidth = m->iSmCaptionHeight = 12;
        m->lfSmCaptionFont = DefaultUiLogFont();
        m->iMenuWidth = m->iMenuHeight = 18;
        m->lfMenuFont = DefaultUiLogFont();
        m->lfStatusFont = DefaultUiLogFont();
        m->lfMessageFont = DefaultUiLogFont();
        return TRUE;
    }
    case SPI_GETWORKAREA:
        if (!value) return FALSE;
        *static_cast<RECT*>(value) = primaryMonitor(true);
        return TRUE;
    case SPI_GETWHEELSCROLLLINES:
        if (!value) return FALSE;
        *static_cast<UINT*>(value) = 3;
        return TRUE;
    // These share one write: the keyboard speed answers 31, the delay and the border 1.
    case SPI_GETKEYBOARDDELAY:
    case SPI_GETKEYBOARDSPEED:
    case SPI_GETBORDER:
        if (!value) return FALSE;
        *static_cast<int*>(value) = action == SPI_GETKEYBOARDSPEED ? 31 : 1;
        return TRUE;
    case SPI_GETMENUSHOWDELAY:
        if (!value) return FALSE;
        *static_cast<DWORD*>(value) = 400;
        return TRUE;
    case SPI_GETBEEP:
    case SPI_GETDRAGFULLWINDOWS:
    case SPI_GETFONTSMOOTHING:
    case SPI_GETKEYBOARDCUES:
        if (!value) return FALSE;
        *static_cast<BOOL*>(value) = TRUE;
        return TRUE;
    // These effects are reported as off, unlike the group above, which is reported as on.
    case SPI_GETCURSORSHADOW:
    case SPI_GETMENUANIMATION:
    case SPI_GETCOMBOBOXANIMATION:
    case SPI_GETMENUFADE:
    case SPI_GETFLATMENU:
    case SPI_GETTOOLTIPANIMATION:
    case SPI_GETCLIENTAREAANIMATION:
        if (!value) return FALSE;
        *static_cast<BOOL*>(value) = FALSE;
        return TRUE;
    case SPI_GETFONTSMOOTHINGTYPE:
        if (!value) return FALSE;
        *static_cast<UINT*>(value) = 1;  // standard antialiasing
        return TRUE;
    default: return FALSE;
    }
}
