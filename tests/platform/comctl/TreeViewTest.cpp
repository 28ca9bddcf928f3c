/*
 * Builds tree views item by item and checks their order, notifications, hit tests, painting and
 * label editing. Small wrappers turn the tree messages into calls on item handles, and the tests
 * combine them with simulated clicks and keys. As the parent, a test answers notifications through
 * `answer`, then looks at the recorded notes. clearNotes() separates one step from the next,
 * because the record otherwise keeps growing. Handles stay usable only until their item or one of
 * its ancestors is deleted, and several tests check what happens just before and after that.
 */
#include "ComctlTestSupport.h"

#include <cstring>

using namespace comctltest;

namespace {

// A `children` of -2 means "not given": 0, 1 and -1 (ask the parent) all have a meaning to the
// control, so none of them could serve as the default. Without the mask bit the value in cChildren
// is ignored.
HTREEITEM insertItem(HWND tv, HTREEITEM parent, HTREEITEM after, const char* text, LPARAM param = 0, int children = -2)
{
    TVINSERTSTRUCTA in{};
    in.hParent = parent;
    in.hInsertAfter = after;
    in.item.mask = TVIF_TEXT | TVIF_PARAM | (children != -2 ? TVIF_CHILDREN : 0);
    in.item.pszText = const_cast<LPSTR>(text);
    in.item.lParam = param;
    in.item.cChildren = children;
    return reinterpret_cast<HTREEITEM>(SendMessageA(tv, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&in)));
}

// `code` picks the relation. For root, caret, drop highlight and first visible the starting item
// plays no part, so the tests pass null.
HTREEITEM next(HWND tv, HTREEITEM item, UINT code)
{
    return reinterpret_cast<HTREEITEM>(SendMessageA(tv, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
}

// Returns "<invalid>" when the control refuses the handle, so a deleted item can be told from one
// with an empty text.
std::string textOf(HWND tv, HTREEITEM item)
{
    char buffer[128] = {};
    TVITEMA it{};
    it.mask = TVIF_TEXT;
    it.hItem = item;
    it.pszText = buffer;
    it.cchTextMax = sizeof buffer;
    if (!SendMessageA(tv, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it))) return "<invalid>";
    return buffer;
}

UINT stateOf(HWND tv, HTREEITEM item, UINT mask) { return static_cast<UINT>(SendMessageA(tv, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), mask)); }

RECT itemRect(HWND tv, HTREEITEM item, bool textOnly)
{
    RECT r{};
    // The message expects the item handle in the first bytes of the very rectangle it will fill.
    // Copying the bytes avoids writing a handle through a pointer of the wrong type.
    std::memcpy(&r, &item, sizeof item);
    // On failure r still holds the bytes of the handle, so an empty rectangle is returned in its
    // place.
    if (!SendMessageA(tv, TVM_GETITEMRECT, textOnly, reinterpret_cast<LPARAM>(&r))) return RECT{};
    return r;
}

POINT centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// The code decides what is set: the caret by default, or the drop highlight or the first visible
// row.
bool selectItem(HWND tv, HTREEITEM item, UINT code = TVGN_CARET)
{
    return SendMessageA(tv, TVM_SELECTITEM, code, reinterpret_cast<LPARAM>(item)) != 0;
}

// A negative result puts `a` first, so 39 comes before 38. Comparing instead of subtracting cannot
// overflow or lose bits when LPARAM is wider than int.
int compareDescending(LPARAM a, LPARAM b, LPARAM) { return a > b ? -1 : a < b ? 1 : 0; }

}  // namespace

class TreeViewTest : public ComctlTest {
protected:
    // A style passed in replaces the whole default list. TVS_SHOWSELALWAYS in the default is what
    // keeps a selection visible without the focus.
    HWND tree(DWORD style = TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS)
    {
        return create(WC_TREEVIEWA, style, 10, 10, 300, 300);
    }
};

TEST_F(TreeViewTest, InsertsAtTheRequestedPlaceAndWalks)
{
    HWND tv = tree();
    HTREEITEM b = insertItem(tv, TVI_ROOT, TVI_LAST, "B");
    HTREEITEM d = insertItem(tv, TVI_ROOT, TVI_LAST, "D");
    HTREEITEM a = insertItem(tv, TVI_ROOT, TVI_FIRST, "A");
    // The top level is A, B, D at this point. Sorting ignores case and puts "c" between B and D,
    // where a plain byte comparison would put it last.
    HTREEITEM c = insertItem(tv, TVI_ROOT, TVI_SORT, "c");
    HTREEITEM e = insertItem(tv, TVI_ROOT, b, "E");  // after a given sibling
    HTREEITEM child = insertItem(tv, a, TVI_LAST, "A1");
    ASSERT_TRUE(a && b && c && d && e && child);
    // Counts items at every level, including A1 under its collapsed parent.
    EXPECT_EQ(SendMessageA(tv, TVM_GETCOUNT, 0, 0), 6);

    std::string order;
    // Follows siblings only, so A1 is not part of the string. A null handle ends the walk.
    for (HTREEITEM i = next(tv, nullptr, TVGN_ROOT); i; i = next(tv, i, TVGN_NEXT)) order += textOf(tv, i);
    EXPECT_EQ(order, "ABEcD");
    EXPECT_EQ(next(tv, c, TVGN_PREVIOUS), e);
    EXPECT_EQ(next(tv, a, TVGN_CHILD), child);
    EXPECT_EQ(next(tv, child, TVGN_PARENT), a);
    EXPECT_EQ(next(tv, a, TVGN_PARENT), nullptr);
    // A collapsed parent hides its child from the visible order.
    EXPECT_EQ(next(tv, a, TVGN_NEXTVISIBLE), b);

    // Handles of deleted items are refused.
    ASSERT_TRUE(SendMessageA(tv, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(a)));
    // Deleting A took A1 with it, so the child's handle is refused as well, and the count falls
    // from 6 to 4.
    EXPECT_EQ(textOf(tv, child), "<invalid>");
    EXPECT_EQ(insertItem(tv, a, TVI_LAST, "orphan"), nullptr);
    EXPECT_EQ(SendMessageA(tv, TVM_GETCOUNT, 0, 0), 4);
}

TEST_F(TreeViewTest, CallbackTextAndChildrenLoadedWhileExpanding)
{
    HWND tv = tree();
    // The child count of 1 gives the folder an expand button although it has no children yet. The
    // 42 comes back to the parent in lParam when the text is asked for.
    HTREEITEM folder = insertItem(tv, TVI_ROOT, TVI_LAST, LPSTR_TEXTCALLBACKA, 42, 1);
    insertItem(tv, TVI_ROOT, TVI_LAST, "after");
    int loads = 0;
    answer = [&](NMHDR* hdr) -> LRESULT {
        if (hdr->code == TVN_GETDISPINFOA) {
            auto* info = reinterpret_cast<NMTVDISPINFOA*>(hdr);
            // The control supplies the buffer and its size. The mask is checked first, since the
            // same notification can also ask for things other than text.
            if (info->item.mask & TVIF_TEXT) std::snprintf(info->item.pszText, static_cast<size_t>(info->item.cchTextMax), "Folder %d", static_cast<int>(info->item.lParam));
        }
        if (hdr->code == TVN_ITEMEXPANDINGA) {
            auto* nm = reinterpret_cast<NMTREEVIEWA*>(hdr);
            // Loads only on expanding and only while there are no children, so a collapse or a
            // later expansion does not add the two items again.
            if (nm->action == TVE_EXPAND && !next(hdr->hwndFrom, nm->itemNew.hItem, TVGN_CHILD)) {
                ++loads;
                // This runs before the item opens, so the new children are already part of the
                // expansion that asked for them.
                insertItem(hdr->hwndFrom, nm->itemNew.hItem, TVI_LAST, "one");
                insertItem(hdr->hwndFrom, nm->itemNew.hItem, TVI_LAST, "two");
            }
        }
        return 0;
    };
    EXPECT_EQ(textOf(tv, folder), "Folder 42");

    ASSERT_TRUE(SendMessageA(tv, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(folder)));
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(stateOf(tv, folder, TVIS_EXPANDED | TVIS_EXPANDEDONCE), TVIS_EXPANDED | TVIS_EXPANDEDONCE);
    HTREEITEM first = next(tv, folder, TVGN_NEXTVISIBLE);
    EXPECT_EQ(textOf(tv, first), "one");  // the children show at once
    EXPECT_EQ(codes({TVN_ITEMEXPANDINGA, TVN_ITEMEXPANDEDA}), (std::vector<UINT>{TVN_ITEMEXPANDINGA, TVN_ITEMEXPANDEDA}));

    // Once expanded, TVM_EXPAND is quiet; the user's expansions are not.
    clearNotes();
    SendMessageA(tv, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(folder));
    // Leaves the folder open again, which the left arrow below needs in order to have something to
    // collapse.
    SendMessageA(tv, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(folder));
    EXPECT_TRUE(codes({TVN_ITEMEXPANDINGA, TVN_ITEMEXPANDEDA}).empty());
    SetFocus(tv);
    selectItem(tv, folder);
    key(VK_LEFT);
    EXPECT_EQ(stateOf(tv, folder, TVIS_EXPANDED), 0u);
    EXPECT_EQ(codes({TVN_ITEMEXPANDINGA, TVN_ITEMEXPANDEDA}), (std::vector<UINT>{TVN_ITEMEXPANDINGA, TVN_ITEMEXPANDEDA}));

    // TVE_COLLAPSERESET drops the children; the next expansion asks again, and a refusal holds.
    SendMessageA(tv, TVM_EXPAND, TVE_COLLAPSE | TVE_COLLAPSERESET, reinterpret_cast<LPARAM>(folder));
    // The reset also clears TVIS_EXPANDEDONCE, which is why the next TVM_EXPAND notifies the
    // parent again and can be refused.
    EXPECT_EQ(next(tv, folder, TVGN_CHILD), nullptr);
    answer = [](NMHDR* hdr) -> LRESULT { return hdr->code == TVN_ITEMEXPANDINGA ? TRUE : 0; };
    EXPECT_FALSE(SendMessageA(tv, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(folder)));
    EXPECT_EQ(stateOf(tv, folder, TVIS_EXPANDED), 0u);
}

TEST_F(TreeViewTest, SelectionIsNotifiedRefusableAndMovesOffDeletedItems)
{
    HWND tv = tree();
    HTREEITEM a = insertItem(tv, TVI_ROOT, TVI_LAST, "A", 1);
    HTREEITEM b = insertItem(tv, TVI_ROOT, TVI_LAST, "B", 2);
    HTREEITEM b1 = insertItem(tv, b, TVI_LAST, "B1", 21);
    HTREEITEM c = insertItem(tv, TVI_ROOT, TVI_LAST, "C", 3);

    ASSERT_TRUE(selectItem(tv, a));
    clearNotes();
    ASSERT_TRUE(selectItem(tv, b1));  // under a collapsed parent: the parent opens
    EXPECT_TRUE(stateOf(tv, b, TVIS_EXPANDED));
    std::vector<Note> changed = notes(TVN_SELCHANGEDA);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].tree.itemOld.hItem, a);
    EXPECT_EQ(changed[0].tree.itemNew.hItem, b1);
    EXPECT_EQ(changed[0].tree.itemNew.lParam, 21);
    // A selection made by message is reported as TVC_UNKNOWN, while one made by a click is
    // reported as TVC_BYMOUSE.
    EXPECT_EQ(changed[0].tree.action, TVC_UNKNOWN);
    EXPECT_EQ(next(tv, nullptr, TVGN_CARET), b1);
    EXPECT_TRUE(stateOf(tv, b1, TVIS_SELECTED));
    EXPECT_FALSE(stateOf(tv, a, TVIS_SELECTED));

    answer = [](NMHDR* hdr) -> LRESULT { return hdr->code == TVN_SELCHANGINGA ? TRUE : 0; };
    EXPECT_FALSE(selectItem(tv, c));
    EXPECT_EQ(next(tv, nullptr, TVGN_CARET), b1);

    // Deleting the selected branch hands the selection on, then tells about each item, children first.
    answer = nullptr;
    // The caret moves from B1 up to its parent, so the deletion below hits the selected item and
    // its child together.
    selectItem(tv, b);
    clearNotes();
    SendMessageA(tv, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(b));
    // B has a next sibling, C, and that one takes over the selection.
    EXPECT_EQ(next(tv, nullptr, TVGN_CARET), c);
    std::vector<Note> deleted = notes(TVN_DELETEITEMA);
    ASSERT_EQ(deleted.size(), 2u);
    // The child B1 with 21 is reported before its parent B with 2. lParam is what lets an owner
    // find the data that belongs to an item going away.
    EXPECT_EQ(deleted[0].tree.itemOld.lParam, 21);
    EXPECT_EQ(deleted[1].tree.itemOld.lParam, 2);
    // The selection must have moved on before the first item is reported deleted.
    EXPECT_EQ(codes({TVN_SELCHANGEDA, TVN_DELETEITEMA}).front(), TVN_SELCHANGEDA);

    // Deleting everything (also by destroying the control) tells about every item.
    clearNotes();
    DestroyWindow(tv);
    // A and C are the two items left. The parent outlives the tree and so still receives their
    // notifications.
    EXPECT_EQ(notes(TVN_DELETEITEMA).size(), 2u);
}

TEST_F(TreeViewTest, HitTestsClicksAndButtons)
{
    HWND tv = tree();
    HTREEITEM a = insertItem(tv, TVI_ROOT, TVI_LAST, "Alpha");
    insertItem(tv, a, TVI_LAST, "child");
    HTREEITEM b = insertItem(tv, TVI_ROOT, TVI_LAST, "Beta");
    RECT label = itemRect(tv, b, true);
    ASSERT_GT(label.right, label.left);

    // The caller fills in pt in client coordinates. The message returns the item and writes into
    // flags which part of it was hit.
    TVHITTESTINFO info{};
    info.pt = centre(label);
    EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessageA(tv, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info))), b);
    EXPECT_EQ(info.flags, TVHT_ONITEMLABEL);
    info.pt = POINT{label.right + 20, centre(label).y};
    SendMessageA(tv, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.flags, TVHT_ONITEMRIGHT);
    // Only two rows show at the top of the tree, so y 250 lies below both of them.
    info.pt = POINT{20, 250};
    EXPECT_EQ(SendMessageA(tv, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)), 0);
    EXPECT_EQ(info.flags, TVHT_NOWHERE);
    // The child's parent is collapsed, so the control gives no rectangle and itemRect() returns an
    // empty one.
    EXPECT_EQ(itemRect(tv, next(tv, a, TVGN_CHILD), true).right, 0);  // hidden: no rectangle

    clearNotes();
    click(tv, centre(label));
    EXPECT_EQ(next(tv, nullptr, TVGN_CARET), b);
    std::vector<Note> changed = notes(TVN_SELCHANGEDA);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].tree.action, TVC_BYMOUSE);
    EXPECT_EQ(notes(NM_CLICK).size(), 1u);

    // The expand button sits left of the item.
    RECT line = itemRect(tv, a, false);
    RECT alpha = itemRect(tv, a, true);
    // The label's left edge gives the horizontal place and the whole row gives the height. The hit
    // test below confirms the point before it is clicked.
    POINT button{alpha.left - 10, centre(line).y};
    info.pt = button;
    SendMessageA(tv, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.flags, TVHT_ONITEMBUTTON);
    click(tv, button);
    EXPECT_TRUE(stateOf(tv, a, TVIS_EXPANDED));
    EXPECT_EQ(next(tv, nullptr, TVGN_CARET), b);  // the button does not select

    // A double click on an item toggles it when the parent leaves NM_DBLCLK alone.
    click(tv, centre(alpha));
    // Two clicks at the same point make one double click. The button had opened Alpha, so the
    // toggle closes it.
    click(tv, centre(alpha));
    EXPECT_EQ(notes(NM_DBLCLK).size(), 1u);
    EXPECT_FALSE(stateOf(tv, a, TVIS_EXPANDED));
}

TEST_F(TreeViewTest, CheckBoxesAddedAfterCreationShowAsStateImages)
{
    HWND tv = tree();
    // The style is added before any item exists, and items inserted afterwards start with state
    // image 1, the unchecked box.
    SetWindowLongA(tv, GWL_STYLE, GetWindowLongA(tv, GWL_STYLE) | TVS_CHECKBOXES);
    HTREEITEM a = insertItem(tv, TVI_ROOT, TVI_LAST, "visible");
    HTREEITEM b = insertItem(tv, TVI_ROOT, TVI_LAST, "hidden");
    EXPECT_EQ(stateOf(tv, a, TVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1));

    TVITEMA set{};
    set.mask = TVIF_STATE;
    set.hItem = a;
    set.state = INDEXTOSTATEIMAGEMASK(2);
    set.stateMask = TVIS_STATEIMAGEMASK;
    ASSERT_TRUE(SendMessageA(tv, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&set)));
    // The state image index sits in bits 12 to 15, so shifting by 12 gives the number itself: 2 is
    // checked.
    EXPECT_EQ(stateOf(tv, a, TVIS_STATEIMAGEMASK) >> 12, 2u);

    RECT line = itemRect(tv, b, false), label = itemRect(tv, b, true);
    POINT box{label.left - 8, centre(line).y};
    TVHITTESTINFO info{};
    info.pt = box;
    SendMessageA(tv, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.flags, TVHT_ONITEMSTATEICON);
    click(tv, box);
    // The click takes the box from 1 to 2, and the space bar below takes it back to 1. Space acts
    // on the caret item, so the item is selected first.
    EXPECT_EQ(stateOf(tv, b, TVIS_STATEIMAGEMASK) >> 12, 2u);
    selectItem(tv, b);
    key(VK_SPACE);
    EXPECT_EQ(stateOf(tv, b, TVIS_STATEIMAGEMASK) >> 12, 1u);
}

TEST_F(TreeViewTest, DropHighlightFirstVisibleAndSorting)
{
    HWND tv = tree();
    std::vector<HTREEITEM> items;
    // Forty rows let the tree scroll until row 20 stands at the top. They share one text, so only
    // lParam can tell them apart when sorting.
    for (int i = 0; i < 40; ++i) items.push_back(insertItem(tv, TVI_ROOT, TVI_LAST, "row", i));

    ASSERT_TRUE(selectItem(tv, items[3], TVGN_DROPHILITE));
    EXPECT_EQ(next(tv, nullptr, TVGN_DROPHILITE), items[3]);
    EXPECT_TRUE(stateOf(tv, items[3], TVIS_DROPHILITED));
    // There is a single drop highlight: setting it on another item takes it away from the first,
    // and null removes it altogether.
    selectItem(tv, items[5], TVGN_DROPHILITE);
    EXPECT_FALSE(stateOf(tv, items[3], TVIS_DROPHILITED));
    selectItem(tv, nullptr, TVGN_DROPHILITE);
    EXPECT_EQ(next(tv, nullptr, TVGN_DROPHILITE), nullptr);

    ASSERT_TRUE(selectItem(tv, items[20], TVGN_FIRSTVISIBLE));
    EXPECT_EQ(next(tv, nullptr, TVGN_FIRSTVISIBLE), items[20]);
    EXPECT_LT(itemRect(tv, items[20], false).top, 2);

    // The callback receives the lParam values of two items, not their handles, so 39 has to come
    // first and 38 after it.
    TVSORTCB sort{TVI_ROOT, compareDescending, 0};
    ASSERT_TRUE(SendMessageA(tv, TVM_SORTCHILDRENCB, 0, reinterpret_cast<LPARAM>(&sort)));
    EXPECT_EQ(next(tv, nullptr, TVGN_ROOT), items[39]);
    EXPECT_EQ(next(tv, items[39], TVGN_NEXT), items[38]);
}

TEST_F(TreeViewTest, UnfocusedSelectionStaysVisibleOnTheFaceColour)
{
    // A tree that took its dialog's colour, without the focus: the selection still shows.
    HWND tv = tree();
    // An unfocused selection is normally painted in this same colour, so on this background it
    // would vanish unless the tree picks another.
    SendMessageA(tv, TVM_SETBKCOLOR, 0, static_cast<LPARAM>(GetSysColor(COLOR_BTNFACE)));
    HTREEITEM item = insertItem(tv, TVI_ROOT, TVI_LAST, "Erdgeschoss");
    ASSERT_TRUE(selectItem(tv, item));
    SetFocus(parent);
    // Paints at once, so the screenshot cannot show the state from before the focus moved.
    RedrawWindow(tv, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    int w = 0, h = 0;
    std::vector<uint32_t> px = screenshot(tv, w, h);
    // The screenshot covers the whole window, while item rectangles count from the client area, so
    // the origin has to be added. One pixel inside the label's corner is background, clear of the
    // letters.
    const POINT origin = clientOrigin(tv);
    const RECT label = itemRect(tv, item, true);
    EXPECT_NE(at(px, w, origin.x + label.left + 1, origin.y + label.top + 1), GetSysColor(COLOR_BTNFACE));

    // On a white tree it keeps the face colour.
    SendMessageA(tv, TVM_SETBKCOLOR, 0, static_cast<LPARAM>(RGB(255, 255, 255)));
    RedrawWindow(tv, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    px = screenshot(tv, w, h);
    EXPECT_EQ(at(px, w, origin.x + label.left + 1, origin.y + label.top + 1), GetSysColor(COLOR_BTNFACE));
}

TEST_F(TreeViewTest, LabelEditingAsksTheParentAtBothEnds)
{
    // TVS_EDITLABELS is not in the default style, and without it the tree does not edit labels.
    HWND tv = tree(TVS_HASBUTTONS | TVS_EDITLABELS);
    HTREEITEM a = insertItem(tv, TVI_ROOT, TVI_LAST, "Walls");
    HTREEITEM b = insertItem(tv, TVI_ROOT, TVI_LAST, "Roof");

    answer = [](NMHDR* hdr) -> LRESULT { return hdr->code == TVN_BEGINLABELEDITA ? TRUE : 0; };
    EXPECT_EQ(SendMessageA(tv, TVM_EDITLABELA, 0, reinterpret_cast<LPARAM>(b)), 0);

    // The same answer means the opposite at the two ends: TRUE to the begin notification forbids
    // the edit, TRUE to the end notification accepts the new text.
    answer = [](NMHDR* hdr) -> LRESULT { return hdr->code == TVN_ENDLABELEDITA ? TRUE : 0; };
    clearNotes();
    auto edit = reinterpret_cast<HWND>(SendMessageA(tv, TVM_EDITLABELA, 0, reinterpret_cast<LPARAM>(b)));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(GetFocus(), edit);
    EXPECT_EQ(notes(TVN_BEGINLABELEDITA)[0].text, "Roof");
    EXPECT_EQ(notes(TVN_BEGINLABELEDITA)[0].tree.itemNew.hItem, b);
    SetWindowTextA(edit, "Attic");
    // The key goes to the edit control, which took the focus when it opened. Return ends the edit
    // and offers "Attic" to the parent.
    key(VK_RETURN);
    EXPECT_FALSE(IsWindow(edit));
    EXPECT_EQ(notes(TVN_ENDLABELEDITA)[0].text, "Attic");
    EXPECT_EQ(textOf(tv, b), "Attic");

    // Escape (or TVM_ENDEDITLABELNOW with cancel) ends without a text.
    clearNotes();
    SendMessageA(tv, TVM_EDITLABELA, 0, reinterpret_cast<LPARAM>(a));
    ASSERT_TRUE(SendMessageA(tv, TVM_ENDEDITLABELNOW, TRUE, 0));
    // A cancelled edit reports a null text pointer, recorded as "<null>". Even though the parent
    // still answers TRUE, the label keeps its old text.
    EXPECT_EQ(notes(TVN_ENDLABELEDITA)[0].text, "<null>");
    EXPECT_EQ(textOf(tv, a), "Walls");
    EXPECT_EQ(SendMessageA(tv, TVM_GETEDITCONTROL, 0, 0), 0);

    // Deleting the edited item ends the edit first.
    clearNotes();
    edit = reinterpret_cast<HWND>(SendMessageA(tv, TVM_EDITLABELA, 0, reinterpret_cast<LPARAM>(a)));
    SendMessageA(tv, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(a));
    EXPECT_FALSE(IsWindow(edit));
    // The end of the edit has to be reported while its item still exists, hence before the
    // deletion.
    EXPECT_EQ(codes({TVN_ENDLABELEDITA, TVN_DELETEITEMA}), (std::vector<UINT>{TVN_ENDLABELEDITA, TVN_DELETEITEMA}));
}
