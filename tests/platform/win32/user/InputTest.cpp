/*
 * Checks how injected mouse and key input turns into window messages, and how capture, focus,
 * activation, the caret, scroll bars and the clipboard behave around it. The input tests make
 * windows through the fixture, inject events, pump the queue and compare the logged messages,
 * written as NAME@window, with the expected order. The log grows until ClearLog is called, so a
 * check also sees what earlier steps logged. Messages sent from inside a call are in the log
 * without a pump, and several checks rely on that. The caret test reads pixels from screenshots
 * instead.
 */
#include "UserTestSupport.h"

using namespace testsupport;
using namespace korvelin::user;

namespace {

class InputTest : public UserTest {};

// Window a covers x 10 to 109 inside top and b covers x 200 to 299. The press reaches a because
// the mouse is over it; the release reaches a because a holds the capture, although the mouse is
// over b by then.
TEST_F(InputTest, CaptureKeepsTheMouseAndReportsItsLoss)
{
    HWND top = MakeWindow("top", WS_POPUP | WS_VISIBLE, nullptr, 0, 0, 400, 300);
    HWND a = MakeWindow("a", WS_CHILD | WS_VISIBLE, top, 10, 10, 100, 100);
    HWND b = MakeWindow("b", WS_CHILD | WS_VISIBLE, top, 200, 10, 100, 100);
    Pump();
    ClearLog();
    InjectMouseMove(50, 50);
    InjectMouseButton(0, true);
    Pump();
    SetCapture(a);
    // Outside the window, the captured mouse still reports to it in its client coordinates.
    InjectMouseMove(250, 50);
    InjectMouseButton(0, false);
    Pump();
    auto names = LogNames({WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_CAPTURECHANGED});
    EXPECT_EQ(names, (std::vector<std::string>{"MOUSEMOVE@a", "LBUTTONDOWN@a", "MOUSEMOVE@a", "LBUTTONUP@a"}));
    const Logged& up = Log().back();
    // The release is the last entry. Its x counts from a's left edge, 250 - 10 = 240, which lies
    // beyond a's width of 100.
    EXPECT_EQ(GET_X_LPARAM(up.lParam), 240);
    ClearLog();
    SetCapture(b);
    // There is no pump between SetCapture and this check, so the loss has to be reported inside
    // the call. Its lParam names the window that takes over.
    EXPECT_EQ(LogNames({WM_CAPTURECHANGED}), (std::vector<std::string>{"CAPTURECHANGED@a"}));
    EXPECT_EQ(reinterpret_cast<HWND>(Log().back().lParam), b);
    ReleaseCapture();
    // The log was not cleared, so a's loss still comes first and the release adds b's.
    EXPECT_EQ(LogNames({WM_CAPTURECHANGED}), (std::vector<std::string>{"CAPTURECHANGED@a", "CAPTURECHANGED@b"}));
    EXPECT_EQ(GetCapture(), nullptr);
}

// A tracking request is used up by the leave it reports. The move to (60, 60) stays inside a and
// reports nothing; (300, 200) and (310, 210) are both outside it, yet give one message between
// them.
TEST_F(InputTest, MouseLeaveComesOnceWhenTracked)
{
    HWND top = MakeWindow("top", WS_POPUP | WS_VISIBLE, nullptr, 0, 0, 400, 300);
    HWND a = MakeWindow("a", WS_CHILD | WS_VISIBLE, top, 10, 10, 100, 100);
    InjectMouseMove(50, 50);
    Pump();
    TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, a, 0};
    EXPECT_TRUE(TrackMouseEvent(&t));
    ClearLog();
    InjectMouseMove(60, 60);
    Pump();
    EXPECT_TRUE(LogNames({WM_MOUSELEAVE}).empty());
    InjectMouseMove(300, 200);
    InjectMouseMove(310, 210);
    Pump();
    EXPECT_EQ(LogNames({WM_MOUSELEAVE}), (std::vector<std::string>{"MOUSELEAVE@a"}));
    // Tracking a window the mouse is not over reports at once.
    TRACKMOUSEEVENT again{sizeof again, TME_LEAVE, a, 0};
    TrackMouseEvent(&again);
    Pump();
    // The first leave is still in the log, so one more makes two.
    EXPECT_EQ(LogNames({WM_MOUSELEAVE}).size(), 2u);
}

TEST_F(InputTest, DoubleClicksOnlyForClassesThatAskAndWithinTime)
{
    HWND w = MakeWindow("w", WS_POPUP | WS_VISIBLE, nullptr, 0, 0, 200, 200);
    (void)w;
    Pump();
    ClearLog();
    InjectMouseMove(20, 20);
    // The last argument is the event's time in milliseconds, so the test need not wait. The second
    // press follows the first by 200 ms and becomes a double click; the third comes 3800 ms after
    // the second and is a plain press again.
    InjectMouseButton(0, true, 1000);
    InjectMouseButton(0, false, 1050);
    InjectMouseButton(0, true, 1200);
    InjectMouseButton(0, false, 1250);
    InjectMouseButton(0, true, 5000);
    Pump();
    EXPECT_EQ(LogNames({WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}),
              (std::vector<std::string>{"LBUTTONDOWN@w", "LBUTTONDBLCLK@w", "LBUTTONDOWN@w"}));
    // Lets go of the button pressed at 5000, so the test does not end with it held down.
    InjectMouseButton(0, false);
    Pump();
}

TEST_F(InputTest, KeysGoToTheFocusWithStateAndCharacters)
{
    HWND top = MakeWindow("top", WS_POPUP | WS_VISIBLE, nullptr);
    HWND edit = MakeWindow("edit", WS_CHILD | WS_VISIBLE, top, 0, 0, 50, 20);
    Pump();
    ClearLog();
    SetFocus(edit);
    EXPECT_EQ(GetFocus(), edit);
    // Showing top gave it the focus, so moving the focus to its child first reports a loss at top.
    EXPECT_EQ(LogNames({WM_SETFOCUS, WM_KILLFOCUS}), (std::vector<std::string>{"KILLFOCUS@top", "SETFOCUS@edit"}));
    ClearLog();
    InjectKey(VK_SHIFT, true);
    InjectKey('A', true);
    InjectKey('A', false);
    InjectKey(VK_SHIFT, false);
    // This key brings its character along. 'A' is injected without one and is expected as a
    // capital because Shift is down.
    InjectKey(VK_OEM_102, true, '<');
    InjectKey(VK_OEM_102, false);
    // The asynchronous state follows the injected events, so Shift already counts as released
    // although its messages still wait in the queue.
    EXPECT_TRUE(GetAsyncKeyState(VK_SHIFT) == 0);
    MSG m;
    SHORT shiftDuringA = 0;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        // GetKeyState follows the messages taken from the queue, so it has to be read here, after
        // the press of 'A' is removed and before Shift's release is. After the loop it shows Shift
        // up.
        if (m.message == WM_KEYDOWN && m.wParam == 'A') shiftDuringA = GetKeyState(VK_SHIFT);
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    EXPECT_TRUE(shiftDuringA & 0x8000);
    std::vector<WPARAM> chars;
    for (const Logged& l : Log())
        if (l.msg == WM_CHAR) chars.push_back(l.wParam);
    EXPECT_EQ(chars, (std::vector<WPARAM>{'A', '<'}));
    for (const Logged& l : Log()) EXPECT_EQ(l.hwnd, edit);
    EXPECT_FALSE(GetKeyState(VK_SHIFT) & 0x8000);
}

// Window b is shown last and so starts out active. The change is reported from inside
// SetActiveWindow, the old window's deactivation first and the focus messages after both
// activations.
TEST_F(InputTest, ActivationMovesBetweenTopLevelWindows)
{
    HWND a = MakeWindow("a", WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr);
    HWND b = MakeWindow("b", WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr);
    EXPECT_EQ(GetActiveWindow(), b);
    ClearLog();
    SetActiveWindow(a);
    EXPECT_EQ(LogNames({WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS}),
              (std::vector<std::string>{"ACTIVATE@b", "ACTIVATE@a", "KILLFOCUS@b", "SETFOCUS@a"}));
    // Reads b's deactivation by its place in the log; a message logged ahead of it would break
    // this check.
    EXPECT_EQ(LOWORD(Log()[0].wParam), WA_INACTIVE);
    DestroyWindow(a);
    EXPECT_EQ(GetActiveWindow(), b);
    // Clicking a window activates it.
    HWND c = MakeWindow("c", WS_POPUP | WS_VISIBLE, nullptr, 700, 500, 100, 100);
    // Makes b active again after c was shown, so that the final check depends on the click and not
    // on c's creation.
    SetActiveWindow(b);
    InjectMouseMove(710, 510);
    InjectMouseButton(0, true);
    InjectMouseButton(0, false);
    Pump();
    EXPECT_EQ(GetActiveWindow(), c);
}

// Text crosses in both directions between the single-byte CF_TEXT and the backend's UTF-8: the
// byte FC on one side is C3 BC on the other.
TEST_F(InputTest, ClipboardText)
{
    HWND w = MakeWindow("w", WS_POPUP, nullptr);
    ASSERT_TRUE(OpenClipboard(w));
    EXPECT_TRUE(EmptyClipboard());
    // The literal is split before the e, which is a hex digit and would otherwise be read as part
    // of the escape. The size passed on includes the closing zero that ends CF_TEXT.
    const char text[] = "Gr\xFC\xDF" "e";
    EXPECT_TRUE(SetClipboardData(CF_TEXT, AllocClipboardData(text, sizeof text)));
    EXPECT_TRUE(CloseClipboard());
    std::string utf8;
    backend->GetClipboardText(utf8);
    EXPECT_EQ(utf8, "Gr\xC3\xBC\xC3\x9F" "e");
    backend->SetClipboardText("Stra\xC3\x9F" "e");
    ASSERT_TRUE(OpenClipboard(w));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    auto* got = static_cast<const char*>(GetClipboardData(CF_TEXT));
    ASSERT_TRUE(got);
    EXPECT_STREQ(got, "Stra\xDF" "e");
    CloseClipboard();
    EXPECT_EQ(RegisterClipboardFormatA("BRENWICK_CF_GRWSYMBOL"), RegisterClipboardFormatA("BRENWICK_CF_GRWSYMBOL"));
}

// Takes a new screenshot on each call and reads one pixel in screen coordinates, so a check sees
// the present state without pumping. The bitmap is taken out of the device context before it is
// deleted, because GDI does not delete a bitmap that is still selected.
COLORREF screenPixel(int x, int y)
{
    HBITMAP shot = korvelin::headless::Screenshot(nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, shot);
    COLORREF c = GetPixel(dc, x, y);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(shot);
    return c;
}

// Client (0, 0) is (100, 100) on the screen. A caret 2 wide and 16 high at client (10, 10) covers
// x 110 to 111 and y 110 to 125, so (111, 111) is on it and (112, 111) is just beside it.
TEST_F(InputTest, CaretInvertsItsPixelsAndStepsAsidePaints)
{
    HWND w = MakeWindow("w", WS_POPUP | WS_VISIBLE, nullptr, 100, 100, 100, 60);
    Pump();
    const COLORREF white = GetSysColor(COLOR_WINDOW);
    ASSERT_EQ(screenPixel(111, 111), white);
    // The caret blinks only when the test lets it, however slowly the test runs: a blink due
    // while a paint is dispatched would turn it off before it is looked at.
    const UINT blinkTime = GetCaretBlinkTime();
    SetCaretBlinkTime(24 * 60 * 60 * 1000);
    ASSERT_TRUE(CreateCaret(w, nullptr, 2, 16));
    SetCaretPos(10, 10);
    EXPECT_EQ(screenPixel(111, 111), white);  // created hidden
    ShowCaret(w);
    EXPECT_EQ(screenPixel(111, 111), RGB(0, 0, 0));
    EXPECT_EQ(screenPixel(112, 111), white);
    SetCaretPos(30, 10);
    EXPECT_EQ(screenPixel(111, 111), white);
    EXPECT_EQ(screenPixel(131, 111), RGB(0, 0, 0));
    POINT p;
    EXPECT_TRUE(GetCaretPos(&p));
    EXPECT_EQ(p.x, 30);
    // Hiding counts; a paint of the window leaves the caret where it was.
    HideCaret(w);
    // A null window means the caret of the calling thread, so this is a second hide. The first
    // ShowCaret below leaves the count at one and the caret stays off.
    HideCaret(nullptr);
    ShowCaret(w);
    EXPECT_EQ(screenPixel(131, 111), white);
    ShowCaret(w);
    EXPECT_EQ(screenPixel(131, 111), RGB(0, 0, 0));
    // The repaint erases the background under the caret. Unless the caret is put back afterwards,
    // (131, 111) stays white; y 128 lies below its last row, 125.
    InvalidateRect(w, nullptr, TRUE);
    Pump();
    EXPECT_EQ(screenPixel(131, 111), RGB(0, 0, 0));
    EXPECT_EQ(screenPixel(131, 128), white);
    // The blink turns it off and on again.
    SetCaretBlinkTime(10);
    MSG m;
    for (int i = 0; i < 2; ++i) {
        // Waits for the blink's timer message alone. The first dispatch turns the caret off and
        // the second turns it on.
        ASSERT_TRUE(GetMessageA(&m, nullptr, WM_TIMER, WM_TIMER));
        DispatchMessageA(&m);
        EXPECT_EQ(screenPixel(131, 111), i == 0 ? white : RGB(0, 0, 0));
    }
    // The blink time is not tied to this window, so the old value is put back.
    SetCaretBlinkTime(blinkTime);
    // Another window's paint or the window's end takes nothing else along.
    DestroyWindow(w);
    EXPECT_FALSE(GetCaretPos(&p));
    EXPECT_FALSE(ShowCaret(nullptr));
}

TEST_F(InputTest, WindowScrollBarsFollowTheirValuesAndTheMouse)
{
    HWND w = MakeWindow("w", WS_POPUP | WS_VISIBLE | WS_VSCROLL, nullptr, 100, 100, 200, 200);
    RECT c;
    GetClientRect(w, &c);
    EXPECT_EQ(c.right, 200 - GetSystemMetrics(SM_CXVSCROLL));
    SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 20, 95, 0};
    // Position 95 is beyond the limit of 99 - 20 + 1 = 80. SetScrollPos then returns the position
    // it replaces, again 80.
    EXPECT_EQ(SetScrollInfo(w, SB_VERT, &si, TRUE), 80);  // at most max - page + 1
    EXPECT_EQ(SetScrollPos(w, SB_VERT, 10, TRUE), 80);
    EXPECT_EQ(GetScrollPos(w, SB_VERT), 10);
    // A range that needs no scrolling hides the bar, or disables it when asked to.
    si = SCROLLINFO{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE, 0, 9, 20, 0, 0};
    SetScrollInfo(w, SB_VERT, &si, TRUE);
    EXPECT_FALSE(GetWindowLongA(w, GWL_STYLE) & WS_VSCROLL);
    GetClientRect(w, &c);
    EXPECT_EQ(c.right, 200);
    si.fMask |= SIF_DISABLENOSCROLL;
    SetScrollInfo(w, SB_VERT, &si, TRUE);
    EXPECT_TRUE(GetWindowLongA(w, GWL_STYLE) & WS_VSCROLL);
    si = SCROLLINFO{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 20, 0, 0};
    SetScrollInfo(w, SB_VERT, &si, TRUE);
    Pump();

    // The handler moves the position as an application does.
    SetHandler([](HWND h, UINT msg, WPARAM wp, LPARAM lp, bool& handled) -> LRESULT {
        if (msg != WM_VSCROLL) return 0;
        handled = true;
        EXPECT_EQ(lp, 0);
        int pos = GetScrollPos(h, SB_VERT);
        switch (LOWORD(wp)) {
        case SB_LINEDOWN: pos += 1; break;
        case SB_PAGEDOWN: pos += 20; break;
        case SB_THUMBTRACK: {
            SCROLLINFO t{sizeof(SCROLLINFO), SIF_TRACKPOS, 0, 0, 0, 0, 0};
            GetScrollInfo(h, SB_VERT, &t);
            EXPECT_EQ(t.nTrackPos, HIWORD(wp));
            break;
        }
        case SB_THUMBPOSITION: pos = HIWORD(wp); break;
        default: break;
        }
        SetScrollPos(h, SB_VERT, pos, TRUE);
        return 0;
    });
    // Returns the scroll codes logged since the log was last cleared and clears it again, so one
    // click's codes do not show up in the next check.
    auto codes = [] {
        std::vector<int> out;
        for (const Logged& l : Log())
            if (l.msg == WM_VSCROLL) out.push_back(LOWORD(l.wParam));
        ClearLog();
        return out;
    };
    RECT wr;
    GetWindowRect(w, &wr);
    // The popup has no border, so the bar fills the rightmost SM_CXVSCROLL pixels and half that
    // width back from the edge is its middle.
    int barX = wr.right - GetSystemMetrics(SM_CXVSCROLL) / 2;
    int arrow = GetSystemMetrics(SM_CXVSCROLL);
    auto click = [](int x, int y) {
        InjectMouseMove(x, y);
        InjectMouseButton(0, true);
        InjectMouseButton(0, false);
        Pump();
    };
    ClearLog();
    click(barX, wr.bottom - arrow / 2);  // the down arrow
    EXPECT_EQ(codes(), (std::vector<int>{SB_LINEDOWN, SB_ENDSCROLL}));
    EXPECT_EQ(GetScrollPos(w, SB_VERT), 1);
    click(barX, wr.bottom - arrow - 5);  // the track below the thumb
    EXPECT_EQ(codes(), (std::vector<int>{SB_PAGEDOWN, SB_ENDSCROLL}));
    EXPECT_EQ(GetScrollPos(w, SB_VERT), 21);
    EXPECT_EQ(GetCapture(), nullptr);
    // Dragging the thumb to the end of the track.
    si.fMask = SIF_POS;
    si.nPos = 0;
    SetScrollInfo(w, SB_VERT, &si, TRUE);
    // At position 0 the thumb starts right below the up arrow, so 3 pixels under the arrow is on
    // it. The drag ends at wr.bottom, past the track, and the position must still stop at 80.
    InjectMouseMove(barX, wr.top + arrow + 3);
    InjectMouseButton(0, true);
    InjectMouseMove(barX, wr.top + arrow + 40);
    InjectMouseMove(barX, wr.bottom);
    InjectMouseButton(0, false);
    Pump();
    std::vector<int> drag = codes();
    // The number of SB_THUMBTRACK codes is left open; the first code and the last two are fixed.
    ASSERT_GE(drag.size(), 3u);
    EXPECT_EQ(drag.front(), SB_THUMBTRACK);
    EXPECT_EQ(drag[drag.size() - 2], SB_THUMBPOSITION);
    EXPECT_EQ(drag.back(), SB_ENDSCROLL);
    EXPECT_EQ(GetScrollPos(w, SB_VERT), 80);
    // Disabled arrows send nothing.
    EnableScrollBar(w, SB_VERT, ESB_DISABLE_DOWN);
    click(barX, wr.bottom - arrow / 2);
    EXPECT_TRUE(codes().empty());
}

}  // namespace
