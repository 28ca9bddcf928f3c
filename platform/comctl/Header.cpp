// The header control ("SysHeader32"): the column headings of a report list view. Items have a
// width, a text, an image and a format; clicks report HDN_ITEMCLICK and dragging a divider
// resizes the item with HDN_BEGINTRACK, HDN_TRACK, HDN_ITEMCHANGING/ED and HDN_ENDTRACK.
#include "comctl/ControlClasses.h"
#include "comctl/ControlWindow.h"

#include "win32/gdi/Gdi.h"
#include "win32/user/User.h"

#include <algorithm>
#include <string>
#include <vector>

namespace korvelin::comctl {

namespace {

// Reach in pixels on either side of an item's right edge; both ends count, so the grip is 9 pixels
// wide.
constexpr int kDividerGrip = 4;

struct HeaderItem {
    int width = 0;
    std::string text;
    HBITMAP bitmap = nullptr;
    int format = HDF_LEFT | HDF_STRING;
    LPARAM param = 0;
    int image = -1;
};

// Items are stored by index, while order_ lists those indexes from left to right. order_ must
// always hold each index from 0 to count() - 1 exactly once; inserting, deleting and reordering
// keep it so, and drawing and hit testing depend on it. A press on a divider starts a resize in
// tracking_, one on an item is remembered in pressed_.
class Header : public ControlWindow {
public:
    Header(HWND hwnd, const CREATESTRUCTA*) : ControlWindow(hwnd) {}

protected:
    LRESULT handle(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        switch (msg) {
        case HDM_GETITEMCOUNT: return count();
        case HDM_INSERTITEMA: return insert(static_cast<int>(wParam), reinterpret_cast<const HDITEMA*>(lParam));
        case HDM_DELETEITEM: {
            int index = static_cast<int>(wParam);
            if (index < 0 || index >= count()) return FALSE;
            items_.erase(items_.begin() + index);
            // The index has to leave order_ too, and the higher ones move down to match items_.
            // Deleting index 0 from the order {2, 0, 1} leaves {2, 1}, which becomes {1, 0}.
            int pos = static_cast<int>(std::find(order_.begin(), order_.end(), index) - order_.begin());
            order_.erase(order_.begin() + pos);
            for (int& o : order_)
                if (o > index) --o;
            invalidate();
            return TRUE;
        }
        case HDM_GETITEMA: return getItem(static_cast<int>(wParam), reinterpret_cast<HDITEMA*>(lParam));
        case HDM_SETITEMA: return setItem(static_cast<int>(wParam), reinterpret_cast<const HDITEMA*>(lParam));
        case HDM_LAYOUT: {
            auto* layout = reinterpret_cast<HDLAYOUT*>(lParam);
            if (!layout || !layout->prc || !layout->pwpos) return FALSE;
            RECT& r = *layout->prc;
            // A hidden header takes no height, so the list gets the whole rectangle.
            int h = (style() & HDS_HIDDEN) ? 0 : height();
            *layout->pwpos = WINDOWPOS{hwnd(), nullptr, r.left, r.top, r.right - r.left, h, SWP_NOZORDER | SWP_NOACTIVATE};
            // The header does not move itself: the caller applies the returned position and uses
            // what is left of the rectangle for its rows.
            r.top += h;
            return TRUE;
        }
        case HDM_HITTEST: {
            auto* info = reinterpret_cast<HDHITTESTINFO*>(lParam);
            if (!info) return -1;
            info->iItem = hitTest(info->pt, info->flags);
            return info->iItem;
        }
        case HDM_GETITEMRECT: {
            auto* r = reinterpret_cast<RECT*>(lParam);
            if (!r || static_cast<int>(wParam) < 0 || static_cast<int>(wParam) >= count()) return FALSE;
            *r = itemRect(static_cast<int>(wParam));
            return TRUE;
        }
        case HDM_SETIMAGELIST: {
            HIMAGELIST old = images_;
            images_ = reinterpret_cast<HIMAGELIST>(lParam);
            invalidate();
            return reinterpret_cast<LRESULT>(old);
        }
        case HDM_GETIMAGELIST: return reinterpret_cast<LRESULT>(images_);
        // Turns a position from the left into an item index; a position out of range comes back
        // unchanged.
        case HDM_ORDERTOINDEX: return wParam < order_.size() ? order_[wParam] : static_cast<LRESULT>(wParam);
        case HDM_GETORDERARRAY: {
            auto* out = reinterpret_cast<int*>(lParam);
            // The count must match exactly, because it is the only statement of how much room the
            // caller's array has.
            if (!out || wParam != order_.size()) return FALSE;
            std::copy(order_.begin(), order_.end(), out);
            return TRUE;
        }
        case HDM_SETORDERARRAY: {
            auto* in = reinterpret_cast<const int*>(lParam);
            if (!in || wParam != order_.size()) return FALSE;
            // A sorted copy must read 0, 1, 2 and so on, which rejects duplicates and bad indexes
            // before order_ is touched. {0, 2, 2} fails at place 1, where 2 stands instead of 1.
            std::vector<int> next(in, in + wParam), check = next;
            std::sort(check.begin(), check.end());
            for (size_t i = 0; i < check.size(); ++i)
                if (check[i] != static_cast<int>(i)) return FALSE;
            order_ = next;
            invalidate();
            return TRUE;
        }
        case WM_SETCURSOR: {
            // The message carries no coordinates, so the cursor position is fetched and converted.
            // Away from a divider the default handling sets the cursor.
            POINT p;
            GetCursorPos(&p);
            ScreenToClient(hwnd(), &p);
            UINT flags = 0;
            hitTest(p, flags);
            if (flags & HHT_ONDIVIDER) {
                SetCursor(LoadCursorA(nullptr, IDC_SIZEWE));
                return TRUE;
            }
            break;
        }
        case WM_LBUTTONDOWN: {
            POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            UINT flags = 0;
            int index = hitTest(p, flags);
            if (index < 0) return 0;
            if (flags & HHT_ONDIVIDER) {
                // A nonzero answer forbids the resize. The handler may also have destroyed the
                // window, so alive() is checked before any state is set or the capture taken.
                if (notifyItem(HDN_BEGINTRACKA, index, nullptr) != 0 || !alive()) return 0;
                tracking_ = index;
                // Start point and start width are kept so that each move works out the width
                // afresh instead of adding up steps.
                trackStart_ = p.x;
                trackWidth_ = items_[static_cast<size_t>(index)].width;
            } else if (style() & HDS_BUTTONS) {
                pressed_ = index;
                invalidate();
            }
            // With the capture, mouse messages keep coming when the pointer leaves the narrow
            // header.
            SetCapture(hwnd());
            return 0;
        }
        // The class has CS_DBLCLKS, so the second press of a double click arrives here and not as
        // WM_LBUTTONDOWN; it starts neither a resize nor a press.
        case WM_LBUTTONDBLCLK: {
            POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            UINT flags = 0;
            int index = hitTest(p, flags);
            if (index >= 0 && (flags & HHT_ONDIVIDER)) notifyItem(HDN_DIVIDERDBLCLICKA, index, nullptr);
            else if (index >= 0 && (style() & HDS_BUTTONS)) notifyItem(HDN_ITEMDBLCLICKA, index, nullptr);
            return 0;
        }
        case WM_MOUSEMOVE:
            if (tracking_ >= 0) {
                // An item of width 100 gripped at x 100 gets width 130 at x 130. At x -20 the sum
                // is -20, which is held at 0.
                int width = std::max(0, trackWidth_ + GET_X_LPARAM(lParam) - trackStart_);
                HDITEMA item{};
                item.mask = HDI_WIDTH;
                item.cxy = width;
                // A nonzero answer skips this step only; the resize goes on with the next move.
                // setItem then asks the parent again through HDN_ITEMCHANGING.
                if (notifyItem(HDN_TRACKA, tracking_, &item) == 0 && alive())
                    setItem(tracking_, &item);
            }
            return 0;
        case WM_LBUTTONUP: {
            if (GetCapture() == hwnd()) ReleaseCapture();
            if (tracking_ >= 0) {
                int index = tracking_;
                tracking_ = -1;
                HDITEMA item{};
                item.mask = HDI_WIDTH;
                item.cxy = items_[static_cast<size_t>(index)].width;
                notifyItem(HDN_ENDTRACKA, index, &item);
            } else if (pressed_ >= 0) {
                int index = pressed_;
                pressed_ = -1;
                invalidate();
                POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
                UINT flags = 0;
                if (hitTest(p, flags) == index && !(flags & HHT_ONDIVIDER)) notifyItem(HDN_ITEMCLICKA, index, nullptr);
            }
            return 0;
        }
        case WM_CAPTURECHANGED:
            // lParam names the window that gains the capture. Losing it to another abandons the
            // resize or press; a width already applied stays, since nothing restores trackWidth_.
            if (reinterpret_cast<HWND>(lParam) != hwnd()) {
                tracking_ = pressed_ = -1;
                invalidate();
            }
            return 0;
        default: break;
        }
        return ControlWindow::handle(msg, wParam, lParam);
    }

    void paint(HDC dc, const RECT& client) override
    {
        FillSolid(dc, client, GetSysColor(COLOR_BTNFACE));
        for (int index : order_) {
            RECT r = itemRect(index);
            const HeaderItem& item = items_[static_cast<size_t>(index)];
            // A weight of 80 out of 256 darkens the pressed item by a little under a third towards
            // the shadow colour.
            if (index == pressed_) FillSolid(dc, r, MixColours(GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNSHADOW), 80));
            RECT line{r.right - 1, r.top + 3, r.right, r.bottom - 3};
            FillSolid(dc, line, GetSysColor(COLOR_BTNSHADOW));
            // The text gets what image and arrow leave over. For an item from 0 to 100 the content
            // is 6 to 94; a 16 pixel wide image moves its left edge to 25, and a sort arrow at 85
            // to 94 moves its right edge to 82.
            RECT content{r.left + 6, r.top, r.right - 6, r.bottom};
            if ((item.format & HDF_IMAGE) && images_ && item.image >= 0) {
                int cx = 0, cy = 0;
                ImageList_GetIconSize(images_, &cx, &cy);
                ImageList_Draw(images_, item.image, dc, content.left, (r.top + r.bottom - cy) / 2, ILD_TRANSPARENT);
                content.left += cx + 3;
            }
            UINT align = (item.format & HDF_JUSTIFYMASK) == HDF_RIGHT ? DT_RIGHT
                         : (item.format & HDF_JUSTIFYMASK) == HDF_CENTER ? DT_CENTER
                                                                         : DT_LEFT;
            if (item.format & (HDF_SORTUP | HDF_SORTDOWN)) {
                RECT arrow{content.right - 9, r.top, content.right, r.bottom};
                DrawArrow(dc, arrow, (item.format & HDF_SORTUP) ? 'u' : 'd', GetSysColor(COLOR_BTNSHADOW));
                content.right -= 12;
            }
            DrawLabel(dc, item.text, content, align | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX,
                      GetSysColor(COLOR_BTNTEXT));
        }
        // Drawn last, so that the fill of a pressed item does not cover the line.
        RECT bottom{client.left, client.bottom - 1, client.right, client.bottom};
        FillSolid(dc, bottom, GetSysColor(COLOR_BTNSHADOW));
    }

private:
    int count() const { return static_cast<int>(items_.size()); }

    int height() const
    {
        // The font must be selected first, as a window DC does not start with the control's font.
        // The 8 pixels are room above and below the text.
        HDC dc = GetDC(hwnd());
        HGDIOBJ old = SelectObject(dc, font());
        int h = MeasureLabel(dc, "Ag").cy + 8;
        SelectObject(dc, old);
        ReleaseDC(hwnd(), dc);
        return h;
    }

    // Positions are not stored but summed from the widths in display order. With widths {50, 30,
    // 80} and order {2, 0, 1}, item 0 spans 80 to 130. An index not in order_ gives an empty
    // rectangle.
    RECT itemRect(int index) const
    {
        RECT c = clientRect();
        int left = 0;
        for (int o : order_) {
            int w = items_[static_cast<size_t>(o)].width;
            if (o == index) return RECT{left, 0, left + w, c.bottom};
            left += w;
        }
        return RECT{0, 0, 0, 0};
    }

    int hitTest(POINT p, UINT& flags) const
    {
        RECT c = clientRect();
        flags = 0;
        // Outside the client area the flags can combine, such as above and to the left, and no
        // item is reported.
        if (p.y < 0) flags |= HHT_ABOVE;
        if (p.y >= c.bottom) flags |= HHT_BELOW;
        if (p.x < 0) flags |= HHT_TOLEFT;
        if (p.x >= c.right) flags |= HHT_TORIGHT;
        if (flags) return -1;
        // Dividers first: the grip straddles each item's right edge.
        for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
            // Going from right to left lets a collapsed item be widened again: with widths 50 and
            // 0 both right edges are at 50, and the second item is found first.
            RECT r = itemRect(*it);
            if (std::abs(p.x - r.right) <= kDividerGrip) {
                flags = HHT_ONDIVIDER;
                return *it;
            }
        }
        for (int o : order_) {
            RECT r = itemRect(o);
            // The right edge is exclusive, so neighbours do not overlap and an item of width 0 is
            // never hit here.
            if (p.x >= r.left && p.x < r.right) {
                flags = HHT_ONHEADER;
                return o;
            }
        }
        flags = HHT_NOWHERE;
        return -1;
    }

    // `item` may be null for events that carry no item data. The answer is the parent's, where
    // nonzero means refusal for those events that can be refused.
    LRESULT notifyItem(UINT code, int index, HDITEMA* item)
    {
        NMHEADERA nm{};
        nm.iItem = index;
        nm.iButton = 0;
        nm.pitem = item;
        return notify(code, &nm.hdr);
    }

    LRESULT insert(int index, const HDITEMA* item)
    {
        if (!item || index < 0) return -1;
        // An index past the end appends the item; a negative one has already been refused.
        index = std::min(index, count());
        HeaderItem h;
        apply(h, *item);
        items_.insert(items_.begin() + index, std::move(h));
        for (int& o : order_)
            if (o >= index) ++o;
        // Without an order the new item's position is its index.
        int at = std::clamp((item->mask & HDI_ORDER) ? item->iOrder : index, 0, static_cast<int>(order_.size()));
        // The higher indexes have already moved up, so the new one is unique. Inserting index 1
        // into the order {1, 0} without HDI_ORDER first gives {2, 0}, then {2, 1, 0}.
        order_.insert(order_.begin() + at, index);
        invalidate();
        return index;
    }

    // Takes over only the fields named in the mask; the others keep their values, which for a new
    // item are the defaults of HeaderItem.
    static void apply(HeaderItem& h, const HDITEMA& item)
    {
        if (item.mask & HDI_WIDTH) h.width = std::max(0, item.cxy);
        // The callback marker is not a pointer to text and must be tested before the string is
        // read. Both it and null are stored as empty text.
        if (item.mask & HDI_TEXT) h.text = item.pszText && !IsTextCallback(item.pszText) ? item.pszText : "";
        if (item.mask & HDI_FORMAT) h.format = item.fmt;
        if (item.mask & HDI_LPARAM) h.param = item.lParam;
        if (item.mask & HDI_IMAGE) h.image = item.iImage;
        if (item.mask & HDI_BITMAP) h.bitmap = item.hbm;
    }

    LRESULT getItem(int index, HDITEMA* item) const
    {
        if (!item || index < 0 || index >= count()) return FALSE;
        const HeaderItem& h = items_[static_cast<size_t>(index)];
        if (item->mask & HDI_WIDTH) item->cxy = h.width;
        // The caller provides the buffer and its size in cchTextMax; longer text is cut.
        if (item->mask & HDI_TEXT) CopyText(h.text, item->pszText, item->cchTextMax);
        if (item->mask & HDI_FORMAT) item->fmt = h.format;
        if (item->mask & HDI_LPARAM) item->lParam = h.param;
        if (item->mask & HDI_IMAGE) item->iImage = h.image;
        if (item->mask & HDI_BITMAP) item->hbm = h.bitmap;
        // The display position is looked up in order_, since the item does not store it.
        if (item->mask & HDI_ORDER)
            item->iOrder = static_cast<int>(std::find(order_.begin(), order_.end(), index) - order_.begin());
        return TRUE;
    }

    LRESULT setItem(int index, const HDITEMA* item)
    {
        if (!item || index < 0 || index >= count()) return FALSE;
        HDITEMA copy = *item;
        // The parent is asked before anything changes and can refuse with a nonzero answer. It
        // gets a copy, so its edits to the record do not alter what is applied below.
        if (notifyItem(HDN_ITEMCHANGINGA, index, &copy) != 0 || !alive()) return FALSE;
        apply(items_[static_cast<size_t>(index)], *item);
        invalidate();
        // Sent after the new values are stored, so a parent that queries the item now sees them.
        // The answer is ignored.
        notifyItem(HDN_ITEMCHANGEDA, index, &copy);
        return TRUE;
    }

    std::vector<HeaderItem> items_;
    std::vector<int> order_;
    // Only used, never destroyed here; HDM_SETIMAGELIST hands the previous list back to the
    // caller.
    HIMAGELIST images_ = nullptr;
    // tracking_ and pressed_ are item indexes, with -1 for none; trackStart_ and trackWidth_ mean
    // something only while tracking_ is 0 or more.
    int tracking_ = -1, trackStart_ = 0, trackWidth_ = 0, pressed_ = -1;
};

}  // namespace

bool RegisterHeader() { return RegisterControlClass(WC_HEADERA, ControlProc<Header>, CS_DBLCLKS, IDC_ARROW); }

}  // namespace korvelin::comctl
