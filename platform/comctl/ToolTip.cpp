// The tooltip ("tooltips_class32"): a popup window that shows the text of the tool under the
// mouse after a delay. Tools are rectangles of a window or whole windows (TTF_IDISHWND); mouse
// messages reach the tooltip relayed by the application (TTM_RELAYEVENT) or through a subclass
// of the tool's window (TTF_SUBCLASS). Callback texts are asked of the tool's window with
// TTN_GETDISPINFO; tracking tooltips are placed by the application.
#include "comctl/ControlClasses.h"
#include "comctl/ControlWindow.h"
#include "comctl/Subclass.h"

#include "win32/gdi/Gdi.h"
#include "win32/kernel/Resources.h"
#include "win32/user/User.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace korvelin::comctl {

namespace {

constexpr UINT_PTR kShowTimer = 1;
constexpr UINT_PTR kHideTimer = 2;
// While a tip waits or is up without tracking, this timer looks every kCheckMs whether the cursor
// is still on the tool, since a mouse that leaves need not send a message here.
constexpr UINT_PTR kCheckTimer = 3;
constexpr UINT kCheckMs = 100;

// `hwnd` and `id` together are the key, and `hwnd` gets the notifications. With TTF_IDISHWND `id`
// is itself a window handle. One source of text holds at a time: callback, resourceId or text.
struct Tool {
    UINT flags = 0;
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    RECT rect{0, 0, 0, 0};
    HINSTANCE instance = nullptr;
    bool callback = false;
    UINT_PTR resourceId = 0;  // a string resource of `instance` instead of a text
    std::string text;
    LPARAM param = 0;
};

// Callers may pass the older, shorter structure; lParam is touched just when cbSize says it is
// there.
bool sizeAccepted(const TOOLINFOA* ti) { return ti && ti->cbSize >= TTTOOLINFOA_V1_SIZE; }

// The window whose mouse messages belong to a tool.
HWND toolWindow(const Tool& t) { return (t.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(t.id) : t.hwnd; }

// The tooltip sees a mouse message before the window does, in a synchronous send, so the MSG can
// live on the stack. Once the subclass is removed the owner is null and messages merely pass
// through.
LRESULT subclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND tip = SubclassOwner(hwnd, subclassProc);
    if (tip && ((msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) || msg == WM_MOUSELEAVE)) {
        MSG m{hwnd, msg, wParam, lParam, 0, {0, 0}};
        SendMessageA(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
    }
    return CallUnderSubclass(hwnd, subclassProc, msg, wParam, lParam);
}

// relay() makes the tool under the mouse current_ and starts the show timer; timer() calls show()
// when that runs out; show() fetches the text, places the window and starts the hide timer; pop()
// hides it again. show() asks alive() after its sends, because a handler in the owner may destroy
// the tooltip.
class ToolTip : public ControlWindow {
public:
    ToolTip(HWND hwnd, const CREATESTRUCTA*) : ControlWindow(hwnd) {}

protected:
    LRESULT handle(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        switch (msg) {
        case WM_CREATE:
            SetWindowLongA(hwnd(), GWL_EXSTYLE, static_cast<LONG>(exStyle() | WS_EX_TOOLWINDOW | WS_EX_TOPMOST));
            return 0;
        case WM_DESTROY:
            // Windows shared by several tools are unhooked once: after that SubclassOwner() is
            // null. A window subclassed for another tooltip is left alone.
            for (Tool& t : tools_)
                if (SubclassOwner(toolWindow(t), subclassProc) == hwnd()) RemoveSubclass(toolWindow(t), subclassProc);
            killTimers();
            return 0;
        // Mouse input falls through to windows of the same thread beneath the tip.
        case WM_NCHITTEST: return HTTRANSPARENT;
        case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
        case TTM_ACTIVATE:
            active_ = wParam != 0;
            if (!active_) pop();
            return 0;
        case TTM_ADDTOOLA: return addTool(reinterpret_cast<const TOOLINFOA*>(lParam));
        case TTM_DELTOOLA: {
            int i = find(reinterpret_cast<const TOOLINFOA*>(lParam));
            if (i >= 0) removeTool(i);
            return 0;
        }
        case TTM_NEWTOOLRECTA: {
            auto* ti = reinterpret_cast<const TOOLINFOA*>(lParam);
            int i = find(ti);
            if (i >= 0) tools_[static_cast<size_t>(i)].rect = ti->rect;
            return 0;
        }
        case TTM_GETTOOLINFOA: {
            auto* ti = reinterpret_cast<TOOLINFOA*>(lParam);
            int i = find(ti);
            if (i < 0) return FALSE;
            fillInfo(tools_[static_cast<size_t>(i)], ti);
            return TRUE;
        }
        case TTM_SETTOOLINFOA: {
            auto* ti = reinterpret_cast<const TOOLINFOA*>(lParam);
            int i = find(ti);
            if (i >= 0) {
                Tool& t = tools_[static_cast<size_t>(i)];
                t.flags = ti->uFlags;
                t.rect = ti->rect;
                t.instance = ti->hinst;
                setText(t, ti->lpszText, ti->hinst);
                if (ti->cbSize >= TTTOOLINFOA_V2_SIZE) t.param = ti->lParam;
                if (i == current_ && shown_) show();
            }
            return 0;
        }
        case TTM_UPDATETIPTEXTA: {
            auto* ti = reinterpret_cast<const TOOLINFOA*>(lParam);
            int i = find(ti);
            if (i >= 0) {
                setText(tools_[static_cast<size_t>(i)], ti->lpszText, ti->hinst);
                if (i == current_ && shown_) show();
            }
            return 0;
        }
        case TTM_GETTEXTA: {
            auto* ti = reinterpret_cast<TOOLINFOA*>(lParam);
            int i = find(ti);
            if (i < 0 || !ti->lpszText) return 0;
            int size = wParam ? static_cast<int>(wParam) : 80;
            // textOf() does not ask the owner, so a callback tool gives an empty text here.
            CopyText(textOf(tools_[static_cast<size_t>(i)]), ti->lpszText, size);
            return static_cast<LRESULT>(std::strlen(ti->lpszText));
        }
        case TTM_GETTOOLCOUNT: return static_cast<LRESULT>(tools_.size());
        case TTM_ENUMTOOLSA: {
            auto* ti = reinterpret_cast<TOOLINFOA*>(lParam);
            if (!sizeAccepted(ti) || wParam >= tools_.size()) return FALSE;
            fillInfo(tools_[wParam], ti);
            return TRUE;
        }
        case TTM_GETCURRENTTOOLA: {
            if (current_ < 0 || !shown_) return FALSE;
            auto* ti = reinterpret_cast<TOOLINFOA*>(lParam);
            // A null lParam is allowed and asks just whether a tip is up.
            if (sizeAccepted(ti)) fillInfo(tools_[static_cast<size_t>(current_)], ti);
            return TRUE;
        }
        case TTM_HITTESTA: {
            auto* info = reinterpret_cast<TTHITTESTINFOA*>(lParam);
            if (!info) return FALSE;
            int i = toolAt(info->hwnd, info->pt);
            if (i < 0) return FALSE;
            if (info->ti.cbSize >= TTTOOLINFOA_V1_SIZE) fillInfo(tools_[static_cast<size_t>(i)], &info->ti);
            return TRUE;
        }
        case TTM_WINDOWFROMPOINT: {
            auto* p = reinterpret_cast<const POINT*>(lParam);
            return p ? reinterpret_cast<LRESULT>(WindowFromPoint(*p)) : 0;
        }
        case TTM_RELAYEVENT: relay(reinterpret_cast<const MSG*>(lParam)); return 0;
        // The SHORT keeps the sign, so that -1 reaches setDelay() as a request for the default.
        case TTM_SETDELAYTIME: setDelay(wParam, static_cast<SHORT>(LOWORD(lParam))); return 0;
        case TTM_GETDELAYTIME:
            switch (wParam) {
            case TTDT_RESHOW: return reshow_;
            case TTDT_AUTOPOP: return autopop_;
            case TTDT_INITIAL: return initial_;
            default: return 0;
            }
        case TTM_POP: pop(); return 0;
        case TTM_POPUP:
            if (current_ >= 0) show();
            return 0;
        case TTM_UPDATE:
            if (shown_) show();
            return 0;
        case TTM_TRACKACTIVATE: {
            int i = find(reinterpret_cast<const TOOLINFOA*>(lParam));
            // Tracking skips the delays and, through tracking_, the mouse handling in relay(). An
            // unknown tool changes nothing; ending it needs no valid tool.
            if (wParam && i >= 0) {
                current_ = i;
                tracking_ = true;
                show();
            } else if (!wParam) {
                tracking_ = false;
                pop();
            }
            return 0;
        }
        case TTM_TRACKPOSITION:
            trackPoint_ = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            if (tracking_ && shown_) place();
            return 0;
        case TTM_SETMAXTIPWIDTH: {
            int old = maxWidth_;
            maxWidth_ = static_cast<int>(lParam);
            return old;
        }
        case TTM_GETMAXTIPWIDTH: return maxWidth_;
        case TTM_SETTIPBKCOLOR: background_ = static_cast<COLORREF>(wParam); invalidate(); return 0;
        case TTM_SETTIPTEXTCOLOR: textColour_ = static_cast<COLORREF>(wParam); invalidate(); return 0;
        case TTM_GETTIPBKCOLOR: return background_ == CLR_DEFAULT ? GetSysColor(COLOR_INFOBK) : background_;
        case TTM_GETTIPTEXTCOLOR: return textColour_ == CLR_DEFAULT ? GetSysColor(COLOR_INFOTEXT) : textColour_;
        case TTM_SETMARGIN:
            if (auto* r = reinterpret_cast<const RECT*>(lParam)) margin_ = *r;
            return 0;
        case TTM_GETMARGIN:
            if (auto* r = reinterpret_cast<RECT*>(lParam)) *r = margin_;
            return 0;
        case TTM_SETTITLEA:
            title_ = lParam ? reinterpret_cast<LPCSTR>(lParam) : "";
            return TRUE;
        case TTM_ADJUSTRECT: {
            auto* r = reinterpret_cast<RECT*>(lParam);
            if (!r) return 0;
            // Nonzero wParam goes from text to window rectangle, zero back. The 4 and 2 match
            // textRect(): without margins 10,10,50,22 becomes 6,8,54,24.
            int s = wParam ? 1 : -1;
            r->left -= s * (margin_.left + 4);
            r->top -= s * (margin_.top + 2);
            r->right += s * (margin_.right + 4);
            r->bottom += s * (margin_.bottom + 2);
            return reinterpret_cast<LRESULT>(r);
        }
        case TTM_GETBUBBLESIZE: {
            int i = find(reinterpret_cast<const TOOLINFOA*>(lParam));
            if (i < 0) return 0;
            SIZE s = tipSize(textOf(tools_[static_cast<size_t>(i)]));
            return MAKELRESULT(static_cast<WORD>(s.cx), static_cast<WORD>(s.cy));
        }
        case WM_TIMER: timer(wParam); return 0;
        case WM_GETTEXT: {
            auto* buffer = reinterpret_cast<LPSTR>(lParam);
            if (!buffer || wParam == 0) return 0;
            CopyText(shownText_, buffer, static_cast<int>(wParam));
            return static_cast<LRESULT>(std::strlen(buffer));
        }
        case WM_GETTEXTLENGTH: return static_cast<LRESULT>(shownText_.size());
        default: break;
        }
        return ControlWindow::handle(msg, wParam, lParam);
    }

    void paint(HDC dc, const RECT& client) override
    {
        FillSolid(dc, client, background_ == CLR_DEFAULT ? GetSysColor(COLOR_INFOBK) : background_);
        FrameSolid(dc, client, GetSysColor(COLOR_BTNSHADOW));
        RECT r = textRect(client);
        COLORREF colour = textColour_ == CLR_DEFAULT ? GetSysColor(COLOR_INFOTEXT) : textColour_;
        if (!title_.empty()) {
            // The title is drawn in a bold copy of the font, which must be out of the DC before it
            // is deleted. Its height plus 2 moves the text down, a space that tipSize() adds as
            // well.
            LOGFONTA lf{};
            GetObjectA(font(), sizeof lf, &lf);
            lf.lfWeight = FW_BOLD;
            HFONT bold = CreateFontIndirectA(&lf);
            HGDIOBJ old = SelectObject(dc, bold);
            SIZE s = MeasureLabel(dc, title_);
            DrawLabel(dc, title_, r, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX, colour);
            SelectObject(dc, old);
            DeleteObject(bold);
            r.top += s.cy + 2;
        }
        DrawLabel(dc, shownText_, r, format(), colour);
    }

private:
    // Shared by tipSize() and paint(), so that the text breaks into the same lines when measured
    // and drawn. A maximum width of 0 or more turns on wrapping; -1 gives one line.
    UINT format() const
    {
        UINT f = DT_LEFT | DT_TOP;
        if (style() & TTS_NOPREFIX) f |= DT_NOPREFIX;
        if (maxWidth_ >= 0) f |= DT_WORDBREAK | DT_EXPANDTABS;
        else f |= DT_SINGLELINE;
        return f;
    }

    RECT textRect(const RECT& client) const
    {
        return RECT{client.left + 4 + margin_.left, client.top + 2 + margin_.top, client.right - 4 - margin_.right,
                    client.bottom - 2 - margin_.bottom};
    }

    SIZE tipSize(const std::string& text) const
    {
        HDC dc = GetDC(hwnd());
        HGDIOBJ old = SelectObject(dc, font());
        RECT r{0, 0, maxWidth_ >= 0 ? maxWidth_ : 32767, 0};
        // An empty text measures as a space, to keep the height of a line.
        std::string measured = text.empty() ? std::string(" ") : text;
        DrawTextA(dc, measured.c_str(), static_cast<int>(measured.size()), &r, format() | DT_CALCRECT);
        int w = r.right - r.left, h = r.bottom - r.top;
        if (!title_.empty()) {
            SIZE t = MeasureLabel(dc, title_);
            w = std::max(w, static_cast<int>(t.cx) + 8);
            h += t.cy + 2;
        }
        SelectObject(dc, old);
        ReleaseDC(hwnd(), dc);
        // The same edges as in textRect(): 4 on both sides, 2 above and below. A text of 60 by 13
        // without margins or title gives 68 by 17.
        return SIZE{w + 8 + margin_.left + margin_.right, h + 4 + margin_.top + margin_.bottom};
    }

    // A negative time means the default built on the double-click time. TTDT_AUTOMATIC sets the
    // three from one value: 500 gives 500 before showing, 5000 until hiding and 100 when moving
    // between tools.
    void setDelay(WPARAM which, int ms)
    {
        int base = static_cast<int>(GetDoubleClickTime());
        switch (which) {
        case TTDT_AUTOMATIC:
            if (ms < 0) ms = base;
            initial_ = ms;
            autopop_ = ms * 10;
            reshow_ = ms / 5;
            break;
        case TTDT_INITIAL: initial_ = ms < 0 ? base : ms; break;
        case TTDT_AUTOPOP: autopop_ = ms < 0 ? base * 10 : ms; break;
        case TTDT_RESHOW: reshow_ = ms < 0 ? base / 5 : ms; break;
        default: break;
        }
    }

    // Clears the three sources first, so that one is in force. The callback marker is tested
    // before the rest because it is not a readable pointer; a value that fits in 16 bits is a
    // resource id. Real text is copied, so the caller's buffer may go.
    void setText(Tool& t, LPCSTR text, HINSTANCE instance)
    {
        t.callback = false;
        t.resourceId = 0;
        t.text.clear();
        if (IsTextCallback(text)) t.callback = true;
        else if (text && IS_INTRESOURCE(text)) t.resourceId = reinterpret_cast<UINT_PTR>(text), t.instance = instance;
        else if (text) t.text = text;
    }

    LRESULT addTool(const TOOLINFOA* ti)
    {
        if (!sizeAccepted(ti)) return FALSE;
        // A second tool with the same hwnd and id is refused, since find() would return just the
        // first.
        if (find(ti) >= 0) return FALSE;
        Tool t;
        t.flags = ti->uFlags;
        t.hwnd = ti->hwnd;
        t.id = ti->uId;
        t.rect = ti->rect;
        t.instance = ti->hinst;
        setText(t, ti->lpszText, ti->hinst);
        if (ti->cbSize >= TTTOOLINFOA_V2_SIZE) t.param = ti->lParam;
        if (t.flags & TTF_SUBCLASS) subclass(t);
        tools_.push_back(std::move(t));
        return TRUE;
    }

    // pop() runs before the erase because TTN_POP is sent with the tool's data. Later tools move
    // down one, so with current_ 3 the removal of 1 makes it 2.
    void removeTool(int i)
    {
        if (i == current_) {
            pop();
            current_ = -1;
        } else if (i < current_) {
            --current_;
        }
        unsubclass(tools_[static_cast<size_t>(i)]);
        tools_.erase(tools_.begin() + i);
    }

    void subclass(const Tool& t) { InstallSubclass(toolWindow(t), subclassProc, hwnd()); }

    // The tool's window stops relaying when no other tool of this tooltip needs it.
    void unsubclass(const Tool& t)
    {
        HWND w = toolWindow(t);
        if (!(t.flags & TTF_SUBCLASS) || SubclassOwner(w, subclassProc) != hwnd()) return;
        // `t` must still be an element of tools_, as the loop tells it from the others by address;
        // removeTool() therefore calls this before the erase.
        for (const Tool& other : tools_)
            if (&other != &t && (other.flags & TTF_SUBCLASS) && toolWindow(other) == w) return;
        RemoveSubclass(w, subclassProc);
    }

    int find(const TOOLINFOA* ti) const
    {
        if (!sizeAccepted(ti)) return -1;
        for (size_t i = 0; i < tools_.size(); ++i)
            if (tools_[i].hwnd == ti->hwnd && tools_[i].id == ti->uId) return static_cast<int>(i);
        return -1;
    }

    void fillInfo(const Tool& t, TOOLINFOA* ti) const
    {
        ti->uFlags = t.flags;
        ti->hwnd = t.hwnd;
        ti->uId = t.id;
        ti->rect = t.rect;
        ti->hinst = t.instance;
        // Callback and resource texts come back as the marker or id in the pointer; just a real
        // text is copied, and a null lpszText asks for none.
        if (t.callback) {
            ti->lpszText = LPSTR_TEXTCALLBACKA;
        } else if (t.resourceId) {
            ti->lpszText = reinterpret_cast<LPSTR>(t.resourceId);
        } else if (ti->lpszText && !IsTextCallback(ti->lpszText) && !IS_INTRESOURCE(ti->lpszText)) {
            // The caller's buffer: the documented minimum of 80 characters.
            CopyText(t.text, ti->lpszText, 80);
        }
        if (ti->cbSize >= TTTOOLINFOA_V2_SIZE) ti->lParam = t.param;
    }

    // The tool under a point of `window`'s client area. A window tool counts wherever its
    // window lies under the point, also when the message came to its parent (disabled
    // controls leave their mouse messages to the parent).
    int toolAt(HWND window, POINT p) const
    {
        // The point is needed in both systems: tool rectangles are in client coordinates, window
        // tools are compared on the screen. Where tools overlap, the one added earliest wins.
        POINT screen = p;
        ClientToScreen(window, &screen);
        for (size_t i = 0; i < tools_.size(); ++i) {
            const Tool& t = tools_[i];
            if (t.flags & TTF_IDISHWND) {
                HWND w = reinterpret_cast<HWND>(t.id);
                // Also matches a message from a child of the tool window, such as the edit field
                // in a combo box.
                if (w == window || IsChild(w, window)) return static_cast<int>(i);
                RECT r;
                if (IsWindowVisible(w) && GetWindowRect(w, &r) && PtInRect(&r, screen) && (window == GetParent(w) || IsChild(window, w)))
                    return static_cast<int>(i);
            } else if (t.hwnd == window && PtInRect(&t.rect, p)) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    // The tool under the cursor now, found from the screen.
    int toolUnderCursor() const
    {
        POINT screen;
        GetCursorPos(&screen);
        HWND w = WindowFromPoint(screen);
        if (!w) return -1;
        POINT client = screen;
        ScreenToClient(w, &client);
        return toolAt(w, client);
    }

    bool ownerActive(const Tool& t) const
    {
        if (style() & TTS_ALWAYSTIP) return true;
        HWND root = GetAncestor(toolWindow(t), GA_ROOT);
        return root && GetActiveWindow() == root;
    }

    void relay(const MSG* m)
    {
        if (!m || tracking_) return;
        switch (m->message) {
        case WM_MOUSEMOVE: {
            POINT p{GET_X_LPARAM(m->lParam), GET_Y_LPARAM(m->lParam)};
            // With tips turned off or the owner inactive the mouse counts as being on no tool, so
            // its next move takes down a visible tip.
            int i = active_ ? toolAt(m->hwnd, p) : -1;
            if (i >= 0 && !ownerActive(tools_[static_cast<size_t>(i)])) i = -1;
            if (i == current_) {
                // Moving about inside a tool does not restart a running delay, nor bring back a
                // tip that was clicked away or timed out.
                if (i >= 0 && !shown_ && !waiting_ && !clicked_) startShowTimer(initial_);
                return;
            }
            // Read before pop() clears it: after a visible tip the next tool waits for reshow_,
            // 100 ms at a double-click time of 500, instead of initial_. current_ changes after
            // pop(), so that TTN_POP still goes to the old tool.
            bool wasShown = shown_;
            pop();
            current_ = i;
            clicked_ = false;
            if (i >= 0) startShowTimer(wasShown ? reshow_ : initial_);
            break;
        }
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
        case WM_MBUTTONUP:
            // A click puts the tip away until the mouse moves to another tool.
            pop();
            // A pending delay has ended too, since pop() kills the show timer; current_ stays, so
            // that further moves in the same tool are recognised.
            clicked_ = current_ >= 0;
            break;
        default: break;
        }
    }

    void startShowTimer(int ms)
    {
        waiting_ = true;
        // A zero delay becomes 1 ms. The check timer starts already now, so a mouse that leaves
        // during the wait is noticed.
        SetTimer(hwnd(), kShowTimer, static_cast<UINT>(std::max(ms, 1)), nullptr);
        SetTimer(hwnd(), kCheckTimer, kCheckMs, nullptr);
    }

    // pop() leaves the check timer running, so that after a click the leaving of the tool is still
    // noticed and clicked_ reset; this stops it too.
    void killTimers()
    {
        KillTimer(hwnd(), kShowTimer);
        KillTimer(hwnd(), kHideTimer);
        KillTimer(hwnd(), kCheckTimer);
        waiting_ = false;
    }

    void timer(WPARAM id)
    {
        switch (id) {
        case kShowTimer:
            // Windows timers repeat, so it is stopped at its first tick.
            KillTimer(hwnd(), kShowTimer);
            waiting_ = false;
            // The cursor is asked again, as it may have left for a window that relays nothing.
            if (current_ >= 0 && active_ && toolUnderCursor() == current_) show();
            break;
        case kHideTimer:
            KillTimer(hwnd(), kHideTimer);
            pop();
            clicked_ = true;  // not again until the mouse moves on
            break;
        case kCheckTimer:
            if (tracking_) break;
            // pop() comes before current_ is cleared, so TTN_POP still names the tool. Forgetting
            // the tool and the click makes a return to it count as a new visit with the full
            // delay.
            if (current_ < 0 || toolUnderCursor() != current_) {
                pop();
                current_ = -1;
                clicked_ = false;
                killTimers();
            }
            break;
        default: break;
        }
    }

    std::string textOf(const Tool& t) const
    {
        if (t.resourceId) {
            // The buffer starts zeroed, so a missing resource gives an empty text; longer strings
            // are cut to 1023 characters.
            char buffer[1024] = {};
            LoadStringA(t.instance, static_cast<UINT>(t.resourceId), buffer, sizeof buffer);
            return buffer;
        }
        return t.text;
    }

    // Asks the tool's window for a callback text.
    std::string fetchText(Tool& t)
    {
        if (!t.callback) return textOf(t);
        NMTTDISPINFOA info{};
        // Points at szText from the start, so a handler may either fill that array or set the
        // pointer to a text or resource id of its own. If nobody answers, the text stays empty.
        info.lpszText = info.szText;
        info.uFlags = t.flags;
        info.lParam = t.param;
        info.hdr.hwndFrom = hwnd();
        info.hdr.idFrom = t.id;
        info.hdr.code = TTN_GETDISPINFOA;
        if (t.hwnd) SendMessageA(t.hwnd, WM_NOTIFY, t.id, reinterpret_cast<LPARAM>(&info));
        std::string text;
        if (info.lpszText && IS_INTRESOURCE(info.lpszText)) {
            char buffer[1024] = {};
            if (info.hinst) LoadStringA(info.hinst, static_cast<UINT>(reinterpret_cast<UINT_PTR>(info.lpszText)), buffer, sizeof buffer);
            text = buffer;
        } else if (info.lpszText == info.szText) {
            text.assign(info.szText, strnlen(info.szText, sizeof info.szText));
        } else if (info.lpszText && !IsTextCallback(info.lpszText)) {
            text = info.lpszText;
        }
        // The handler asks to have its answer kept: the tool turns into a plain text tool and is
        // not asked again.
        if (info.uFlags & TTF_DI_SETITEM) {
            t.callback = false;
            t.text = text;
        }
        return text;
    }

    void show()
    {
        if (current_ < 0 || current_ >= static_cast<int>(tools_.size())) return;
        Tool& t = tools_[static_cast<size_t>(current_)];
        // Copied before the text is fetched, since the owner's handler may change tools_; `t` is
        // not used after that.
        UINT_PTR id = t.id;
        HWND owner = t.hwnd;
        std::string text = fetchText(t);
        if (!alive() || current_ < 0) return;
        if (text.empty()) {
            pop();
            return;
        }
        shownText_ = text;
        place();
        // Keeps a refresh of a visible tip from sending TTN_SHOW again. shown_ is set before the
        // send, so a handler that asks for the current tool gets its answer.
        bool wasShown = shown_;
        shown_ = true;
        NMHDR hdr{hwnd(), id, TTN_SHOW};
        // The owner may move the tip in its TTN_SHOW handler; it is shown where it then is.
        if (owner && !wasShown) SendMessageA(owner, WM_NOTIFY, id, reinterpret_cast<LPARAM>(&hdr));
        if (!alive()) return;
        SetWindowPos(hwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_NOSIZE | SWP_NOMOVE);
        invalidate();
        UpdateWindow(hwnd());
        // Starting the hide timer again gives a refreshed tip its whole time. Tracking tips have
        // no time limit.
        if (!tracking_) {
            SetTimer(hwnd(), kHideTimer, static_cast<UINT>(std::max(autopop_, 1)), nullptr);
            SetTimer(hwnd(), kCheckTimer, kCheckMs, nullptr);
        }
    }

    // Size and position for the shown text: below the cursor, at the tracking point, or
    // centred under the tool; kept on the monitor.
    void place()
    {
        const Tool& t = tools_[static_cast<size_t>(current_)];
        SIZE s = tipSize(shownText_);
        POINT at;
        if (tracking_) {
            at = trackPoint_;
            if (!(t.flags & TTF_ABSOLUTE)) at.y += 2;
        } else if (t.flags & TTF_CENTERTIP) {
            RECT r = t.rect;
            if (t.flags & TTF_IDISHWND) GetClientRect(reinterpret_cast<HWND>(t.id), &r);
            HWND w = toolWindow(t);
            // Both corners are mapped in one call, from client to screen. With the tool at
            // 100..200 and a tip 40 wide, x is (300 - 40) / 2 = 130.
            MapWindowPoints(w, nullptr, reinterpret_cast<POINT*>(&r), 2);
            at = POINT{(r.left + r.right - s.cx) / 2, r.bottom + 2};
        } else {
            GetCursorPos(&at);
            // A cursor 32 high puts the tip 24 below the hot spot.
            at.y += GetSystemMetrics(SM_CYCURSOR) * 3 / 4;
        }
        HMONITOR monitor = MonitorFromPoint(at, MONITOR_DEFAULTTONEAREST);
        MONITORINFO mi{sizeof mi};
        if (monitor && GetMonitorInfoA(monitor, &mi)) {
            // On a monitor 0..1920 a tip 200 wide at 1800 moves to 1720. The inner max keeps the
            // upper bound from falling below the lower when the tip is larger than the monitor; it
            // then starts at the left or top edge.
            at.x = std::clamp(at.x, mi.rcMonitor.left, std::max(mi.rcMonitor.left, mi.rcMonitor.right - s.cx));
            at.y = std::clamp(at.y, mi.rcMonitor.top, std::max(mi.rcMonitor.top, mi.rcMonitor.bottom - s.cy));
        }
        SetWindowPos(hwnd(), HWND_TOPMOST, at.x, at.y, s.cx, s.cy, SWP_NOACTIVATE);
    }

    void pop()
    {
        KillTimer(hwnd(), kShowTimer);
        KillTimer(hwnd(), kHideTimer);
        waiting_ = false;
        if (!shown_) return;
        // Cleared before the messages below, so a handler that comes back into pop() does nothing
        // more. With the early return above, TTN_POP goes out once for a visible tip and not at
        // all for one that was still waiting.
        shown_ = false;
        ShowWindow(hwnd(), SW_HIDE);
        if (current_ >= 0 && current_ < static_cast<int>(tools_.size())) {
            const Tool& t = tools_[static_cast<size_t>(current_)];
            NMHDR hdr{hwnd(), t.id, TTN_POP};
            if (t.hwnd) SendMessageA(t.hwnd, WM_NOTIFY, t.id, reinterpret_cast<LPARAM>(&hdr));
        }
    }

    std::vector<Tool> tools_;
    int current_ = -1;
    // waiting_ means the show timer runs. clicked_ means the tip was clicked away or timed out and
    // stays hidden while the mouse is on the same tool.
    bool active_ = true, shown_ = false, waiting_ = false, clicked_ = false, tracking_ = false;
    // Members are set in the order they are declared, so initial_ has to stay ahead of the two
    // derived from it.
    int initial_ = static_cast<int>(GetDoubleClickTime());
    int autopop_ = initial_ * 10;
    int reshow_ = initial_ / 5;
    int maxWidth_ = -1;
    COLORREF background_ = CLR_DEFAULT, textColour_ = CLR_DEFAULT;
    RECT margin_{0, 0, 0, 0};
    POINT trackPoint_{0, 0};
    // shownText_ keeps what was fetched, so paint() and place() need not ask the owner again.
    std::string shownText_, title_;
};

}  // namespace

bool RegisterToolTip()
{
    // CS_SAVEBITS lets the system restore what the tip covered without repainting the windows
    // beneath.
    return RegisterControlClass(TOOLTIPS_CLASSA, ControlProc<ToolTip>, CS_SAVEBITS | CS_DROPSHADOW, IDC_ARROW);
}

}  // namespace korvelin::comctl
