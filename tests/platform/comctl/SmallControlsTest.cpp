/*
 * Drives up-down, tab, progress, trackbar and tooltip controls with window messages and simulated
 * input, then checks what they return, show and report to their parent. A test plays the parent by
 * putting a lambda into `answer`, whose result becomes the reply to a notification. It then reads
 * back what was recorded through codes(), notes() and messages(). Both the lambda and the record
 * outlast a single step, so tests replace or reset `answer` and call clearNotes() before a step
 * whose exact messages they check. Steps inside a test build on the position, style and focus left
 * by the steps before them.
 */
#include "ComctlTestSupport.h"

#include <cstdlib>
#include <cstring>

using namespace comctltest;

namespace {

// Returns at most 63 characters. The zeroed buffer makes the result an empty string when there is
// no text to read.
std::string windowText(HWND hwnd)
{
    char buffer[64] = {};
    GetWindowTextA(hwnd, buffer, sizeof buffer);
    return buffer;
}

// Keeps the minus sign with the digits and drops any grouping character, so "1,234" and "1.234"
// both give "1234".
std::string digitsOf(const std::string& s)
{
    std::string d;
    for (char c : s)
        if ((c >= '0' && c <= '9') || c == '-') d += c;
    return d;
}

POINT centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

void insertTab(HWND tab, int index, const char* text, LPARAM param)
{
    TCITEMA item{};
    // The control reads only the fields named in the mask. The cast is needed because the same
    // structure also serves for reading text back, so its pointer is not const.
    item.mask = TCIF_TEXT | TCIF_PARAM;
    item.pszText = const_cast<LPSTR>(text);
    item.lParam = param;
    SendMessageA(tab, TCM_INSERTITEMA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

RECT tabRect(HWND tab, int index)
{
    // Starts as an empty rectangle, which is what the caller gets if the control fills in nothing.
    RECT r{};
    SendMessageA(tab, TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
    return r;
}

}  // namespace

class SmallControlsTest : public ComctlTest {
protected:
    // A window that keeps a text: the buddy of an up-down control.
    HWND textWindow(int x, int y, int w, int h)
    {
        WNDCLASSA existing{};
        // A window class stays registered for the process, so a second buddy in the same run must
        // find the existing one instead of registering it again.
        if (!GetClassInfoA(nullptr, "ComctlTestText", &existing)) {
            WNDCLASSA wc{};
            // DefWindowProcA itself stores and returns the window text, which is all a buddy needs
            // for SetWindowTextA and windowText() to work.
            wc.lpfnWndProc = DefWindowProcA;
            wc.lpszClassName = "ComctlTestText";
            RegisterClassA(&wc);
        }
        return CreateWindowExA(0, "ComctlTestText", "", WS_CHILD | WS_VISIBLE, x, y, w, h, parent, nullptr, nullptr, nullptr);
    }
};

TEST_F(SmallControlsTest, EveryClassIsRegistered)
{
    for (const char* name : {WC_LISTVIEWA, WC_TREEVIEWA, WC_TABCONTROLA, WC_HEADERA, TOOLTIPS_CLASSA, UPDOWN_CLASSA,
                             PROGRESS_CLASSA, TRACKBAR_CLASSA}) {
        WNDCLASSA cls{};
        EXPECT_TRUE(GetClassInfoA(nullptr, name, &cls)) << name;
    }
    // The size is four bytes too large while the class flags are valid, so a FALSE can only come
    // from the size check.
    INITCOMMONCONTROLSEX wrongSize{sizeof(INITCOMMONCONTROLSEX) + 4, ICC_WIN95_CLASSES};
    EXPECT_FALSE(InitCommonControlsEx(&wrongSize));
    EXPECT_FALSE(InitCommonControlsEx(nullptr));
}

TEST_F(SmallControlsTest, UpDownStepsItsBuddyAndAsksFirst)
{
    HWND buddy = textWindow(20, 20, 80, 22);
    // The last three arguments are upper limit 10, lower limit 0 and position 5. UDS_ALIGNRIGHT
    // overrides the given place and the height of 10, but the width of 16 stays.
    HWND ud = CreateUpDownControl(WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS,
                                  0, 0, 16, 10, parent, 200, nullptr, buddy, 10, 0, 5);
    ASSERT_NE(ud, nullptr);
    EXPECT_EQ(windowText(buddy), "5");
    // Placed at the buddy's right edge, as tall as the buddy, which gave up the room.
    RECT b, u;
    GetWindowRect(buddy, &b);
    GetWindowRect(ud, &u);
    EXPECT_EQ(b.right, u.left);
    EXPECT_EQ(u.right - u.left, 16);
    EXPECT_EQ(u.bottom - u.top, 22);
    // The buddy was 80 wide and gave 16 to the arrows: 80 - 16 = 64.
    EXPECT_EQ(b.right - b.left, 64);

    RECT client;
    GetClientRect(ud, &client);
    // One point in the middle of each arrow: with a client height of 22 they lie at y 5 and y 16.
    POINT up{client.right / 2, client.bottom / 4}, down{client.right / 2, client.bottom * 3 / 4};
    int deltas = 0;
    answer = [&](NMHDR* hdr) -> LRESULT {
        if (hdr->code != UDN_DELTAPOS) return 0;
        auto* nm = reinterpret_cast<NMUPDOWN*>(hdr);
        // The question comes before the change, so the position is still 5 and the delta is the
        // step proposed. Answering 0 lets it become 6.
        EXPECT_EQ(nm->iPos, 5);
        EXPECT_EQ(nm->iDelta, 1);
        ++deltas;
        return 0;
    };
    click(ud, up);
    EXPECT_EQ(deltas, 1);
    EXPECT_EQ(windowText(buddy), "6");
    // One click gives two scroll messages: the new position, then the end of scrolling when the
    // button is released.
    std::vector<Note> scrolls = messages(WM_VSCROLL);
    ASSERT_EQ(scrolls.size(), 2u);
    EXPECT_EQ(scrolls[0].code, SB_THUMBPOSITION);
    EXPECT_EQ(scrolls[0].position, 6);
    EXPECT_EQ(scrolls[0].from, ud);
    EXPECT_EQ(scrolls[1].code, SB_ENDSCROLL);

    // A parent that answers UDN_DELTAPOS with non-zero keeps the position.
    answer = [](NMHDR* hdr) -> LRESULT { return hdr->code == UDN_DELTAPOS ? 1 : 0; };
    // Without the refusal this click would take 6 down to 5. Both the buddy's text and the
    // control's own answer have to stay at 6.
    click(ud, down);
    EXPECT_EQ(windowText(buddy), "6");
    EXPECT_EQ(LOWORD(SendMessageA(ud, UDM_GETPOS, 0, 0)), 6);

    // The buddy's own text counts; text that is no number is an error.
    answer = nullptr;
    SetWindowTextA(buddy, "9");
    // The high word of the answer is the error flag, so comparing with MAKELRESULT(9, 0) checks
    // the value and the success together.
    EXPECT_EQ(SendMessageA(ud, UDM_GETPOS, 0, 0), MAKELRESULT(9, 0));
    // The focus goes to the buddy and not to the up-down control: UDS_ARROWKEYS makes the control
    // act on arrow keys pressed in its buddy.
    SetFocus(buddy);
    key(VK_UP);
    key(VK_UP);  // stops at the upper end
    EXPECT_EQ(windowText(buddy), "10");
    SetWindowTextA(buddy, "ten");
    EXPECT_NE(HIWORD(SendMessageA(ud, UDM_GETPOS, 0, 0)), 0);
    // Starts as FALSE so that a TRUE afterwards must have been written by the control.
    BOOL error = FALSE;
    SendMessageA(ud, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&error));
    EXPECT_TRUE(error);

    // Styles changed after the buddy was set count: without UDS_SETBUDDYINT the buddy's text
    // stays the owner's, and the arrow keys follow UDS_ARROWKEYS.
    SetWindowTextA(buddy, "3");
    // With both styles gone, the text "3" is no longer read and the down key does nothing, so the
    // control reports its stored position, 10.
    SetWindowLongA(ud, GWL_STYLE, (GetWindowLongA(ud, GWL_STYLE) & ~(UDS_SETBUDDYINT | UDS_ARROWKEYS)));
    SetFocus(buddy);
    key(VK_DOWN);
    EXPECT_EQ(SendMessageA(ud, UDM_GETPOS32, 0, 0), 10);
    SetWindowLongA(ud, GWL_STYLE, GetWindowLongA(ud, GWL_STYLE) | UDS_ARROWKEYS);
    key(VK_DOWN);
    // The step starts from the stored 10, not from the text: 10 - 1 = 9, while the buddy still
    // shows "3".
    EXPECT_EQ(SendMessageA(ud, UDM_GETPOS32, 0, 0), 9);
    EXPECT_EQ(windowText(buddy), "3");

    // Thousands are grouped unless the style says otherwise.
    HWND wide = textWindow(20, 60, 80, 22);
    HWND grouped = CreateUpDownControl(WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT, 0, 0, 16, 22, parent, 201, nullptr, wide,
                                       5000, 0, 1234);
    // The separator depends on the locale the tests were started in, so this checks only that
    // something was added to the four digits.
    EXPECT_GT(windowText(wide).size(), 4u);
    EXPECT_EQ(digitsOf(windowText(wide)), "1234");
    int lower = 0, upper = 0;
    // Lower comes first here and upper second, the reverse of the order in CreateUpDownControl.
    SendMessageA(grouped, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lower), reinterpret_cast<LPARAM>(&upper));
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 5000);

    // Grouped with the user's separator, and read back without it.
    const char* saved = std::getenv("LC_ALL");
    // Copied because setenv may invalidate the pointer returned by getenv. After this, `saved` is
    // only tested for null, which tells an unset variable from an empty one.
    const std::string savedValue = saved ? saved : "";
    // Pairs a locale with the text expected for 1234. The last text is written as two literals
    // because a hex escape takes in all hex digits that follow, so 234 would become part of \xA0,
    // the no-break space.
    struct Case {
        const char* locale;
        const char* text;
    } cases[] = {{"en_US.UTF-8", "1,234"}, {"de_DE.UTF-8", "1.234"}, {"de_CH.UTF-8", "1'234"}, {"fr_FR.UTF-8", "1\xA0" "234"}};
    for (const Case& c : cases) {
        ::setenv("LC_ALL", c.locale, 1);
        // Setting the position makes the control write the text again, now with the separator of
        // the locale just chosen.
        SendMessageA(grouped, UDM_SETPOS32, 0, 1234);
        EXPECT_EQ(windowText(wide), c.text) << c.locale;
        // The stored position is moved to 0 first, so a 1234 read back below can only have come
        // from parsing the buddy's text.
        SendMessageA(grouped, UDM_SETPOS32, 0, 0);
        SetWindowTextA(wide, c.text);
        // Starts as TRUE so that the control has to clear it on success.
        BOOL failed = TRUE;
        EXPECT_EQ(SendMessageA(grouped, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&failed)), 1234) << c.locale;
        EXPECT_FALSE(failed) << c.locale;
    }
    // The environment belongs to the whole process, so the old value goes back, or the variable is
    // removed if it was not set, before other tests run.
    if (saved) ::setenv("LC_ALL", savedValue.c_str(), 1);
    else ::unsetenv("LC_ALL");
}

TEST_F(SmallControlsTest, UpDownRangesRunEitherWay)
{
    HWND ud = create(UPDOWN_CLASSA, 0, 20, 20, 16, 24);
    // The default range runs from 100 down to 0: the up arrow lowers the position.
    EXPECT_EQ(SendMessageA(ud, UDM_GETRANGE, 0, 0), MAKELRESULT(0, 100));
    SendMessageA(ud, UDM_SETPOS32, 0, 50);
    // In a control 24 high, y 4 falls on the upper arrow. It moves toward the upper limit, which
    // is 0 here, so 50 becomes 49.
    click(ud, POINT{8, 4});
    EXPECT_EQ(SendMessageA(ud, UDM_GETPOS32, 0, 0), 49);
    // The lower limit travels in wParam and the upper in lParam. The position 49 lies outside -5
    // to 5 and is pulled to the nearer end.
    SendMessageA(ud, UDM_SETRANGE32, static_cast<WPARAM>(-5), 5);
    EXPECT_EQ(SendMessageA(ud, UDM_GETPOS32, 0, 0), 5);  // clamped into the new range
    SetWindowLongA(ud, GWL_STYLE, GetWindowLongA(ud, GWL_STYLE) | UDS_WRAP);
    click(ud, POINT{8, 4});
    EXPECT_EQ(SendMessageA(ud, UDM_GETPOS32, 0, 0), -5);  // wrapped past the top
}

TEST_F(SmallControlsTest, TabSelectionFollowsClicksAndCanBeRefused)
{
    HWND tab = create(WC_TABCONTROLA, TCS_HOTTRACK, 10, 10, 400, 200);
    // No tab is selected explicitly: the first one inserted becomes the selection, hence index 0
    // below.
    insertTab(tab, 0, "General", 10);
    insertTab(tab, 1, "Display", 11);
    insertTab(tab, 2, "Files", 12);
    EXPECT_EQ(SendMessageA(tab, TCM_GETITEMCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageA(tab, TCM_GETCURSEL, 0, 0), 0);

    clearNotes();
    click(tab, centre(tabRect(tab, 2)));
    // The order matters: the parent is asked first, then told of the change, and the click itself
    // is reported last.
    EXPECT_EQ(codes(), (std::vector<UINT>{TCN_SELCHANGING, TCN_SELCHANGE, NM_CLICK}));
    EXPECT_EQ(SendMessageA(tab, TCM_GETCURSEL, 0, 0), 2);
    TCITEMA item{};
    item.mask = TCIF_PARAM;
    SendMessageA(tab, TCM_GETITEMA, 2, reinterpret_cast<LPARAM>(&item));
    EXPECT_EQ(item.lParam, 12);

    // TRUE in answer to TCN_SELCHANGING forbids the change, so the click on tab 1 leaves tab 2
    // selected.
    answer = [](NMHDR* hdr) -> LRESULT { return hdr->code == TCN_SELCHANGING ? TRUE : 0; };
    click(tab, centre(tabRect(tab, 1)));
    EXPECT_EQ(SendMessageA(tab, TCM_GETCURSEL, 0, 0), 2);

    // TCM_SETCURSEL changes the selection without notifications; keys move it with them.
    answer = nullptr;
    clearNotes();
    // The return value is the index selected before, here 2.
    EXPECT_EQ(SendMessageA(tab, TCM_SETCURSEL, 0, 0), 2);
    EXPECT_TRUE(codes().empty());
    SetFocus(tab);
    // Moves from tab 0, just set, to tab 1. The focus must be on the tab control for the key to
    // reach it.
    key(VK_RIGHT);
    EXPECT_EQ(SendMessageA(tab, TCM_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(codes({TCN_SELCHANGE}).size(), 1u);

    // The display area lies below the tabs, and the adjustment goes both ways.
    RECT r{0, 0, 400, 200};
    // FALSE turns the window rectangle into the display area, and TRUE below turns it back. The
    // same variable goes through both, so the original numbers must return exactly.
    SendMessageA(tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&r));
    EXPECT_GE(r.top, tabRect(tab, 0).bottom);
    SendMessageA(tab, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 400);
    EXPECT_EQ(r.bottom, 200);
}

TEST_F(SmallControlsTest, MultiLineTabsKeepTheSelectedRowNextToTheDisplay)
{
    // The width of 160 is meant to be too narrow for the six labels in one row. The assertion on
    // the row count stops the test if it is not, since the rest would then prove nothing.
    HWND tab = create(WC_TABCONTROLA, TCS_MULTILINE | TCS_HOTTRACK, 10, 10, 160, 200);
    const char* names[] = {"Material", "Lights", "Camera", "Geometry", "Textures", "Output"};
    for (int i = 0; i < 6; ++i) insertTab(tab, i, names[i], i);
    int rows = static_cast<int>(SendMessageA(tab, TCM_GETROWCOUNT, 0, 0));
    ASSERT_GT(rows, 1);
    // Asks for the rectangles afresh on each call, because selecting a tab can move whole rows.
    auto lowestBottom = [&]() {
        LONG b = 0;
        for (int i = 0; i < 6; ++i) b = std::max(b, tabRect(tab, i).bottom);
        return b;
    };
    for (int selected : {0, 5}) {
        SendMessageA(tab, TCM_SETCURSEL, static_cast<WPARAM>(selected), 0);
        EXPECT_EQ(tabRect(tab, selected).bottom, lowestBottom()) << "tab " << selected;
    }
    RECT r{0, 0, 160, 200};
    SendMessageA(tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&r));
    EXPECT_GE(r.top, lowestBottom());
}

TEST_F(SmallControlsTest, ProgressBarKeepsItsPositionInRange)
{
    HWND bar = create(PROGRESS_CLASSA, 0, 10, 10, 200, 20);
    // Setting the range returns the previous one, so this also checks the default of 0 to 100.
    // PBM_SETPOS likewise returns the position it replaces.
    EXPECT_EQ(SendMessageA(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 1000)), MAKELRESULT(0, 100));
    EXPECT_EQ(SendMessageA(bar, PBM_SETPOS, 250, 0), 0);
    EXPECT_EQ(SendMessageA(bar, PBM_SETPOS, 5000, 0), 250);
    EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 1000);
    PBRANGE range{};
    // TRUE asks for the low limit as the return value, while the structure receives both limits.
    EXPECT_EQ(SendMessageA(bar, PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range)), 0);
    EXPECT_EQ(range.iHigh, 1000);
    SendMessageA(bar, PBM_SETSTEP, 300, 0);
    SendMessageA(bar, PBM_SETPOS, 900, 0);
    // 900 + 300 = 1200 is 200 beyond the end at 1000, and the bar carries on from the start with
    // that remainder.
    SendMessageA(bar, PBM_STEPIT, 0, 0);
    EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 200);  // past the end it starts over
    // The negative delta travels as an unsigned WPARAM and must be read as signed: 200 - 500 =
    // -300, which is held at 0.
    SendMessageA(bar, PBM_DELTAPOS, static_cast<WPARAM>(-500), 0);
    EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 0);

    // Half way the bar is filled half way.
    SendMessageA(bar, PBM_SETBARCOLOR, 0, RGB(0, 0, 200));
    // 500 of 1000 fills about 100 of the 200 pixels, so x 50 lies well inside the filled part and
    // x 150 well outside it.
    SendMessageA(bar, PBM_SETPOS, 500, 0);
    int w = 0, h = 0;
    std::vector<uint32_t> px = screenshot(bar, w, h);
    EXPECT_EQ(at(px, w, 50, 10), RGB(0, 0, 200));
    EXPECT_NE(at(px, w, 150, 10), RGB(0, 0, 200));
}

TEST_F(SmallControlsTest, TrackbarReportsKeyboardAndMouseMoves)
{
    HWND tb = create(TRACKBAR_CLASSA, TBS_AUTOTICKS, 10, 10, 220, 40);
    SendMessageA(tb, TBM_SETRANGE, TRUE, MAKELPARAM(0, 10));
    // 25 is beyond the range and is held at 10.
    SendMessageA(tb, TBM_SETPOS, TRUE, 25);
    EXPECT_EQ(SendMessageA(tb, TBM_GETPOS, 0, 0), 10);
    SendMessageA(tb, TBM_SETPOS, TRUE, 3);
    SendMessageA(tb, TBM_SETPAGESIZE, 0, 4);

    SetFocus(tb);
    clearNotes();
    key(VK_RIGHT);
    key(VK_END);
    std::vector<Note> scrolls = messages(WM_HSCROLL);
    // Each key gives two messages, its action and TB_ENDTRACK. The position goes from 3 to 4 with
    // the right arrow and to 10 with End.
    ASSERT_EQ(scrolls.size(), 4u);
    EXPECT_EQ(scrolls[0].code, TB_LINEDOWN);
    EXPECT_EQ(scrolls[1].code, TB_ENDTRACK);
    EXPECT_EQ(scrolls[2].code, TB_BOTTOM);
    EXPECT_EQ(SendMessageA(tb, TBM_GETPOS, 0, 0), 10);

    // A click in the channel before the thumb pages toward it.
    RECT channel{}, thumb{};
    SendMessageA(tb, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
    SendMessageA(tb, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    clearNotes();
    // Two pixels into the channel is left of the thumb, which stands at 10. One page of 4 back
    // gives 6.
    click(tb, POINT{channel.left + 2, centre(channel).y});
    scrolls = messages(WM_HSCROLL);
    ASSERT_FALSE(scrolls.empty());
    EXPECT_EQ(scrolls[0].code, TB_PAGEUP);
    EXPECT_EQ(SendMessageA(tb, TBM_GETPOS, 0, 0), 6);
    EXPECT_EQ(scrolls.back().code, TB_ENDTRACK);

    // Dragging the thumb tracks it, then ends with its position.
    SendMessageA(tb, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    clearNotes();
    press(tb, centre(thumb));
    moveTo(tb, POINT{channel.right, centre(thumb).y});
    release();
    scrolls = messages(WM_HSCROLL);
    // The number of TB_THUMBTRACK messages during a drag is left open, so the closing two are
    // found by counting from the back.
    ASSERT_GE(scrolls.size(), 3u);
    EXPECT_EQ(scrolls[0].code, TB_THUMBTRACK);
    EXPECT_EQ(scrolls[0].position, 10);
    EXPECT_EQ(scrolls[scrolls.size() - 2].code, TB_THUMBPOSITION);
    EXPECT_EQ(scrolls.back().code, TB_ENDTRACK);
}

TEST_F(SmallControlsTest, TooltipAsksTheOwnerForTheTextOfTheToolUnderTheMouse)
{
    // TTS_ALWAYSTIP shows the tip even while its owner window is inactive, so the test does not
    // depend on activation.
    HWND tip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, parent, nullptr, nullptr, nullptr);
    ASSERT_NE(tip, nullptr);
    HWND control = create(PROGRESS_CLASSA, 0, 50, 50, 100, 30, 300);

    TOOLINFOA ti{};
    ti.cbSize = TTTOOLINFOA_V1_SIZE - 1;
    // TTF_IDISHWND says that uId holds a window handle, and TTF_SUBCLASS lets the tooltip watch
    // that window's mouse messages itself.
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = parent;
    ti.uId = reinterpret_cast<UINT_PTR>(control);
    // Instead of a text this stores a request to ask the owner with TTN_NEEDTEXTA whenever the tip
    // is about to show.
    ti.lpszText = LPSTR_TEXTCALLBACKA;
    EXPECT_FALSE(SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)));  // record too small
    ti.cbSize = sizeof ti;
    ASSERT_TRUE(SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)));
    EXPECT_EQ(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0), 1);

    UINT_PTR askedFor = 0;
    answer = [&](NMHDR* hdr) -> LRESULT {
        if (hdr->code != TTN_NEEDTEXTA) return 0;
        auto* info = reinterpret_cast<NMTTDISPINFOA*>(hdr);
        askedFor = hdr->idFrom;
        EXPECT_TRUE(info->uFlags & TTF_IDISHWND);
        std::strcpy(info->szText, "Shadow progress");
        return 0;
    };
    moveTo(control, POINT{20, 10});  // the subclassed tool relays the move
    // Shows the tip for the tool under the mouse at once, so the test need not wait for the
    // initial delay.
    SendMessageA(tip, TTM_POPUP, 0, 0);
    EXPECT_EQ(askedFor, reinterpret_cast<UINT_PTR>(control));
    EXPECT_TRUE(IsWindowVisible(tip));
    char shown[64] = {};
    GetWindowTextA(tip, shown, sizeof shown);
    EXPECT_STREQ(shown, "Shadow progress");
    EXPECT_EQ(notes(TTN_SHOW).size(), 1u);
    RECT tipRect;
    GetWindowRect(tip, &tipRect);
    POINT cursor;
    GetCursorPos(&cursor);
    EXPECT_GT(tipRect.top, cursor.y);  // below the mouse

    // A click puts it away.
    click(control, POINT{20, 10});
    EXPECT_FALSE(IsWindowVisible(tip));
    EXPECT_EQ(notes(TTN_POP).size(), 1u);

    // A disabled control leaves the mouse to its parent; relayed from there, its tool still counts.
    EnableWindow(control, FALSE);
    askedFor = 0;
    // The point is in the parent's client coordinates: (60, 55) lies inside the control, which
    // covers 50 to 150 across and 50 to 80 down.
    MSG relayed{parent, WM_MOUSEMOVE, 0, MAKELPARAM(60, 55), 0, {0, 0}};
    SendMessageA(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
    SendMessageA(tip, TTM_POPUP, 0, 0);
    EXPECT_EQ(askedFor, reinterpret_cast<UINT_PTR>(control));
    SendMessageA(tip, TTM_POP, 0, 0);

    // Delays: set, read back, and -1 for the default.
    SendMessageA(tip, TTM_SETDELAYTIME, TTDT_INITIAL, MAKELPARAM(25, 0));
    EXPECT_EQ(SendMessageA(tip, TTM_GETDELAYTIME, TTDT_INITIAL, 0), 25);
    SendMessageA(tip, TTM_SETDELAYTIME, TTDT_INITIAL, MAKELPARAM(-1, 0));
    EXPECT_EQ(SendMessageA(tip, TTM_GETDELAYTIME, TTDT_INITIAL, 0), static_cast<LRESULT>(GetDoubleClickTime()));
    // TTDT_AUTOMATIC derives the other delays from the initial one: ten times 100 for how long the
    // tip stays, and a fifth of it, 20, for the reshow delay.
    SendMessageA(tip, TTM_SETDELAYTIME, TTDT_AUTOMATIC, MAKELPARAM(100, 0));
    EXPECT_EQ(SendMessageA(tip, TTM_GETDELAYTIME, TTDT_AUTOPOP, 0), 1000);
    EXPECT_EQ(SendMessageA(tip, TTM_GETDELAYTIME, TTDT_RESHOW, 0), 20);

    // A fixed text, replaced and read back.
    TOOLINFOA fixed{};
    fixed.cbSize = sizeof fixed;
    // Without TTF_IDISHWND, uId is a plain number and the rectangle marks the tool's area. The
    // window and the number together identify the tool in the messages below.
    fixed.hwnd = parent;
    fixed.uId = 7;
    fixed.rect = RECT{0, 0, 10, 10};
    fixed.lpszText = const_cast<LPSTR>("First");
    SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&fixed));
    fixed.lpszText = const_cast<LPSTR>("Second");
    SendMessageA(tip, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&fixed));
    char text[80] = {};
    // TTM_GETTEXTA writes through this pointer, so it must point to a real buffer and no longer to
    // a string literal.
    fixed.lpszText = text;
    SendMessageA(tip, TTM_GETTEXTA, sizeof text, reinterpret_cast<LPARAM>(&fixed));
    EXPECT_STREQ(text, "Second");
    SendMessageA(tip, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&fixed));
    EXPECT_EQ(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
}
