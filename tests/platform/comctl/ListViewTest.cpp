/*
 * Drives a list-view control with window messages and injected mouse and keyboard input, then
 * checks what it stores, draws and reports to its parent. Small helpers wrap the messages, and the
 * fixture records the notifications and replies through `answer`. Set-up steps notify as well, so
 * tests clear the log just before the step they examine. Where sorting or deleting shifts indexes,
 * the item data identifies an item. Pixel tests shift item rectangles by the client origin,
 * because a screenshot includes the window frame. The last test calls the label-fitting function
 * directly, without a list view.
 */
#include "ComctlTestSupport.h"

#include "comctl/ControlWindow.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>

using namespace comctltest;

namespace {

// Returns the index at which the control placed the item, which may differ from the one asked for.
// The text is passed on as a raw pointer so that LPSTR_TEXTCALLBACKA, a special pointer value and
// not a string, reaches the control unchanged.
int insertItem(HWND lv, int index, const char* text, LPARAM param, int image = 0)
{
    LVITEMA item{};
    item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE;
    item.iItem = index;
    item.pszText = const_cast<LPSTR>(text);
    item.lParam = param;
    item.iImage = image;
    return static_cast<int>(SendMessageA(lv, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
}

// The item index travels in wParam and only the subitem in the structure. For a callback item,
// reading the text makes the control ask the parent. Text beyond 127 characters is cut to the
// buffer.
std::string textOf(HWND lv, int i, int sub = 0)
{
    char buffer[128] = {};
    LVITEMA item{};
    item.iSubItem = sub;
    item.pszText = buffer;
    item.cchTextMax = sizeof buffer;
    SendMessageA(lv, LVM_GETITEMTEXTA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    return buffer;
}

LPARAM paramOf(HWND lv, int i)
{
    // The structure is zeroed, so a request that the control rejects, such as one for a bad index,
    // reads as 0.
    LVITEMA item{};
    item.mask = LVIF_PARAM;
    item.iItem = i;
    SendMessageA(lv, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    return item.lParam;
}

// Only the bits in `mask` change, so one state can be set without touching the rest; a bit that is
// in `mask` but not in `state` is cleared.
void setState(HWND lv, int i, UINT state, UINT mask)
{
    LVITEMA item{};
    item.state = state;
    item.stateMask = mask;
    SendMessageA(lv, LVM_SETITEMSTATE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
}

UINT stateOf(HWND lv, int i, UINT mask) { return static_cast<UINT>(SendMessageA(lv, LVM_GETITEMSTATE, static_cast<WPARAM>(i), mask)); }

RECT itemRect(HWND lv, int i, int code)
{
    // The message reads the wanted part, an LVIR_ code, from `left` and then overwrites the whole
    // rectangle with the answer.
    RECT r{code, 0, 0, 0};
    SendMessageA(lv, LVM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
    return r;
}

POINT centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// Returns the item index, or -1 when the point misses every item. The flags are filled in either
// way, so a miss can still tell where the point lies.
int hitTest(HWND lv, POINT p, UINT* flags = nullptr, int* sub = nullptr)
{
    LVHITTESTINFO info{};
    info.pt = p;
    int i = static_cast<int>(SendMessageA(lv, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&info)));
    if (flags) *flags = info.flags;
    if (sub) *sub = info.iSubItem;
    return i;
}

void addColumn(HWND lv, int index, const char* text, int width)
{
    LVCOLUMNA c{};
    c.mask = LVCF_TEXT | LVCF_WIDTH;
    c.pszText = const_cast<LPSTR>(text);
    c.cx = width;
    SendMessageA(lv, LVM_INSERTCOLUMNA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&c));
}

// Compares instead of subtracting, because a difference of two LPARAMs may not fit in an int.
int compareParams(LPARAM a, LPARAM b, LPARAM) { return a < b ? -1 : a > b ? 1 : 0; }
// Deliberately breaks the rules of an ordering: 10 against 20 gives 330 % 3 - 1 = -1, and 20
// against 10 gives 270 % 3 - 1 = -1 as well, so each claims to come before the other.
int compareNonsense(LPARAM a, LPARAM b, LPARAM) { return static_cast<int>((a * 7 + b * 13) % 3) - 1; }

}  // namespace

class ListViewTest : public ComctlTest {
protected:
    // Report view shows items only once it has columns. The widths matter to the tests: the second
    // column starts at x = 150 in the client area.
    HWND report(DWORD style = 0)
    {
        HWND lv = create(WC_LISTVIEWA, LVS_REPORT | style, 10, 10, 400, 300);
        addColumn(lv, 0, "Name", 150);
        addColumn(lv, 1, "Size", 100);
        return lv;
    }
};

TEST_F(ListViewTest, InsertsItemsAndAsksForCallbackTexts)
{
    HWND lv = report();
    EXPECT_EQ(insertItem(lv, 0, "beta", 2), 0);
    EXPECT_EQ(insertItem(lv, 0, "alpha", 1), 0);
    EXPECT_EQ(insertItem(lv, 99, LPSTR_TEXTCALLBACKA, 3), 2);  // past the end appends
    ASSERT_EQ(SendMessageA(lv, LVM_GETITEMCOUNT, 0, 0), 3);
    EXPECT_EQ(textOf(lv, 0), "alpha");
    EXPECT_EQ(codes({LVN_INSERTITEM}).size(), 3u);

    LVITEMA sub{};
    sub.iSubItem = 1;
    sub.pszText = const_cast<LPSTR>("12 KB");
    SendMessageA(lv, LVM_SETITEMTEXTA, 0, reinterpret_cast<LPARAM>(&sub));
    EXPECT_EQ(textOf(lv, 0, 1), "12 KB");

    // The callback text comes from the parent, and stays once the parent says so.
    int asked = 0;
    bool keep = false;
    // Stands in for a parent that supplies text on request. It writes into the buffer the control
    // provides, within cchTextMax, and checks that the request names the callback item by both its
    // index and its data. Setting LVIF_DI_SETITEM tells the control to store the answer.
    answer = [&](NMHDR* hdr) -> LRESULT {
        if (hdr->code != LVN_GETDISPINFOA) return 0;
        auto* info = reinterpret_cast<NMLVDISPINFOA*>(hdr);
        ++asked;
        EXPECT_EQ(info->item.iItem, 2);
        EXPECT_EQ(info->item.lParam, 3);
        if (info->item.mask & LVIF_TEXT) std::snprintf(info->item.pszText, static_cast<size_t>(info->item.cchTextMax), "gamma");
        if (keep) info->item.mask |= LVIF_DI_SETITEM;
        return 0;
    };
    EXPECT_EQ(textOf(lv, 2), "gamma");
    EXPECT_EQ(textOf(lv, 2), "gamma");
    // Nothing was stored, so both reads had to ask the parent.
    EXPECT_EQ(asked, 2);
    keep = true;
    textOf(lv, 2);
    EXPECT_EQ(textOf(lv, 2), "gamma");
    // The first read after `keep` was set asked once more and stored the text, and the second was
    // served from the stored copy.
    EXPECT_EQ(asked, 3);

    // Sorted lists place new items by text.
    HWND sorted = create(WC_LISTVIEWA, LVS_REPORT | LVS_SORTASCENDING, 10, 320, 200, 100, 101);
    // Each item asks for index 0, but the sort order decides its place. "apple" comes before
    // "Fig", so the comparison ignores case; by character code the capitals would come first.
    for (const char* t : {"Pear", "apple", "Fig"}) insertItem(sorted, 0, t, 0);
    EXPECT_EQ(textOf(sorted, 0), "apple");
    EXPECT_EQ(textOf(sorted, 1), "Fig");
    EXPECT_EQ(textOf(sorted, 2), "Pear");
}

TEST_F(ListViewTest, SortsByItemDataWhateverTheComparisonAnswers)
{
    HWND lv = report();
    const LPARAM params[] = {30, 10, 50, 20, 40};
    for (LPARAM p : params) insertItem(lv, 99, "x", p);
    setState(lv, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);  // the item with 30

    // The control hands the comparison the items' data, not their indexes.
    ASSERT_TRUE(SendMessageA(lv, LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(compareParams)));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(paramOf(lv, i), 10 * (i + 1));
    // Selection and focus moved with their item.
    EXPECT_EQ(SendMessageA(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 2);
    EXPECT_EQ(SendMessageA(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), 2);

    // An inconsistent comparison may order anyhow but keeps every item.
    ASSERT_TRUE(SendMessageA(lv, LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(compareNonsense)));
    // The resulting order is open, so a set is compared: a lost or doubled item would leave a
    // value out.
    std::set<LPARAM> seen;
    for (int i = 0; i < 5; ++i) seen.insert(paramOf(lv, i));
    EXPECT_EQ(seen, (std::set<LPARAM>{10, 20, 30, 40, 50}));

    LVFINDINFOA find{};
    find.flags = LVFI_PARAM;
    find.lParam = 40;
    // A start of -1 searches from the first item. The index found depends on the scrambled order,
    // so the item data is checked instead.
    int found = static_cast<int>(SendMessageA(lv, LVM_FINDITEMA, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find)));
    EXPECT_EQ(paramOf(lv, found), 40);
}

TEST_F(ListViewTest, SelectionChangesAreNotifiedAndCanBeRefused)
{
    HWND lv = report(LVS_SINGLESEL);
    for (int i = 0; i < 3; ++i) insertItem(lv, i, "item", i);
    clearNotes();
    setState(lv, 0, LVIS_SELECTED, LVIS_SELECTED);
    setState(lv, 1, LVIS_SELECTED, LVIS_SELECTED);
    std::vector<Note> changed = notes(LVN_ITEMCHANGED);
    // Two requests give three changes: item 0 selected, item 0 deselected to make room, then item
    // 1 selected.
    ASSERT_EQ(changed.size(), 3u);
    EXPECT_EQ(changed[0].list.iItem, 0);
    EXPECT_TRUE(changed[0].list.uNewState & LVIS_SELECTED);
    EXPECT_EQ(changed[1].list.iItem, 0);  // single selection: the old one goes first
    EXPECT_FALSE(changed[1].list.uNewState & LVIS_SELECTED);
    EXPECT_EQ(changed[2].list.iItem, 1);
    EXPECT_EQ(changed[2].list.uChanged, LVIF_STATE);
    EXPECT_EQ(codes({LVN_ITEMCHANGING}).size(), 3u);

    // A TRUE reply to LVN_ITEMCHANGING vetoes the change. Only item 2 is refused, so the
    // deselection of item 1 goes through, and nothing restores it afterwards.
    answer = [](NMHDR* hdr) -> LRESULT {
        auto* nm = reinterpret_cast<NMLISTVIEW*>(hdr);
        return hdr->code == LVN_ITEMCHANGING && nm->iItem == 2 ? TRUE : 0;
    };
    setState(lv, 2, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(stateOf(lv, 2, LVIS_SELECTED), 0u);
    EXPECT_EQ(stateOf(lv, 1, LVIS_SELECTED), 0u);  // deselected before the refusal
    EXPECT_EQ(SendMessageA(lv, LVM_GETSELECTEDCOUNT, 0, 0), 0);
}

TEST_F(ListViewTest, HitTestsAndMouseClicksInReportView)
{
    HWND lv = report();
    for (int i = 0; i < 4; ++i) insertItem(lv, i, "entry", i);
    RECT label = itemRect(lv, 1, LVIR_LABEL);
    UINT flags = 0;
    int sub = -1;
    EXPECT_EQ(hitTest(lv, POINT{label.left + 4, centre(label).y}, &flags, &sub), 1);
    EXPECT_EQ(flags, LVHT_ONITEMLABEL);
    EXPECT_EQ(sub, 0);
    // x = 160 lies just inside the second column, which starts at 150, so the same row is hit with
    // subitem 1.
    EXPECT_EQ(hitTest(lv, POINT{160, centre(label).y}, &flags, &sub), 1);
    EXPECT_EQ(sub, 1);
    // Inside the client area but under the four rows, which counts as nowhere. The next point, y =
    // 500, is outside the 300-pixel-high control and is reported by direction instead.
    EXPECT_EQ(hitTest(lv, POINT{20, 280}, &flags), -1);
    EXPECT_EQ(flags, LVHT_NOWHERE);
    EXPECT_EQ(hitTest(lv, POINT{20, 500}, &flags), -1);
    EXPECT_TRUE(flags & LVHT_BELOW);

    clearNotes();
    click(lv, POINT{label.left + 4, centre(label).y});
    EXPECT_TRUE(stateOf(lv, 1, LVIS_SELECTED | LVIS_FOCUSED) == (LVIS_SELECTED | LVIS_FOCUSED));
    std::vector<Note> clicks = notes(NM_CLICK);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].list.iItem, 1);
    EXPECT_EQ(GetFocus(), lv);

    clearNotes();
    // Counting the click made before the log was cleared, this is the second and third click at
    // one point. Exactly one double click and one activation are expected from them.
    click(lv, POINT{label.left + 4, centre(label).y});
    click(lv, POINT{label.left + 4, centre(label).y});
    EXPECT_EQ(codes({NM_DBLCLK, LVN_ITEMACTIVATE}), (std::vector<UINT>{NM_DBLCLK, LVN_ITEMACTIVATE}));
    EXPECT_EQ(notes(LVN_ITEMACTIVATE)[0].list.iItem, 1);

    // A right click reports NM_RCLICK, then the context menu reaches the parent.
    clearNotes();
    // Uses the y of row 2, so the right click lands on an item that was not selected before and
    // has to select it.
    click(lv, POINT{label.left + 4, centre(itemRect(lv, 2, LVIR_LABEL)).y}, 1);
    EXPECT_EQ(notes(NM_RCLICK).size(), 1u);
    EXPECT_EQ(messages(WM_CONTEXTMENU).size(), 1u);
    EXPECT_TRUE(stateOf(lv, 2, LVIS_SELECTED));
}

TEST_F(ListViewTest, CheckBoxesAreStateImagesToggledByClickAndSpace)
{
    HWND lv = report();
    // wParam is the mask of extended styles to change and lParam holds their new values.
    SendMessageA(lv, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);
    insertItem(lv, 0, "one", 1);
    insertItem(lv, 1, "two", 2);
    // The check box is kept as a state image number, counted from 1, in its own bits of the item
    // state: 1 is unchecked and 2 is checked.
    EXPECT_EQ(stateOf(lv, 0, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1));  // unchecked
    setState(lv, 1, INDEXTOSTATEIMAGEMASK(2), LVIS_STATEIMAGEMASK);
    EXPECT_EQ(stateOf(lv, 1, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(2));

    RECT bounds = itemRect(lv, 0, LVIR_BOUNDS);
    // Eight pixels in from the left edge of the row falls on the check box and not on the label.
    POINT box{bounds.left + 8, centre(bounds).y};
    UINT flags = 0;
    EXPECT_EQ(hitTest(lv, box, &flags), 0);
    EXPECT_EQ(flags, LVHT_ONITEMSTATEICON);
    clearNotes();
    click(lv, box);
    EXPECT_EQ(stateOf(lv, 0, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(2));
    std::vector<Note> changed = notes(LVN_ITEMCHANGED);
    ASSERT_FALSE(changed.empty());
    // The toggle must be the first change reported. Going from image 1 to image 2 flips both low
    // bits of the number, 1 ^ 2 = 3, hence the mask for 3.
    EXPECT_EQ((changed[0].list.uOldState ^ changed[0].list.uNewState) & LVIS_STATEIMAGEMASK, INDEXTOSTATEIMAGEMASK(3));
    // Space acts on the focused item, so this also depends on the click having given focus to the
    // list and to item 0.
    key(VK_SPACE);
    EXPECT_EQ(stateOf(lv, 0, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1));
}

TEST_F(ListViewTest, DeletingTellsTheParentAboutEveryItem)
{
    HWND lv = report();
    for (int i = 0; i < 3; ++i) insertItem(lv, i, "x", 100 + i);
    clearNotes();
    ASSERT_TRUE(SendMessageA(lv, LVM_DELETEITEM, 1, 0));
    ASSERT_EQ(notes(LVN_DELETEITEM).size(), 1u);
    // The notice still carries the data of the deleted item, which is how a parent can tell which
    // of its own objects to let go.
    EXPECT_EQ(notes(LVN_DELETEITEM)[0].list.lParam, 101);

    // Answering LVN_DELETEALLITEMS with FALSE asks for each item's own notification.
    clearNotes();
    // No `answer` is set, so the parent replies 0, which is FALSE. Two items are left, giving one
    // general notice followed by two single ones.
    SendMessageA(lv, LVM_DELETEALLITEMS, 0, 0);
    EXPECT_EQ(codes({LVN_DELETEALLITEMS, LVN_DELETEITEM}), (std::vector<UINT>{LVN_DELETEALLITEMS, LVN_DELETEITEM, LVN_DELETEITEM}));

    for (int i = 0; i < 2; ++i) insertItem(lv, i, "x", i);
    clearNotes();
    // TRUE means the parent needs no notice for single items, so only the general one is sent.
    answer = [](NMHDR* hdr) -> LRESULT { return hdr->code == LVN_DELETEALLITEMS ? TRUE : 0; };
    SendMessageA(lv, LVM_DELETEALLITEMS, 0, 0);
    EXPECT_EQ(codes({LVN_DELETEALLITEMS, LVN_DELETEITEM}), (std::vector<UINT>{LVN_DELETEALLITEMS}));

    // Destroying the control deletes its items with the same notifications.
    answer = nullptr;
    insertItem(lv, 0, "x", 7);
    clearNotes();
    DestroyWindow(lv);
    ASSERT_EQ(notes(LVN_DELETEITEM).size(), 1u);
    EXPECT_EQ(notes(LVN_DELETEITEM)[0].list.lParam, 7);
}

TEST_F(ListViewTest, IconViewPositionsAndNeighbours)
{
    HWND lv = create(WC_LISTVIEWA, LVS_ICON, 10, 10, 400, 300);
    HIMAGELIST large = ImageList_Create(32, 32, ILC_COLOR32, 4, 4);
    SendMessageA(lv, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(large));
    for (int i = 0; i < 4; ++i) insertItem(lv, i, "icon", i);
    // The items form a rectangle in an order unlike their indexes: 1 is top left, 3 top right, 2
    // bottom left and 0 bottom right. A neighbour search that followed indexes instead of
    // positions would fail.
    POINT places[] = {{200, 150}, {20, 10}, {20, 120}, {200, 10}};
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(SendMessageA(lv, LVM_SETITEMPOSITION32, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&places[i])));
    POINT p{};
    SendMessageA(lv, LVM_GETITEMPOSITION, 2, reinterpret_cast<LPARAM>(&p));
    EXPECT_EQ(p.x, 20);
    EXPECT_EQ(p.y, 120);

    LVFINDINFOA find{};
    find.flags = LVFI_NEARESTXY;
    // VK_HOME asks for the item at the top left, which is item 1 in this layout.
    find.vkDirection = VK_HOME;
    EXPECT_EQ(SendMessageA(lv, LVM_FINDITEMA, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find)), 1);
    EXPECT_EQ(SendMessageA(lv, LVM_GETNEXTITEM, 1, LVNI_BELOW), 2);
    // Nothing lies under the bottom row, so the search gives -1 and does not wrap round.
    EXPECT_EQ(SendMessageA(lv, LVM_GETNEXTITEM, 2, LVNI_BELOW), -1);
    EXPECT_EQ(SendMessageA(lv, LVM_GETNEXTITEM, 1, LVNI_TORIGHT), 3);
    EXPECT_EQ(SendMessageA(lv, LVM_GETNEXTITEM, 3, LVNI_BELOW), 0);

    // Hits on the icon and on the label.
    UINT flags = 0;
    EXPECT_EQ(hitTest(lv, centre(itemRect(lv, 3, LVIR_ICON)), &flags), 3);
    EXPECT_EQ(flags, LVHT_ONITEMICON);
    EXPECT_EQ(hitTest(lv, centre(itemRect(lv, 3, LVIR_LABEL)), &flags), 3);
    EXPECT_EQ(flags, LVHT_ONITEMLABEL);

    // Pressing an item and moving beyond the drag distance starts a drag.
    clearNotes();
    POINT start = centre(itemRect(lv, 1, LVIR_ICON));
    // The button stays down while the mouse moves 20 pixels each way, well past the usual drag
    // threshold of a few pixels.
    press(lv, start);
    moveTo(lv, POINT{start.x + 20, start.y + 20});
    std::vector<Note> drags = notes(LVN_BEGINDRAG);
    ASSERT_EQ(drags.size(), 1u);
    EXPECT_EQ(drags[0].list.iItem, 1);
    // The reported point is where the button went down, not where the mouse is now. The list must
    // also have let go of the mouse capture, so that the parent can take over the drag.
    EXPECT_EQ(drags[0].list.ptAction.x, start.x);
    EXPECT_NE(GetCapture(), lv);
    release();
    ImageList_Destroy(large);
}

TEST_F(ListViewTest, CustomDrawCanSkipItems)
{
    HWND lv = report();
    SendMessageA(lv, LVM_SETBKCOLOR, 0, RGB(255, 255, 255));
    insertItem(lv, 0, "WWWWWW", 0);
    insertItem(lv, 1, "WWWWWW", 1);
    std::vector<int> asked;
    // Custom drawing works in stages. The reply at the first stage asks for a notice before each
    // item; the reply to that notice then either skips the item or lets it be drawn, here with the
    // text colour changed to red.
    answer = [&](NMHDR* hdr) -> LRESULT {
        if (hdr->code != NM_CUSTOMDRAW) return 0;
        auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(hdr);
        if (cd->nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
        if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
            asked.push_back(static_cast<int>(cd->nmcd.dwItemSpec));
            if (cd->nmcd.dwItemSpec == 1) return CDRF_SKIPDEFAULT;
            cd->clrText = RGB(255, 0, 0);
        }
        return CDRF_DODEFAULT;
    };
    InvalidateRect(lv, nullptr, TRUE);
    int w = 0, h = 0;
    // The screenshot carries out the pending repaint, so this call is what triggers the
    // custom-draw notices. The list checked below therefore expects each item to be drawn exactly
    // once.
    std::vector<uint32_t> px = screenshot(lv, w, h);
    POINT origin = clientOrigin(lv);
    EXPECT_EQ(asked, (std::vector<int>{0, 1}));
    // Counts reddish pixels in a rectangle given in client coordinates. The limits let in the
    // softened edges of red text but rule out the white background, whose green is 255, and black
    // text.
    auto redIn = [&](RECT r) {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                COLORREF c = at(px, w, origin.x + x, origin.y + y);
                if (GetRValue(c) > 180 && GetGValue(c) < 100) ++n;
            }
        return n;
    };
    EXPECT_GT(redIn(itemRect(lv, 0, LVIR_LABEL)), 10);
    EXPECT_EQ(redIn(itemRect(lv, 1, LVIR_LABEL)), 0);
}

TEST_F(ListViewTest, ScreenshotShowsItemImagesAndTheBackgroundImage)
{
    HWND lv = create(WC_LISTVIEWA, LVS_ICON, 10, 10, 400, 300);
    HIMAGELIST large = ImageList_Create(32, 32, ILC_COLOR24 | ILC_MASK, 2, 2);
    for (COLORREF c : {RGB(220, 0, 0), RGB(0, 0, 220)}) {
        // An 8-pixel hole in a 32-pixel image spans 12 to 19, so the image's centre is transparent
        // and a point 3 pixels in from its corner is solid.
        HBITMAP b = solidBitmap(32, 32, c, 8, RGB(255, 0, 255));
        ImageList_AddMasked(large, b, RGB(255, 0, 255));
        DeleteObject(b);
    }
    SendMessageA(lv, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(large));
    insertItem(lv, 0, "Red", 0, 0);
    insertItem(lv, 1, "Blue", 1, 1);
    HBITMAP tile = solidBitmap(16, 16, RGB(0, 200, 0));
    LVBKIMAGEA bk{};
    bk.ulFlags = LVBKIF_SOURCE_HBITMAP | LVBKIF_STYLE_TILE;
    bk.hbm = tile;  // the list owns it from now on
    ASSERT_TRUE(SendMessageA(lv, LVM_SETBKIMAGEA, 0, reinterpret_cast<LPARAM>(&bk)));

    int w = 0, h = 0;
    std::vector<uint32_t> px = screenshot(lv, w, h);
    RECT client{};
    GetClientRect(lv, &client);
    POINT origin = clientOrigin(lv);
    int ox = origin.x, oy = origin.y;
    for (int i = 0; i < 2; ++i) {
        RECT icon = itemRect(lv, i, LVIR_ICON);
        COLORREF body = at(px, w, ox + icon.left + 3, oy + icon.top + 3);
        COLORREF hole = at(px, w, ox + (icon.left + icon.right) / 2, oy + (icon.top + icon.bottom) / 2);
        EXPECT_EQ(body, i == 0 ? RGB(220, 0, 0) : RGB(0, 0, 220)) << "item " << i;
        EXPECT_EQ(hole, RGB(0, 200, 0)) << "the mask shows the background image";
    }
    // A point near the far corner is away from both items. Finding the 16x16 tile's colour there
    // shows that the tile is repeated across the whole client area.
    EXPECT_EQ(at(px, w, ox + client.right - 5, oy + client.bottom - 5), RGB(0, 200, 0));
    ImageList_Destroy(large);
}

TEST_F(ListViewTest, LabelEditingAsksTheParentAtBothEnds)
{
    HWND lv = report(LVS_EDITLABELS);
    insertItem(lv, 0, "first", 1);
    insertItem(lv, 1, "second", 2);

    // TRUE at the start of editing refuses it, so no edit control is made and the message returns
    // 0.
    answer = [](NMHDR* hdr) -> LRESULT { return hdr->code == LVN_BEGINLABELEDITA ? TRUE : 0; };
    EXPECT_EQ(SendMessageA(lv, LVM_EDITLABELA, 1, 0), 0);

    // At the end the meaning is reversed: TRUE accepts the new text.
    answer = [](NMHDR* hdr) -> LRESULT { return hdr->code == LVN_ENDLABELEDITA ? TRUE : 0; };
    clearNotes();
    auto edit = reinterpret_cast<HWND>(SendMessageA(lv, LVM_EDITLABELA, 1, 0));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(SendMessageA(lv, LVM_GETEDITCONTROL, 0, 0), reinterpret_cast<LRESULT>(edit));
    EXPECT_EQ(GetFocus(), edit);
    ASSERT_EQ(notes(LVN_BEGINLABELEDITA).size(), 1u);
    EXPECT_EQ(notes(LVN_BEGINLABELEDITA)[0].list.iItem, 1);
    EXPECT_EQ(notes(LVN_BEGINLABELEDITA)[0].text, "second");
    // Typed as real key events with the character alongside. The result is "Tree" and not
    // "secondTree", so the old text must be fully selected when editing starts.
    for (char c : std::string("Tree")) {
        korvelin::user::InjectKey(static_cast<BYTE>(std::toupper(c)), true, c);
        korvelin::user::InjectKey(static_cast<BYTE>(std::toupper(c)), false);
    }
    // Return commits the edit: the edit control is destroyed, the text is offered to the parent,
    // and focus goes back to the list.
    key(VK_RETURN);
    EXPECT_FALSE(IsWindow(edit));
    ASSERT_EQ(notes(LVN_ENDLABELEDITA).size(), 1u);
    EXPECT_EQ(notes(LVN_ENDLABELEDITA)[0].text, "Tree");
    EXPECT_EQ(textOf(lv, 1), "Tree");
    EXPECT_EQ(GetFocus(), lv);

    // Escape ends without a text; a parent that answers FALSE keeps the old one.
    for (UINT ending : {static_cast<UINT>(VK_ESCAPE), static_cast<UINT>(VK_RETURN)}) {
        // With no `answer` the parent replies 0 to the end notice, which rejects the text. Both
        // endings therefore leave "first" in place and differ only in the text reported.
        answer = nullptr;
        clearNotes();
        edit = reinterpret_cast<HWND>(SendMessageA(lv, LVM_EDITLABELA, 0, 0));
        ASSERT_NE(edit, nullptr);
        SetWindowTextA(edit, "changed");
        key(static_cast<BYTE>(ending));
        ASSERT_EQ(notes(LVN_ENDLABELEDITA).size(), 1u);
        EXPECT_EQ(notes(LVN_ENDLABELEDITA)[0].text, ending == VK_ESCAPE ? "<null>" : "changed");
        EXPECT_EQ(textOf(lv, 0), "first");
    }

    // F2 edits the focused item.
    setState(lv, 0, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
    // Injected keys go to the window with the focus, so the list needs it for F2 to arrive.
    SetFocus(lv);
    key(VK_F2);
    EXPECT_NE(SendMessageA(lv, LVM_GETEDITCONTROL, 0, 0), 0);
}

TEST_F(ListViewTest, IconLabelsCutToTheirLinesEndInAnEllipsis)
{
    HDC dc = GetDC(nullptr);
    // Both fitting and measuring depend on the font selected here, and the height limit is taken
    // from the same font's metrics.
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    const UINT format = DT_CENTER | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX | DT_TOP;
    const std::string text = "Erdgeschoss Nordfl\xfc" "gel mit Treppenhaus und Aufzug";
    const std::string cut = korvelin::comctl::FitLabelLines(dc, text, 60, 2 * tm.tmHeight, format);
    // At least four characters means that some of the label survives in front of the three dots.
    ASSERT_GE(cut.size(), 4u);
    EXPECT_EQ(cut.substr(cut.size() - 3), "...");
    // Without its dots the result must be an unchanged beginning of the text, so nothing was
    // dropped from the middle.
    EXPECT_EQ(text.compare(0, cut.size() - 3, cut, 0, cut.size() - 3), 0) << cut;
    RECT r{0, 0, 60, 0};
    // Measures the shortened text with the same width and format. DT_CALCRECT draws nothing and
    // sets `bottom` to the height needed, which must stay within two lines.
    DrawTextA(dc, cut.c_str(), -1, &r, format | DT_CALCRECT);
    EXPECT_LE(r.bottom, 2 * tm.tmHeight);
    // A label that fits stays whole.
    EXPECT_EQ(korvelin::comctl::FitLabelLines(dc, "Keller", 60, 2 * tm.tmHeight, format), "Keller");
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
}
