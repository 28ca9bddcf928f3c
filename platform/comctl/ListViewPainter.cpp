// Drawing of the list view: background (colour or image), items with their images, overlays,
// state images, labels, selection and focus, report columns and grid lines, with the custom
// draw notifications around all of it.
#include "comctl/ListView.h"

#include "win32/gdi/Gdi.h"
#include "win32/user/User.h"

#include <algorithm>

namespace korvelin::comctl {

namespace {

// The label box is shrunk by this much on its left and right before text is drawn, while fills and
// focus marks use the unshrunk box, so the highlight shows a small margin around the text.
constexpr int kLabelPad = 2;
constexpr int kCellPad = 6;
// Fill colour of the drag picture. Pixels that still have exactly this colour when the bitmap
// joins the image list become transparent, so nothing visible in the picture may use it.
constexpr COLORREF kDragKey = RGB(255, 0, 255);

// Edges are half-open: a rectangle ending at x = 10 and one starting at x = 10 do not intersect.
bool intersects(const RECT& a, const RECT& b) { return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom; }

// CLR_DEFAULT and CLR_NONE are markers, not paintable colours, so they have to be replaced before
// text is drawn with them.
COLORREF orDefault(COLORREF c, COLORREF fallback) { return (c == CLR_DEFAULT || c == CLR_NONE) ? fallback : c; }

}  // namespace

// Decides only whether a selection is visible; the selected state itself stays untouched. Without
// focus and without LVS_SHOWSELALWAYS, selected items are drawn like the others.
bool ListView::showsSelection() const { return GetFocus() == hwnd() || (style() & LVS_SHOWSELALWAYS); }

// Sends one NM_CUSTOMDRAW notification and returns the handler's CDRF_ flags. The two colours go
// in and out: whatever the handler leaves in the structure is copied back to the caller. An item
// of -1 stands for the whole control and is sent as item 0 with no state bits and no param. The
// handler may change the list or destroy the window, so callers that go on drawing check alive()
// and valid() first.
LRESULT ListView::customDraw(HDC dc, DWORD stage, int item, int sub, const RECT& rect, COLORREF& text, COLORREF& textBack)
{
    NMLVCUSTOMDRAW cd{};
    cd.nmcd.dwDrawStage = stage;
    cd.nmcd.hdc = dc;
    cd.nmcd.rc = rect;
    cd.nmcd.dwItemSpec = static_cast<DWORD_PTR>(item < 0 ? 0 : item);
    if (valid(item)) {
        UINT state = items_[static_cast<size_t>(item)].state;
        if (state & LVIS_SELECTED) cd.nmcd.uItemState |= CDIS_SELECTED;
        // Focus is reported only while the window has the keyboard focus, whereas the selected bit
        // above is reported even when the selection is not being shown.
        if ((state & LVIS_FOCUSED) && GetFocus() == hwnd()) cd.nmcd.uItemState |= CDIS_FOCUS;
        if (item == hot_) cd.nmcd.uItemState |= CDIS_HOT;
        cd.nmcd.lItemlParam = items_[static_cast<size_t>(item)].param;
    }
    cd.clrText = text;
    cd.clrTextBk = textBack;
    cd.iSubItem = sub;
    LRESULT r = notify(NM_CUSTOMDRAW, &cd.nmcd.hdr);
    text = cd.clrText;
    textBack = cd.clrTextBk;
    return r;
}

void ListView::drawBackground(HDC dc, const RECT& client)
{
    // With CLR_NONE nothing is filled, and what is already on the DC stays visible beneath the
    // items.
    if (background_ != CLR_NONE) FillSolid(dc, client, background_);
    if (!backImage_) return;
    BITMAP bm{};
    // The size test also protects the tiling below, which takes remainders by the width and height
    // and steps by them.
    if (!GetObjectA(backImage_, sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0) return;
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, backImage_);
    if (backFlags_ & LVBKIF_STYLE_TILE) {
        int ox = (backFlags_ & LVBKIF_FLAG_TILEOFFSET) ? backX_ : 0, oy = (backFlags_ & LVBKIF_FLAG_TILEOFFSET) ? backY_ : 0;
        // Brings any offset, negative ones included, into 0 to size - 1 and negates it, so the
        // first tile starts at or before the edge. For a width of 100, an offset of 130 starts at
        // -30 and an offset of -30 gives 70, starting at -70.
        int startX = -(((ox % bm.bmWidth) + bm.bmWidth) % bm.bmWidth), startY = -(((oy % bm.bmHeight) + bm.bmHeight) % bm.bmHeight);
        for (int y = startY; y < client.bottom; y += bm.bmHeight)
            for (int x = startX; x < client.right; x += bm.bmWidth) BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
    } else {
        // Without tiling, the offsets are percentages of the free space. In a client 500 wide, an
        // image 100 wide at 50 percent lands at 400 * 50 / 100 = 200, which is centred.
        int x = (client.right - bm.bmWidth) * backX_ / 100, y = (client.bottom - bm.bmHeight) * backY_ / 100;
        BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
    }
    // The image belongs to the control and is selected again on the next paint, so it must leave
    // the memory DC before that DC is deleted.
    SelectObject(mem, old);
    DeleteDC(mem);
}

void ListView::paint(HDC dc, const RECT& client)
{
    if (!redraw_) return;
    ensureLayout();
    drawBackground(dc, client);
    COLORREF text = text_, back = textBack_;
    LRESULT global = customDraw(dc, CDDS_PREPAINT, -1, 0, client, text, back);
    // The flags answered here steer the whole pass: item notifications and the final post-paint
    // notification are sent only if the handler asked for them.
    if (!alive() || (global & CDRF_SKIPDEFAULT)) return;
    RECT clip;
    if (GetClipBox(dc, &clip) == 0) clip = client;
    int first = 0, last = count() - 1;
    if (view() == LVS_REPORT) {
        first = topIndex();
        // Goes past the full page to cover rows that are only partly visible. With a top index of
        // 10 and 20 rows per page, last is 31, and the clip test drops rows that need no drawing.
        // An empty list gives last = -1 and the loop does not run.
        last = std::min(count() - 1, first + countPerPage() + 1);
    }
    HGDIOBJ baseFont = GetCurrentObject(dc, OBJ_FONT);
    for (int i = first; i <= last && i < count(); ++i) {
        ItemBox box = itemBox(i);
        if (!intersects(box.bounds, clip) && !intersects(box.label, clip)) continue;
        // Each item starts again from the control's colours, so a change made by the handler for
        // one item does not carry over to the next.
        COLORREF t = text_, b = textBack_;
        LRESULT itemDraw = 0;
        if (global & CDRF_NOTIFYITEMDRAW) {
            itemDraw = customDraw(dc, CDDS_ITEMPREPAINT, i, 0, box.bounds, t, b);
            // The handler may have deleted items or destroyed the window, which would leave the
            // index and the box out of date, so the whole pass ends here.
            if (!alive() || !valid(i)) return;
            if (itemDraw & CDRF_SKIPDEFAULT) continue;
        }
        if (view() == LVS_REPORT) drawReportRow(dc, i, box, t, b, itemDraw);
        else drawItem(dc, i, box, t, b, itemDraw);
        if (!alive() || !valid(i)) return;
        if (itemDraw & CDRF_NOTIFYPOSTPAINT) customDraw(dc, CDDS_ITEMPOSTPAINT, i, 0, box.bounds, t, b);
        // Takes away a font that a handler selected for this item, so the next one starts with the
        // font the DC had before the loop.
        SelectObject(dc, baseFont);
        if (!alive()) return;
    }
    if (view() == LVS_REPORT && (extended_ & LVS_EX_GRIDLINES)) {
        COLORREF grid = GetSysColor(COLOR_BTNFACE);
        int top = headerHeight(), row = rowHeight();
        // Finds the bottom pixel line of the first row in view. With a header of 20, rows of 16
        // and a scroll of 24, y = 20 + 16 - 8 - 1 = 27, and further lines follow every 16 pixels,
        // also below the last item.
        for (int y = top + row - (scroll_.y % row) - 1; y < client.bottom; y += row) {
            RECT line{client.left, y, client.right, y + 1};
            FillSolid(dc, line, grid);
        }
        for (int o : columnOrder()) {
            // The line takes the last pixel inside the column: left 100, width 80 and scroll 30
            // give x = 149.
            int x = columnLeft(o) + columnWidth(o) - scroll_.x - 1;
            RECT line{x, top, x + 1, client.bottom};
            FillSolid(dc, line, grid);
        }
    }
    if (global & CDRF_NOTIFYPOSTPAINT) customDraw(dc, CDDS_POSTPAINT, -1, 0, client, text, back);
}

// One item of the icon, small-icon and list views.
void ListView::drawItem(HDC dc, int i, const ItemBox& box, COLORREF text, COLORREF textBack, LRESULT)
{
    UINT state = itemState(i);
    // The index is checked again after each of the state, image and text queries, because the list
    // may have changed during them.
    if (!valid(i)) return;
    bool focused = GetFocus() == hwnd();
    bool highlighted = ((state & LVIS_SELECTED) && showsSelection()) || (state & LVIS_DROPHILITED);
    // A drop target gets the full highlight colours even without focus; a selection shown without
    // focus gets the grey ones.
    bool active = focused || (state & LVIS_DROPHILITED);
    HIMAGELIST images = view() == LVS_ICON ? images_[LVSIL_NORMAL] : images_[LVSIL_SMALL];
    int image = itemImage(i);
    if (!valid(i)) return;
    // The overlay index occupies the same bits in the item state as in the image list draw flags,
    // so it is passed on without shifting.
    UINT draw = ILD_TRANSPARENT | (state & LVIS_OVERLAYMASK);
    if (highlighted && active && view() == LVS_ICON) draw |= ILD_BLEND25;
    if (state & LVIS_CUT) draw |= ILD_BLEND50;
    if (images && image >= 0) ImageList_DrawEx(images, image, dc, box.icon.left, box.icon.top, 0, 0, CLR_NONE, CLR_DEFAULT, draw);
    // The state image number is stored from bit 12 up and counts from 1, with 0 meaning none. A
    // state of 0x2000 gives 2, which draws image 1 of the state list.
    int stateImage = static_cast<int>((state & LVIS_STATEIMAGEMASK) >> 12);
    if (stateImage > 0 && images_[LVSIL_STATE])
        ImageList_Draw(images_[LVSIL_STATE], stateImage - 1, dc, box.state.left, box.state.top, ILD_TRANSPARENT);
    // While the label is being edited, its text, background and focus rectangle are all left out.
    if (i == editItem_) return;
    std::string label = itemText(i, 0);
    if (!valid(i)) return;
    COLORREF colour = orDefault(text, GetSysColor(COLOR_WINDOWTEXT));
    // The highlight overrides colours chosen by a custom draw handler; those apply only to items
    // that are not highlighted.
    if (highlighted) {
        FillSolid(dc, box.label, active ? GetSysColor(COLOR_HIGHLIGHT) : GetSysColor(COLOR_BTNFACE));
        colour = active ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_WINDOWTEXT);
    } else if (textBack != CLR_NONE && textBack != CLR_DEFAULT) {
        FillSolid(dc, box.label, textBack);
    }
    RECT r = box.label;
    InflateRect(&r, -kLabelPad, 0);
    UINT format = view() == LVS_ICON ? (DT_CENTER | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX | DT_TOP)
                                     : (DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    if (view() == LVS_ICON) {
        r.top += 1;
        // A label cut to the lines of its cell ends in an ellipsis.
        label = FitLabelLines(dc, label, r.right - r.left, r.bottom - r.top, format);
    }
    DrawLabel(dc, label, r, format, colour);
    if ((state & LVIS_FOCUSED) && focused) DrawFocusRect(dc, &box.label);
}

// One row of the report view: the item in column 0, its sub-items in the other columns.
void ListView::drawReportRow(HDC dc, int i, const ItemBox& box, COLORREF text, COLORREF textBack, LRESULT itemDraw)
{
    UINT state = itemState(i);
    if (!valid(i)) return;
    bool focused = GetFocus() == hwnd();
    bool highlighted = ((state & LVIS_SELECTED) && showsSelection()) || (state & LVIS_DROPHILITED);
    bool active = focused || (state & LVIS_DROPHILITED);
    bool fullRow = (extended_ & LVS_EX_FULLROWSELECT) != 0;
    COLORREF highlight = active ? GetSysColor(COLOR_HIGHLIGHT) : GetSysColor(COLOR_BTNFACE);
    COLORREF highlightText = active ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_WINDOWTEXT);
    if (highlighted && fullRow) FillSolid(dc, box.bounds, highlight);
    else if (textBack != CLR_NONE && textBack != CLR_DEFAULT) FillSolid(dc, box.bounds, textBack);

    for (int column : columnOrder()) {
        int left = columnLeft(column) - scroll_.x, width = columnWidth(column);
        RECT cell{left, box.bounds.top, left + width, box.bounds.bottom};
        // Columns with no width are skipped before any notification is sent for them.
        if (cell.right <= cell.left) continue;
        // Every cell starts from the row's colours, so a change made for one sub-item stays in
        // that cell.
        COLORREF t = text, b = textBack;
        if (itemDraw & CDRF_NOTIFYSUBITEMDRAW) {
            LRESULT r = customDraw(dc, CDDS_ITEMPREPAINT | CDDS_SUBITEM, i, column, cell, t, b);
            if (!alive() || !valid(i)) return;
            if (r & CDRF_SKIPDEFAULT) continue;
            if (!highlighted && b != CLR_NONE && b != CLR_DEFAULT) FillSolid(dc, cell, b);
        }
        // Limits images and text to the cell. Each way out after this point has to restore the DC,
        // or the clip would remain for the following cells and rows.
        int saved = SaveDC(dc);
        IntersectClipRect(dc, cell.left, cell.top, cell.right, cell.bottom);
        // Without full row select, only column 0 takes the highlight text colour, since only its
        // label gets the highlight behind it.
        COLORREF colour = highlighted && (fullRow || column == 0) ? highlightText : orDefault(t, GetSysColor(COLOR_WINDOWTEXT));
        if (column == 0) {
            HIMAGELIST images = images_[LVSIL_SMALL];
            int image = itemImage(i);
            if (!valid(i)) {
                RestoreDC(dc, saved);
                return;
            }
            UINT draw = ILD_TRANSPARENT | (state & LVIS_OVERLAYMASK) | ((state & LVIS_CUT) ? ILD_BLEND50 : 0);
            if (images && image >= 0) ImageList_DrawEx(images, image, dc, box.icon.left, box.icon.top, 0, 0, CLR_NONE, CLR_DEFAULT, draw);
            int stateImage = static_cast<int>((state & LVIS_STATEIMAGEMASK) >> 12);
            if (stateImage > 0 && images_[LVSIL_STATE])
                ImageList_Draw(images_[LVSIL_STATE], stateImage - 1, dc, box.state.left, box.state.top, ILD_TRANSPARENT);
            if (i != editItem_) {
                std::string label = itemText(i, 0);
                if (!valid(i)) {
                    RestoreDC(dc, saved);
                    return;
                }
                RECT r = box.label;
                SIZE s = MeasureLabel(dc, label);
                // The mark hugs the text instead of filling the column. A label starting at 20
                // with text 50 wide ends at 20 + 50 + 4 = 74, or at the label box's right edge if
                // that comes first.
                RECT mark{r.left, r.top + 1, std::min(r.right, r.left + s.cx + 2 * kLabelPad), r.bottom - 1};
                if (highlighted && !fullRow) FillSolid(dc, mark, highlight);
                InflateRect(&r, -kLabelPad, 0);
                DrawLabel(dc, label, r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX, colour);
                if ((state & LVIS_FOCUSED) && focused) DrawFocusRect(dc, fullRow ? &box.bounds : &mark);
            }
        } else {
            const Column& c = columns_[static_cast<size_t>(column)];
            RECT r = cell;
            InflateRect(&r, -kCellPad, 0);
            const SubItem* s = items_[static_cast<size_t>(i)].subItem(c.subItem);
            if ((extended_ & LVS_EX_SUBITEMIMAGES) && s && s->image >= 0 && images_[LVSIL_SMALL]) {
                SIZE small = smallImageSize();
                // Centres the image vertically: in a cell 20 high, an image 16 high starts 2
                // pixels down. The text then begins 2 pixels after the image.
                ImageList_Draw(images_[LVSIL_SMALL], s->image, dc, r.left, r.top + (r.bottom - r.top - small.cy) / 2, ILD_TRANSPARENT);
                r.left += small.cx + 2;
            }
            std::string label = itemText(i, c.subItem);
            if (!valid(i)) {
                RestoreDC(dc, saved);
                return;
            }
            // The justify bits form one value, so they are masked and compared as a whole;
            // anything other than right or centre is drawn left-aligned.
            UINT align = (c.format & LVCFMT_JUSTIFYMASK) == LVCFMT_RIGHT ? DT_RIGHT
                         : (c.format & LVCFMT_JUSTIFYMASK) == LVCFMT_CENTER ? DT_CENTER
                                                                             : DT_LEFT;
            DrawLabel(dc, label, r, align | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX, colour);
        }
        RestoreDC(dc, saved);
    }
}

// A picture of the item's image and label for dragging, in a new image list of one image.
HIMAGELIST ListView::createDragImage(int i, POINT* origin)
{
    // Returns null for an invalid index or an empty area. Otherwise the caller owns the returned
    // image list and has to destroy it.
    if (!valid(i)) return nullptr;
    ItemBox box = itemBox(i);
    RECT area = box.icon;
    // The picture covers icon and label together, and both are then drawn relative to the top left
    // corner of this union.
    UnionRect(&area, &area, &box.label);
    int w = area.right - area.left, h = area.bottom - area.top;
    if (w <= 0 || h <= 0) return nullptr;
    HIMAGELIST list = ImageList_Create(w, h, ILC_COLOR32 | ILC_MASK, 1, 0);
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ oldBitmap = SelectObject(mem, bmp);
    HGDIOBJ oldFont = SelectObject(mem, font());
    RECT all{0, 0, w, h};
    FillSolid(mem, all, kDragKey);
    HIMAGELIST images = view() == LVS_ICON ? images_[LVSIL_NORMAL] : images_[LVSIL_SMALL];
    int image = itemImage(i);
    if (images && image >= 0 && valid(i))
        ImageList_Draw(images, image, mem, box.icon.left - area.left, box.icon.top - area.top, ILD_TRANSPARENT);
    RECT label = box.label;
    OffsetRect(&label, -area.left, -area.top);
    InflateRect(&label, -kLabelPad, 0);
    if (valid(i))
        DrawLabel(mem, itemText(i, 0), label,
                  view() == LVS_ICON ? (DT_CENTER | DT_WORDBREAK | DT_NOPREFIX) : (DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX),
                  GetSysColor(COLOR_WINDOWTEXT));
    SelectObject(mem, oldFont);
    // The bitmap has to be out of the memory DC before the image list reads it and before it is
    // deleted.
    SelectObject(mem, oldBitmap);
    ImageList_AddMasked(list, bmp, kDragKey);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    // Gives the picture's corner in the same coordinates as the item box, so a caller can work out
    // where the pointer lies within it. A null origin is accepted.
    if (origin) *origin = POINT{area.left, area.top};
    return list;
}

}  // namespace korvelin::comctl
