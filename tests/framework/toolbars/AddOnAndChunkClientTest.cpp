// Add-on commands from an "addOns.ini" beside the settings file, and user-chunk clients that keep
// a command's check state in the configuration file.
#include "ManagerTestSupport.h"

#include "framework/toolbars/UserChunkClients.h"
#include "platform/win32/kernel/TempFolder.h"
#include "mfc/CmdUI.h"
#include "win32/kernel/Files.h"
#include "win32/user/Menu.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

using namespace tbtest;

namespace {

class AddOnTest : public DockingTest {
protected:
    void SetUp() override
    {
        DockingTest::SetUp();
        folder.write("icon.png", ReadFile(std::string(KORVELIN_TEST_DATA) + "/framework/toolbars/button.png"));
        settings = folder.win("settings.ini");
        savedProfile = App().m_pszProfileName;
        App().m_pszProfileName = settings.c_str();
        App().features[144] = true;
        App().addOnBars = {101};
        App().addOnCount = 1;
    }
    void TearDown() override
    {
        App().m_pszProfileName = savedProfile;
        DockingTest::TearDown();
    }
    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    TempFolder folder;
    std::string settings;
    LPCSTR savedProfile = nullptr;
};

TEST_F(AddOnTest, ButtonsAndMenuItemsFromTheAddOnFile)
{
    folder.write("addOns.ini",
                 "[Addon0]\nTitle=Rechner\nStatusMessage=Startet den Rechner\nIcon=icon.png\nRun=calc ${version}.exe\n"
                 "Parameter=-x\n"
                 "[Addon2]\nTitle=Nie gelesen\nIcon=icon.png\nRun=x\n"
                 "[Menu0]\nTitle=Handbuch\nRun=manual.pdf\nPlacement=2\n"
                 "[Menu1]\nTitle=Webseite\nRun=http://example.org\n");
    Words w;
    w.Header(0).Backgrounds(1, 4000);
    w.Compact(0, 861, kDisabled, kChecked, kNormal, 10, 10, 0, 0xFFFFFFFF, RECT{0, 0, 20, 20});
    w.Compact(0, 862, kDisabled, kChecked, kNormal, 200, 10, AFTBI_ENDANCHORED, 0xFFFFFFFF, RECT{0, 0, 20, 20});
    CAFToolbar* bar = MakeBar(101, w);
    CAFToolBarManager& manager = *AFGetToolBarManager();
    ASSERT_TRUE(manager.ApplyConfig());

    ASSERT_EQ(1u, manager.GetToolBarAddOns().size());
    EXPECT_EQ("calc Version 4.0.916.exe", std::string(manager.GetToolBarAddOns()[0].run));
    ASSERT_EQ(1u, manager.GetMenuAddOns().size());
    EXPECT_STREQ("Webseite", manager.GetMenuAddOns()[0].title);
    // The button comes before the bar's end-anchored item, with its texts as tooltip.
    const int index = bar->CommandToIndex(1975);
    ASSERT_GE(index, 0);
    EXPECT_EQ(index + 1, bar->CommandToIndex(862));
    EXPECT_STREQ("Startet den Rechner\nRechner", bar->GetItem(index)->tooltip);
    EXPECT_EQ(bar->GetItem(index + 1)->x - 20 - 2, bar->GetItem(index)->x);

    CString text = "unchanged";
    manager.GetAddOnStatusText(2000, text);
    EXPECT_STREQ("unchanged", text);
    manager.GetAddOnStatusText(1975, text);
    EXPECT_STREQ("Startet den Rechner", text);
    manager.GetAddOnStatusText(1950, text);
    EXPECT_STREQ("Webseite", text);

    // A menu registered afterwards gets the menu add-ons in its last popup.
    HMENU menu = ::LoadMenuA(nullptr, MAKEINTRESOURCEA(200));
    manager.RegisterMenu(200, menu);
    HMENU view = ::GetSubMenu(menu, 1);
    ASSERT_EQ(4, ::GetMenuItemCount(view));
    EXPECT_EQ(0u, ::GetMenuItemID(view, 0) & 0xFFFF);  // the separator, at 0 of two items
    EXPECT_EQ(1950u, ::GetMenuItemID(view, 1));
    ::DestroyMenu(menu);

    // Five items: the add-ons go before the last two.
    HMENU bigger = ::CreateMenu();
    HMENU popup = ::CreatePopupMenu();
    for (UINT i = 0; i < 5; ++i) ::AppendMenuA(popup, MF_STRING, 700 + i, "x");
    ::AppendMenuA(bigger, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), "p");
    manager.InsertAddOnMenuItems(bigger);
    EXPECT_EQ(1950u, ::GetMenuItemID(popup, 4));
    EXPECT_EQ(703u, ::GetMenuItemID(popup, 5));
    ::DestroyMenu(bigger);

    // An application that asks for more than the placement gets no button.
    App().addOnCount = 2;
    manager.ApplyConfig();
    EXPECT_TRUE(manager.GetToolBarAddOns().empty());
}

TEST_F(AddOnTest, AnAddOnStartsFromItsFolderWithItsParameter)
{
    folder.write("werkzeug.sh", "#!/bin/sh\necho \"$@\" > gestartet.txt\n");
    std::filesystem::permissions(folder.host("werkzeug.sh"), std::filesystem::perms::owner_all);
    folder.write("addOns.ini", "[Menu0]\nTitle=Werkzeug\nRun=werkzeug.sh\nParameter=${version}\n");
    Words w;
    w.Header(0).Backgrounds(1, 4000);
    w.Compact(0, 861, kDisabled, kChecked, kNormal, 10, 10, 0, 0xFFFFFFFF, RECT{0, 0, 20, 20});
    MakeBar(101, w);
    CAFToolBarManager& manager = *AFGetToolBarManager();
    ASSERT_TRUE(manager.ApplyConfig());
    ASSERT_EQ(1u, manager.GetMenuAddOns().size());
    char saved[MAX_PATH] = {};
    ::GetCurrentDirectoryA(sizeof saved, saved);
    manager.RunAddOn(1949);  // below the add-on ids: nothing
    manager.RunAddOn(1950);
    std::string started;
    for (int i = 0; i < 500 && started.find('\n') == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        started = ReadFile(folder.host("gestartet.txt"));
    }
    EXPECT_EQ(started, "Version 4.0.916\n");
    ::SetCurrentDirectoryA(saved);
}

TEST_F(AddOnTest, VersionTag)
{
    struct Case {
        const char* text;
        bool remap;
        const char* expected;
    };
    const Case cases[] = {
        {"a ${version} b", false, "a Version 4.0.916 b"},
        {"a ${version} b", true, "a 5.1 b"},  // "v. " goes, whatever its case
        {"${version}${version}", false, "Version 4.0.916${version}"},
        {"none", false, "none"},
    };
    for (const Case& c : cases) {
        App().remap.clear();
        if (c.remap) App().remap[2403] = 2404;
        CString text = c.text;
        ReplaceVersionTag(text);
        EXPECT_STREQ(c.expected, text) << c.text;
    }
}

// A window whose command 900 toggles a check state that its update handler reports.
class CToggleHost : public CTestHost {
public:
    CToggleHost() { updates[900] = [this](CCmdUI* ui) { ui->SetCheck(checked ? 1 : 0); }; }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        if (LOWORD(wParam) == 900) checked = !checked;
        return CTestHost::OnCommand(wParam, lParam);
    }
    bool checked = false;
};

std::vector<uint8_t> FileWithChunks(const std::vector<uint8_t>& chunk)
{
    std::vector<uint8_t> out;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    u32(0xF79104F1);
    u32(3);
    u32(100);
    u32(static_cast<uint32_t>(chunk.size()));
    out.insert(out.end(), chunk.begin(), chunk.end());
    return out;
}

std::vector<uint8_t> Record(uint32_t chunk, uint32_t sub, std::vector<uint8_t> data)
{
    std::vector<uint8_t> out;
    for (uint32_t v : {chunk, sub, static_cast<uint32_t>(data.size())})
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

TEST_F(ManagedBarTest, CommandClientKeepsItsCheckState)
{
    CAFToolBarManager& manager = *AFGetToolBarManager();
    CToggleHost host;
    ASSERT_TRUE(host.Create());
    auto group = std::make_unique<CAFTBCUserChunkClients>(77);
    host.checked = true;
    group->AddCommandClient(1, 900, &host);  // its default: checked
    std::vector<uint8_t> saved;
    manager.SaveChunks(saved);
    EXPECT_EQ(Record(77, 1, {1}), saved);

    // Stored checked, now unchecked: the command is sent once.
    host.checked = false;
    std::vector<uint8_t> file = FileWithChunks(Record(77, 1, {1}));
    manager.ReadConfigData(file.data(), file.size());
    EXPECT_TRUE(host.checked);
    ASSERT_EQ(1u, host.commands.size());
    manager.ReadConfigData(file.data(), file.size());
    EXPECT_EQ(1u, host.commands.size());  // already checked

    // A chunk without a record for the client: back to the default; a wrong size: the default too.
    host.checked = false;
    file = FileWithChunks(Record(78, 1, {0}));
    manager.ReadConfigData(file.data(), file.size());
    EXPECT_TRUE(host.checked);
    host.checked = false;
    file = FileWithChunks(Record(77, 1, {0, 0}));
    manager.ReadConfigData(file.data(), file.size());
    EXPECT_TRUE(host.checked);
    // A file without user chunks: nobody hears anything.
    host.checked = false;
    file = FileWithChunks({});
    file.resize(8);
    manager.ReadConfigData(file.data(), file.size());
    EXPECT_FALSE(host.checked);

    // A 12-byte record of size 0 at the very end is not delivered.
    host.checked = false;
    file = FileWithChunks(Record(77, 1, {}));
    manager.ReadConfigData(file.data(), file.size());
    EXPECT_TRUE(host.checked);  // size 0: the default

    // Registered after the file was read: the stored record comes at once.
    host.checked = true;
    file = FileWithChunks(Record(77, 2, {0}));
    manager.ReadConfigData(file.data(), file.size());
    group->AddCommandClient(2, 900, &host);
    EXPECT_FALSE(host.checked);

    // One client per id pair; only the registered object unregisters it.
    CUserChunkClientCMD stranger(0, 0, 900, nullptr);
    EXPECT_FALSE(manager.RegisterChunkClient(77, 1, &stranger));
    EXPECT_FALSE(manager.UnregisterChunkClient(77, 1, &stranger));
    group.reset();  // the clients unregister
    EXPECT_TRUE(manager.RegisterChunkClient(77, 1, &stranger));
    EXPECT_TRUE(manager.UnregisterChunkClient(77, 1, &stranger));
}

TEST_F(ManagedBarTest, ParkedClientsCarryTheirValueToTheNextView)
{
    CToggleHost oldView, newView;
    ASSERT_TRUE(oldView.Create());
    ASSERT_TRUE(newView.Create());
    oldView.checked = true;
    auto* group = new CAFTBCUserChunkClients(88);
    group->AddCommandClient(1, 900, &oldView);
    ParkChunkClients(group);
    // Parking another group of the same owner deletes it.
    auto* again = new CAFTBCUserChunkClients(88);
    again->AddCommandClient(2, 900, &oldView);
    ParkChunkClients(again);
    EXPECT_EQ(nullptr, TakeParkedChunkClients(89, &newView));
    CAFTBCUserChunkClients* taken = TakeParkedChunkClients(88, &newView);
    ASSERT_EQ(group, taken);
    EXPECT_TRUE(newView.checked);  // the kept value applied to the new view
    EXPECT_EQ(nullptr, TakeParkedChunkClients(88, &newView));
    delete taken;
    // The second group's client was unregistered with it.
    CUserChunkClientCMD probe(0, 0, 900, nullptr);
    EXPECT_TRUE(AFGetToolBarManager()->RegisterChunkClient(88, 2, &probe));
    EXPECT_TRUE(AFGetToolBarManager()->UnregisterChunkClient(88, 2, &probe));
}

}  // namespace
