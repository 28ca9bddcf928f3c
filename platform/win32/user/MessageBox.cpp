/*
 * Shows a modal message box by measuring its text and buttons in pixels, writing that layout as a
 * dialog template in memory and running it through DialogBoxIndirectParamA. A Box on MessageBoxA's
 * stack holds the text, icon and text rectangle; its address goes in as the init parameter and is
 * kept in DWLP_USER for boxProc. The buttons use a window class of their own, which has to be
 * registered before the dialog is created. A click travels as WM_COMMAND from buttonProc to
 * boxProc, which ends the dialog with the button's id as the result, or for Help tells the owner
 * and stays open.
 */
#include "win32/user/MessageBox.h"

#include "win32/gdi/DeviceContext.h"
#include "win32/gdi/Font.h"
#include "win32/gdi/GdiObjects.h"
#include "win32/gdi/Icons.h"
#include "win32/gdi/Shapes.h"
#include "win32/gdi/SystemColors.h"
#include "win32/gdi/Text.h"
#include "win32/kernel/CodePage.h"
#include "win32/user/ClassData.h"
#include "win32/user/Cursors.h"
#include "win32/user/DefWindowProc.h"
#include "win32/user/Dialog.h"
#include "win32/user/DialogManager.h"
#include "win32/user/Focus.h"
#include "win32/user/Input.h"
#include "win32/user/MessageQueue.h"
#include "win32/user/Painting.h"
#include "win32/user/SystemMetrics.h"
#include "win32/user/UserState.h"
#include "win32/user/Window.h"
#include "win32/user/WindowClass.h"
#include "win32/user/WindowPos.h"
#include "win32/user/WindowTree.h"

#include <vector>

using namespace korvelin::user;

namespace korvelin::user {
// Declared ahead of its definition further down because buttonProc needs it first.
void OffsetRectBy(RECT& r, int dx, int dy);
}

namespace {

// The class is registered under this name and each button in the template refers to it, so both
// uses have to share the constant.
constexpr const char* kButtonClass = "#KorvelinMessageBoxButton";
constexpr int kMessageId = 0xFFFF;

// A plain push button of the message box: drawn here, clicked with the mouse or Space.
LRESULT buttonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Bits kept in GWLP_USERDATA. kPressed draws the button sunken; kTracking marks a press begun
    // with the mouse, which holds the capture. Space sets kPressed alone, so a mouse release
    // during a key press does not count as a click.
    enum { kPressed = 1, kTracking = 2 };
    // A snapshot taken on entry: messages sent from within a case can change the stored value, but
    // this copy keeps what held when the message came in.
    LONG_PTR state = GetWindowLongPtrA(hwnd, GWLP_USERDATA);
    // The parent may end the dialog in answer to this, so the callers reset their state and ask
    // for the repaint before clicking.
    auto click = [hwnd] {
        SendMessageA(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), BN_CLICKED), reinterpret_cast<LPARAM>(hwnd));
    };
    switch (msg) {
    // The dialog manager uses this answer to tell which button is the default one and which can
    // become it.
    case WM_GETDLGCODE: {
        bool def = (GetWindowLongA(hwnd, GWL_STYLE) & 0xF) == BS_DEFPUSHBUTTON;
        return DLGC_BUTTON | (def ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    }
    // Replaces only the low four style bits, the button kind, and keeps the rest. The default
    // frame moves between buttons this way; lParam says whether to repaint.
    case BM_SETSTYLE:
        SetWindowLongA(hwnd, GWL_STYLE, static_cast<LONG>((GetWindowLongA(hwnd, GWL_STYLE) & ~0xFu) | (wParam & 0xF)));
        if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case BM_CLICK:
        click();
        return 0;
    case WM_LBUTTONDOWN:
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, kPressed | kTracking);
        SetCapture(hwnd);
        SetFocus(hwnd);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_LBUTTONUP: {
        // A release without a press begun here, such as one after the capture was lost, is no
        // click.
        if (!(state & kTracking)) return 0;
        // Cleared before ReleaseCapture, so that a WM_CAPTURECHANGED caused by the release finds
        // no state and does not cancel or repaint again.
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        ReleaseCapture();
        InvalidateRect(hwnd, nullptr, TRUE);
        RECT r;
        GetClientRect(hwnd, &r);
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // Releasing outside the button abandons the click. The right and bottom edges are
        // exclusive: in a button 75 wide, x = 74 hits and x = 75 misses.
        if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) click();
        return 0;
    }
    // Losing the capture in the middle of a press cancels it without a click.
    case WM_CAPTURECHANGED:
        if (state) {
            SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_SPACE) {
            SetWindowLongPtrA(hwnd, GWLP_USERDATA, kPressed);
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return 0;
    case WM_KEYUP:
        // Needs a press seen by this button, so a Space pressed elsewhere and released here after
        // a focus change does nothing.
        if (wParam == VK_SPACE && (state & kPressed)) {
            SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
            InvalidateRect(hwnd, nullptr, TRUE);
            click();
        }
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    // Claims the background as erased, since painting fills the whole client area itself; erasing
    // first would only flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT: {
        PAINTSTRUCT ps{};
        // WM_PRINTCLIENT brings its own device context in wParam, so BeginPaint and EndPaint are
        // limited to WM_PAINT.
        HDC dc = msg == WM_PAINT ? BeginPaint(hwnd, &ps) : reinterpret_cast<HDC>(wParam);
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
        bool def = (GetWindowLongA(hwnd, GWL_STYLE) & 0xF) == BS_DEFPUSHBUTTON;
        if (def) {
            FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
            // Shrinks the rectangle so that the edge is drawn inside the default button's frame
            // and not over it.
            InflateRectBy(r, -1);
        }
        DrawEdge(dc, &r, (state & kPressed) ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(hwnd, WM_GETFONT, 0, 0)));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(IsWindowEnabled(hwnd) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
        char text[64];
        GetWindowTextA(hwnd, text, sizeof text);
        RECT tr = r;
        // The label moves one pixel right and down with the sunken edge.
        if (state & kPressed) OffsetRectBy(tr, 1, 1);
        DrawTextA(dc, text, -1, &tr, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
        if (old) SelectObject(dc, old);
        if (GetFocus() == hwnd) {
            RECT f = r;
            InflateRectBy(f, -3);
            DrawFocusRect(dc, &f);
        }
        if (msg == WM_PAINT) EndPaint(hwnd, &ps);
        return 0;
    }
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

void ensureButtonClass()
{
    // Initialising a function-local static runs the registration once per process, even when
    // several threads open their first box together.
    static const bool done = [] {
        ClassData c;
        c.name = kButtonClass;
        c.proc = buttonProc;
        c.system = c.global = true;
        c.cursor = LoadCursorA(nullptr, IDC_ARROW);
        RegisterClassData(c);
        return true;
    }();
    (void)done;
}

// What boxProc needs while the dialog runs. It lives on MessageBoxA's stack, which outlasts the
// modal loop, so the dialog borrows it and frees nothing.
struct Box {
    std::string text;
    HICON icon = nullptr;
    UINT type = 0;
    HWND owner = nullptr;
    // In client pixels, used directly for painting; it does not pass through dialog units as the
    // buttons do.
    RECT textRect{};
    // Whether IDCANCEL is a real choice in this box; decides what Escape does.
    bool hasCancel = false;
};

INT_PTR boxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Null until WM_INITDIALOG has stored the pointer, so the cases that use it check first.
    auto* box = reinterpret_cast<Box*>(GetWindowLongPtrA(hwnd, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG:
        SetWindowLongPtrA(hwnd, DWLP_USER, lParam);
        return TRUE;
    case WM_COMMAND: {
        int id = LOWORD(wParam);
        if (!box) return FALSE;
        // Help goes to the owner, if there is one, and returns before EndDialog, so the box stays
        // open for an answer.
        if (id == IDHELP) {
            HELPINFO hi{sizeof(HELPINFO), HELPINFO_WINDOW, 0, hwnd, 0, {0, 0}};
            GetCursorPos(&hi.MousePos);
            if (box->owner) SendMessageA(box->owner, WM_HELP, 0, reinterpret_cast<LPARAM>(&hi));
            return TRUE;
        }
        if (id == IDCANCEL && !box->hasCancel) {
            // Escape closes a lone OK box with IDOK and is ignored otherwise.
            if ((box->type & MB_TYPEMASK) == MB_OK) EndDialog(hwnd, IDOK);
            return TRUE;
        }
        // The id given here comes back from DialogBoxIndirectParamA and so becomes MessageBoxA's
        // result.
        EndDialog(hwnd, id);
        return TRUE;
    }
    case WM_PAINT: {
        if (!box) return FALSE;
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (box->icon) DrawIconEx(dc, 12, 12, box->icon, 32, 32, 0, nullptr, DI_NORMAL);
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(hwnd, WM_GETFONT, 0, 0)));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        RECT r = box->textRect;
        // These flags match the ones used for measuring, apart from DT_CALCRECT; other flags would
        // wrap the text differently from the rectangle laid out for it.
        DrawTextA(dc, box->text.c_str(), -1, &r, DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
        SelectObject(dc, old);
        EndPaint(hwnd, &ps);
        return TRUE;
    }
    default: return FALSE;
    }
}

// A template written field by field, as the resource compiler writes one.
class TemplateWriter {
public:
    // Low byte first, as the template format wants: 0x1234 is stored as 0x34, 0x12.
    void word(WORD v)
    {
        bytes_.push_back(static_cast<BYTE>(v & 0xFF));
        bytes_.push_back(static_cast<BYTE>(v >> 8));
    }
    void dword(DWORD v)
    {
        word(static_cast<WORD>(v & 0xFFFF));
        word(static_cast<WORD>(v >> 16));
    }
    // Template strings are 16-bit characters closed by a zero word, so an empty string takes just
    // that one word.
    void string(const std::string& ansi)
    {
        for (wchar_t c : korvelin::AnsiToWide(ansi)) word(static_cast<WORD>(c));
        word(0);
    }
    // Pads with zeros to a multiple of four: 30 bytes become 32, and 32 stay as they are. Each
    // control entry has to start on such a boundary.
    void align()
    {
        while (bytes_.size() % 4) bytes_.push_back(0);
    }
    const std::vector<BYTE>& bytes() const { return bytes_; }

private:
    std::vector<BYTE> bytes_;
};

}  // namespace

namespace korvelin::user {

void OffsetRectBy(RECT& r, int dx, int dy)
{
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
}

}  // namespace korvelin::user

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    ensureButtonClass();
    Box box;
    box.text = text ? text : "";
    box.type = type;
    box.owner = owner;
    static const char* const idiByIcon[] = {nullptr, "h", "q", "e", "i"};
    // The icon kind sits in bits 4 to 7 and serves as the table index: MB_ICONWARNING, 0x30, gives
    // 3 and so 32515. Zero and kinds above 4 leave the box without an icon.
    UINT iconKind = (type & MB_ICONMASK) >> 4;
    if (iconKind >= 1 && iconKind <= 4) {
        static const WORD ids[] = {0, 32513, 32514, 32515, 32516};
        box.icon = LoadIconA(nullptr, MAKEINTRESOURCEA(ids[iconKind]));
    }
    (void)idiByIcon;
    struct Button {
        int id;
        const char* label;
    };
    std::vector<Button> buttons;
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: buttons = {{IDOK, "OK"}, {IDCANCEL, "Abbrechen"}}; break;
    case MB_ABORTRETRYIGNORE: buttons = {{IDABORT, "&Abbrechen"}, {IDRETRY, "&Wiederholen"}, {IDIGNORE, "&Ignorieren"}}; break;
    case MB_YESNOCANCEL: buttons = {{IDYES, "&Ja"}, {IDNO, "&Nein"}, {IDCANCEL, "Abbrechen"}}; break;
    case MB_YESNO: buttons = {{IDYES, "&Ja"}, {IDNO, "&Nein"}}; break;
    case MB_RETRYCANCEL: buttons = {{IDRETRY, "&Wiederholen"}, {IDCANCEL, "Abbrechen"}}; break;
    // MB_OK and unknown button types both end up with a single OK button.
    default: buttons = {{IDOK, "OK"}}; break;
    }
    for (const Button& b : buttons) box.hasCancel |= b.id == IDCANCEL;
    if (type & MB_HELP) buttons.push_back({IDHELP, "Hilfe"});
    // Limited to the last button: MB_DEFBUTTON3 gives index 2, which becomes 1 in a plain Yes/No
    // box. Help is already in the list, so it counts and can be the default.
    size_t defIndex = std::min<size_t>((type & MB_DEFMASK) >> 8, buttons.size() - 1);

    // Layout in pixels with the dialog font, then in dialog units for the template.
    HFONT font = DefaultUiFont();
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE abc;
    GetTextExtentPoint32A(dc, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &abc);
    TEXTMETRICA tm;
    GetTextMetricsA(dc, &tm);
    // Base units of the font: the average letter width, rounded, and the line height. An alphabet
    // extent of 312 gives 312 / 26 = 12, then 13 / 2 = 6. The minimum of 1 keeps the divisions in
    // dluX and dluY from dividing by zero.
    int bx = std::max<int>(1, (abc.cx / 26 + 1) / 2), by = std::max<int>(1, tm.tmHeight);
    // Long text wraps at three eighths of the screen width, 720 pixels on a screen 1920 wide, but
    // not below 200.
    RECT tr{0, 0, std::max(200, GetSystemMetrics(SM_CXSCREEN) * 3 / 8), 0};
    DrawTextA(dc, box.text.c_str(), -1, &tr, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    SelectObject(dc, old);
    DeleteDC(dc);
    int iconSpace = box.icon ? 32 + 12 : 0;
    int margin = 12;
    int buttonW = 75, buttonH = 23, gap = 6;
    int buttonsW = static_cast<int>(buttons.size()) * buttonW + static_cast<int>(buttons.size() - 1) * gap;
    int contentW = std::max<int>(iconSpace + tr.right, buttonsW);
    // Text lower than the icon is centred beside it. With a 13 pixel line and an icon, textTop is
    // 12 + 19 / 2 = 21, the buttons start at max(34, 44) + 12 = 56 and the client height is 56 +
    // 23 + 12 = 91.
    int textTop = margin + (box.icon && tr.bottom < 32 ? (32 - tr.bottom) / 2 : 0);
    box.textRect = RECT{margin + iconSpace, textTop, margin + iconSpace + tr.right, textTop + tr.bottom};
    int clientW = contentW + 2 * margin;
    int buttonsTop = std::max<int>(box.textRect.bottom, margin + (box.icon ? 32 : 0)) + margin;
    int clientH = buttonsTop + buttonH + margin;
    // Dialog units are a quarter of the base width and an eighth of the base height. Both
    // conversions round up so that nothing comes out too small: 23 pixels at a height of 13 is 184
    // / 13, stored as 15.
    auto dluX = [bx](int px) { return static_cast<WORD>((px * 4 + bx - 1) / bx); };
    auto dluY = [by](int px) { return static_cast<WORD>((px * 8 + by - 1) / by); };

    TemplateWriter w;
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_VISIBLE;
    w.dword(style);
    w.dword((type & MB_TOPMOST) ? WS_EX_TOPMOST : 0);
    // Has to equal the number of control entries written by the loop below, since the reader takes
    // exactly that many.
    w.word(static_cast<WORD>(buttons.size()));
    // Position zero, as DS_CENTER places the box.
    w.word(0);
    w.word(0);
    w.word(dluX(clientW));
    w.word(dluY(clientH));
    w.word(0);  // no menu
    w.word(0);  // the dialog class
    w.string(caption ? caption : "Fehler");
    // Point size and face name follow the title because DS_SETFONT is set; without that style the
    // reader would not expect them.
    w.word(8);
    w.string("MS Shell Dlg");
    int x = (clientW - buttonsW) / 2;
    for (size_t i = 0; i < buttons.size(); ++i) {
        w.align();
        // Only the first button opens a group, so the whole row forms one group for the arrow
        // keys.
        w.dword(WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == 0 ? WS_GROUP : 0) | (i == defIndex ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON));
        w.dword(0);
        w.word(dluX(x));
        w.word(dluY(buttonsTop));
        w.word(dluX(buttonW));
        w.word(dluY(buttonH));
        w.word(static_cast<WORD>(buttons[i].id));
        w.string(kButtonClass);
        w.string(buttons[i].label);
        // No creation data follows the control.
        w.word(0);
        x += buttonW + gap;
    }
    (void)kMessageId;
    std::vector<BYTE> bytes = w.bytes();
    // The dialog's text area is measured in pixels; keep it as laid out.
    INT_PTR r = DialogBoxIndirectParamA(nullptr, reinterpret_cast<const DLGTEMPLATE*>(bytes.data()), owner, boxProc,
                                        reinterpret_cast<LPARAM>(&box));
    return static_cast<int>(r);
}
