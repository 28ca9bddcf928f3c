// The floor and roof filter over a scene with floor tables: the cases of the filter rule, floor
// selection with wrapping, the cache, and a viewpoint's settings.
#include "ViewerFixture.h"

#include "player/viewer/FloorFilter.h"

#include <algorithm>
#include <string>

namespace viewertest {
namespace {

class FloorFilterTest : public ViewerTest {
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        // Objects: floor 1, floor 2, floor 3, a roof on floor 3, and one on no floor.
        for (int i = 0; i < 5; ++i) {
            Object_* object = Box(D3DXVECTOR3(0, 0, float(i)), D3DXVECTOR3(1, 1, float(i) + 1));
            viewer->AddObjects(&object, 1, nullptr);
        }
        auto tables = std::make_unique<R3EFloorTables>();
        tables->floors = {{"EG", 1}, {"OG1", 1}, {"OG2", 1}};
        tables->objectFloors = {{0, 0, 1, 0}, {0, 0, 2, 0}, {0, 0, 3, 0}, {R3E_FLOOR_KIND_ROOF, 0, 3, 0}, {0, 0, 0, 0}};
        Scene().floorTables = std::move(tables);
        filterOwner = std::make_unique<FloorFilter>(*viewer, [this] { ++changes; });
    }

    void TearDown() override
    {
        filterOwner.reset();
        ViewerTest::TearDown();
    }

    // The scene's object numbers the filter lets through.
    std::string Visible()
    {
        std::string shown;
        for (Object_* object : Filter().GetVisibleObjects()) {
            const auto& all = Scene().objects;
            shown += char('0' + (std::find(all.begin(), all.end(), object) - all.begin()));
        }
        return shown;
    }

    FloorFilter& Filter() { return *filterOwner; }

    int changes = 0;
    std::unique_ptr<FloorFilter> filterOwner;
};

TEST_F(FloorFilterTest, ModeFloorAndRoofsDecideWhatIsShown)
{
    struct Case {
        int mode;
        int floor;
        std::vector<uint32_t> set;
        bool roofsHidden;
        const char* shown;
    };
    const Case cases[] = {
        {FLOORS_ALL, 0, {}, false, "01234"},
        {FLOORS_ALL, 2, {}, true, "0124"},         // roofs go on every floor
        {FLOORS_ONE, 0, {}, false, "04"},          // no floor: always shown
        {FLOORS_ONE, 2, {}, false, "234"},
        {FLOORS_ONE, 2, {}, true, "24"},
        {FLOORS_VIEWPOINT_SET, 0, {2}, false, "014"},  // the set with the current floor
        {FLOORS_VIEWPOINT_SET, 1, {}, false, "14"},
        {7, 1, {}, false, "01234"},  // other modes keep every floor
    };
    for (const Case& c : cases) {
        Scene().floorMode = c.mode;
        Scene().currentFloor = c.floor;
        Scene().floorSet = c.set.empty() ? nullptr : std::make_unique<std::vector<uint32_t>>(c.set);
        Scene().roofsHidden = c.roofsHidden;
        Filter().Invalidate(false);
        EXPECT_EQ(c.shown, Visible()) << c.mode << " " << c.floor;
    }
}

TEST_F(FloorFilterTest, SelectingFloorsWrapsAroundAndSwitchesToOneFloor)
{
    Filter().SelectFloor(1, true, false);  // next floor from the all-floors mode
    EXPECT_EQ(FLOORS_ONE, Scene().floorMode);
    EXPECT_EQ(1, Scene().currentFloor);
    EXPECT_EQ("14", Visible());
    Filter().SelectFloor(-1, true, false);
    EXPECT_EQ(2, Scene().currentFloor);
    Filter().SelectFloor(3, true, false);
    EXPECT_EQ(0, Scene().currentFloor);

    const int before = changes;
    Filter().SelectFloor(0, true, false);  // the current floor in one-floor mode: nothing
    EXPECT_EQ(before, changes);

    Scene().floorTables->floors.resize(1);
    Filter().SelectFloor(0, true, false);
    Filter().SelectFloor(-1, true, false);
    EXPECT_EQ(0, Scene().currentFloor);
    EXPECT_EQ(before, changes);
}

TEST_F(FloorFilterTest, TheCacheHoldsUntilTheFilterChanges)
{
    Filter().SetFloorMode(FLOORS_ONE, false);
    EXPECT_EQ("04", Visible());
    Object_* added = Box(D3DXVECTOR3(5, 5, 5), D3DXVECTOR3(6, 6, 6));
    viewer->AddObjects(&added, 1, nullptr);
    EXPECT_EQ("04", Visible());  // not yet
    Filter().SetRoofsHidden(true, false);
    EXPECT_EQ("045", Visible());  // beyond the object entries: always shown
    const int before = changes;
    Filter().SetRoofsHidden(true, true);
    Filter().SetFloorMode(FLOORS_ONE, true);
    EXPECT_EQ(before, changes);
    Filter().SetBackdropsShown(true, true);
    EXPECT_EQ(before + 1, changes);
    EXPECT_EQ(1, Scene().backdropsShown);

    // Without object entries the scene's own list is the answer, uncached.
    Scene().floorTables->objectFloors.clear();
    EXPECT_EQ(&Scene().objects, &Filter().GetVisibleObjects());
}

TEST_F(FloorFilterTest, AViewpointAppliesOnlyTheSettingsItsFlagsName)
{
    R3EViewpoint viewpoint;
    viewpoint.roofs = 1;
    viewpoint.floorMode = FLOORS_VIEWPOINT_SET;
    viewpoint.floorSet = {1};
    viewpoint.floorIndex = 3;
    Filter().ApplyViewpointSettings(viewpoint);  // no flags: nothing
    EXPECT_EQ(0, Scene().roofsHidden);
    EXPECT_EQ(FLOORS_ALL, Scene().floorMode);

    viewpoint.extrasFlags = R3E_VIEWPOINT_ROOFS | R3E_VIEWPOINT_FLOORS;
    Filter().ApplyViewpointSettings(viewpoint);
    EXPECT_EQ(1, Scene().roofsHidden);
    EXPECT_EQ(FLOORS_VIEWPOINT_SET, Scene().floorMode);
    EXPECT_EQ(2, Scene().currentFloor);
    ASSERT_NE(nullptr, Scene().floorSet);
    EXPECT_EQ(std::vector<uint32_t>{1}, *Scene().floorSet);
    EXPECT_EQ("024", Visible());

    viewpoint.floorMode = FLOORS_ONE;
    viewpoint.floorIndex = 0;  // keeps the floor
    Filter().ApplyViewpointSettings(viewpoint);
    EXPECT_EQ(nullptr, Scene().floorSet);
    EXPECT_EQ(2, Scene().currentFloor);
    EXPECT_EQ("24", Visible());
}

}  // namespace
}  // namespace viewertest
