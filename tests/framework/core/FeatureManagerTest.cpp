/*
 * Feeds hand-built feature tables to the one global feature manager and checks the values it
 * reports. A table becomes a resource of a freshly registered module, that module is made the
 * current resource source, and Reinitialize then reads it. Overlays go on top of the loaded table,
 * from memory or from a file, and can bring configuration files along. Definitions such as names,
 * parents and choices are registered separately from the values. The manager is shared by all
 * tests, so each loads the state it needs first.
 */
#include "FrameworkTestSupport.h"

#include "framework/core/FeatureManager.h"
#include "mfc/ModuleState.h"
#include "win32/kernel/Modules.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <list>
#include <string>

using namespace fwtest;

namespace {

// Kinds of record in a table: feature values, an embedded menu file and an embedded toolbar file.
constexpr uint32_t kValues = 0x5A;
constexpr uint32_t kMenuFile = 0x5B;
constexpr uint32_t kToolbarFile = 0x5C;

// The configuration-manager module hands the definitions to the test through ordinal 2.
CFeatureManagerImpl* configManagerSaw = nullptr;
// Returns its argument plus one, so the caller can tell that the number went in and the result
// came back.
INT_PTR configManager(INT_PTR argument, CFeatureManagerImpl* impl)
{
    configManagerSaw = impl;
    return argument + 1;
}
INT_PTR configManager2(INT_PTR argument, CFeatureManagerImpl* impl, INT_PTR argument2)
{
    configManagerSaw = impl;
    return argument * argument2;
}
// The entries have no names, only ordinals, so the functions are found by the numbers 2 and 3.
const korvelin::BuiltinProc configManagerProcs[] = {
    {nullptr, 2, reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&configManager))},
    {nullptr, 3, reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&configManager2))},
};
// The initializer runs before main, so the module is already known when a test first needs it.
// Only this side effect matters; the variable is not read.
[[maybe_unused]] const bool configManagerRegistered = [] {
    korvelin::RegisterBuiltinModule({"tCfgMgr.DLL", configManagerProcs, 2, nullptr});
    return true;
}();

// Makes `table` the normal-mode feature table of a module of its own and the current resources.
class TableScope {
public:
    explicit TableScope(const std::vector<uint8_t>& table, WORD id = 331)
    {
        // The module's resource entry points into these bytes, and the module stays registered
        // after the scope ends. The lists are therefore static, and they are lists because adding
        // to one does not move its older elements.
        static std::list<std::vector<uint8_t>> tables;
        static std::list<std::string> names;
        static int count = 0;
        tables.push_back(table);
        // A counter gives every table a module name of its own; loading a name that was used
        // before could find the earlier table.
        names.push_back("features" + std::to_string(++count) + ".dll");
        korvelin::ResourceEntry entry{{"JPEG", 0}, {nullptr, id}, 0, tables.back().data(),
                                      static_cast<DWORD>(tables.back().size())};
        RegisterTestModule(names.back().c_str(), {entry});
        AfxSetResourceHandle(::LoadLibraryA(names.back().c_str()));
    }
    // Goes back to the program's own module and not to the handle that was set before, so scopes
    // are not meant to be nested.
    ~TableScope() { AfxSetResourceHandle(::GetModuleHandleA(nullptr)); }
};

// Loads `table` afresh.
void load(const std::vector<uint8_t>& table, LPCSTR toolbarFile = "", LPCSTR menuFile = "")
{
    // The scope has to live through Reinitialize, which reads the table from the current
    // resources. Later queries work on what the manager kept.
    TableScope scope(table);
    GetFeatureManager()->Reinitialize(toolbarFile, menuFile);
}

// Builds a record that holds one run of consecutive features: a word with the top bit set and the
// count below it, the first index, then the values. For {4, 0, 6} from index 8 the words are
// 0x80000003, 8, 4, 0, 6, giving feature 8 the value 4, feature 9 the value 0 and feature 10 the
// value 6.
std::vector<uint8_t> runRecord(uint32_t highest, uint32_t first, const std::vector<uint32_t>& values)
{
    std::vector<uint8_t> body = ValuesRecord(highest, {});
    auto put = [&body](uint32_t v) {
        // Lowest byte first: 0x80000003 is stored as 03 00 00 80.
        for (int i = 0; i < 4; ++i) body.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    put(0x80000000u + static_cast<uint32_t>(values.size()));
    put(first);
    for (uint32_t v : values) put(v);
    return body;
}

std::vector<uint8_t> bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

}  // namespace

TEST(FeatureManager, WithoutATableEveryFeatureIsOff)
{
    GetFeatureManager()->Reinitialize("", "");
    CABFeatureManagerInterface* features = GetFeatureManager();
    EXPECT_FALSE(features->IsFeatureOn(1));
    EXPECT_EQ(0u, features->GetFeatureValue(1));
    // An index far beyond any table must read as 0 like any other unknown feature.
    EXPECT_EQ(0u, features->GetFeatureValue(0xFFFFFFFF));
}

TEST(FeatureManager, ValuesRunsAndParents)
{
    CABFeatureManagerInterface* features = GetFeatureManager();
    features->RegisterFeature(5, "Shadows", -1);
    // Feature 7 gets 5 as its parent, while -1 above means no parent. The next tables rely on this
    // link.
    features->RegisterFeature(7, "Soft shadows", 5);
    // The two value records add up: the run for 8 to 10 leaves 5 and 7 from the first record in
    // place.
    load(MakeFeatureTable({{kValues, ValuesRecord(10, {{5, 3}, {7, 1}})}, {kValues, runRecord(10, 8, {4, 0, 6})}}));
    EXPECT_EQ(3u, features->GetFeatureValue(5));
    EXPECT_EQ(1u, features->GetFeatureValue(7));
    EXPECT_EQ(4u, features->GetFeatureValue(8));
    EXPECT_FALSE(features->IsFeatureOn(9));
    EXPECT_EQ(6u, features->GetFeatureValue(10));
    EXPECT_EQ(0u, features->GetFeatureValue(11));

    // Feature 7 still has the value 1 in the table; it is off only because feature 5 is now 0.
    load(MakeFeatureTable({{kValues, ValuesRecord(10, {{5, 0}, {7, 1}})}}));
    EXPECT_FALSE(features->IsFeatureOn(7)) << "its parent is off";

    load(MakeFeatureTable({{kValues, ValuesRecord(10, {{5, 3}, {7, 1}})}}, false));
    EXPECT_FALSE(features->IsFeatureOn(5)) << "a wrong checksum switches everything off";
    EXPECT_FALSE(features->IsFeatureOn(7));
}

// The manager's state outlives the manager, whose destruction at the program's exit clears it: a
// program that applied an overlay (which keeps the table's values aside) exits cleanly.
TEST(FeatureManager, AProgramExitsCleanlyAfterAnOverlay)
{
    // In this style the child process starts the test program afresh and runs just this test, so
    // state from earlier tests cannot affect its exit.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            CABFeatureManagerInterface* features = GetFeatureManager();
            const std::vector<uint8_t> overlay = MakeFeatureTable({{kValues, ValuesRecord(10, {{5, 1}})}});
            CString toolbar;
            CString menu;
            features->ApplyOverlay(overlay.data(), static_cast<uint32_t>(overlay.size()), toolbar, menu);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(FeatureManager, OverlaysOnlyClearBitsOfTheTablesValues)
{
    CABFeatureManagerInterface* features = GetFeatureManager();
    // The value 3 has both low bits set, so each overlay below can keep one and clear the other.
    load(MakeFeatureTable({{kValues, ValuesRecord(10, {{5, 3}})}}));
    CString toolbar;
    CString menu;
    // The table is built twice, once for its address and once for its size. Both temporaries live
    // until the call returns.
    EXPECT_TRUE(features->ApplyOverlay(MakeFeatureTable({{kValues, ValuesRecord(10, {{5, 1}})}}).data(),
                                       static_cast<uint32_t>(MakeFeatureTable({{kValues, ValuesRecord(10, {{5, 1}})}}).size()),
                                       toolbar, menu));
    EXPECT_EQ(1u, features->GetFeatureValue(5));
    std::vector<uint8_t> second = MakeFeatureTable({{kValues, ValuesRecord(10, {{5, 2}})}});
    EXPECT_TRUE(features->ApplyOverlay(second.data(), static_cast<uint32_t>(second.size()), toolbar, menu));
    // 3 and 2 share bit 2, hence 2. Had this overlay worked on the 1 left by the previous one, the
    // result would be 0.
    EXPECT_EQ(2u, features->GetFeatureValue(5)) << "each overlay starts from the table's values";

    std::vector<uint8_t> spoiled = MakeFeatureTable({{kValues, ValuesRecord(10, {{5, 0}})}}, false);
    EXPECT_FALSE(features->ApplyOverlay(spoiled.data(), static_cast<uint32_t>(spoiled.size()), toolbar, menu));
    // A rejected overlay also takes back the earlier one, so the table's own 3 shows again and not
    // the 2.
    EXPECT_EQ(3u, features->GetFeatureValue(5)) << "undone";
    // This overlay announces indices up to 50 while the loaded table ends at 10, so it is refused.
    std::vector<uint8_t> beyond = MakeFeatureTable({{kValues, ValuesRecord(50, {{5, 0}})}});
    EXPECT_FALSE(features->ApplyOverlay(beyond.data(), static_cast<uint32_t>(beyond.size()), toolbar, menu));
    const uint8_t notATable[] = {'P', 'K', 3, 4};
    EXPECT_FALSE(features->ApplyOverlay(notATable, sizeof notATable, toolbar, menu));

    // From a file, with the embedded configuration files written to temporary files.
    TempFolder dir;
    std::vector<uint8_t> withFiles = MakeFeatureTable(
        {{kValues, ValuesRecord(10, {{5, 2}})}, {kToolbarFile, bytes("toolbars")}, {kMenuFile, bytes("menus")}});
    dir.write("overlay.bin", std::string(withFiles.begin(), withFiles.end()));
    ASSERT_TRUE(features->ApplyOverlayFile(dir.win("overlay.bin").c_str(), toolbar, menu));
    EXPECT_EQ(2u, features->GetFeatureValue(5));
    // The overlay reports Windows paths, which have to be turned into host paths before the
    // standard library can open them.
    std::string toolbarHost = korvelin::HostPathOf(static_cast<LPCSTR>(toolbar));
    std::string menuHost = korvelin::HostPathOf(static_cast<LPCSTR>(menu));
    std::ifstream toolbarFile(toolbarHost);
    std::string text((std::istreambuf_iterator<char>(toolbarFile)), {});
    EXPECT_EQ("toolbars", text);
    EXPECT_NE(std::string::npos, menuHost.find("mc"));
    // The temporary files stay after the call, so the test removes them itself.
    std::filesystem::remove(toolbarHost);
    std::filesystem::remove(menuHost);
    EXPECT_FALSE(features->ApplyOverlayFile(dir.win("missing.bin").c_str(), toolbar, menu));
}

TEST(FeatureManager, ConfigurationFilesAreWrittenOnlyWhenMissing)
{
    TempFolder dir;
    dir.write("player.tbc", "the user's layout");
    load(MakeFeatureTable({{kValues, ValuesRecord(3, {{1, 1}})}, {kToolbarFile, bytes("default layout")},
                           {kMenuFile, bytes("default menus")}}),
         dir.win("player.tbc").c_str(), dir.win("player.mnu").c_str());
    // The toolbar file existed and keeps its text; the menu file was missing and is created from
    // the table.
    EXPECT_EQ("the user's layout", dir.read("player.tbc"));
    EXPECT_EQ("default menus", dir.read("player.mnu"));
}

TEST(FeatureManager, DamagedTablesLeaveFeaturesOff)
{
    CABFeatureManagerInterface* features = GetFeatureManager();
    // An index above the record's highest ends the loading.
    load(MakeFeatureTable({{kValues, ValuesRecord(4, {{1, 1}, {9, 1}, {2, 1}})}}));
    // What was read before the bad index stays: 1 is on, while 2, listed after the 9, is never
    // reached.
    EXPECT_TRUE(features->IsFeatureOn(1));
    EXPECT_FALSE(features->IsFeatureOn(2));
    EXPECT_FALSE(features->IsFeatureOn(9));
    // A run longer than its record, a huge highest index, a record longer than the table.
    load(MakeFeatureTable({{kValues, runRecord(4, 0, {1, 1})}}));
    // The record does hold a value for feature 0, but a highest index this large makes it
    // unusable, so the feature stays off.
    std::vector<uint8_t> run = MakeFeatureTable({{kValues, runRecord(0x7FFFFFFF, 0, {1})}});
    load(run);
    EXPECT_FALSE(features->IsFeatureOn(0));
    std::vector<uint8_t> cut = MakeFeatureTable({{kValues, ValuesRecord(4, {{1, 1}})}});
    // Half the bytes are gone, so the table ends before the data it announces.
    cut.resize(cut.size() / 2);
    load(cut);
    EXPECT_FALSE(features->IsFeatureOn(1));
}

TEST(FeatureManager, TheConfigurationManagerSeesTheDefinitions)
{
    CABFeatureManagerInterface* features = GetFeatureManager();
    // Each choice is a key letter followed by its text and closed by \x01. The literal is split
    // before "fFeet" because the f would otherwise be read as another hex digit of the escape.
    features->RegisterChoiceFeature(3, "Units", "mMetres\x01" "fFeet\x01", -1);
    features->RegisterValueFeature(4, "Depth", 3);
    load(MakeFeatureTable({{kValues, ValuesRecord(4, {{3, 9}, {4, 2}})}}));
    ASSERT_TRUE(features->HasConfigManager());
    EXPECT_EQ(8, features->CallConfigManager(7));
    // 3 times 4 gives 12, so both arguments arrive.
    EXPECT_EQ(12, features->CallConfigManager2(3, 4));
    ASSERT_NE(nullptr, configManagerSaw);
    CFeatureManagerImpl& impl = *configManagerSaw;
    EXPECT_EQ(AF_FEATURE_CHOICE, impl.GetFeatureKind(3));
    EXPECT_EQ(AF_FEATURE_VALUE, impl.GetFeatureKind(4));
    EXPECT_EQ(3, impl.GetFeatureParent(4));
    // An unknown index gives -1, the same answer as a feature without a parent.
    EXPECT_EQ(-1, impl.GetFeatureParent(1000));
    CString text;
    EXPECT_TRUE(impl.GetChoiceText(3, 'f', text));
    EXPECT_STREQ("Feet", text);
    EXPECT_FALSE(impl.GetChoiceText(3, 'x', text));
    // D is the first letter of the name "Depth"; a name must not be searched as if it were a list
    // of choices.
    EXPECT_FALSE(impl.GetChoiceText(4, 'D', text)) << "not a choice";
    EXPECT_FALSE(impl.GetFeatureName(1000, text));
    // Two slots more than needed, all preset to 77, so that the final zero shows the surplus is
    // cleared as well.
    std::vector<uint32_t> values(impl.GetFeatureCount() + 2, 77);
    // A buffer smaller than the feature count is refused.
    EXPECT_FALSE(impl.CopyValues(values.data(), 2));
    ASSERT_TRUE(impl.CopyValues(values.data(), static_cast<uint32_t>(values.size())));
    EXPECT_EQ(9u, values[3]);
    EXPECT_EQ(0u, values.back());
}
