// The toolbar manager: records of registered toolbars, radio numbering and feature filtering,
// bars created and docked into a frame, stored places restored, modes and visibility.
#include "ManagerTestSupport.h"

#include "framework/core/FeatureManager.h"
#include "framework/toolbars/CAFToolbar.h"
#include "framework/toolbars/ToolbarManager.h"
#include "mfc/AfxDefs.h"
#include "mfc/DockBar.h"
#include "mfc/FrameWnd.h"
#include "win32/user/Monitors.h"
#include "win32/user/Window.h"

#include <memory>

using namespace tbtest;

namespace {

// Items A (0x6), B (0x2), C (0x6), D (0x2) in resource order.
Words RadioOrder()
{
    Words w;
    w.Header(0).Backgrounds(1, 4000);
    w.Compact(0, 801, kDisabled, kChecked, kNormal, 10, 10, 0x6);
    w.Compact(0, 802, kDisabled, kChecked, kNormal, 40, 10, 0x2);
    w.Compact(0, 803, kDisabled, kChecked, kNormal, 70, 10, 0x6);
    w.Compact(0, 804, kDisabled, kChecked, kNormal, 100, 10, 0x2);
    return w;
}

TEST(ToolbarRecords, RadioGroupsAreNumberedFromTheLastItem)
{
    CAFToolBarManager manager;
    ASSERT_TRUE(manager.RegisterToolBar(100, 0, Parse(RadioOrder())));
    const AFToolBarRecord* record = manager.FindRecord(100);
    ASSERT_NE(nullptr, record);
    ASSERT_EQ(4u, record->items.size());
    const std::pair<uint32_t, uint32_t> expected[] = {{804, 0}, {803, 1}, {802, 1}, {801, 2}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(expected[i].first, record->items[i].commandId);
        EXPECT_EQ(expected[i].second, record->items[i].radioGroup) << i;
        EXPECT_EQ(100u, record->items[i].barId);
    }
    // The counter goes on with the next bar; an id registered twice gives two records.
    ASSERT_TRUE(manager.RegisterToolBar(100, 0, Parse(RadioOrder())));
    EXPECT_EQ(2, manager.GetToolBarCount());
    EXPECT_EQ(3u, manager.GetRecord(1)->items[1].radioGroup);
    EXPECT_EQ(100u, manager.GetRecord(0)->id);
    EXPECT_EQ(2u, manager.GetRadioGroup(801));  // from the first record
    EXPECT_FALSE(manager.CheckRadioGroup(0, 999));
}

TEST(ToolbarRecords, ItemsEnterOnlyWithTheirFeature)
{
    // The test program's feature table: feature 5 is 0x4, feature 7 is 1.
    GetFeatureManager()->LoadTable("", "");
    ASSERT_EQ(4u, GetFeatureManager()->GetFeatureValue(5));
    Words w;
    w.Header(0).Backgrounds(1, 4000);
    w.Item(4, 901, 10, 10, 0, kNormal, 0, 0, 0xFFFFFFFF, 5, 3);  // bit 3 of 0x4: on
    w.Item(4, 902, 40, 10, 0, kNormal, 0, 0, 0xFFFFFFFF, 5, 1);  // bit 1: off
    w.Item(4, 903, 70, 10, 0, kNormal, 0, 0, 0xFFFFFFFF, 6, 0);  // feature 6 is off
    w.Item(4, 904, 100, 10, 0, kNormal, 0, 0, 0xFFFFFFFF, 7, 0);
    w.Control(3001, 130, 5, 50, 20, 0xFFFFFFFF, 6, 0);
    CAFToolBarManager manager;
    ASSERT_TRUE(manager.RegisterToolBar(100, 0, Parse(w)));
    const AFToolBarRecord* record = manager.FindRecord(100);
    ASSERT_EQ(2u, record->items.size());
    EXPECT_EQ(904u, record->items[0].commandId);
    EXPECT_EQ(901u, record->items[1].commandId);
    EXPECT_TRUE(record->controls.empty());
    EXPECT_TRUE(AFIsFeatureBitEnabled(0, 9));
    EXPECT_TRUE(AFIsFeatureBitEnabled(5, 3));
    EXPECT_FALSE(AFIsFeatureBitEnabled(5, 2));
    EXPECT_TRUE(AFIsFeatureBitEnabled(5, 0));
    std::vector<UINT> disabled;
    EXPECT_TRUE(manager.GetDisabledCommands(disabled, 100));
    EXPECT_TRUE(disabled.empty());
    EXPECT_FALSE(manager.GetDisabledCommands(disabled, 999));
}

TEST(ToolbarRecords, TitlesVisibilityAndTheWorkArea)
{
    CAFToolBarManager manager;
    for (UINT id : {101u, 102u, 103u, 104u}) manager.RegisterToolBar(id, 0, Parse(RadioOrder()));
    const char* titles[] = {"Titel", "Zweiter", "Erster", ""};
    for (int i = 0; i < 4; ++i) {
        CString title;
        ASSERT_TRUE(manager.GetToolBarTitle(i, title));
        EXPECT_STREQ(titles[i], title) << i;
    }
    CString none;
    EXPECT_FALSE(manager.GetToolBarTitle(4, none));

    // Pseudo-bar 2090 is visible per mode.
    manager.SetMode(2);
    manager.SetToolBarVisible(AFTB_PSEUDO_VISIBILITY, false);
    EXPECT_FALSE(manager.IsToolBarVisible(AFTB_PSEUDO_VISIBILITY));
    manager.SetMode(1);
    EXPECT_TRUE(manager.IsToolBarVisible(AFTB_PSEUDO_VISIBILITY));
    manager.SetToolBarVisible(AFTB_PSEUDO_FLAG, false);
    EXPECT_FALSE(manager.IsToolBarVisible(AFTB_PSEUDO_FLAG));
    manager.SetToolBarVisible(102, false);
    EXPECT_FALSE(manager.IsToolBarVisible(102));
    EXPECT_FALSE(manager.IsToolBarVisible(999));
    manager.SetVisibilityMasks(0xFFFFFFFF, 0x2);
    EXPECT_FALSE(manager.IsModeVisibilityEnabled());
}

TEST_F(ManagedBarTest, WorkAreaClamp)
{
    RECT wide{-50, 10, 1700, 100};
    EXPECT_TRUE(AFClampRectToMonitor(wide));
    EXPECT_EQ(0, wide.left);  // wider than the work area: at its left edge
    RECT inside{100, 100, 200, 200};
    EXPECT_FALSE(AFClampRectToMonitor(inside));
    MONITORINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(::GetMonitorInfoA(::MonitorFromRect(&inside, MONITOR_DEFAULTTONEAREST), &info));
    RECT low{100, info.rcWork.bottom - 50, 200, info.rcWork.bottom + 50};
    EXPECT_TRUE(AFClampRectToMonitor(low));
    EXPECT_EQ(info.rcWork.bottom, low.bottom);
}

TEST_F(DockingTest, CreatedBarsGetTheirItemsTitleAndDockPlace)
{
    CAFToolBarManager& manager = *AFGetToolBarManager();
    CAFToolbar* bar = MakeBar(101, RadioOrder());
    CString title;
    bar->GetWindowText(title);
    EXPECT_STREQ("Titel", title);
    UINT id = 0, alternative = 0;
    UINT_PTR a = 0, b = 0;
    ASSERT_TRUE(manager.GetToolBarInfo(0, id, alternative, a, b));
    EXPECT_EQ(7u, a);
    EXPECT_EQ(8u, b);

    EXPECT_TRUE(manager.DockToolBars(frame));
    EXPECT_TRUE(manager.IsConfigRead());
    EXPECT_EQ(4, bar->GetItemCount());  // handed over by the layout lists
    EXPECT_EQ(0xFFFFFFFFu, manager.FindRecord(101)->dockBarId);
    // No stored place and a frame that offers none: docked by its own style.
    manager.RestoreToolBarPositions(frame);
    ASSERT_NE(nullptr, bar->m_pDockBar);
    EXPECT_FALSE(bar->IsFloating());
    EXPECT_EQ((std::vector<std::string>{"begin", "end"}), frame->log);

    // The radio groups of the record reach the bar; a click checks the command on every bar.
    const int i803 = bar->CommandToIndex(803);
    ASSERT_GE(i803, 0);
    EXPECT_NE(0u, bar->GetItem(i803)->radioGroup);
    EXPECT_EQ(manager.GetRadioGroup(803), bar->GetItem(i803)->radioGroup);
    EXPECT_TRUE(manager.CheckRadioGroup(0, 802));
    EXPECT_TRUE(bar->GetItemStateByCommand(802) & AFTBI_CHECKED);
    EXPECT_FALSE(bar->GetItemStateByCommand(803) & AFTBI_CHECKED);

    // Per-command settings reach the bars.
    EXPECT_TRUE(manager.SetCommandDropDown(801, 1));
    EXPECT_TRUE(bar->GetItem(bar->CommandToIndex(801))->dropDown);
    HMENU menu = ::CreatePopupMenu();
    EXPECT_TRUE(manager.SetCommandDropDownMenu(801, menu));
    EXPECT_EQ(reinterpret_cast<UINT_PTR>(menu), bar->GetItem(bar->CommandToIndex(801))->dropDownCommand);
    ::DestroyMenu(menu);
    EXPECT_TRUE(manager.ShowCommand(804, false));
    EXPECT_TRUE(manager.IsCommandHidden(804));
    RECT r;
    CAFToolbar* holder = nullptr;
    ASSERT_TRUE(manager.GetCommandRect(802, r, holder));
    EXPECT_EQ(bar, holder);
    EXPECT_EQ(bar->GetItemRect(bar->CommandToIndex(802)), CRect(r));
}

TEST_F(DockingTest, FloatingBarsFloatAtTheirPlace)
{
    CAFToolBarManager& manager = *AFGetToolBarManager();
    CAFToolbar* bar = MakeBar(101, RadioOrder());
    manager.DockToolBars(frame);
    frame->answerFloat = true;  // but leaves the rectangle empty
    manager.RestoreToolBarPositions(frame);
    ASSERT_TRUE(bar->IsFloating());
    CWnd* floating = bar->GetParentFrame();
    ASSERT_NE(nullptr, floating);
    CRect at;
    floating->GetWindowRect(&at);
    CRect frameRect;
    frame->GetWindowRect(&frameRect);
    const int border = ::GetSystemMetrics(SM_CXBORDER), caption = ::GetSystemMetrics(SM_CYSMCAPTION);
    EXPECT_EQ(frameRect.left + 60 - 2 * border, at.left);
    EXPECT_EQ(frameRect.top + 210 - caption - ::GetSystemMetrics(SM_CYBORDER) - 1, at.top);

    // A dock bar the frame does not have turns the record into one that does not dock.
    manager.FindRecord(101)->dockBarId = 0x1234;
    manager.RestoreToolBarPositions(frame);
    EXPECT_EQ(0u, manager.FindRecord(101)->dockStyle);
    EXPECT_TRUE(manager.FindRecord(101)->savePlacement);
}

TEST_F(DockingTest, CreateFailsForMissingOrDisabledBars)
{
    CAFToolBarManager& manager = *AFGetToolBarManager();
    auto* bar = new CAFToolbar;
    bar->m_bAutoDelete = TRUE;
    ASSERT_TRUE(bar->CreateEx(frame, WS_CHILD, CBRS_ALIGN_TOP, CRect(0, 0, 0, 0), 3999));
    EXPECT_FALSE(manager.CreateToolBar(bar, 3999, 0, 0, 0, 0));  // no resource
    Words off;
    off.Header(0, 0xFFFFFFFF, 6).Backgrounds(1, 4000);  // the bar's feature, which is off
    manager.RegisterToolBar(102, 0, Parse(off));
    EXPECT_FALSE(manager.IsToolBarEnabled(102));
    EXPECT_FALSE(manager.CreateToolBar(bar, 102, 0, 0, 0, 0));
    EXPECT_EQ(nullptr, manager.FindRecord(102));  // the record goes
    // A bar from a resource without a title string.
    EXPECT_TRUE(manager.CreateToolBar(bar, 3000, 0, 0, 0, 0));
    CString title;
    bar->GetWindowText(title);
    EXPECT_STREQ("Not found (ID=3000)", title);
}

TEST_F(DockingTest, ModesShowBarsAndFilterTheirItems)
{
    CAFToolBarManager& manager = *AFGetToolBarManager();
    Words w;
    w.Header(AFTB_AUTOLAYOUT, 0x1).Backgrounds(1, 4000);
    w.Compact(0, 811, kDisabled, kChecked, kNormal, 10, 10, 0, 0x1, RECT{0, 0, 20, 20});
    w.Compact(0, 812, kDisabled, kChecked, kNormal, 40, 10, 0, 0x2, RECT{0, 0, 20, 20});
    w.Compact(0, 813, kDisabled, kChecked, kNormal, 70, 10, 0, 0x3, RECT{0, 0, 20, 20});
    CAFToolbar* bar = MakeBar(103, w);
    manager.DockToolBars(frame);
    manager.RestoreToolBarPositions(frame);
    manager.SetMode(1);
    EXPECT_EQ(1u, bar->GetMode());
    EXPECT_EQ(CRect(1, 10, 21, 30), bar->GetItemRect(bar->CommandToIndex(811)));
    EXPECT_EQ(CRect(23, 10, 43, 30), bar->GetItemRect(bar->CommandToIndex(813)));
    manager.SetMode(2);
    EXPECT_EQ(CRect(1, 10, 21, 30), bar->GetItemRect(bar->CommandToIndex(812)));
    EXPECT_EQ(CRect(23, 10, 43, 30), bar->GetItemRect(bar->CommandToIndex(813)));
    // The bar's own mode mask (1) hides it in mode 2 at the next idle update.
    bar->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
    EXPECT_FALSE(bar->IsWindowVisible());
    manager.SetMode(1);
    bar->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
    EXPECT_TRUE(bar->IsWindowVisible());
}

}  // namespace
