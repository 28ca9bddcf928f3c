/*
 * Keeps a table from window handles to control objects and supplies the behaviour and drawing that
 * controls share. A window procedure looks its object up with Find and passes the message to
 * dispatch, which calls the virtual handle; a derived control treats its own messages there and
 * leaves the rest to the base version. Painting requests end in the virtual paint with the
 * control's font already selected. Events travel the other way, through notify to the parent,
 * whose handler may destroy the window while the control is still running. The nesting count kept
 * by dispatch lets the object outlive such a call.
 */
#include "comctl/ControlWindow.h"

#include "win32/gdi/Gdi.h"
#include "win32/kernel/CodePage.h"
#include "win32/user/User.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

namespace korvelin::comctl {

namespace {

struct ControlTable {
    std::mutex lock;
    std::unordered_map<HWND, ControlWindow*> controls;
};

ControlTable& table()
{
    // The table is never deleted, so it stays usable for windows that go away while static objects
    // are being destroyed.
    static ControlTable* t = new ControlTable;
    return *t;
}

}  // namespace

ControlWindow* ControlWindow::Find(HWND hwnd)
{
    ControlTable& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.controls.find(hwnd);
    // The lock covers the map only, not the control it points to. ControlProc decides when that
    // object is freed, and it detaches the entry first.
    return it == t.controls.end() ? nullptr : it->second;
}

void ControlWindow::Attach(HWND hwnd, ControlWindow* control)
{
    ControlTable& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    // A second Attach for the same handle replaces the pointer and does not delete the earlier
    // control.
    t.controls[hwnd] = control;
}

void ControlWindow::Detach(HWND hwnd)
{
    ControlTable& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    t.controls.erase(hwnd);
}

ControlWindow::ControlWindow(HWND hwnd) : hwnd_(hwnd) {}

ControlWindow::~ControlWindow() = default;

// Read from the window at each call, so a style changed with SetWindowLong takes effect without
// the control being told.
DWORD ControlWindow::style() const { return static_cast<DWORD>(GetWindowLongA(hwnd_, GWL_STYLE)); }

DWORD ControlWindow::exStyle() const { return static_cast<DWORD>(GetWindowLongA(hwnd_, GWL_EXSTYLE)); }

int ControlWindow::controlId() const { return GetDlgCtrlID(hwnd_); }

HFONT ControlWindow::font() const { return font_ ? font_ : user::DefaultUiFont(); }

RECT ControlWindow::clientRect() const
{
    RECT r{0, 0, 0, 0};
    GetClientRect(hwnd_, &r);
    return r;
}

// The header is normally the first member of a larger record, so the parent can cast lParam back
// to that record. SendMessageA returns only after the parent has handled it, so the record may
// live on the caller's stack. The parent may destroy this window meanwhile; callers that go on to
// use the window must check alive() first.
LRESULT ControlWindow::notify(UINT code, NMHDR* hdr) const
{
    hdr->hwndFrom = hwnd_;
    hdr->idFrom = static_cast<UINT_PTR>(controlId());
    hdr->code = code;
    HWND parent = GetParent(hwnd_);
    // Without a parent the answer is 0, which callers such as Header::setItem take as consent.
    if (!parent) return 0;
    return SendMessageA(parent, WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr));
}

LRESULT ControlWindow::notify(UINT code) const
{
    NMHDR hdr{};
    return notify(code, &hdr);
}

void ControlWindow::invalidate(const RECT* rect) const
{
    // No background erase is requested, since WM_ERASEBKGND does nothing here and paint() redraws
    // everything.
    if (!destroyed_) InvalidateRect(hwnd_, rect, FALSE);
}

LRESULT ControlWindow::dispatch(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Messages nest: if a parent destroys the window from inside a notification, WM_NCDESTROY
    // arrives at depth 2 and leaves depth 1, so releasable() is still false. Only when the outer
    // message returns and the depth reaches 0 does ControlProc delete the object. Without the
    // count, the outer handler would return into freed memory.
    ++depth_;
    LRESULT r = handle(msg, wParam, lParam);
    --depth_;
    if (msg == WM_NCDESTROY) destroyed_ = true;
    return r;
}

LRESULT ControlWindow::handle(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_SETFONT:
        font_ = reinterpret_cast<HFONT>(wParam);
        fontChanged();
        if (LOWORD(lParam)) invalidate();
        return 0;
    // Answers the font as it was set, so null while font() is falling back to the default.
    case WM_GETFONT: return reinterpret_cast<LRESULT>(font_);
    // Every control answers in ANSI and takes any version.
    case CCM_SETVERSION: {
        int old = version_;
        version_ = static_cast<int>(wParam);
        return old;
    }
    case CCM_GETVERSION: return version_;
    case CCM_SETUNICODEFORMAT:
    case CCM_GETUNICODEFORMAT: return FALSE;
    case WM_PAINT: {
        PAINTSTRUCT ps{};
        HDC dc = BeginPaint(hwnd_, &ps);
        if (dc) {
            HGDIOBJ old = SelectObject(dc, font());
            paint(dc, clientRect());
            // The old font goes back before EndPaint, because the DC must not be released with the
            // control's font still selected.
            SelectObject(dc, old);
        }
        EndPaint(hwnd_, &ps);
        return 0;
    }
    case WM_PRINTCLIENT: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        if ((lParam & PRF_CHECKVISIBLE) && !IsWindowVisible(hwnd_)) return 0;
        // This DC belongs to the sender, so its whole state is saved and whatever paint() changes
        // is undone afterwards.
        int saved = SaveDC(dc);
        SelectObject(dc, font());
        paint(dc, clientRect());
        RestoreDC(dc, saved);
        return 0;
    }
    case WM_ERASEBKGND: return 1;  // paint() covers the whole client area
    default: return DefWindowProcA(hwnd_, msg, wParam, lParam);
    }
}

void ControlWindow::paint(HDC, const RECT&) {}

bool RegisterControlClass(const char* name, WNDPROC proc, UINT classStyle, LPCSTR cursor)
{
    WNDCLASSA existing{};
    // A class that already exists counts as success. InitCommonControlsEx relies on this, as
    // several of its flags register the tooltip class.
    if (GetClassInfoA(nullptr, name, &existing)) return true;
    WNDCLASSA wc{};
    wc.style = classStyle | CS_GLOBALCLASS;
    wc.lpfnWndProc = proc;
    wc.hCursor = LoadCursorA(nullptr, cursor);
    wc.lpszClassName = name;
    return RegisterClassA(&wc) != 0;
}

void FillSolid(HDC dc, const RECT& rect, COLORREF colour)
{
    HBRUSH b = CreateSolidBrush(colour);
    FillRect(dc, &rect, b);
    DeleteObject(b);
}

void FrameSolid(HDC dc, const RECT& rect, COLORREF colour)
{
    HBRUSH b = CreateSolidBrush(colour);
    FrameRect(dc, &rect, b);
    DeleteObject(b);
}

// The rectangle is passed by value, so changes DrawTextA makes to it do not reach the caller. Text
// colour and background mode are put back for the next drawing call.
void DrawLabel(HDC dc, const std::string& text, RECT rect, UINT format, COLORREF colour)
{
    if (text.empty()) return;
    int oldMode = SetBkMode(dc, TRANSPARENT);
    COLORREF oldColour = SetTextColor(dc, colour);
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &rect, format);
    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
}

std::string FitLabelLines(HDC dc, const std::string& text, int width, int height, UINT format)
{
    auto fits = [&](const std::string& s) {
        RECT r{0, 0, std::max(1, width), 0};
        // DT_CALCRECT draws nothing and extends the bottom to the height needed, which equals
        // r.bottom as the top is 0. The ellipsis flag is removed so that the full text is
        // measured, not a shortened one.
        DrawTextA(dc, s.c_str(), static_cast<int>(s.size()), &r, (format & ~DT_END_ELLIPSIS) | DT_CALCRECT);
        return r.bottom <= height;
    };
    if (text.empty() || fits(text)) return text;
    // The longest beginning that fits with the ellipsis (the fit shrinks with the length).
    size_t low = 0, high = text.size();
    // Lengths above `high` are known not to fit, and `low` fits or is 0. With 10 characters of
    // which 6 fit, mid runs 5, 8, 6, 7 and the search ends at 6. Rounding mid up is essential:
    // with low 6 and high 7, rounding down would give 6 again and never end.
    while (low < high) {
        const size_t mid = (low + high + 1) / 2;
        if (fits(text.substr(0, mid) + "...")) low = mid;
        else high = mid - 1;
    }
    std::string cut = text.substr(0, low);
    while (!cut.empty() && cut.back() == ' ') cut.pop_back();
    // If not even one character fits, the result is the bare "...", whether or not that fits
    // itself.
    return cut + "...";
}

SIZE MeasureLabel(HDC dc, const std::string& text)
{
    SIZE s{0, 0};
    if (!text.empty()) {
        GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &s);
    } else {
        // Empty text still gets the height of a line in the current font, with width 0, so layouts
        // do not collapse.
        TEXTMETRICA tm{};
        GetTextMetricsA(dc, &tm);
        s.cy = tm.tmHeight;
    }
    return s;
}

void DrawArrow(HDC dc, const RECT& rect, char direction, COLORREF colour)
{
    int w = rect.right - rect.left, h = rect.bottom - rect.top;
    // In an 18 by 18 rectangle at the origin, size is 6 and the centre is (9, 9), so 'u' gives the
    // points (3, 12), (15, 12) and (9, 5).
    int size = std::max(2, std::min(w, h) / 3);
    int cx = rect.left + w / 2, cy = rect.top + h / 2;
    POINT p[3];
    switch (direction) {
    case 'u': p[0] = {cx - size, cy + size / 2}; p[1] = {cx + size, cy + size / 2}; p[2] = {cx, cy - size / 2 - 1}; break;
    case 'd': p[0] = {cx - size, cy - size / 2}; p[1] = {cx + size, cy - size / 2}; p[2] = {cx, cy + size / 2 + 1}; break;
    case 'l': p[0] = {cx + size / 2, cy - size}; p[1] = {cx + size / 2, cy + size}; p[2] = {cx - size / 2 - 1, cy}; break;
    default: p[0] = {cx - size / 2, cy - size}; p[1] = {cx - size / 2, cy + size}; p[2] = {cx + size / 2 + 1, cy}; break;
    }
    HBRUSH b = CreateSolidBrush(colour);
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ ob = SelectObject(dc, b), op = SelectObject(dc, pen);
    Polygon(dc, p, 3);
    // Both objects must be out of the DC before they are deleted.
    SelectObject(dc, ob);
    SelectObject(dc, op);
    DeleteObject(b);
    DeleteObject(pen);
}

void DrawCheckBox(HDC dc, const RECT& rect, bool checked)
{
    int size = std::min(rect.right - rect.left, rect.bottom - rect.top) - 2;
    // The square never gets smaller than 7 pixels, even if it then sticks out of a tiny rectangle.
    size = std::max(size, 7);
    RECT box{rect.left + (rect.right - rect.left - size) / 2, rect.top + (rect.bottom - rect.top - size) / 2, 0, 0};
    box.right = box.left + size;
    box.bottom = box.top + size;
    FillSolid(dc, box, checked ? GetSysColor(COLOR_HIGHLIGHT) : GetSysColor(COLOR_WINDOW));
    FrameSolid(dc, box, checked ? GetSysColor(COLOR_HIGHLIGHT) : GetSysColor(COLOR_BTNSHADOW));
    if (!checked) return;
    HPEN pen = CreatePen(PS_SOLID, std::max(1, size / 7), GetSysColor(COLOR_HIGHLIGHTTEXT));
    HGDIOBJ op = SelectObject(dc, pen);
    // The tick scales with the box: for a 16 by 16 rectangle at the origin the box starts at (1,
    // 1) with size 14, and the tick runs (3, 8), (6, 10), (12, 4).
    POINT tick[3] = {{box.left + size / 5, box.top + size / 2},
                     {box.left + size * 2 / 5, box.top + size * 7 / 10},
                     {box.left + size * 4 / 5, box.top + size / 4}};
    Polyline(dc, tick, 3);
    SelectObject(dc, op);
    DeleteObject(pen);
}

COLORREF MixColours(COLORREF a, COLORREF b, int weight)
{
    // Weight 0 gives x and 256 gives y exactly. For x 200, y 100 and weight 64 the result is (200
    // * 192 + 100 * 64) / 256 = 175.
    auto mix = [weight](int x, int y) { return static_cast<BYTE>((x * (256 - weight) + y * weight) / 256); };
    return RGB(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)), mix(GetBValue(a), GetBValue(b)));
}

void CopyText(const std::string& text, LPSTR buffer, int size)
{
    if (!buffer || size <= 0) return;
    // One character is kept for the terminator: "Column" into a buffer of 4 becomes "Col".
    size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

int CompareTextNoCase(const std::string& a, const std::string& b) { return _stricmp(a.c_str(), b.c_str()); }

}  // namespace korvelin::comctl
