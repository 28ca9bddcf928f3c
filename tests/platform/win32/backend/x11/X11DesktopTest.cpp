// The desktop around the windows: monitors from RandR with work areas, and the clipboard
// between our windows and other programs.
#include "X11TestSupport.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>

#include <future>
#include <thread>

using namespace x11test;

namespace {

bool sameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// ASSERT_TRUE returns from the function it stands in, so a clipboard that does not open ends this
// helper but not the calling test.
void copy(HWND owner, const std::string& ansi)
{
    ASSERT_TRUE(OpenClipboard(owner));
    EmptyClipboard();
    // The size includes the terminating zero, which paste() relies on to find the end of the text.
    SetClipboardData(CF_TEXT, korvelin::user::AllocClipboardData(ansi.c_str(), ansi.size() + 1));
    CloseClipboard();
}

// Failures come back as marker texts, so a comparison in a test shows what went wrong. The text is
// copied before CloseClipboard because the handle belongs to the clipboard.
std::string paste(HWND reader)
{
    if (!OpenClipboard(reader)) return "<not opened>";
    HANDLE h = GetClipboardData(CF_TEXT);
    std::string text = h ? static_cast<const char*>(h) : "<none>";
    CloseClipboard();
    return text;
}

}  // namespace

class X11DesktopTest : public X11Test {
protected:
    // Asks for the clipboard as another program would and answers what came, INCR included.
    std::string request(Atom target, Atom* typeOut = nullptr)
    {
        Window w = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1, 1, 0, 0, 0);
        // Selected before the request is made: a transfer in pieces is followed through
        // PropertyNotify events on this window. SelectionNotify needs no mask, as the owner sends
        // it straight to the requestor.
        XSelectInput(x, w, PropertyChangeMask);
        Atom property = XInternAtom(x, "TEST_PASTE", False);
        XConvertSelection(x, XInternAtom(x, "CLIPBOARD", False), target, property, w, CurrentTime);
        XEvent e;
        bool answered = false;
        // The check does not block, so an answer that never comes ends in "<no answer>" after five
        // rounds instead of hanging the test.
        for (int i = 0; i < 5 && !answered; ++i) {
            Settle();
            answered = XCheckTypedWindowEvent(x, w, SelectionNotify, &e);
        }
        std::string text = "<no answer>";
        // By the selection protocol, a reply whose property is None means that the owner cannot
        // deliver the target.
        if (answered) text = e.xselection.property == None ? "<refused>" : read(w, property, typeOut);
        XDestroyWindow(x, w);
        return text;
    }

private:
    std::string take(Window w, Atom property, Atom* typeOut)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::string bytes;
        // The length counts 32-bit units, so 1 << 24 allows 64 MB, enough to read the property
        // whole. Passing True deletes it once it is read to its end, and during an INCR transfer
        // that deletion asks the owner for the next piece.
        XGetWindowProperty(x, w, property, 0, 1 << 24, True, AnyPropertyType, &type, &format, &count, &after, &data);
        // An INCR announcement has format 32, so it yields no bytes here and is recognised by its
        // type.
        if (data && format == 8) bytes.assign(reinterpret_cast<const char*>(data), count);
        if (data) XFree(data);
        if (typeOut) *typeOut = type;
        return bytes;
    }
    std::string read(Window w, Atom property, Atom* typeOut)
    {
        std::string text = take(w, property, typeOut);
        if (typeOut && *typeOut != XInternAtom(x, "INCR", False)) return text;
        // Piece by piece, each asked for by deleting the property.
        text.clear();
        for (int guard = 0; guard < 1000; ++guard) {
            XEvent e;
            bool arrived = false;
            for (int i = 0; i < 5 && !arrived; ++i) {
                Settle();
                // Deleting the property in take() raises a PropertyNotify as well; only a new
                // value means that a piece has arrived.
                while (!arrived && XCheckTypedWindowEvent(x, w, PropertyNotify, &e))
                    arrived = e.xproperty.atom == property && e.xproperty.state == PropertyNewValue;
            }
            if (!arrived) return "<incomplete>";
            // Each piece's type goes into a local, so after a transfer in pieces the caller's
            // `typeOut` still says INCR.
            Atom type = None;
            std::string piece = take(w, property, &type);
            // A piece of length zero is the owner's sign that the transfer is complete.
            if (piece.empty()) return text;
            text += piece;
        }
        return "<endless>";
    }
};

TEST_F(X11DesktopTest, MonitorsComeFromRandrWithTheWorkAreaOfTheDesktop)
{
    const Window root = DefaultRootWindow(x);
    const Atom workArea = XInternAtom(x, "_NET_WORKAREA", False);
    const int width = DisplayWidth(x, DefaultScreen(x)), height = DisplayHeight(x, DefaultScreen(x));
    // Starts from a desktop that announces nothing, where the work area has to be the whole
    // monitor.
    XDeleteProperty(x, root, workArea);
    Settle();
    std::vector<korvelin::user::MonitorDesc> monitors = backend->Monitors();
    ASSERT_EQ(1u, monitors.size());
    EXPECT_TRUE(monitors[0].primary);
    EXPECT_TRUE(sameRect(RECT{0, 0, width, height}, monitors[0].monitor));
    EXPECT_TRUE(sameRect(monitors[0].monitor, monitors[0].work));

    // A desktop with a panel announces its work area; the window layer sees it at once.
    long area[4] = {0, 0, width, height - 40};
    // Xlib takes format 32 data as an array of long, even where long has 64 bits; an array of
    // 32-bit integers would be misread there.
    XChangeProperty(x, root, workArea, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(area), 4);
    Settle();
    MONITORINFO info{sizeof info};
    ASSERT_TRUE(GetMonitorInfoA(MonitorFromPoint(POINT{10, 10}, MONITOR_DEFAULTTONULL), &info));
    EXPECT_TRUE(sameRect(RECT{0, 0, width, height - 40}, info.rcWork));
    EXPECT_EQ(MONITORINFOF_PRIMARY, info.dwFlags);

    // A second monitor on the right, as RandR reports it: the primary one stays first and each
    // work area is cut to its monitor.
    XRRMonitorInfo* second = XRRAllocateMonitor(x, 0);
    // The geometry is in root coordinates. On a 1600 x 1000 screen this monitor covers 800 to 1600
    // across and 0 to 500 down.
    second->name = XInternAtom(x, "KORVELIN-TEST", False);
    second->x = width / 2;
    second->y = 0;
    second->width = width / 2;
    second->height = height / 2;
    second->mwidth = 200;
    second->mheight = 150;
    XRRSetMonitor(x, root, second);
    XRRFreeMonitors(second);
    Settle();
    // Both results are collected before the monitor and the work area are removed, and checked
    // only afterwards, so a failed ASSERT does not leave them on the server.
    monitors = backend->Monitors();
    int count = GetSystemMetrics(SM_CMONITORS);
    XRRDeleteMonitor(x, root, XInternAtom(x, "KORVELIN-TEST", False));
    XDeleteProperty(x, root, workArea);
    Settle();
    EXPECT_EQ(2, count);
    ASSERT_EQ(2u, monitors.size());
    EXPECT_TRUE(monitors[0].primary);
    EXPECT_TRUE(sameRect(RECT{0, 0, width, height}, monitors[0].monitor));
    EXPECT_FALSE(monitors[1].primary);
    EXPECT_TRUE(sameRect(RECT{width / 2, 0, width, height / 2}, monitors[1].monitor));
    // The announced area ends 40 above the bottom of the screen, well below this monitor's lower
    // edge (960 against 500 on a screen 1000 high), so the cut leaves the whole monitor.
    EXPECT_TRUE(sameRect(RECT{width / 2, 0, width, height / 2}, monitors[1].work));
}

TEST_F(X11DesktopTest, ClipboardTextGoesBetweenWindowsAndOtherPrograms)
{
    HWND a = MakeProbe(WS_POPUP | WS_VISIBLE, nullptr, 100, 100, 100, 100, RGB(255, 255, 255));
    HWND b = MakeProbe(WS_POPUP | WS_VISIBLE, nullptr, 300, 100, 100, 100, RGB(255, 255, 255));
    Settle();
    const Atom utf8 = XInternAtom(x, "UTF8_STRING", False);

    // Between two windows of ours.
    copy(a, "Gr\xFC\xDF" "e \x80 5");
    // The literal is split before the "e" because a hex escape takes in every hex digit after it:
    // "\xDFe" would be read as one escape.
    EXPECT_EQ("Gr\xFC\xDF" "e \x80 5", paste(b));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));

    // Another program asks: UTF-8, or Latin-1 for the old STRING form.
    Atom type = None;
    // cp1252 FC, DF and 80 become C3 BC, C3 9F and E2 82 AC in UTF-8.
    EXPECT_EQ("Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC 5", request(utf8, &type));
    EXPECT_EQ(utf8, type);
    // The umlaut and the sharp s have the same bytes in Latin-1, but the euro sign has none and
    // turns into "?".
    EXPECT_EQ("Gr\xFC\xDF" "e ? 5", request(XA_STRING, &type));
    EXPECT_EQ(XA_STRING, type);
    EXPECT_EQ("<refused>", request(XInternAtom(x, "image/png", False)));

    // A text too large for one request goes in pieces.
    std::string large;
    // The numbered lines make a lost, doubled or swapped piece show up as a difference.
    for (int i = 0; large.size() < 3'000'000; ++i) large += "line " + std::to_string(i) + " \xE4\n";
    copy(a, large);
    std::string expected;
    for (unsigned char c : large) {
        if (c == 0xE4) expected += "\xC3\xA4";
        else expected += static_cast<char>(c);
    }
    std::string got = request(utf8, &type);
    EXPECT_EQ(expected.size(), got.size());
    // Compared inside EXPECT_TRUE so that a failure does not print megabytes of text.
    EXPECT_TRUE(got == expected);

    // Another program owns the clipboard: its UTF-8 text arrives as cp1252.
    std::promise<Window> ready;
    // The owner needs a thread and a connection of its own: it has to answer requests while
    // paste() waits for them on this thread.
    std::thread owner([&ready] {
        Display* y = OpenDisplay();
        Window w = XCreateSimpleWindow(y, DefaultRootWindow(y), 0, 0, 1, 1, 0, 0, 0);
        Atom clipboard = XInternAtom(y, "CLIPBOARD", False), utf8 = XInternAtom(y, "UTF8_STRING", False);
        XSetSelectionOwner(y, clipboard, w, CurrentTime);
        XSync(y, False);
        // The window is handed over only after XSync, when the server has registered the
        // ownership.
        ready.set_value(w);
        const std::string text = "\xC3\x84rger \xE2\x80\x93 na\xC3\xAFve \xE2\x98\x83";
        for (;;) {
            XEvent e;
            XNextEvent(y, &e);
            if (e.type == ClientMessage) break;
            if (e.type != SelectionRequest) continue;
            // The reply starts out as a refusal, with property None. Only a request for UTF-8
            // stores the text and names the property, and it does so before the event goes out,
            // since the requestor reads the property on receiving it.
            XSelectionEvent reply{SelectionNotify, 0, True, y, e.xselectionrequest.requestor, e.xselectionrequest.selection,
                                  e.xselectionrequest.target, None, e.xselectionrequest.time};
            if (e.xselectionrequest.target == utf8) {
                XChangeProperty(y, reply.requestor, e.xselectionrequest.property, utf8, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
                reply.property = e.xselectionrequest.property;
            }
            XSendEvent(y, reply.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
            XFlush(y);
        }
        XCloseDisplay(y);
    });
    Window ownerWindow = ready.get_future().get();
    // C4 and EF are the two letters, 96 is the dash U+2013, and the snowman U+2603 has no cp1252
    // byte and becomes "?".
    EXPECT_EQ("\xC4rger \x96 na\xEFve ?", paste(b));
    XEvent stop{};
    stop.xclient.type = ClientMessage;
    stop.xclient.window = ownerWindow;
    stop.xclient.format = 32;
    // With an empty event mask the event goes to the client that created the window, which is the
    // thread's connection; it leaves its loop on it.
    XSendEvent(x, ownerWindow, False, NoEventMask, &stop);
    XFlush(x);
    // Once the thread has ended, its connection is closed; the server has then destroyed the
    // window and with it the ownership.
    owner.join();
    // The owner is gone: nothing to paste.
    Settle();
    std::string none;
    EXPECT_FALSE(backend->GetClipboardText(none));
}
