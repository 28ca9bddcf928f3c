/*
 * Runs the button controls: push buttons, check boxes, radio buttons, group boxes and owner-drawn
 * buttons share one window procedure. ButtonProc fetches the window's ButtonState, and setPushed
 * and setCheck change it and invalidate the window; drawing waits for WM_PAINT or WM_PRINTCLIENT,
 * where paint picks a painter by type. A press sets the focus, capture and tracking, and a release
 * while still pressed goes through click, which updates the check before the parent hears
 * BN_CLICKED. The type is read from the window style for each message, so BM_SETSTYLE takes effect
 * at once.
 */
#include "win32/controls/Button.h"

#include "win32/controls/ControlSupport.h"
#include "win32/gdi/SurfaceDC.h"

#include <cairo.h>

namespace korvelin::controls {

namespace {

// pushed and tracking are separate because dragging off a held button clears pushed but keeps
// tracking, so moving back presses it again.
struct ButtonState {
    // Stays within BST_UNCHECKED to BST_INDETERMINATE, since setCheck is its only writer; click's
    // modulo relies on that.
    UINT check = BST_UNCHECKED;
    bool pushed = false;    // drawn pressed (BM_SETSTATE)
    bool tracking = false;  // the mouse or the space bar holds it
    bool focus = false;
    bool hot = false;
    // The handle from WM_SETFONT, kept as given and not deleted here; null until one is set.
    HFONT font = nullptr;
};

// The types are numbers, not flags, so they must be masked and compared whole: BS_AUTORADIOBUTTON
// (9) contains the bit of BS_DEFPUSHBUTTON (1).
DWORD typeOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)) & BS_TYPEMASK; }

bool isCheck(DWORD type)
{
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
}
bool isRadio(DWORD type) { return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON; }

// Decides which buttons may report a double click; setPushed also asks for BS_NOTIFY itself before
// it reports highlighting.
bool notifies(HWND hwnd)
{
    DWORD type = typeOf(hwnd);
    return (GetWindowLongA(hwnd, GWL_STYLE) & BS_NOTIFY) || type == BS_OWNERDRAW || type == BS_USERBUTTON || isRadio(type);
}

// The points are fractions of the box width, so the box must be square. For a 13 pixel box the
// stroke is about 1.86 wide and turns at (5.46, 9.36) from its corner.
void cairoCheckMark(HDC dc, const RECT& box, COLORREF color)
{
    cairo_t* cr = gdi::BeginCairo(dc);
    if (!cr) return;
    double x = box.left, y = box.top, s = box.right - box.left;
    cairo_set_source_rgb(cr, GetRValue(color) / 255.0, GetGValue(color) / 255.0, GetBValue(color) / 255.0);
    cairo_set_line_width(cr, std::max(1.5, s / 7.0));
    cairo_move_to(cr, x + s * 0.22, y + s * 0.52);
    cairo_line_to(cr, x + s * 0.42, y + s * 0.72);
    cairo_line_to(cr, x + s * 0.78, y + s * 0.30);
    cairo_stroke(cr);
    gdi::EndCairo(dc, cr);
}

void cairoCircle(HDC dc, double cx, double cy, double r, COLORREF fill, COLORREF stroke, bool withStroke)
{
    cairo_t* cr = gdi::BeginCairo(dc);
    if (!cr) return;
    cairo_arc(cr, cx, cy, r, 0, 6.283185307179586);
    cairo_set_source_rgb(cr, GetRValue(fill) / 255.0, GetGValue(fill) / 255.0, GetBValue(fill) / 255.0);
    if (withStroke) {
        // Filling must keep the path here, as a plain fill would clear it and leave the stroke
        // nothing to draw.
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, GetRValue(stroke) / 255.0, GetGValue(stroke) / 255.0, GetBValue(stroke) / 255.0);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    } else {
        cairo_fill(cr);
    }
    gdi::EndCairo(dc, cr);
}

// BS_CENTER is BS_LEFT and BS_RIGHT together, and BS_VCENTER likewise BS_TOP and BS_BOTTOM, so the
// masked value is compared whole. With no horizontal bits a push button centres its text and other
// types leave the choice to the caller.
UINT textFormat(DWORD style, bool push)
{
    UINT f = (style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE;
    DWORD h = style & BS_CENTER;
    if (h == BS_LEFT) f |= DT_LEFT;
    else if (h == BS_RIGHT) f |= DT_RIGHT;
    else if (h == BS_CENTER || (h == 0 && push)) f |= DT_CENTER;
    // DrawText aligns vertically only single lines, so wrapped text gets no such flag and
    // drawLabel places it.
    if (!(style & BS_MULTILINE)) {
        DWORD v = style & BS_VCENTER;
        if (v == BS_TOP) f |= DT_TOP;
        else if (v == BS_BOTTOM) f |= DT_BOTTOM;
        else f |= DT_VCENTER;
    }
    return f;
}

// Text in a rectangle, vertically centred also when it wraps; answers the rectangle it takes.
RECT drawLabel(HDC dc, const std::string& text, RECT area, UINT format)
{
    // DT_CALCRECT overwrites the rectangle it is given and draws nothing, so a copy is measured
    // and the area survives.
    RECT need = area;
    DrawTextA(dc, text.c_str(), -1, &need, format | DT_CALCRECT);
    if (format & DT_WORDBREAK) {
        int h = need.bottom - need.top;
        // Text 26 high in an area 40 high moves down by 7. Text taller than the area starts at its
        // top and runs past the bottom.
        area.top += std::max(0, (area.bottom - area.top - h) / 2);
        area.bottom = area.top + h;
    }
    DrawTextA(dc, text.c_str(), -1, &area, format);
    int w = need.right - need.left, h = need.bottom - need.top;
    // Starts at the top left and is then shifted the way DrawText aligned the text: 40 wide text
    // centred in 100 moves right by 30. Callers put the focus rectangle around it.
    RECT used{area.left, area.top, area.left + w, area.top + h};
    if (format & DT_CENTER) OffsetRect(&used, (area.right - area.left - w) / 2, 0);
    else if (format & DT_RIGHT) OffsetRect(&used, area.right - area.left - w, 0);
    if ((format & DT_SINGLELINE) && (format & DT_VCENTER)) OffsetRect(&used, 0, (area.bottom - area.top - h) / 2);
    else if ((format & DT_SINGLELINE) && (format & DT_BOTTOM)) OffsetRect(&used, 0, area.bottom - area.top - h);
    return used;
}

// The parent does all the drawing; the button only describes its state and passes its DC.
void paintOwnerDrawn(HWND hwnd, HDC dc, ButtonState& s, UINT action)
{
    ControlColors(hwnd, dc, WM_CTLCOLORBTN);
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_BUTTON;
    dis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
    dis.itemAction = action;
    dis.itemState = (s.pushed ? ODS_SELECTED : 0) | (s.focus ? ODS_FOCUS : 0) | (IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED);
    dis.hwndItem = hwnd;
    dis.hDC = dc;
    GetClientRect(hwnd, &dis.rcItem);
    // The structure lives on this stack frame, so it is valid only until the parent returns from
    // the message.
    SendMessageA(GetParent(hwnd), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
}

void paintPush(HWND hwnd, HDC dc, ButtonState& s, DWORD style, const RECT& client, bool enabled)
{
    HBRUSH brush = ControlColors(hwnd, dc, WM_CTLCOLORBTN);
    FillRect(dc, &client, brush);
    bool def = (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
    COLORREF face = look::kButtonFace, border = look::kButtonBorder;
    // Disabled wins over pressed, pressed over hot, and hot over the default button's accent
    // border.
    if (!enabled) {
        face = look::kDisabledFace;
        border = look::kDisabledBorder;
    } else if (s.pushed) {
        face = look::kPressedFace;
        border = look::kPressedBorder;
    } else if (s.hot) {
        face = look::kHotFace;
        border = look::kAccent;
    } else if (def) {
        border = look::kAccent;
    }
    FillFramed(dc, client, face, border);
    // The default button gets a second accent frame one pixel inside its border, but not while
    // pressed or disabled.
    if (def && enabled && !s.pushed) {
        RECT inner = client;
        InflateRect(&inner, -1, -1);
        HBRUSH accent = CreateSolidBrush(look::kAccent);
        FrameRect(dc, &inner, accent);
        DeleteObject(accent);
    }
    RECT text = client;
    InflateRect(&text, -4, -2);
    int oldMode = SetBkMode(dc, TRANSPARENT);
    COLORREF oldColor = SetTextColor(dc, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    drawLabel(dc, WindowText(hwnd), text, textFormat(style, true));
    SetTextColor(dc, oldColor);
    SetBkMode(dc, oldMode);
    if (s.focus) {
        RECT f = client;
        InflateRect(&f, -3, -3);
        DrawFocusRect(dc, &f);
    }
}

void paintCheckOrRadio(HWND hwnd, HDC dc, ButtonState& s, DWORD style, const RECT& client, bool enabled)
{
    HBRUSH brush = ControlColors(hwnd, dc, WM_CTLCOLORBTN);
    FillRect(dc, &client, brush);
    bool radio = isRadio(style & BS_TYPEMASK);
    const int box = 13;
    bool right = (style & BS_LEFTTEXT) != 0;
    // In a client area 20 high the box starts at 3, from (20 - 13) / 2. BS_TOP or BS_BOTTOM alone
    // overrides this; both together mean centred.
    int top = client.top + (client.bottom - client.top - box) / 2;
    if ((style & BS_VCENTER) == BS_TOP) top = client.top;
    else if ((style & BS_VCENTER) == BS_BOTTOM) top = client.bottom - box;
    int left = right ? client.right - box : client.left;
    RECT b{left, top, left + box, top + box};
    COLORREF fill = !enabled ? RGB(230, 230, 230) : s.pushed ? look::kPressedFace : RGB(255, 255, 255);
    COLORREF border = !enabled ? look::kDisabledBorder : s.hot || s.pushed ? look::kAccent : look::kBoxBorder;
    COLORREF mark = enabled ? look::kBoxBorder : look::kDisabledBorder;
    if (radio) {
        // The radius is 6, so the one pixel outline reaches 6.5 from the centre and just fits the
        // 13 pixel box.
        cairoCircle(dc, b.left + box / 2.0, b.top + box / 2.0, box / 2.0 - 0.5, fill, border, true);
        if (s.check) cairoCircle(dc, b.left + box / 2.0, b.top + box / 2.0, 3.0, mark, mark, false);
    } else {
        FillFramed(dc, b, fill, border);
        if (s.check == BST_CHECKED) {
            cairoCheckMark(dc, b, mark);
        } else if (s.check == BST_INDETERMINATE) {
            // The indeterminate state is a filled 7 pixel square, three pixels in from each side
            // of the box.
            RECT in = b;
            InflateRect(&in, -3, -3);
            FillColor(dc, in, mark);
        }
    }
    RECT text = client;
    if (right) text.right = b.left - 4;
    else text.left = b.right + 4;
    // Enabled text keeps the colour the DC has after ControlColors, disabled text is greyed;
    // either way oldColor holds the one to put back.
    COLORREF oldColor = enabled ? GetTextColor(dc) : SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    UINT format = textFormat(style, false);
    // Without an explicit alignment the label hugs the box, so with the box on the right the text
    // is aligned right.
    if (!(style & BS_CENTER)) format |= right ? DT_RIGHT : DT_LEFT;
    RECT used = drawLabel(dc, WindowText(hwnd), text, format);
    SetTextColor(dc, oldColor);
    if (s.focus && WindowText(hwnd).size()) {
        InflateRect(&used, 1, 1);
        // The rectangle was widened by a pixel on each side and is cut back to the client area; a
        // button without text shows no focus rectangle.
        IntersectRect(&used, &used, &client);
        DrawFocusRect(dc, &used);
    }
}

// Fills only the strip behind the caption, never the interior, so what lies inside the frame is
// not painted over. The order matters: frame, then the strip that interrupts its top line, then
// the text.
void paintGroupBox(HWND hwnd, HDC dc, DWORD style, const RECT& client, bool enabled)
{
    HBRUSH brush = ControlColors(hwnd, dc, WM_CTLCOLORSTATIC);
    std::string text = WindowText(hwnd);
    SIZE extent{0, 0};
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    RECT calc{0, 0, client.right, tm.tmHeight};
    if (!text.empty()) {
        DrawTextA(dc, text.c_str(), -1, &calc, DT_SINGLELINE | DT_CALCRECT);
        extent = SIZE{calc.right - calc.left, calc.bottom - calc.top};
    }
    // The top line runs through the middle of the caption: with a text height of 16 it lies 8
    // below the top.
    int lineY = client.top + tm.tmHeight / 2;
    RECT frame{client.left, lineY, client.right, client.bottom};
    HBRUSH line = CreateSolidBrush(look::kGroupLine);
    FrameRect(dc, &frame, line);
    DeleteObject(line);
    if (text.empty()) return;
    int x = client.left + 8;
    if ((style & BS_CENTER) == BS_CENTER) x = client.left + (client.right - client.left - extent.cx) / 2;
    else if ((style & BS_CENTER) == BS_RIGHT) x = client.right - 8 - extent.cx;
    // Leaves two pixels clear on each side of the text: a 50 wide caption at x = 8 clears 6 to 60,
    // cut off at the client's right edge.
    RECT label{x - 2, client.top, std::min<LONG>(x + extent.cx + 2, client.right), client.top + tm.tmHeight};
    FillRect(dc, &label, brush);
    RECT textRect{x, client.top, label.right, label.bottom};
    COLORREF oldColor = enabled ? GetTextColor(dc) : SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    DrawTextA(dc, text.c_str(), -1, &textRect, DT_SINGLELINE | DT_LEFT | DT_TOP);
    SetTextColor(dc, oldColor);
}

void paint(HWND hwnd, HDC dc, ButtonState& s, UINT action = ODA_DRAWENTIRE)
{
    DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
    DWORD type = style & BS_TYPEMASK;
    if (type == BS_OWNERDRAW) {
        paintOwnerDrawn(hwnd, dc, s, action);
        return;
    }
    RECT client;
    GetClientRect(hwnd, &client);
    bool enabled = IsWindowEnabled(hwnd);
    // Undoes the font and colour changes of the painters below, which matters for WM_PRINTCLIENT,
    // where the DC belongs to the caller.
    int saved = SaveDC(dc);
    SelectObject(dc, ControlFont(s.font));
    if (type == BS_GROUPBOX) paintGroupBox(hwnd, dc, style, client, enabled);
    else if (isCheck(type) || isRadio(type)) paintCheckOrRadio(hwnd, dc, s, style, client, enabled);
    else paintPush(hwnd, dc, s, style, client, enabled);
    RestoreDC(dc, saved);
}

// Asks for no background erase, since WM_ERASEBKGND paints nothing here.
void redraw(HWND hwnd) { InvalidateRect(hwnd, nullptr, FALSE); }

// Does nothing when the state is unchanged, so a drag inside the button neither repaints nor
// notifies on every mouse move.
void setPushed(HWND hwnd, ButtonState& s, bool pushed)
{
    if (s.pushed == pushed) return;
    s.pushed = pushed;
    if (notifies(hwnd) && (GetWindowLongA(hwnd, GWL_STYLE) & BS_NOTIFY)) NotifyParent(hwnd, pushed ? BN_HILITE : BN_UNHILITE);
    redraw(hwnd);
}

// Ignores types that have no check and never notifies the parent; click and the WM_CHAR handler
// send BN_CLICKED themselves.
void setCheck(HWND hwnd, ButtonState& s, UINT check)
{
    DWORD type = typeOf(hwnd);
    if (!isCheck(type) && !isRadio(type)) return;
    // Values a type cannot show become checked: 2 stays 2 on a three-state box but becomes 1 on a
    // plain check box, as does 5 on either.
    if (check > BST_INDETERMINATE || (check == BST_INDETERMINATE && type != BS_3STATE && type != BS_AUTO3STATE)) check = BST_CHECKED;
    if (isRadio(type)) {
        // The checked radio button of a group is the one Tab reaches.
        LONG style = GetWindowLongA(hwnd, GWL_STYLE);
        // Written before the check is compared, so setting the check it already has still puts
        // WS_TABSTOP right.
        SetWindowLongA(hwnd, GWL_STYLE, check ? (style | static_cast<LONG>(WS_TABSTOP)) : (style & ~static_cast<LONG>(WS_TABSTOP)));
    }
    if (s.check != check) {
        s.check = check;
        redraw(hwnd);
    }
}

// The other radio buttons of the group lose their check.
void uncheckGroup(HWND hwnd)
{
    HWND parent = GetParent(hwnd);
    if (!parent) return;
    std::vector<HWND> siblings;
    // Gathers the siblings in window order, so that the group can be searched both ways from this
    // button.
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) siblings.push_back(c);
    auto it = std::find(siblings.begin(), siblings.end(), hwnd);
    if (it == siblings.end()) return;
    size_t pos = static_cast<size_t>(it - siblings.begin());
    // A group runs from a window with WS_GROUP up to, but not including, the next one. With A
    // (WS_GROUP), B, C, D (WS_GROUP) and C clicked, first is 0 and last is 3, so A and B are asked
    // and D is left alone.
    size_t first = pos;
    while (first > 0 && !(GetWindowLongA(siblings[first], GWL_STYLE) & WS_GROUP)) --first;
    size_t last = pos + 1;
    while (last < siblings.size() && !(GetWindowLongA(siblings[last], GWL_STYLE) & WS_GROUP)) ++last;
    // Siblings are recognised by their dialog code, not their class, and BM_SETCHECK lets each one
    // update its own state and tab stop.
    for (size_t i = first; i < last; ++i)
        if (siblings[i] != hwnd && (SendMessageA(siblings[i], WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON))
            SendMessageA(siblings[i], BM_SETCHECK, BST_UNCHECKED, 0);
}

// Only the automatic types change their check here; for the others the parent decides on
// BN_CLICKED. The notification comes last, so the parent finds the check and the whole radio group
// already updated.
void click(HWND hwnd, ButtonState& s)
{
    switch (typeOf(hwnd)) {
    case BS_AUTOCHECKBOX: setCheck(hwnd, s, s.check ? BST_UNCHECKED : BST_CHECKED); break;
    // Cycles unchecked, checked, indeterminate: 0, 1, 2 and back to 0.
    case BS_AUTO3STATE: setCheck(hwnd, s, (s.check + 1) % 3); break;
    case BS_AUTORADIOBUTTON:
        setCheck(hwnd, s, BST_CHECKED);
        uncheckGroup(hwnd);
        break;
    default: break;
    }
    NotifyParent(hwnd, BN_CLICKED);
}

void endTracking(HWND hwnd, ButtonState& s, bool activate)
{
    // Must be read before setPushed clears it: a button released with the pointer outside is no
    // longer pushed and does not click.
    bool wasPushed = s.pushed;
    // Cleared before ReleaseCapture, whose WM_CAPTURECHANGED then finds nothing to cancel.
    s.tracking = false;
    setPushed(hwnd, s, false);
    if (GetCapture() == hwnd) ReleaseCapture();
    // Comes last, so the parent handles BN_CLICKED with the button up and the capture released.
    if (activate && wasPushed) click(hwnd, s);
}

}  // namespace

LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    ButtonState* s = TrackState<ButtonState>(hwnd, msg);
    if (!s) return DefWindowProcA(hwnd, msg, wParam, lParam);
    DWORD type = typeOf(hwnd);
    switch (msg) {
    case WM_GETDLGCODE:
        switch (type) {
        case BS_PUSHBUTTON:
        case BS_USERBUTTON:
        case BS_PUSHBOX: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        case BS_DEFPUSHBUTTON: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        case BS_RADIOBUTTON:
        // uncheckGroup relies on this flag to find the radio buttons of a group.
        case BS_AUTORADIOBUTTON: return DLGC_BUTTON | DLGC_RADIOBUTTON;
        case BS_GROUPBOX: return DLGC_STATIC;
        default: return DLGC_BUTTON;
        }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (dc) paint(hwnd, dc, *s);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_PRINTCLIENT:
        paint(hwnd, reinterpret_cast<HDC>(wParam), *s);
        return 0;
    // Claims the erase is done, which avoids flicker: the push, check and radio painters fill the
    // whole client area themselves.
    case WM_ERASEBKGND: return 1;
    case WM_SETFONT:
        s->font = reinterpret_cast<HFONT>(wParam);
        if (lParam) redraw(hwnd);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_SETTEXT: {
        LRESULT r = DefWindowProcA(hwnd, msg, wParam, lParam);
        // A group box's old text may reach beyond the new one over the parent's background.
        InvalidateRect(hwnd, nullptr, type == BS_GROUPBOX);
        if (type == BS_GROUPBOX) {
            RECT r2;
            GetWindowRect(hwnd, &r2);
            // Maps the rectangle as two points from screen to parent coordinates, so that the
            // parent erases and redraws the area under the old caption.
            MapWindowPoints(nullptr, GetParent(hwnd), reinterpret_cast<POINT*>(&r2), 2);
            InvalidateRect(GetParent(hwnd), &r2, TRUE);
        }
        return r;
    }
    case WM_ENABLE: redraw(hwnd); return 0;
    case WM_SETFOCUS:
        s->focus = true;
        redraw(hwnd);
        if (GetWindowLongA(hwnd, GWL_STYLE) & BS_NOTIFY) NotifyParent(hwnd, BN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        s->focus = false;
        // Losing the focus during a press cancels it without a click.
        if (s->tracking) endTracking(hwnd, *s, false);
        redraw(hwnd);
        if (GetWindowLongA(hwnd, GWL_STYLE) & BS_NOTIFY) NotifyParent(hwnd, BN_KILLFOCUS);
        return 0;
    case WM_LBUTTONDBLCLK:
        // Check boxes, and types for which notifies is false, fall through and treat the second
        // press as an ordinary one, so quick clicks on an automatic check box toggle it each time.
        if (notifies(hwnd) && !isCheck(type)) {
            NotifyParent(hwnd, BN_DOUBLECLICKED);
            return 0;
        }
        [[fallthrough]];
    case WM_LBUTTONDOWN:
        if (type == BS_GROUPBOX) return 0;
        SetFocus(hwnd);
        // Capture keeps mouse messages coming when the pointer leaves the button, and WM_LBUTTONUP
        // and WM_MOUSEMOVE act on the press only while it is held.
        SetCapture(hwnd);
        s->tracking = true;
        setPushed(hwnd, *s, true);
        return 0;
    case WM_MOUSEMOVE:
        // A TME_LEAVE request ends once WM_MOUSELEAVE is delivered, so it is made anew each time
        // the pointer enters.
        if (!s->hot) {
            s->hot = true;
            TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_LEAVE, hwnd, 0};
            TrackMouseEvent(&tme);
            redraw(hwnd);
        }
        if (s->tracking && GetCapture() == hwnd) {
            RECT c;
            GetClientRect(hwnd, &c);
            POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            setPushed(hwnd, *s, PtInRect(&c, p) != FALSE);
        }
        return 0;
    case WM_MOUSELEAVE:
        s->hot = false;
        redraw(hwnd);
        return 0;
    case WM_LBUTTONUP:
        // A press by the space bar takes no capture, so a mouse release does not end it.
        if (s->tracking && GetCapture() == hwnd) endTracking(hwnd, *s, true);
        return 0;
    case WM_CAPTURECHANGED:
        // Another window taking the capture cancels the press without a click.
        if (s->tracking && reinterpret_cast<HWND>(lParam) != hwnd) {
            s->tracking = false;
            setPushed(hwnd, *s, false);
        }
        return 0;
    case WM_KEYDOWN:
        // Bit 30 of lParam is set when the key was already down, so auto-repeat does not start a
        // new press.
        if (wParam == VK_SPACE && !(lParam & (1 << 30)) && type != BS_GROUPBOX) {
            s->tracking = true;
            setPushed(hwnd, *s, true);
            return 0;
        }
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    case WM_KEYUP:
        if (wParam == VK_SPACE && s->tracking) {
            s->tracking = false;
            bool was = s->pushed;
            setPushed(hwnd, *s, false);
            if (was) click(hwnd, *s);
            return 0;
        }
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    case WM_CHAR:
        // Check boxes take '+' and '=' for checked and '-' for unchecked.
        if (isCheck(type) && (wParam == '+' || wParam == '=' || wParam == '-')) {
            UINT want = wParam == '-' ? BST_UNCHECKED : BST_CHECKED;
            if (s->check != want) {
                // Types that are not automatic keep their check and only tell the parent. A key
                // asking for the present state is swallowed without a notification.
                if (type == BS_AUTOCHECKBOX || type == BS_AUTO3STATE) setCheck(hwnd, *s, want);
                NotifyParent(hwnd, BN_CLICKED);
            }
            return 0;
        }
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    case BM_GETCHECK: return (isCheck(type) || isRadio(type)) ? s->check : BST_UNCHECKED;
    case BM_SETCHECK: setCheck(hwnd, *s, static_cast<UINT>(wParam)); return 0;
    // The check takes the low two bits, with pushed (4) and focus (8) above: checked, pressed and
    // focused gives 13.
    case BM_GETSTATE: return s->check | (s->pushed ? BST_PUSHED : 0) | (s->focus ? BST_FOCUS : 0);
    // Changes only the pressed look; tracking stays as it is, so this never leads to a click by
    // itself.
    case BM_SETSTATE: setPushed(hwnd, *s, wParam != 0); return 0;
    case BM_SETSTYLE: {
        LONG style = GetWindowLongA(hwnd, GWL_STYLE);
        // Replaces the type alone; other style bits in wParam are dropped, and the stored check is
        // kept.
        SetWindowLongA(hwnd, GWL_STYLE, (style & ~static_cast<LONG>(BS_TYPEMASK)) | static_cast<LONG>(wParam & BS_TYPEMASK));
        if (lParam) redraw(hwnd);
        return 0;
    }
    case BM_CLICK:
        // As the mouse would: the button takes the focus and is pressed and released.
        if (!IsWindowEnabled(hwnd) || type == BS_GROUPBOX) return 0;
        // The release clicks only if the button is tracked and holds the capture, both set up by
        // this message. The position does not matter, as no mouse move is sent between the two.
        SendMessageA(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, 0);
        SendMessageA(hwnd, WM_LBUTTONUP, 0, 0);
        return 0;
    case WM_NCHITTEST:
        // A group box lets the mouse through to what lies inside it.
        if (type == BS_GROUPBOX) return HTTRANSPARENT;
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

}  // namespace korvelin::controls
