/*
 * Shows a short text in a popup window that goes away at the next input; HtmlHelpA turns down
 * every other command. A single PopupState is shared by showTextPopup, which fills it, and
 * popupProc, which paints from it and closes the window. Its window handle marks the popup that is
 * open, so opening another closes the one before.
 */
#include "htmlhelp/HtmlHelp.h"

#include "win32/gdi/Gdi.h"
#include "win32/kernel/Resources.h"
#include "win32/user/User.h"

#include <algorithm>
#include <string>

namespace {

constexpr char kPopupClass[] = "hh_popup";
constexpr int kMaxTextWidth = 360;
constexpr int kDefaultMargin = 6;

struct PopupState {
    HWND window = nullptr;
    std::string text;
    COLORREF foreground = 0;
    COLORREF background = 0;
    RECT margins{};
};

PopupState& popup()
{
    static PopupState state;
    return state;
}

// Measuring and painting share these flags, so lines break alike in both. DT_NOPREFIX keeps an
// ampersand in the text as a plain character.
constexpr UINT kTextFormat = DT_LEFT | DT_TOP | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX;

void closePopup(HWND hwnd)
{
    PopupState& state = popup();
    // A handle that is not the current popup's is ignored, which makes repeated close requests
    // harmless.
    if (!hwnd || state.window != hwnd) return;
    state.window = nullptr;  // before DestroyWindow: losing the capture asks to close again
    ::DestroyWindow(hwnd);
}

LRESULT CALLBACK popupProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    PopupState& state = popup();
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(hwnd, &ps);
        RECT client;
        ::GetClientRect(hwnd, &client);
        HBRUSH back = ::CreateSolidBrush(state.background);
        ::FillRect(dc, &client, back);
        ::DeleteObject(back);
        HBRUSH frame = ::CreateSolidBrush(::GetSysColor(COLOR_WINDOWFRAME));
        ::FrameRect(dc, &client, frame);
        ::DeleteObject(frame);
        HGDIOBJ oldFont = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
        ::SetBkMode(dc, TRANSPARENT);
        ::SetTextColor(dc, state.foreground);
        RECT text{client.left + state.margins.left, client.top + state.margins.top, client.right - state.margins.right,
                  client.bottom - state.margins.bottom};
        ::DrawTextA(dc, state.text.c_str(), -1, &text, kTextFormat);
        ::SelectObject(dc, oldFont);
        ::EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KILLFOCUS:
    case WM_CANCELMODE:
    case WM_CAPTURECHANGED: closePopup(hwnd); return 0;
    case WM_NCDESTROY:
        // Reached with the handle still set when the window is destroyed without closePopup, for
        // instance along with its owner.
        if (state.window == hwnd) state.window = nullptr;
        break;
    default: break;
    }
    return ::DefWindowProcA(hwnd, msg, wParam, lParam);
}

bool registerPopupClass()
{
    // Registration is tried once, and a failure is remembered too: later popups then return null.
    static const bool registered = [] {
        WNDCLASSA cls{};
        cls.style = CS_SAVEBITS;
        cls.lpfnWndProc = popupProc;
        cls.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
        cls.lpszClassName = kPopupClass;
        return ::RegisterClassA(&cls) != 0;
    }();
    return registered;
}

// Any negative margin takes the default, not just -1.
int marginOr(LONG value) { return value < 0 ? kDefaultMargin : static_cast<int>(value); }

HWND showTextPopup(HWND caller, const HH_POPUP& record)
{
    std::string text;
    if (record.pszText) {
        text = record.pszText;
    } else if (record.idString) {
        char buffer[4096];
        // LoadStringA cuts a longer string to fit the buffer, its final null included.
        if (::LoadStringA(record.hinst, record.idString, buffer, sizeof buffer) > 0) text = buffer;
    }
    if (text.empty() || !registerPopupClass()) return nullptr;

    PopupState& state = popup();
    // The old popup goes before the shared state is overwritten, so it cannot repaint with the new
    // text.
    closePopup(state.window);
    state.text = text;
    state.foreground = record.clrForeground == static_cast<COLORREF>(-1) ? ::GetSysColor(COLOR_INFOTEXT) : record.clrForeground;
    state.background = record.clrBackground == static_cast<COLORREF>(-1) ? ::GetSysColor(COLOR_INFOBK) : record.clrBackground;
    state.margins = RECT{marginOr(record.rcMargins.left), marginOr(record.rcMargins.top), marginOr(record.rcMargins.right),
                         marginOr(record.rcMargins.bottom)};

    // The text's size, wrapped at a readable width.
    RECT measure{0, 0, kMaxTextWidth, 0};
    HDC screen = ::GetDC(nullptr);
    HGDIOBJ oldFont = ::SelectObject(screen, ::GetStockObject(DEFAULT_GUI_FONT));
    ::DrawTextA(screen, text.c_str(), -1, &measure, kTextFormat | DT_CALCRECT);
    ::SelectObject(screen, oldFont);
    ::ReleaseDC(nullptr, screen);
    // The extra 2 makes the painted text area slightly larger than the measured one: text 200 wide
    // with margins of 6 gives 214, which leaves 202 between the margins.
    const int width = (measure.right - measure.left) + state.margins.left + state.margins.right + 2;
    const int height = (measure.bottom - measure.top) + state.margins.top + state.margins.bottom + 2;

    POINT top = record.pt;
    if (top.x == -1 && top.y == -1) ::GetCursorPos(&top);
    int x = top.x - width / 2, y = top.y;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (::GetMonitorInfoA(::MonitorFromPoint(top, MONITOR_DEFAULTTONEAREST), &monitor)) {
        const RECT& work = monitor.rcWork;
        // The left edge is applied last, so a popup wider than the work area still shows its
        // beginning. In a work area from 0 to 1920, a popup 214 wide at x 1800 moves to 1706. The
        // vertical clamp works the same way with the top edge.
        x = std::max(static_cast<int>(work.left), std::min(x, static_cast<int>(work.right) - width));
        y = std::max(static_cast<int>(work.top), std::min(y, static_cast<int>(work.bottom) - height));
    }
    HWND window = ::CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kPopupClass, text.c_str(), WS_POPUP, x, y, width, height,
                                    caller, nullptr, nullptr, nullptr);
    if (!window) return nullptr;
    // Stored before the window is shown and takes the focus, because closePopup acts only on a
    // stored handle.
    state.window = window;
    ::ShowWindow(window, SW_SHOW);
    ::UpdateWindow(window);
    // Any click, also outside, and any key closes it.
    ::SetFocus(window);
    ::SetCapture(window);
    // Read from the state again: if a message during the calls above closed the popup, the caller
    // gets null and not a dead handle.
    return state.window;
}

}  // namespace

HWND HtmlHelpA(HWND hwndCaller, LPCSTR, UINT uCommand, DWORD_PTR dwData)
{
    if (uCommand != HH_DISPLAY_TEXT_POPUP || !dwData) return nullptr;
    const auto* record = reinterpret_cast<const HH_POPUP*>(dwData);
    // The size is compared as a signed number, so a negative cbStruct is refused too; a larger
    // record is accepted.
    if (record->cbStruct < static_cast<int>(sizeof(HH_POPUP))) return nullptr;
    return showTextPopup(hwndCaller, *record);
}
