/*
 * Helpers through which a control draws and talks to its parent. ControlColors asks the parent for
 * a brush, NotifyParent sends it WM_COMMAND, and both do without a parent; the rest read the
 * window's text, measure a font and fill rectangles.
 */
#include "win32/controls/ControlSupport.h"

namespace korvelin::controls {

HFONT ControlFont(HFONT set) { return set ? set : user::DefaultUiFont(); }

HBRUSH ControlColors(HWND control, HDC dc, UINT msg)
{
    HWND parent = GetParent(control);
    HBRUSH brush = nullptr;
    if (parent) brush = reinterpret_cast<HBRUSH>(SendMessageA(parent, msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control)));
    if (!brush) brush = reinterpret_cast<HBRUSH>(DefWindowProcA(control, msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control)));
    return brush;
}

void NotifyParent(HWND control, WORD code)
{
    HWND parent = GetParent(control);
    if (!parent) return;
    SendMessageA(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(control)), code), reinterpret_cast<LPARAM>(control));
}

std::string WindowText(HWND hwnd)
{
    int n = GetWindowTextLengthA(hwnd);
    // One byte more than the text, since GetWindowTextA also writes the terminating zero; the
    // resize below drops it.
    std::string s(static_cast<size_t>(n) + 1, '\0');
    n = GetWindowTextA(hwnd, s.data(), n + 1);
    s.resize(static_cast<size_t>(std::max(n, 0)));
    return s;
}

int LineHeight(HFONT font)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    // A font has to be selected out before its DC is deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    return tm.tmHeight;
}

void FillColor(HDC dc, const RECT& r, COLORREF color)
{
    HBRUSH b = CreateSolidBrush(color);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

void FillFramed(HDC dc, const RECT& r, COLORREF fill, COLORREF frame)
{
    FillColor(dc, r, frame);
    RECT in = r;
    InflateRect(&in, -1, -1);
    // A rectangle up to 2 pixels wide or high is all frame.
    if (in.right > in.left && in.bottom > in.top) FillColor(dc, in, fill);
}

}  // namespace korvelin::controls
