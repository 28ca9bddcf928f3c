// The up-down control ("msctls_updown32"): two arrow buttons that step a position within a
// range, ask the parent first (UDN_DELTAPOS), report with WM_VSCROLL/WM_HSCROLL and can show
// the position in a buddy window.
#include "comctl/ControlClasses.h"
#include "comctl/ControlWindow.h"
#include "comctl/Subclass.h"

#include "win32/gdi/Gdi.h"
#include "win32/kernel/Locale.h"
#include "win32/kernel/Time.h"
#include "win32/user/User.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace korvelin::comctl {

namespace {

// Keeps one position between two bounds and changes it by mouse, keyboard or message. A button
// press, a repeat timer tick or an arrow key ends in step(), which takes over the buddy's current
// number, asks the parent, limits the result, writes it to the buddy and then sends the scroll
// message. The messages that set a position go through setPosition() instead and send neither
// UDN_DELTAPOS nor a scroll message. The buddy is subclassed only for its arrow keys, and
// setBuddy() takes that subclass off again before the link changes.
constexpr UINT_PTR kRepeatTimer = 1;
constexpr UINT kFirstRepeatMs = 400;
constexpr UINT kRepeatMs = 80;
// Sent by the subclassed buddy for its arrow keys: wParam +1 or -1.
constexpr UINT kBuddyArrow = WM_USER + 0x7F00;

// Only the up and down keys are taken, so left and right still move the caret in an edit buddy.
// Returning 0 keeps the taken key from the buddy's own procedure.
LRESULT buddyProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND owner = SubclassOwner(hwnd, buddyProc);
    if (msg == WM_KEYDOWN && owner && (wParam == VK_UP || wParam == VK_DOWN)) {
        SendMessageA(owner, kBuddyArrow, wParam == VK_UP ? 1 : static_cast<WPARAM>(-1), 0);
        return 0;
    }
    return CallUnderSubclass(hwnd, buddyProc, msg, wParam, lParam);
}

class UpDown : public ControlWindow {
public:
    UpDown(HWND hwnd, const CREATESTRUCTA*) : ControlWindow(hwnd) {}

protected:
    LRESULT handle(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        switch (msg) {
        case WM_CREATE:
            // Takes the sibling just before this one in the Z order, so the buddy has to be
            // created before the control.
            if (style() & UDS_AUTOBUDDY) setBuddy(GetWindow(hwnd(), GW_HWNDPREV));
            return 0;
        case WM_DESTROY:
            KillTimer(hwnd(), kRepeatTimer);
            // Takes the subclass off the buddy, which may outlive this window and would otherwise
            // keep sending it arrow keys.
            setBuddy(nullptr);
            return 0;
        case UDM_SETRANGE:
            // The upper bound is in the low word and the lower in the high word, both signed 16
            // bit. A range that doesn't fit needs UDM_SETRANGE32.
            upper_ = static_cast<SHORT>(LOWORD(lParam));
            lower_ = static_cast<SHORT>(HIWORD(lParam));
            clampPosition();
            return 0;
        case UDM_GETRANGE: return MAKELRESULT(static_cast<WORD>(upper_), static_cast<WORD>(lower_));
        case UDM_SETRANGE32:
            lower_ = static_cast<int>(wParam);
            upper_ = static_cast<int>(lParam);
            clampPosition();
            return 0;
        case UDM_GETRANGE32:
            if (auto* p = reinterpret_cast<int*>(wParam)) *p = lower_;
            if (auto* p = reinterpret_cast<int*>(lParam)) *p = upper_;
            return 0;
        case UDM_SETPOS: return static_cast<WORD>(setPosition(static_cast<SHORT>(LOWORD(lParam))));
        case UDM_SETPOS32: return setPosition(static_cast<int>(lParam));
        case UDM_GETPOS: {
            // The buddy is read first so that a number typed there counts. If it can't be used,
            // pos_ keeps its last value and the high word is 1.
            bool ok = readBuddy();
            return MAKELRESULT(static_cast<WORD>(pos_), ok ? 0 : 1);
        }
        case UDM_GETPOS32: {
            bool ok = readBuddy();
            if (auto* error = reinterpret_cast<BOOL*>(lParam)) *error = ok ? FALSE : TRUE;
            return pos_;
        }
        case UDM_SETBUDDY: {
            // Fetched before setBuddy() overwrites it, as the message returns the previous buddy.
            HWND old = buddy_;
            setBuddy(reinterpret_cast<HWND>(wParam));
            return reinterpret_cast<LRESULT>(old);
        }
        case UDM_GETBUDDY: return reinterpret_cast<LRESULT>(buddy_);
        case UDM_SETACCEL: {
            auto* accel = reinterpret_cast<const UDACCEL*>(lParam);
            if (!accel || wParam == 0 || wParam > 1024) return FALSE;
            // The table is copied, so the caller's array need not outlive the call. The check
            // above keeps it from becoming empty.
            accel_.assign(accel, accel + wParam);
            return TRUE;
        }
        case UDM_GETACCEL: {
            auto* count = reinterpret_cast<UINT*>(wParam);
            auto* out = reinterpret_cast<UDACCEL*>(lParam);
            if (count && out) {
                // Copies no more than the caller has room for, while the return value is the full
                // number of entries.
                UINT n = std::min(*count, static_cast<UINT>(accel_.size()));
                std::copy(accel_.begin(), accel_.begin() + n, out);
                *count = n;
            }
            return static_cast<LRESULT>(accel_.size());
        }
        case UDM_SETBASE: {
            if (wParam != 10 && wParam != 16) return 0;
            int old = base_;
            base_ = static_cast<int>(wParam);
            // Shows the current position in the new notation: 255 turns into 0x00FF.
            writeBuddy();
            return old;
        }
        case UDM_GETBASE: return base_;
        case kBuddyArrow:
            // The cast to int brings back the -1 that travelled as an unsigned wParam. Keys step
            // by 1, whatever the acceleration table says.
            if (style() & UDS_ARROWKEYS) step(static_cast<int>(wParam), 1);
            return 0;
        case WM_KEYDOWN:
            if ((style() & UDS_ARROWKEYS) && (wParam == VK_UP || wParam == VK_DOWN || wParam == VK_LEFT || wParam == VK_RIGHT)) {
                step(wParam == VK_UP || wParam == VK_RIGHT ? 1 : -1, 1);
                return 0;
            }
            break;
        case WM_STYLECHANGED:
            // Arrow keys in the buddy follow the style, also when it changes after the buddy was set.
            if (wParam == static_cast<WPARAM>(GWL_STYLE) && buddy_) {
                bool wanted = (style() & UDS_ARROWKEYS) != 0, installed = SubclassOwner(buddy_, buddyProc) == hwnd();
                // Installed only when this control doesn't already own the subclass, so repeated
                // style changes don't install it again.
                if (wanted && !installed) InstallSubclass(buddy_, buddyProc, hwnd());
                if (!wanted && installed) RemoveSubclass(buddy_, buddyProc);
            }
            invalidate();
            return 0;
        case WM_GETDLGCODE: return DLGC_WANTARROWS;
        case WM_LBUTTONDOWN:
        // The second press of a quick pair arrives as a double click and has to step like the
        // first.
        case WM_LBUTTONDBLCLK: {
            if (!IsWindowEnabled(hwnd())) return 0;
            int part = partAt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            if (part == 0) return 0;
            pressed_ = part;
            pressTime_ = GetTickCount();
            // With the capture the button release arrives here even when the mouse has left the
            // control.
            SetCapture(hwnd());
            invalidate();
            step(part, increment());
            // step() calls out to the parent, which may destroy the control, hence the check
            // before a timer is set on it.
            if (alive()) SetTimer(hwnd(), kRepeatTimer, kFirstRepeatMs, nullptr);
            return 0;
        }
        case WM_TIMER:
            if (wParam == kRepeatTimer && pressed_) {
                POINT p;
                GetCursorPos(&p);
                ScreenToClient(hwnd(), &p);
                // With the cursor off the pressed button the timer keeps running but nothing
                // steps; moving back resumes the repeat.
                if (partAt(p.x, p.y) == pressed_) step(pressed_, increment());
                // Setting a timer with the same id replaces it, so the first delay of 400 ms gives
                // way to 80 ms between repeats.
                if (alive()) SetTimer(hwnd(), kRepeatTimer, kRepeatMs, nullptr);
                return 0;
            }
            break;
        case WM_LBUTTONUP:
            if (pressed_) release(true);
            return 0;
        case WM_CAPTURECHANGED:
            // Another window took the capture: the press ends without the SB_ENDSCROLL that a
            // normal release sends.
            if (pressed_ && reinterpret_cast<HWND>(lParam) != hwnd()) release(false);
            return 0;
        case WM_MOUSEMOVE: {
            int part = partAt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            if ((style() & UDS_HOTTRACK) && part != hot_) {
                hot_ = part;
                // A leave request is used up once WM_MOUSELEAVE arrives, so it is made again when
                // the hot part changes.
                TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, hwnd(), 0};
                TrackMouseEvent(&t);
                invalidate();
            }
            return 0;
        }
        case WM_MOUSELEAVE:
            if (hot_) {
                hot_ = 0;
                invalidate();
            }
            return 0;
        case WM_ENABLE: invalidate(); return 0;
        default: break;
        }
        return ControlWindow::handle(msg, wParam, lParam);
    }

    void paint(HDC dc, const RECT& client) override
    {
        FillSolid(dc, client, GetSysColor(COLOR_BTNFACE));
        bool enabled = IsWindowEnabled(hwnd()) != FALSE;
        for (int part : {1, -1}) {
            RECT r = partRect(part, client);
            COLORREF face = GetSysColor(COLOR_BTNFACE);
            // Pressed wins over hot, since the cursor is normally over the button being pressed.
            if (pressed_ == part) face = MixColours(face, GetSysColor(COLOR_BTNSHADOW), 96);
            else if (hot_ == part) face = MixColours(face, GetSysColor(COLOR_HIGHLIGHT), 40);
            FillSolid(dc, r, face);
            FrameSolid(dc, r, GetSysColor(COLOR_BTNSHADOW));
            bool horizontal = (style() & UDS_HORZ) != 0;
            char dir = horizontal ? (part > 0 ? 'r' : 'l') : (part > 0 ? 'u' : 'd');
            DrawArrow(dc, r, dir, enabled ? GetSysColor(COLOR_BTNTEXT) : GetSysColor(COLOR_GRAYTEXT));
        }
    }

private:
    // +1 for the up (right) button, -1 for the down (left) one, 0 elsewhere.
    int partAt(int x, int y) const
    {
        RECT c = clientRect();
        for (int part : {1, -1}) {
            RECT r = partRect(part, c);
            if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return part;
        }
        return 0;
    }

    RECT partRect(int part, const RECT& c) const
    {
        RECT r = c;
        if (style() & UDS_HORZ) {
            // The halves share the middle as an open edge, so no point belongs to both. With an
            // odd size the second half is larger: 23 pixels split into 11 and 12.
            int mid = (c.left + c.right) / 2;
            if (part > 0) r.left = mid;
            else r.right = mid;
        } else {
            int mid = (c.top + c.bottom) / 2;
            if (part > 0) r.bottom = mid;
            else r.top = mid;
        }
        return r;
    }

    // The last entry whose time has passed wins, so the table must be in ascending order of
    // seconds. With the default one, 3 seconds of holding give 5 and 5 seconds give 20.
    int increment() const
    {
        // Unsigned subtraction stays right when the tick count wraps round to 0 during a press.
        DWORD elapsed = GetTickCount() - pressTime_;
        int inc = 1;
        for (const UDACCEL& a : accel_)
            if (static_cast<ULONGLONG>(a.nSec) * 1000 <= elapsed) inc = static_cast<int>(a.nInc);
        return inc;
    }

    // The bounds may be given either way round, as in the default of lower 100 and upper 0, so
    // limits are taken from these two and not from the fields.
    int minimum() const { return std::min(lower_, upper_); }
    int maximum() const { return std::max(lower_, upper_); }

    void clampPosition() { pos_ = std::clamp(pos_, minimum(), maximum()); }

    int setPosition(int pos)
    {
        int old = pos_;
        pos_ = std::clamp(pos, minimum(), maximum());
        writeBuddy();
        return old;
    }

    // The up button moves toward the upper bound, whichever way the range runs.
    void step(int direction, int inc)
    {
        // Starts from what the user typed. The result is ignored: if the text is no valid number,
        // the step starts from the last position.
        readBuddy();
        // With lower 100 and upper 0 the sign is -1, so the up button takes 50 to 49.
        int sign = upper_ >= lower_ ? 1 : -1;
        NMUPDOWN nm{};
        nm.iPos = pos_;
        nm.iDelta = direction * inc * sign;
        // A nonzero answer refuses the step. The parent may also change iDelta, which is why the
        // new position is computed from nm only afterwards.
        if (notify(UDN_DELTAPOS, &nm.hdr) != 0 || !alive()) return;
        // Added in 64 bits, because a position near the end of the int range could overflow before
        // it is limited.
        long long next = static_cast<long long>(pos_) + nm.iDelta;
        if (next > maximum() || next < minimum()) {
            // Wrapping lands on the opposite bound and drops the excess: in 0 to 100, 98 plus 5
            // gives 0, not 2. Without the style it gives 100.
            if (style() & UDS_WRAP) next = next > maximum() ? minimum() : maximum();
            else next = std::clamp<long long>(next, minimum(), maximum());
        }
        if (next == pos_) return;
        pos_ = static_cast<int>(next);
        // The buddy is written before the scroll message, so a parent that reads it in response
        // finds the new number.
        writeBuddy();
        scrollNotify(SB_THUMBPOSITION);
    }

    void scrollNotify(WORD code)
    {
        HWND parent = GetParent(hwnd());
        if (!parent) return;
        UINT msg = (style() & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
        // The message carries only the low 16 bits of the position; a parent with a larger range
        // has to ask with UDM_GETPOS32.
        SendMessageA(parent, msg, MAKEWPARAM(code, static_cast<WORD>(pos_)), reinterpret_cast<LPARAM>(hwnd()));
    }

    void release(bool notifyEnd)
    {
        KillTimer(hwnd(), kRepeatTimer);
        // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once; that handler would
        // otherwise call release() a second time.
        pressed_ = 0;
        if (GetCapture() == hwnd()) ReleaseCapture();
        invalidate();
        if (notifyEnd) scrollNotify(SB_ENDSCROLL);
    }

    // The user's thousands separator, which the buddy's number is grouped with and read back
    // without (a French one is a no-break space).
    static std::string thousandsSeparator()
    {
        char sep[8] = {};
        // The returned length includes the terminating null, so 1 is an empty separator and 0 a
        // failure; both fall back to a comma.
        if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, sep, sizeof sep) <= 1) return ",";
        return sep;
    }

    bool buddyShowsInteger() const { return buddy_ && (style() & UDS_SETBUDDYINT); }

    // Reads the buddy's number into the position; false when it holds none.
    bool readBuddy()
    {
        // A buddy that shows no integer is not an error: pos_ alone holds the position then.
        if (!buddyShowsInteger()) return true;
        char text[64] = {};
        GetWindowTextA(buddy_, text, sizeof text);
        const std::string separator = thousandsSeparator();
        std::string digits;
        for (const char* p = text; *p; ++p) {
            if (!separator.empty() && std::strncmp(p, separator.c_str(), separator.size()) == 0) {
                // One less than the length, because the loop's own increment adds the last
                // character.
                p += separator.size() - 1;
                continue;
            }
            if (*p != ' ' && *p != '.' && *p != ',' && *p != '\'') digits += *p;
        }
        if (digits.empty()) return false;
        char* end = nullptr;
        long value = base_ == 16 ? std::strtol(digits.c_str(), &end, 16) : std::strtol(digits.c_str(), &end, 10);
        // Trailing characters and numbers outside the range are refused, and pos_ stays as it was.
        // Base 16 accepts the 0x prefix that writeBuddy() puts in front.
        if (!end || *end != '\0' || value < minimum() || value > maximum()) return false;
        pos_ = static_cast<int>(value);
        return true;
    }

    void writeBuddy()
    {
        if (!buddyShowsInteger()) return;
        char text[64];
        if (base_ == 16) {
            std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(pos_));
        } else {
            std::snprintf(text, sizeof text, "%d", pos_);
            if (!(style() & UDS_NOTHOUSANDS)) {
                const std::string sep = thousandsSeparator();
                std::string digits = text, grouped;
                size_t start = digits[0] == '-' ? 1 : 0;
                for (size_t i = start; i < digits.size(); ++i) {
                    // A separator goes in where a multiple of three digits remains: 1234567
                    // becomes 1,234,567. Counting from start keeps the sign out of it, so -123456
                    // becomes -123,456 with no separator after the minus.
                    if (i > start && (digits.size() - i) % 3 == 0) grouped += sep;
                    grouped += digits[i];
                }
                std::snprintf(text, sizeof text, "%s%s", start ? "-" : "", grouped.c_str());
            }
        }
        SetWindowTextA(buddy_, text);
    }

    void setBuddy(HWND buddy)
    {
        // Removed only while this control is the owner, so a subclass that another up-down has on
        // the same window stays.
        if (buddy_ && SubclassOwner(buddy_, buddyProc) == hwnd()) RemoveSubclass(buddy_, buddyProc);
        // A null or dead handle leaves the control without a buddy.
        buddy_ = IsWindow(buddy) ? buddy : nullptr;
        if (!buddy_) return;
        if (style() & UDS_ARROWKEYS) InstallSubclass(buddy_, buddyProc, hwnd());
        if (style() & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT)) alignToBuddy();
        writeBuddy();
    }

    // Sits at the buddy's right (left) edge, as tall as the buddy, which narrows by our width.
    void alignToBuddy()
    {
        HWND parent = GetParent(hwnd());
        RECT b, self;
        GetWindowRect(buddy_, &b);
        GetWindowRect(hwnd(), &self);
        // SetWindowPos places child windows in the parent's client coordinates, while
        // GetWindowRect gives screen ones.
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&b), 2);
        int w = self.right - self.left;
        int h = b.bottom - b.top;
        // A buddy no wider than the control would have no width left, so both stay where they are.
        if (b.right - b.left <= w) return;
        if (style() & UDS_ALIGNRIGHT) {
            // For a buddy from 10 to 110 and a control 16 wide, the buddy shrinks to 10 to 94 and
            // the control takes 94 to 110.
            SetWindowPos(buddy_, nullptr, b.left, b.top, b.right - b.left - w, h, SWP_NOZORDER | SWP_NOACTIVATE);
            SetWindowPos(hwnd(), nullptr, b.right - w, b.top, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
        } else {
            SetWindowPos(buddy_, nullptr, b.left + w, b.top, b.right - b.left - w, h, SWP_NOZORDER | SWP_NOACTIVATE);
            SetWindowPos(hwnd(), nullptr, b.left, b.top, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }

    int lower_ = 100, upper_ = 0, pos_ = 0, base_ = 10;
    HWND buddy_ = nullptr;
    std::vector<UDACCEL> accel_{{0, 1}, {2, 5}, {5, 20}};
    // Both hold a part as partAt() returns it: 1, -1, or 0 for none.
    int pressed_ = 0, hot_ = 0;
    DWORD pressTime_ = 0;
};

}  // namespace

bool RegisterUpDown() { return RegisterControlClass(UPDOWN_CLASSA, ControlProc<UpDown>, 0, IDC_ARROW); }

}  // namespace korvelin::comctl

HWND CreateUpDownControl(DWORD style, int x, int y, int cx, int cy, HWND parent, int id, HINSTANCE instance,
                         HWND buddy, int upper, int lower, int pos)
{
    korvelin::comctl::RegisterUpDown();
    HWND hwnd = CreateWindowExA(0, UPDOWN_CLASSA, "", style, x, y, cx, cy, parent,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    if (!hwnd) return nullptr;
    // The range has to come before the position, which is clamped to it: under the default bounds
    // 500 would be cut to 100.
    SendMessageA(hwnd, UDM_SETRANGE, 0, MAKELPARAM(upper, lower));
    SendMessageA(hwnd, UDM_SETPOS, 0, MAKELPARAM(pos, 0));
    // Set last, so the number first written to this buddy is already the final position.
    if (buddy) SendMessageA(hwnd, UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy), 0);
    return hwnd;
}
