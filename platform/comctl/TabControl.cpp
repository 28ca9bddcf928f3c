// The tab control ("SysTabControl32"): tabs with text, image and data above a display area;
// one or several rows (the selected tab's row sits next to the display area), hot tracking,
// selection by mouse and keyboard with TCN_SELCHANGING/TCN_SELCHANGE and NM_CLICK.
#include "comctl/ControlClasses.h"
#include "comctl/ControlWindow.h"

#include "win32/gdi/Gdi.h"
#include "win32/user/User.h"

#include <algorithm>
#include <string>
#include <vector>

namespace korvelin::comctl {

namespace {

constexpr int kMargin = 2;       // between the client edge and the tabs, and the display area's border
constexpr int kScrollButton = 16;

struct Tab {
    std::string text;
    int image = -1;
    LPARAM param = 0;
    DWORD state = 0;
};

// Geometry is not cached: painting, hit tests and size queries call layout() anew, so a change to
// tabs or padding needs no more than a repaint. current_, focus_, hot_ and first_ are indices into
// tabs_ (the first three -1 for none); insert() and erase() shift current_ and focus_ so that they
// stay on their tabs.
class TabControl : public ControlWindow {
public:
    TabControl(HWND hwnd, const CREATESTRUCTA*) : ControlWindow(hwnd) {}

protected:
    LRESULT handle(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        switch (msg) {
        case TCM_GETITEMCOUNT: return static_cast<LRESULT>(tabs_.size());
        case TCM_INSERTITEMA: return insert(static_cast<int>(wParam), reinterpret_cast<const TCITEMA*>(lParam));
        case TCM_DELETEITEM: return erase(static_cast<int>(wParam));
        case TCM_DELETEALLITEMS:
            tabs_.clear();
            current_ = focus_ = hot_ = -1;
            first_ = 0;
            invalidate();
            return TRUE;
        case TCM_GETITEMA: return getItem(static_cast<int>(wParam), reinterpret_cast<TCITEMA*>(lParam));
        case TCM_SETITEMA: return setItem(static_cast<int>(wParam), reinterpret_cast<const TCITEMA*>(lParam));
        case TCM_GETCURSEL: return current_;
        // Selecting by message sends no TCN_SELCHANGING or TCN_SELCHANGE, unlike select(). An
        // index of -1 clears the selection; one out of range changes nothing and returns -1.
        case TCM_SETCURSEL: {
            int old = current_;
            int index = static_cast<int>(wParam);
            if (index < -1 || index >= count()) return -1;
            current_ = focus_ = index;
            ensureVisible(index);
            invalidate();
            return old;
        }
        case TCM_GETCURFOCUS: return focus_;
        case TCM_SETCURFOCUS: {
            int index = static_cast<int>(wParam);
            if (index < 0 || index >= count()) return 0;
            // Button style can move the focus without selecting. Otherwise the two go together
            // through select(), so the parent is told and may refuse.
            if (style() & TCS_BUTTONS) {
                focus_ = index;
                invalidate();
            } else {
                select(index);
            }
            return 0;
        }
        case TCM_GETITEMRECT: {
            auto* r = reinterpret_cast<RECT*>(lParam);
            int index = static_cast<int>(wParam);
            if (!r || index < 0 || index >= count()) return FALSE;
            *r = layout(clientRect().right).rects[static_cast<size_t>(index)];
            return TRUE;
        }
        case TCM_HITTEST: {
            auto* info = reinterpret_cast<TCHITTESTINFO*>(lParam);
            if (!info) return -1;
            int index = tabAt(info->pt);
            info->flags = index < 0 ? TCHT_NOWHERE : TCHT_ONITEM;
            return index;
        }
        case TCM_ADJUSTRECT: {
            auto* r = reinterpret_cast<RECT*>(lParam);
            if (r) adjust(*r, wParam != 0);
            return 0;
        }
        case TCM_GETROWCOUNT: return layout(clientRect().right).rows;
        case TCM_SETITEMSIZE: {
            // Read before the new values go in. The height is the one in use, so it is the
            // measured height when none was set; setting a height of 0 goes back to measuring.
            LRESULT old = MAKELRESULT(static_cast<WORD>(fixedWidth_), static_cast<WORD>(rowHeight()));
            fixedWidth_ = LOWORD(lParam);
            fixedHeight_ = HIWORD(lParam);
            invalidate();
            return old;
        }
        case TCM_SETPADDING:
            padX_ = LOWORD(lParam);
            padY_ = HIWORD(lParam);
            invalidate();
            return 0;
        case TCM_SETMINTABWIDTH: {
            int old = minWidth_;
            minWidth_ = static_cast<int>(lParam);
            invalidate();
            return old;
        }
        case TCM_GETIMAGELIST: return reinterpret_cast<LRESULT>(images_);
        case TCM_SETIMAGELIST: {
            HIMAGELIST old = images_;
            images_ = reinterpret_cast<HIMAGELIST>(lParam);
            invalidate();
            return reinterpret_cast<LRESULT>(old);
        }
        case TCM_REMOVEIMAGE: {
            int index = static_cast<int>(wParam);
            // The image list closes the gap, so higher indices move down one: after image 2 is
            // removed, a tab with 2 has none and one with 5 uses 4.
            if (!ImageList_Remove(images_, index)) return 0;
            for (Tab& t : tabs_) {
                if (t.image == index) t.image = -1;
                else if (t.image > index) --t.image;
            }
            invalidate();
            return 0;
        }
        case TCM_HIGHLIGHTITEM: {
            int index = static_cast<int>(wParam);
            if (index < 0 || index >= count()) return FALSE;
            DWORD& s = tabs_[static_cast<size_t>(index)].state;
            s = LOWORD(lParam) ? (s | TCIS_HIGHLIGHTED) : (s & ~TCIS_HIGHLIGHTED);
            invalidate();
            return TRUE;
        }
        case TCM_DESELECTALL:
            for (size_t i = 0; i < tabs_.size(); ++i)
                if (!wParam || static_cast<int>(i) != current_) tabs_[i].state &= ~TCIS_BUTTONPRESSED;
            invalidate();
            return 0;
        case TCM_SETITEMEXTRA:
            // Items carry one LPARAM of data; other sizes are refused.
            return wParam == sizeof(LPARAM) && tabs_.empty() ? TRUE : FALSE;
        case TCM_GETTOOLTIPS: return reinterpret_cast<LRESULT>(tooltips_);
        case TCM_SETTOOLTIPS: tooltips_ = reinterpret_cast<HWND>(wParam); return 0;
        case TCM_SETEXTENDEDSTYLE: {
            DWORD old = exStyle_;
            // A zero mask replaces the whole style. Otherwise bits outside the mask stay: old 1,
            // mask 2 and value 2 give 3.
            DWORD mask = wParam ? static_cast<DWORD>(wParam) : 0xFFFFFFFFu;
            exStyle_ = (exStyle_ & ~mask) | (static_cast<DWORD>(lParam) & mask);
            return old;
        }
        case TCM_GETEXTENDEDSTYLE: return exStyle_;
        // Keeps a dialog from taking the arrow keys for its own focus moves, so that WM_KEYDOWN
        // below sees them.
        case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_SIZE:
        case WM_STYLECHANGED: invalidate(); return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS: invalidate(); return 0;
        case WM_KEYDOWN:
            if ((wParam == VK_LEFT || wParam == VK_RIGHT) && count() > 0) {
                // With button style the focus can be away from the selection, so arrows start from
                // the focus. The ends do not wrap; with nothing focused or selected, `from` is -1
                // and either arrow leads to tab 0.
                int from = focus_ >= 0 ? focus_ : current_;
                int to = std::clamp(from + (wParam == VK_RIGHT ? 1 : -1), 0, count() - 1);
                if (to != from) select(to);
                return 0;
            }
            break;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            // Tested before the tabs, because tabs of an overflowing row run on beneath the
            // arrows.
            if (int dir = scrollButtonAt(p)) {
                first_ = std::clamp(first_ + dir, 0, std::max(0, count() - 1));
                invalidate();
                return 0;
            }
            int index = tabAt(p);
            if (index < 0) return 0;
            if (!(style() & TCS_FOCUSNEVER)) SetFocus(hwnd());
            if (index != current_) select(index);
            // NM_CLICK waits for the release, which sends it just when this mark is set; presses
            // on the arrows or on empty space return before it.
            pressedInside_ = true;
            return 0;
        }
        case WM_LBUTTONUP:
            if (pressedInside_) {
                pressedInside_ = false;
                notify(NM_CLICK);
            }
            return 0;
        case WM_RBUTTONUP: notify(NM_RCLICK); return 0;
        case WM_MOUSEMOVE:
            if (style() & TCS_HOTTRACK) {
                int index = tabAt(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
                if (index != hot_) {
                    hot_ = index;
                    // TME_LEAVE is good for one WM_MOUSELEAVE, so it is requested again when the
                    // hot tab changes. Without that message the last hot tab would stay tinted
                    // after the mouse has left.
                    TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, hwnd(), 0};
                    TrackMouseEvent(&t);
                    invalidate();
                }
            }
            return 0;
        case WM_MOUSELEAVE:
            if (hot_ >= 0) {
                hot_ = -1;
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
        Layout l = layout(client.right);
        RECT display = client;
        display.top = l.stripHeight;
        FrameSolid(dc, display, GetSysColor(COLOR_BTNSHADOW));
        bool buttons = (style() & TCS_BUTTONS) != 0;
        for (size_t i = 0; i < tabs_.size(); ++i) {
            RECT r = l.rects[i];
            if (r.right <= r.left) continue;
            const Tab& t = tabs_[i];
            bool selected = static_cast<int>(i) == current_;
            COLORREF face = GetSysColor(COLOR_BTNFACE);
            if (selected) face = GetSysColor(COLOR_WINDOW);
            else if (static_cast<int>(i) == hot_) face = MixColours(face, GetSysColor(COLOR_HIGHLIGHT), 48);
            if ((t.state & (TCIS_HIGHLIGHTED | TCIS_BUTTONPRESSED)) && !selected)
                face = MixColours(face, GetSysColor(COLOR_HIGHLIGHT), 96);
            if (selected && !buttons) {
                r.top -= 2;
                r.bottom += 1;  // joins the display area
            }
            FillSolid(dc, r, face);
            if (buttons) {
                FrameSolid(dc, r, GetSysColor(COLOR_BTNSHADOW));
            } else {
                HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
                HGDIOBJ old = SelectObject(dc, pen);
                POINT edge[4] = {{r.left, r.bottom - 1}, {r.left, r.top}, {r.right - 1, r.top}, {r.right - 1, r.bottom}};
                Polyline(dc, edge, 4);
                SelectObject(dc, old);
                DeleteObject(pen);
                if (selected) {
                    RECT accent{r.left + 1, r.top, r.right - 1, r.top + 2};
                    FillSolid(dc, accent, GetSysColor(COLOR_HIGHLIGHT));
                }
            }
            RECT content = r;
            InflateRect(&content, -padX_, 0);
            int imageWidth = 0;
            if (t.image >= 0 && images_) {
                int cx = 0, cy = 0;
                ImageList_GetIconSize(images_, &cx, &cy);
                ImageList_Draw(images_, t.image, dc, content.left, (r.top + r.bottom - cy) / 2, ILD_TRANSPARENT);
                // The same 3-pixel gap is counted in tabWidth(); the two have to agree, or the
                // text gets less room than was measured.
                imageWidth = cx + 3;
            }
            content.left += imageWidth;
            DrawLabel(dc, t.text, content, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS,
                      IsWindowEnabled(hwnd()) ? GetSysColor(COLOR_BTNTEXT) : GetSysColor(COLOR_GRAYTEXT));
            if (selected && GetFocus() == hwnd()) {
                RECT f = r;
                InflateRect(&f, -2, -2);
                DrawFocusRect(dc, &f);
            }
        }
        if (l.overflow) {
            for (int dir : {-1, 1}) {
                RECT b = scrollButtonRect(dir);
                FillSolid(dc, b, GetSysColor(COLOR_BTNFACE));
                FrameSolid(dc, b, GetSysColor(COLOR_BTNSHADOW));
                DrawArrow(dc, b, dir < 0 ? 'l' : 'r', GetSysColor(COLOR_BTNTEXT));
            }
        }
    }

private:
    // `rects` runs parallel to tabs_; an empty rectangle stands for a tab scrolled off the left
    // end. `overflow` stays false with TCS_MULTILINE.
    struct Layout {
        std::vector<RECT> rects;
        int rows = 1;
        int stripHeight = 0;
        bool overflow = false;
    };

    int count() const { return static_cast<int>(tabs_.size()); }

    // A set height wins. Otherwise the taller of the text and the images counts, plus padding and
    // 2 pixels: text 13, images 16 and padding 3 give 16 + 6 + 2 = 24. The images count even when
    // no tab shows one, so rows keep one height.
    int rowHeight() const
    {
        if (fixedHeight_ > 0) return fixedHeight_;
        HDC dc = GetDC(hwnd());
        HGDIOBJ old = SelectObject(dc, font());
        int h = MeasureLabel(dc, "Ag").cy;
        SelectObject(dc, old);
        ReleaseDC(hwnd(), dc);
        if (images_) {
            int cx = 0, cy = 0;
            ImageList_GetIconSize(images_, &cx, &cy);
            h = std::max(h, cy);
        }
        return h + 2 * padY_ + 2;
    }

    // A fixed width needs both TCS_FIXEDWIDTH and a set size. Otherwise it is text, padding on
    // both sides and image with gap: text 40 gives 52, or 71 with a 16-pixel image. Text 20 gives
    // 32, which the default minimum raises to 42.
    int tabWidth(HDC dc, const Tab& t) const
    {
        if ((style() & TCS_FIXEDWIDTH) && fixedWidth_ > 0) return fixedWidth_;
        int w = MeasureLabel(dc, t.text).cx + 2 * padX_;
        if (t.image >= 0 && images_) {
            int cx = 0, cy = 0;
            ImageList_GetIconSize(images_, &cx, &cy);
            w += cx + 3;
        }
        int minimum = minWidth_ >= 0 ? minWidth_ : 42;
        return std::max(w, minimum);
    }

    // The tab rectangles for a control `width` pixels wide. With several rows the row of the
    // selected tab lies next to the display area and the others follow it in turn above.
    Layout layout(int width) const
    {
        Layout l;
        int h = rowHeight();
        HDC dc = GetDC(hwnd());
        HGDIOBJ old = SelectObject(dc, font());
        std::vector<int> widths;
        for (const Tab& t : tabs_) widths.push_back(tabWidth(dc, t));
        SelectObject(dc, old);
        ReleaseDC(hwnd(), dc);
        l.rects.assign(tabs_.size(), RECT{0, 0, 0, 0});
        // At least 1, so that a control narrower than its margins still gets a layout.
        int avail = std::max(1, width - 2 * kMargin);
        if (style() & TCS_MULTILINE) {
            std::vector<std::vector<size_t>> rows(1);
            int x = 0;
            for (size_t i = 0; i < widths.size(); ++i) {
                // A row takes its first tab however wide it is; without the x > 0 test a tab wider
                // than the control would leave an empty row.
                if (x > 0 && x + widths[i] > avail) {
                    rows.emplace_back();
                    x = 0;
                }
                rows.back().push_back(i);
                x += widths[i];
            }
            l.rows = static_cast<int>(rows.size());
            // With no selection the first row counts as the selected one.
            size_t selectedRow = 0;
            for (size_t r = 0; r < rows.size(); ++r)
                for (size_t i : rows[r])
                    if (static_cast<int>(i) == current_) selectedRow = r;
            bool justify = rows.size() > 1 && !(style() & TCS_RAGGEDRIGHT);
            for (size_t r = 0; r < rows.size(); ++r) {
                // Rows rotate so that the selected one is at the bottom. With three rows and row 1
                // selected, rows 1, 2 and 0 are 0, 1 and 2 steps up. Adding rows.size() first
                // keeps the unsigned difference from wrapping below zero.
                size_t fromBottom = (r + rows.size() - selectedRow) % rows.size();
                int top = kMargin + static_cast<int>(rows.size() - 1 - fromBottom) * h;
                int used = 0;
                for (size_t i : rows[r]) used += widths[i];
                // Justified rows share out the spare width. It turns negative just for a lone tab
                // wider than the row, which is thereby cut to the row's width.
                int extra = justify ? avail - used : 0;
                int left = kMargin;
                for (size_t k = 0; k < rows[r].size(); ++k) {
                    size_t i = rows[r][k];
                    int share = rows[r].empty() ? 0 : extra / static_cast<int>(rows[r].size());
                    // The last tab takes the rounding rest, so the row ends flush: 10 spare pixels
                    // over three tabs go 3, 3 and 4.
                    if (k + 1 == rows[r].size() && justify) share = extra - share * static_cast<int>(rows[r].size() - 1);
                    int w = widths[i] + share;
                    l.rects[i] = RECT{left, top, left + w, top + h};
                    left += w;
                }
            }
        } else {
            int total = 0;
            for (int w : widths) total += w;
            // Judged by the width of all tabs, scrolled off or not, so the arrows stay in place
            // while scrolling.
            l.overflow = total > avail;
            int left = kMargin;
            for (size_t i = 0; i < widths.size(); ++i) {
                // first_ has an effect just while the tabs overflow; once they fit again they
                // start from tab 0, without first_ being reset.
                if (l.overflow && static_cast<int>(i) < first_) continue;
                l.rects[i] = RECT{left, kMargin, left + widths[i], kMargin + h};
                left += widths[i];
            }
        }
        l.stripHeight = kMargin + l.rows * h;
        return l;
    }

    // Both arrows sit at the right end, centred in the row: in a client 200 wide, direction 1
    // takes 182..198 and -1 takes 166..182.
    RECT scrollButtonRect(int dir) const
    {
        RECT c = clientRect();
        int h = rowHeight();
        int right = c.right - kMargin;
        if (dir < 0) right -= kScrollButton;
        return RECT{right - kScrollButton, kMargin + (h - kScrollButton) / 2, right, kMargin + (h - kScrollButton) / 2 + kScrollButton};
    }

    // Returns the scroll step itself, -1 or 1, or 0 for no arrow, which lets the caller add it to
    // first_.
    int scrollButtonAt(POINT p) const
    {
        if ((style() & TCS_MULTILINE) || !layout(clientRect().right).overflow) return 0;
        for (int dir : {-1, 1}) {
            RECT b = scrollButtonRect(dir);
            if (PtInRect(&b, p)) return dir;
        }
        return 0;
    }

    int tabAt(POINT p) const
    {
        Layout l = layout(clientRect().right);
        for (size_t i = 0; i < l.rects.size(); ++i)
            if (PtInRect(&l.rects[i], p)) return static_cast<int>(i);
        return -1;
    }

    // Scrolls a single row just far enough. A tab left of the view becomes the first; for one too
    // far right first_ moves on a tab at a time, with a new layout for each step, until the right
    // edge clears the arrows (166 in a client 200 wide). A tab wider than that space stops at the
    // left end, where first_ equals index.
    void ensureVisible(int index)
    {
        if (index < 0 || (style() & TCS_MULTILINE)) return;
        if (index < first_) first_ = index;
        for (int guard = 0; guard < count(); ++guard) {
            Layout l = layout(clientRect().right);
            RECT r = l.rects[static_cast<size_t>(index)];
            int limit = clientRect().right - (l.overflow ? 2 * kScrollButton + kMargin : kMargin);
            if (!l.overflow || r.right <= limit || first_ >= index) break;
            ++first_;
        }
    }

    // Window rectangle to display area (larger false) or back (larger true).
    void adjust(RECT& r, bool larger) const
    {
        // Rows break by the window's width, so that width is rebuilt from the display area before
        // layout() is asked. With one row 20 high the strip is 22: a window 0,0,200,100 has the
        // display area 2,24,198,98, and this branch turns it back into the same window.
        if (larger) {
            int width = r.right - r.left + 2 * kMargin;
            int strip = layout(width).stripHeight;
            r.left -= kMargin;
            r.right += kMargin;
            r.top -= strip + kMargin;
            r.bottom += kMargin;
        } else {
            int strip = layout(r.right - r.left).stripHeight;
            r.left += kMargin;
            r.right -= kMargin;
            r.top += strip + kMargin;
            r.bottom -= kMargin;
        }
    }

    // The parent is asked first: a nonzero answer to TCN_SELCHANGING keeps the old selection, and
    // its handler may even have destroyed the control, hence alive(). TCN_SELCHANGE comes last,
    // when TCM_GETCURSEL already gives the new tab, and no member is used after it.
    void select(int index)
    {
        if (index == current_) return;
        if (notify(TCN_SELCHANGING) != 0 || !alive()) return;
        current_ = focus_ = index;
        ensureVisible(index);
        invalidate();
        notify(TCN_SELCHANGE);
    }

    LRESULT insert(int index, const TCITEMA* item)
    {
        if (!item || index < 0) return -1;
        index = std::min(index, count());
        Tab t;
        // Callback text is not stored; such a tab keeps an empty label.
        if ((item->mask & TCIF_TEXT) && item->pszText && !IsTextCallback(item->pszText)) t.text = item->pszText;
        if (item->mask & TCIF_IMAGE) t.image = item->iImage;
        if (item->mask & TCIF_PARAM) t.param = item->lParam;
        if (item->mask & TCIF_STATE) t.state = item->dwState & item->dwStateMask;
        tabs_.insert(tabs_.begin() + index, std::move(t));
        // Selection and focus stay on the same tabs: with tab 1 selected, inserting at 0 makes it
        // 2.
        if (current_ >= index) ++current_;
        if (focus_ >= index) ++focus_;
        // The first tab of an empty control is selected at once, without notifications.
        if (current_ < 0 && count() == 1) current_ = focus_ = 0;
        invalidate();
        return index;
    }

    LRESULT erase(int index)
    {
        if (index < 0 || index >= count()) return FALSE;
        tabs_.erase(tabs_.begin() + index);
        // An index on the erased tab becomes -1, a later one moves down by one. Erasing the
        // selected tab thus leaves nothing selected until the program or the user picks another.
        auto shift = [index](int& v) {
            if (v == index) v = -1;
            else if (v > index) --v;
        };
        shift(current_);
        shift(focus_);
        hot_ = -1;
        // first_ must stay a valid index, or 0 once no tab is left.
        first_ = std::min(first_, std::max(0, count() - 1));
        invalidate();
        return TRUE;
    }

    LRESULT getItem(int index, TCITEMA* item) const
    {
        if (!item || index < 0 || index >= count()) return FALSE;
        const Tab& t = tabs_[static_cast<size_t>(index)];
        if (item->mask & TCIF_TEXT) CopyText(t.text, item->pszText, item->cchTextMax);
        if (item->mask & TCIF_IMAGE) item->iImage = t.image;
        if (item->mask & TCIF_PARAM) item->lParam = t.param;
        if (item->mask & TCIF_STATE) item->dwState = t.state & item->dwStateMask;
        return TRUE;
    }

    LRESULT setItem(int index, const TCITEMA* item)
    {
        if (!item || index < 0 || index >= count()) return FALSE;
        Tab& t = tabs_[static_cast<size_t>(index)];
        if (item->mask & TCIF_TEXT) t.text = item->pszText && !IsTextCallback(item->pszText) ? item->pszText : "";
        if (item->mask & TCIF_IMAGE) t.image = item->iImage;
        if (item->mask & TCIF_PARAM) t.param = item->lParam;
        if (item->mask & TCIF_STATE) t.state = (t.state & ~item->dwStateMask) | (item->dwState & item->dwStateMask);
        invalidate();
        return TRUE;
    }

    std::vector<Tab> tabs_;
    // focus_ follows current_ except under TCS_BUTTONS, where TCM_SETCURFOCUS moves it alone.
    // first_ is the leftmost tab shown while a single row overflows.
    int current_ = -1, focus_ = -1, hot_ = -1, first_ = 0;
    // Zero fixed sizes and a minWidth_ of -1 mean unset: sizes are then measured, with a 42-pixel
    // minimum width.
    int padX_ = 6, padY_ = 3, fixedWidth_ = 0, fixedHeight_ = 0, minWidth_ = -1;
    HIMAGELIST images_ = nullptr;
    HWND tooltips_ = nullptr;
    DWORD exStyle_ = 0;
    bool pressedInside_ = false;
};

}  // namespace

bool RegisterTabControl()
{
    // CS_DBLCLKS turns the second press of a quick pair into WM_LBUTTONDBLCLK, which is why that
    // message is handled like a press.
    return RegisterControlClass(WC_TABCONTROLA, ControlProc<TabControl>, CS_DBLCLKS, IDC_ARROW);
}

}  // namespace korvelin::comctl
