// The player's main toolbar: resource 3000 built into a bar of a window that is its command
// target, laid out horizontally, drawn, clicked and hosting the floor selection box.
#include "ToolbarTestSupport.h"

#include "framework/toolbars/AFToolbarDefinition.h"
#include "framework/toolbars/CAFToolbarWithCMDTarget.h"
#include "mfc/CmdUI.h"
#include "mfc/ComboBox.h"
#include "mfc/AfxDefs.h"
#include "win32/user/Window.h"

#include <memory>

using namespace tbtest;

namespace {

constexpr COLORREF kStartColour = RGB(180, 190, 210);
constexpr COLORREF kTileColour = RGB(200, 210, 230);
constexpr COLORREF kEndColour = RGB(160, 170, 190);
constexpr COLORREF kIcon = RGB(220, 0, 0);
constexpr COLORREF kGreyedIcon = RGB(128, 128, 128);
constexpr COLORREF kCheckedFrame = RGB(0, 160, 0);
constexpr COLORREF kNormalFrame = RGB(100, 100, 100);
constexpr COLORREF kDisabledFrame = RGB(170, 170, 170);
constexpr COLORREF kSeparator = RGB(60, 60, 60);

class MainToolbarTest : public ToolbarTest {
protected:
    void SetUp() override
    {
        ToolbarTest::SetUp();
        host = std::make_unique<CTestHost>();
        ASSERT_TRUE(host->Create(900, 200));
        App().m_pMainWnd = host.get();
        CRect client;
        host->GetClientRect(&client);
        // As the player's main window makes it.
        bar = new CAFToolBarEx;
        ASSERT_TRUE(bar->CreateEx(host.get(), WS_CHILD | WS_VISIBLE, CBRS_ALIGN_TOP | CBRS_SIZE_FIXED, client, 3000));
        ASSERT_TRUE(bar->LoadToolBar(3000));
        bar->SetCommandTarget(host.get());
        bar->SetOrientation(AFTB_HORIZONTAL);
        bar->RecalcLayout();
        const CSize size = bar->CalcFixedLayout(FALSE, TRUE);
        bar->MoveWindow(0, 0, client.Width(), size.cy);
        width = client.Width();
    }

    CRect ItemRect(UINT command) const { return bar->GetItemRect(bar->CommandToIndex(command)); }

    std::unique_ptr<CTestHost> host;
    CAFToolBarEx* bar = nullptr;  // deletes itself with its window
    int width = 0;
};

TEST_F(MainToolbarTest, ResourceParsesIntoItsElements)
{
    AFToolbarDefinition d;
    ASSERT_TRUE(AFLoadToolbarResource(3000, 0, d));
    EXPECT_EQ(14u, d.items.size());
    EXPECT_EQ(5u, d.separators.size());
    EXPECT_EQ(1u, d.controls.size());
    EXPECT_EQ(1u, d.frameSets.size());
    EXPECT_EQ(1u, d.overlaySets.size());
    EXPECT_EQ(1u, d.backgrounds.size());
    EXPECT_TRUE(d.gradients.empty());
    EXPECT_TRUE(d.groups.empty());
    EXPECT_EQ(1, d.orientation);
    EXPECT_EQ(AFTB_IGNOREMODES, d.flags);
    EXPECT_TRUE(AFToolbarResourceExists(3000, 0));
    EXPECT_FALSE(AFToolbarResourceExists(3999, 0));
    AFToolbarDefinition missing;
    EXPECT_FALSE(AFLoadToolbarResource(3000, 3999, missing));  // the alternative id wins
}

TEST_F(MainToolbarTest, LaysOutInResourceOrderWithAboutAtTheRightEnd)
{
    // Slots advance by their size and 2 from 1; buttons are 30 wide, separators 5, the box 150.
    const std::pair<UINT, int> buttons[] = {{57601, 1}, {510, 40},  {511, 72},  {512, 104}, {522, 143}, {513, 175}, {3002, 207},
                                            {515, 239}, {518, 271}, {516, 310}, {517, 342}, {650, 381}, {651, 413}};
    for (const auto& [command, x] : buttons) {
        EXPECT_EQ(CRect(x, 3, x + 30, 28), ItemRect(command)) << command;
    }
    const int separators[] = {33, 136, 303, 374, 445};
    for (int i = 0; i < 5; ++i) {
        RECT r;
        ASSERT_TRUE(bar->GetElementRect(i, AFTB_ELEMENT_SEPARATOR, r));
        EXPECT_EQ(CRect(separators[i], 4, separators[i] + 5, 26), CRect(r)) << i;
    }
    RECT slot;
    ASSERT_TRUE(bar->GetControlRect(3001, slot));
    EXPECT_EQ(CRect(452, 4, 602, 26), CRect(slot));
    EXPECT_EQ(CSize(636, 31), bar->GetDesignSize());
    // The end-anchored About button stays 2 pixels before the right edge, whatever the width.
    EXPECT_EQ(CRect(width - 32, 3, width - 2, 28), ItemRect(521));
    bar->MoveWindow(0, 0, 700, 31);
    EXPECT_EQ(CRect(668, 3, 698, 28), ItemRect(521));
    EXPECT_EQ(668, bar->GetVisibleExtent());
    EXPECT_EQ(CSize(636, 31), bar->CalcFixedLayout(FALSE, TRUE));
    EXPECT_EQ(32767, bar->CalcFixedLayout(TRUE, TRUE).cx);
}

TEST_F(MainToolbarTest, DrawsItemStatesFromTheCommandTarget)
{
    host->updates[510] = [](CCmdUI* ui) { ui->SetCheck(1); };
    host->updates[511] = [](CCmdUI* ui) { ui->Enable(FALSE); };
    host->updates[513] = [](CCmdUI* ui) { ui->SetCheck(0x80000); };
    bar->SendMessage(WM_IDLEUPDATECMDUI, FALSE, 0);
    EXPECT_EQ(AFTBI_PRESSED, bar->GetItemStateByCommand(510) & (AFTBI_PRESSED | AFTBI_CHECKED));
    EXPECT_TRUE(bar->GetItemStateByCommand(511) & AFTBI_DISABLED);
    EXPECT_TRUE(bar->GetItemStateByCommand(513) & AFTBI_HIDDEN);

    const Shot shot(bar->m_hWnd);
    // A plain item shown as pressed uses its checked picture: the icon in the checked frame.
    EXPECT_EQ(kCheckedFrame, shot.At(41, 4));
    EXPECT_EQ(kIcon, shot.At(55, 15));
    // Disabled: the greyed icon in the disabled frame.
    EXPECT_EQ(kDisabledFrame, shot.At(73, 4));
    EXPECT_EQ(kGreyedIcon, shot.At(87, 15));
    // Normal.
    EXPECT_EQ(kNormalFrame, shot.At(105, 4));
    EXPECT_EQ(kIcon, shot.At(119, 15));
    // The hidden item leaves the background; the separator and the background images.
    EXPECT_EQ(kTileColour, shot.At(190, 15));
    EXPECT_EQ(kSeparator, shot.At(35, 15));
    EXPECT_EQ(kStartColour, shot.At(10, 1));
    EXPECT_EQ(kTileColour, shot.At(40, 1));
    EXPECT_EQ(kEndColour, shot.At(width - 5, 1));
}

TEST_F(MainToolbarTest, ClicksPostCommandsToTheTarget)
{
    host->updates[511] = [](CCmdUI* ui) { ui->Enable(FALSE); };
    bar->SendMessage(WM_IDLEUPDATECMDUI, FALSE, 0);

    ClickAt(bar->m_hWnd, POINT{119, 15});
    ASSERT_EQ(1u, host->commands.size());
    EXPECT_EQ(512u, host->commands[0].id);
    EXPECT_EQ(0, host->commands[0].lParam);
    EXPECT_EQ(0u, bar->GetItemStateByCommand(512) & AFTBI_PRESSED);

    // A disabled item, a press released outside its button, and the space between buttons.
    ClickAt(bar->m_hWnd, POINT{87, 15});
    PressAt(bar->m_hWnd, POINT{119, 15});
    EXPECT_TRUE(bar->GetItemStateByCommand(512) & AFTBI_PRESSED);
    ReleaseAt(bar->m_hWnd, POINT{300, 150});
    EXPECT_EQ(0u, bar->GetItemStateByCommand(512) & AFTBI_PRESSED);
    ClickAt(bar->m_hWnd, POINT{140, 15});
    EXPECT_EQ(1u, host->commands.size());

    ClickAt(bar->m_hWnd, POINT{width - 17, 15});
    ASSERT_EQ(2u, host->commands.size());
    EXPECT_EQ(521u, host->commands[1].id);
}

TEST_F(MainToolbarTest, ComboSlotHostsARealComboBox)
{
    RECT slot;
    ASSERT_TRUE(bar->GetControlRect(3001, slot));
    CComboBox floors;
    ASSERT_TRUE(floors.Create(WS_CHILD | CBS_DROPDOWNLIST, slot, bar, 3001));
    floors.AddString("Alle Geschosse");
    floors.AddString("Erdgeschoss");
    floors.SetCurSel(1);
    bar->RecalcLayout();
    bar->SendMessage(WM_SIZE, 0, 0);
    EXPECT_TRUE(floors.IsWindowVisible());
    CRect at;
    floors.GetWindowRect(&at);
    bar->ScreenToClient(&at);
    EXPECT_EQ(CPoint(452, 4), at.TopLeft());
    EXPECT_EQ(1, floors.GetCurSel());

    EXPECT_TRUE(bar->ShowItem(3001, FALSE));
    EXPECT_FALSE(floors.IsWindowVisible());
    bar->SendMessage(WM_SIZE, 0, 0);
    EXPECT_FALSE(floors.IsWindowVisible());  // its slot stays hidden
    EXPECT_TRUE(bar->ShowItem(3001, TRUE));
    EXPECT_TRUE(floors.IsWindowVisible());

    // A bar too narrow for the box hides it.
    bar->MoveWindow(0, 0, 500, 31);
    EXPECT_FALSE(floors.IsWindowVisible());
    bar->MoveWindow(0, 0, width, 31);
    EXPECT_TRUE(floors.IsWindowVisible());
    floors.DestroyWindow();
}

TEST_F(MainToolbarTest, ReloadBringsBackEveryItem)
{
    bar->ShowItem(650, FALSE);
    bar->ShowItem(651, FALSE);
    EXPECT_TRUE(bar->GetItemStateByCommand(650) & AFTBI_HIDDEN);
    EXPECT_EQ(3000u, bar->Reload(0));
    EXPECT_EQ(14, bar->GetItemCount());
    EXPECT_EQ(0u, bar->GetItemStateByCommand(650) & AFTBI_HIDDEN);
    bar->SetOrientation(AFTB_HORIZONTAL);
    bar->RecalcLayout();
    EXPECT_EQ(CRect(381, 3, 411, 28), ItemRect(650));
}

TEST_F(MainToolbarTest, SeparatorsWithNothingToSeparateAreLeftOut)
{
    // The separators drawn between two points of the bar.
    auto separatorsBetween = [&](int from, int to) {
        int n = 0;
        for (int i = 0; i < bar->GetSeparatorCount(); ++i) {
            const AFToolbarSeparator* sep = bar->GetSeparator(i);
            n += !sep->collapsed && sep->x >= float(from) && sep->x < float(to);
        }
        return n;
    };
    bar->RecalcLayout();
    for (int i = 0; i < bar->GetSeparatorCount(); ++i)
        EXPECT_FALSE(bar->GetSeparator(i)->collapsed) << i;
    const int fullExtent = ItemRect(521).left;

    // A project without roofs, backdrops and floors: the bar's run ends at "down", with no separator
    // after it (the end-anchored item stands apart at the far end).
    for (UINT id : {650u, 651u, 3001u})
        bar->ShowItem(id, FALSE);
    bar->RecalcLayout();
    EXPECT_EQ(0, separatorsBetween(ItemRect(517).right, width));
    // Without File Open the bar does not begin with a separator.
    bar->ShowItem(57601, FALSE);
    bar->RecalcLayout();
    EXPECT_EQ(0, separatorsBetween(0, ItemRect(510).left));

    // Shown again, every separator is back in its place.
    for (UINT id : {650u, 651u, 3001u, 57601u})
        bar->ShowItem(id, TRUE);
    bar->RecalcLayout();
    for (int i = 0; i < bar->GetSeparatorCount(); ++i)
        EXPECT_FALSE(bar->GetSeparator(i)->collapsed) << i;
    EXPECT_EQ(fullExtent, ItemRect(521).left);
}

}  // namespace
