/*
 * Implements a combo box as a field one item high, a popup list window and, unless the style is a
 * drop-down list, a child edit control. The list holds the items, so item messages are forwarded
 * to it, while ComboState keeps the committed selection apart from the list's own cursor. drop()
 * shows the list; closeUp() hides it and either commits that cursor or puts the old selection
 * back. Keys reach keyDown() from the combo box itself or through the subclassed edit field, and
 * the parent learns of changes through CBN_ notifications. WM_CREATE must build the list before
 * the other messages can work.
 */
#include "win32/controls/ComboBox.h"

#include "win32/controls/ControlSupport.h"
#include "win32/controls/Edit.h"
#include "win32/controls/ListBox.h"

namespace korvelin::controls {

namespace {

// The child id given to the edit field. WM_COMMAND recognises the field by its window handle, not
// by this number.
constexpr int kEditId = 1001;

// sel is the committed selection, -1 for none. While the list is open its own cursor can move away
// from sel, and closeUp() decides whether sel follows it.
struct ComboState {
    // A popup window owned by the combo box rather than a child; WM_DESTROY destroys it and clears
    // the handle.
    HWND list = nullptr;
    // Stays null for a drop-down list, and many branches test it to tell the two kinds of combo
    // box apart.
    HWND edit = nullptr;
    // The edit control's procedure from before it was subclassed; editProc() hands it whatever the
    // combo box does not take.
    WNDPROC editProc = nullptr;
    int sel = -1;
    bool dropped = false;
    // With an edit field this follows EN_SETFOCUS and EN_KILLFOCUS, because the keyboard focus
    // then rests in the child.
    bool focus = false;
    // When set, F4 no longer toggles the list, and a plain Down key opens it instead of moving the
    // selection.
    bool extendedUi = false;
    HFONT font = nullptr;
    int fieldItemHeight = 0;  // the height of the field's item
    int listHeight = 0;       // the drop-down list's height from the creation height
    int droppedWidth = 0;     // 0: the combo box's width
    int minVisible = 30;      // rows the drop-down list shows at least, as far as there are items
    bool settingText = false; // the combo box itself fills the edit field
};

DWORD styleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)); }
// The low two bits hold the kind as a number, not as flags: CBS_SIMPLE is 1, CBS_DROPDOWN 2 and
// CBS_DROPDOWNLIST 3. Testing a single bit would match two kinds.
bool isList(DWORD style) { return (style & 0x3) == CBS_DROPDOWNLIST; }
bool ownerDrawn(DWORD style) { return (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0; }
// An item height of 15 gives a field of 21 pixels. WM_WINDOWPOSCHANGING holds the window to this
// height.
int fieldHeight(const ComboState& s) { return s.fieldItemHeight + 6; }
int buttonWidth() { return GetSystemMetrics(SM_CXVSCROLL); }

RECT clientOf(HWND hwnd)
{
    RECT r;
    GetClientRect(hwnd, &r);
    return r;
}

RECT buttonRect(HWND hwnd)
{
    RECT c = clientOf(hwnd);
    // In a client area 100 wide with a 17 pixel scroll bar width, the button spans 83 to 100. The
    // max keeps its left edge inside a combo box narrower than the button.
    return RECT{std::max(c.left, c.right - buttonWidth()), c.top, c.right, c.bottom};
}

// Where the selected item (or the edit field) shows.
RECT itemRect(HWND hwnd)
{
    RECT c = clientOf(hwnd);
    RECT b = buttonRect(hwnd);
    return RECT{c.left + 2, c.top + 2, b.left - 1, c.bottom - 2};
}

// Asks the list for the length first, then for the text. An index below 0 or a length the list
// reports as an error gives an empty string.
std::string itemText(const ComboState& s, int i)
{
    if (i < 0) return std::string();
    LRESULT n = SendMessageA(s.list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
    if (n < 0) return std::string();
    // LB_GETTEXT also writes a terminating zero that LB_GETTEXTLEN does not count, hence one extra
    // byte, which the later resize drops again.
    std::string t(static_cast<size_t>(n) + 1, '\0');
    SendMessageA(s.list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(t.data()));
    t.resize(static_cast<size_t>(n));
    return t;
}

// Owner-drawn items without CBS_HASSTRINGS are bare data values, so their content must not be
// treated as text.
bool hasStrings(DWORD style) { return !ownerDrawn(style) || (style & CBS_HASSTRINGS); }

// No erase is requested because paint() fills the whole client area itself.
void redraw(HWND hwnd) { InvalidateRect(hwnd, nullptr, FALSE); }

// The edit field shows the selected item's text, all selected.
void showSelectionInEdit(HWND hwnd, ComboState& s)
{
    if (!s.edit) return;
    std::string t = hasStrings(styleOf(hwnd)) ? itemText(s, s.sel) : std::string();
    // SetWindowTextA makes the edit control send EN_UPDATE and EN_CHANGE before it returns. The
    // flag keeps WM_COMMAND from reporting them to the parent as typing by the user.
    s.settingText = true;
    SetWindowTextA(s.edit, t.c_str());
    s.settingText = false;
    SendMessageA(s.edit, EM_SETSEL, 0, -1);
}

// Commits a selection in sel, the list and the edit field together. The index is limited to -1
// through n - 1, so an empty list ends at -1. Callers that act for the user pass notifyChange as
// true; CB_SETCURSEL and the other program requests pass false.
void setSelection(HWND hwnd, ComboState& s, int i, bool notifyChange)
{
    int n = static_cast<int>(SendMessageA(s.list, LB_GETCOUNT, 0, 0));
    if (i >= n) i = n - 1;
    if (i < -1) i = -1;
    bool changed = i != s.sel;
    s.sel = i;
    SendMessageA(s.list, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
    // With an edit field the text is rewritten even for an unchanged index, since the user may
    // have typed over it.
    if (changed || s.edit) showSelectionInEdit(hwnd, s);
    redraw(hwnd);
    // Sent last, so a handler that asks for CB_GETCURSEL or the text already gets the new
    // selection.
    if (changed && notifyChange) NotifyParent(hwnd, CBN_SELCHANGE);
}

void layout(HWND hwnd, ComboState& s)
{
    if (!s.edit) return;
    RECT r = itemRect(hwnd);
    MoveWindow(s.edit, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

// The field takes the height of its item; the list keeps the rest of the creation height.
void measureField(HWND hwnd, ComboState& s)
{
    DWORD style = styleOf(hwnd);
    // The font gives the starting height: a line height of 13 makes an item of 15. An owner-drawn
    // combo box passes this to its parent as a suggestion in WM_MEASUREITEM.
    s.fieldItemHeight = LineHeight(ControlFont(s.font)) + 2;
    if (ownerDrawn(style)) {
        UINT id = static_cast<UINT>(GetDlgCtrlID(hwnd));
        // Item number -1 asks about the field itself rather than a row of the list.
        MEASUREITEMSTRUCT mis{ODT_COMBOBOX, id, static_cast<UINT>(-1), static_cast<UINT>(clientOf(hwnd).right),
                              static_cast<UINT>(s.fieldItemHeight), 0};
        SendMessageA(GetParent(hwnd), WM_MEASUREITEM, id, reinterpret_cast<LPARAM>(&mis));
        s.fieldItemHeight = std::max(1, static_cast<int>(mis.itemHeight));
    }
}

void fitHeight(HWND hwnd, ComboState& s)
{
    RECT w;
    GetWindowRect(hwnd, &w);
    // fieldItemHeight must already hold its new value here: WM_WINDOWPOSCHANGING then finds the
    // requested height equal to the field's and leaves listHeight alone.
    if (w.bottom - w.top != fieldHeight(s))
        SetWindowPos(hwnd, nullptr, 0, 0, w.right - w.left, fieldHeight(s), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    layout(hwnd, s);
}

void drop(HWND hwnd, ComboState& s)
{
    // A second call while the list is open does nothing, so CBN_DROPDOWN is sent once per opening.
    if (s.dropped || !IsWindowEnabled(hwnd)) return;
    NotifyParent(hwnd, CBN_DROPDOWN);
    // The CBN_DROPDOWN handler may destroy the combo box, so this is tested before s is used
    // again. The handler may also refill the list, which is why items are counted and measured
    // after it.
    if (!IsWindow(hwnd)) return;
    // Starts the list's cursor at the committed selection, which closeUp() later compares it with.
    SendMessageA(s.list, LB_SETCURSEL, static_cast<WPARAM>(s.sel), 0);
    RECT w;
    GetWindowRect(hwnd, &w);
    int width = std::max<int>(w.right - w.left, s.droppedWidth);
    int count = static_cast<int>(SendMessageA(s.list, LB_GETCOUNT, 0, 0));
    int itemHeight = static_cast<int>(SendMessageA(s.list, LB_GETITEMHEIGHT, 0, 0));
    int content = 0;
    for (int i = 0; i < count; ++i) content += static_cast<int>(SendMessageA(s.list, LB_GETITEMHEIGHT, static_cast<WPARAM>(i), 0));
    // The list shows its minimum of visible rows whatever height the box was created with, and
    // no more than its items need.
    int rows = 0;
    // Rows are measured one by one because an owner-drawn variable list can give each its own
    // height.
    for (int i = 0; i < std::min(count, s.minVisible); ++i)
        rows += static_cast<int>(SendMessageA(s.list, LB_GETITEMHEIGHT, static_cast<WPARAM>(i), 0));
    // The 2 allows for the list's border. Five items of 16 with listHeight 200 need 80 + 2, so the
    // height is 82. A hundred such items with minVisible 30 have rows = 480, which gives 482
    // although listHeight is 200.
    int height = std::min(std::max({s.listHeight, rows + 2, itemHeight + 2}), std::max(content, itemHeight) + 2);
    // Below the field, or above it when the work area ends first.
    MONITORINFO mi{sizeof(MONITORINFO), {}, {}, 0};
    GetMonitorInfoA(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &mi);
    int y = w.bottom;
    // The list goes above only if it fits there; otherwise it stays below. With a work area from 0
    // to 1040, a field from 979 to 1000 and a height of 200, the bottom would be 1200, so y
    // becomes 779.
    if (y + height > mi.rcWork.bottom && w.top - height >= mi.rcWork.top) y = w.top - height;
    // Moves the list left when it would pass the right edge of the work area.
    int x = std::min<int>(w.left, mi.rcWork.right - width);
    // Set before the list is shown, so messages handled during SetWindowPos already see the open
    // state.
    s.dropped = true;
    SetWindowPos(s.list, HWND_TOPMOST, x, y, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    SendMessageA(s.list, LB_SETTOPINDEX, static_cast<WPARAM>(std::max(0, s.sel)), 0);
    redraw(hwnd);
    SendMessageA(s.list, listbox::kTrackMouse, 0, 0);
}

// Hides the list and, when ok is set, commits its cursor as the selection. Cancelling, having no
// cursor or choosing the same item again leaves sel as it was.
void closeUp(HWND hwnd, ComboState& s, bool ok)
{
    if (!s.dropped) return;
    // Cleared first because the calls below can lead back here, for example through a focus change
    // in a notification handler; the nested call then returns at once.
    s.dropped = false;
    ShowWindow(s.list, SW_HIDE);
    // A hidden list that kept the mouse capture would go on receiving the mouse input meant for
    // other windows.
    if (GetCapture() == s.list) ReleaseCapture();
    redraw(hwnd);
    int chosen = static_cast<int>(SendMessageA(s.list, LB_GETCURSEL, 0, 0));
    bool changed = false;
    if (ok && chosen >= 0 && chosen != s.sel) {
        s.sel = chosen;
        showSelectionInEdit(hwnd, s);
        changed = true;
    } else {
        // Moves the list's cursor back to sel, undoing what arrow keys or the mouse did while the
        // list was open.
        SendMessageA(s.list, LB_SETCURSEL, static_cast<WPARAM>(s.sel), 0);
        if (ok && s.edit) SendMessageA(s.edit, EM_SETSEL, 0, -1);
    }
    // The order is CBN_SELENDOK or CBN_SELENDCANCEL, then CBN_CLOSEUP, then CBN_SELCHANGE. sel is
    // already updated, so each handler reads the final selection.
    NotifyParent(hwnd, ok ? CBN_SELENDOK : CBN_SELENDCANCEL);
    NotifyParent(hwnd, CBN_CLOSEUP);
    if (changed) NotifyParent(hwnd, CBN_SELCHANGE);
}

void toggle(HWND hwnd, ComboState& s)
{
    if (s.dropped) closeUp(hwnd, s, true);
    else drop(hwnd, s);
}

// Keys of the combo box, whether it or its edit field has the focus; answers whether taken.
bool keyDown(HWND hwnd, ComboState& s, WPARAM key, bool alt)
{
    // Handled before the test for alt below, which gives back all other Alt combinations.
    if (key == VK_F4 || (alt && (key == VK_DOWN || key == VK_UP))) {
        if (key == VK_F4 && s.extendedUi) return false;
        toggle(hwnd, s);
        return true;
    }
    if (alt) return false;
    if (s.dropped) {
        // Return and Escape are taken only while the list is open; otherwise they fall through to
        // the default case and stay available to the edit field or the dialog.
        if (key == VK_RETURN) {
            closeUp(hwnd, s, true);
            return true;
        }
        if (key == VK_ESCAPE) {
            closeUp(hwnd, s, false);
            return true;
        }
    }
    int n = static_cast<int>(SendMessageA(s.list, LB_GETCOUNT, 0, 0));
    // With no items there is nothing to move to, and the clamp below would get an upper bound of
    // -1. The movement keys still count as taken.
    if (n == 0) return key == VK_UP || key == VK_DOWN || key == VK_PRIOR || key == VK_NEXT;
    // A page is one row less than fits in listHeight: 100 / 16 gives 6, so the step is 5. Both max
    // calls keep the divisor and the step at 1 or more.
    int page = std::max(1, s.listHeight / std::max(1, static_cast<int>(SendMessageA(s.list, LB_GETITEMHEIGHT, 0, 0))) - 1);
    // An open list moves from its own cursor, a closed one from the committed selection.
    int from = s.dropped ? static_cast<int>(SendMessageA(s.list, LB_GETCURSEL, 0, 0)) : s.sel;
    int to;
    switch (key) {
    case VK_UP: to = from - 1; break;
    case VK_DOWN:
        if (!s.dropped && s.extendedUi) {
            drop(hwnd, s);
            return true;
        }
        to = from + 1;
        break;
    case VK_PRIOR: to = from - page; break;
    case VK_NEXT: to = from + page; break;
    case VK_HOME:
    case VK_END:
        if (s.edit) return false;  // the edit field's own keys
        to = key == VK_HOME ? 0 : n - 1;
        break;
    default: return false;
    }
    to = std::clamp(to, 0, n - 1);
    if (from < 0 && (key == VK_UP || key == VK_PRIOR)) to = 0;
    if (s.dropped) {
        // While the list is open a key moves just its cursor; sel and CBN_SELCHANGE wait for
        // closeUp().
        SendMessageA(s.list, LB_SETCURSEL, static_cast<WPARAM>(to), 0);
        return true;
    }
    setSelection(hwnd, s, to, true);
    return true;
}

LRESULT dialogCode(const ComboState& s, LPARAM lParam, LRESULT base)
{
    auto* m = reinterpret_cast<const MSG*>(lParam);
    // Claims Return and Escape while the list is open; a dialog would otherwise use them for its
    // default and cancel buttons. m can be null, since WM_GETDLGCODE may come without a message.
    if (s.dropped && m && m->message == WM_KEYDOWN && (m->wParam == VK_RETURN || m->wParam == VK_ESCAPE)) base |= DLGC_WANTMESSAGE;
    return base;
}

// The edit field of a drop-down passes the list's keys to its combo box.
LRESULT editProc(HWND edit, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND combo = GetParent(edit);
    ComboState* s = StateOf<ComboState>(combo);
    // Without combo box state there is no saved procedure to call, so the message goes straight to
    // EditProc.
    WNDPROC base = s ? s->editProc : EditProc;
    if (s) {
        switch (msg) {
        case WM_KEYDOWN:
            if (keyDown(combo, *s, wParam, false)) return 0;
            break;
        case WM_SYSKEYDOWN:
            // Other Alt keys are kept away from keyDown(), which would otherwise toggle the list
            // on Alt+F4.
            if ((wParam == VK_DOWN || wParam == VK_UP) && keyDown(combo, *s, wParam, true)) return 0;
            break;
        case WM_GETDLGCODE:
            return dialogCode(*s, lParam, CallWindowProcA(base, edit, msg, wParam, lParam) | DLGC_WANTARROWS);
        case WM_MOUSEWHEEL:
            return SendMessageA(combo, msg, wParam, lParam);
        default: break;
        }
    }
    return CallWindowProcA(base, edit, msg, wParam, lParam);
}

void paint(HWND hwnd, HDC dc, ComboState& s)
{
    DWORD style = styleOf(hwnd);
    RECT c = clientOf(hwnd);
    bool enabled = IsWindowEnabled(hwnd) != FALSE;
    // RestoreDC at the end undoes the colours, font and clipping set below, also for a device
    // context passed in by WM_PRINTCLIENT.
    int saved = SaveDC(dc);
    HBRUSH brush = ControlColors(hwnd, dc, enabled ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC);
    FillRect(dc, &c, brush);
    RECT b = buttonRect(hwnd);
    if (s.dropped) FillColor(dc, b, look::kPressedFace);
    // A chevron pointing down.
    {
        int cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
        POINT pts[3] = {{cx - 4, cy - 2}, {cx + 4, cy - 2}, {cx, cy + 2}};
        HBRUSH glyph = CreateSolidBrush(GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
        HGDIOBJ oldBrush = SelectObject(dc, glyph);
        HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
        Polygon(dc, pts, 3);
        // The brush has to be out of the device context before DeleteObject can free it.
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
        DeleteObject(glyph);
    }
    // Drawn after the background and the button so that the border stays visible over both.
    HBRUSH frame = CreateSolidBrush((s.focus || s.dropped) && enabled ? look::kAccent : look::kFieldBorder);
    FrameRect(dc, &c, frame);
    DeleteObject(frame);
    // With an edit field the child draws the text itself, so item drawing is limited to the
    // drop-down list.
    if (isList(style)) {
        RECT item = itemRect(hwnd);
        bool highlight = s.focus && !s.dropped;
        if (ownerDrawn(style)) {
            DRAWITEMSTRUCT dis{};
            dis.CtlType = ODT_COMBOBOX;
            dis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
            // Without a selection this is -1 converted to UINT, and itemData is 0, so the parent
            // can recognise an empty field.
            dis.itemID = static_cast<UINT>(s.sel);
            dis.itemAction = ODA_DRAWENTIRE;
            dis.itemState = ODS_COMBOBOXEDIT | (highlight ? ODS_SELECTED | ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
            dis.hwndItem = hwnd;
            dis.hDC = dc;
            dis.rcItem = item;
            dis.itemData = s.sel >= 0 ? static_cast<ULONG_PTR>(SendMessageA(s.list, LB_GETITEMDATA, static_cast<WPARAM>(s.sel), 0)) : 0;
            // Keeps the parent's drawing off the border and the button.
            IntersectClipRect(dc, item.left, item.top, item.right, item.bottom);
            SendMessageA(GetParent(hwnd), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        } else {
            SelectObject(dc, ControlFont(s.font));
            SetBkMode(dc, TRANSPARENT);
            if (highlight) {
                FillRect(dc, &item, GetSysColorBrush(COLOR_HIGHLIGHT));
                SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
            } else if (!enabled) {
                SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
            }
            RECT t = item;
            t.left += 2;
            std::string text = itemText(s, s.sel);
            DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
        }
    }
    RestoreDC(dc, saved);
}

void create(HWND hwnd, ComboState& s, const CREATESTRUCTA& cs)
{
    DWORD style = cs.style;
    measureField(hwnd, s);
    // The field must be measured first: a creation height of 200 and a field of 21 leave 179 for
    // the list.
    s.listHeight = std::max(0, cs.cy - fieldHeight(s));
    // The owner-draw bits are copied as they are because the CBS_ and LBS_ flags have the same
    // values.
    DWORD listStyle = WS_POPUP | WS_BORDER | WS_VSCROLL | LBS_COMBOBOX | LBS_NOTIFY | (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE));
    if (style & CBS_SORT) listStyle |= LBS_SORT;
    if (style & CBS_HASSTRINGS) listStyle |= LBS_HASSTRINGS;
    if (style & CBS_DISABLENOSCROLL) listStyle |= LBS_DISABLENOSCROLL;
    if (style & CBS_NOINTEGRALHEIGHT) listStyle |= LBS_NOINTEGRALHEIGHT;
    // As a popup the list can reach beyond the parent window, and WS_EX_NOACTIVATE keeps a click
    // on it from activating it.
    s.list = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, "ComboLBox", "", listStyle, 0, 0, std::max(cs.cx, 1),
                             std::max(s.listHeight, 1), hwnd, nullptr, cs.hInstance, hwnd);
    if (!isList(style)) {
        DWORD editStyle = WS_CHILD | WS_VISIBLE | ((style & CBS_AUTOHSCROLL) ? ES_AUTOHSCROLL : 0) |
                          ((style & CBS_UPPERCASE) ? ES_UPPERCASE : 0) | ((style & CBS_LOWERCASE) ? ES_LOWERCASE : 0);
        s.edit = CreateWindowExA(0, "Edit", "", editStyle, 0, 0, 1, 1, hwnd, reinterpret_cast<HMENU>(static_cast<uintptr_t>(kEditId)),
                                 cs.hInstance, nullptr);
        if (s.edit) s.editProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(s.edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(editProc)));
    }
    fitHeight(hwnd, s);
}

// Results go back unchanged because LB_ERR and LB_ERRSPACE have the same values as CB_ERR and
// CB_ERRSPACE.
LRESULT toList(const ComboState& s, UINT msg, WPARAM wParam, LPARAM lParam) { return SendMessageA(s.list, msg, wParam, lParam); }

}  // namespace

LRESULT ComboBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    ComboState* s = TrackState<ComboState>(hwnd, msg);
    if (!s) return DefWindowProcA(hwnd, msg, wParam, lParam);
    DWORD style = styleOf(hwnd);
    switch (msg) {
    case WM_CREATE:
        create(hwnd, *s, *reinterpret_cast<CREATESTRUCTA*>(lParam));
        // Returning -1 makes the creation of the window fail when there is no list.
        return s->list ? 0 : -1;
    case WM_DESTROY:
        if (s->list) DestroyWindow(s->list);
        s->list = nullptr;
        return 0;
    case WM_NCCALCSIZE: return 0;  // WS_VSCROLL belongs to the list: no frame, no bars
    case WM_NCPAINT: return 0;
    case WM_NCHITTEST: return HTCLIENT;
    case WM_WINDOWPOSCHANGING: {
        // A new height sizes the list; the field keeps its own.
        auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
        // While fieldItemHeight is still 0, during creation, the size passes untouched. Later, a
        // request for 200 with a field of 21 stores 179 for the list and keeps the window at 21; a
        // smaller request leaves listHeight as it is.
        if (wp && !(wp->flags & SWP_NOSIZE) && s->fieldItemHeight && wp->cy != fieldHeight(*s)) {
            if (wp->cy > fieldHeight(*s)) s->listHeight = wp->cy - fieldHeight(*s);
            wp->cy = fieldHeight(*s);
        }
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    case WM_SIZE: layout(hwnd, *s); return 0;
    case WM_GETDLGCODE: return dialogCode(*s, lParam, DLGC_WANTARROWS | DLGC_WANTCHARS);
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (dc) paint(hwnd, dc, *s);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_PRINTCLIENT: paint(hwnd, reinterpret_cast<HDC>(wParam), *s); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_SETFONT:
        s->font = reinterpret_cast<HFONT>(wParam);
        if (s->edit) SendMessageA(s->edit, WM_SETFONT, wParam, lParam);
        SendMessageA(s->list, WM_SETFONT, wParam, FALSE);
        // An owner-drawn field keeps the height its parent gave; measuring again would send
        // another WM_MEASUREITEM.
        if (!ownerDrawn(style)) measureField(hwnd, *s);
        fitHeight(hwnd, *s);
        if (lParam) redraw(hwnd);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_ENABLE:
        if (s->edit) EnableWindow(s->edit, wParam != 0);
        if (!wParam) closeUp(hwnd, *s, false);
        redraw(hwnd);
        return 0;
    case WM_SETFOCUS:
        if (s->edit) {
            // The child's EN_SETFOCUS then sets the focus flag and notifies the parent, so
            // returning here avoids a second CBN_SETFOCUS.
            SetFocus(s->edit);
            return 0;
        }
        s->focus = true;
        redraw(hwnd);
        NotifyParent(hwnd, CBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        if (s->edit) return 0;
        closeUp(hwnd, *s, false);
        s->focus = false;
        redraw(hwnd);
        NotifyParent(hwnd, CBN_KILLFOCUS);
        return 0;
    case WM_COMMAND:
        // The second test matters for a drop-down list: a null lParam would otherwise equal the
        // null edit handle.
        if (reinterpret_cast<HWND>(lParam) == s->edit && s->edit) {
            switch (HIWORD(wParam)) {
            case EN_CHANGE:
                if (!s->settingText) NotifyParent(hwnd, CBN_EDITCHANGE);
                break;
            case EN_UPDATE:
                if (!s->settingText) NotifyParent(hwnd, CBN_EDITUPDATE);
                break;
            case EN_SETFOCUS:
                s->focus = true;
                redraw(hwnd);
                NotifyParent(hwnd, CBN_SETFOCUS);
                break;
            case EN_KILLFOCUS:
                closeUp(hwnd, *s, false);
                s->focus = false;
                redraw(hwnd);
                NotifyParent(hwnd, CBN_KILLFOCUS);
                break;
            default: break;
            }
        } else if (reinterpret_cast<HWND>(lParam) == s->list && HIWORD(wParam) == LBN_DBLCLK) {
            NotifyParent(hwnd, CBN_DBLCLK);
        }
        return 0;
    case WM_STYLECHANGED:
        // A combo box made owner-drawn variable after its creation measures its items from then on.
        if (static_cast<int>(wParam) == GWL_STYLE && s->list) {
            DWORD ownerBits = reinterpret_cast<const STYLESTRUCT*>(lParam)->styleNew & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE);
            LONG listStyle = GetWindowLongA(s->list, GWL_STYLE) & ~static_cast<LONG>(LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE);
            SetWindowLongA(s->list, GWL_STYLE, listStyle | static_cast<LONG>(ownerBits));
        }
        return 0;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORLISTBOX:
        // The edit field's colours come from the combo box's parent.
        if (LRESULT r = SendMessageA(GetParent(hwnd), msg, wParam, lParam)) return r;
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    case listbox::kListDone: {
        // A click on the field or its button while the list is open only closes it.
        closeUp(hwnd, *s, wParam != 0);
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        RECT b = buttonRect(hwnd);
        if (s->edit) {
            // Clicks beside the button are ignored here because the child covers the text area.
            if (!PtInRect(&b, p)) return 0;
            SetFocus(s->edit);
        } else {
            SetFocus(hwnd);
        }
        if (GetFocus() == hwnd || GetFocus() == s->edit) toggle(hwnd, *s);
        return 0;
    }
    case WM_KEYDOWN:
        if (!keyDown(hwnd, *s, wParam, false)) return DefWindowProcA(hwnd, msg, wParam, lParam);
        return 0;
    case WM_SYSKEYDOWN:
        // Leaves Alt+F4 and the other system keys to DefWindowProcA.
        if ((wParam == VK_DOWN || wParam == VK_UP) && keyDown(hwnd, *s, wParam, true)) return 0;
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    case WM_CHAR: {
        // A letter chooses the next item that starts with it.
        if (wParam <= ' ' || !hasStrings(style)) return 0;
        char text[2] = {static_cast<char>(wParam), 0};
        // LB_FINDSTRING starts after the given index and wraps round, so pressing the same letter
        // again steps through the matching items.
        int from = s->dropped ? static_cast<int>(SendMessageA(s->list, LB_GETCURSEL, 0, 0)) : s->sel;
        int i = static_cast<int>(SendMessageA(s->list, LB_FINDSTRING, static_cast<WPARAM>(from), reinterpret_cast<LPARAM>(text)));
        if (i < 0) return 0;
        if (s->dropped) SendMessageA(s->list, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
        else setSelection(hwnd, *s, i, true);
        return 0;
    }
    case WM_MOUSEWHEEL: {
        if (s->dropped) return SendMessageA(s->list, msg, wParam, lParam);
        int steps = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
        int n = static_cast<int>(SendMessageA(s->list, LB_GETCOUNT, 0, 0));
        // Rolling up gives positive steps and a lower index: a delta of 240 moves from item 5 to
        // item 3. The n test keeps the clamp range valid.
        if (steps && n) setSelection(hwnd, *s, std::clamp(s->sel - steps, 0, n - 1), true);
        return 0;
    }
    case WM_SETTEXT:
        if (s->edit) return SendMessageA(s->edit, WM_SETTEXT, wParam, lParam);
        {
            // A drop-down list shows only its items: the text chooses one.
            int i = static_cast<int>(SendMessageA(s->list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), lParam));
            // Text that matches no item exactly leaves the selection unchanged.
            if (i < 0) return CB_ERR;
            setSelection(hwnd, *s, i, false);
            return TRUE;
        }
    case WM_GETTEXT:
        if (s->edit) return SendMessageA(s->edit, WM_GETTEXT, wParam, lParam);
        {
            std::string t = itemText(*s, s->sel);
            auto* buf = reinterpret_cast<char*>(lParam);
            if (!buf || wParam == 0) return 0;
            // Leaves room for the terminator: a buffer of 4 receives at most 3 characters and the
            // zero. A size of 0 has already returned, so the subtraction cannot wrap.
            size_t n = std::min(t.size(), static_cast<size_t>(wParam) - 1);
            std::memcpy(buf, t.data(), n);
            buf[n] = 0;
            return static_cast<LRESULT>(n);
        }
    case WM_GETTEXTLENGTH:
        if (s->edit) return SendMessageA(s->edit, WM_GETTEXTLENGTH, 0, 0);
        return static_cast<LRESULT>(itemText(*s, s->sel).size());
    case CB_ADDSTRING:
    case CB_INSERTSTRING: {
        LRESULT i = toList(*s, msg == CB_ADDSTRING ? LB_ADDSTRING : LB_INSERTSTRING, wParam, lParam);
        // An item added at or before the selection pushes it down: with sel 2 and a new item at 1,
        // sel becomes 3 and still names the same item.
        if (i >= 0 && s->sel >= i) ++s->sel;
        return i;
    }
    case CB_DELETESTRING: {
        int i = static_cast<int>(wParam);
        LRESULT r = toList(*s, LB_DELETESTRING, wParam, 0);
        if (r >= 0) {
            // Deleting the selected item clears the selection and the edit text. Deleting an
            // earlier one shifts it: with sel 4, removing item 2 makes it 3.
            if (i == s->sel) {
                s->sel = -1;
                showSelectionInEdit(hwnd, *s);
            } else if (i < s->sel) {
                --s->sel;
            }
            redraw(hwnd);
        }
        return r;
    }
    case CB_RESETCONTENT:
        toList(*s, LB_RESETCONTENT, 0, 0);
        s->sel = -1;
        showSelectionInEdit(hwnd, *s);
        redraw(hwnd);
        return CB_OKAY;
    case CB_GETCOUNT: return toList(*s, LB_GETCOUNT, 0, 0);
    case CB_GETCURSEL: return s->sel;
    case CB_SETCURSEL: {
        int i = static_cast<int>(wParam);
        int n = static_cast<int>(toList(*s, LB_GETCOUNT, 0, 0));
        if (i < 0 || i >= n) {
            // An index out of range, including -1, clears the selection and answers CB_ERR.
            setSelection(hwnd, *s, -1, false);
            return CB_ERR;
        }
        setSelection(hwnd, *s, i, false);
        return i;
    }
    case CB_GETLBTEXT: return toList(*s, LB_GETTEXT, wParam, lParam);
    case CB_GETLBTEXTLEN: return toList(*s, LB_GETTEXTLEN, wParam, 0);
    case CB_GETITEMDATA: return toList(*s, LB_GETITEMDATA, wParam, 0);
    case CB_SETITEMDATA: return toList(*s, LB_SETITEMDATA, wParam, lParam);
    case CB_FINDSTRING: return toList(*s, LB_FINDSTRING, wParam, lParam);
    case CB_FINDSTRINGEXACT: return toList(*s, LB_FINDSTRINGEXACT, wParam, lParam);
    case CB_SELECTSTRING: {
        int i = static_cast<int>(toList(*s, LB_FINDSTRING, wParam, lParam));
        if (i < 0) return CB_ERR;
        setSelection(hwnd, *s, i, false);
        return i;
    }
    case CB_SHOWDROPDOWN:
        if (wParam) drop(hwnd, *s);
        else closeUp(hwnd, *s, false);
        return TRUE;
    case CB_GETDROPPEDSTATE: return s->dropped;
    case CB_SETMINVISIBLE:
        if (static_cast<int>(wParam) <= 0) return FALSE;
        s->minVisible = static_cast<int>(wParam);
        return TRUE;
    case CB_GETMINVISIBLE: return s->minVisible;
    case CB_GETDROPPEDCONTROLRECT: {
        if (!lParam) return CB_ERR;
        RECT r;
        GetWindowRect(hwnd, &r);
        r.right = r.left + std::max<int>(r.right - r.left, s->droppedWidth);
        // Reports the field plus the stored listHeight below it; drop() computes the real height
        // and place when the list opens.
        r.bottom += s->listHeight;
        *reinterpret_cast<RECT*>(lParam) = r;
        return CB_OKAY;
    }
    case CB_GETDROPPEDWIDTH: {
        RECT r;
        GetWindowRect(hwnd, &r);
        return std::max<int>(r.right - r.left, s->droppedWidth);
    }
    case CB_SETDROPPEDWIDTH: {
        s->droppedWidth = static_cast<int>(wParam);
        RECT r;
        GetWindowRect(hwnd, &r);
        // The answer is the width in effect, which is not less than the combo box itself. An open
        // list takes it at its next opening.
        return std::max<int>(r.right - r.left, s->droppedWidth);
    }
    case CB_SETITEMHEIGHT: {
        int h = static_cast<int>(lParam);
        if (h <= 0 || h > 255) return CB_ERR;
        // Index -1 addresses the field: a height of 20 makes the window 26 high. Other indexes go
        // to the list's rows.
        if (static_cast<int>(wParam) == -1) {
            s->fieldItemHeight = h;
            fitHeight(hwnd, *s);
            redraw(hwnd);
            return CB_OKAY;
        }
        return toList(*s, LB_SETITEMHEIGHT, wParam, lParam);
    }
    case CB_GETITEMHEIGHT:
        if (static_cast<int>(wParam) == -1) return s->fieldItemHeight;
        return toList(*s, LB_GETITEMHEIGHT, wParam, 0);
    case CB_SETEXTENDEDUI: s->extendedUi = wParam != 0; return CB_OKAY;
    case CB_GETEXTENDEDUI: return s->extendedUi;
    case CB_GETTOPINDEX: return toList(*s, LB_GETTOPINDEX, 0, 0);
    case CB_SETTOPINDEX: return toList(*s, LB_SETTOPINDEX, wParam, 0);
    case CB_INITSTORAGE: return toList(*s, LB_INITSTORAGE, wParam, lParam);
    case CB_LIMITTEXT:
        if (!s->edit) return FALSE;
        SendMessageA(s->edit, EM_LIMITTEXT, wParam, 0);
        return TRUE;
    case CB_GETEDITSEL:
        if (!s->edit) return CB_ERR;
        return SendMessageA(s->edit, EM_GETSEL, wParam, lParam);
    case CB_SETEDITSEL:
        if (!s->edit) return CB_ERR;
        // The halves are read as signed 16-bit numbers, so an end of 0xFFFF becomes -1, which
        // EM_SETSEL takes as the end of the text.
        SendMessageA(s->edit, EM_SETSEL, static_cast<WPARAM>(static_cast<int>(static_cast<short>(LOWORD(lParam)))),
                     static_cast<LPARAM>(static_cast<short>(HIWORD(lParam))));
        return TRUE;
    case CB_GETCOMBOBOXINFO: {
        auto* info = reinterpret_cast<COMBOBOXINFO*>(lParam);
        // The caller must fill in cbSize beforehand; a different size is refused and nothing is
        // written.
        if (!info || info->cbSize != sizeof(COMBOBOXINFO)) return FALSE;
        info->rcItem = itemRect(hwnd);
        info->rcButton = buttonRect(hwnd);
        info->stateButton = s->dropped ? STATE_SYSTEM_PRESSED : 0;
        info->hwndCombo = hwnd;
        // Without an edit field the combo box names itself as the item window.
        info->hwndItem = s->edit ? s->edit : hwnd;
        info->hwndList = s->list;
        return TRUE;
    }
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

}  // namespace korvelin::controls

// Goes through a message so that the combo box's own procedure fills the structure from its state.
BOOL GetComboBoxInfo(HWND combo, PCOMBOBOXINFO info)
{
    return static_cast<BOOL>(SendMessageA(combo, CB_GETCOMBOBOXINFO, 0, reinterpret_cast<LPARAM>(info)));
}
