// Windows of the window layer as X windows: tree, geometry, visibility, titles, popups.
#include "X11TestSupport.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <atomic>
#include <future>
#include <thread>

using namespace x11test;

namespace {

// Returns the X parent of w as the server reports it. The result is 0 when the query fails and
// also for the root window, which has no parent, so a loop that climbs the tree must test for 0.
Window parentOf(Display* x, Window w)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    // Xlib allocates the child list even though only the parent is wanted, so it has to be freed;
    // it stays null for a window without children.
    if (!XQueryTree(x, w, &root, &parent, &children, &count)) return 0;
    if (children) XFree(children);
    return parent;
}

// Reads a property of whatever type as raw bytes, and gives an empty string when the window lacks
// it. count is in items, not bytes: for 8-bit text the two agree, while for a 32-bit property such
// as WM_STATE only the first few bytes are copied. That is enough to tell set from unset, but not
// to read the value.
std::string property(Display* x, Window w, const char* name, Atom* typeOut = nullptr)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string value;
    // The length of 1024 is in 32-bit units, so up to 4096 bytes are read. The False after it
    // leaves the property in place.
    if (XGetWindowProperty(x, w, XInternAtom(x, name, False), 0, 1024, False, AnyPropertyType, &type, &format, &count, &after,
                           &data) == Success &&
        data)
        value.assign(reinterpret_cast<const char*>(data), count);
    if (data) XFree(data);
    if (typeOut) *typeOut = type;
    return value;
}

// Whether a window manager runs: the root names its check window, and that window exists.
bool managerRuns(Display* x)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window check = 0;
    // Xlib hands out 32-bit properties as an array of long, which is why the data can be read as a
    // Window. Type and count are checked first, so nothing else is taken for a window id.
    if (XGetWindowProperty(x, DefaultRootWindow(x), XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                           XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
        data && type == XA_WINDOW && count == 1)
        check = *reinterpret_cast<Window*>(data);
    if (data) XFree(data);
    XWindowAttributes a;
    // The property can outlive the manager that set it, so the window it names must still answer.
    // For a window that is gone this needs an X error handler that returns, because Xlib's default
    // one ends the process on BadWindow.
    return check && XGetWindowAttributes(x, check, &a);
}

}  // namespace

class X11WindowTest : public X11Test {};

TEST_F(X11WindowTest, TopLevelWindowAndChildrenAreXWindows)
{
    HWND top = MakeProbe(WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, 100, 80, 400, 300, RGB(200, 200, 200), "Top");
    HWND left = MakeProbe(WS_CHILD | WS_VISIBLE, top, 10, 20, 100, 50, RGB(255, 0, 0));
    HWND right = MakeProbe(WS_CHILD | WS_VISIBLE, top, 150, 20, 100, 50, RGB(0, 0, 255));
    // A grandchild, so that nested offsets are tested too: (5, 5) inside left at (10, 20) is (15,
    // 25) in the client area of top.
    HWND inner = MakeProbe(WS_CHILD | WS_VISIBLE, left, 5, 5, 20, 20, RGB(0, 255, 0));
    Settle();

    Window xt = XOf(top), xl = XOf(left), xr = XOf(right), xi = XOf(inner);
    ASSERT_NE(0u, xt);
    ASSERT_NE(0u, xl);
    const Window root = DefaultRootWindow(x);
    if (!managerRuns(x)) {
        EXPECT_EQ(root, parentOf(x, xt));
    } else {
        // A window manager takes the window on in its own time: it puts it in a frame of its own
        // under the root and marks it as managed.
        EXPECT_TRUE(SettleUntil([&] { return parentOf(x, xt) != root && !property(x, xt, "WM_STATE").empty(); }));
        const Window frame = parentOf(x, xt);
        EXPECT_NE(root, frame);
        // Frames may be nested, so this climbs to the one directly under the root. In this block
        // top is an X window and hides the HWND of the same name; a failed query makes it 0, which
        // ends the loop and fails the check below.
        Window top = frame;
        while (top && parentOf(x, top) != root) top = parentOf(x, top);
        EXPECT_EQ(root, parentOf(x, top));
    }
    EXPECT_EQ(xt, parentOf(x, xl));
    EXPECT_EQ(xt, parentOf(x, xr));
    EXPECT_EQ(xl, parentOf(x, xi));

    // The top-level X window is the window without the caption and frame the window manager
    // draws; children lie where the window layer has them on the screen.
    RECT wr, cr;
    GetClientRect(top, &cr);
    // The insets are positive widths on all four sides. The left and top ones lead from the outer
    // corner of the window to its client area, which is where the X window begins.
    RECT insets = korvelin::user::FrameInsets(WS_OVERLAPPEDWINDOW, 0, false);
    POINT xs{};
    // (A window manager may place the window anew; the window layer follows.)
    SettleUntil([&] {
        // Both sides are read anew on each try, since either may still move. The last values stay
        // in wr and xs, so the checks below report them if the two never meet.
        GetWindowRect(top, &wr);
        xs = ScreenOf(xt);
        return wr.left + insets.left == xs.x && wr.top + insets.top == xs.y;
    });
    EXPECT_EQ(wr.left + insets.left, xs.x);
    EXPECT_EQ(wr.top + insets.top, xs.y);
    for (HWND child : {left, right, inner}) {
        // These children have neither border nor caption, so their window rectangle is compared
        // with the X window directly, without insets.
        RECT r;
        GetWindowRect(child, &r);
        POINT s = ScreenOf(XOf(child));
        EXPECT_EQ(r.left, s.x);
        EXPECT_EQ(r.top, s.y);
        XWindowAttributes a;
        ASSERT_TRUE(XGetWindowAttributes(x, XOf(child), &a));
        EXPECT_EQ(r.right - r.left, a.width);
        // IsViewable means that the window and all its ancestors are mapped, so for inner this
        // covers the whole chain.
        EXPECT_EQ(IsViewable, a.map_state);
    }

    // Changes follow: a move, a size, hiding, destroying.
    MoveWindow(left, 30, 60, 120, 40, TRUE);
    ShowWindow(right, SW_HIDE);
    Settle();
    XWindowAttributes a;
    // xl was fetched before the move, so the same X window must have taken the new place and size.
    ASSERT_TRUE(XGetWindowAttributes(x, xl, &a));
    RECT lr;
    GetWindowRect(left, &lr);
    EXPECT_EQ(lr.left, ScreenOf(xl).x);
    EXPECT_EQ(lr.top, ScreenOf(xl).y);
    EXPECT_EQ(120, a.width);
    EXPECT_EQ(40, a.height);
    ASSERT_TRUE(XGetWindowAttributes(x, xr, &a));
    // IsUnmapped says that right itself was unmapped. If only an ancestor were hidden, the state
    // would be IsUnviewable.
    EXPECT_EQ(IsUnmapped, a.map_state);
    // A child that moves to another parent goes along in X.
    HWND other = MakeProbe(WS_POPUP | WS_VISIBLE, nullptr, 700, 100, 300, 200, RGB(0, 0, 0));
    SetParent(right, other);
    ShowWindow(right, SW_SHOW);
    Settle();
    // xr is still the id from the start: the existing X window has to be reparented, not replaced
    // by a new one.
    EXPECT_EQ(XOf(other), parentOf(x, xr));
    RECT rr;
    GetWindowRect(right, &rr);
    EXPECT_EQ(rr.left, ScreenOf(xr).x);
    EXPECT_EQ(rr.top, ScreenOf(xr).y);
    ASSERT_TRUE(XGetWindowAttributes(x, xr, &a));
    EXPECT_EQ(IsViewable, a.map_state);

    DestroyWindow(left);
    Settle();
    // Destroying left takes inner with it. The window layer no longer maps left to an X window, so
    // the saved ids xl and xi are used to ask the server whether both are really gone.
    EXPECT_EQ(0u, XOf(left));
    EXPECT_FALSE(XGetWindowAttributes(x, xl, &a));
    EXPECT_FALSE(XGetWindowAttributes(x, xi, &a));
}

TEST_F(X11WindowTest, ChildStackingFollowsTheWindowLayer)
{
    HWND top = MakeProbe(WS_POPUP | WS_VISIBLE, nullptr, 50, 50, 300, 200, RGB(200, 200, 200));
    HWND a = MakeProbe(WS_CHILD | WS_VISIBLE, top, 10, 10, 100, 100, RGB(255, 0, 0));
    HWND b = MakeProbe(WS_CHILD | WS_VISIBLE, top, 50, 50, 100, 100, RGB(0, 0, 255));
    Settle();
    // Lists the X children of top. If the query fails, the null pointer and zero count give an
    // empty list, which then fails the comparison.
    auto order = [&] {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        std::vector<Window> list;
        XQueryTree(x, XOf(top), &root, &parent, &children, &count);
        list.assign(children, children + count);  // bottom first
        if (children) XFree(children);
        return list;
    };
    std::vector<Window> expected;
    // GW_CHILD gives the topmost child and GW_HWNDLAST the bottom one of its siblings; GW_HWNDPREV
    // then walks upwards. The result is bottom first, the same order that XQueryTree uses.
    for (HWND h = GetWindow(GetWindow(top, GW_CHILD), GW_HWNDLAST); h; h = GetWindow(h, GW_HWNDPREV)) expected.push_back(XOf(h));
    EXPECT_EQ(expected, order());
    // Raises the bottom child above the other. Position and size are kept, so only the stacking
    // can change.
    SetWindowPos(GetWindow(GetWindow(top, GW_CHILD), GW_HWNDLAST), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    Settle();
    // The expected order is read from the window layer again rather than reversed by hand, so the
    // test holds whichever child started at the bottom.
    expected.clear();
    for (HWND h = GetWindow(GetWindow(top, GW_CHILD), GW_HWNDLAST); h; h = GetWindow(h, GW_HWNDPREV)) expected.push_back(XOf(h));
    EXPECT_EQ(expected, order());
    (void)a;
    (void)b;
}

TEST_F(X11WindowTest, TitlesAreUtf8AndPopupsAreOverrideRedirect)
{
    // The bytes are u umlaut, sharp s and the euro sign in code page 1252. The literal is split
    // because the e would otherwise be read as a further hex digit of \xDF.
    HWND top = MakeProbe(WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, 100, 100, 300, 200, RGB(200, 200, 200), "Gr\xFC\xDF" "e \x80");
    // For a WS_POPUP window the parent argument names the owner, so top owns this window and does
    // not contain it.
    HWND owned = CreateWindowExA(0, "Probe", "Dialog", WS_POPUP | WS_CAPTION | WS_VISIBLE, 120, 120, 200, 100, top, nullptr,
                                 nullptr, nullptr);
    // A popup without a caption that takes no activation, like a menu. The window manager must
    // leave it alone, unlike top.
    HWND menu = MakeProbe(WS_POPUP | WS_BORDER | WS_VISIBLE, nullptr, 200, 200, 100, 80, RGB(255, 255, 255), "",
                          WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_TOPMOST);
    Settle();
    Atom type = None;
    EXPECT_EQ("Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC", property(x, XOf(top), "_NET_WM_NAME", &type));
    EXPECT_EQ(XInternAtom(x, "UTF8_STRING", False), type);
    // The older property holds Latin-1, which has the umlaut and the sharp s as single bytes but
    // no euro sign, hence the question mark.
    EXPECT_EQ("Gr\xFC\xDF" "e ?", property(x, XOf(top), "WM_NAME"));
    SetWindowTextA(top, "Other");
    Settle();
    EXPECT_EQ("Other", property(x, XOf(top), "_NET_WM_NAME"));

    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(x, XOf(menu), &a));
    EXPECT_TRUE(a.override_redirect);
    EXPECT_EQ(IsViewable, a.map_state);
    ASSERT_TRUE(XGetWindowAttributes(x, XOf(top), &a));
    EXPECT_FALSE(a.override_redirect);
    // An owned window is a transient of its owner; both take part in the close protocol.
    Window transientFor = 0;
    ASSERT_TRUE(XGetTransientForHint(x, XOf(owned), &transientFor));
    EXPECT_EQ(XOf(top), transientFor);
    Atom* protocols = nullptr;
    int count = 0;
    ASSERT_TRUE(XGetWMProtocols(x, XOf(owned), &protocols, &count));
    // The atoms are copied before the array that Xlib allocated is freed. The assertion above
    // keeps a null array from getting here.
    std::vector<Atom> list(protocols, protocols + count);
    XFree(protocols);
    EXPECT_NE(list.end(), std::find(list.begin(), list.end(), XInternAtom(x, "WM_DELETE_WINDOW", False)));
    EXPECT_NE(list.end(), std::find(list.begin(), list.end(), XInternAtom(x, "WM_TAKE_FOCUS", False)));
}

TEST_F(X11WindowTest, CloseFromTheWindowManagerReachesWmCloseUnlessDisabled)
{
    HWND top = MakeProbe(WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, 100, 100, 300, 200, RGB(200, 200, 200), "Closable");
    Settle();
    // Sends the message a window manager sends when the user closes a window: WM_PROTOCOLS in
    // 32-bit format, with the protocol atom first and a timestamp second.
    auto askToClose = [&] {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = XOf(top);
        e.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        // With an empty event mask the server delivers the event to the client that created the
        // window, whatever events that client has selected.
        XSendEvent(x, XOf(top), False, NoEventMask, &e);
        Settle();
    };
    askToClose();
    // The probe must outlive this WM_CLOSE, because the same window is disabled and asked again
    // below.
    ASSERT_EQ(1u, LogOf(WM_CLOSE).size());
    EXPECT_EQ(top, LogOf(WM_CLOSE)[0].hwnd);
    // Under a modal dialog the owner is disabled and cannot be closed.
    EnableWindow(top, FALSE);
    askToClose();
    // The log was not cleared, so a count that is still one means the second request brought no
    // WM_CLOSE.
    EXPECT_EQ(1u, LogOf(WM_CLOSE).size());
}

namespace {

// What a window manager does to a window: a synthetic ConfigureNotify with root coordinates.
void windowManagerPlaces(Display* x, Window w, int rx, int ry, int width, int height)
{
    // A synthetic event carries root coordinates, whereas a real ConfigureNotify gives them
    // relative to the parent. It only announces the geometry; the X window itself is not resized
    // by it.
    XEvent e{};
    e.xconfigure.type = ConfigureNotify;
    e.xconfigure.event = w;
    e.xconfigure.window = w;
    e.xconfigure.x = rx;
    e.xconfigure.y = ry;
    e.xconfigure.width = width;
    e.xconfigure.height = height;
    XSendEvent(x, w, False, StructureNotifyMask, &e);
    // No reply is awaited here, so without the flush the event could stay in Xlib's output buffer.
    XFlush(x);
}

}  // namespace

TEST_F(X11WindowTest, WindowManagerMovesReachTheWindowOnItsOwnThread)
{
    // The window belongs to another thread; this one reads the X events.
    std::promise<HWND> made;
    std::promise<RECT> placed;
    // A plain RECT shared by two threads. It is written before watching is set and read only after
    // watching is seen true, and this order is what makes the sharing sound.
    RECT expected{0, 0, 0, 0};
    std::atomic<bool> watching{false};
    // The window is created here because its messages go to the thread that made it, and only that
    // thread may destroy it.
    std::thread owner([&] {
        HWND w = MakeProbe(WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, 100, 100, 300, 200, RGB(200, 200, 200), "Moved");
        made.set_value(w);
        MSG m;
        // A promise can be fulfilled only once. Later messages find the same rectangle again, and
        // a second set_value would throw.
        bool done = false;
        while (GetMessageA(&m, nullptr, 0, 0)) {
            DispatchMessageA(&m);
            RECT r;
            GetWindowRect(w, &r);
            // watching has to be tested before expected is read. The bottom edge is left out here
            // and checked by the test thread.
            if (!done && watching && r.left == expected.left && r.top == expected.top && r.right == expected.right) {
                placed.set_value(r);
                done = true;
            }
        }
        DestroyWindow(w);
    });
    HWND w = made.get_future().get();
    Settle();
    RECT insets = korvelin::user::FrameInsets(WS_OVERLAPPEDWINDOW, 0, false);
    // Moved to (400, 300) and made 350 x 250 by the window manager.
    expected = RECT{400 - insets.left, 300 - insets.top, 400 + 350 + insets.right, 300 + 250 + insets.bottom};
    watching = true;
    windowManagerPlaces(x, XOf(w), 400, 300, 350, 250);
    Settle();
    RECT r = placed.get_future().get();
    EXPECT_EQ(expected.bottom, r.bottom);
    RECT client;
    GetClientRect(w, &client);
    // The X window is the client area, so the client has exactly the announced 350 x 250, while
    // the outer rectangle is larger by the insets.
    EXPECT_EQ(350, client.right);
    EXPECT_EQ(250, client.bottom);
    // WM_QUIT ends the loop in the owner thread, which then destroys its window. The join must
    // come before the promises and expected go out of scope, as the thread holds references to
    // them.
    PostThreadMessageA(GetWindowThreadProcessId(w, nullptr), WM_QUIT, 0, 0);
    owner.join();
}

TEST_F(X11WindowTest, MinimisingByTheWindowManagerAndByTheWindowLayer)
{
    HWND top = MakeProbe(WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, 100, 100, 300, 200, RGB(200, 200, 200), "Icon");
    Settle();
    const Atom wmState = XInternAtom(x, "WM_STATE", False);
    // Writes WM_STATE as a window manager would: the state, then the icon window, here none. Xlib
    // takes 32-bit property data as an array of long, even where long has 64 bits.
    auto setState = [&](long state) {
        long value[2] = {state, 0};
        XChangeProperty(x, XOf(top), wmState, wmState, 32, PropModeReplace, reinterpret_cast<unsigned char*>(value), 2);
        Settle();
    };
    setState(IconicState);
    EXPECT_TRUE(IsIconic(top));
    setState(NormalState);
    EXPECT_FALSE(IsIconic(top));

    // Minimised by the window layer: without a window manager to iconify it, the window is at
    // least asked to be (WM_CHANGE_STATE to the root), and shown again on restore.
    ShowWindow(top, SW_MINIMIZE);
    Settle();
    ShowWindow(top, SW_RESTORE);
    Settle();
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(x, XOf(top), &a));
    // Only the way back is checked: after the restore the window must be mapped again, with or
    // without a window manager.
    EXPECT_EQ(IsViewable, a.map_state);
}
