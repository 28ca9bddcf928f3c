// The trackbar ("msctls_trackbar32"): a thumb on a channel that selects a position in a range,
// by mouse (drag, page clicks with repeat) and keyboard, reported to the parent with
// WM_HSCROLL (WM_VSCROLL when vertical) and the TB_ scroll codes.
#include "comctl/ControlClasses.h"
#include "comctl/ControlWindow.h"

#include "win32/gdi/Gdi.h"
#include "win32/user/User.h"

#include <algorithm>
#include <vector>

namespace korvelin::comctl {

namespace {

constexpr UINT_PTR kPageTimer = 1;
constexpr int kThumbBreadth = 11;  // across the direction of travel the thumb is thumbLength_

// Position is kept as the value pos_, and pixels are derived from it on demand: offsetOf turns a
// value into a client coordinate, valueAt goes back, and channelRect is the shared geometry under
// both. handle() changes the state, paint() reads it. User input moves pos_ first and then calls
// scroll(), so a parent that asks for TBM_GETPOS inside its handler sees the new value. A mouse
// press starts either a drag (dragging_) or paging (paging_), and endTracking finishes both.
class Trackbar : public ControlWindow {
public:
    Trackbar(HWND hwnd, const CREATESTRUCTA*) : ControlWindow(hwnd) {}

protected:
    LRESULT handle(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        switch (msg) {
        case TBM_GETPOS: return pos_;
        case TBM_GETRANGEMIN: return min_;
        case TBM_GETRANGEMAX: return max_;
        case TBM_SETPOS:
            setPosition(static_cast<int>(lParam));
            return 0;
        // The two limits arrive packed in 16-bit halves; casting through SHORT restores the sign,
        // so 0xFFFB becomes -5 and not 65531.
        case TBM_SETRANGE: setRange(static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))); return 0;
        case TBM_SETRANGEMIN: setRange(static_cast<int>(lParam), max_); return 0;
        case TBM_SETRANGEMAX: setRange(min_, static_cast<int>(lParam)); return 0;
        // The step must stay at 1 or more, because the automatic tick loop in ticks() advances by
        // freq_ and would never end with a step of 0.
        case TBM_SETTICFREQ: freq_ = std::max(1, static_cast<int>(wParam)); invalidate(); return 0;
        case TBM_SETTIC:
            if (static_cast<int>(lParam) <= min_ || static_cast<int>(lParam) >= max_) return FALSE;
            tics_.push_back(static_cast<DWORD>(lParam));
            std::sort(tics_.begin(), tics_.end());
            invalidate();
            return TRUE;
        case TBM_CLEARTICS: tics_.clear(); invalidate(); return 0;
        // ticks() holds only the marks strictly inside the range, so 2 is added for the ones
        // paint() draws at min_ and max_. The indices of TBM_GETTIC and TBM_GETTICPOS leave those
        // end marks out.
        case TBM_GETNUMTICS: return (style() & TBS_NOTICKS) ? 0 : static_cast<LRESULT>(ticks().size()) + 2;
        case TBM_GETTIC: {
            std::vector<int> t = ticks();
            return wParam < t.size() ? t[wParam] : -1;
        }
        case TBM_GETTICPOS: {
            std::vector<int> t = ticks();
            return wParam < t.size() ? offsetOf(t[wParam]) : -1;
        }
        case TBM_GETPTICS: return tics_.empty() ? 0 : reinterpret_cast<LRESULT>(tics_.data());
        case TBM_SETSEL:
            selStart_ = static_cast<SHORT>(LOWORD(lParam));
            selEnd_ = static_cast<SHORT>(HIWORD(lParam));
            if (wParam) invalidate();
            return 0;
        case TBM_SETSELSTART: selStart_ = static_cast<int>(lParam); if (wParam) invalidate(); return 0;
        case TBM_SETSELEND: selEnd_ = static_cast<int>(lParam); if (wParam) invalidate(); return 0;
        case TBM_GETSELSTART: return selStart_;
        case TBM_GETSELEND: return selEnd_;
        case TBM_CLEARSEL: selStart_ = selEnd_ = -1; if (wParam) invalidate(); return 0;
        case TBM_SETPAGESIZE: { int old = page_; page_ = static_cast<int>(lParam); return old; }
        case TBM_GETPAGESIZE: return page_;
        case TBM_SETLINESIZE: { int old = line_; line_ = static_cast<int>(lParam); return old; }
        case TBM_GETLINESIZE: return line_;
        case TBM_GETTHUMBRECT:
            if (auto* r = reinterpret_cast<RECT*>(lParam)) *r = thumbRect();
            return 0;
        case TBM_GETCHANNELRECT:
            if (auto* r = reinterpret_cast<RECT*>(lParam)) *r = channelRect();
            return 0;
        case TBM_SETTHUMBLENGTH: thumbLength_ = static_cast<int>(wParam); invalidate(); return 0;
        case TBM_GETTHUMBLENGTH: return thumbLengthNow();
        // A nonzero wParam picks the buddy at the left or top end, zero the one at the right or
        // bottom. The previous handle goes back to the caller and that window is left where it
        // stands.
        case TBM_SETBUDDY: {
            HWND& slot = wParam ? buddyStart_ : buddyEnd_;
            HWND old = slot;
            slot = reinterpret_cast<HWND>(lParam);
            placeBuddies();
            return reinterpret_cast<LRESULT>(old);
        }
        case TBM_GETBUDDY: return reinterpret_cast<LRESULT>(wParam ? buddyStart_ : buddyEnd_);
        case TBM_SETTOOLTIPS: tooltips_ = reinterpret_cast<HWND>(wParam); return 0;
        case TBM_GETTOOLTIPS: return reinterpret_cast<LRESULT>(tooltips_);
        case TBM_SETTIPSIDE: {
            int old = tipSide_;
            tipSide_ = static_cast<int>(wParam);
            return old;
        }
        // Without this answer a dialog would use the arrow keys to move the focus, and key() would
        // not get them.
        case WM_GETDLGCODE: return DLGC_WANTARROWS;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_ENABLE: invalidate(); return 0;
        case WM_SIZE: placeBuddies(); invalidate(); return 0;
        case WM_KEYDOWN: return key(static_cast<UINT>(wParam)) ? 0 : ControlWindow::handle(msg, wParam, lParam);
        // Releasing a navigation key closes the run of scroll codes its presses produced, just as
        // releasing the mouse does.
        case WM_KEYUP:
            if (wParam == VK_LEFT || wParam == VK_RIGHT || wParam == VK_UP || wParam == VK_DOWN || wParam == VK_PRIOR ||
                wParam == VK_NEXT || wParam == VK_HOME || wParam == VK_END)
                scroll(TB_ENDTRACK);
            return 0;
        case WM_LBUTTONDOWN:
        // In a window class that reports double clicks, the second of two quick presses comes as
        // this message, so it has to page or drag like any other press.
        case WM_LBUTTONDBLCLK: {
            if (!IsWindowEnabled(hwnd())) return 0;
            SetFocus(hwnd());
            POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            // Capture keeps moves and the button release coming here while the pointer is outside
            // the control.
            SetCapture(hwnd());
            RECT thumb = thumbRect();
            if (PtInRect(&thumb, p)) {
                dragging_ = true;
                // Remembers how far from the thumb's centre it was gripped, so that the thumb does
                // not jump to centre itself under the pointer. Gripped at 62 with the centre at
                // 59, grab_ is 3, and a move to 82 is then read as offset 79.
                grab_ = along(p) - along(POINT{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2});
                invalidate();
            } else {
                // The direction is fixed at the press and holds until the button is released.
                paging_ = along(p) < offsetOf(pos_) ? -1 : 1;
                pageStep();
                // The first page is immediate, the next follows after 300 ms and later ones every
                // 100 ms. scroll() runs the parent's handler synchronously and that may destroy
                // this window, hence the alive() test before the timer is set.
                if (alive()) SetTimer(hwnd(), kPageTimer, 300, nullptr);
            }
            return 0;
        }
        case WM_MOUSEMOVE:
            if (dragging_) {
                int value = valueAt(along(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}) - grab_);
                // Several pixels can map to one value, so the parent hears only of real changes.
                // valueAt has already clamped the value, which is why pos_ can be assigned
                // directly.
                if (value != pos_) {
                    pos_ = value;
                    invalidate();
                    scroll(TB_THUMBTRACK);
                }
            }
            return 0;
        case WM_TIMER:
            if (wParam == kPageTimer && paging_) {
                pageStep();
                // Setting the same timer id again replaces the 300 ms delay with the shorter
                // repeat. paging_ is tested again because the parent's handler may have ended the
                // tracking during pageStep().
                if (alive() && paging_) SetTimer(hwnd(), kPageTimer, 100, nullptr);
                return 0;
            }
            break;
        case WM_LBUTTONUP:
            if (dragging_ || paging_) endTracking(true);
            return 0;
        case WM_CAPTURECHANGED:
            // Capture taken by another window ends the tracking without telling the parent. The
            // thumb stays at the value it last reached.
            if ((dragging_ || paging_) && reinterpret_cast<HWND>(lParam) != hwnd()) endTracking(false);
            return 0;
        case WM_DESTROY: KillTimer(hwnd(), kPageTimer); break;
        default: break;
        }
        return ControlWindow::handle(msg, wParam, lParam);
    }

    void paint(HDC dc, const RECT& client) override
    {
        HWND parent = GetParent(hwnd());
        // The parent may colour the background as it would for a static control. The brush it
        // returns is not deleted here; without one the button face colour is used.
        auto brush = parent ? reinterpret_cast<HBRUSH>(SendMessageA(parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                                                   reinterpret_cast<LPARAM>(hwnd())))
                            : nullptr;
        if (brush) FillRect(dc, &client, brush);
        else FillSolid(dc, client, GetSysColor(COLOR_BTNFACE));

        RECT channel = channelRect();
        FillSolid(dc, channel, GetSysColor(COLOR_WINDOW));
        FrameSolid(dc, channel, GetSysColor(COLOR_BTNSHADOW));
        // A selection needs a start of 0 or more and an end beyond it, so the -1 defaults draw
        // nothing. offsetOf clamps both ends to the range.
        if ((style() & TBS_ENABLESELRANGE) && selStart_ >= 0 && selEnd_ > selStart_) {
            RECT sel = channel;
            InflateRect(&sel, -1, -1);
            if (vertical()) {
                sel.top = offsetOf(selStart_);
                sel.bottom = offsetOf(selEnd_);
            } else {
                sel.left = offsetOf(selStart_);
                sel.right = offsetOf(selEnd_);
            }
            FillSolid(dc, sel, GetSysColor(COLOR_HIGHLIGHT));
        }
        if (!(style() & TBS_NOTICKS)) {
            RECT thumb = thumbRect();
            HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
            HGDIOBJ old = SelectObject(dc, pen);
            std::vector<int> t = ticks();
            t.insert(t.begin(), min_);
            t.push_back(max_);
            // TBS_BOTH puts marks on both sides, TBS_TOP alone only above or to the left, and
            // neither style only below or to the right.
            bool before = (style() & (TBS_TOP | TBS_BOTH)) != 0;
            bool after = !(style() & TBS_TOP) || (style() & TBS_BOTH);
            for (int v : t) {
                int o = offsetOf(v);
                if (vertical()) {
                    if (before) { MoveToEx(dc, thumb.left - 3, o, nullptr); LineTo(dc, thumb.left - 7, o); }
                    if (after) { MoveToEx(dc, thumb.right + 2, o, nullptr); LineTo(dc, thumb.right + 6, o); }
                } else {
                    if (before) { MoveToEx(dc, o, thumb.top - 3, nullptr); LineTo(dc, o, thumb.top - 7); }
                    if (after) { MoveToEx(dc, o, thumb.bottom + 2, nullptr); LineTo(dc, o, thumb.bottom + 6); }
                }
            }
            // The pen has to be out of the device context before it can be deleted.
            SelectObject(dc, old);
            DeleteObject(pen);
        }
        if (!(style() & TBS_NOTHUMB)) {
            RECT thumb = thumbRect();
            COLORREF face = IsWindowEnabled(hwnd()) ? GetSysColor(COLOR_HIGHLIGHT) : GetSysColor(COLOR_BTNSHADOW);
            if (dragging_) face = MixColours(face, 0, 48);
            FillSolid(dc, thumb, face);
            FrameSolid(dc, thumb, MixColours(face, 0, 64));
        }
        if (GetFocus() == hwnd()) {
            RECT focus = client;
            InflateRect(&focus, -1, -1);
            DrawFocusRect(dc, &focus);
        }
    }

private:
    bool vertical() const { return (style() & TBS_VERT) != 0; }

    // The thumb's size across the travel. A set length counts only with TBS_FIXEDLENGTH; otherwise
    // it follows the control, 16 pixels less than its breadth and held within 8 to 21. A
    // horizontal bar 30 high gives 14, one 60 high gives 21.
    int thumbLengthNow() const
    {
        if ((style() & TBS_FIXEDLENGTH) && thumbLength_ > 0) return thumbLength_;
        RECT c = clientRect();
        int across = vertical() ? c.right - c.left : c.bottom - c.top;
        return std::clamp(across - 16, 8, 21);
    }

    // The travel of the thumb's centre: the channel without half a thumb at each end.
    RECT channelRect() const
    {
        RECT c = clientRect();
        int margin = kThumbBreadth / 2 + 4;
        int across = vertical() ? c.right - c.left : c.bottom - c.top;
        int centre = across / 2;
        // Moves the channel 3 pixels away from the side that has the tick marks, to leave them
        // room. With marks on both sides it stays in the middle.
        if ((style() & TBS_BOTH) == 0) centre += (style() & TBS_TOP) ? 3 : -3;
        RECT r;
        if (vertical()) r = RECT{centre - 2, c.top + margin, centre + 2, c.bottom - margin};
        else r = RECT{c.left + margin, centre - 2, c.right - margin, centre + 2};
        return r;
    }

    // Scales a value linearly onto the channel, rounding down to a whole pixel. With a range of 0
    // to 100 and a channel from 9 to 209, value 25 lands at 9 + 25 * 200 / 100 = 59. The product
    // is taken in 64 bits because a wide range times the channel length can exceed an int.
    int offsetOf(int value) const
    {
        RECT ch = channelRect();
        int start = vertical() ? ch.top : ch.left, end = vertical() ? ch.bottom : ch.right;
        long long span = static_cast<long long>(max_) - min_;
        // A range of one value has no span to divide by, so the thumb rests at the start.
        if (span <= 0) return start;
        return start + static_cast<int>((static_cast<long long>(std::clamp(value, min_, max_)) - min_) * (end - start) / span);
    }

    // The inverse of offsetOf, rounded to the nearest value. Doubling the product and adding the
    // channel length amounts to adding one half before the division: on a channel from 9 to 209
    // with range 0 to 100, offset 60 gives (51 * 100 * 2 + 200) / 400 = 26, where the exact figure
    // is 25.5. Offsets beyond the channel clamp to min_ or max_.
    int valueAt(int offset) const
    {
        RECT ch = channelRect();
        int start = vertical() ? ch.top : ch.left, end = vertical() ? ch.bottom : ch.right;
        if (end <= start) return min_;
        long long span = static_cast<long long>(max_) - min_;
        long long v = min_ + ((static_cast<long long>(offset) - start) * span * 2 + (end - start)) / (2LL * (end - start));
        return static_cast<int>(std::clamp<long long>(v, min_, max_));
    }

    int along(POINT p) const { return vertical() ? p.y : p.x; }

    RECT thumbRect() const
    {
        RECT ch = channelRect();
        int o = offsetOf(pos_), len = thumbLengthNow();
        int centre = vertical() ? (ch.left + ch.right) / 2 : (ch.top + ch.bottom) / 2;
        // The far edges are computed as near edge plus full size, so an odd size loses no pixel to
        // the halving: at offset 59 the thumb spans 54 to 65, which is 11.
        if (vertical()) return RECT{centre - len / 2, o - kThumbBreadth / 2, centre - len / 2 + len, o - kThumbBreadth / 2 + kThumbBreadth};
        return RECT{o - kThumbBreadth / 2, centre - len / 2, o - kThumbBreadth / 2 + kThumbBreadth, centre - len / 2 + len};
    }

    // Merges the automatic marks with those set by TBM_SETTIC, sorted and without duplicates.
    // Range 0 to 10 with a step of 3 and a set mark at 6 gives 3, 6, 9. Set marks outside the
    // range are skipped here but stay in tics_, so they show again if the range widens.
    std::vector<int> ticks() const
    {
        std::vector<int> t;
        if (style() & TBS_AUTOTICKS)
            for (long long v = static_cast<long long>(min_) + freq_; v < max_; v += freq_) t.push_back(static_cast<int>(v));
        for (DWORD v : tics_)
            if (static_cast<int>(v) > min_ && static_cast<int>(v) < max_) t.push_back(static_cast<int>(v));
        std::sort(t.begin(), t.end());
        t.erase(std::unique(t.begin(), t.end()), t.end());
        return t;
    }

    // Keeps min_ <= pos_ <= max_, which std::clamp and the offset arithmetic depend on. If the
    // limits are crossed the lower one wins and the range collapses: 50 and 20 become 50 to 50.
    void setRange(int lo, int hi)
    {
        min_ = lo;
        max_ = std::max(lo, hi);
        pos_ = std::clamp(pos_, min_, max_);
        invalidate();
    }

    // Moves the thumb without telling the parent. Callers acting for the user follow it with
    // scroll(), while TBM_SETPOS does not, so a parent setting the position from its own scroll
    // handler starts no loop.
    void setPosition(int value)
    {
        int next = std::clamp(value, min_, max_);
        if (next == pos_) return;
        pos_ = next;
        invalidate();
    }

    void scroll(WORD code)
    {
        HWND parent = GetParent(hwnd());
        if (!parent) return;
        // The position travels only with the two thumb codes and only as its low 16 bits, so 70000
        // arrives as 4464. TBM_GETPOS returns the full value.
        WORD position = (code == TB_THUMBTRACK || code == TB_THUMBPOSITION) ? static_cast<WORD>(pos_) : 0;
        SendMessageA(parent, vertical() ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, position), reinterpret_cast<LPARAM>(hwnd()));
    }

    // The sum is formed in 64 bits, so a large step near the limits of int clamps and does not
    // wrap. The code is sent even when the thumb was already at the end and did not move.
    void moveBy(int delta, WORD code)
    {
        setPosition(static_cast<int>(std::clamp<long long>(static_cast<long long>(pos_) + delta, min_, max_)));
        scroll(code);
    }

    bool key(UINT vk)
    {
        switch (vk) {
        case VK_LEFT:
        case VK_UP: moveBy(-line_, TB_LINEUP); return true;
        case VK_RIGHT:
        case VK_DOWN: moveBy(line_, TB_LINEDOWN); return true;
        case VK_PRIOR: moveBy(-page_, TB_PAGEUP); return true;
        case VK_NEXT: moveBy(page_, TB_PAGEDOWN); return true;
        case VK_HOME: setPosition(min_); scroll(TB_TOP); return true;
        case VK_END: setPosition(max_); scroll(TB_BOTTOM); return true;
        default: return false;
        }
    }

    // One page toward the pressed point; stops when the thumb has reached it.
    void pageStep()
    {
        // A timer message carries no pointer position, so the cursor is read afresh. Paging
        // thereby follows a pointer that moves during the press.
        POINT p;
        GetCursorPos(&p);
        ScreenToClient(hwnd(), &p);
        int target = valueAt(along(p));
        // Reaching the target leaves paging_ set and the timer running, so paging resumes if the
        // pointer moves farther on in the same direction.
        if ((paging_ < 0 && pos_ <= target) || (paging_ > 0 && pos_ >= target)) return;
        // The last step is cut short at the target: from 50 toward 85 with a page of 20 the thumb
        // goes to 70 and then to 85.
        int next = paging_ < 0 ? std::max(target, pos_ - page_) : std::min(target, pos_ + page_);
        setPosition(next);
        scroll(paging_ < 0 ? TB_PAGEUP : TB_PAGEDOWN);
    }

    void endTracking(bool notifyEnd)
    {
        KillTimer(hwnd(), kPageTimer);
        bool wasDragging = dragging_;
        // The state is cleared before the capture is released, because ReleaseCapture sends
        // WM_CAPTURECHANGED at once and that handler would otherwise enter this method again.
        // wasDragging keeps what the notifications below still need.
        dragging_ = false;
        paging_ = 0;
        if (GetCapture() == hwnd()) ReleaseCapture();
        invalidate();
        if (!notifyEnd) return;
        // After a drag the parent first gets the final position and then the end of tracking;
        // after paging it gets only the latter.
        if (wasDragging) scroll(TB_THUMBPOSITION);
        scroll(TB_ENDTRACK);
        if (alive()) notify(NM_RELEASEDCAPTURE);
    }

    void placeBuddies()
    {
        HWND parent = GetParent(hwnd());
        RECT self;
        GetWindowRect(hwnd(), &self);
        // SetWindowPos places a child in its parent's client coordinates, so the screen rectangle
        // is converted first, as two points.
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&self), 2);
        for (HWND b : {buddyStart_, buddyEnd_}) {
            // Skips an empty slot as well as a buddy that has since been destroyed.
            if (!IsWindow(b)) continue;
            RECT r;
            GetWindowRect(b, &r);
            int w = r.right - r.left, h = r.bottom - r.top;
            bool start = b == buddyStart_;
            int x, y;
            // Each buddy touches its end of the bar and is centred across it. For a horizontal bar
            // from 100 to 300 and 40 to 70, a start buddy of 50 by 20 goes to x = 50, y = 45.
            if (vertical()) {
                x = (self.left + self.right - w) / 2;
                y = start ? self.top - h : self.bottom;
            } else {
                x = start ? self.left - w : self.right;
                y = (self.top + self.bottom - h) / 2;
            }
            SetWindowPos(b, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }

    int min_ = 0, max_ = 100, pos_ = 0, line_ = 1, page_ = 20, freq_ = 1;
    // -1 marks a selection end as unset, and a thumbLength_ of 0 means that no fixed length was
    // given.
    int selStart_ = -1, selEnd_ = -1, thumbLength_ = 0;
    std::vector<DWORD> tics_;
    HWND buddyStart_ = nullptr, buddyEnd_ = nullptr, tooltips_ = nullptr;
    int tipSide_ = 0;
    bool dragging_ = false;
    // paging_ is -1 toward min_, 1 toward max_ and 0 when no paging is under way; grab_ has
    // meaning only during a drag.
    int grab_ = 0, paging_ = 0;
};

}  // namespace

bool RegisterTrackbar() { return RegisterControlClass(TRACKBAR_CLASSA, ControlProc<Trackbar>, 0, IDC_ARROW); }

}  // namespace korvelin::comctl
