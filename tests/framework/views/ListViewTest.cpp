// The list view and its item layer: texts given at display time, check boxes, label editing,
// the data exchange, item ownership, image lists, icon spacing, selection and activation, the
// context menus and drag and drop within the list and to other windows.
#include "TestViews.h"
#include "ViewTestSupport.h"

#include "framework/core/CCmdUIEx.h"
#include "framework/core/RegisteredMessages.h"
#include "framework/views/CCLVIWithEditLabel.h"
#include "gdiplus/Gdiplus.h"

using namespace viewtest;

namespace {

// The Windows language id of US English. It serves both as the key of an item's translated text
// and as the display language to switch to.
constexpr WORD kEnglish = 0x0409;

class ListViewTest : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use host
        // without checking it again.
        ASSERT_TRUE(host.Create(100, 100, 700, 400));
    }
    // A test that needs a subclass passes in a fresh object, which is then created here as a child
    // of host; with none given, a plain CTestListView is made. The default size of 320 by 300
    // leaves room beside a single entry, which the context menu test uses when it clicks at
    // 300,280.
    CTestListView* MakeView(DWORD style = LVS_ICON, CTestListView* view = nullptr, RECT rect = {0, 0, 320, 300})
    {
        if (!view) view = new CTestListView;
        // EXPECT rather than ASSERT: the ASSERT macros of GoogleTest return without a value, so
        // they do not compile in a function that returns a pointer.
        EXPECT_TRUE(view->Create(&host, rect, style));
        return view;
    }
    // Appends the entry unchecked, since index -1 means the end of the list. Items given the same
    // log write into one call list, which lets a test check the order of calls across several
    // items.
    CTestListItem* Add(CTestListView* view, const std::string& text, std::shared_ptr<ItemLog> log = nullptr)
    {
        auto* item = log ? new CTestListItem(text, log) : new CTestListItem(text);
        EXPECT_GE(view->InsertItem(item, -1, false), 0);
        return item;
    }
    static std::string Text(CTestListView* view, int index)
    {
        // Asks the control, not the item, so the result is what the user would see. The characters
        // are copied into the std::string before the temporary that GetItemText returned goes
        // away.
        return static_cast<const char*>(view->GetListCtrl().GetItemText(index, 0));
    }
    // The centre of an entry's icon, in screen coordinates.
    static POINT IconCentre(CTestListView* view, int index)
    {
        RECT r;
        // The rectangle comes back in client coordinates, while the mouse helpers and
        // WM_CONTEXTMENU work with screen coordinates, hence the conversion of the centre.
        view->GetListCtrl().GetItemRect(index, &r, LVIR_ICON);
        return ScreenPoint(view->m_hWnd, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }

    CTestHost host;
};

// Records what the items' context menus were asked to show.
class CMenuRecordingItem : public CTestListItem {
public:
    using CTestListItem::CTestListItem;
    // Logs the position as it arrives, so the test can compare it with the screen point it sent in
    // WM_CONTEXTMENU.
    void ShowContextMenu(CWnd*, int x, int y) override { log->calls.push_back("menu " + std::to_string(x) + "," + std::to_string(y)); }
};

class COverlayListView : public CTestListView {
public:
    // Reports picture 30 as an overlay in both image lists. Reset must then keep pictures 0 to 30,
    // that is 31 of them, instead of the usual 20.
    bool GetOverlayImages(int overlays[4], bool* inLarge, bool* inSmall) override
    {
        overlays[0] = 30;
        *inLarge = *inSmall = true;
        return true;
    }
};

}  // namespace

TEST_F(ListViewTest, MultilingualTextsComeAtDisplayTime)
{
    CTestListView* view = MakeView();
    auto* item = Add(view, "Tisch");
    // The translation is there from the start, but the view is not multilingual yet, so the entry
    // shows the text it was constructed with.
    item->texts[kEnglish] = "Table";
    EXPECT_EQ(Text(view, 0), "Tisch");

    view->lang.multilingual = true;
    // Being multilingual is not enough to change the text: the display language is not English
    // yet, so even a refreshed entry still reads "Tisch".
    view->RefreshItem(item);
    EXPECT_EQ(Text(view, 0), "Tisch");
    // Here no RefreshItem is needed, the entry shows the other language at once. The counter
    // proves that the view was notified exactly once.
    view->SetDisplayLanguage(kEnglish);
    EXPECT_EQ(view->lang.changes, 1);
    EXPECT_EQ(Text(view, 0), "Table");

    // A single-language view keeps the text it was given.
    view->lang.multilingual = false;
    // The order matters. The refresh happens while English is still the display language, so the
    // entry takes "Table" as its fixed text; clearing the language afterwards no longer reaches
    // it.
    view->RefreshItem(item);
    view->lang.display = 0;
    EXPECT_EQ(Text(view, 0), "Table");
}

TEST_F(ListViewTest, CheckBoxesFollowTheInsertArgument)
{
    CTestListView* view = MakeView(LVS_REPORT);
    // The style is set before the first insert, so the control already has check box images when
    // the items state whether they are checked.
    view->GetListCtrl().SetExtendedStyle(LVS_EX_CHECKBOXES);
    EXPECT_EQ(view->InsertItem(new CTestListItem("a"), -1, true), 0);
    EXPECT_EQ(view->InsertItem(new CTestListItem("b"), -1, false), 1);
    // Inserting at 0 moves the others down, so the final order is c, a, b with the states checked,
    // checked, unchecked.
    EXPECT_EQ(view->InsertItem(new CTestListItem("c"), 0, true), 0);
    CListCtrl& list = view->GetListCtrl();
    // The control keeps a check box as a state image, 1 for unchecked and 2 for checked, stored
    // from bit 12 up: INDEXTOSTATEIMAGEMASK(2) is 0x2000.
    EXPECT_EQ(list.GetItemState(0, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(2));
    EXPECT_EQ(list.GetItemState(1, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(2));
    EXPECT_EQ(list.GetItemState(2, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1));
    EXPECT_EQ(Text(view, 0), "c");
    // A missing item is refused with -1, the same value the control uses for a failed insert.
    EXPECT_EQ(view->InsertItem(nullptr, -1, true), -1);
}

TEST_F(ListViewTest, LabelsAreEditedOnlyWhereTheItemAllows)
{
    CTestListView* view = MakeView(LVS_EDITLABELS);
    auto log = std::make_shared<ItemLog>();
    auto* fixed = Add(view, "fest", log);
    auto* free = Add(view, "frei", log);
    free->editable = true;
    CListCtrl& list = view->GetListCtrl();
    // A list control starts label editing only while it has the focus; without this both EditLabel
    // calls below would fail alike and the difference between the items would not show.
    view->SetFocus();

    EXPECT_EQ(list.EditLabel(0), nullptr);
    CEdit* edit = list.EditLabel(1);
    ASSERT_NE(edit, nullptr);
    // While the label is edited, the owner's accelerators stay off.
    static const UINT ignoreAccels = RegisterWindowMessageA(AFMSG_IGNORE_ACCELS);
    // The view answers for the window named in wParam: 123 for the label's edit control, 0 for the
    // view itself, so accelerators are held back only for typing in the label.
    EXPECT_EQ(view->SendMessage(ignoreAccels, reinterpret_cast<WPARAM>(edit->m_hWnd)), 123);
    EXPECT_EQ(view->SendMessage(ignoreAccels, reinterpret_cast<WPARAM>(view->m_hWnd)), 0);
    edit->SetWindowText("");
    // Enter ends the edit, and Pump lets the resulting messages run before the log and the text
    // are checked.
    Key(VK_RETURN);
    Pump();
    EXPECT_TRUE(log->calls.empty());  // an empty text is refused
    EXPECT_EQ(Text(view, 1), "frei");

    // The refused edit is over, so editing starts again and yields a new edit control; the old
    // pointer must not be used.
    edit = list.EditLabel(1);
    ASSERT_NE(edit, nullptr);
    edit->SetWindowText("neu");
    Key(VK_RETURN);
    Pump();
    // Both items share this log, so a single call shows two things: the refused empty text left no
    // trace, and "fest" was never asked to take a label.
    EXPECT_EQ(log->calls, (std::vector<std::string>{"label neu"}));
    EXPECT_EQ(Text(view, 1), "neu");
    (void)fixed;
}

TEST_F(ListViewTest, DashStylesAreEditedInPlace)
{
    CTestListView* view = MakeView(LVS_REPORT);
    // Report mode shows entries only through columns, so one must exist before the item is
    // inserted and its place can be edited.
    view->GetListCtrl().InsertColumn(0, "Linie", LVCFMT_LEFT, 200);
    AFLineStyleValue value;
    value.dashStyle = Gdiplus::DashStyleDot;
    auto* item = new CCLVIWithEditLabel("Kante", value);
    ASSERT_EQ(view->InsertItem(item, -1, false), 0);
    EXPECT_EQ(Text(view, 0), "Kante");

    // Opening the item (a double click) places the editor over the entry, showing its style.
    view->SetFocus();
    item->Open();
    HWND editor = item->GetEditorWindow();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(::GetParent(editor), view->m_hWnd);
    EXPECT_EQ(::GetFocus(), editor);
    // The index in the combo box is the GDI+ dash style itself (solid 0, dash 1, dot 2, dash-dot
    // 3, dash-dot-dot 4). The entries must stay in that order, or a choice would be stored as
    // another style.
    EXPECT_EQ(::SendMessageA(editor, CB_GETCURSEL, 0, 0), Gdiplus::DashStyleDot);
    EXPECT_FALSE(item->BeginValueEdit()) << "one editor at a time";

    // Losing the focus commits the choice; the editor goes.
    ::SendMessageA(editor, CB_SETCURSEL, Gdiplus::DashStyleDashDotDot, 0);
    // Moving the focus to the view is what commits. Pump follows because the checks below need the
    // editor window to be gone already.
    view->SetFocus();
    Pump();
    EXPECT_EQ(item->GetValue().dashStyle, Gdiplus::DashStyleDashDotDot);
    EXPECT_FALSE(::IsWindow(editor));
    EXPECT_EQ(item->GetEditorWindow(), nullptr);

    // An aborted edit changes nothing.
    ASSERT_TRUE(item->BeginValueEdit());
    // Each edit creates a new editor window, so the handle is fetched again.
    editor = item->GetEditorWindow();
    ::SendMessageA(editor, CB_SETCURSEL, Gdiplus::DashStyleSolid, 0);
    static const UINT abort = ::RegisterWindowMessageA(AFMSG_LABELEDIT_ABORT);
    // Solid is already chosen in the combo box, so the focus change that follows would normally
    // store it. The abort message, answered with 1, has to come first so that this loss of focus
    // commits nothing.
    EXPECT_EQ(::SendMessageA(editor, abort, 0, 0), 1);
    view->SetFocus();
    Pump();
    EXPECT_EQ(item->GetValue().dashStyle, Gdiplus::DashStyleDashDotDot);

    // An item deleted while its editor is open takes the editor along, committing nothing.
    ASSERT_TRUE(item->BeginValueEdit());
    editor = item->GetEditorWindow();
    // This deletes the item too, so the item pointer is dead from here on; only the window handle
    // saved before is checked.
    view->GetListCtrl().DeleteAllItems();
    Pump();
    EXPECT_FALSE(::IsWindow(editor));
}

// The first argument of UpdateData is a set of flags: 1 saves, 2 makes the save silent, and 0
// loads. With the first of three items failing, a silent save still logs three calls, a normal one
// just one.
TEST_F(ListViewTest, DataExchangeVisitsTheItems)
{
    CTestListView* view = MakeView();
    auto log = std::make_shared<ItemLog>();
    auto* a = Add(view, "a", log);
    auto* b = Add(view, "b", log);
    Add(view, "c", log);
    // The failing item is the first one on purpose: what is logged after it shows whether the save
    // went on.
    a->validateAnswer = false;

    EXPECT_FALSE(view->UpdateData(1 | 2));  // silent save: every item, even after a failure
    EXPECT_EQ(log->calls.size(), 3u);
    log->calls.clear();
    EXPECT_FALSE(view->UpdateData(1));  // a failure stops a save that is not silent
    EXPECT_EQ(log->calls, (std::vector<std::string>{"validate a save"}));

    // Load: the item that asks for the selection gets it.
    a->validateAnswer = true;
    b->wantsSelection = true;
    EXPECT_TRUE(view->UpdateData(0));
    EXPECT_EQ(view->GetSelectedItem(), b);

    // The default selection rule: option 28, nothing selected, the view's initial entry.
    b->wantsSelection = false;
    // SelectOnly(-1) clears the selection. The default rule applies only when nothing is selected,
    // so b, still selected from the load above, would hide it.
    view->SelectOnly(-1);
    App().options.insert(28);
    EXPECT_TRUE(view->UpdateData(0));
    EXPECT_EQ(view->GetSelectedItem(), nullptr);  // the initial selection is -1
    view->initialSelection = 2;
    static const UINT updateData = RegisterWindowMessageA(AFMSG_UPDATE_DATA);
    // The registered message with wParam 0 does the same load as UpdateData(0) and answers 1. Now
    // that the initial entry is 2, "c" gets selected.
    EXPECT_EQ(view->SendMessage(updateData, 0), 1);
    EXPECT_EQ(view->GetListCtrl().GetNextItem(-1, LVNI_SELECTED), 2);
}

// Each item counts its deletion in its log. Removing one entry deletes that item, Reset deletes
// the other owned one, and the item marked as not owned survives both.
TEST_F(ListViewTest, TheViewDeletesTheItemsItOwns)
{
    CTestListView* view = MakeView();
    auto owned = std::make_shared<ItemLog>(), kept = std::make_shared<ItemLog>();
    Add(view, "a", owned);
    Add(view, "b", owned);
    auto* cached = Add(view, "c", kept);
    cached->owned = false;
    view->GetListCtrl().DeleteItem(0);
    EXPECT_EQ(owned->deleted, 1);
    view->Reset();
    EXPECT_EQ(owned->deleted, 2);
    EXPECT_EQ(kept->deleted, 0);
    // The item is not owned by the view, so the test must delete it, and only after Reset, when
    // the list no longer refers to it.
    delete cached;
}

TEST_F(ListViewTest, ResetKeepsTheFirstPicturesAndTheOverlays)
{
    Gdiplus::Bitmap picture(8, 8, PixelFormat32bppARGB);
    struct Case {
        bool overlay;
        int added;
        int kept;
    } cases[] = {{true, 40, 31}, {false, 40, 20}, {false, 12, 12}};
    for (auto& c : cases) {
        CTestListView* view = MakeView(LVS_ICON, c.overlay ? new COverlayListView : nullptr);
        for (int i = 0; i < c.added; ++i) {
            // The lists start empty and the same bitmap is added as a new picture each time, so
            // the returned index counts up from 0.
            EXPECT_EQ(view->AddImage(true, &picture, 0, 1, 0, 0, true, 0), i);
            view->AddImage(false, &picture, 0, 1, 0, 0, true, 0);
        }
        Add(view, "a");
        view->Reset();
        EXPECT_EQ(view->GetListCtrl().GetItemCount(), 0);
        EXPECT_EQ(view->GetLargeImageList().GetImageCount(), c.kept);
        EXPECT_EQ(view->GetSmallImageList().GetImageCount(), c.kept);
        view->DestroyWindow();
    }
}

TEST_F(ListViewTest, IconSpacingFollowsTheImageSize)
{
    struct Case {
        SIZE size;
        int cx, cy;
    } cases[] = {{{64, 64}, 85, 96}, {{24, 24}, 56, 60}, {{40, 30}, 80, 60}, {{32, 32}, 64, 64}};
    for (auto& c : cases) {
        // No window is created here; the spacing comes from the sizes given to the constructor.
        CExListView view(0, 0, 0, 0, c.size, ILC_COLOR32, false, SIZE{16, 16}, ILC_COLOR32, false);
        int cx = 0, cy = 0;
        view.GetIconSpacing(&cx, &cy);
        EXPECT_EQ(cx, c.cx) << c.size.cx;
        EXPECT_EQ(cy, c.cy) << c.size.cx;
    }
}

TEST_F(ListViewTest, PicturesAreFittedIntoTheirCellAndAnchored)
{
    CTestListView* view = MakeView();  // 32 by 32 cells
    Gdiplus::Bitmap red(16, 8, PixelFormat32bppARGB);
    {
        // The inner block ends the Graphics object before the bitmap serves as a source, so the
        // drawing is complete by then.
        Gdiplus::Graphics g(&red);
        Gdiplus::SolidBrush brush(Gdiplus::Color(255, 255, 0, 0));
        g.FillRectangle(&brush, 0, 0, 16, 8);
    }
    EXPECT_EQ(view->AddImage(true, nullptr, 0, 1, 0, 0, true, 0), -1);
    // In the 32 by 32 cell the 16 by 8 picture covers columns 8 to 23 and rows 12 to 19 when
    // centred, so 16,16 is red and 16,10 lies above it. At the bottom right it covers columns 16
    // to 31 and rows 24 to 31. Fitted, it doubles to 32 by 16 and fills rows 0 to 15, which leaves
    // 16,20 empty.
    int centred = view->AddImage(true, &red, 0, 1, 0, 0, false, 0);     // natural size, centred
    int corner = view->AddImage(true, &red, 0, 1, 0, 0, false, 2 | 4);  // bottom right
    int fitted = view->AddImage(true, &red, 0, 1, 0, 0, true, 8);       // cell width, aspect kept, top
    // Reads one pixel of a stored picture through an icon. ImageList_GetIcon hands out a new icon
    // that the caller must destroy; the alpha is 255 where the picture was drawn and 0 where the
    // cell stayed empty.
    auto alphaAt = [&](int index, int x, int y) {
        HICON icon = ImageList_GetIcon(view->GetLargeImageList().GetSafeHandle(), index, 0);
        std::unique_ptr<Gdiplus::Bitmap> b(Gdiplus::Bitmap::FromHICON(icon));
        DestroyIcon(icon);
        Gdiplus::Color c;
        b->GetPixel(x, y, &c);
        return c.GetAlpha();
    };
    EXPECT_EQ(alphaAt(centred, 16, 16), 255);
    EXPECT_EQ(alphaAt(centred, 16, 10), 0);
    EXPECT_EQ(alphaAt(corner, 30, 30), 255);
    EXPECT_EQ(alphaAt(corner, 10, 10), 0);
    EXPECT_EQ(alphaAt(fitted, 1, 1), 255);
    EXPECT_EQ(alphaAt(fitted, 30, 14), 255);
    EXPECT_EQ(alphaAt(fitted, 16, 20), 0);
}

TEST_F(ListViewTest, SelectionActivationAndViewMode)
{
    CTestListView* view = MakeView();
    auto log = std::make_shared<ItemLog>();
    Add(view, "a", log);
    Add(view, "b", log);
    view->SelectOnly(1);
    view->SelectOnly(0);
    // In entry order: the new selection first, then the old one goes.
    EXPECT_EQ(log->calls, (std::vector<std::string>{"selected b", "selected a", "deselected b"}));

    POINT a = IconCentre(view, 0);
    Click(a.x, a.y);
    // Two clicks at the same point within the double click time make a double click, which opens
    // the entry. Only the last call is compared, since the clicks may log selection changes as
    // well.
    Click(a.x, a.y);
    Pump();
    EXPECT_EQ(log->calls.back(), "open a");

    CCmdUIEx ui(ID_VIEW_ICON_REPORT);
    view->UpdateIconReport(&ui);
    EXPECT_TRUE(ui.m_checked);
    view->SendMessage(WM_COMMAND, ID_VIEW_ICON_REPORT);
    // LVS_ICON is 0, so the LVS_REPORT bit tells the two modes apart.
    EXPECT_TRUE(view->GetStyle() & LVS_REPORT);
    // A fresh object, because the first one still holds the check mark from the icon view.
    CCmdUIEx report(ID_VIEW_ICON_REPORT);
    view->UpdateIconReport(&report);
    EXPECT_FALSE(report.m_checked);
}

TEST_F(ListViewTest, ContextMenuOnAnEntryOrOnTheEmptyArea)
{
    CTestListView* view = MakeView();
    auto log = std::make_shared<ItemLog>();
    view->InsertItem(new CMenuRecordingItem("a", log), -1, false);
    POINT on = IconCentre(view, 0);
    // Inside the 320 by 300 window but far from the only entry, which stands at the top left.
    POINT off = ScreenPoint(view->m_hWnd, 300, 280);
    view->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(view->m_hWnd), MAKELPARAM(on.x, on.y));
    view->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(view->m_hWnd), MAKELPARAM(off.x, off.y));
    // A single call shows that the second message, sent over the empty area, did not reach the
    // item; it went to the view's own menu instead.
    EXPECT_EQ(log->calls, (std::vector<std::string>{"menu " + std::to_string(on.x) + "," + std::to_string(on.y)}));
    ASSERT_EQ(view->emptyMenus.size(), 1u);
    EXPECT_EQ(view->emptyMenus[0].x, off.x);
}

TEST_F(ListViewTest, DragWithinTheListMovesTheEntry)
{
    // Narrow: the entries stand in one column.
    CTestListView* view = MakeView(LVS_ICON, nullptr, RECT{0, 0, 90, 320});
    Add(view, "a");
    EXPECT_FALSE(view->CanBeginDrag());  // one entry and no other windows
    Add(view, "b");
    Add(view, "c");
    EXPECT_TRUE(view->CanBeginDrag());
    view->SetFocus();

    POINT from = IconCentre(view, 0);
    POINT to = ScreenPoint(view->m_hWnd, 5, 250);
    Press(from.x, from.y);
    // Twenty pixels is well beyond the small distance Windows allows before a pressed button
    // counts as a drag.
    MoveTo(from.x + 20, from.y + 20);
    EXPECT_TRUE(view->IsDragging());
    MoveTo(to.x, to.y);
    Release(to.x, to.y);
    EXPECT_FALSE(view->IsDragging());
    EXPECT_EQ(view->cancelled, 0);

    // The entry went to the drop point; then every entry was told its place, top to bottom.
    POINT at;
    view->GetListCtrl().GetItemPosition(0, &at);
    // The drop point itself becomes the entry's position; where the icon was grabbed is not
    // subtracted.
    EXPECT_EQ(at.x, 5);
    EXPECT_EQ(at.y, 250);
    // Each pair is an entry's index and its new place. Entry 0, dropped at the bottom, gets place
    // 2, while 1 and 2 move up to places 0 and 1. The indices in the control stay as they were.
    EXPECT_EQ(view->moves, (std::vector<std::pair<int, int>>{{1, 0}, {2, 1}, {0, 2}}));

    // Released outside every window: cancelled.
    from = IconCentre(view, 1);
    from.x += 6;  // not a double click
    Press(from.x, from.y);
    MoveTo(from.x + 20, from.y + 20);
    Release(1500, 950);
    EXPECT_EQ(view->cancelled, 1);
    // Losing the focus ends a drag without a drop.
    from.y += 6;
    Press(from.x, from.y);
    MoveTo(from.x + 20, from.y + 20);
    ASSERT_TRUE(view->IsDragging());
    // WM_CANCELMODE is the message with which Windows tells a window to give up modes such as
    // mouse capture. The button is still down here, so the drag must end without waiting for its
    // release.
    view->SendMessage(WM_CANCELMODE);
    EXPECT_FALSE(view->IsDragging());
    EXPECT_EQ(view->cancelled, 2);
    // Lets go of the button so that it does not stay pressed for later input.
    Release(from.x + 20, from.y + 20);
}

TEST_F(ListViewTest, DragToAnotherWindowGoesThroughTheDragManager)
{
    CTestListView* source = MakeView();
    // Placed to the right of the source, which ends at 320, so that a point over the target is
    // never also over the source.
    CTestListView* target = MakeView(LVS_ICON, nullptr, RECT{350, 0, 650, 300});
    auto log = std::make_shared<ItemLog>();
    auto* item = Add(source, "a", log);
    item->acceptedWindow = target->m_hWnd;
    source->dragToOtherWindows = true;
    source->dragWithinList = false;
    // One entry was not enough to drag within a list, but here other windows can take it, so the
    // drag may begin.
    EXPECT_TRUE(source->CanBeginDrag());
    source->SetFocus();

    POINT from = IconCentre(source, 0);
    POINT over = ScreenPoint(target->m_hWnd, 40, 50);
    Press(from.x, from.y);
    MoveTo(from.x + 20, from.y + 20);
    ASSERT_TRUE(source->IsDragging());
    MoveTo(over.x, over.y);
    // The item is told the position in the target's client coordinates, not on the screen and not
    // relative to the source.
    EXPECT_EQ(log->calls.back(), "over 40,50");
    Release(over.x, over.y);
    EXPECT_EQ(log->calls.back(), "drop 40,50");
    EXPECT_EQ(source->cancelled, 0);

    // The list itself is no target now, and windows the item does not take refuse the drop.
    from.x += 6;  // not a double click
    Press(from.x, from.y);
    MoveTo(from.x + 20, from.y + 20);
    // The release is still over the source, where dragging within the list is switched off, so it
    // counts as cancelled and no entry is moved.
    Release(from.x + 30, from.y + 30);
    EXPECT_EQ(source->cancelled, 1);
    EXPECT_TRUE(source->moves.empty());
}
