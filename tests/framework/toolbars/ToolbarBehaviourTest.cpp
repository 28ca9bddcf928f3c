// Bars built from definitions made in the tests: radio groups, command-UI states, hit masks,
// drop-downs, picture mode, command targets, tooltips and prompts, drawing of gradients, groups
// and texts, children's backgrounds, wrapping, scrolling, orientation and selector mode.
#include "ToolbarTestSupport.h"
#include "ToolbarWords.h"

#include "comctl/CommCtrl.h"
#include "framework/core/RegisteredMessages.h"
#include "framework/toolbars/CAFToolbarWithCMDTarget.h"
#include "framework/toolbars/SelectorList.h"
#include "gdiplus/Gdiplus.h"
#include "mfc/AfxDefs.h"
#include "mfc/CmdUI.h"
#include "win32/user/Window.h"

#include <cstdlib>
#include <memory>

using namespace tbtest;

namespace {

constexpr UINT kNormal = 5001, kChecked = 5002, kDisabled = 5003;

class BuiltBarTest : public ToolbarTest {
protected:
    void SetUp() override
    {
        ToolbarTest::SetUp();
        host = std::make_unique<CTestHost>();
        ASSERT_TRUE(host->Create(900, 300));
        App().m_pMainWnd = host.get();
    }

    // A bar of the host (or of `parent`) built from the words; it deletes itself with its window.
    template <typename Bar = CAFToolbarWithCMDTarget>
    Bar* Build(const Words& words, DWORD windowStyle = 0, CRect rect = CRect(0, 0, 400, 40), CWnd* parent = nullptr)
    {
        AFToolbarDefinition d;
        EXPECT_TRUE(words.Parse(d));
        auto* bar = new Bar;
        bar->m_bAutoDelete = TRUE;
        EXPECT_TRUE(bar->CreateEx(parent ? parent : host.get(), WS_CHILD | WS_VISIBLE | windowStyle, CBRS_ALIGN_TOP, rect, 100));
        EXPECT_TRUE(bar->BuildFromDefinition(d, 100, 0));
        if constexpr (std::is_base_of_v<CAFToolbarWithCMDTarget, Bar>) bar->SetCommandTarget(host.get());
        return bar;
    }

    // Two radio groups (601-603, 604-605) and a plain item 610 that a full rectangle hits.
    static Words RadioWords(uint32_t flags = AFTB_AUTOLAYOUT)
    {
        Words w;
        w.Header(flags).Backgrounds(1, 4000);
        w.Compact(0, 601, kDisabled, kChecked, kNormal, 10, 10, 0x6);
        w.Compact(0, 602, kDisabled, kChecked, kNormal, 40, 10, 0x2);
        w.Compact(0, 603, kDisabled, kChecked, kNormal, 70, 10, 0x2);
        w.Compact(0, 604, kDisabled, kChecked, kNormal, 100, 10, 0x6);
        w.Compact(0, 605, kDisabled, kChecked, kNormal, 130, 10, 0x2);
        w.Compact(0, 610, kDisabled, kChecked, kNormal, 160, 10, 0, 0xFFFFFFFF, RECT{0, 0, 20, 20});
        return w;
    }

    static CPoint Centre(CAFToolbar* bar, UINT command) { return bar->GetItemRect(bar->CommandToIndex(command)).CenterPoint(); }
    static uint32_t State(CAFToolbar* bar, UINT command) { return bar->GetItemStateByCommand(command); }

    std::unique_ptr<CTestHost> host;
};

TEST_F(BuiltBarTest, RadioGroupsKeepOneCheckedItem)
{
    auto* bar = Build(RadioWords());
    // Laid out from 1 in steps of the 20-pixel pictures plus 2, centred on the cross axis.
    EXPECT_EQ(CRect(1, 10, 21, 30), bar->GetItemRect(0));
    EXPECT_EQ(CRect(111, 10, 131, 30), bar->GetItemRect(5));
    const int i601 = bar->CommandToIndex(601), i602 = bar->CommandToIndex(602), i603 = bar->CommandToIndex(603);
    bar->SetItemState(i601, State(bar, 601) | AFTBI_CHECKED);
    bar->SetItemState(bar->CommandToIndex(605), State(bar, 605) | AFTBI_CHECKED);

    // The old item of the group loses checked and pressed; the new one gains only checked.
    bar->SetItemState(i602, State(bar, 602) | AFTBI_CHECKED | AFTBI_DISABLED);
    EXPECT_EQ(0u, State(bar, 601) & (AFTBI_CHECKED | AFTBI_PRESSED));
    EXPECT_EQ(AFTBI_CHECKED, State(bar, 602) & (AFTBI_CHECKED | AFTBI_DISABLED));
    EXPECT_EQ(i601, bar->GetPendingRadioItem());
    EXPECT_TRUE(State(bar, 605) & AFTBI_CHECKED);  // the other group is untouched

    // A press checks at once; releasing outside gives the group its old item back.
    PressAt(bar->m_hWnd, Centre(bar, 603));
    EXPECT_TRUE(State(bar, 603) & AFTBI_CHECKED);
    EXPECT_FALSE(State(bar, 602) & AFTBI_CHECKED);
    EXPECT_EQ(i603, bar->GetPressedItem());
    // While the press lasts, an update that checks the group's pressed item changes nothing.
    bar->SetItemState(i602, State(bar, 602) | AFTBI_CHECKED);
    EXPECT_FALSE(State(bar, 602) & AFTBI_CHECKED);
    EXPECT_TRUE(State(bar, 603) & AFTBI_CHECKED);
    EXPECT_EQ(-1, bar->GetPressedItem());
    ReleaseAt(bar->m_hWnd, CPoint(300, 100));
    EXPECT_TRUE(host->commands.empty());

    bar->SetItemState(i601, State(bar, 601) | AFTBI_CHECKED);
    PressAt(bar->m_hWnd, Centre(bar, 602));
    ReleaseAt(bar->m_hWnd, CPoint(300, 100));
    EXPECT_TRUE(State(bar, 601) & AFTBI_CHECKED);
    EXPECT_FALSE(State(bar, 602) & AFTBI_CHECKED);
    EXPECT_TRUE(host->commands.empty());

    ClickAt(bar->m_hWnd, Centre(bar, 602));
    ASSERT_EQ(1u, host->commands.size());
    EXPECT_EQ(602u, host->commands[0].id);
    EXPECT_TRUE(State(bar, 602) & AFTBI_CHECKED);
    EXPECT_FALSE(State(bar, 601) & AFTBI_CHECKED);
}

TEST_F(BuiltBarTest, HitMaskFollowsThePicturesAlpha)
{
    auto* bar = Build(RadioWords());
    const CRect r = bar->GetItemRect(bar->CommandToIndex(604));
    EXPECT_EQ(bar->CommandToIndex(604), bar->HitTestItem(r.CenterPoint()));
    EXPECT_EQ(-1, bar->HitTestItem(r.TopLeft() + CPoint(1, 1)));  // a transparent corner
    ClickAt(bar->m_hWnd, r.TopLeft() + CPoint(1, 1));
    EXPECT_TRUE(host->commands.empty());
    // A full hit rectangle takes the corner.
    const CRect plain = bar->GetItemRect(bar->CommandToIndex(610));
    EXPECT_EQ(bar->CommandToIndex(610), bar->HitTestItem(plain.TopLeft() + CPoint(1, 1)));
}

TEST_F(BuiltBarTest, CommandUIStates)
{
    auto* bar = Build(RadioWords());
    struct Case {
        UINT command;
        uint32_t before;  // run-time bits set first
        std::function<void(CCmdUI*)> update;
        uint32_t mask;
        uint32_t expected;
    };
    const Case cases[] = {
        {610, 0, [](CCmdUI* ui) { ui->SetCheck(1); }, AFTBI_CHECKED | AFTBI_PRESSED, AFTBI_PRESSED},
        {610, AFTBI_PRESSED, [](CCmdUI* ui) { ui->SetCheck(0); }, AFTBI_CHECKED | AFTBI_PRESSED, 0},
        {610, AFTBI_PRESSED, [](CCmdUI* ui) { ui->Enable(FALSE); }, AFTBI_DISABLED | AFTBI_PRESSED, AFTBI_DISABLED | AFTBI_PRESSED},
        {604, AFTBI_PRESSED, [](CCmdUI* ui) { ui->Enable(FALSE); }, AFTBI_DISABLED | AFTBI_PRESSED, AFTBI_DISABLED},
        {604, AFTBI_DISABLED, [](CCmdUI* ui) { ui->Enable(TRUE); }, AFTBI_DISABLED, 0},
        {605, 0, [](CCmdUI* ui) { ui->SetCheck(2); }, AFTBI_CHECKED | AFTBI_INDETERMINATE, AFTBI_INDETERMINATE},
        {603, 0, [](CCmdUI* ui) { ui->SetRadio(TRUE); }, AFTBI_CHECKED, AFTBI_CHECKED},
    };
    for (const Case& c : cases) {
        const int index = bar->CommandToIndex(c.command);
        bar->SetItemState(index, (State(bar, c.command) & ~(AFTBI_PRESSED | AFTBI_DISABLED | AFTBI_CHECKED)) | c.before);
        host->updates.clear();
        host->updates[c.command] = c.update;
        bar->UpdateItemsCmdUI(host.get(), FALSE);
        EXPECT_EQ(c.expected, State(bar, c.command) & c.mask) << c.command << " " << c.before;
    }
    // 0x80000 hides the item, and the auto-layout bar closes the gap.
    const int x605 = bar->GetItemRect(bar->CommandToIndex(605)).left;
    host->updates.clear();
    host->updates[604] = [](CCmdUI* ui) { ui->SetCheck(0x80000); };
    bar->UpdateItemsCmdUI(host.get(), FALSE);
    EXPECT_TRUE(State(bar, 604) & AFTBI_HIDDEN);
    EXPECT_EQ(x605 - 22, bar->GetItemRect(bar->CommandToIndex(605)).left);
    // Hidden items are not asked again; disabling items without a handler needs the flag.
    host->updates.clear();
    bar->UpdateItemsCmdUI(host.get(), TRUE);
    EXPECT_TRUE(State(bar, 610) & AFTBI_DISABLED);
    host->handled.insert(610);
    bar->UpdateItemsCmdUI(host.get(), TRUE);
    EXPECT_FALSE(State(bar, 610) & AFTBI_DISABLED);
}

TEST_F(BuiltBarTest, DropDownZoneLongPressAndRightButton)
{
    auto* bar = Build(RadioWords());
    EXPECT_TRUE(bar->SetItemDropDown(610, TRUE));
    EXPECT_TRUE(bar->SetItemDropDownMenu(610, 777));
    EXPECT_FALSE(bar->SetItemDropDown(999, TRUE));
    host->handled.insert(777);
    const CRect r = bar->GetItemRect(bar->CommandToIndex(610));

    PressAt(bar->m_hWnd, r.BottomRight() - CSize(2, 2));  // inside the 10 x 10 corner
    ReleaseAt(bar->m_hWnd, r.BottomRight() - CSize(2, 2));
    ASSERT_EQ(1u, host->commands.size());
    EXPECT_EQ(777u, host->commands[0].id);

    host->commands.clear();
    ClickAt(bar->m_hWnd, r.TopLeft() + CPoint(4, 4));  // released before the long press
    ASSERT_EQ(1u, host->commands.size());
    EXPECT_EQ(610u, host->commands[0].id);

    host->commands.clear();
    PressAt(bar->m_hWnd, r.TopLeft() + CPoint(4, 4));
    bar->SendMessage(WM_TIMER, AFTB_DROPDOWN_TIMER, 0);  // the long press
    Pump();
    EXPECT_EQ(-1, bar->GetPressedItem());
    ReleaseAt(bar->m_hWnd, r.TopLeft() + CPoint(4, 4));
    ASSERT_EQ(1u, host->commands.size());
    EXPECT_EQ(777u, host->commands[0].id);

    host->commands.clear();
    bar->SendMessage(WM_RBUTTONDOWN, 0, MAKELPARAM(r.left + 4, r.top + 4));
    Pump();
    ASSERT_EQ(1u, host->commands.size());
    EXPECT_EQ(777u, host->commands[0].id);

    // Without a handler for the drop-down command nothing is asked for.
    host->handled.clear();
    host->commands.clear();
    bar->SendMessage(WM_RBUTTONDOWN, 0, MAKELPARAM(r.left + 4, r.top + 4));
    Pump();
    EXPECT_TRUE(host->commands.empty());

    // A menu handle as the drop-down command arrives whole in the posted command.
    HMENU menu = ::CreatePopupMenu();
    const auto handle = reinterpret_cast<UINT_PTR>(menu);
    EXPECT_TRUE(bar->SetItemDropDownMenu(610, handle));
    host->handled.insert(static_cast<UINT>(handle));
    bar->SendMessage(WM_RBUTTONDOWN, 0, MAKELPARAM(r.left + 4, r.top + 4));
    Pump();
    ASSERT_EQ(1u, host->commands.size());
    EXPECT_EQ(handle, host->commands[0].wParam);
    ::DestroyMenu(menu);
}

TEST_F(BuiltBarTest, PictureModeSwallowsClicksAndIdentifies)
{
    auto* bar = Build(RadioWords());
    EXPECT_EQ(42, bar->SendMessage(WM_AFTB_IDENTIFY, 7, 9));
    bar->SendMessage(WM_AFTB_PICTUREMODE, 1, 0);
    EXPECT_TRUE(bar->IsPictureMode());
    ClickAt(bar->m_hWnd, Centre(bar, 610));
    EXPECT_TRUE(host->commands.empty());
    EXPECT_FALSE(State(bar, 610) & AFTBI_PRESSED);
    bar->SendMessage(WM_AFTB_PICTUREMODE, 0, 0);
    ClickAt(bar->m_hWnd, Centre(bar, 610));
    EXPECT_EQ(1u, host->commands.size());
}

TEST_F(BuiltBarTest, FloatingBarPostsToTheMainFrame)
{
    // A bar in a floating frame's dock bar: the main frame found upwards takes its commands.
    CWnd dock;
    ASSERT_TRUE(dock.Create(nullptr, "Float", WS_CHILD | WS_VISIBLE, CRect(0, 100, 400, 150), host.get(), AFX_IDW_DOCKBAR_FLOAT));
    auto* bar = Build<CAFToolbar>(RadioWords(), 0, CRect(0, 0, 400, 40), &dock);
    EXPECT_EQ(host.get(), bar->GetCommandTarget());
    ClickAt(bar->m_hWnd, Centre(bar, 610));
    ASSERT_EQ(1u, host->commands.size());
    EXPECT_EQ(610u, host->commands[0].id);

    host->mainFrame = false;
    host->commands.clear();
    EXPECT_EQ(nullptr, bar->GetCommandTarget());
    ClickAt(bar->m_hWnd, Centre(bar, 610));
    EXPECT_TRUE(host->commands.empty());
    dock.DestroyWindow();
}

TEST_F(BuiltBarTest, ItemTargetRunsTheCommandDirectly)
{
    auto* bar = Build(RadioWords());
    CTestHost other;
    ASSERT_TRUE(bar->SetItemCommandTarget(610, &other));
    ClickAt(bar->m_hWnd, Centre(bar, 610));
    ASSERT_EQ(1u, other.commands.size());
    EXPECT_EQ(-1, other.commands[0].lParam);
    EXPECT_TRUE(host->commands.empty());
}

TEST_F(BuiltBarTest, TooltipsAndPrompts)
{
    Words g;
    g.Header(AFTB_AUTOLAYOUT).Backgrounds(1, 4000);
    g.Group(2200, 0xFFFFFFFF, 0xFF00C000, 2, {601, 602});
    g.Compact(0, 601, kDisabled, kChecked, kNormal, 10, 20, 0x6);
    g.Compact(0, 510, kDisabled, kChecked, 5004, 40, 20, 0);
    auto* bar = Build(g, 0, CRect(0, 0, 400, 60));
    // Item 510 has its command string: the prompt goes to the main frame, the tooltip to the tip.
    TOOLINFO info{};
    info.cbSize = sizeof info;
    const CPoint at = Centre(bar, 510);
    EXPECT_EQ(bar->CommandToIndex(510), bar->OnToolHitTest(at, &info));
    ASSERT_NE(nullptr, info.lpszText);
    EXPECT_STREQ("Objekt betrachten (drehen)", info.lpszText);
    std::free(info.lpszText);
    EXPECT_EQ(510u, info.uId);
    EXPECT_EQ(bar->m_hWnd, info.hwnd);
    ASSERT_FALSE(host->prompts.empty());
    EXPECT_EQ("Objekt drehen", host->prompts.back());

    // The group's caption strip shows its prompt but no tooltip.
    RECT strip;
    ASSERT_TRUE(bar->GetElementRect(0, AFTB_ELEMENT_GROUP, strip));
    EXPECT_EQ(-1, bar->OnToolHitTest(CRect(strip).CenterPoint(), nullptr));
    EXPECT_EQ("Ansicht w\xe4hlen", host->prompts.back());

    // Nothing under the point: the prompt this bar set goes.
    EXPECT_EQ(-1, bar->OnToolHitTest(CPoint(300, 50), nullptr));
    EXPECT_EQ(1, host->popped);
}

TEST_F(BuiltBarTest, HotItemOnlyWithHotPictures)
{
    auto* bar = Build(RadioWords());
    bar->OnToolHitTest(Centre(bar, 602), nullptr);
    Pump();
    EXPECT_EQ(0u, bar->GetHotCommand());  // no item has a hot picture
}

TEST_F(BuiltBarTest, DrawsGradientsGroupsAndTexts)
{
    Words w;
    w.Header(AFTB_AUTOLAYOUT).Backgrounds(1, 4000);
    w.Gradient(0, 0, RECT{0, 0, 0, 0}, 0xFFFF0000, 0xFF0000FF);
    w.Group(2200, 0xFFFFFFFF, 0xFF00C000, 2, {601, 602});
    w.Compact(0, 601, kDisabled, kChecked, kNormal, 10, 20, 0x6);
    w.Compact(0, 602, kDisabled, kChecked, kNormal, 40, 20, 0x2);
    w.Compact(0, 700, 0, 0, 0, 70, 20, AFTBI_TEXTNEAR, 0xFFFFFFFF, RECT{0, 0, 60, 20}, RECT{0, 0, 60, 20});
    auto* bar = Build(w, 0, CRect(0, 0, 400, 60));
    const Shot shot(bar->m_hWnd);
    // The gradient runs from red at the left to blue at the right.
    const COLORREF left = shot.At(2, 2), right = shot.At(397, 2);
    EXPECT_GT(GetRValue(left), 200);
    EXPECT_LT(GetBValue(left), 40);
    EXPECT_GT(GetBValue(right), 200);
    EXPECT_LT(GetRValue(right), 40);
    // The group's frame between its two items, its caption strip above them.
    const CRect first = bar->GetItemRect(0);
    const COLORREF frame = shot.At(first.right + 1, first.top);
    EXPECT_GT(GetGValue(frame), 150);
    EXPECT_LT(GetRValue(frame), 100);
    // The item's text (the third field of its string) in the text rectangle.
    const AFToolbarItem* text = bar->GetItem(bar->CommandToIndex(700));
    ASSERT_NE(nullptr, text->text);
    EXPECT_EQ(std::wstring(L"Eins"), std::wstring(text->text, text->textLength));
    int dark = 0;
    for (int y = text->y; y < text->y + 20; ++y)
        for (int x = text->x; x < text->x + 60; ++x) {
            const COLORREF c = shot.At(x, y);
            if (GetRValue(c) < 60 && GetGValue(c) < 60 && GetBValue(c) < 60) ++dark;
        }
    EXPECT_GT(dark, 5);
}

TEST_F(BuiltBarTest, ChildrenGetTheBarsPictureUnderThem)
{
    auto* bar = Build(RadioWords());
    const CRect item = bar->GetItemRect(bar->CommandToIndex(610));
    CRect screen = item;
    bar->ClientToScreen(&screen);
    static const UINT wmDraw = ::RegisterWindowMessageA(AFMSG_DRAW_CHILD_BACKGROUND);
    EXPECT_EQ(1, bar->SendMessage(wmDraw, 0, 0));
    Gdiplus::Bitmap picture(item.Width(), item.Height(), PixelFormat32bppARGB);
    {
        Gdiplus::Graphics g(&picture);
        // The child puts the bar's client coordinates onto itself.
        g.TranslateTransform(static_cast<Gdiplus::REAL>(-item.left), static_cast<Gdiplus::REAL>(-item.top));
        EXPECT_EQ(1, bar->SendMessage(wmDraw, reinterpret_cast<WPARAM>(&g), reinterpret_cast<LPARAM>(&screen)));
    }
    Gdiplus::Color centre, corner;
    picture.GetPixel(10, 10, &centre);
    picture.GetPixel(0, 0, &corner);
    EXPECT_EQ(RGB(200, 0, 200), RGB(centre.GetR(), centre.GetG(), centre.GetB()));  // the button
    EXPECT_EQ(RGB(200, 210, 230), RGB(corner.GetR(), corner.GetG(), corner.GetB()));  // the tile around it
}

TEST_F(BuiltBarTest, WrapsIntoRowsWithoutCuttingElements)
{
    Words w;
    w.Header(AFTB_AUTOLAYOUT).Backgrounds(1, 4000);
    for (int i = 0; i < 10; ++i) w.Compact(0, 620 + i, kDisabled, kChecked, kNormal, 10 + 30 * i, 10, 0, 0xFFFFFFFF, RECT{0, 0, 20, 20});
    auto* bar = Build(w, AFTBS_WRAP, CRect(0, 0, 100, 130));
    const std::vector<int>& cuts = bar->GetCuts();
    ASSERT_FALSE(cuts.empty());
    CRect client;
    bar->GetClientRect(&client);
    int previous = 0;
    for (int cut : cuts) {
        EXPECT_LE(cut - previous, client.Width());
        for (int i = 0; i < bar->GetItemCount(); ++i) {
            const CRect r(bar->GetItem(i)->x, 0, bar->GetItem(i)->x + bar->GetItem(i)->width, 1);
            EXPECT_FALSE(r.left < cut && cut < r.right) << "cut " << cut << " inside item " << i;
        }
        previous = cut;
    }
    // An item of the second row is shown there and hit there.
    int second = -1;
    for (int i = 0; i < bar->GetItemCount() && second < 0; ++i)
        if (bar->GetItem(i)->x >= cuts[0]) second = i;
    ASSERT_GE(second, 0);
    RECT shown;
    ASSERT_TRUE(bar->GetElementRect(second, AFTB_ELEMENT_ITEM, shown));
    EXPECT_EQ(bar->GetDesignSize().cy + bar->GetItem(second)->y, shown.top);
    EXPECT_EQ(bar->GetItem(second)->x - cuts[0], shown.left);
    EXPECT_EQ(second, bar->HitTestItem(CRect(shown).CenterPoint()));
}

TEST_F(BuiltBarTest, OverflowArrowsScrollTheBar)
{
    Words w;
    w.Header(0).Backgrounds(1, 4000);
    for (int i = 0; i < 10; ++i) w.Compact(0, 620 + i, kDisabled, kChecked, kNormal, 10 + 30 * i, 10, 0, 0xFFFFFFFF, RECT{0, 0, 20, 20});
    auto* bar = Build(w, 0, CRect(0, 0, 100, 40));
    EXPECT_EQ(92, bar->GetVisibleExtent());  // the client width less the arrow
    const Shot shot(bar->m_hWnd);
    EXPECT_EQ(RGB(0, 0, 0), shot.At(95, 20));  // the forward arrow
    ClickAt(bar->m_hWnd, CPoint(95, 20));
    EXPECT_EQ(25, bar->GetScroll().x);
    const Shot scrolled(bar->m_hWnd);
    EXPECT_EQ(RGB(40, 40, 40), scrolled.At(3, 20));  // the backward arrow
    ClickAt(bar->m_hWnd, CPoint(3, 20));
    EXPECT_EQ(0, bar->GetScroll().x);
    bar->ScrollBy(10);
    bar->ScrollBy(-25);
    EXPECT_EQ(0, bar->GetScroll().x);
    // Hit testing takes the scroll into account.
    bar->ScrollBy(25);
    EXPECT_EQ(bar->CommandToIndex(622), bar->HitTestItem(CPoint(45, 20) + bar->GetScroll()));

    // The background tiles stay where the window is: no seam of the parent's background at the
    // end of a scrolled bar.
    const Shot tiles(bar->m_hWnd);
    for (int x : {5, 50, 85}) EXPECT_EQ(RGB(200, 210, 230), tiles.At(x, 2)) << x;
    // Widened until everything fits, a scrolled bar scrolls back to its start.
    bar->SetWindowPos(nullptr, 0, 0, 400, 40, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    const Shot wide(bar->m_hWnd);
    EXPECT_EQ(0, bar->GetScroll().x);
    EXPECT_EQ(RGB(200, 210, 230), wide.At(3, 20)) << "no backward arrow";
}

TEST_F(BuiltBarTest, SwitchingOrientationTwiceRestoresTheDesign)
{
    Words w = RadioWords(0);
    w.Separator(9, 4021, 200, 10);
    w.Control(3001, 230, 5, 100, 22);
    auto* bar = Build(w);
    const CSize size = bar->GetDesignSize();
    std::vector<CRect> items;
    for (int i = 0; i < bar->GetItemCount(); ++i) items.push_back(bar->GetItemRect(i));
    RECT control;
    bar->GetControlRect(3001, control);
    RECT sep;
    bar->GetElementRect(0, AFTB_ELEMENT_SEPARATOR, sep);

    ASSERT_TRUE(bar->SwitchOrientation(FALSE));
    EXPECT_EQ(AFTB_VERTICAL, bar->GetOrientation());
    EXPECT_EQ(CSize(size.cy, size.cx), bar->GetDesignSize());
    RECT turned;
    bar->GetElementRect(0, AFTB_ELEMENT_SEPARATOR, turned);  // kind 2 turns with the bar
    EXPECT_EQ(CRect(sep).Width(), CRect(turned).Height());
    EXPECT_EQ(CRect(sep).Height(), CRect(turned).Width());
    RECT movedControl;
    bar->GetControlRect(3001, movedControl);
    EXPECT_EQ(CSize(100, 22), CRect(movedControl).Size());

    ASSERT_TRUE(bar->SwitchOrientation(FALSE));
    EXPECT_EQ(size, bar->GetDesignSize());
    for (int i = 0; i < bar->GetItemCount(); ++i) EXPECT_EQ(items[i], bar->GetItemRect(i));
    RECT back;
    bar->GetControlRect(3001, back);
    EXPECT_EQ(CRect(control), CRect(back));
    bar->GetElementRect(0, AFTB_ELEMENT_SEPARATOR, back);
    EXPECT_EQ(CRect(sep), CRect(back));
}

TEST_F(BuiltBarTest, SelectorShowsTheCurrentItemAndListsTheOthers)
{
    Words w;
    w.Header(0).Add({0});
    w.Compact(0, 601, kDisabled, kChecked, kNormal, 10, 0);
    w.Compact(0, 602, kDisabled, kChecked, kNormal, 40, 0);
    w.Item(60005, 700, 70, 0, 0, kNormal);
    w.Item(4, 701, 100, 0, 0, kNormal);
    w.Item(60004, 702, 130, 0, 0, kNormal);
    auto* bar = Build(w, AFTBS_SELECTOR | AFTBS_NOBACKGROUND, CRect(0, 0, 60, 24));
    host->updates[602] = [](CCmdUI* ui) { ui->SetCheck(1); };
    const Shot shot(bar->m_hWnd);
    EXPECT_EQ(bar->CommandToIndex(602), bar->GetCurrentItem());  // the first pressed item
    EXPECT_EQ(RGB(0, 200, 200), shot.At(11, 11));                // its checked picture, at the left

    CAFToolBarComboBoxTracker tracker(bar);
    tracker.Fill();
    // 601, 602 and a submenu under 700's text holding 701 and 702.
    ASSERT_EQ(3u, tracker.GetMenuItemCount());
    EXPECT_EQ(601u, tracker.GetMenuItemID(0));
    CMenu* sub = tracker.GetSubMenu(2);
    ASSERT_NE(nullptr, sub);
    EXPECT_EQ(2u, sub->GetMenuItemCount());
    EXPECT_EQ(702u, sub->GetMenuItemID(1));
    MEASUREITEMSTRUCT measure{};
    tracker.MeasureItem(&measure);
    EXPECT_EQ(static_cast<UINT>(tracker.TextWidth() + tracker.ImageWidth()), measure.itemWidth);
    EXPECT_EQ(static_cast<UINT>(20 + 2), measure.itemHeight);
}

}  // namespace
