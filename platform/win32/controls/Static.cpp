/*
 * Implements the window procedure of static controls, which show text, icons, filled or framed
 * rectangles and etched lines, or leave the drawing to the parent. StaticProc fetches the window's
 * state first and reads the style afresh for each message, so a changed style counts from the next
 * paint on. Messages that alter the look store the new value and then invalidate; the drawing is
 * done in paint, reached from WM_PAINT and WM_PRINTCLIENT. WM_CREATE and both icon-setting
 * messages go through setIcon, which may also resize the window.
 */
#include "win32/controls/Static.h"

#include "win32/controls/ControlSupport.h"
#include "win32/kernel/Modules.h"

namespace korvelin::controls {

namespace {

// Both handles are borrowed: nothing here destroys them, so they must stay valid while the control
// uses them.
struct StaticState {
    HFONT font = nullptr;
    HICON icon = nullptr;
};

// The type is a number, not a set of flags: SS_GRAYRECT (5) contains the bit of SS_CENTER (1), so
// compare the masked value for equality.
DWORD typeOf(DWORD style) { return style & SS_TYPEMASK; }

// Example: SS_CENTER | SS_CENTERIMAGE | SS_ENDELLIPSIS starts as centred text with word breaks,
// then loses the breaks and ends as one vertically centred line with an ellipsis.
UINT textFormat(DWORD style)
{
    UINT f = DT_EXPANDTABS;
    switch (typeOf(style)) {
    case SS_CENTER: f |= DT_CENTER | DT_WORDBREAK; break;
    case SS_RIGHT: f |= DT_RIGHT | DT_WORDBREAK; break;
    case SS_SIMPLE: f |= DT_SINGLELINE; break;
    case SS_LEFTNOWORDWRAP: break;
    default: f |= DT_LEFT | DT_WORDBREAK; break;
    }
    if (style & SS_NOPREFIX) f |= DT_NOPREFIX;
    // DT_VCENTER works only together with DT_SINGLELINE, so word breaking has to go.
    if (style & SS_CENTERIMAGE) f = (f & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
    // SS_WORDELLIPSIS is the other two bits combined, so the field is compared as a whole.
    switch (style & SS_ELLIPSISMASK) {
    case SS_ENDELLIPSIS: f |= DT_END_ELLIPSIS; break;
    case SS_PATHELLIPSIS: f |= DT_PATH_ELLIPSIS; break;
    case SS_WORDELLIPSIS: f |= DT_WORD_ELLIPSIS; break;
    default: break;
    }
    return f;
}

void paint(HWND hwnd, HDC dc, StaticState& s)
{
    DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
    RECT client;
    GetClientRect(hwnd, &client);
    DWORD type = typeOf(style);
    // The parent draws everything here, the sunken edge included, since this branch returns before
    // that step. ControlColors comes first so that the DC is set up before WM_DRAWITEM goes out.
    if (type == SS_OWNERDRAW) {
        ControlColors(hwnd, dc, WM_CTLCOLORSTATIC);
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_STATIC;
        dis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED;
        dis.hwndItem = hwnd;
        dis.hDC = dc;
        dis.rcItem = client;
        SendMessageA(GetParent(hwnd), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        return;
    }
    // Undoes the font and colours chosen below; for WM_PRINTCLIENT the DC belongs to the caller.
    int saved = SaveDC(dc);
    switch (type) {
    case SS_BLACKRECT:
    case SS_GRAYRECT:
    case SS_WHITERECT: {
        int colour = type == SS_BLACKRECT ? COLOR_WINDOWFRAME : type == SS_GRAYRECT ? COLOR_BTNSHADOW : COLOR_WINDOW;
        FillRect(dc, &client, GetSysColorBrush(colour));
        break;
    }
    case SS_BLACKFRAME:
    case SS_GRAYFRAME:
    case SS_WHITEFRAME: {
        int colour = type == SS_BLACKFRAME ? COLOR_WINDOWFRAME : type == SS_GRAYFRAME ? COLOR_BTNSHADOW : COLOR_WINDOW;
        FrameRect(dc, &client, GetSysColorBrush(colour));
        break;
    }
    case SS_ETCHEDHORZ:
    case SS_ETCHEDVERT:
    case SS_ETCHEDFRAME: {
        RECT r = client;
        UINT sides = type == SS_ETCHEDHORZ ? BF_TOP : type == SS_ETCHEDVERT ? BF_LEFT : BF_RECT;
        DrawEdge(dc, &r, EDGE_ETCHED, sides);
        break;
    }
    case SS_ICON: {
        HBRUSH brush = ControlColors(hwnd, dc, WM_CTLCOLORSTATIC);
        FillRect(dc, &client, brush);
        if (s.icon) {
            int w = 0, h = 0;
            std::vector<uint32_t> px;
            POINT hot;
            gdi::GetIconArgb(s.icon, w, h, px, hot);
            int x = 0, y = 0;
            // A 32-pixel icon in a client area 100 wide starts at x = 34; in one 16 wide it starts
            // at -8, which crops both sides evenly.
            if (style & SS_CENTERIMAGE) {
                x = (client.right - w) / 2;
                y = (client.bottom - h) / 2;
            }
            DrawIconEx(dc, x, y, s.icon, 0, 0, 0, nullptr, DI_NORMAL);
        }
        break;
    }
    default: {
        HBRUSH brush = ControlColors(hwnd, dc, WM_CTLCOLORSTATIC);
        FillRect(dc, &client, brush);
        SelectObject(dc, ControlFont(s.font));
        // Must follow ControlColors, or the parent's text colour would replace the grey.
        if (!IsWindowEnabled(hwnd)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
        std::string text = WindowText(hwnd);
        DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &client, textFormat(style));
        break;
    }
    }
    // Drawn last so that the fill of the type above does not cover the edge.
    if (style & SS_SUNKEN) {
        RECT r = client;
        DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
    }
    RestoreDC(dc, saved);
}

// Returns the previous icon without destroying it, so the caller decides what becomes of it. A
// null icon clears the picture and leaves the window's size alone.
HICON setIcon(HWND hwnd, StaticState& s, HICON icon)
{
    HICON old = s.icon;
    s.icon = icon;
    DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
    // An icon static takes its icon's size unless told to keep its own.
    if (icon && !(style & (SS_CENTERIMAGE | SS_REALSIZECONTROL))) {
        int w = 0, h = 0;
        std::vector<uint32_t> px;
        POINT hot;
        if (gdi::GetIconArgb(icon, w, h, px, hot))
            SetWindowPos(hwnd, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    InvalidateRect(hwnd, nullptr, TRUE);
    return old;
}

}  // namespace

LRESULT StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    StaticState* s = TrackState<StaticState>(hwnd, msg);
    if (!s) return DefWindowProcA(hwnd, msg, wParam, lParam);
    DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
    switch (msg) {
    case WM_CREATE: {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
        if (typeOf(style) == SS_ICON && cs && cs->lpszName && *cs->lpszName) {
            HICON icon = LoadIconA(cs->hInstance, cs->lpszName);
            // With a null instance LoadIcon looks among the system's predefined icons, so a name
            // not found there is tried again in the program's own module.
            if (!icon && !cs->hInstance) icon = LoadIconA(GetModuleHandleA(nullptr), cs->lpszName);
            if (icon) setIcon(hwnd, *s, icon);
        }
        return 0;
    }
    case WM_NCHITTEST: return (style & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case WM_GETDLGCODE: return DLGC_STATIC;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (dc) paint(hwnd, dc, *s);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_PRINTCLIENT: paint(hwnd, reinterpret_cast<HDC>(wParam), *s); return 0;
    // Claims the erase as done, because paint fills the background itself for the types that need
    // one.
    case WM_ERASEBKGND: return 1;
    case WM_SETTEXT: {
        // The text is stored before the repaint is requested, as paint reads it back from the
        // window.
        LRESULT r = DefWindowProcA(hwnd, msg, wParam, lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return r;
    }
    case WM_SETFONT:
        s->font = reinterpret_cast<HFONT>(wParam);
        if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_ENABLE:
        if (style & SS_NOTIFY) NotifyParent(hwnd, wParam ? STN_ENABLE : STN_DISABLE);
        // Text is drawn grey while disabled, so the change needs a repaint even without SS_NOTIFY.
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_LBUTTONDOWN:
        if (style & SS_NOTIFY) NotifyParent(hwnd, STN_CLICKED);
        return 0;
    case WM_LBUTTONDBLCLK:
        if (style & SS_NOTIFY) NotifyParent(hwnd, STN_DBLCLK);
        return 0;
    case STM_SETICON: return reinterpret_cast<LRESULT>(setIcon(hwnd, *s, reinterpret_cast<HICON>(wParam)));
    case STM_GETICON: return reinterpret_cast<LRESULT>(s->icon);
    case STM_SETIMAGE:
        // Other image kinds are refused and leave the current icon in place.
        if (wParam != IMAGE_ICON) return 0;
        return reinterpret_cast<LRESULT>(setIcon(hwnd, *s, reinterpret_cast<HICON>(lParam)));
    case STM_GETIMAGE: return wParam == IMAGE_ICON ? reinterpret_cast<LRESULT>(s->icon) : 0;
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

}  // namespace korvelin::controls
