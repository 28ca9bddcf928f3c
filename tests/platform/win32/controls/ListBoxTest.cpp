/*
 * Drives the ListBox control with messages and injected clicks and keys, then checks its
 * selection, its notifications to the host and, for owner-drawn items, its pixels. The fixture
 * builds a list of eight strings and turns item indexes into click points. Notes pile up within a
 * test, so ClearNotes marks the start of each stretch whose exact codes are compared.
 */
#include "ControlsTestSupport.h"

using namespace controlstest;

namespace {

class ListBoxTest : public ControlsTest {
protected:
    HWND makeList(HWND host, DWORD style, int id = 30)
    {
        // Too low for eight items, which the scrolling checks depend on. Unsorted, the items keep
        // the order below; with LBS_SORT they become Blau, Braun, gelb, grün, lila, Rot, schwarz,
        // Weiß, and the indexes in the tests rely on that.
        HWND l = MakeControl("ListBox", "", style | WS_BORDER | WS_VSCROLL | WS_TABSTOP, 10, 10, 120, 80, host, id);
        for (const char* t : {"Rot", "gelb", "Blau", "grün", "Weiß", "schwarz", "Braun", "lila"})
            SendMessageA(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
        return l;
    }
    // The rectangle is in client coordinates and follows scrolling, so a click only lands on an
    // item that is in view.
    static POINT centreOf(HWND list, int index)
    {
        RECT r;
        SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    static void clickItem(HWND list, int index, bool shift = false, bool ctrl = false)
    {
        POINT p = centreOf(list, index);
        Click(list, p.x, p.y, shift, ctrl);
        Pump();
    }
    static std::vector<int> selected(HWND list)
    {
        int buf[16];
        // Room for 16 indexes, enough for the lists here. The message returns LB_ERR (-1) for a
        // single-selection list, which max turns into an empty result.
        int n = static_cast<int>(SendMessageA(list, LB_GETSELITEMS, 16, reinterpret_cast<LPARAM>(buf)));
        return std::vector<int>(buf, buf + std::max(n, 0));
    }
};

TEST_F(ListBoxTest, SortedSingleSelectionByMouseAndKeys)
{
    HWND host = MakeHost();
    HWND list = makeList(host, LBS_NOTIFY | LBS_SORT);
    char text[16];
    SendMessageA(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "Blau");
    // The search begins after the given index, so -1 starts at the top, and case is ignored. For
    // "g", -1 finds gelb at 2, while starting from 2 finds grün at 3.
    EXPECT_EQ(SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("ROT")), 5);
    EXPECT_EQ(SendMessageA(list, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("g")), 2);
    EXPECT_EQ(SendMessageA(list, LB_FINDSTRING, 2, reinterpret_cast<LPARAM>("g")), 3);
    // Only part of the list fits: the scroll bar shows.
    EXPECT_TRUE(GetWindowLongA(list, GWL_STYLE) & WS_VSCROLL);
    clickItem(list, 1);
    EXPECT_EQ(GetFocus(), list);
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(Codes(30), (std::vector<int>{LBN_SETFOCUS, LBN_SELCHANGE}));
    ClearNotes();
    // Down goes from 1 to 2 and End from 2 to 7, each with its own LBN_SELCHANGE.
    Key(VK_DOWN);
    Key(VK_END);
    Pump();
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 7);
    EXPECT_EQ(Codes(30), (std::vector<int>{LBN_SELCHANGE, LBN_SELCHANGE}));
    // The end of the list scrolled into view.
    EXPECT_GT(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 0);
    EXPECT_EQ(GetScrollPos(list, SB_VERT), SendMessageA(list, LB_GETTOPINDEX, 0, 0));
    // From the last item the search has to wrap round to reach Blau at 0.
    Type("b");
    Pump();
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 0);
    // A double click reports itself; LB_SETCURSEL does not notify.
    ClearNotes();
    // Item 0 is already selected, so the first click changes nothing and adds no LBN_SELCHANGE;
    // the second makes the double click.
    clickItem(list, 0);
    clickItem(list, 0);
    EXPECT_EQ(Codes(30), (std::vector<int>{LBN_DBLCLK}));
    SendMessageA(list, LB_SETCURSEL, 2, 0);
    EXPECT_TRUE(Codes(30) == (std::vector<int>{LBN_DBLCLK}));
    // -1 clears the selection, and LB_ERR is the normal return value for that, not a failure.
    EXPECT_EQ(SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0), LB_ERR);
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), LB_ERR);
}

TEST_F(ListBoxTest, ExtendedAndMultipleSelection)
{
    HWND host = MakeHost();
    HWND ext = makeList(host, LBS_NOTIFY | LBS_EXTENDEDSEL);
    clickItem(ext, 1);
    clickItem(ext, 3, true);  // Shift: the range from the anchor
    EXPECT_EQ(selected(ext), (std::vector<int>{1, 2, 3}));
    clickItem(ext, 2, false, true);  // Ctrl: one item in or out
    EXPECT_EQ(selected(ext), (std::vector<int>{1, 3}));
    // The Ctrl click moved the anchor and the caret to 2. Shift+Down extends from there to 3 and
    // replaces the old selection, so item 1 drops out.
    Key(VK_DOWN, true);
    Pump();
    EXPECT_EQ(selected(ext), (std::vector<int>{2, 3}));
    EXPECT_EQ(SendMessageA(ext, LB_GETSELCOUNT, 0, 0), 2);
    EXPECT_EQ(SendMessageA(ext, LB_GETCARETINDEX, 0, 0), 3);

    HWND multi = MakeControl("ListBox", "", LBS_MULTIPLESEL | WS_BORDER, 150, 10, 120, 80, host, 31);
    for (const char* t : {"a", "b", "c"}) SendMessageA(multi, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    clickItem(multi, 0);
    clickItem(multi, 2);
    EXPECT_EQ(selected(multi), (std::vector<int>{0, 2}));
    // The caret stays at 2 after the last click. Up moves it to 1 without touching the selection,
    // and Space then toggles that item.
    Key(VK_UP);
    Key(VK_SPACE);
    Pump();
    EXPECT_EQ(selected(multi), (std::vector<int>{0, 1, 2}));
    // An index of -1 applies to all items.
    SendMessageA(multi, LB_SETSEL, FALSE, -1);
    EXPECT_TRUE(selected(multi).empty());
    EXPECT_EQ(SendMessageA(multi, LB_SETCURSEL, 0, 0), LB_ERR);  // not for multiple selection
}

TEST_F(ListBoxTest, OwnerDrawnItemsAreMeasuredDrawnAndAnnouncedWhenDeleted)
{
    HWND host = MakeHost();
    // Static so that the handler can use them without captures. They outlive the test, so they are
    // reset before use.
    static int measures = 0;
    static std::vector<DRAWITEMSTRUCT> drawn;
    static std::vector<ULONG_PTR> deleted;
    measures = 0;
    drawn.clear();
    deleted.clear();
    // Must be in place before the list is created, because WM_MEASUREITEM arrives during creation.
    SetHostHandler([](HWND, UINT msg, WPARAM, LPARAM lp, LRESULT& r) {
        switch (msg) {
        case WM_MEASUREITEM:
            ++measures;
            reinterpret_cast<MEASUREITEMSTRUCT*>(lp)->itemHeight = 16;
            r = TRUE;
            return true;
        case WM_DRAWITEM: {
            auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
            // Copied because the structure is only valid during the message. The copied hDC must
            // not be used later.
            drawn.push_back(*d);
            HBRUSH b = CreateSolidBrush((d->itemState & ODS_SELECTED) ? RGB(200, 0, 0) : RGB(0, 0, 200));
            FillRect(d->hDC, &d->rcItem, b);
            DeleteObject(b);
            r = TRUE;
            return true;
        }
        case WM_DELETEITEM:
            deleted.push_back(reinterpret_cast<DELETEITEMSTRUCT*>(lp)->itemData);
            r = TRUE;
            return true;
        case WM_COMPAREITEM: {
            auto* c = reinterpret_cast<COMPAREITEMSTRUCT*>(lp);
            // Compared rather than subtracted: the values are unsigned, so 10 - 20 would wrap to a
            // huge number.
            r = c->itemData1 < c->itemData2 ? -1 : c->itemData1 > c->itemData2 ? 1 : 0;
            return true;
        }
        default: return false;
        }
    });
    HWND list = MakeControl("ListBox", "", LBS_OWNERDRAWFIXED | LBS_SORT | LBS_NOTIFY | WS_BORDER, 10, 10, 120, 100, host, 32);
    EXPECT_EQ(measures, 1);
    // Without LBS_HASSTRINGS, lParam is stored as the item's data instead of being read as a
    // string pointer.
    for (ULONG_PTR v : {30u, 10u, 20u}) SendMessageA(list, LB_ADDSTRING, 0, static_cast<LPARAM>(v));
    EXPECT_EQ(measures, 1);  // fixed: measured once
    // Sorted through WM_COMPAREITEM.
    EXPECT_EQ(SendMessageA(list, LB_GETITEMDATA, 0, 0), 10);
    EXPECT_EQ(SendMessageA(list, LB_GETITEMDATA, 2, 0), 30);
    EXPECT_EQ(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0), 16);
    // Selected before the first Pump, so that no recorded drawing shows item 1 unselected, which
    // the loop below would reject.
    SendMessageA(list, LB_SETCURSEL, 1, 0);
    Pump();
    ASSERT_GE(drawn.size(), 3u);
    for (const DRAWITEMSTRUCT& d : drawn) {
        EXPECT_EQ(d.CtlType, ODT_LISTBOX);
        EXPECT_EQ(d.rcItem.bottom - d.rcItem.top, 16);
        EXPECT_EQ((d.itemState & ODS_SELECTED) != 0, d.itemID == 1);
    }
    Shot shot;
    // Items are 16 high: item 1 covers 16 to 31, so y = 24 is its middle, and y = 8 is the middle
    // of item 0.
    EXPECT_EQ(shot.At(list, 5, 16 + 8), RGB(200, 0, 0));
    EXPECT_EQ(shot.At(list, 5, 8), RGB(0, 0, 200));
    // Clicking the third item selects it.
    clickItem(list, 2);
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 2);
    // y = 40 falls into item 2, which covers 32 to 47.
    EXPECT_EQ(SendMessageA(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(5, 40)), 2);
    SendMessageA(list, LB_DELETESTRING, 0, 0);
    EXPECT_EQ(deleted, (std::vector<ULONG_PTR>{10}));
    // Destroying the list announces the items still in it, 20 and 30, after the 10 deleted above.
    DestroyWindow(list);
    EXPECT_EQ(deleted, (std::vector<ULONG_PTR>{10, 20, 30}));
}

}  // namespace
