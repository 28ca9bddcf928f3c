// The progress bar ("msctls_progress32"): a range, a position and a bar that fills to it.
#include "comctl/ControlClasses.h"
#include "comctl/ControlWindow.h"

#include "win32/gdi/Gdi.h"
#include "win32/user/User.h"

#include <algorithm>

namespace korvelin::comctl {

namespace {

constexpr UINT_PTR kMarqueeTimer = 1;

class ProgressBar : public ControlWindow {
public:
    ProgressBar(HWND hwnd, const CREATESTRUCTA*) : ControlWindow(hwnd) {}

protected:
    LRESULT handle(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        switch (msg) {
        case PBM_SETRANGE: {
            // The result has 16 bits for each bound, so wider bounds come back cut; PBM_GETRANGE
            // gives them whole.
            LRESULT old = MAKELRESULT(static_cast<WORD>(low_), static_cast<WORD>(high_));
            setRange(static_cast<int>(LOWORD(lParam)), static_cast<int>(HIWORD(lParam)));
            return old;
        }
        case PBM_SETRANGE32: {
            LRESULT old = MAKELRESULT(static_cast<WORD>(low_), static_cast<WORD>(high_));
            setRange(static_cast<int>(wParam), static_cast<int>(lParam));
            return old;
        }
        case PBM_GETRANGE: {
            if (auto* r = reinterpret_cast<PBRANGE*>(lParam)) {
                r->iLow = low_;
                r->iHigh = high_;
            }
            return wParam ? low_ : high_;
        }
        case PBM_SETPOS: return setPosition(static_cast<int>(wParam));
        case PBM_DELTAPOS: return setPosition(pos_ + static_cast<int>(wParam));
        case PBM_GETPOS: return pos_;
        case PBM_SETSTEP: {
            int old = step_;
            step_ = static_cast<int>(wParam);
            return old;
        }
        case PBM_STEPIT: {
            // Past the end the bar starts over from the beginning.
            int old = pos_;
            // Summed in 64 bits so that a position near the int limit cannot overflow. In 0..100
            // with step 10, 95 gives 105 and wraps to 5; with step -10, 3 gives -7 and wraps to
            // 93.
            long long next = static_cast<long long>(pos_) + step_;
            if (next > high_) next = low_ + (next - high_);
            if (next < low_) next = high_ - (low_ - next);
            // A step longer than the range can still lie outside after one wrap: 0 + 250 wraps to
            // 150 and ends at 100.
            setPosition(static_cast<int>(std::clamp<long long>(next, low_, high_)));
            return old;
        }
        case PBM_SETBARCOLOR: return swapColour(bar_, static_cast<COLORREF>(lParam));
        case PBM_SETBKCOLOR: return swapColour(background_, static_cast<COLORREF>(lParam));
        case PBM_SETMARQUEE:
            // A zero interval means 30 ms. Setting the timer again under the same id replaces it,
            // so a repeated PBM_SETMARQUEE just changes the speed.
            if (wParam) SetTimer(hwnd(), kMarqueeTimer, lParam ? static_cast<UINT>(lParam) : 30, nullptr);
            else KillTimer(hwnd(), kMarqueeTimer);
            marqueeOn_ = wParam != 0;
            invalidate();
            return 1;
        case WM_TIMER:
            if (wParam == kMarqueeTimer) {
                // The phase runs through 0..999 as thousandths of one pass, so a pass takes about
                // 334 ticks whatever the bar's length.
                marquee_ = (marquee_ + 3) % 1000;
                invalidate();
                return 0;
            }
            break;
        case WM_DESTROY: KillTimer(hwnd(), kMarqueeTimer); break;
        default: break;
        }
        return ControlWindow::handle(msg, wParam, lParam);
    }

    void paint(HDC dc, const RECT& client) override
    {
        // CLR_DEFAULT is resolved at each paint, so an unset colour follows the system colours.
        COLORREF back = background_ == CLR_DEFAULT ? GetSysColor(COLOR_BTNFACE) : background_;
        COLORREF bar = bar_ == CLR_DEFAULT ? GetSysColor(COLOR_HIGHLIGHT) : bar_;
        FillSolid(dc, client, back);
        FrameSolid(dc, client, GetSysColor(COLOR_BTNSHADOW));
        RECT inner = client;
        InflateRect(&inner, -1, -1);
        bool vertical = (style() & PBS_VERTICAL) != 0;
        int length = vertical ? inner.bottom - inner.top : inner.right - inner.left;
        if (length <= 0) return;
        RECT fill = inner;
        if ((style() & PBS_MARQUEE) && marqueeOn_) {
            int block = std::max(1, length / 4);
            // The block slides in from before the start and out past the end. With length 200 it
            // is 50 long and starts at -50 for phase 0, 75 for 500 and 199 for 999; the max and
            // min below cut it to the inner rectangle.
            int start = marquee_ * (length + block) / 1000 - block;
            if (vertical) {
                fill.bottom = inner.bottom - std::max(0, start);
                fill.top = std::max(inner.top, static_cast<LONG>(inner.bottom - start - block));
            } else {
                fill.left = inner.left + std::max(0, start);
                fill.right = std::min(inner.right, static_cast<LONG>(inner.left + start + block));
            }
        } else {
            long long span = static_cast<long long>(high_) - low_;
            // 64-bit arithmetic keeps the product from overflowing. Position 30 in 0..120 over 200
            // pixels fills 50; an empty or inverted range fills nothing.
            int filled = span > 0 ? static_cast<int>((static_cast<long long>(pos_) - low_) * length / span) : 0;
            if (vertical) fill.top = inner.bottom - filled;
            else fill.right = inner.left + filled;
        }
        if (fill.right > fill.left && fill.bottom > fill.top) FillSolid(dc, fill, bar);
    }

private:
    // Stores the bounds as given, even inverted, and pulls the position between them: 80 becomes
    // 50 when the range shrinks to 0..50. The min and max keep std::clamp's rule that its lower
    // bound is not above the upper.
    void setRange(int low, int high)
    {
        low_ = low;
        high_ = high;
        pos_ = std::clamp(pos_, std::min(low_, high_), std::max(low_, high_));
        invalidate();
    }

    // Returns the position before the change, which PBM_SETPOS and PBM_DELTAPOS hand to the
    // caller. An unchanged position causes no repaint.
    int setPosition(int pos)
    {
        int old = pos_;
        pos_ = std::clamp(pos, std::min(low_, high_), std::max(low_, high_));
        if (pos_ != old) invalidate();
        return old;
    }

    COLORREF swapColour(COLORREF& slot, COLORREF colour)
    {
        COLORREF old = slot;
        slot = colour;
        invalidate();
        return old;
    }

    int low_ = 0, high_ = 100, pos_ = 0, step_ = 10;
    COLORREF bar_ = CLR_DEFAULT, background_ = CLR_DEFAULT;
    bool marqueeOn_ = false;
    int marquee_ = 0;
};

}  // namespace

bool RegisterProgressBar() { return RegisterControlClass(PROGRESS_CLASSA, ControlProc<ProgressBar>, 0, IDC_ARROW); }

}  // namespace korvelin::comctl
