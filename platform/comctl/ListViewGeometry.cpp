// Where the list view's items lie in each view, how far the content reaches, and which item
// is at a point.
#include "comctl/ListView.h"

#include "win32/gdi/Gdi.h"
#include "win32/user/User.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace korvelin::comctl {

namespace {

// A null list or a failed size query counts as a 0x0 image, so the layout sums below can add image
// sizes without testing for a list.
SIZE listSize(HIMAGELIST list)
{
    int cx = 0, cy = 0;
    if (list && ImageList_GetIconSize(list, &cx, &cy)) return SIZE{cx, cy};
    return SIZE{0, 0};
}

constexpr int kLabelGap = 2;    // between an image and its label
constexpr int kLabelPad = 2;    // around a label's text
constexpr int kIconLines = 2;   // lines of an icon label that is not focused

}  // namespace

SIZE ListView::smallImageSize() const { return listSize(images_[LVSIL_SMALL]); }
SIZE ListView::largeImageSize() const { return listSize(images_[LVSIL_NORMAL]); }
SIZE ListView::stateImageSize() const { return listSize(images_[LVSIL_STATE]); }

// Measured once with the control's font and then served from lineHeight_; a value of 0 or less
// means not measured yet. The old font goes back into the DC before the DC is released.
int ListView::lineHeight() const
{
    if (lineHeight_ <= 0) {
        HDC dc = GetDC(hwnd());
        HGDIOBJ old = SelectObject(dc, font());
        lineHeight_ = MeasureLabel(dc, "Ag").cy;
        SelectObject(dc, old);
        ReleaseDC(hwnd(), dc);
    }
    return lineHeight_;
}

// The tallest of text and images decides: a 13-pixel line, 16-pixel small images and no state
// images give max(17, 18, 2) = 18. The result is never below 2, because a missing image list still
// counts as 0 + 2, so callers can divide by it.
int ListView::rowHeight() const
{
    SIZE small = smallImageSize(), state = stateImageSize();
    return std::max({lineHeight() + 4, static_cast<int>(small.cy) + 2, static_cast<int>(state.cy) + 2});
}

// Rows start below this height in the report. It is 0 in the other views and while the header is
// hidden, so callers can add it without checking the view. The screen rectangle serves for the
// height alone.
int ListView::headerHeight() const
{
    if (view() != LVS_REPORT || (style() & LVS_NOCOLUMNHEADER) || !header_ || !IsWindowVisible(header_)) return 0;
    RECT r;
    GetWindowRect(header_, &r);
    return r.bottom - r.top;
}

// With 32x32 images and a 13-pixel line the default cell is max(32 + 43, 75) = 75 wide and 32 + 2
// * 13 + 14 = 72 high. A positive spacing_ value replaces the default for its own axis and leaves
// the other alone.
SIZE ListView::iconSpacing() const
{
    SIZE large = largeImageSize();
    SIZE s{std::max(static_cast<int>(large.cx) + 43, 75), static_cast<int>(large.cy) + kIconLines * lineHeight() + 14};
    if (spacing_.cx > 0) s.cx = spacing_.cx;
    if (spacing_.cy > 0) s.cy = spacing_.cy;
    return s;
}

int ListView::widestLabel() const
{
    if (autoColumnWidth_ <= 0) {
        // The cast is needed because itemText() is not const, while this method is called from
        // const measuring code.
        auto* self = const_cast<ListView*>(this);
        HDC dc = GetDC(hwnd());
        HGDIOBJ old = SelectObject(dc, font());
        int widest = 0;
        for (int i = 0; i < count(); ++i) widest = std::max(widest, static_cast<int>(MeasureLabel(dc, self->itemText(i, 0)).cx));
        SelectObject(dc, old);
        ReleaseDC(hwnd(), dc);
        // At least 1 is stored, because 0 marks the cache as empty: a list without any text would
        // otherwise be measured again on every call.
        autoColumnWidth_ = std::max(widest, 1);
    }
    return autoColumnWidth_;
}

// The label share is kept between 40 and 240 pixels, so one very long text cannot stretch the
// whole grid. With 16-pixel small images, no state images and a widest label of 100, the cell is
// 16 + 2 + 100 + 4 + 12 = 134 wide.
SIZE ListView::smallCell() const
{
    int images = static_cast<int>(stateImageSize().cx + smallImageSize().cx);
    int label = std::clamp(widestLabel(), 40, 240);
    return SIZE{images + kLabelGap + label + 2 * kLabelPad + 12, rowHeight()};
}

// A width that was set explicitly wins; otherwise the widest label decides, within 40 to 300
// pixels. The same value must serve drawing positions, hit testing and the scroll range, or clicks
// would land on the wrong column.
int ListView::listColumnWidthNow() const
{
    if (listColumnWidth_ > 0) return listColumnWidth_;
    int images = static_cast<int>(stateImageSize().cx + smallImageSize().cx);
    return images + kLabelGap + std::clamp(widestLabel(), 40, 300) + 2 * kLabelPad + 8;
}

// Counts whole rows, so a client height of 100 with 18-pixel rows gives 5. The minimum of 1 keeps
// the divisions and remainders by this value valid in a window lower than one row.
int ListView::rowsPerListColumn() const
{
    RECT c = clientRect();
    return std::max(1, static_cast<int>(c.bottom - c.top) / rowHeight());
}

void ListView::layoutHeader()
{
    if (!header_) return;
    if (view() != LVS_REPORT || (style() & LVS_NOCOLUMNHEADER)) {
        ShowWindow(header_, SW_HIDE);
        return;
    }
    RECT c = clientRect();
    WINDOWPOS pos{};
    HDLAYOUT layout{&c, &pos};
    // The header computes its own place for the client rectangle and writes it to pos; the height
    // and the top are used from there, while the left edge and the width are worked out here.
    SendMessageA(header_, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&layout));
    int total = 0;
    for (int i = 0; i < static_cast<int>(columns_.size()); ++i) total += columnWidth(i);
    // The header window starts at -scroll_.x, so it needs the scroll offset as extra width to
    // reach the right edge of the view. With a width of 300, a scroll of 50 and columns totalling
    // 280, it becomes 350 wide and covers -50 to 300.
    int width = std::max(static_cast<int>(pos.cx) + scroll_.x, total);
    SetWindowPos(header_, nullptr, -scroll_.x, pos.y, width, pos.cy, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

// Icon and small-icon views: every item on the next cell of a grid, in index order, filling
// rows (or columns with LVS_ALIGNLEFT).
void ListView::arrange()
{
    // Drops the cached label width, so that smallCell() measures the present texts before the grid
    // is laid out.
    textsChanged();
    SIZE cell = view() == LVS_ICON ? iconSpacing() : smallCell();
    RECT c = clientRect();
    bool byColumns = (style() & LVS_ALIGNMASK) == LVS_ALIGNLEFT;
    // The inner max guards the division against an empty cell, the outer one keeps one cell per
    // line in a tiny window.
    int across = byColumns ? std::max(1, static_cast<int>(c.bottom) / std::max(1, static_cast<int>(cell.cy)))
                           : std::max(1, static_cast<int>(c.right) / std::max(1, static_cast<int>(cell.cx)));
    for (int i = 0; i < count(); ++i) {
        // With 3 cells per line, item 7 has major 2 and minor 1: column 1 of row 2 when filling
        // rows, column 2 of row 1 when filling columns. Positions are stored without the scroll
        // offset, which itemBox() subtracts.
        int major = i / across, minor = i % across;
        int col = byColumns ? major : minor, row = byColumns ? minor : major;
        items_[static_cast<size_t>(i)].position = POINT{col * cell.cx, row * cell.cy};
    }
}

// Walks the grid cells row by row and returns the first one that overlaps no item's cell. The item
// numbered except is ignored, so an item being placed does not block itself; a negative number
// ignores none.
POINT ListView::freeSlot(int except) const
{
    SIZE cell = view() == LVS_ICON ? iconSpacing() : smallCell();
    RECT c = clientRect();
    int across = std::max(1, static_cast<int>(c.right) / std::max(1, static_cast<int>(cell.cx)));
    for (int slot = 0;; ++slot) {
        POINT p{(slot % across) * cell.cx, (slot / across) * cell.cy};
        bool taken = false;
        for (int i = 0; i < count() && !taken; ++i) {
            if (i == except) continue;
            POINT q = items_[static_cast<size_t>(i)].position;
            // The comparisons are strict, so cells that merely touch do not collide. An item
            // placed off the grid can block several cells at once.
            taken = q.x < p.x + cell.cx && p.x < q.x + cell.cx && q.y < p.y + cell.cy && p.y < q.y + cell.cy;
        }
        // The second condition bounds the search: past count() + across cells the candidate is
        // returned even if it is taken.
        if (!taken || slot > count() + across) return p;
    }
}

// Element k is the column shown at place k from the left. If the header does not supply an order,
// the columns count as shown in index order.
std::vector<int> ListView::columnOrder() const
{
    std::vector<int> order(columns_.size());
    if (order.empty()) return order;
    if (!SendMessageA(header_, HDM_GETORDERARRAY, order.size(), reinterpret_cast<LPARAM>(order.data())))
        for (size_t k = 0; k < order.size(); ++k) order[k] = static_cast<int>(k);
    return order;
}

// Adds the widths of the columns displayed before this one, in content coordinates without the
// scroll offset. With order {2, 0, 1} and widths 100, 50 and 30 for columns 0 to 2, column 0
// starts at 30 and column 1 at 130. An index not in the order yields the total width.
int ListView::columnLeft(int index) const
{
    int left = 0;
    for (int o : columnOrder()) {
        if (o == index) return left;
        left += columnWidth(o);
    }
    return left;
}

// The single source of item placement for rectangles and hit testing. Pending layout is settled
// first, since the stored positions and the scroll offset may be out of date. An invalid index
// gives four empty rectangles.
ListView::ItemBox ListView::itemBox(int i)
{
    ensureLayout();
    ItemBox box;
    if (!valid(i)) return box;
    const Item& it = items_[static_cast<size_t>(i)];
    // An item without a state image index reserves no room for one, so its icon and label move
    // left compared with items that have one.
    SIZE state = (it.state & LVIS_STATEIMAGEMASK) ? stateImageSize() : SIZE{0, 0};
    if (view() == LVS_ICON) {
        SIZE cell = iconSpacing(), large = largeImageSize();
        POINT p{it.position.x - scroll_.x, it.position.y - scroll_.y};
        box.icon = RECT{p.x + (cell.cx - large.cx) / 2, p.y + 2, p.x + (cell.cx - large.cx) / 2 + large.cx, p.y + 2 + large.cy};
        if (state.cx) box.state = RECT{box.icon.left - state.cx, box.icon.bottom - state.cy, box.icon.left, box.icon.bottom};
        std::string text = itemText(i, 0);
        HDC dc = GetDC(hwnd());
        HGDIOBJ old = SelectObject(dc, font());
        RECT t{0, 0, std::max(1, static_cast<int>(cell.cx) - 2 * kLabelPad - 2), 0};
        // An empty label is measured as one space to get the height of a line; its width is set to
        // 0 below. That leaves an empty rectangle, which UnionRect ignores, so the bounds do not
        // grow.
        std::string measured = text.empty() ? std::string(" ") : text;
        DrawTextA(dc, measured.c_str(), static_cast<int>(measured.size()), &t, DT_CALCRECT | DT_WORDBREAK | DT_CENTER | DT_EDITCONTROL | DT_NOPREFIX);
        SelectObject(dc, old);
        ReleaseDC(hwnd(), dc);
        // The focused item shows its whole label while the list has the keyboard focus; otherwise
        // the height is cut to two lines. Five lines of 13 pixels take 65 in the first case and 26
        // in the second, plus 2 pixels either way. The bounds therefore change with the focus.
        bool full = (it.state & LVIS_FOCUSED) && GetFocus() == hwnd();
        int h = full ? static_cast<int>(t.bottom) : std::min(static_cast<int>(t.bottom), kIconLines * lineHeight());
        int w = text.empty() ? 0 : static_cast<int>(t.right) + 2 * kLabelPad;
        int centre = p.x + cell.cx / 2;
        box.label = RECT{centre - w / 2, box.icon.bottom + kLabelGap, centre - w / 2 + w, box.icon.bottom + kLabelGap + h + 2};
        box.bounds = box.icon;
        UnionRect(&box.bounds, &box.bounds, &box.label);
        if (state.cx) UnionRect(&box.bounds, &box.bounds, &box.state);
        return box;
    }
    int rowH = rowHeight();
    SIZE small = smallImageSize();
    POINT p{0, 0};
    int cellWidth = 0;
    if (view() == LVS_SMALLICON) {
        p = POINT{it.position.x - scroll_.x, it.position.y - scroll_.y};
        cellWidth = smallCell().cx;
    } else if (view() == LVS_LIST) {
        int rows = rowsPerListColumn();
        cellWidth = listColumnWidthNow();
        // Items run down a column and then on to the next: with 5 rows, item 12 is in column 2,
        // row 2. This view scrolls sideways, so no vertical offset is applied.
        p = POINT{(i / rows) * cellWidth - scroll_.x, (i % rows) * rowH};
    } else {
        p = POINT{columnLeft(0) - scroll_.x, headerHeight() + i * rowH - scroll_.y};
        cellWidth = columns_.empty() ? 0 : columnWidth(0);
        // Each indent step is one small image wide. The cell shrinks by the same amount, so its
        // right edge stays on the column's edge.
        p.x += it.indent * small.cx;
        cellWidth -= it.indent * small.cx;
    }
    int x = p.x + 2;
    if (state.cx) {
        box.state = RECT{x, p.y + (rowH - state.cy) / 2, x + state.cx, p.y + (rowH - state.cy) / 2 + state.cy};
        x += state.cx;
    }
    box.icon = RECT{x, p.y + (rowH - small.cy) / 2, x + small.cx, p.y + (rowH - small.cy) / 2 + small.cy};
    // The gap is added only when there is an image. With p.x 0 and 16-pixel state and small
    // images, the state image spans 2 to 18, the icon 18 to 34, and the label starts at 36.
    x += small.cx + (small.cx ? kLabelGap : 0);
    int right = p.x + cellWidth;
    if (view() == LVS_REPORT) {
        // In a column too narrow for the images the label collapses to zero width instead of
        // getting a right edge left of its start.
        box.label = RECT{x, p.y, std::max(x, right), p.y + rowH};
        int total = 0;
        for (int k = 0; k < static_cast<int>(columns_.size()); ++k) total += columnWidth(k);
        box.bounds = RECT{-scroll_.x, p.y, total - scroll_.x, p.y + rowH};
    } else {
        HDC dc = GetDC(hwnd());
        HGDIOBJ old = SelectObject(dc, font());
        int w = MeasureLabel(dc, itemText(i, 0)).cx + 2 * kLabelPad;
        SelectObject(dc, old);
        ReleaseDC(hwnd(), dc);
        // The label is as wide as its text but stops 2 pixels before the cell's end. The bounds
        // end with it, so the blank rest of the cell does not belong to the item.
        box.label = RECT{x, p.y, std::min(x + w, std::max(x, right - 2)), p.y + rowH};
        box.bounds = RECT{p.x, p.y, box.label.right, p.y + rowH};
    }
    return box;
}

RECT ListView::itemRect(int i, int code)
{
    ItemBox box = itemBox(i);
    switch (code) {
    case LVIR_ICON: return box.icon;
    case LVIR_LABEL: return box.label;
    // Covers icon and label without the state image; with full-row selection in the report it is
    // the whole row.
    case LVIR_SELECTBOUNDS: {
        RECT r = box.icon;
        UnionRect(&r, &r, &box.label);
        if (view() == LVS_REPORT && (extended_ & LVS_EX_FULLROWSELECT)) r = box.bounds;
        return r;
    }
    default: return box.bounds;
    }
}

// Here sub is used directly as an index into columns_. A number outside the columns gives an empty
// rectangle, and an invalid item gives one without height.
RECT ListView::subItemRect(int i, int sub, int code)
{
    if (sub == 0) {
        RECT r = itemRect(i, code == LVIR_BOUNDS ? LVIR_BOUNDS : code);
        if (code == LVIR_BOUNDS) {
            // Column 0's cell only when there are other columns.
            if (columns_.size() > 1) {
                r.left = columnLeft(0) - scroll_.x;
                r.right = r.left + columnWidth(0);
            }
        }
        return r;
    }
    if (sub < 0 || sub >= static_cast<int>(columns_.size())) return RECT{0, 0, 0, 0};
    RECT row = itemRect(i, LVIR_BOUNDS);
    RECT r{columnLeft(sub) - scroll_.x, row.top, columnLeft(sub) - scroll_.x + columnWidth(sub), row.bottom};
    if (code == LVIR_ICON) {
        SIZE small = smallImageSize();
        r.right = r.left + small.cx;
    }
    return r;
}

// Returns the item under a client point, or -1 with flags telling why. Outside the client area the
// direction flags combine, so a point above and to the left carries both. LVHT_ABOVE and
// LVHT_ONITEMSTATEICON share one value in the Windows headers; the returned index tells them
// apart.
int ListView::hitTest(POINT p, UINT& flags, int* subItem)
{
    RECT c = clientRect();
    flags = 0;
    if (subItem) *subItem = 0;
    if (p.y < c.top) flags |= LVHT_ABOVE;
    if (p.y >= c.bottom) flags |= LVHT_BELOW;
    if (p.x < c.left) flags |= LVHT_TOLEFT;
    if (p.x >= c.right) flags |= LVHT_TORIGHT;
    if (flags) return -1;
    int found = -1;
    ItemBox box;
    if (view() == LVS_REPORT) {
        // Turns the point into a distance from the top of row 0. With a 20-pixel header, a scroll
        // of 36 and 18-pixel rows, y = 30 gives 46, which is row 2. The test against the header
        // height keeps rows scrolled beneath the header from being hit.
        int row = p.y - headerHeight() + scroll_.y;
        if (p.y >= headerHeight() && row >= 0) {
            int i = row / rowHeight();
            if (valid(i)) {
                box = itemBox(i);
                if (PtInRect(&box.bounds, p)) found = i;
            }
        }
    } else if (view() == LVS_LIST) {
        int rows = rowsPerListColumn(), width = std::max(1, listColumnWidthNow());
        int col = (p.x + scroll_.x) / width, row = p.y / rowHeight();
        int i = col * rows + row;
        // Without row < rows, a point in the strip below the last whole row would name the top
        // item of the next column: with 5 rows, column 0 and row 5 make index 5.
        if (p.x + scroll_.x >= 0 && row < rows && valid(i)) {
            box = itemBox(i);
            if (PtInRect(&box.bounds, p)) found = i;
        }
    } else {
        // The last item drawn lies on top.
        for (int i = count() - 1; i >= 0 && found < 0; --i) {
            ItemBox b = itemBox(i);
            // The parts are tested one by one rather than the bounds, so the empty corners beside
            // a narrow icon above a wide label do not count as a hit.
            if (PtInRect(&b.icon, p) || PtInRect(&b.label, p) || PtInRect(&b.state, p)) {
                found = i;
                box = b;
            }
        }
    }
    if (found < 0) {
        flags = LVHT_NOWHERE;
        return -1;
    }
    // The parts are tried in this order, and in the report the remainder of the row counts as
    // label. In the list view a point within the bounds but on no part, such as the 2-pixel left
    // margin, ends as LVHT_NOWHERE and -1.
    if (PtInRect(&box.state, p)) flags = LVHT_ONITEMSTATEICON;
    else if (PtInRect(&box.icon, p)) flags = LVHT_ONITEMICON;
    else if (PtInRect(&box.label, p)) flags = LVHT_ONITEMLABEL;
    else if (view() == LVS_REPORT) flags = LVHT_ONITEMLABEL;
    else flags = LVHT_NOWHERE;
    if (flags == LVHT_NOWHERE) return -1;
    if (subItem && view() == LVS_REPORT) {
        for (int k = 0; k < static_cast<int>(columns_.size()); ++k) {
            int left = columnLeft(k) - scroll_.x;
            if (p.x >= left && p.x < left + columnWidth(k)) *subItem = k;
        }
    }
    return found;
}

SIZE ListView::contentSize()
{
    ensureLayout();
    if (view() == LVS_REPORT) {
        int total = 0;
        for (int k = 0; k < static_cast<int>(columns_.size()); ++k) total += columnWidth(k);
        // The header height is included because itemBox() also starts the rows below it; the two
        // must agree for the last row to be reachable.
        return SIZE{total, headerHeight() + count() * rowHeight()};
    }
    if (view() == LVS_LIST) {
        int rows = rowsPerListColumn();
        // Rounds up so that a partly filled last column counts: 11 items at 5 rows make 3 columns.
        int cols = (count() + rows - 1) / rows;
        return SIZE{cols * listColumnWidthNow(), clientRect().bottom};
    }
    SIZE cell = view() == LVS_ICON ? iconSpacing() : smallCell();
    SIZE s{0, 0};
    for (const Item& it : items_) {
        s.cx = std::max(s.cx, it.position.x + cell.cx);
        s.cy = std::max(s.cy, it.position.y + cell.cy);
    }
    return s;
}

// Brings the scroll offset into the range the content allows: 500 pixels of content in a 300-pixel
// client area leave 0 to 200. The header is moved after the clamping because its left edge follows
// scroll_.x, and the bars come last because they show the final offset.
void ListView::clampScroll()
{
    RECT c = clientRect();
    SIZE s = contentSize();
    int maxX = std::max(0, static_cast<int>(s.cx - c.right));
    int maxY = std::max(0, static_cast<int>(s.cy - c.bottom));
    if (view() == LVS_LIST) maxY = 0;
    scroll_.x = std::clamp(static_cast<int>(scroll_.x), 0, maxX);
    scroll_.y = std::clamp(static_cast<int>(scroll_.y), 0, maxY);
    if (view() == LVS_REPORT) layoutHeader();
    updateScrollBars(s);
}

// The window's scroll bars follow the content; showing or hiding one changes the client area,
// which lays the view out again (once: the guard stops the recursion).
void ListView::updateScrollBars(SIZE content)
{
    if (updatingBars_ || (style() & LVS_NOSCROLL)) return;
    updatingBars_ = true;
    RECT c = clientRect();
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 0, 0, 0, 0};
    // nMax is inclusive, hence the - 1. For 400 pixels of content and a page of 300 the largest
    // position is 399 - 300 + 1 = 100, the same limit clampScroll() uses. When the page covers the
    // whole range, Windows hides the bar.
    si.nMax = view() == LVS_LIST ? 0 : std::max(0, static_cast<int>(content.cy) - 1);
    si.nPage = static_cast<UINT>(std::max(0, static_cast<int>(c.bottom)));
    si.nPos = scroll_.y;
    SetScrollInfo(hwnd(), SB_VERT, &si, TRUE);
    si.nMax = std::max(0, static_cast<int>(content.cx) - 1);
    si.nPage = static_cast<UINT>(std::max(0, static_cast<int>(c.right)));
    si.nPos = scroll_.x;
    SetScrollInfo(hwnd(), SB_HORZ, &si, TRUE);
    updatingBars_ = false;
    // The flag is already cleared here, so the new layout can set the bars again for the changed
    // client size.
    RECT now = clientRect();
    if (now.right != c.right || now.bottom != c.bottom) {
        needLayout();
        ensureLayout();
    }
}

void ListView::scrollBy(int dx, int dy)
{
    if (view() == LVS_REPORT && dy) {
        // Whole rows, rounded away from zero.
        int row = rowHeight();
        // With 18-pixel rows, 10 becomes 18, 19 becomes 36 and -10 becomes -18, so a small request
        // still moves the report by a row.
        dy = (dy > 0 ? (dy + row - 1) / row : -((-dy + row - 1) / row)) * row;
    }
    POINT old = scroll_;
    // The sum is formed in 64 bits and held to half the int range, so an extreme request cannot
    // overflow here; clampScroll() then applies the real limits.
    scroll_.x = static_cast<LONG>(std::clamp<long long>(static_cast<long long>(scroll_.x) + dx, INT_MIN / 2, INT_MAX / 2));
    scroll_.y = static_cast<LONG>(std::clamp<long long>(static_cast<long long>(scroll_.y) + dy, INT_MIN / 2, INT_MAX / 2));
    clampScroll();
    // Compared after the clamping, so a request at the end of the range neither ends a label edit
    // nor repaints.
    if (old.x != scroll_.x || old.y != scroll_.y) {
        if (editor_.hwnd()) endLabelEdit(true);
        invalidate();
    }
}

bool ListView::ensureVisible(int i, bool partial)
{
    if (!valid(i)) return false;
    RECT r = itemRect(i, LVIR_BOUNDS);
    RECT c = clientRect();
    // Rows beneath the header do not count as visible, so the usable area starts below it.
    c.top += headerHeight();
    int dx = 0, dy = 0;
    bool visible = partial ? (r.bottom > c.top && r.top < c.bottom && r.right > c.left && r.left < c.right)
                           : (r.top >= c.top && r.bottom <= c.bottom && (view() == LVS_REPORT || (r.left >= c.left && r.right <= c.right)));
    if (visible) return true;
    if (r.top < c.top) dy = r.top - c.top;
    else if (r.bottom > c.bottom) dy = std::min(r.bottom - c.bottom, r.top - c.top);
    if (view() != LVS_REPORT) {
        if (r.left < c.left) dx = r.left - c.left;
        else if (r.right > c.right) dx = std::min(r.right - c.right, r.left - c.left);
    }
    // The report is moved by the exact distance here, since scrollBy() would round it up to whole
    // rows.
    if (view() == LVS_REPORT && dy) {
        POINT old = scroll_;
        scroll_.y += dy;
        clampScroll();
        if (old.y != scroll_.y) invalidate();
        return true;
    }
    scrollBy(dx, dy);
    return true;
}

// A partly hidden first row or column counts as the top one: a scroll of 40 with 18-pixel rows
// gives 2. The result is limited to the last item and is 0 for an empty list.
int ListView::topIndex() const
{
    if (view() == LVS_REPORT) return std::min(count() - 1 < 0 ? 0 : count() - 1, static_cast<int>(scroll_.y) / rowHeight());
    if (view() == LVS_LIST) return std::min(std::max(0, count() - 1), (static_cast<int>(scroll_.x) / std::max(1, listColumnWidthNow())) * rowsPerListColumn());
    return 0;
}

// Counts fully visible rows, or whole list columns times their rows with at least one column. The
// icon views answer the number of all items.
int ListView::countPerPage() const
{
    RECT c = clientRect();
    if (view() == LVS_REPORT) return std::max(0, static_cast<int>(c.bottom - headerHeight()) / rowHeight());
    if (view() == LVS_LIST) return rowsPerListColumn() * std::max(1, static_cast<int>(c.right) / std::max(1, listColumnWidthNow()));
    return count();
}

// The next item from i in a direction (LVNI_ABOVE, _BELOW, _TOLEFT, _TORIGHT), -1 when none.
int ListView::neighbour(int i, UINT direction)
{
    if (!valid(i)) return -1;
    if (view() == LVS_REPORT) {
        if (direction & LVNI_ABOVE) return i > 0 ? i - 1 : -1;
        if (direction & LVNI_BELOW) return i + 1 < count() ? i + 1 : -1;
        return -1;
    }
    if (view() == LVS_LIST) {
        // With 5 rows, item 7 has 6 above, 8 below, 2 to the left and 12 to the right. The
        // remainder tests stop movement at the top and bottom of a column instead of running into
        // the neighbouring one.
        int rows = rowsPerListColumn();
        if (direction & LVNI_ABOVE) return i % rows ? i - 1 : -1;
        if (direction & LVNI_BELOW) return (i + 1) % rows && i + 1 < count() ? i + 1 : -1;
        if (direction & LVNI_TOLEFT) return i - rows >= 0 ? i - rows : -1;
        if (direction & LVNI_TORIGHT) return i + rows < count() ? i + rows : -1;
        return -1;
    }
    RECT from = itemRect(i, LVIR_BOUNDS);
    bool vertical = (direction & (LVNI_ABOVE | LVNI_BELOW)) != 0;
    int best = -1;
    long long bestDistance = 0;
    for (int k = 0; k < count(); ++k) {
        if (k == i) continue;
        RECT r = itemRect(k, LVIR_BOUNDS);
        // Candidates must share some horizontal extent for up and down, or some vertical extent
        // for left and right, so movement stays in the same column or row of icons.
        bool overlaps = vertical ? (r.left < from.right && from.left < r.right) : (r.top < from.bottom && from.top < r.bottom);
        if (!overlaps) continue;
        long long d;
        if (direction & LVNI_ABOVE) d = from.top - r.top;
        else if (direction & LVNI_BELOW) d = r.top - from.top;
        else if (direction & LVNI_TOLEFT) d = from.left - r.left;
        else d = r.left - from.left;
        // The distance runs between matching edges, and items level with or behind the start are
        // dropped. On equal distances the lower index stays.
        if (d <= 0) continue;
        if (best < 0 || d < bestDistance) {
            best = k;
            bestDistance = d;
        }
    }
    return best;
}

// LVFI_NEARESTXY: the item nearest to a client point among those in a direction (a virtual
// key); VK_HOME and VK_END answer the first and the last item in reading order.
int ListView::nearest(POINT p, UINT direction)
{
    int best = -1;
    long long bestScore = 0;
    for (int k = 0; k < count(); ++k) {
        RECT r = itemRect(k, LVIR_BOUNDS);
        // Distances are measured from the centre of the bounds and compared as squares in 64 bits,
        // which orders them the same way without a square root.
        long long cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
        long long dx = cx - p.x, dy = cy - p.y;
        long long score;
        switch (direction) {
        // The top edge outweighs the left edge, so items sort by row and then from left to right:
        // top 72 and left 75 score 7200075. VK_END negates the score, so the same search for the
        // smallest finds the last item.
        case VK_HOME: score = static_cast<long long>(r.top) * 100000 + r.left; break;
        case VK_END: score = -(static_cast<long long>(r.top) * 100000 + r.left); break;
        // The continue leaves this item out and goes on with the next one, so score has a value
        // whenever the comparison below is reached.
        case VK_LEFT: if (dx >= 0) continue; score = dx * dx + dy * dy; break;
        case VK_RIGHT: if (dx <= 0) continue; score = dx * dx + dy * dy; break;
        case VK_UP:
        case VK_PRIOR: if (dy >= 0) continue; score = dx * dx + dy * dy; break;
        case VK_DOWN:
        case VK_NEXT: if (dy <= 0) continue; score = dx * dx + dy * dy; break;
        default: score = dx * dx + dy * dy; break;
        }
        if (best < 0 || score < bestScore) {
            best = k;
            bestScore = score;
        }
    }
    return best;
}

}  // namespace korvelin::comctl
