/*
 * Tests combo boxes of the drop-down kinds, with and without an edit field, through messages and
 * injected input. Each test builds a combo box in a host window and obtains its list, a separate
 * popup window, from GetComboBoxInfo. Input goes to the field or to the list, and the selection,
 * the text and the notifications the host received are then compared. The order of notifications
 * matters, so the notes are cleared before a step whose codes are checked. The last tests cover
 * owner drawing with varying heights and the number of rows an open list shows.
 */
#include "ControlsTestSupport.h"

using namespace controlstest;

namespace {

class ComboBoxTest : public ControlsTest {
protected:
    // Adds the items in an order that is not alphabetical: unsorted, Dach has index 2, but with
    // CBS_SORT it has 0, followed by Erdgeschoss 1, Keller 2 and Obergeschoss 3. The indices in
    // the tests depend on this.
    HWND makeCombo(HWND host, DWORD style, int id = 20)
    {
        HWND c = MakeControl("ComboBox", "", style | WS_VSCROLL | WS_TABSTOP, 10, 10, 150, 120, host, id);
        for (const char* t : {"Erdgeschoss", "Keller", "Dach", "Obergeschoss"}) SendMessageA(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
        return c;
    }
    static COMBOBOXINFO infoOf(HWND combo)
    {
        // GetComboBoxInfo requires the size field to be filled in before the call.
        COMBOBOXINFO info{sizeof(COMBOBOXINFO)};
        EXPECT_TRUE(GetComboBoxInfo(combo, &info));
        return info;
    }
    static std::string text(HWND combo)
    {
        char buf[64];
        GetWindowTextA(combo, buf, sizeof buf);
        return buf;
    }
};

TEST_F(ComboBoxTest, DropDownListSelectsWithKeysAndReportsInOrder)
{
    HWND host = MakeHost();
    HWND combo = makeCombo(host, CBS_DROPDOWNLIST | CBS_SORT);
    // Sorted without case; the window keeps the field's height, the list the rest.
    char item[32];
    SendMessageA(combo, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(item));
    EXPECT_STREQ(item, "Dach");
    RECT r;
    GetWindowRect(combo, &r);
    // The control was asked to be 120 high, so a height below 40 shows that the list's share was
    // taken off.
    EXPECT_LT(r.bottom - r.top, 40);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    SetFocus(combo);
    ClearNotes();
    Key(VK_DOWN);
    Key(VK_DOWN);
    Pump();
    // Nothing was selected at first: the first Down chooses item 0, the second item 1.
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(text(combo), "Erdgeschoss");
    // With the list closed each step is final at once and sends a single CBN_SELCHANGE, without
    // the codes for opening, accepting or closing a list.
    EXPECT_EQ(Codes(20), (std::vector<int>{CBN_SELCHANGE, CBN_SELCHANGE}));
    // A letter chooses the next item starting with it.
    Type("o");
    Pump();
    EXPECT_EQ(text(combo), "Obergeschoss");

    // F4 opens the list; arrows move in it without changing the selection; Enter commits.
    ClearNotes();
    Key(VK_F4);
    Pump();
    COMBOBOXINFO info = infoOf(combo);
    EXPECT_TRUE(IsWindowVisible(info.hwndList));
    EXPECT_TRUE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(info.stateButton, STATE_SYSTEM_PRESSED);
    // This style has no edit window, so the combo box names itself as the item window.
    EXPECT_EQ(info.hwndItem, combo);
    RECT lr;
    GetWindowRect(info.hwndList, &lr);
    EXPECT_EQ(lr.top, r.bottom);
    EXPECT_EQ(lr.left, r.left);
    Key(VK_UP);
    Pump();
    // Up has moved the highlight of the list from 3 to 2, while the combo box still reports 3
    // until Enter commits.
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 3);
    Key(VK_RETURN);
    Pump();
    EXPECT_FALSE(IsWindowVisible(info.hwndList));
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 2);
    // The selection change comes last, after the list has closed, so a host handling CBN_CLOSEUP
    // has not been told of it yet.
    EXPECT_EQ(Codes(20), (std::vector<int>{CBN_DROPDOWN, CBN_SELENDOK, CBN_CLOSEUP, CBN_SELCHANGE}));
    // Escape drops the choice; the selection stays.
    ClearNotes();
    Key(VK_DOWN);
    // Down has to be handled while the list is still closed, where it moves the selection from 2
    // to 3. The message below opens the list at once, and a key handled after it would only move
    // the highlight.
    Pump();
    SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
    Key(VK_DOWN);
    Key(VK_ESCAPE);
    Pump();
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 3);
    EXPECT_EQ(Codes(20), (std::vector<int>{CBN_SELCHANGE, CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}));
    // Losing the focus closes an open list.
    SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
    SetFocus(host);
    EXPECT_FALSE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
}

TEST_F(ComboBoxTest, TheListIsAPopupThatTheMouseUses)
{
    HWND host = MakeHost();
    HWND combo = makeCombo(host, CBS_DROPDOWNLIST);
    // Wider than the combo box, which is 150, so the list must follow this value and not the width
    // of the field.
    SendMessageA(combo, CB_SETDROPPEDWIDTH, 220, 0);
    EXPECT_EQ(SendMessageA(combo, CB_GETDROPPEDWIDTH, 0, 0), 220);
    ClearNotes();
    Click(combo, 20, 5);
    Pump();
    COMBOBOXINFO info = infoOf(combo);
    ASSERT_TRUE(IsWindowVisible(info.hwndList));
    // The list never takes the focus, so the keyboard keeps going to the combo box.
    EXPECT_EQ(GetFocus(), combo);
    // As a child the list would be clipped to the host; as a popup it can reach beyond it.
    EXPECT_FALSE(GetWindowLongA(info.hwndList, GWL_STYLE) & WS_CHILD);
    RECT lr;
    GetWindowRect(info.hwndList, &lr);
    EXPECT_EQ(lr.right - lr.left, 220);
    // The list is on the screen above the host.
    EXPECT_EQ(WindowFromPoint(POINT{lr.left + 30, lr.top + 5}), info.hwndList);
    // Moving over an item highlights it; a click there chooses it.
    RECT item;
    // The rectangle is in client coordinates of the list, as the mouse helpers below expect. Half
    // its height aims at the middle of the row.
    SendMessageA(info.hwndList, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&item));
    MouseMoveTo(info.hwndList, 10, (item.top + item.bottom) / 2);
    Pump();
    EXPECT_EQ(SendMessageA(info.hwndList, LB_GETCURSEL, 0, 0), 2);
    Click(info.hwndList, 10, (item.top + item.bottom) / 2);
    Pump();
    EXPECT_FALSE(IsWindowVisible(info.hwndList));
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(text(combo), "Dach");
    // CBN_SETFOCUS comes first because the opening click also gave the combo box the focus.
    EXPECT_EQ(Codes(20), (std::vector<int>{CBN_SETFOCUS, CBN_DROPDOWN, CBN_SELENDOK, CBN_CLOSEUP, CBN_SELCHANGE}));
    // An open list captures the mouse to notice clicks elsewhere, so closing it must give the
    // capture back.
    EXPECT_EQ(GetCapture(), nullptr);
    // A click outside leaves it.
    ClearNotes();
    Click(combo, 20, 5);
    Click(host, 300, 250);
    Pump();
    EXPECT_FALSE(IsWindowVisible(info.hwndList));
    EXPECT_EQ(Codes(20), (std::vector<int>{CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}));
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 2);
    // The open list's scroll bar scrolls it and leaves it open (beyond its 30 visible rows).
    for (int i = 0; i < 40; ++i) SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Zimmer"));
    Click(combo, 20, 5);
    Pump();
    // The 4 items and 40 more make 44, above the 30 rows shown, so a scroll bar is needed.
    ASSERT_TRUE(GetWindowLongA(info.hwndList, GWL_STYLE) & WS_VSCROLL);
    GetWindowRect(info.hwndList, &lr);
    int arrow = GetSystemMetrics(SM_CXVSCROLL);
    LRESULT top = SendMessageA(info.hwndList, LB_GETTOPINDEX, 0, 0);
    // Aims at the down arrow: half an arrow's width in from the lower right corner, and one pixel
    // more for the border. The point is in screen coordinates because the scroll bar lies outside
    // the client area.
    korvelin::user::InjectMouseMove(lr.right - arrow / 2 - 1, lr.bottom - arrow / 2 - 1);
    korvelin::user::InjectMouseButton(0, true);
    korvelin::user::InjectMouseButton(0, false);
    Pump();
    EXPECT_TRUE(IsWindowVisible(info.hwndList));
    EXPECT_EQ(SendMessageA(info.hwndList, LB_GETTOPINDEX, 0, 0), top + 1);
    // Using the scroll bar must not cost the list its capture, or it would miss a later click
    // outside.
    EXPECT_EQ(GetCapture(), info.hwndList);
    Key(VK_ESCAPE);
    Pump();
    EXPECT_FALSE(IsWindowVisible(info.hwndList));
    // The list goes with its combo box.
    DestroyWindow(combo);
    EXPECT_FALSE(IsWindow(info.hwndList));
}

TEST_F(ComboBoxTest, DropDownWithAnEditField)
{
    HWND host = MakeHost();
    HWND combo = makeCombo(host, CBS_DROPDOWN | CBS_AUTOHSCROLL);
    COMBOBOXINFO info = infoOf(combo);
    // Here the field is a real edit window of its own, so the handles must differ.
    ASSERT_NE(info.hwndItem, combo);
    char cls[16];
    GetClassNameA(info.hwndItem, cls, sizeof cls);
    EXPECT_STREQ(cls, "Edit");
    SetFocus(combo);
    // The combo box passes the focus on to its edit window, which is where typed text arrives.
    EXPECT_EQ(GetFocus(), info.hwndItem);
    ClearNotes();
    Type("150");
    Pump();
    EXPECT_EQ(text(combo), "150");
    std::vector<int> codes = Codes(20);
    // One CBN_EDITCHANGE and one CBN_EDITUPDATE for each of the three characters typed.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), CBN_EDITCHANGE), 3);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), CBN_EDITUPDATE), 3);
    // Choosing an item puts its text into the field, all selected, without an edit change.
    ClearNotes();
    SendMessageA(combo, CB_SETCURSEL, 1, 0);
    EXPECT_EQ(text(combo), "Keller");
    // Selecting by message tells the host nothing; notifications are for changes made by the user.
    EXPECT_TRUE(Codes(20).empty());
    DWORD a = 0, b = 0;
    SendMessageA(info.hwndItem, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    EXPECT_EQ(a, 0u);
    // Keller has six characters, so a selection from 0 to 6 covers the whole text.
    EXPECT_EQ(b, 6u);
    // Arrow keys in the field step through the list; F4 opens it.
    ClearNotes();
    Key(VK_DOWN);
    Pump();
    EXPECT_EQ(text(combo), "Dach");
    Key(VK_F4);
    Pump();
    EXPECT_TRUE(IsWindowVisible(info.hwndList));
    // Setting the text of the combo box reaches the edit field, even with the list open and a text
    // that matches no item.
    SetWindowTextA(combo, "frei");
    EXPECT_EQ(text(combo), "frei");
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 0);
    // Emptying the list clears the edit field too, although its text was not one of the items.
    EXPECT_EQ(text(combo), "");
}

TEST_F(ComboBoxTest, OwnerDrawnVariableMeasuresFieldAndItems)
{
    HWND host = MakeHost();
    static std::vector<MEASUREITEMSTRUCT> measured;
    static std::vector<DRAWITEMSTRUCT> drawn;
    measured.clear();
    drawn.clear();
    SetHostHandler([](HWND, UINT msg, WPARAM, LPARAM lp, LRESULT& r) {
        if (msg == WM_MEASUREITEM) {
            auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
            // The id -1 stands for the field, which gets 18 pixels. Items get 20 plus their index,
            // so each row has its own height: 20, 21 and 22.
            mis->itemHeight = mis->itemID == static_cast<UINT>(-1) ? 18 : 20 + mis->itemID;
            measured.push_back(*mis);
            r = TRUE;
            return true;
        }
        if (msg == WM_DRAWITEM) {
            auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
            drawn.push_back(*dis);
            // The colour shows the state in a screen shot: blue for a selected item, green for the
            // others.
            HBRUSH b = CreateSolidBrush((dis->itemState & ODS_SELECTED) ? RGB(0, 0, 200) : RGB(0, 200, 0));
            FillRect(dis->hDC, &dis->rcItem, b);
            DeleteObject(b);
            r = TRUE;
            return true;
        }
        return false;
    });
    HWND combo = MakeControl("ComboBox", "", CBS_DROPDOWNLIST | CBS_OWNERDRAWVARIABLE | WS_VSCROLL, 10, 10, 150, 150, host, 21);
    // The field is measured while the control is being created, before messages are pumped.
    ASSERT_FALSE(measured.empty());
    EXPECT_EQ(measured.front().itemID, static_cast<UINT>(-1));
    EXPECT_EQ(measured.front().CtlType, ODT_COMBOBOX);
    EXPECT_EQ(SendMessageA(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0), 18);
    RECT r;
    GetWindowRect(combo, &r);
    // The combo box is the measured height of the field plus 6 pixels around it.
    EXPECT_EQ(r.bottom - r.top, 18 + 6);
    // Without CBS_HASSTRINGS an owner-drawn combo box keeps the parameter itself as item data, so
    // plain numbers can be passed where strings would go.
    for (ULONG_PTR data : {10u, 11u, 12u}) SendMessageA(combo, CB_ADDSTRING, 0, static_cast<LPARAM>(data));
    EXPECT_EQ(measured.back().itemID, 2u);
    EXPECT_EQ(measured.back().itemData, 12u);
    EXPECT_EQ(SendMessageA(combo, CB_GETITEMHEIGHT, 1, 0), 21);
    EXPECT_EQ(SendMessageA(combo, CB_GETITEMDATA, 2, 0), 12);
    SendMessageA(combo, CB_SETCURSEL, 1, 0);
    SetFocus(combo);
    // Drops what was drawn before the selection and the focus were set, so the search below finds
    // the field in its final state.
    drawn.clear();
    Pump();
    // The field is item 1 with ODS_COMBOBOXEDIT.
    auto field = std::find_if(drawn.begin(), drawn.end(), [](const DRAWITEMSTRUCT& d) { return (d.itemState & ODS_COMBOBOXEDIT) != 0; });
    ASSERT_NE(field, drawn.end());
    EXPECT_EQ(field->itemID, 1u);
    EXPECT_EQ(field->itemData, 11u);
    EXPECT_EQ(field->hwndItem, combo);
    EXPECT_TRUE(field->itemState & ODS_FOCUS);
    // Items of the open list come as ODT_COMBOBOX items of the combo box.
    drawn.clear();
    SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
    Pump();
    int listItems = 0;
    for (const DRAWITEMSTRUCT& d : drawn)
        if (!(d.itemState & ODS_COMBOBOXEDIT)) {
            ++listItems;
            EXPECT_EQ(d.CtlType, ODT_COMBOBOX);
            EXPECT_EQ(d.CtlID, 21u);
            EXPECT_EQ(d.hwndItem, combo);
            // The row drawn must have the height that was measured for this very item, for example
            // 21 for item 1.
            EXPECT_EQ(d.rcItem.bottom - d.rcItem.top, 20 + static_cast<int>(d.itemID));
        }
    // Each of the three items is drawn exactly once when the list opens.
    EXPECT_EQ(listItems, 3);
    COMBOBOXINFO info{sizeof(COMBOBOXINFO)};
    GetComboBoxInfo(combo, &info);
    RECT item;
    SendMessageA(info.hwndList, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
    // Item 1 is the selected one, so its row, sampled 3 pixels below its top, has the blue of the
    // handler.
    EXPECT_EQ(Shot().At(info.hwndList, 5, item.top + 3), RGB(0, 0, 200));

    // A fixed combo box turned variable after its creation measures each new item.
    HWND fixed = MakeControl("ComboBox", "", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, 200, 10, 100, 100, host, 22);
    LONG style = GetWindowLongA(fixed, GWL_STYLE);
    // The fixed bit has to be removed when the variable one is set, as the two styles exclude each
    // other.
    SetWindowLongA(fixed, GWL_STYLE, (style & ~static_cast<LONG>(CBS_OWNERDRAWFIXED)) | static_cast<LONG>(CBS_OWNERDRAWVARIABLE));
    measured.clear();
    SendMessageA(fixed, CB_ADDSTRING, 0, 77);
    // Exactly one measurement, for the new item; the field is not measured again.
    ASSERT_EQ(measured.size(), 1u);
    EXPECT_EQ(measured[0].itemData, 77u);
    EXPECT_EQ(measured[0].CtlID, 22u);
}

}  // namespace

TEST_F(ComboBoxTest, TheListShowsItsMinimumOfRowsWhateverTheCreationHeight)
{
    HWND host = MakeHost();
    // Created as tall as a toolbar slot: the list still shows every one of its items.
    HWND combo = MakeControl("ComboBox", "", CBS_DROPDOWNLIST | WS_VSCROLL, 10, 10, 150, 22, host, 21);
    for (const char* t : {"<Alle Geschosse>", "Keller", "Erdgeschoss", "Obergeschoss", "Dach"})
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    // Opens the list, takes its height and closes it again, so that the next call opens it with
    // the current settings. The 2 is the border of one pixel at the top and bottom; the rest is
    // divided by the height of a row.
    const auto listRows = [&] {
        SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
        RECT r;
        GetWindowRect(infoOf(combo).hwndList, &r);
        SendMessageA(combo, CB_SHOWDROPDOWN, FALSE, 0);
        return (r.bottom - r.top - 2) / static_cast<int>(SendMessageA(combo, CB_GETITEMHEIGHT, 0, 0));
    };
    EXPECT_EQ(30, SendMessageA(combo, CB_GETMINVISIBLE, 0, 0));
    // The minimum is 30 rows, but there are only 5 items, and the list does not grow beyond them.
    EXPECT_EQ(5, listRows());
    EXPECT_TRUE(SendMessageA(combo, CB_SETMINVISIBLE, 3, 0));
    // Now the limit is below the number of items, so 3 of the 5 rows show.
    EXPECT_EQ(3, listRows());
    // Zero is refused, and the earlier value of 3 stays in force.
    EXPECT_FALSE(SendMessageA(combo, CB_SETMINVISIBLE, 0, 0));
    EXPECT_EQ(3, SendMessageA(combo, CB_GETMINVISIBLE, 0, 0));
}
