#include "ControlsTestSupport.h"

using namespace controlstest;

namespace {

class EditTest : public ControlsTest {};

std::string textOf(HWND hwnd)
{
    char buf[512];
    GetWindowTextA(hwnd, buf, sizeof buf);
    return buf;
}

std::pair<int, int> selOf(HWND edit)
{
    DWORD a = 0, b = 0;
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    return {static_cast<int>(a), static_cast<int>(b)};
}

POINT posOf(HWND edit, int index)
{
    LRESULT p = SendMessageA(edit, EM_POSFROMCHAR, static_cast<WPARAM>(index), 0);
    return POINT{static_cast<short>(LOWORD(p)), static_cast<short>(HIWORD(p))};
}

TEST_F(EditTest, TypingNotifiesAndKeysMoveAndSelect)
{
    HWND host = MakeHost();
    HWND edit = MakeControl("Edit", "", WS_BORDER | ES_AUTOHSCROLL, 10, 10, 200, 24, host, 7);
    SetFocus(edit);
    Pump();
    EXPECT_EQ(Codes(7), (std::vector<int>{EN_SETFOCUS}));
    ClearNotes();
    Type("Hello world");
    Pump();
    EXPECT_EQ(textOf(edit), "Hello world");
    std::vector<int> expected;
    for (int i = 0; i < 11; ++i) expected.insert(expected.end(), {EN_UPDATE, EN_CHANGE});
    EXPECT_EQ(Codes(7), expected);
    EXPECT_EQ(selOf(edit), std::make_pair(11, 11));
    EXPECT_TRUE(SendMessageA(edit, EM_GETMODIFY, 0, 0));

    // The caret follows the insertion point.
    POINT caret;
    GetCaretPos(&caret);
    EXPECT_EQ(caret.x, posOf(edit, 11).x);
    Key(VK_LEFT, false, true);  // a word to the left
    Key(VK_END, true);          // and to the end, selecting
    Pump();
    EXPECT_EQ(selOf(edit), std::make_pair(6, 11));
    GetCaretPos(&caret);
    EXPECT_EQ(caret.x, posOf(edit, 11).x);
    Key(VK_LEFT);  // collapses to the selection's start
    Key(VK_LEFT, true);
    Pump();
    EXPECT_EQ(selOf(edit), std::make_pair(5, 6));

    // Backspace and Delete, and typing over a selection.
    Key(VK_BACK);
    Pump();
    EXPECT_EQ(textOf(edit), "Helloworld");
    Key(VK_HOME);
    Key(VK_DELETE);
    Type("J");
    Pump();
    EXPECT_EQ(textOf(edit), "Jelloworld");
    Key(VK_LEFT, false, true);
    Key(VK_END, true);
    Type("-");
    Pump();
    EXPECT_EQ(textOf(edit), "-");
    // Ctrl+Z takes the last change back.
    Key('Z', false, true);
    Pump();
    EXPECT_EQ(textOf(edit), "Jelloworld");
    DestroyWindow(host);
}

TEST_F(EditTest, ClipboardLimitReadOnlyAndSetText)
{
    HWND host = MakeHost();
    HWND edit = MakeControl("Edit", "abc def", WS_BORDER | ES_AUTOHSCROLL, 10, 10, 200, 24, host, 7);
    SetFocus(edit);
    SendMessageA(edit, EM_SETSEL, 4, -1);
    Key('C', false, true);
    Key(VK_HOME);
    Key('V', false, true);
    Pump();
    EXPECT_EQ(textOf(edit), "defabc def");
    SendMessageA(edit, EM_SETSEL, 0, 3);
    SendMessageA(edit, WM_CUT, 0, 0);
    EXPECT_EQ(textOf(edit), "abc def");
    SendMessageA(edit, EM_SETSEL, static_cast<WPARAM>(-1), 0);
    Key(VK_END);
    Key(VK_INSERT, true);  // Shift+Insert pastes
    Pump();
    EXPECT_EQ(textOf(edit), "abc defdef");

    // Setting the text reports a change of a single line and resets the modified flag.
    ClearNotes();
    SetWindowTextA(edit, "");
    EXPECT_EQ(Codes(7), (std::vector<int>{EN_UPDATE, EN_CHANGE}));
    EXPECT_FALSE(SendMessageA(edit, EM_GETMODIFY, 0, 0));

    // Text beyond the limit is refused with EN_MAXTEXT.
    SendMessageA(edit, EM_LIMITTEXT, 5, 0);
    ClearNotes();
    Type("abcdefg");
    Pump();
    EXPECT_EQ(textOf(edit), "abcde");
    std::vector<int> codes = Codes(7);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), EN_MAXTEXT), 2);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), EN_CHANGE), 5);
    SendMessageA(edit, EM_SETSEL, 0, -1);
    SendMessageA(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("0123456789"));
    EXPECT_EQ(textOf(edit), "01234");

    // A read-only edit keeps its text but still copies.
    SendMessageA(edit, EM_SETREADONLY, TRUE, 0);
    ClearNotes();
    Type("x");
    Key(VK_BACK);
    Key('V', false, true);
    Pump();
    EXPECT_EQ(textOf(edit), "01234");
    EXPECT_TRUE(Codes(7).empty());

    // A password edit keeps its text but shows stars and copies nothing.
    HWND secret = MakeControl("Edit", "", WS_BORDER | ES_PASSWORD, 10, 50, 200, 24, host, 8);
    EXPECT_EQ(SendMessageA(secret, EM_GETPASSWORDCHAR, 0, 0), '*');
    SetFocus(secret);
    Type("geheim");
    SendMessageA(secret, EM_SETSEL, 0, -1);
    Key('C', false, true);
    Pump();
    EXPECT_EQ(textOf(secret), "geheim");
    Key(VK_END);
    Key('V', false, true);
    Pump();
    EXPECT_EQ(textOf(secret), "geheimdef");  // the earlier clipboard text
    DestroyWindow(host);
}

TEST_F(EditTest, MouseSelectsAndDoubleClickTakesAWord)
{
    HWND host = MakeHost();
    HWND edit = MakeControl("Edit", "alpha beta gamma", WS_BORDER | ES_AUTOHSCROLL, 10, 10, 250, 24, host, 7);
    Pump();
    POINT p3 = posOf(edit, 3), p8 = posOf(edit, 8), p12 = posOf(edit, 12);
    int y = p3.y + 4;
    Click(edit, p3.x + 1, y);
    Pump();
    EXPECT_EQ(GetFocus(), edit);
    EXPECT_EQ(selOf(edit), std::make_pair(3, 3));
    // Dragging from the 8th character back to the 3rd.
    MouseDown(edit, p8.x + 1, y);
    MouseMoveTo(edit, p3.x + 1, y);
    MouseUp();
    Pump();
    EXPECT_EQ(selOf(edit), std::make_pair(3, 8));
    EXPECT_EQ(GetCapture(), nullptr);
    // Shift extends from the anchor.
    Click(edit, p12.x + 1, y, true);
    Pump();
    EXPECT_EQ(selOf(edit), std::make_pair(8, 12));
    // A second click at the same place within the double-click time takes the word.
    Click(edit, p12.x + 1, y);
    Pump();
    EXPECT_EQ(selOf(edit), std::make_pair(11, 16));
    DestroyWindow(host);
}

TEST_F(EditTest, MultiLineLinesWrappingAndEnter)
{
    HWND host = MakeHost();
    HWND edit = MakeControl("Edit", "", WS_BORDER | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | WS_VSCROLL, 10, 10, 200, 60, host, 7);
    ClearNotes();
    SetWindowTextA(edit, "one\ntwo");
    EXPECT_TRUE(Codes(7).empty());  // not reported for a multi-line edit
    EXPECT_EQ(textOf(edit), "one\r\ntwo");
    EXPECT_EQ(SendMessageA(edit, EM_GETLINECOUNT, 0, 0), 2);
    EXPECT_EQ(SendMessageA(edit, EM_LINEINDEX, 1, 0), 5);
    EXPECT_EQ(SendMessageA(edit, EM_LINELENGTH, 5, 0), 3);
    EXPECT_EQ(SendMessageA(edit, EM_LINEFROMCHAR, 6, 0), 1);
    char line[16] = {};
    *reinterpret_cast<WORD*>(line) = sizeof line;
    EXPECT_EQ(SendMessageA(edit, EM_GETLINE, 1, reinterpret_cast<LPARAM>(line)), 3);
    EXPECT_EQ(std::string(line, 3), "two");

    // Enter in a dialog stays with an edit that wants it.
    SetFocus(edit);
    Key(VK_END, false, true);
    Key(VK_RETURN);
    Type("x");
    PumpDialog(host);
    EXPECT_EQ(textOf(edit), "one\r\ntwo\r\nx");
    Key(VK_UP);
    Key(VK_UP);
    Key(VK_END);
    Pump();
    EXPECT_EQ(selOf(edit), std::make_pair(3, 3));
    // Long text wraps at the width without horizontal scrolling.
    SetWindowTextA(edit, "a quick brown fox jumps over the lazy dog again and again");
    EXPECT_GT(SendMessageA(edit, EM_GETLINECOUNT, 0, 0), 1);
    SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE, 0, 0, 0, 0, 0};
    EXPECT_TRUE(GetScrollInfo(edit, SB_VERT, &si));
    EXPECT_EQ(si.nMax + 1, SendMessageA(edit, EM_GETLINECOUNT, 0, 0));

    // Without ES_WANTRETURN the dialog takes Enter.
    HWND plain = MakeControl("Edit", "", WS_BORDER | ES_MULTILINE, 10, 80, 200, 60, host, 8);
    SetFocus(plain);
    ClearNotes();
    Key(VK_RETURN);
    PumpDialog(host);
    EXPECT_EQ(textOf(plain), "");
    EXPECT_EQ(Codes(IDOK), (std::vector<int>{BN_CLICKED}));
    DestroyWindow(host);
}

}  // namespace
