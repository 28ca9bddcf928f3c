// The tree view's rows: which items show, where their parts lie, what is at a point, and how
// they are drawn with lines, buttons, images, labels, selection and custom draw.
#include "comctl/TreeView.h"

#include "win32/gdi/Gdi.h"
#include "win32/user/User.h"

#include <algorithm>
#include <cstdlib>

namespace korvelin::comctl {

namespace {

// Turns the item tree into a flat list of visible rows and works out from it where each part of a
// row lies. rows() builds that list when rowsValid_ is false, and rowBox gives the geometry that
// hit testing, the scroll range and drawing share, so a layout change there reaches all three.
// Painting runs from paint through customDraw to drawRow, row by row. Notifications on the way
// hand control to the parent, which may change the tree, so nodes are looked up in live_ and
// alive() is asked before going on.
constexpr int kButton = 9;
constexpr int kLabelPad = 2;

// CLR_NONE gets the fallback as well as CLR_DEFAULT: neither is a real RGB value that a fill could
// use.
COLORREF orDefault(COLORREF c, COLORREF fallback) { return (c == CLR_DEFAULT || c == CLR_NONE) ? fallback : c; }

// The selection of a tree without the focus is drawn in the face colour, unless the tree's
// background is about that colour (a tree that took its dialog's colour): then in the shadow
// colour, so that it stays visible.
COLORREF inactiveSelection(COLORREF background)
{
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    auto close = [](int a, int b) { return std::abs(a - b) < 12; };
    // All three channels must lie within 11 of each other. A face of (240,240,240) against
    // (236,233,216) differs by 24 in blue, so the face colour is kept.
    const bool likeBackground = close(GetRValue(face), GetRValue(background)) && close(GetGValue(face), GetGValue(background)) &&
                                close(GetBValue(face), GetBValue(background));
    return likeBackground ? GetSysColor(COLOR_BTNSHADOW) : face;
}

// A null list, or one whose size can't be read, gives 0 by 0; rowBox takes a zero width to mean
// that the part is absent.
SIZE listSize(HIMAGELIST list)
{
    int cx = 0, cy = 0;
    if (list && ImageList_GetIconSize(list, &cx, &cy)) return SIZE{cx, cy};
    return SIZE{0, 0};
}

}  // namespace

// Walks the tree depth first with its own stack. Top items show whatever the root's state is;
// deeper ones need TVIS_EXPANDED on their parent. The result is the cached member itself, so a
// rebuild changes what a caller's reference shows.
const std::vector<TreeView::Row>& TreeView::rows()
{
    if (!rowsValid_) {
        rows_.clear();
        std::vector<std::pair<Node*, size_t>> stack{{&root_, 0}};
        while (!stack.empty()) {
            auto& [n, k] = stack.back();
            if (k < n->kids.size() && (n == &root_ || (n->state & TVIS_EXPANDED))) {
                // The child is copied out and k advanced before emplace_back, which may move the
                // stack's storage and leave n and k dangling.
                Node* kid = n->kids[k++];
                // With only the root on the stack its size is 1, so a top item gets level 0; its
                // child is added with two entries there and gets level 1.
                rows_.push_back(Row{kid, static_cast<int>(stack.size()) - 1});
                stack.emplace_back(kid, 0);
            } else {
                stack.pop_back();
            }
        }
        rowsValid_ = true;
    }
    return rows_;
}

// A linear search; -1 means the node has no row, for instance because an ancestor is collapsed.
int TreeView::rowOf(Node* node)
{
    const std::vector<Row>& r = rows();
    for (size_t k = 0; k < r.size(); ++k)
        if (r[k].node == node) return static_cast<int>(k);
    return -1;
}

int TreeView::lineHeight() const
{
    // Measured once and kept until fontChanged() sets it back to 0.
    if (lineHeight_ <= 0) {
        HDC dc = GetDC(hwnd());
        HGDIOBJ old = SelectObject(dc, font());
        lineHeight_ = MeasureLabel(dc, "Ag").cy;
        SelectObject(dc, old);
        ReleaseDC(hwnd(), dc);
    }
    return lineHeight_;
}

int TreeView::itemHeight() const
{
    if (height_ > 0) return height_;
    // The tallest of text and images decides. A 13 pixel line with 16 pixel images gives max(17,
    // 18) = 18; a 15 pixel line gives 19, rounded up to 20 unless TVS_NONEVENHEIGHT is set. The
    // result is at least 2, so callers can divide by it.
    int h = std::max({lineHeight() + 4, static_cast<int>(listSize(images_).cy) + 2, static_cast<int>(listSize(stateImages_).cy) + 2});
    if (!(style() & TVS_NONEVENHEIGHT)) h += h & 1;
    return h;
}

int TreeView::visibleCount() const
{
    RECT c = clientRect();
    // Counts whole rows only; a row cut off at the bottom is left out, which is why paint adds
    // one.
    return std::max(0, static_cast<int>(c.bottom - c.top) / itemHeight());
}

// Lays the parts out from left to right, each present part pushing x along. Parts the row lacks
// keep their empty rectangle, and a row outside the list gets nothing but empty ones.
TreeView::RowBox TreeView::rowBox(int row)
{
    ensureLayout();
    RowBox box;
    const std::vector<Row>& r = rows();
    if (row < 0 || row >= static_cast<int>(r.size())) return box;
    Node* n = r[static_cast<size_t>(row)].node;
    int level = r[static_cast<size_t>(row)].level;
    int h = itemHeight();
    RECT c = clientRect();
    int y = (row - top_) * h;
    box.line = RECT{0, y, c.right, y + h};
    bool rootLines = (style() & TVS_LINESATROOT) != 0;
    // With an indent of 19, root lines and no scrolling, a top item has x = 19. Its button is
    // centred on 19 - 9 - 1 = 9 and spans 5 to 14; a 16 pixel icon then takes 20 to 36 and the
    // label starts at 38.
    int x = (level + (rootLines ? 1 : 0)) * indent_ - left_;
    if ((level > 0 || rootLines) && (style() & TVS_HASBUTTONS) && hasChildren(n)) {
        int cx = x - indent_ / 2 - 1, cy = y + h / 2;
        box.button = RECT{cx - kButton / 2, cy - kButton / 2, cx - kButton / 2 + kButton, cy - kButton / 2 + kButton};
    }
    x += 1;
    SIZE state = listSize(stateImages_);
    if ((n->state & TVIS_STATEIMAGEMASK) && state.cx) {
        box.state = RECT{x, y + (h - state.cy) / 2, x + state.cx, y + (h - state.cy) / 2 + state.cy};
        x += state.cx;
    }
    SIZE image = listSize(images_);
    if (image.cx) {
        box.icon = RECT{x, y + (h - image.cy) / 2, x + image.cx, y + (h - image.cy) / 2 + image.cy};
        x += image.cx + 2;
    }
    HDC dc = GetDC(hwnd());
    HGDIOBJ old = SelectObject(dc, font());
    HFONT bold = nullptr;
    // Bold text is wider, so it has to be measured in the same bold font that drawRow uses, or the
    // label box would cut it.
    if (n->state & TVIS_BOLD) {
        LOGFONTA lf{};
        GetObjectA(font(), sizeof lf, &lf);
        lf.lfWeight = FW_BOLD;
        bold = CreateFontIndirectA(&lf);
        SelectObject(dc, bold);
    }
    // A node that has left live_ is not asked for its text; its label is then just the padding on
    // both sides.
    int w = live_.count(n) ? MeasureLabel(dc, nodeText(n)).cx : 0;
    SelectObject(dc, old);
    if (bold) DeleteObject(bold);
    ReleaseDC(hwnd(), dc);
    box.label = RECT{x, y, x + w + 2 * kLabelPad, y + h};
    return box;
}

// Points outside the client area return null with flags that can combine, such as above and to the
// left. Inside, exactly one flag is set.
TreeView::Node* TreeView::hitTest(POINT p, UINT& flags)
{
    RECT c = clientRect();
    flags = 0;
    if (p.y < 0) flags |= TVHT_ABOVE;
    if (p.y >= c.bottom) flags |= TVHT_BELOW;
    if (p.x < 0) flags |= TVHT_TOLEFT;
    if (p.x >= c.right) flags |= TVHT_TORIGHT;
    if (flags) return nullptr;
    ensureLayout();
    int row = top_ + p.y / itemHeight();
    if (row >= static_cast<int>(rows().size())) {
        flags = TVHT_NOWHERE;
        return nullptr;
    }
    Node* n = rows()[static_cast<size_t>(row)].node;
    RowBox box = rowBox(row);
    // rowBox may have run code that removed the node, so it is looked up again before being
    // returned.
    if (!live_.count(n)) {
        flags = TVHT_NOWHERE;
        return nullptr;
    }
    // An empty box contains no point, so absent parts drop out by themselves. What is left between
    // the parts, such as the 2 pixels after the icon, counts as indent, or as label with
    // TVS_FULLROWSELECT.
    if (PtInRect(&box.button, p)) flags = TVHT_ONITEMBUTTON;
    else if (PtInRect(&box.state, p)) flags = TVHT_ONITEMSTATEICON;
    else if (PtInRect(&box.icon, p)) flags = TVHT_ONITEMICON;
    else if (PtInRect(&box.label, p)) flags = TVHT_ONITEMLABEL;
    else if (p.x >= box.label.right) flags = (style() & TVS_FULLROWSELECT) ? TVHT_ONITEMLABEL : TVHT_ONITEMRIGHT;
    else flags = (style() & TVS_FULLROWSELECT) ? TVHT_ONITEMLABEL : TVHT_ONITEMINDENT;
    return n;
}

void TreeView::clampScroll()
{
    int count = static_cast<int>(rows().size());
    // 30 rows with 10 visible let top_ go to 20. The inner maximum of 1 keeps the last row
    // reachable when not even one whole row fits.
    top_ = std::clamp(top_, 0, std::max(0, count - std::max(1, visibleCount())));
    left_ = std::max(0, left_);
    if (updatingBars_ || (style() & TVS_NOSCROLL)) return;
    // Rows vertically; horizontally the widest row in pixels. Showing or hiding a bar changes
    // the client area and comes back here once.
    updatingBars_ = true;
    RECT c = clientRect();
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, count - 1), static_cast<UINT>(visibleCount()), top_, 0};
    SetScrollInfo(hwnd(), SB_VERT, &si, TRUE);
    int widest = 0;
    if (!(style() & TVS_NOHSCROLL)) {
        // rowBox subtracts left_, so it is set to 0 while measuring to make label.right the width
        // of the content rather than a scrolled position.
        int saved = left_;
        left_ = 0;
        // Measures the text of each row, in view or not, so the cost grows with the number of
        // rows.
        for (int row = 0; row < count; ++row) widest = std::max(widest, static_cast<int>(rowBox(row).label.right));
        left_ = saved;
    }
    // A widest row of 250 in a client 200 wide allows left_ up to 50, the same limit the bar
    // reaches with a maximum of 249 and a page of 200.
    left_ = std::clamp(left_, 0, std::max(0, widest - static_cast<int>(c.right)));
    SCROLLINFO sh{sizeof sh, SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, widest - 1), static_cast<UINT>(std::max(0, static_cast<int>(c.right))), left_, 0};
    SetScrollInfo(hwnd(), SB_HORZ, &sh, TRUE);
    updatingBars_ = false;
    RECT now = clientRect();
    if (now.right != c.right || now.bottom != c.bottom) clampScroll();
}

void TreeView::scrollTo(int top, int left)
{
    // Brings the old position up to date first, so the comparison below sees only what this call
    // changed.
    ensureLayout();
    int oldTop = top_, oldLeft = left_;
    top_ = top;
    left_ = left;
    clampScroll();
    // A request past the end is clamped back: asking for 25 when already at the limit of 20
    // neither repaints nor ends an edit.
    if (top_ != oldTop || left_ != oldLeft) {
        if (editor_.hwnd()) endLabelEdit(true);
        invalidate();
    }
}

// The colours go in as defaults and come back as the handler left them. A null node stands for a
// stage of the whole tree. After notify the node is not touched, since it may be gone.
LRESULT TreeView::customDraw(HDC dc, DWORD stage, Node* node, int level, const RECT& rect, COLORREF& text, COLORREF& textBack)
{
    NMTVCUSTOMDRAW cd{};
    cd.nmcd.dwDrawStage = stage;
    cd.nmcd.hdc = dc;
    cd.nmcd.rc = rect;
    cd.nmcd.dwItemSpec = reinterpret_cast<DWORD_PTR>(node);
    if (node) {
        if (node->state & TVIS_SELECTED) cd.nmcd.uItemState |= CDIS_SELECTED;
        if (node == caret_ && GetFocus() == hwnd()) cd.nmcd.uItemState |= CDIS_FOCUS;
        cd.nmcd.lItemlParam = node->param;
    }
    cd.clrText = text;
    cd.clrTextBk = textBack;
    cd.iLevel = level;
    LRESULT r = notify(NM_CUSTOMDRAW, &cd.nmcd.hdr);
    text = cd.clrText;
    textBack = cd.clrTextBk;
    return r;
}

void TreeView::paint(HDC dc, const RECT& client)
{
    ensureLayout();
    COLORREF back = orDefault(background_, GetSysColor(COLOR_WINDOW));
    FillSolid(dc, client, back);
    COLORREF text = orDefault(text_, GetSysColor(COLOR_WINDOWTEXT)), textBack = back;
    LRESULT global = customDraw(dc, CDDS_PREPAINT, nullptr, 0, client, text, textBack);
    if (!alive() || (global & CDRF_SKIPDEFAULT)) return;
    // One more than the whole rows, for the partly visible one at the bottom.
    int last = std::min(static_cast<int>(rows().size()), top_ + visibleCount() + 1);
    HGDIOBJ baseFont = GetCurrentObject(dc, OBJ_FONT);
    for (int row = top_; row < last && row < static_cast<int>(rows().size()); ++row) {
        // Copied, not referenced, because a notification below can have the row list rebuilt.
        Row r = rows()[static_cast<size_t>(row)];
        RowBox box = rowBox(row);
        // The colours start afresh here, so what a handler sets for one row does not carry over to
        // the next.
        COLORREF t = orDefault(text_, GetSysColor(COLOR_WINDOWTEXT)), b = back;
        LRESULT itemDraw = 0;
        if (global & CDRF_NOTIFYITEMDRAW) {
            itemDraw = customDraw(dc, CDDS_ITEMPREPAINT, r.node, r.level, box.line, t, b);
            if (!alive()) return;
            if (itemDraw & CDRF_SKIPDEFAULT) continue;
        }
        if (!live_.count(r.node) || row >= static_cast<int>(rows().size())) break;
        drawRow(dc, row, box, t, b);
        if (!alive()) return;
        if ((itemDraw & CDRF_NOTIFYPOSTPAINT) && live_.count(r.node)) customDraw(dc, CDDS_ITEMPOSTPAINT, r.node, r.level, box.line, t, b);
        // Undoes a font that a custom draw handler selected for this row.
        SelectObject(dc, baseFont);
        if (!alive()) return;
    }
    if (insertMark_ && live_.count(insertMark_)) {
        int row = rowOf(insertMark_);
        if (row >= 0) {
            RowBox box = rowBox(row);
            // The mark is 2 pixels high. For a row from 40 to 60 it covers 39 to 41 before the
            // item and 58 to 60 after it.
            int y = insertAfter_ ? box.line.bottom - 1 : box.line.top;
            RECT mark{box.label.left, y - 1, client.right, y + 1};
            FillSolid(dc, mark, orDefault(markColour_, GetSysColor(COLOR_WINDOWTEXT)));
        }
    }
    if (global & CDRF_NOTIFYPOSTPAINT) customDraw(dc, CDDS_POSTPAINT, nullptr, 0, client, text, textBack);
}

void TreeView::drawRow(HDC dc, int row, const RowBox& box, COLORREF text, COLORREF textBack)
{
    Row r = rows()[static_cast<size_t>(row)];
    Node* n = r.node;
    bool rootLines = (style() & TVS_LINESATROOT) != 0;
    if ((style() & TVS_HASLINES) && (r.level > 0 || rootLines)) {
        COLORREF lineColour = orDefault(lines_, MixColours(GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_GRAYTEXT), 160));
        int mid = (box.line.top + box.line.bottom) / 2;
        // This item's joint, then the lines of ancestors that have later siblings.
        int x = (r.level + (rootLines ? 1 : 0)) * indent_ - left_ - indent_ / 2 - 1;
        auto hasNext = [](Node* node) { return node->parent && node->parent->kids.back() != node; };
        bool first = n->parent == &root_ && n->parent->kids.front() == n;
        // The first top item has nothing above it and starts at the middle; an item without a
        // later sibling stops there.
        RECT v{x, first ? mid : box.line.top, x + 1, hasNext(n) ? box.line.bottom : mid + 1};
        FillSolid(dc, v, lineColour);
        RECT hline{x, mid, x + indent_ / 2, mid + 1};
        FillSolid(dc, hline, lineColour);
        int ax = x;
        for (Node* a = n->parent; a && a != &root_; a = a->parent) {
            ax -= indent_;
            if (hasNext(a) && (a->parent != &root_ || rootLines)) {
                RECT up{ax, box.line.top, ax + 1, box.line.bottom};
                FillSolid(dc, up, lineColour);
            }
        }
    }
    if (box.button.right > box.button.left) {
        FillSolid(dc, box.button, GetSysColor(COLOR_WINDOW));
        FrameSolid(dc, box.button, GetSysColor(COLOR_BTNSHADOW));
        // The button's odd size gives it a true middle pixel: from 5 to 14 the centre is 9, with
        // four pixels on either side.
        int cx = (box.button.left + box.button.right) / 2, cy = (box.button.top + box.button.bottom) / 2;
        RECT minus{box.button.left + 2, cy, box.button.right - 2, cy + 1};
        FillSolid(dc, minus, GetSysColor(COLOR_WINDOWTEXT));
        if (!(n->state & TVIS_EXPANDED)) {
            RECT plus{cx, box.button.top + 2, cx + 1, box.button.bottom - 2};
            FillSolid(dc, plus, GetSysColor(COLOR_WINDOWTEXT));
        }
    }
    // State images count from 1 and 0 means none: state bits of 0x3000 give 3, which draws image 2
    // of the list.
    int stateImage = static_cast<int>((n->state & TVIS_STATEIMAGEMASK) >> 12);
    if (stateImage > 0 && stateImages_)
        ImageList_Draw(stateImages_, stateImage - 1, dc, box.state.left, box.state.top, ILD_TRANSPARENT);
    bool selected = (n->state & TVIS_SELECTED) != 0;
    bool focused = GetFocus() == hwnd();
    if (images_) {
        int image = nodeImage(n, selected);
        if (!live_.count(n)) return;
        // The overlay index sits in the same bits of the item state and of the draw flags, so it
        // is passed on without shifting.
        UINT draw = ILD_TRANSPARENT | (n->state & TVIS_OVERLAYMASK) | ((n->state & TVIS_CUT) ? ILD_BLEND50 : 0);
        if (image >= 0) ImageList_Draw(images_, image, dc, box.icon.left, box.icon.top, draw);
    }
    if (n == editNode_) return;
    // While another item is the drop target the selection is not highlighted, so that only the
    // target stands out.
    bool highlighted = (n->state & TVIS_DROPHILITED) || (selected && (focused || (style() & TVS_SHOWSELALWAYS)) && (!drop_ || drop_ == n));
    bool active = focused || (n->state & TVIS_DROPHILITED);
    COLORREF colour = text;
    RECT label = box.label;
    if (style() & TVS_FULLROWSELECT) label.right = box.line.right;
    if (highlighted) {
        FillSolid(dc, label, active ? GetSysColor(COLOR_HIGHLIGHT) : inactiveSelection(orDefault(background_, GetSysColor(COLOR_WINDOW))));
        colour = active ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_WINDOWTEXT);
    } else if (textBack != CLR_DEFAULT && textBack != CLR_NONE && textBack != orDefault(background_, GetSysColor(COLOR_WINDOW))) {
        FillSolid(dc, label, textBack);
    }
    HFONT bold = nullptr;
    if (n->state & TVIS_BOLD) {
        LOGFONTA lf{};
        GetObjectA(font(), sizeof lf, &lf);
        lf.lfWeight = FW_BOLD;
        bold = CreateFontIndirectA(&lf);
        SelectObject(dc, bold);
    }
    RECT t = box.label;
    InflateRect(&t, -kLabelPad, 0);
    DrawLabel(dc, nodeText(n), t, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX, colour);
    if (bold) {
        // A font must be out of the DC before it can be deleted.
        SelectObject(dc, font());
        DeleteObject(bold);
    }
    if (n == caret_ && focused && live_.count(n)) DrawFocusRect(dc, &label);
}

}  // namespace korvelin::comctl
