/*
 * Runs a list box as a window procedure over one state record per window, both as a plain control
 * and as the drop-down list of a combo box. Messages change the items, the selection or the first
 * visible item through shared helpers, which then refresh the scroll bar and invalidate the
 * window; painting later reads the same state. Item positions are not stored but summed from the
 * heights, starting at the first visible item. Owner-drawn lists ask their owner for heights,
 * order and drawing by synchronous messages, and a combo box's list sends these to the combo box's
 * parent instead of its own.
 */
#include "win32/controls/ListBox.h"

#include "win32/controls/ControlSupport.h"

#include <strings.h>

namespace korvelin::controls {

namespace {

struct Item {
    std::string text;
    // Set by LB_SETITEMDATA, or, in an owner-drawn list without strings, the very value passed to
    // LB_ADDSTRING or LB_INSERTSTRING.
    ULONG_PTR data = 0;
    int height = 0;  // variable owner-drawn items
    // Counts in multiple-selection lists; a single-selection list goes by ListBoxState::cur.
    bool selected = false;
};

// The indexes cur, caret and anchor are -1 for none. They refer to positions in items, so whatever
// inserts or erases an item has to shift them too.
struct ListBoxState {
    std::vector<Item> items;
    int cur = -1;     // the selection of a single-selection list
    int caret = -1;   // the item with the focus rectangle
    int anchor = -1;  // where an extended selection started
    // The item drawn at y 0; it is also the scroll bar's position, which counts items and not
    // pixels.
    int top = 0;
    // The height of all items in a fixed list, and the fallback for items of a variable list
    // without a height of their own.
    int itemHeight = 0;
    HFONT font = nullptr;
    bool focus = false;
    // The button went down on an item and the list holds the capture, so mouse moves drag the
    // selection.
    bool tracking = false;
    // The combo box this list drops down from, taken from the creation parameters; null for a
    // plain list box.
    HWND combo = nullptr;
    // From listbox::kTrackMouse until the list reports listbox::kListDone, the mouse messages go
    // to comboMouse.
    bool comboTracking = false;
    bool scrolling = false;  // the open list's scroll bar is being used
    bool scrollBar = false;  // created with WS_VSCROLL: shown whenever the items need it
};

DWORD styleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)); }
bool multiple(DWORD style) { return (style & LBS_MULTIPLESEL) != 0; }
// LBS_MULTIPLESEL wins when both styles are set, so multiple and extended are never true together.
bool extended(DWORD style) { return (style & LBS_EXTENDEDSEL) != 0 && !(style & LBS_MULTIPLESEL); }
bool multiSelect(DWORD style) { return (style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }
bool ownerDrawn(DWORD style) { return (style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }
bool variable(DWORD style) { return (style & LBS_OWNERDRAWVARIABLE) != 0; }
// LBS_HASSTRINGS matters for owner-drawn lists alone; the others hold strings whatever the style
// says.
bool hasStrings(DWORD style) { return !ownerDrawn(style) || (style & LBS_HASSTRINGS); }

// Who hears of the items: the parent, or for a drop-down list the combo box's parent.
struct Owner {
    HWND window;
    UINT id;
    UINT type;
    HWND item;
};

// Type, id and item window change together with the receiver, so the combo box's parent sees
// messages that seem to come from the combo box itself.
Owner ownerOf(HWND hwnd, const ListBoxState& s)
{
    if (s.combo) return Owner{GetParent(s.combo), static_cast<UINT>(GetDlgCtrlID(s.combo)), ODT_COMBOBOX, s.combo};
    return Owner{GetParent(hwnd), static_cast<UINT>(GetDlgCtrlID(hwnd)), ODT_LISTBOX, hwnd};
}

int count(const ListBoxState& s) { return static_cast<int>(s.items.size()); }

int heightOf(HWND hwnd, const ListBoxState& s, int i)
{
    // Items added before the list became variable keep the fixed height.
    if (variable(styleOf(hwnd)) && i >= 0 && i < count(s) && s.items[static_cast<size_t>(i)].height > 0)
        return s.items[static_cast<size_t>(i)].height;
    // At least 1, so that the loops that add up heights move forward even before an item height is
    // known.
    return std::max(1, s.itemHeight);
}

RECT clientOf(HWND hwnd)
{
    RECT r;
    GetClientRect(hwnd, &r);
    return r;
}

// Items that fit wholly from the top down (at least one).
int pageSize(HWND hwnd, const ListBoxState& s, int from)
{
    int h = clientOf(hwnd).bottom, y = 0, n = 0;
    for (int i = from; i < count(s); ++i) {
        // An item that is cut off at the bottom does not count: with a client height of 50 and
        // items of 20, y reaches 20, 40 and 60, which gives 2.
        y += heightOf(hwnd, s, i);
        if (y > h) break;
        ++n;
    }
    // With no item to measure, as in an empty list, the page is worked out from the fixed height.
    if (from >= count(s)) n = std::max(1, h / std::max(1, s.itemHeight));
    return std::max(1, n);
}

RECT itemRect(HWND hwnd, const ListBoxState& s, int i)
{
    RECT c = clientOf(hwnd);
    // Items above the first visible one get negative coordinates: with top 5 and items of 16, item
    // 3 runs from -32 to -16.
    int y = 0;
    if (i >= s.top)
        for (int k = s.top; k < i; ++k) y += heightOf(hwnd, s, k);
    else
        for (int k = i; k < s.top; ++k) y -= heightOf(hwnd, s, k);
    return RECT{c.left, y, c.right, y + heightOf(hwnd, s, i)};
}

// The item at a client point; `inside` tells whether the point lies on it.
int itemAt(HWND hwnd, const ListBoxState& s, POINT p, bool* inside = nullptr)
{
    RECT c = clientOf(hwnd);
    bool in = PtInRect(&c, p) != FALSE;
    if (count(s) == 0) {
        if (inside) *inside = false;
        return -1;
    }
    int y = 0, i = s.top;
    // A point above the client area names the item just before the top, so dragging upwards
    // scrolls by one item for each mouse move.
    if (p.y < 0) {
        i = std::max(0, s.top - 1);
        in = false;
    } else {
        // Stops at the last item, so a point below it still yields the last index, with `inside`
        // false. The walk ignores the client's bottom edge, and a point under the window finds the
        // item that would lie there.
        for (; i < count(s) - 1; ++i) {
            int h = heightOf(hwnd, s, i);
            if (p.y < y + h) break;
            y += h;
        }
        if (p.y >= y + heightOf(hwnd, s, i)) in = false;
    }
    if (inside) *inside = in;
    return i;
}

void updateScrollBar(HWND hwnd, const ListBoxState& s)
{
    DWORD style = styleOf(hwnd);
    if (!s.scrollBar) return;
    // The range and the position count items, so a thumb position can be used directly as the new
    // top index.
    SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, count(s) - 1),
                  static_cast<UINT>(pageSize(hwnd, s, s.top)), s.top, 0};
    // Keeps the bar visible but disabled when all items fit, where it would otherwise be hidden.
    if (style & LBS_DISABLENOSCROLL) si.fMask |= SIF_DISABLENOSCROLL;
    SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
}

void redraw(HWND hwnd) { InvalidateRect(hwnd, nullptr, TRUE); }

// Every scroll goes through here and is clamped, so callers may pass values out of range, such as
// -1 or the item count.
void setTop(HWND hwnd, ListBoxState& s, int top)
{
    int last = count(s) - 1;
    // The last page is the furthest the list scrolls.
    int maxTop = 0;
    // Fills the client from the last item upwards: with a height of 50 and ten items of 20, h goes
    // 30, 10, -10 at item 7, so maxTop is 8.
    for (int h = clientOf(hwnd).bottom, i = last; i >= 0; --i) {
        h -= heightOf(hwnd, s, i);
        if (h < 0) {
            maxTop = i + 1;
            break;
        }
    }
    // If even the last item is taller than the client, maxTop is one past the end and is cut back
    // to last. An empty list has last -1 and ends up at 0.
    top = std::clamp(top, 0, std::max(0, std::min(maxTop, last)));
    if (top == s.top) return;
    s.top = top;
    updateScrollBar(hwnd, s);
    redraw(hwnd);
}

// Scrolls as little as needed: an item above the view becomes the first one, an item below it
// becomes the last one that fits.
void ensureVisible(HWND hwnd, ListBoxState& s, int i)
{
    if (i < 0 || i >= count(s)) return;
    if (i < s.top) {
        setTop(hwnd, s, i);
        return;
    }
    int last = s.top + pageSize(hwnd, s, s.top) - 1;
    if (i <= last) return;
    // Walks up from the item while its predecessors still fit above it. With a height of 50 and
    // items of 20, item 9 leaves 30, item 8 leaves 10, and item 7 no longer fits, so top is 8.
    int top = i, h = clientOf(hwnd).bottom - heightOf(hwnd, s, i);
    while (top > 0 && h - heightOf(hwnd, s, top - 1) >= 0) h -= heightOf(hwnd, s, --top);
    setTop(hwnd, s, top);
}

void notify(HWND hwnd, const ListBoxState& s, WORD code)
{
    // This comes before the LBS_NOTIFY test, so a combo box is told even if its list lacks that
    // style.
    if (s.combo) {
        // The combo box hears of everything its list does.
        SendMessageA(s.combo, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(hwnd)), code), reinterpret_cast<LPARAM>(hwnd));
        return;
    }
    if (styleOf(hwnd) & LBS_NOTIFY) NotifyParent(hwnd, code);
}

// The font's line height is the starting value, and the owner of a fixed owner-drawn list may
// replace it in its answer. Variable lists skip the question here, since insert asks for each
// item.
void measureFixed(HWND hwnd, ListBoxState& s)
{
    s.itemHeight = LineHeight(ControlFont(s.font));
    DWORD style = styleOf(hwnd);
    if (!ownerDrawn(style) || variable(style)) return;
    Owner o = ownerOf(hwnd, s);
    MEASUREITEMSTRUCT mis{o.type, o.id, 0, static_cast<UINT>(clientOf(hwnd).right), static_cast<UINT>(s.itemHeight), 0};
    SendMessageA(o.window, WM_MEASUREITEM, o.id, reinterpret_cast<LPARAM>(&mis));
    s.itemHeight = std::max(1, static_cast<int>(mis.itemHeight));
}

// insert calls this before the item is in the list, so the index is the place it is about to take
// and the data has to be passed separately.
int measureItem(HWND hwnd, ListBoxState& s, int index, ULONG_PTR data)
{
    Owner o = ownerOf(hwnd, s);
    MEASUREITEMSTRUCT mis{o.type, o.id, static_cast<UINT>(index), static_cast<UINT>(clientOf(hwnd).right),
                          static_cast<UINT>(s.itemHeight), data};
    SendMessageA(o.window, WM_MEASUREITEM, o.id, reinterpret_cast<LPARAM>(&mis));
    return std::max(1, static_cast<int>(mis.itemHeight));
}

// Negative when `a` sorts before the item at `index`.
int compare(HWND hwnd, ListBoxState& s, const Item& a, int index)
{
    const Item& b = s.items[static_cast<size_t>(index)];
    DWORD style = styleOf(hwnd);
    if (hasStrings(style)) return strcasecmp(a.text.c_str(), b.text.c_str());
    Owner o = ownerOf(hwnd, s);
    // The new item has no index yet, hence -1; the owner has to compare by the data values.
    COMPAREITEMSTRUCT cis{o.type, o.id, o.item, static_cast<UINT>(-1), a.data, static_cast<UINT>(index), b.data, 0};
    return static_cast<int>(SendMessageA(o.window, WM_COMPAREITEM, o.id, reinterpret_cast<LPARAM>(&cis)));
}

// Returns the index where the item ended up, or LB_ERR. A null string is stored as an empty one.
LRESULT insert(HWND hwnd, ListBoxState& s, int index, LPARAM value, bool sorted)
{
    DWORD style = styleOf(hwnd);
    Item item;
    if (hasStrings(style)) item.text = value ? reinterpret_cast<LPCSTR>(value) : "";
    else item.data = static_cast<ULONG_PTR>(value);
    if (sorted) {
        int lo = 0, hi = count(s);
        // Finds the place after all equal items: inserting "B" into a, b, b, c tries index 2
        // (equal), then 3 (smaller), and inserts at 3. This relies on the list being in order
        // already, which LB_INSERTSTRING does not ensure.
        while (lo < hi) {
            int mid = (lo + hi) / 2;
            if (compare(hwnd, s, item, mid) < 0) hi = mid;
            else lo = mid + 1;
        }
        index = lo;
    } else if (index < 0 || index > count(s)) {
        // A negative index appends; one past the end of the list is an error.
        if (index >= 0) return LB_ERR;
        index = count(s);
    }
    if (variable(style)) item.height = measureItem(hwnd, s, index, item.data);
    s.items.insert(s.items.begin() + index, std::move(item));
    // Keeps the three indexes on the same items: inserting at 2 moves a selection at 2 to 3. A
    // value of -1 is below any index and stays.
    for (int* p : {&s.cur, &s.caret, &s.anchor})
        if (*p >= index) ++*p;
    updateScrollBar(hwnd, s);
    redraw(hwnd);
    return index;
}

void announceDeletion(HWND hwnd, ListBoxState& s, int index)
{
    const Item& it = s.items[static_cast<size_t>(index)];
    // The owner hears of an item if the list is owner-drawn or the item carries data, so it can
    // release what the data refers to.
    if (!it.data && !ownerDrawn(styleOf(hwnd))) return;
    Owner o = ownerOf(hwnd, s);
    DELETEITEMSTRUCT dis{o.type, o.id, static_cast<UINT>(index), o.item, it.data};
    SendMessageA(o.window, WM_DELETEITEM, o.id, reinterpret_cast<LPARAM>(&dis));
}

LRESULT remove(HWND hwnd, ListBoxState& s, int index)
{
    if (index < 0 || index >= count(s)) return LB_ERR;
    // Must come before the erase, because the message is filled from the item still in the list.
    announceDeletion(hwnd, s, index);
    s.items.erase(s.items.begin() + index);
    // An index on the removed item becomes -1 and later ones move down, so removing the selected
    // item leaves no selection.
    for (int* p : {&s.cur, &s.caret, &s.anchor}) {
        if (*p == index) *p = -1;
        else if (*p > index) --*p;
    }
    // Top has to stay a valid index, or 0 once the list is empty, because painting and hit testing
    // start from it.
    if (s.top >= count(s)) s.top = std::max(0, count(s) - 1);
    updateScrollBar(hwnd, s);
    redraw(hwnd);
    return count(s);
}

void reset(HWND hwnd, ListBoxState& s)
{
    // All owners' messages go out while the items still exist; the list is cleared afterwards in
    // one go.
    for (int i = 0; i < count(s); ++i) announceDeletion(hwnd, s, i);
    s.items.clear();
    s.cur = s.caret = s.anchor = -1;
    s.top = 0;
    updateScrollBar(hwnd, s);
    redraw(hwnd);
}

bool isSelected(const ListBoxState& s, DWORD style, int i)
{
    if (i < 0 || i >= count(s)) return false;
    // The two kinds of list keep the selection in different places, so callers should ask here
    // instead of reading cur or the flag.
    return multiSelect(style) ? s.items[static_cast<size_t>(i)].selected : s.cur == i;
}

// Single selection: the item becomes the selection and the caret.
void selectSingle(HWND hwnd, ListBoxState& s, int i, bool notifyChange)
{
    if (i >= count(s)) return;
    // A click on the item already selected sends no LBN_SELCHANGE. The state is updated before the
    // notification, so a parent that asks for the selection in its handler gets the new one.
    bool changed = s.cur != i;
    s.cur = i;
    s.caret = i;
    ensureVisible(hwnd, s, i);
    if (changed) {
        redraw(hwnd);
        if (notifyChange) notify(hwnd, s, LBN_SELCHANGE);
    }
}

// Multiple selection: selects the items from `a` to `b` only (or adds them).
void selectRange(HWND hwnd, ListBoxState& s, int a, int b, bool add)
{
    // The ends are inclusive and may come in either order, as the anchor can lie on either side of
    // the caret.
    if (a > b) std::swap(a, b);
    for (int i = 0; i < count(s); ++i) {
        bool in = i >= a && i <= b;
        if (in) s.items[static_cast<size_t>(i)].selected = true;
        else if (!add) s.items[static_cast<size_t>(i)].selected = false;
    }
    redraw(hwnd);
}

void moveCaret(HWND hwnd, ListBoxState& s, int to, bool shift, bool ctrl)
{
    DWORD style = styleOf(hwnd);
    if (count(s) == 0 || (style & LBS_NOSEL)) return;
    // The key handlers pass unchecked targets, such as one before the first item or a page past
    // the last; they stop at the ends here.
    to = std::clamp(to, 0, count(s) - 1);
    if (!multiSelect(style)) {
        selectSingle(hwnd, s, to, true);
        return;
    }
    s.caret = to;
    ensureVisible(hwnd, s, to);
    // In an extended list the selection follows the caret: Shift stretches it from the anchor, no
    // key restarts it at the new item. With Ctrl, or in an LBS_MULTIPLESEL list, the caret moves
    // alone and the space bar does the selecting.
    if (extended(style) && !ctrl) {
        if (!shift || s.anchor < 0) s.anchor = to;
        selectRange(hwnd, s, s.anchor, to, false);
        notify(hwnd, s, LBN_SELCHANGE);
    }
    redraw(hwnd);
}

void drawItem(HWND hwnd, HDC dc, ListBoxState& s, int i, const RECT& r, bool enabled)
{
    DWORD style = styleOf(hwnd);
    bool selected = isSelected(s, style, i);
    bool focused = s.focus && s.caret == i;
    // The owner draws the whole item, including highlight and focus, from the state bits; none of
    // the default drawing below is added.
    if (ownerDrawn(style)) {
        Owner o = ownerOf(hwnd, s);
        DRAWITEMSTRUCT dis{};
        dis.CtlType = o.type;
        dis.CtlID = o.id;
        dis.itemID = static_cast<UINT>(i);
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = (selected ? ODS_SELECTED : 0) | (focused ? ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
        dis.hwndItem = o.item;
        dis.hDC = dc;
        dis.rcItem = r;
        dis.itemData = s.items[static_cast<size_t>(i)].data;
        SendMessageA(o.window, WM_DRAWITEM, o.id, reinterpret_cast<LPARAM>(&dis));
        return;
    }
    // The device context is shared by all items of a paint, so the text colour is put back for the
    // next one.
    COLORREF oldText = GetTextColor(dc);
    // The highlight is tested first, so a selected item of a disabled list keeps the highlight
    // colours instead of grey text.
    if (selected) {
        FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    } else if (!enabled) {
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    }
    RECT t = r;
    t.left += 2;
    t.right -= 2;
    // DT_NOPREFIX keeps an ampersand in an item as a plain character instead of an underline mark.
    UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | ((style & LBS_USETABSTOPS) ? DT_EXPANDTABS : 0);
    const std::string& text = s.items[static_cast<size_t>(i)].text;
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &t, format);
    SetTextColor(dc, oldText);
    if (focused) DrawFocusRect(dc, &r);
}

void paint(HWND hwnd, HDC dc, ListBoxState& s)
{
    RECT c = clientOf(hwnd);
    // Undoes the font, the background mode and whatever the owner changes while answering
    // WM_CTLCOLORLISTBOX.
    int saved = SaveDC(dc);
    Owner o = ownerOf(hwnd, s);
    HBRUSH brush = reinterpret_cast<HBRUSH>(SendMessageA(o.window, WM_CTLCOLORLISTBOX, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd)));
    // An owner that returns no brush gets the system's default colours for a list box.
    if (!brush) brush = reinterpret_cast<HBRUSH>(DefWindowProcA(hwnd, WM_CTLCOLORLISTBOX, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd)));
    // Fills the whole client area, which is needed because WM_ERASEBKGND leaves the background
    // untouched.
    FillRect(dc, &c, brush);
    SelectObject(dc, ControlFont(s.font));
    SetBkMode(dc, TRANSPARENT);
    bool enabled = IsWindowEnabled(hwnd) != FALSE;
    // The last item may be drawn partly: the loop ends when an item would start below the client
    // area.
    for (int i = s.top, y = 0; i < count(s) && y < c.bottom; ++i) {
        RECT r{c.left, y, c.right, y + heightOf(hwnd, s, i)};
        drawItem(hwnd, dc, s, i, r, enabled);
        y = r.bottom;
    }
    // An empty list still shows that it has the focus, with a rectangle where its first item would
    // be.
    if (s.focus && count(s) == 0 && !s.combo) {
        RECT r{c.left, 0, c.right, s.itemHeight};
        DrawFocusRect(dc, &r);
    }
    RestoreDC(dc, saved);
}

int findString(const ListBoxState& s, DWORD style, int start, const char* text, bool exact, ULONG_PTR data)
{
    int n = count(s);
    if (n == 0) return static_cast<int>(LB_ERR);
    size_t len = text ? std::strlen(text) : 0;
    for (int k = 1; k <= n; ++k) {
        // The search starts after `start` and wraps, trying `start` itself last: with 4 items and
        // start 2 the order is 3, 0, 1, 2. A start out of range, such as -1, searches from the
        // first item.
        int i = start < 0 || start >= n ? (k - 1) : (start + k) % n;
        const Item& it = s.items[static_cast<size_t>(i)];
        // Lists without strings are searched for an equal data value, and `exact` plays no part.
        if (!hasStrings(style)) {
            if (it.data == data) return i;
            continue;
        }
        if (!text) continue;
        if (exact ? strcasecmp(it.text.c_str(), text) == 0 : strncasecmp(it.text.c_str(), text, len) == 0) return i;
    }
    return static_cast<int>(LB_ERR);
}

// The combo box's list follows the mouse until a click ends it.
void comboMouse(HWND hwnd, ListBoxState& s, UINT msg, LPARAM lParam)
{
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    bool inside = false;
    int i = itemAt(hwnd, s, p, &inside);
    if (msg == WM_MOUSEMOVE) {
        // Hovering moves the highlight without notifying the combo box.
        if (inside && i >= 0 && i != s.cur) {
            s.cur = s.caret = i;
            redraw(hwnd);
        }
        return;
    }
    POINT screen = p;
    // The combo box gets the point in screen coordinates, as the client coordinates of the list
    // would mean nothing in its own window.
    ClientToScreen(hwnd, &screen);
    if (msg == WM_LBUTTONUP) {
        // Releasing on an item accepts it. A release elsewhere changes nothing, so the list stays
        // open until the next press.
        if (inside && i >= 0) {
            s.cur = s.caret = i;
            // Cleared before the message, so that a loss of capture while the combo box closes the
            // list does not report the end a second time.
            s.comboTracking = false;
            SendMessageA(s.combo, listbox::kListDone, TRUE, MAKELPARAM(screen.x, screen.y));
        }
        return;
    }
    // The list's own scroll bar scrolls it; a button going down anywhere else outside the items
    // leaves the list.
    if (!inside && SendMessageA(hwnd, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y)) == HTVSCROLL) {
        // Using the scroll bar can take the capture away; this flag stops WM_CAPTURECHANGED from
        // treating that as the end of the list.
        s.scrolling = true;
        user::TrackWindowScrollBar(hwnd, SB_VERT, screen);
        s.scrolling = false;
        // Takes the mouse back after scrolling, unless the tracking was ended in the meantime.
        if (s.comboTracking) SetCapture(hwnd);
        return;
    }
    // FALSE tells the combo box that nothing was chosen. A press on an item falls through, as the
    // release decides.
    if (!inside) {
        s.comboTracking = false;
        SendMessageA(s.combo, listbox::kListDone, FALSE, MAKELPARAM(screen.x, screen.y));
    }
}

}  // namespace

// The state comes from TrackState, and a window without one gets default handling. The style is
// read anew for every message, so most branches follow later style changes.
LRESULT ListBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    ListBoxState* s = TrackState<ListBoxState>(hwnd, msg);
    if (!s) return DefWindowProcA(hwnd, msg, wParam, lParam);
    DWORD style = styleOf(hwnd);
    switch (msg) {
    case WM_NCCREATE: {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
        // The creation parameter is read as a combo box window just when LBS_COMBOBOX is set; for
        // other lists its meaning belongs to the creator.
        if (cs && (cs->style & LBS_COMBOBOX)) s->combo = static_cast<HWND>(cs->lpCreateParams);
        s->scrollBar = cs && (cs->style & WS_VSCROLL);
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    case WM_CREATE:
        // The item height has to be known first, since the scroll bar's page size is computed from
        // it.
        measureFixed(hwnd, *s);
        updateScrollBar(hwnd, *s);
        return 0;
    case WM_DESTROY:
        // The owner gets its chance to release item data here, as with LB_RESETCONTENT, but
        // nothing is redrawn.
        for (int i = 0; i < count(*s); ++i) announceDeletion(hwnd, *s, i);
        s->items.clear();
        return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (dc) paint(hwnd, dc, *s);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_PRINTCLIENT: paint(hwnd, reinterpret_cast<HDC>(wParam), *s); return 0;
    // Claims the background is erased, since paint fills the client area itself; this avoids
    // flicker.
    case WM_ERASEBKGND: return 1;
    case WM_SIZE:
        updateScrollBar(hwnd, *s);
        return 0;
    case WM_SETFONT:
        s->font = reinterpret_cast<HFONT>(wParam);
        // A new font replaces the height in ordinary lists, even one set by LB_SETITEMHEIGHT.
        // Owner-drawn lists keep what their owner measured.
        if (!ownerDrawn(style)) s->itemHeight = LineHeight(ControlFont(s->font));
        updateScrollBar(hwnd, *s);
        if (lParam) redraw(hwnd);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_ENABLE: redraw(hwnd); return 0;
    case WM_SETFOCUS:
        s->focus = true;
        // Gives the focus rectangle a place when there is no caret yet: the selected item, or the
        // first one. This selects nothing.
        if (s->caret < 0 && count(*s)) s->caret = std::max(0, s->cur);
        redraw(hwnd);
        notify(hwnd, *s, LBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        s->focus = false;
        redraw(hwnd);
        notify(hwnd, *s, LBN_KILLFOCUS);
        return 0;
    case WM_VSCROLL: {
        int page = pageSize(hwnd, *s, s->top);
        switch (LOWORD(wParam)) {
        case SB_LINEUP: setTop(hwnd, *s, s->top - 1); break;
        case SB_LINEDOWN: setTop(hwnd, *s, s->top + 1); break;
        case SB_PAGEUP: setTop(hwnd, *s, s->top - page); break;
        case SB_PAGEDOWN: setTop(hwnd, *s, s->top + page); break;
        case SB_TOP: setTop(hwnd, *s, 0); break;
        case SB_BOTTOM: setTop(hwnd, *s, count(*s)); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: setTop(hwnd, *s, HIWORD(wParam)); break;
        default: break;
        }
        return 0;
    }
    case WM_MOUSEWHEEL:
        // One notch of 120 scrolls three items, up for a positive delta. Multiplying before
        // dividing keeps smaller steps: a delta of 40 still gives one item.
        setTop(hwnd, *s, s->top - 3 * GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA);
        return 0;
    case WM_LBUTTONDOWN: {
        // Tested before SetFocus, so an open combo box list does not take the focus when it is
        // clicked.
        if (s->comboTracking) {
            comboMouse(hwnd, *s, msg, lParam);
            return 0;
        }
        SetFocus(hwnd);
        bool inside = false;
        int i = itemAt(hwnd, *s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, &inside);
        // A click on the empty area gives the list the focus but leaves the selection alone.
        if (i < 0 || !inside || (style & LBS_NOSEL)) return 0;
        SetCapture(hwnd);
        s->tracking = true;
        bool shift = (wParam & MK_SHIFT) != 0, ctrl = (wParam & MK_CONTROL) != 0;
        if (multiple(style)) {
            s->caret = i;
            s->items[static_cast<size_t>(i)].selected = !s->items[static_cast<size_t>(i)].selected;
            redraw(hwnd);
            notify(hwnd, *s, LBN_SELCHANGE);
        } else if (extended(style)) {
            s->caret = i;
            // Ctrl alone toggles one item and makes it the new anchor, leaving the others as they
            // are.
            if (ctrl && !shift) {
                s->anchor = i;
                s->items[static_cast<size_t>(i)].selected = !s->items[static_cast<size_t>(i)].selected;
            } else {
                // With anchor 2, Shift and a click on 5 select 2 to 5 and clear the rest; Ctrl and
                // Shift together add that range. A plain click sets the anchor to the item, so the
                // range is that item alone.
                if (!shift || s->anchor < 0) s->anchor = i;
                selectRange(hwnd, *s, s->anchor, i, ctrl);
            }
            redraw(hwnd);
            notify(hwnd, *s, LBN_SELCHANGE);
        } else {
            selectSingle(hwnd, *s, i, true);
        }
        return 0;
    }
    case WM_MOUSEMOVE:
        if (s->comboTracking) {
            comboMouse(hwnd, *s, msg, lParam);
            return 0;
        }
        // LBS_MULTIPLESEL lists are left out because a click toggles there, and a drag has no
        // range to follow.
        if (s->tracking && GetCapture() == hwnd && !multiple(style)) {
            POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            int i = itemAt(hwnd, *s, p);
            if (i < 0) return 0;
            // Dragging past the upper or lower edge scrolls the list as the mouse moves.
            if (p.y < 0 || p.y >= clientOf(hwnd).bottom) ensureVisible(hwnd, *s, i);
            if (extended(style)) {
                // Mouse moves within the same item are ignored, so the parent is not notified over
                // and over.
                if (i != s->caret) {
                    s->caret = i;
                    selectRange(hwnd, *s, s->anchor, i, false);
                    notify(hwnd, *s, LBN_SELCHANGE);
                }
            } else {
                selectSingle(hwnd, *s, i, true);
            }
        }
        return 0;
    case WM_LBUTTONUP:
        if (s->comboTracking) {
            comboMouse(hwnd, *s, msg, lParam);
            return 0;
        }
        if (s->tracking) {
            s->tracking = false;
            if (GetCapture() == hwnd) ReleaseCapture();
        }
        return 0;
    case WM_CAPTURECHANGED:
        s->tracking = false;
        // Another window taking the capture closes the combo box's list without a choice. The
        // list's own scrolling, or a change that leaves the capture here, does not count.
        if (s->comboTracking && !s->scrolling && reinterpret_cast<HWND>(lParam) != hwnd) {
            s->comboTracking = false;
            SendMessageA(s->combo, listbox::kListDone, FALSE, 0);
        }
        return 0;
    case WM_LBUTTONDBLCLK: {
        if (s->comboTracking) {
            // The second press of a quick pair arrives as a double click; while the combo box's
            // list is open it has to work like any other press.
            comboMouse(hwnd, *s, WM_LBUTTONDOWN, lParam);
            return 0;
        }
        bool inside = false;
        itemAt(hwnd, *s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, &inside);
        if (inside) notify(hwnd, *s, LBN_DBLCLK);
        return 0;
    }
    case WM_KEYDOWN: {
        bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0, ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
        // Single-selection lists move from the selection, the others from the caret, which can lie
        // on an unselected item.
        int from = multiSelect(style) ? s->caret : s->cur;
        int page = pageSize(hwnd, *s, s->top);
        switch (wParam) {
        // With nothing selected (-1), both Up and Down go to the first item.
        case VK_UP: moveCaret(hwnd, *s, from < 0 ? 0 : from - 1, shift, ctrl); break;
        case VK_DOWN: moveCaret(hwnd, *s, from + 1, shift, ctrl); break;
        // Paging keeps one item of overlap: with a page of 5, Page Up goes from 10 to 6 and Page
        // Down from 10 to 14.
        case VK_PRIOR: moveCaret(hwnd, *s, from - page + 1, shift, ctrl); break;
        case VK_NEXT: moveCaret(hwnd, *s, std::max(from, 0) + page - 1, shift, ctrl); break;
        case VK_HOME: moveCaret(hwnd, *s, 0, shift, ctrl); break;
        case VK_END: moveCaret(hwnd, *s, count(*s) - 1, shift, ctrl); break;
        case VK_SPACE:
            // An extended list needs Ctrl for this, an LBS_MULTIPLESEL list does not. A
            // single-selection list ignores the space bar.
            if (multiSelect(style) && s->caret >= 0 && (multiple(style) || ctrl)) {
                Item& it = s->items[static_cast<size_t>(s->caret)];
                it.selected = !it.selected;
                s->anchor = s->caret;
                redraw(hwnd);
                notify(hwnd, *s, LBN_SELCHANGE);
            }
            break;
        default: break;
        }
        return 0;
    }
    case WM_CHAR: {
        // A letter moves to the next item that starts with it.
        if (wParam <= ' ' || !hasStrings(style)) return 0;
        char text[2] = {static_cast<char>(wParam), 0};
        // The search starts after the current item and wraps, so repeating a letter cycles: with
        // Ant, Apple, Bat and the selection on 0, "a" goes to 1 and then back to 0.
        int i = findString(*s, style, multiSelect(style) ? s->caret : s->cur, text, false, 0);
        if (i >= 0) moveCaret(hwnd, *s, i, false, false);
        return 0;
    }
    case listbox::kTrackMouse:
        // The combo box sends this to hand the mouse over to its list.
        s->comboTracking = true;
        SetCapture(hwnd);
        return 0;
    // -1 stands for the end of the list when it is not sorted.
    case LB_ADDSTRING: return insert(hwnd, *s, -1, lParam, (style & LBS_SORT) != 0);
    case LB_INSERTSTRING: return insert(hwnd, *s, static_cast<int>(wParam), lParam, false);
    case LB_DELETESTRING: return remove(hwnd, *s, static_cast<int>(wParam));
    case LB_RESETCONTENT: reset(hwnd, *s); return 0;
    case LB_GETCOUNT: return count(*s);
    case LB_GETTEXT: {
        int i = static_cast<int>(wParam);
        if (i < 0 || i >= count(*s) || !lParam) return LB_ERR;
        const Item& it = s->items[static_cast<size_t>(i)];
        if (!hasStrings(style)) {
            // Without strings the buffer receives the pointer-sized data value, with no
            // terminator, and the size of the value is returned.
            std::memcpy(reinterpret_cast<void*>(lParam), &it.data, sizeof it.data);
            return sizeof it.data;
        }
        // The message carries no buffer size, so the caller has to provide room for the length
        // from LB_GETTEXTLEN plus the terminating zero.
        std::memcpy(reinterpret_cast<char*>(lParam), it.text.c_str(), it.text.size() + 1);
        return static_cast<LRESULT>(it.text.size());
    }
    case LB_GETTEXTLEN: {
        int i = static_cast<int>(wParam);
        if (i < 0 || i >= count(*s)) return LB_ERR;
        return hasStrings(style) ? static_cast<LRESULT>(s->items[static_cast<size_t>(i)].text.size()) : static_cast<LRESULT>(sizeof(ULONG_PTR));
    }
    case LB_GETITEMDATA: {
        int i = static_cast<int>(wParam);
        if (i < 0 || i >= count(*s)) return LB_ERR;
        return static_cast<LRESULT>(s->items[static_cast<size_t>(i)].data);
    }
    case LB_SETITEMDATA: {
        int i = static_cast<int>(wParam);
        if (i < 0 || i >= count(*s)) return LB_ERR;
        s->items[static_cast<size_t>(i)].data = static_cast<ULONG_PTR>(lParam);
        return LB_OKAY;
    }
    case LB_SETCURSEL: {
        if (multiSelect(style)) return LB_ERR;
        int i = static_cast<int>(wParam);
        if (i < -1 || i >= count(*s)) return LB_ERR;
        // Clearing the selection also returns LB_ERR, so that result does not always mean failure.
        if (i == -1) {
            if (s->cur != -1) redraw(hwnd);
            s->cur = -1;
            return LB_ERR;
        }
        // Changes made by the program send no LBN_SELCHANGE; those by keyboard and mouse do.
        selectSingle(hwnd, *s, i, false);
        return i;
    }
    case LB_GETCURSEL: return multiSelect(style) ? s->caret : s->cur;
    case LB_SETSEL: {
        if (!multiSelect(style)) return LB_ERR;
        // Here the index is in lParam and wParam says whether to select. Index -1 applies to all
        // items and leaves caret and anchor where they are.
        int i = static_cast<int>(lParam);
        if (i < -1 || i >= count(*s)) return LB_ERR;
        for (int k = 0; k < count(*s); ++k)
            if (i == -1 || k == i) s->items[static_cast<size_t>(k)].selected = wParam != 0;
        if (i >= 0) {
            s->caret = i;
            s->anchor = i;
        }
        redraw(hwnd);
        return LB_OKAY;
    }
    case LB_GETSEL: {
        int i = static_cast<int>(wParam);
        if (i < 0 || i >= count(*s)) return LB_ERR;
        return isSelected(*s, style, i) ? 1 : 0;
    }
    case LB_GETSELCOUNT: {
        if (!multiSelect(style)) return LB_ERR;
        return std::count_if(s->items.begin(), s->items.end(), [](const Item& it) { return it.selected; });
    }
    case LB_GETSELITEMS: {
        if (!multiSelect(style)) return LB_ERR;
        auto* out = reinterpret_cast<int*>(lParam);
        int n = 0;
        // wParam is the room in the caller's array, so the result may be smaller than the number
        // of selected items.
        for (int i = 0; i < count(*s) && n < static_cast<int>(wParam); ++i)
            if (s->items[static_cast<size_t>(i)].selected) {
                if (out) out[n] = i;
                ++n;
            }
        return n;
    }
    case LB_SELITEMRANGE: {
        if (!multiSelect(style)) return LB_ERR;
        int a = LOWORD(lParam), b = HIWORD(lParam);
        // The ends may come in either order and are cut to the list: 5 and 2 in a list of 4 items
        // cover 2 and 3.
        for (int i = std::max(0, std::min(a, b)); i <= std::min(count(*s) - 1, std::max(a, b)); ++i)
            s->items[static_cast<size_t>(i)].selected = wParam != 0;
        redraw(hwnd);
        return LB_OKAY;
    }
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
        // lParam is either the text or the data value to look for, depending on whether the list
        // holds strings.
        return findString(*s, style, static_cast<int>(wParam), hasStrings(style) ? reinterpret_cast<LPCSTR>(lParam) : nullptr,
                          msg == LB_FINDSTRINGEXACT, static_cast<ULONG_PTR>(lParam));
    case LB_SELECTSTRING: {
        int i = findString(*s, style, static_cast<int>(wParam), hasStrings(style) ? reinterpret_cast<LPCSTR>(lParam) : nullptr, false,
                           static_cast<ULONG_PTR>(lParam));
        if (i < 0) return LB_ERR;
        // In a multiple-selection list the found item gets the caret and is scrolled into view,
        // but its selected flag stays as it was.
        if (multiSelect(style)) {
            s->caret = i;
            ensureVisible(hwnd, *s, i);
            redraw(hwnd);
        } else {
            selectSingle(hwnd, *s, i, false);
        }
        return i;
    }
    case LB_GETTOPINDEX: return s->top;
    case LB_SETTOPINDEX:
        // The lower bound of 1 lets index 0 pass in an empty list.
        if (static_cast<int>(wParam) < 0 || static_cast<int>(wParam) >= std::max(1, count(*s))) return LB_ERR;
        setTop(hwnd, *s, static_cast<int>(wParam));
        return LB_OKAY;
    case LB_GETITEMRECT: {
        int i = static_cast<int>(wParam);
        // Index 0 is accepted in an empty list too, and gives the place the first item would take.
        if (i < 0 || i >= std::max(1, count(*s)) || !lParam) return LB_ERR;
        *reinterpret_cast<RECT*>(lParam) = itemRect(hwnd, *s, i);
        return 1;
    }
    case LB_ITEMFROMPOINT: {
        bool inside = false;
        int i = itemAt(hwnd, *s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, &inside);
        // The low word is the index, the high word 0 on an item and 1 outside. An empty list
        // answers index 0 and 1 for outside.
        return MAKELONG(static_cast<WORD>(std::max(i, 0)), inside ? 0 : 1);
    }
    case LB_SETITEMHEIGHT: {
        int h = LOWORD(lParam);
        if (h <= 0 || h > 255) return LB_ERR;
        // A variable list sets the height of the one item in wParam; in other lists the index is
        // ignored and all items change.
        if (variable(style)) {
            int i = static_cast<int>(wParam);
            if (i < 0 || i >= count(*s)) return LB_ERR;
            s->items[static_cast<size_t>(i)].height = h;
        } else {
            s->itemHeight = h;
        }
        updateScrollBar(hwnd, *s);
        redraw(hwnd);
        return LB_OKAY;
    }
    case LB_GETITEMHEIGHT: {
        int i = static_cast<int>(wParam);
        // An index out of range is no error here; it gives the fixed height.
        if (variable(style)) return (i >= 0 && i < count(*s)) ? heightOf(hwnd, *s, i) : s->itemHeight;
        return s->itemHeight;
    }
    case LB_SETCARETINDEX:
        if (static_cast<int>(wParam) < 0 || static_cast<int>(wParam) >= count(*s)) return LB_ERR;
        // In a single-selection list the caret follows the selection, so the request succeeds
        // without effect.
        if (!multiSelect(style)) return LB_OKAY;
        s->caret = static_cast<int>(wParam);
        ensureVisible(hwnd, *s, s->caret);
        redraw(hwnd);
        return LB_OKAY;
    case LB_GETCARETINDEX: return multiSelect(style) ? s->caret : s->cur;
    case LB_SETANCHORINDEX:
        // -1 is allowed and removes the anchor; the next range then starts at the item clicked or
        // moved to.
        if (static_cast<int>(wParam) < -1 || static_cast<int>(wParam) >= count(*s)) return LB_ERR;
        s->anchor = static_cast<int>(wParam);
        return LB_OKAY;
    case LB_GETANCHORINDEX: return s->anchor;
    case LB_INITSTORAGE:
        // wParam is the number of further items expected. The result is the number the list can
        // hold before it has to allocate again.
        s->items.reserve(s->items.size() + wParam);
        return static_cast<LRESULT>(s->items.capacity());
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

}  // namespace korvelin::controls
