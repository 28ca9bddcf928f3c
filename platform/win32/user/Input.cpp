/*
 * Turns injected mouse and keyboard events into window messages. The Inject functions update the
 * cursor and the async key table at once, append to the shared raw list and wake the threads. When
 * a thread asks through TakeInputMessage, raw events are routed to the input queue of the thread
 * owning the target window, and cook then hit-tests, activates and builds the message. Each queue
 * has its own key table that changes only as its events are cooked, so GetKeyState fits the
 * message being handled while GetAsyncKeyState runs ahead. The state lock guards all of this and
 * is released whenever a message is sent.
 */
#include "win32/user/Input.h"

#include "win32/user/ClassData.h"
#include "win32/user/Focus.h"
#include "win32/user/MessageQueue.h"
#include "win32/user/SystemMetrics.h"
#include "win32/user/UserState.h"
#include "win32/user/Window.h"
#include "win32/user/WindowClass.h"

namespace korvelin::user {

namespace {

bool isMouse(UINT msg) { return msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST; }

BYTE buttonVk(UINT msg)
{
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP: return VK_LBUTTON;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: return VK_RBUTTON;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP: return VK_MBUTTON;
    default: return 0;
    }
}

bool isButtonDown(UINT msg) { return msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN; }

// Bit 0x80 is "down" and bit 0x01 the toggle, which flips only when an up key goes down, so
// auto-repeat leaves it alone. From 0x00 a press gives 0x81, a repeat 0x81, the release 0x01, and
// the next press 0x80.
void setKey(BYTE* table, BYTE vk, bool down)
{
    if (down) {
        if (!(table[vk] & 0x80)) table[vk] ^= 0x01;
        table[vk] |= 0x80;
    } else {
        table[vk] &= static_cast<BYTE>(~0x80);
    }
}

// Generic Shift, Control and Alt follow their left and right keys.
void setKeyWithGeneric(BYTE* table, BYTE vk, bool down)
{
    setKey(table, vk, down);
    // The generic key stays down while either side is down: with both Shift keys held, releasing
    // the left one leaves VK_SHIFT down. An event for the generic key itself is booked on the left
    // key.
    auto generic = [&](BYTE g, BYTE l, BYTE r) {
        if (vk == l || vk == r) setKey(table, g, (table[l] & 0x80) || (table[r] & 0x80));
        if (vk == g) {
            setKey(table, l, down);
        }
    };
    generic(VK_SHIFT, VK_LSHIFT, VK_RSHIFT);
    generic(VK_CONTROL, VK_LCONTROL, VK_RCONTROL);
    generic(VK_MENU, VK_LMENU, VK_RMENU);
}

WPARAM mouseKeys(const BYTE* keys)
{
    WPARAM k = 0;
    if (keys[VK_LBUTTON] & 0x80) k |= MK_LBUTTON;
    if (keys[VK_RBUTTON] & 0x80) k |= MK_RBUTTON;
    if (keys[VK_MBUTTON] & 0x80) k |= MK_MBUTTON;
    if (keys[VK_SHIFT] & 0x80) k |= MK_SHIFT;
    if (keys[VK_CONTROL] & 0x80) k |= MK_CONTROL;
    return k;
}

// Lock held. Every thread is woken because the target is not known until the event is routed;
// queues of ended threads fail the weak lock and are skipped.
void wakeAll()
{
    State& s = GetState();
    for (auto& [id, weak] : s.queues)
        if (auto q = weak.lock()) Wake(*q);
}

// A time of 0 stands for now.
DWORD eventTime(DWORD t) { return t ? t : TickCount(); }

// Lock held: a mouse event keeps the modifier keys of its moment.
void snapshotModifiers(RawInput& r)
{
    State& s = GetState();
    r.modifiers[0] = s.asyncKeys[VK_SHIFT];
    r.modifiers[1] = s.asyncKeys[VK_CONTROL];
    r.modifiers[2] = s.asyncKeys[VK_MENU];
}

// Lock held: the window that input of this kind goes to now.
HWND targetOf(const RawInput& r)
{
    State& s = GetState();
    // Capture beats the window under the cursor for moves and buttons. The wheel goes to the focus
    // window like a key, and to the window under the cursor if there is no focus.
    if (isMouse(r.msg) && r.msg != WM_MOUSEWHEEL) {
        if (s.capture && FindWindowLocked(s.capture)) return s.capture;
        return WindowFromPointLocked(r.pt);
    }
    if (s.focus && FindWindowLocked(s.focus)) return s.focus;
    if (r.msg == WM_MOUSEWHEEL) return WindowFromPointLocked(r.pt);
    return s.active && FindWindowLocked(s.active) ? s.active : nullptr;
}

}  // namespace

// Lock held: moves raw input to the queues of the threads whose windows get it.
void RouteRawInputLocked(ThreadQueue& me)
{
    // Stops as soon as this thread has an event. Those for other threads met on the way are handed
    // to their queues: with two of theirs ahead of one of ours, a single call moves all three.
    State& s = GetState();
    // Input is routed one event at a time, when the thread asks for it: the target follows
    // focus and capture changes made while handling the events before.
    while (!s.raw.empty() && me.input.empty()) {
        RawInput r = s.raw.front();
        s.raw.pop_front();
        if (!isMouse(r.msg) || r.msg == WM_MOUSEWHEEL) {
            // Key state as the system sees it is already up to date (async table).
        }
        r.target = targetOf(r);
        // Kept with the event because cook turns keys that did not go to a focus window into
        // system keys.
        r.toFocus = r.target && r.target == s.focus;
        Window* w = FindWindowLocked(r.target);
        if (!w || !w->queue) {
            // Nobody takes it: a mouse move still ends tracking of the window left behind.
            if (r.msg == WM_MOUSEMOVE && s.trackLeave) {
                if (Window* t = FindWindowLocked(s.trackLeave)) {
                    t->queue->posted.push_back(QueuedMessage{MSG{s.trackLeave, WM_MOUSELEAVE, 0, 0, r.time, r.pt}});
                    Wake(*t->queue);
                }
                // Tracking is good for one leave message; the window has to ask again through
                // TrackMouseEvent.
                s.trackLeave = nullptr;
            }
            continue;
        }
        auto& in = w->queue->input;
        // Merging only into the last entry keeps moves in order with clicks. A cooked entry is
        // left alone, as its message has already been built.
        if (r.msg == WM_MOUSEMOVE && !in.empty() && !in.back().cooked && in.back().msg == WM_MOUSEMOVE && in.back().target == r.target)
            in.back() = r;  // consecutive moves merge
        else
            in.push_back(r);
        Wake(*w->queue);
    }
}

namespace {

LRESULT send(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) { return SendMessageA(hwnd, msg, wp, lp); }

// Turns routed input into the message its target receives; false when it is dropped.
bool cook(ThreadQueue& q, RawInput& r)
{
    State& s = GetState();
    HWND target = r.target;
    if (!IsWindow(target)) return false;
    if (isMouse(r.msg) && r.msg != WM_MOUSEWHEEL) {
        // With capture there is no hit test: the point counts as client area even outside the
        // window, so client coordinates may then be negative.
        bool captured;
        {
            std::lock_guard<std::mutex> g(s.lock);
            captured = s.capture == target;
        }
        LRESULT hit = captured ? HTCLIENT : send(target, WM_NCHITTEST, 0, MAKELPARAM(r.pt.x, r.pt.y));
        // A window that answers HTTRANSPARENT leaves the point to the windows of its thread
        // below it.
        std::vector<HWND> passed;
        // Each window that let the point through is added to the list given to the next search.
        // The walk ends at a window of another thread, at none, or after 64 windows.
        while (hit == HTTRANSPARENT && passed.size() < 64) {
            passed.push_back(target);
            HWND below;
            {
                std::lock_guard<std::mutex> g(s.lock);
                below = WindowFromPointLocked(r.pt, passed);
                Window* bw = FindWindowLocked(below);
                if (!bw || bw->queue.get() != &q) below = nullptr;
            }
            if (!below) break;
            target = below;
            r.target = below;
            hit = send(target, WM_NCHITTEST, 0, MAKELPARAM(r.pt.x, r.pt.y));
        }
        // A button or its release is dropped here, a press with a beep. A move goes on, since it
        // may still have to end leave tracking below.
        if (hit == HTNOWHERE || hit == HTERROR || hit == HTTRANSPARENT) {
            if (isButtonDown(r.msg)) GetBackend()->Beep();
            if (r.msg != WM_MOUSEMOVE) return false;
        }
        // Mouse-leave tracking ends when the mouse is on another window or off the client area.
        HWND leave = nullptr;
        {
            std::lock_guard<std::mutex> g(s.lock);
            if (s.trackLeave && (s.trackLeave != target || hit != HTCLIENT)) {
                leave = s.trackLeave;
                s.trackLeave = nullptr;
            }
        }
        if (leave) PostMessageA(leave, WM_MOUSELEAVE, 0, 0);
        HWND top;
        {
            std::lock_guard<std::mutex> g(s.lock);
            top = TopLevelOfLocked(target);
            Window* tw = FindWindowLocked(top);
            // A disabled top-level window (under a modal dialog) gets no clicks.
            if (tw && (tw->style & WS_DISABLED) && r.msg != WM_MOUSEMOVE) return false;
        }
        // The first click on an inactive window asks the target whether to activate. The two "eat"
        // answers swallow the click, one after activating and one without it.
        if (isButtonDown(r.msg) && !captured && top != GetActiveWindow()) {
            LRESULT ma = send(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top), MAKELPARAM(hit, r.msg));
            if (ma == MA_ACTIVATE || ma == MA_ACTIVATEANDEAT) ActivateWindow(top, WA_CLICKACTIVE);
            if (ma == MA_ACTIVATEANDEAT || ma == MA_NOACTIVATEANDEAT) return false;
        }
        if (!captured && (r.msg == WM_MOUSEMOVE || isButtonDown(r.msg)))
            send(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(hit, r.msg));
        // The messages sent above ran window procedures, which may have destroyed the target.
        if (!IsWindow(target)) return false;
        std::lock_guard<std::mutex> g(s.lock);
        Window* w = FindWindowLocked(target);
        if (!w) return false;
        BYTE vk = buttonVk(r.msg);
        // The thread's table changes now, when the event is taken, not when the button was
        // pressed.
        if (vk) setKey(q.keys, vk, isButtonDown(r.msg));
        const BYTE mods[3] = {VK_SHIFT, VK_CONTROL, VK_MENU};
        // The toggle bit stays the thread's own, the down bit comes from the moment of the event:
        // 0x01 in the table and 0x80 in the snapshot give 0x81.
        for (int k = 0; k < 3; ++k) q.keys[mods[k]] = static_cast<BYTE>((q.keys[mods[k]] & 0x01) | (r.modifiers[k] & 0x80));
        UINT msg = r.msg;
        if (hit == HTCLIENT) {
            // Client messages carry coordinates relative to this origin: screen point (110, 70)
            // with origin (100, 50) becomes (10, 20).
            POINT o = ClientOriginLocked(w);
            if (isButtonDown(msg)) {
                // The metrics are full widths around the first click, so half is allowed to each
                // side: a metric of 4 permits 2 pixels either way.
                int cx = GetSystemMetrics(SM_CXDOUBLECLK) / 2, cy = GetSystemMetrics(SM_CYDOUBLECLK) / 2;
                bool dbl = (w->cls->style & CS_DBLCLKS) && q.lastClick.msg == msg && q.lastClick.hwnd == target &&
                           r.time - q.lastClick.time <= GetDoubleClickTime() && std::abs(r.pt.x - q.lastClick.pt.x) <= cx &&
                           std::abs(r.pt.y - q.lastClick.pt.y) <= cy;
                if (dbl) {
                    // The double-click message lies equally far from the press for all three
                    // buttons: 0x201 becomes 0x203, 0x204 becomes 0x206.
                    msg += WM_LBUTTONDBLCLK - WM_LBUTTONDOWN;
                    // Forgetting the click makes a third quick press a single click again, not a
                    // second double-click.
                    q.lastClick.msg = 0;
                } else {
                    q.lastClick.msg = msg;
                    q.lastClick.hwnd = target;
                    q.lastClick.time = r.time;
                    q.lastClick.pt = r.pt;
                }
            }
            r.result = MSG{target, msg, mouseKeys(q.keys), MAKELPARAM(r.pt.x - o.x, r.pt.y - o.y), r.time, r.pt};
        } else {
            // Non-client messages follow the same order as the client ones, so one offset maps
            // them all: 0x201 becomes 0xA1. They carry the hit code and screen coordinates.
            r.result = MSG{target, msg + (WM_NCMOUSEMOVE - WM_MOUSEMOVE), static_cast<WPARAM>(hit), MAKELPARAM(r.pt.x, r.pt.y), r.time, r.pt};
        }
        return true;
    }
    if (r.msg == WM_MOUSEWHEEL) {
        std::lock_guard<std::mutex> g(s.lock);
        // The delta passes through short to WORD so that its sign survives in the high word: -120
        // becomes 0xFF88. The position stays in screen coordinates.
        r.result = MSG{target, WM_MOUSEWHEEL, MAKEWPARAM(mouseKeys(q.keys), static_cast<WORD>(static_cast<short>(r.wheel))),
                       MAKELPARAM(r.pt.x, r.pt.y), r.time, r.pt};
        return true;
    }
    // Keys.
    std::lock_guard<std::mutex> g(s.lock);
    bool down = r.msg == WM_KEYDOWN;
    // Must be read before the table is updated; it becomes the "previous state" bit of lParam.
    bool wasDown = (q.keys[r.vk] & 0x80) != 0;
    setKeyWithGeneric(q.keys, r.vk, down);
    bool alt = (q.keys[VK_MENU] & 0x80) != 0;
    bool ctrl = (q.keys[VK_CONTROL] & 0x80) != 0;
    // Alt with Ctrl is not a system key, as that pair is how AltGr arrives. The release of Alt
    // needs its own test because the table already shows Alt as up by then.
    bool sys = (alt && !ctrl) || r.vk == VK_F10 || ((r.vk == VK_MENU || r.vk == VK_LMENU || r.vk == VK_RMENU) && !down);
    // Without a focus window the active window gets keys as system keys.
    if (!r.toFocus) sys = true;
    UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    // Repeat count 1, scan code from bit 16, extended key in bit 24, Alt in 29, previous state in
    // 30, release in 31. For scan code 0x1E the first press gives 0x001E0001, a repeat 0x401E0001
    // and the release 0xC01E0001.
    LPARAM lp = 1 | (static_cast<LPARAM>(r.scan) << 16) | (r.extended ? (1 << 24) : 0) | (alt ? (1 << 29) : 0) |
                ((down ? wasDown : true) ? (1 << 30) : 0) | (down ? 0 : (static_cast<LPARAM>(1) << 31));
    lp &= 0xFFFFFFFF;
    // Key events record no position of their own, so the cursor's present one is used.
    r.result = MSG{target, msg, r.vk, lp, r.time, s.cursor};
    return true;
}

}  // namespace

// Finds the first input message that passes the filter. Cooking sends messages and changes key
// state, so its result is stored in the queue: an event that was filtered out or only peeked at is
// not cooked a second time. Call it without the lock held.
bool TakeInputMessage(ThreadQueue& q, HWND filter, UINT fmin, UINT fmax, bool remove, QueuedMessage& out)
{
    State& s = GetState();
    for (size_t i = 0;; ++i) {
        RawInput r;
        {
            std::lock_guard<std::mutex> g(s.lock);
            // Takes in more raw input only when this queue is empty, so events that the filter
            // rejects hold back the ones behind them.
            RouteRawInputLocked(q);
            if (i >= q.input.size()) return false;
            r = q.input[i];
        }
        if (!r.cooked) {
            bool ok = cook(q, r);
            std::lock_guard<std::mutex> g(s.lock);
            // The entry may have moved while messages were sent; find it by identity.
            if (i >= q.input.size() || q.input[i].time != r.time || q.input[i].msg != r.msg || q.input[i].cooked) return false;
            if (!ok) {
                q.input.erase(q.input.begin() + static_cast<long>(i));
                // At index 0 this wraps around, and the loop's increment brings it back to 0,
                // where the next entry now stands.
                --i;
                continue;
            }
            r.cooked = true;
            q.input[i] = r;
        }
        if (!MatchesFilter(r.result.hwnd, r.result.message, filter, fmin, fmax)) continue;
        out.msg = r.result;
        out.ch = r.ch;
        // A character of 0 means that none came with the key.
        out.hasChar = r.ch != 0;
        if (remove) {
            std::lock_guard<std::mutex> g(s.lock);
            if (i < q.input.size()) q.input.erase(q.input.begin() + static_cast<long>(i));
        }
        return true;
    }
}

void InjectMouseMove(int x, int y, DWORD time)
{
    State& s = GetState();
    std::lock_guard<std::mutex> g(s.lock);
    // Stored at once, so GetCursorPos answers the new position before any thread has handled the
    // move.
    s.cursor = POINT{x, y};
    RawInput r;
    r.msg = WM_MOUSEMOVE;
    r.pt = s.cursor;
    r.time = eventTime(time);
    snapshotModifiers(r);
    s.raw.push_back(r);
    wakeAll();
}

void InjectMouseButton(int button, bool down, DWORD time)
{
    static const UINT downs[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
    static const BYTE vks[3] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
    // 0 is left, 1 right, 2 middle; other numbers are ignored.
    if (button < 0 || button > 2) return;
    State& s = GetState();
    std::lock_guard<std::mutex> g(s.lock);
    setKey(s.asyncKeys, vks[button], down);
    RawInput r;
    // Each release message is one above its press: 0x201 and 0x202 for the left button.
    r.msg = downs[button] + (down ? 0 : 1);
    r.pt = s.cursor;
    r.time = eventTime(time);
    snapshotModifiers(r);
    s.raw.push_back(r);
    wakeAll();
}

void InjectMouseWheel(int delta, DWORD time)
{
    State& s = GetState();
    std::lock_guard<std::mutex> g(s.lock);
    RawInput r;
    r.msg = WM_MOUSEWHEEL;
    // The wheel event takes the last known cursor position, which serves as target when no window
    // has focus.
    r.pt = s.cursor;
    r.wheel = delta;
    r.time = eventTime(time);
    snapshotModifiers(r);
    s.raw.push_back(r);
    wakeAll();
}

void InjectKey(BYTE vk, bool down, char ch, DWORD time)
{
    State& s = GetState();
    std::lock_guard<std::mutex> g(s.lock);
    // No modifier snapshot is needed for keys: each modifier's own key event updates the thread's
    // table when it is cooked.
    setKeyWithGeneric(s.asyncKeys, vk, down);
    RawInput r;
    r.msg = down ? WM_KEYDOWN : WM_KEYUP;
    r.vk = vk;
    r.ch = ch;
    r.time = eventTime(time);
    // The navigation keys and the right Ctrl and Alt set bit 24 of lParam, which tells them from
    // their twins on the keypad or the left side.
    bool extended = vk == VK_LEFT || vk == VK_RIGHT || vk == VK_UP || vk == VK_DOWN || vk == VK_INSERT || vk == VK_DELETE ||
                    vk == VK_HOME || vk == VK_END || vk == VK_PRIOR || vk == VK_NEXT || vk == VK_RCONTROL || vk == VK_RMENU;
    r.extended = extended;
    s.raw.push_back(r);
    wakeAll();
}

}  // namespace korvelin::user

using namespace korvelin::user;

SHORT GetKeyState(int vk)
{
    if (vk < 0 || vk > 255) return 0;
    std::shared_ptr<ThreadQueue> q = CurrentQueue();
    State& s = GetState();
    std::lock_guard<std::mutex> g(s.lock);
    BYTE v = q->keys[vk];
    // The down bit becomes the sign bit, so callers can test for a negative value: 0x81 gives
    // 0x8001.
    return static_cast<SHORT>(((v & 0x80) ? 0x8000 : 0) | (v & 0x01));
}

SHORT GetAsyncKeyState(int vk)
{
    if (vk < 0 || vk > 255) return 0;
    State& s = GetState();
    std::lock_guard<std::mutex> g(s.lock);
    // Reads the table the Inject functions write, so a key shows as down even while its message
    // still waits.
    return (s.asyncKeys[vk] & 0x80) ? static_cast<SHORT>(0x8000) : 0;
}

BOOL GetKeyboardState(PBYTE state)
{
    if (!state) return FALSE;
    std::shared_ptr<ThreadQueue> q = CurrentQueue();
    State& s = GetState();
    std::lock_guard<std::mutex> g(s.lock);
    // The caller's buffer must hold 256 bytes, one for each virtual key.
    std::memcpy(state, q->keys, 256);
    return TRUE;
}

BOOL SetKeyboardState(const BYTE* state)
{
    if (!state) return FALSE;
    std::shared_ptr<ThreadQueue> q = CurrentQueue();
    State& s = GetState();
    std::lock_guard<std::mutex> g(s.lock);
    // Replaces only the calling thread's table; GetAsyncKeyState is not affected.
    std::memcpy(q->keys, state, 256);
    return TRUE;
}

namespace {

// The character of a key on a US layout, for keys the backend gave no character for.
char usCharacter(BYTE vk, bool shift, bool caps, bool ctrl)
{
    if (vk >= 'A' && vk <= 'Z') {
        // Ctrl with a letter gives the control codes 1 to 26: Ctrl+C gives 3.
        if (ctrl) return static_cast<char>(vk - 'A' + 1);
        // Shift and Caps Lock cancel each other out.
        bool upper = shift != caps;
        return static_cast<char>(upper ? vk : vk + 32);
    }
    if (vk >= '0' && vk <= '9') {
        // Indexed by the digit: Shift+2 gives '@'.
        static const char shifted[] = ")!@#$%^&*(";
        return shift ? shifted[vk - '0'] : static_cast<char>(vk);
    }
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return static_cast<char>('0' + vk - VK_NUMPAD0);
    switch (vk) {
    case VK_SPACE: return ' ';
    case VK_RETURN: return '\r';
    case VK_BACK: return '\b';
    case VK_TAB: return '\t';
    case VK_ESCAPE: return 27;
    case VK_OEM_1: return shift ? ':' : ';';
    case VK_OEM_PLUS: return shift ? '+' : '=';
    case VK_OEM_COMMA: return shift ? '<' : ',';
    case VK_OEM_MINUS: return shift ? '_' : '-';
    case VK_OEM_PERIOD: return shift ? '>' : '.';
    case VK_OEM_2: return shift ? '?' : '/';
    case VK_OEM_3: return shift ? '~' : '`';
    case VK_OEM_4: return shift ? '{' : '[';
    case VK_OEM_5: return shift ? '|' : '\\';
    case VK_OEM_6: return shift ? '}' : ']';
    case VK_OEM_7: return shift ? '"' : '\'';
    case VK_OEM_102: return shift ? '>' : '<';
    case VK_MULTIPLY: return '*';
    case VK_ADD: return '+';
    case VK_SUBTRACT: return '-';
    case VK_DECIMAL: return '.';
    case VK_DIVIDE: return '/';
    default: return 0;
    }
}

}  // namespace

// Posts the character belonging to a key press. The one remembered for the thread's last key is
// preferred; the US layout serves when the key is a different one or nothing is remembered.
BOOL TranslateMessage(const MSG* msg)
{
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
    std::shared_ptr<ThreadQueue> q = CurrentQueue();
    char ch;
    {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        BYTE vk = static_cast<BYTE>(msg->wParam);
        if (q->lastKey.valid && q->lastKey.vk == vk) {
            ch = q->lastKey.ch;
            bool ctrl = (q->keys[VK_CONTROL] & 0x80) != 0;
            // The low five bits turn either case of a letter into its control code: 'c' (0x63) and
            // 'C' (0x43) both give 3.
            if (ctrl && ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'))) ch = static_cast<char>((ch & 0x1F));
        } else {
            ch = usCharacter(vk, (q->keys[VK_SHIFT] & 0x80) != 0, (q->keys[VK_CAPITAL] & 0x01) != 0,
                             (q->keys[VK_CONTROL] & 0x80) != 0);
        }
    }
    // Keys without a character, such as the arrows, post nothing.
    if (!ch) return FALSE;
    UINT charMsg = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    State& s = GetState();
    std::lock_guard<std::mutex> g(s.lock);
    // The character comes right after its key message.
    q->posted.push_front(QueuedMessage{MSG{msg->hwnd, charMsg, static_cast<WPARAM>(static_cast<unsigned char>(ch)), msg->lParam, msg->time, msg->pt}});
    Wake(*q);
    return TRUE;
}

BOOL GetCursorPos(LPPOINT point)
{
    if (!point) return FALSE;
    State& s = GetState();
    std::lock_guard<std::mutex> g(s.lock);
    *point = s.cursor;
    return TRUE;
}

BOOL SetCursorPos(int x, int y)
{
    GetBackend()->WarpPointer(POINT{x, y});
    // Injected as well, so that the stored cursor is right at once and windows get a move message.
    InjectMouseMove(x, y);
    return TRUE;
}

HWND SetCapture(HWND hwnd)
{
    HWND old;
    {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        // An unknown window leaves the present capture as it is.
        if (!FindWindowLocked(hwnd)) return nullptr;
        old = s.capture;
        s.capture = hwnd;
    }
    // Sent after the change and without the lock, so the handler already finds the new capture in
    // place. Capturing the same window again sends nothing.
    if (old && old != hwnd) SendMessageA(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    return old;
}

BOOL ReleaseCapture()
{
    HWND old;
    {
        State& s = GetState();
        std::lock_guard<std::mutex> g(s.lock);
        old = s.capture;
        // Cleared before the message goes out, so a handler that calls ReleaseCapture again finds
        // nothing to release and the calls do not recurse.
        s.capture = nullptr;
    }
    if (old) SendMessageA(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture()
{
    State& s = GetState();
    std::lock_guard<std::mutex> g(s.lock);
    Window* w = FindWindowLocked(s.capture);
    // Capture held by another thread's window is reported as none.
    if (!w || !w->queue || w->queue->threadId != GetCurrentThreadId()) return nullptr;
    return s.capture;
}

BOOL TrackMouseEvent(LPTRACKMOUSEEVENT track)
{
    if (!track || track->cbSize < sizeof(TRACKMOUSEEVENT)) return FALSE;
    State& s = GetState();
    std::unique_lock<std::mutex> g(s.lock);
    // Answered before the window is looked up, because hwndTrack is an output here.
    if (track->dwFlags & TME_QUERY) {
        track->dwFlags = s.trackLeave ? TME_LEAVE : 0;
        track->hwndTrack = s.trackLeave;
        return TRUE;
    }
    Window* w = FindWindowLocked(track->hwndTrack);
    if (!w) return FALSE;
    // Requests without TME_LEAVE succeed and change nothing.
    if (!(track->dwFlags & TME_LEAVE)) return TRUE;
    if (track->dwFlags & TME_CANCEL) {
        // Only the tracked window can cancel; a request naming another one leaves tracking alone.
        if (s.trackLeave == track->hwndTrack) s.trackLeave = nullptr;
        return TRUE;
    }
    // When the mouse is already outside, the leave message comes at once.
    RECT c = ScreenClientRectLocked(w);
    // The right and bottom edges are outside. A window covered at this point by another one does
    // not count as under the mouse unless it has capture.
    bool inside = s.cursor.x >= c.left && s.cursor.x < c.right && s.cursor.y >= c.top && s.cursor.y < c.bottom &&
                  (s.capture == track->hwndTrack || WindowFromPointLocked(s.cursor) == track->hwndTrack);
    if (!inside) {
        HWND h = track->hwndTrack;
        // Released first, as the post is made without the lock like the others here.
        g.unlock();
        PostMessageA(h, WM_MOUSELEAVE, 0, 0);
        return TRUE;
    }
    // There is one slot for all windows: a new request replaces the window tracked before.
    s.trackLeave = track->hwndTrack;
    return TRUE;
}

// In milliseconds; cook compares it with the time between two presses.
UINT GetDoubleClickTime() { return 500; }

BOOL MessageBeep(UINT)
{
    GetBackend()->Beep();
    return TRUE;
}
