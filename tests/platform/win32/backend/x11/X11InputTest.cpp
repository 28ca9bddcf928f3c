// X input injected with XTest reaches the window procedures as the right messages; focus and
// activation follow X focus and the other way round.
#include "X11TestSupport.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <future>
#include <thread>

using namespace x11test;

namespace {

constexpr BYTE kOem8 = 0xDF;

// The delta is signed: -120 sits in the high word as 0xFF88, and without the cast to short it
// would read as 65416.
short wheelDelta(WPARAM wParam) { return static_cast<short>(HIWORD(wParam)); }

}  // namespace

class X11InputTest : public X11Test {};

TEST_F(X11InputTest, MouseButtonsReachTheWindowUnderThePointerWithClientCoordinates)
{
    HWND top = MakeProbe(WS_POPUP | WS_VISIBLE, nullptr, 200, 150, 300, 200, RGB(200, 200, 200));
    HWND child = MakeProbe(WS_CHILD | WS_VISIBLE, top, 40, 30, 120, 80, RGB(255, 0, 0));
    Settle();
    ClearLog();

    // The child's client area starts at (240, 180) on the screen, so the pointer at (255, 205) is
    // at (15, 25) in it.
    MovePointer(200 + 40 + 15, 150 + 30 + 25);
    Click(1);
    Click(1);  // at once again: a double click
    Click(3);
    Click(2);
    Settle();
    // The second left press arrives as a double click in place of another button-down, while both
    // releases count: one down, one double click, two ups.
    struct Expected {
        UINT msg;
        int count;
    } table[] = {{WM_LBUTTONDOWN, 1}, {WM_LBUTTONDBLCLK, 1}, {WM_LBUTTONUP, 2}, {WM_RBUTTONDOWN, 1},
                 {WM_RBUTTONUP, 1},   {WM_MBUTTONDOWN, 1},   {WM_MBUTTONUP, 1}};
    for (const Expected& e : table) {
        std::vector<Logged> got = LogOf(e.msg);
        ASSERT_EQ(static_cast<size_t>(e.count), got.size()) << "message " << e.msg;
        for (const Logged& l : got) {
            EXPECT_EQ(child, l.hwnd);
            EXPECT_EQ(15, GET_X_LPARAM(l.lParam));
            EXPECT_EQ(25, GET_Y_LPARAM(l.lParam));
        }
    }
    // Masked, because wParam may carry other key and button flags as well.
    EXPECT_EQ(MK_LBUTTON, LogOf(WM_LBUTTONDOWN)[0].wParam & MK_LBUTTON);

    // Moving over the top-level window outside the child.
    ClearLog();
    // (450, 300) lies right of and below the child, which ends at (360, 260), but still inside the
    // top-level window.
    MovePointer(200 + 250, 150 + 150);
    Settle();
    ASSERT_FALSE(LogOf(WM_MOUSEMOVE).empty());
    // The last move is taken, as there may be several on the way and only the final position is
    // known.
    Logged move = LogOf(WM_MOUSEMOVE).back();
    EXPECT_EQ(top, move.hwnd);
    EXPECT_EQ(250, GET_X_LPARAM(move.lParam));
    EXPECT_EQ(150, GET_Y_LPARAM(move.lParam));

    // The wheel is buttons 4 (away) and 5 (towards the user).
    ClearLog();
    Click(4);
    Click(4);
    Click(5);
    Settle();
    std::vector<Logged> wheel = LogOf(WM_MOUSEWHEEL);
    // One message per click: a wheel button's press is a notch of 120, and its release adds
    // nothing.
    ASSERT_EQ(3u, wheel.size());
    EXPECT_EQ(120, wheelDelta(wheel[0].wParam));
    EXPECT_EQ(120, wheelDelta(wheel[1].wParam));
    EXPECT_EQ(-120, wheelDelta(wheel[2].wParam));
    EXPECT_EQ(450, GET_X_LPARAM(wheel[0].lParam));  // screen coordinates
}

TEST_F(X11InputTest, LeavingTheWindowEndsMouseTracking)
{
    HWND top = MakeProbe(WS_POPUP | WS_VISIBLE, nullptr, 200, 150, 300, 200, RGB(200, 200, 200));
    Settle();
    // The pointer has to be inside first; leave tracking asked for with the pointer elsewhere
    // would report the leave at once.
    MovePointer(300, 250);
    Settle();
    TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, top, 0};
    ASSERT_TRUE(TrackMouseEvent(&t));
    ClearLog();
    // Outside the window, which spans (200, 150) to (500, 350).
    MovePointer(50, 50);
    Settle();
    ASSERT_EQ(1u, LogOf(WM_MOUSELEAVE).size());
    EXPECT_EQ(top, LogOf(WM_MOUSELEAVE)[0].hwnd);
}

namespace {

// Binds a keycode to two keysyms for one test and restores what it had.
class KeyBinding {
public:
    // The mapping belongs to the server and is shared by its clients, so the old keysyms are
    // copied before Xlib's list is freed, and the destructor puts them back. XSync makes sure the
    // change is in force before a key is injected.
    KeyBinding(Display* x, KeyCode code, KeySym lower, KeySym upper) : x_(x), code_(code)
    {
        KeySym* old = XGetKeyboardMapping(x_, code_, 1, &perCode_);
        old_.assign(old, old + perCode_);
        XFree(old);
        std::vector<KeySym> syms(static_cast<size_t>(perCode_), NoSymbol);
        // The first entry is the keysym of the plain key, the second the one with Shift; the rest
        // stay empty.
        syms[0] = lower;
        if (perCode_ > 1) syms[1] = upper;
        XChangeKeyboardMapping(x_, code_, perCode_, syms.data(), 1);
        XSync(x_, False);
    }
    ~KeyBinding()
    {
        XChangeKeyboardMapping(x_, code_, perCode_, old_.data(), 1);
        XSync(x_, False);
    }

private:
    // Borrowed: the connection must stay open until the destructor has restored the mapping.
    Display* x_;
    KeyCode code_;
    int perCode_ = 0;
    std::vector<KeySym> old_;
};

// A keycode without symbols, free for a test's own binding.
KeyCode spareKeycode(Display* x)
{
    int min = 0, max = 0, per = 0;
    XDisplayKeycodes(x, &min, &max);
    KeySym* map = XGetKeyboardMapping(x, static_cast<KeyCode>(min), max - min + 1, &per);
    KeyCode found = 0;
    // Searched from the top down, and the first match ends the loop. No match gives 0, which is
    // not a valid keycode.
    for (int code = max; code >= min && !found; --code) {
        bool empty = true;
        // The map is flat, with `per` keysyms for each keycode. With min = 8 and per = 7, keycode
        // 201 starts at entry 193 * 7 = 1351.
        for (int i = 0; i < per; ++i) empty = empty && map[(code - min) * per + i] == NoSymbol;
        // Keep clear of the keys a US keyboard has.
        if (empty && code > 200) found = static_cast<KeyCode>(code);
    }
    XFree(map);
    return found;
}

}  // namespace

TEST_F(X11InputTest, KeysArriveWithVirtualKeysAndCp1252Characters)
{
    HWND top = MakeProbe(WS_POPUP | WS_VISIBLE, nullptr, 200, 150, 300, 200, RGB(200, 200, 200));
    HWND child = MakeProbe(WS_CHILD | WS_VISIBLE, top, 10, 10, 100, 50, RGB(255, 0, 0));
    Settle();
    XSetInputFocus(x, XOf(top), RevertToParent, CurrentTime);
    Settle();
    // The X focus is on the top-level window; the window layer's own focus then directs the keys
    // to the child.
    SetFocus(child);
    const KeyCode shift = XKeysymToKeycode(x, XK_Shift_L);
    const KeyCode spare = spareKeycode(x);
    // In the table below 0 means "look the keycode up", so a missing spare must not get that far.
    ASSERT_NE(0, spare);

    struct Case {
        const char* name;
        KeyCode code;           // 0: the keycode of `lower`
        KeySym lower, upper;    // bound to `code` for the case when not NoSymbol and code given
        bool shifted;
        BYTE vk;
        int ch;                 // -1: no WM_CHAR
    } cases[] = {
        {"letter", 0, XK_a, NoSymbol, false, 'A', 'a'},
        {"shifted letter", 0, XK_a, NoSymbol, true, 'A', 'A'},
        {"digit", 0, XK_7, NoSymbol, false, '7', '7'},
        {"function key", 0, XK_F5, NoSymbol, false, VK_F5, -1},
        {"return", 0, XK_Return, NoSymbol, false, VK_RETURN, '\r'},
        {"arrow", 0, XK_Left, NoSymbol, false, VK_LEFT, -1},
        {"punctuation", 0, XK_semicolon, NoSymbol, false, VK_OEM_1, ';'},
        // The key between left Shift and Z, whatever it types.
        {"key beside shift", 94, XK_less, XK_greater, false, VK_OEM_102, '<'},
        // A German keyboard's key right of L: the virtual key of its place, the umlaut typed.
        {"umlaut", 48, XK_adiaeresis, XK_Adiaeresis, false, VK_OEM_7, 0xE4},
        {"shifted umlaut", 48, XK_adiaeresis, XK_Adiaeresis, true, VK_OEM_7, 0xC4},
        {"euro sign", spare, XK_EuroSign, XK_EuroSign, false, kOem8, 0x80},
        {"no cp1252 form", spare, XK_Cyrillic_de, XK_Cyrillic_DE, false, kOem8, '?'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one round of the loop, so the old mapping is back before the next case;
        // keycode 48 and the spare one are each bound twice.
        std::unique_ptr<KeyBinding> binding;
        KeyCode code = c.code;
        if (code) {
            binding = std::make_unique<KeyBinding>(x, code, c.lower, c.upper);
        } else {
            code = XKeysymToKeycode(x, c.lower);
        }
        ASSERT_NE(0, code);
        // Lets the changed mapping settle before the key is pressed.
        Settle();
        ClearLog();
        if (c.shifted) Key(shift, true);
        Key(code, true);
        Key(code, false);
        if (c.shifted) Key(shift, false);
        Settle();
        // In the shifted cases Shift has a WM_KEYDOWN of its own, which is left out of the count.
        std::vector<Logged> downs;
        for (const Logged& l : LogOf(WM_KEYDOWN))
            if (l.wParam != VK_SHIFT) downs.push_back(l);
        ASSERT_EQ(1u, downs.size());
        EXPECT_EQ(child, downs[0].hwnd);
        EXPECT_EQ(c.vk, downs[0].wParam);
        std::vector<Logged> chars = LogOf(WM_CHAR);
        if (c.ch < 0) {
            EXPECT_TRUE(chars.empty());
        } else {
            ASSERT_EQ(1u, chars.size());
            // The character is a cp1252 byte: the euro sign comes as 0x80, and a Cyrillic letter,
            // which has no such byte, as "?".
            EXPECT_EQ(static_cast<WPARAM>(c.ch), chars[0].wParam);
        }
        // Not counted exactly, because the release of Shift can add to it.
        EXPECT_FALSE(LogOf(WM_KEYUP).empty());
    }
}

TEST_F(X11InputTest, ActivationFollowsXFocusAndTheOtherWayRound)
{
    HWND a = MakeProbe(WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, 100, 100, 300, 200, RGB(200, 200, 200), "A");
    HWND b = MakeProbe(WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, 500, 100, 300, 200, RGB(200, 200, 200), "B");
    Settle();
    // Gives the state from the last WM_ACTIVATE to `h`. 0xFFFF stands for no message, so a missing
    // one fails a check for WA_INACTIVE. The high word holds the minimised flag and is cut off.
    auto lastActivate = [](HWND h) {
        WPARAM state = 0xFFFF;
        for (const Logged& l : LogOf(WM_ACTIVATE))
            if (l.hwnd == h) state = LOWORD(l.wParam);
        return state;
    };

    // The X focus moves (a window manager, a click): the window layer activates.
    XSetInputFocus(x, XOf(a), RevertToParent, CurrentTime);
    Settle();
    EXPECT_EQ(a, GetForegroundWindow());
    ClearLog();
    XSetInputFocus(x, XOf(b), RevertToParent, CurrentTime);
    Settle();
    EXPECT_EQ(b, GetForegroundWindow());
    EXPECT_EQ(WA_INACTIVE, lastActivate(a));
    EXPECT_NE(WA_INACTIVE, lastActivate(b));
    // Keys go to the window now active.
    ClearLog();
    Key(XKeysymToKeycode(x, XK_b), true);
    Key(XKeysymToKeycode(x, XK_b), false);
    Settle();
    ASSERT_EQ(1u, LogOf(WM_KEYDOWN).size());
    EXPECT_EQ(b, LogOf(WM_KEYDOWN)[0].hwnd);

    // The window layer activates: the X focus follows.
    SetActiveWindow(a);
    Settle();
    Window focus = 0;
    int revert = 0;
    // The X server is asked, not the window layer, to show that the activation got through to it.
    XGetInputFocus(x, &focus, &revert);
    EXPECT_EQ(XOf(a), focus);
    EXPECT_EQ(a, GetForegroundWindow());

    // Another program takes the focus: nothing of ours stays active.
    ClearLog();
    // The root window is not one of ours, so giving it the focus looks the same as another program
    // taking it.
    XSetInputFocus(x, DefaultRootWindow(x), RevertToParent, CurrentTime);
    Settle();
    EXPECT_EQ(nullptr, GetForegroundWindow());
    EXPECT_EQ(WA_INACTIVE, lastActivate(a));

    // A window disabled under a modal dialog passes the window manager's focus on to it.
    HWND dialog = CreateWindowExA(0, "Probe", "Modal", WS_POPUP | WS_CAPTION | WS_VISIBLE, 150, 150, 200, 100, a, nullptr,
                                  nullptr, nullptr);
    EnableWindow(a, FALSE);
    Settle();
    XEvent e{};
    // The test plays the window manager: the WM_TAKE_FOCUS message has type WM_PROTOCOLS, the
    // protocol atom in the first data item and a time in the second.
    e.xclient.type = ClientMessage;
    e.xclient.window = XOf(a);
    e.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_TAKE_FOCUS", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(x, XOf(a), False, NoEventMask, &e);
    Settle();
    XGetInputFocus(x, &focus, &revert);
    EXPECT_EQ(XOf(dialog), focus);
    EXPECT_EQ(dialog, GetForegroundWindow());
}

TEST_F(X11InputTest, ModifiersLetGoOfElsewhereAreUpWhenTheFocusComesBack)
{
    HWND top = MakeProbe(WS_POPUP | WS_VISIBLE, nullptr, 200, 150, 300, 200, RGB(200, 200, 200));
    Settle();
    XSetInputFocus(x, XOf(top), RevertToParent, CurrentTime);
    Settle();
    const KeyCode shift = XKeysymToKeycode(x, XK_Shift_L), alt = XKeysymToKeycode(x, XK_Alt_L);
    Key(shift, true);
    Key(alt, true);
    Settle();
    // The top bit says that the key is down now. Checked here so that the zeros at the end prove a
    // change.
    EXPECT_NE(0, GetAsyncKeyState(VK_SHIFT) & 0x8000);
    EXPECT_NE(0, GetAsyncKeyState(VK_MENU) & 0x8000);
    // Nothing of ours has the focus while the keys go up.
    XSetInputFocus(x, None, RevertToNone, CurrentTime);
    Settle();
    // With the X focus at None the server discards keyboard events, so these releases do not
    // arrive as key events.
    Key(shift, false);
    Key(alt, false);
    XSetInputFocus(x, XOf(top), RevertToParent, CurrentTime);
    Settle();
    EXPECT_EQ(0, GetAsyncKeyState(VK_SHIFT) & 0x8000);
    EXPECT_EQ(0, GetAsyncKeyState(VK_MENU) & 0x8000);
    // Letters are plain keys again, not system keys.
    ClearLog();
    Key(XKeysymToKeycode(x, XK_c), true);
    Key(XKeysymToKeycode(x, XK_c), false);
    Settle();
    EXPECT_EQ(1u, LogOf(WM_KEYDOWN).size());
    // With Alt still taken as held, the letter would come as WM_SYSKEYDOWN.
    EXPECT_TRUE(LogOf(WM_SYSKEYDOWN).empty());
}

TEST_F(X11InputTest, PopupMenuIsAnOverrideRedirectWindowThatTakesTheClick)
{
    HWND owner = MakeProbe(WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, 100, 100, 500, 400, RGB(200, 200, 200), "Owner");
    Settle();
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, 101, "First");
    AppendMenuA(menu, MF_STRING, 102, "Second");

    // Another program's view: the menu window appears; a click on its second item.
    std::promise<void> watching;
    std::promise<bool> overrideRedirect;
    // TrackPopupMenu does not return before the menu is closed, so the click has to come from
    // another thread, with its own connection.
    std::thread user([&] {
        Display* y = OpenDisplay();
        XSelectInput(y, DefaultRootWindow(y), SubstructureNotifyMask);
        XSync(y, False);
        // Signalled only once the server has the event selection; a menu mapped earlier would be
        // missed, and the thread would wait for it forever.
        watching.set_value();
        bool clicked = false;
        while (!clicked) {
            XEvent e;
            XNextEvent(y, &e);
            if (e.type != MapNotify) continue;
            XWindowAttributes a;
            // The root reports other windows being mapped too; the menu is told from them by
            // override_redirect.
            if (!XGetWindowAttributes(y, e.xmap.window, &a) || !a.override_redirect) continue;
            // A promise takes its value only once; the loop ends after this click, so it is not
            // set again.
            overrideRedirect.set_value(true);
            // With SM_CYMENU at 20 an item is 19 high, and the click lands 19 + 9 = 28 below the
            // menu's top, in the middle of the second item.
            int itemHeight = std::max(GetSystemMetrics(SM_CYMENU) - 1, 8);
            XTestFakeMotionEvent(y, DefaultScreen(y), a.x + 10, a.y + itemHeight + itemHeight / 2, CurrentTime);
            XTestFakeButtonEvent(y, 1, True, CurrentTime);
            XTestFakeButtonEvent(y, 1, False, CurrentTime);
            XSync(y, False);
            clicked = true;
        }
        XCloseDisplay(y);
    });
    watching.get_future().wait();
    // TPM_RETURNCMD makes the call return the chosen item's identifier, here 102 for "Second".
    UINT chosen = static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY, 300, 300, 0, owner, nullptr));
    user.join();
    EXPECT_TRUE(overrideRedirect.get_future().get());
    EXPECT_EQ(102u, chosen);
    DestroyMenu(menu);
}
