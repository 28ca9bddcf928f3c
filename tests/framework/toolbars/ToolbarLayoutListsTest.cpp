// The user's arrangement of toolbar items: layout lists filled from the records, edited, handed to
// the bars, and embedded controls parked and brought back.
#include "ManagerTestSupport.h"

#include "mfc/ComboBox.h"

using namespace tbtest;

namespace {

Words Bar(int base, uint32_t flags = 0, bool anchored = false)
{
    Words w;
    w.Header(flags).Backgrounds(1, 4000);
    w.Compact(0, base, kDisabled, kChecked, kNormal, 10, 10, anchored ? AFTBI_ENDANCHORED : 0, 0x1, RECT{0, 0, 20, 20});
    w.Compact(0, base + 1, kDisabled, kChecked, kNormal, 40, 10, 0, 0x1, RECT{0, 0, 20, 20});
    w.Compact(0, base + 2, kDisabled, kChecked, kNormal, 70, 10, 0, 0x2, RECT{0, 0, 20, 20}, RECT{0, 0, 20, 20});
    w.Control(3001, 100, 5, 60, 20);
    return w;
}

std::vector<int32_t> Ids(const std::vector<AFToolBarLayoutEntry>& list)
{
    std::vector<int32_t> ids;
    for (const AFToolBarLayoutEntry& e : list) ids.push_back(e.id);
    return ids;
}

TEST_F(DockingTest, ListsFollowTheRecordsAndTheirEdits)
{
    CAFToolBarManager& manager = *AFGetToolBarManager();
    CAFToolbar* first = MakeBar(100, Bar(841, 0, true));
    CAFToolbar* second = MakeBar(200, Bar(851, AFTB_IGNOREMODES));
    AFToolBarRecord& one = *manager.FindRecord(100);
    one.EnsureLayoutLists();
    // Record order: the definition's items from the last to the first.
    EXPECT_EQ((std::vector<int32_t>{843, 842, 841}), Ids(one.itemLayout));
    EXPECT_EQ(100, one.itemLayout[0].originBarId);
    EXPECT_EQ(70, one.itemLayout[0].x);
    EXPECT_EQ((std::vector<int32_t>{3001}), Ids(one.controlLayout));
    EXPECT_TRUE(manager.IsCommandInLayout(842, AFTB_KIND_ITEM));
    EXPECT_FALSE(manager.IsCommandInLayout(842, AFTB_KIND_CONTROL));

    manager.ApplyConfig();
    EXPECT_EQ(AFTBI_ENDANCHORED, first->GetItemStateByCommand(841) & AFTBI_ENDANCHORED);  // still in its place
    EXPECT_EQ(0x1u, first->GetItem(first->CommandToIndex(841))->modeMask);
    EXPECT_EQ(0xFFFFFFFFu, second->GetItem(second->CommandToIndex(851))->modeMask);  // a bar that ignores modes

    // Within a bar: taken out at 0 and put before index 1 of the remaining two.
    manager.MoveLayoutEntry(100, 0, 100, 2, AFTB_KIND_ITEM, nullptr);
    EXPECT_EQ((std::vector<int32_t>{842, 843, 841}), Ids(one.itemLayout));
    EXPECT_TRUE(one.savePlacement);
    // Onto the other bar past its end: appended.
    AFToolBarRecord& two = *manager.FindRecord(200);
    two.EnsureLayoutLists();
    manager.RemoveLayoutEntry(200, 0, AFTB_KIND_ITEM, nullptr);
    ASSERT_EQ(2u, two.itemLayout.size());
    const POINT at{120, 10};
    manager.MoveLayoutEntry(100, 2, 200, 5, AFTB_KIND_ITEM, &at);
    EXPECT_EQ((std::vector<int32_t>{852, 851, 841}), Ids(two.itemLayout));
    EXPECT_EQ(100, two.itemLayout[2].originBarId);
    manager.ApplyConfig();
    const int moved = second->CommandToIndex(841);
    ASSERT_GE(moved, 0);
    EXPECT_EQ(0u, second->GetItem(moved)->flags & AFTBI_ENDANCHORED);
    EXPECT_EQ(120, second->GetItem(moved)->x);
    EXPECT_EQ(-1, first->CommandToIndex(841));

    // Texts reach items listed in a bar's layout; controls and separators have none.
    EXPECT_TRUE(manager.SetCommandText(843, AFTB_KIND_ITEM, "Neu"));
    EXPECT_FALSE(manager.SetCommandText(3001, AFTB_KIND_CONTROL, "Neu"));
    EXPECT_FALSE(manager.SetCommandText(843, 7, "Neu"));

    // Edits with unknown bars, kinds or indexes change nothing.
    manager.MoveLayoutEntry(100, 9, 200, 0, AFTB_KIND_ITEM, nullptr);
    manager.MoveLayoutEntry(100, 0, 999, 0, AFTB_KIND_ITEM, nullptr);
    manager.RemoveLayoutEntry(100, 0, 4, nullptr);
    EXPECT_EQ(2u, one.itemLayout.size());

    // Back to the definitions: a record whose resource loads gets its lists from it, one without
    // keeps them.
    ASSERT_TRUE(manager.LoadToolBarDefinition(3000, 0));
    AFToolBarRecord& main = *manager.FindRecord(3000);
    main.EnsureLayoutLists();
    manager.RemoveLayoutEntry(3000, 0, AFTB_KIND_ITEM, nullptr);
    ASSERT_EQ(13u, main.itemLayout.size());
    manager.RebuildLayoutLists();
    ASSERT_EQ(14u, main.itemLayout.size());
    EXPECT_EQ(521, main.itemLayout[0].id);
    EXPECT_FALSE(main.savePlacement);
    AFToolBarRecord& kept = *manager.FindRecord(100);  // records moved when 3000 came
    EXPECT_EQ(2u, kept.itemLayout.size());
    EXPECT_FALSE(kept.savePlacement);
    manager.ResetToolBarRecords();
    EXPECT_TRUE(kept.itemLayout.empty());
    EXPECT_FALSE(kept.layoutListsReady);
}

TEST_F(DockingTest, ControlsAreParkedAndBroughtBack)
{
    CAFToolBarManager& manager = *AFGetToolBarManager();
    CAFToolbar* first = MakeBar(100, Bar(841));
    CAFToolbar* second = MakeBar(200, Bar(851));
    manager.ApplyConfig();
    auto* box = new CComboBox;
    RECT slot;
    ASSERT_TRUE(first->GetControlRect(3001, slot));
    ASSERT_TRUE(box->Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, slot, first, 3001));

    RECT where;
    CAFToolbar* holder = nullptr;
    ASSERT_TRUE(manager.GetControlPlacement(3001, where, holder));
    EXPECT_EQ(first, holder);
    EXPECT_EQ(CRect(100, 5, 160, 25), CRect(where));

    // Removed from the first bar: parked in the hidden bar of the manager.
    manager.RemoveLayoutEntry(100, 0, AFTB_KIND_CONTROL, box);
    EXPECT_FALSE(box->IsWindowVisible());
    ASSERT_NE(nullptr, manager.GetParkingBar());
    EXPECT_EQ(manager.GetParkingBar()->m_hWnd, ::GetParent(box->m_hWnd));
    ASSERT_TRUE(manager.GetControlPlacement(3001, where, holder));
    EXPECT_EQ(manager.GetParkingBar(), holder);

    // Inserted into the second bar: it comes out of the parking bar there.
    const POINT at{130, 8};
    manager.InsertLayoutEntry(100, 3001, 200, -1, AFTB_KIND_CONTROL, &at);
    EXPECT_EQ(second->m_hWnd, ::GetParent(box->m_hWnd));
    EXPECT_TRUE(box->IsWindowVisible());
    ASSERT_TRUE(manager.GetControlPlacement(3001, where, holder));
    EXPECT_EQ(second, holder);
    EXPECT_EQ(CRect(130, 8, 190, 28), CRect(where));

    // The positions a bar shows become the entries' positions.
    second->SetOrientation(AFTB_HORIZONTAL);
    second->DoLayout(FALSE);
    manager.CaptureLayoutPositions(200);
    const AFToolBarRecord& two = *manager.FindRecord(200);
    for (size_t i = 0; i < two.itemLayout.size(); ++i) {
        EXPECT_EQ(second->GetItemRect(static_cast<int>(i)).left, two.itemLayout[i].x) << i;
    }
    box->DestroyWindow();
    delete box;
}

}  // namespace
