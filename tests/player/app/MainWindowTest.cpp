// The main window: toolbar and player control laid out, the buttons a project offers, the floor
// box, loading when first shown, and the viewpoint drop-down.
#include "PlayerTestSupport.h"

#include "engine/core/AllGlobals_.h"
#include "framework/toolbars/CAFToolbarWithCMDTarget.h"
#include "player/app/CFloorCB.h"
#include "player/app/CMainWnd.h"
#include "player/viewer/ViewerScene.h"
#include "resources/resource.h"
#include "support/FailingNew.h"
#include "support/RefusedThreadStarts.h"
#include "win32/user/Menu.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

using namespace playertest;

namespace {

class MainWindowTest : public EngineTest {
protected:
    void TearDown() override
    {
        ReleaseHandles();
        if (window) {
            if (window->m_hWnd)
                window->DestroyWindow();
            window.reset();
        }
        EngineTest::TearDown();
    }

    // Creates the window (hidden) from its template.
    void Create()
    {
        window = std::make_unique<CMainWnd>();
        ASSERT_TRUE(window->Create(IDD_MAINWND, nullptr));
        Pump();
    }

    bool Shown(UINT command) const
    {
        CAFToolBarEx* bar = window->GetToolbar();
        if (command == IDC_FLOORBOX)
            return (window->GetFloorBox()->GetStyle() & WS_VISIBLE) != 0;
        return (bar->GetItemStateByCommand(command) & AFTBI_HIDDEN) == 0;
    }

    ViewerScene& Scene() { return *window->GetControl().GetCurrentScene(); }

    std::unique_ptr<CMainWnd> window;
};

R3EFloorTables floorTables(std::vector<FloorEntry> floors, std::vector<std::string> buildings, bool roof)
{
    R3EFloorTables tables;
    tables.floors = std::move(floors);
    tables.buildingNames = std::move(buildings);
    tables.objectFloors = {{roof ? R3E_FLOOR_KIND_ROOF : 0u, 0, 1, 0}};
    return tables;
}

std::vector<std::string> comboItems(CComboBox& box)
{
    std::vector<std::string> items;
    for (int i = 0; i < box.GetCount(); ++i) {
        CString text;
        box.GetLBText(i, text);
        items.emplace_back(text);
    }
    return items;
}

}  // namespace

TEST_F(MainWindowTest, ToolbarOnTopAndTheControlBelowAtEverySize)
{
    Create();
    ASSERT_NE(nullptr, window->GetToolbar());
    ASSERT_NE(nullptr, window->GetFloorBox());
    const int height = window->GetToolbarHeight();
    EXPECT_GT(height, 20);
    for (const SIZE size : {SIZE{900, 700}, SIZE{500, 300}}) {
        window->SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
        CRect client, bar, control;
        window->GetClientRect(&client);
        window->GetToolbar()->GetWindowRect(&bar);
        window->ScreenToClient(&bar);
        window->GetControl().GetWindowRect(&control);
        window->ScreenToClient(&control);
        EXPECT_EQ(CRect(0, 0, client.right, height), bar);
        EXPECT_EQ(CRect(0, height, client.right, client.bottom), control);
    }
    // The program's icon, big and small.
    EXPECT_NE(0, window->SendMessage(WM_GETICON, ICON_BIG, 0));
    EXPECT_NE(0, window->SendMessage(WM_GETICON, ICON_SMALL, 0));
}

TEST_F(MainWindowTest, ButtonsFollowWhatTheProjectOffers)
{
    Create();
    // A new scene: no floors, viewpoints, settings or environment.
    for (UINT id : std::initializer_list<UINT>{ID_VIEWPOINTS, ID_SLIDESHOW, ID_SHADOWS, ID_ROOFS, ID_BACKDROPS,
                                                 IDC_FLOORBOX})
        EXPECT_FALSE(Shown(id)) << id;
    for (UINT id : std::initializer_list<UINT>{ID_PLAYER_FILE_OPEN, ID_MODE_ROTATE, ID_START_POSITION, ID_CLIPPLANE, ID_MOVE_UP, ID_ABOUT})
        EXPECT_TRUE(Shown(id)) << id;

    // One viewpoint: the drop-down replaces the start position, no slideshow.
    Scene().viewpoints = std::make_unique<std::vector<R3EViewpoint>>(std::vector<R3EViewpoint>{Viewpoint("A", 5, 0, 1)});
    Scene().floorTables = std::make_unique<R3EFloorTables>(floorTables({{"EG", 0}}, {}, true));
    Scene().lightSettings = std::make_unique<R3ELightSettings>();
    window->UpdateToolbarButtons(true);
    EXPECT_TRUE(Shown(ID_VIEWPOINTS));
    EXPECT_FALSE(Shown(ID_START_POSITION));
    EXPECT_FALSE(Shown(ID_SLIDESHOW));
    EXPECT_TRUE(Shown(ID_SHADOWS));
    EXPECT_TRUE(Shown(ID_ROOFS));
    EXPECT_FALSE(Shown(IDC_FLOORBOX)) << "one floor";

    // Two viewpoints and two floors.
    Scene().viewpoints->push_back(Viewpoint("B", 0, 5, 1));
    Scene().floorTables = std::make_unique<R3EFloorTables>(floorTables({{"EG", 0}, {"OG", 0}}, {}, false));
    window->UpdateToolbarButtons(true);
    EXPECT_TRUE(Shown(ID_SLIDESHOW));
    EXPECT_TRUE(Shown(IDC_FLOORBOX));
    EXPECT_FALSE(Shown(ID_ROOFS)) << "no roof among the objects";
}

TEST_F(MainWindowTest, FloorBoxListsFloorsAndDrivesTheFilter)
{
    Create();
    CFloorCB& box = *window->GetFloorBox();
    Scene().floorTables =
        std::make_unique<R3EFloorTables>(floorTables({{"EG", 1}, {"OG", 2}, {"Keller", 0}, {"DG", 7}}, {"Haus", "Anbau"}, false));
    window->RefreshAfterLoad();
    // Building names only where the floor names one of at least two buildings.
    EXPECT_EQ((std::vector<std::string>{"<Alle Geschosse>", "Haus:EG", "Anbau:OG", "Keller", "DG"}), comboItems(box));
    EXPECT_EQ(0, box.GetCurSel());

    // Choosing a floor selects it in the one-floor mode; stepping with the command follows in the box.
    box.SetCurSel(2);
    window->GetToolbar()->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_FLOORBOX, CBN_SELCHANGE),
                                      reinterpret_cast<LPARAM>(box.m_hWnd));
    Pump();
    EXPECT_EQ(1, Scene().floorMode);
    EXPECT_EQ(1, Scene().currentFloor);
    window->SendMessage(WM_COMMAND, ID_FLOOR_NEXT, 0);
    EXPECT_EQ(2, Scene().currentFloor);
    EXPECT_EQ(3, box.GetCurSel());
    window->SendMessage(WM_COMMAND, ID_FLOOR_ALL, 0);
    EXPECT_EQ(0, box.GetCurSel());

    // A single floor lists only the whole building.
    Scene().floorTables = std::make_unique<R3EFloorTables>(floorTables({{"EG", 0}}, {}, false));
    window->RefreshAfterLoad();
    EXPECT_EQ((std::vector<std::string>{"<Alle Geschosse>"}), comboItems(box));
}

// The engine's device thread cannot start: when first shown, the player says so in its words in
// place of the empty view and of the file it would open, and closes; the next start asks for a file.
TEST_F(MainWindowTest, AViewThatCannotStartIsToldAndThePlayerCloses)
{
    static CDialog* s_open = nullptr;
    INT_PTR result = 0;
    std::vector<std::string> texts;
    {
        CMainWnd player;
        player.SetFileName(home.win("fehlt.qrb").c_str());
        // A player left open is closed after a generous deadline, with another answer.
        s_open = &player;
        const UINT_PTR deadline = ::SetTimer(nullptr, 0, 20000, [](HWND, UINT, UINT_PTR, DWORD) {
            if (s_open && s_open->m_hWnd)
                s_open->EndDialog(IDCANCEL);
        });
        MessageBoxCapture boxes;
        const testsupport::RefusedThreadStarts refused(1);
        result = player.DoModal();
        EXPECT_EQ(0, refused.Left());
        EXPECT_EQ(E_OUTOFMEMORY, player.GetControl().GetEngineStartResult());
        ::KillTimer(nullptr, deadline);
        s_open = nullptr;
        texts = boxes.texts;
    }
    EXPECT_EQ(IDABORT, result);
    ASSERT_EQ(1u, texts.size()) << "the engine's start alone, not the file";
    EXPECT_EQ("Die 3D-Ansicht l\xE4sst sich nicht starten; der Player wird beendet.\n\nDer Arbeitsspeicher reicht "
              "nicht aus. Schlie\xDF" "en Sie andere Programme und starten Sie den Player erneut.",
              texts[0]);
    EXPECT_EQ(nullptr, g_pAllGlobals);

    Create();
    EXPECT_EQ(S_OK, window->GetControl().GetEngineStartResult());
    window->ShowWindow(SW_SHOW);
    MSG message;
    ASSERT_TRUE(PeekMessageA(&message, window->m_hWnd, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_EQ(static_cast<WPARAM>(ID_PLAYER_FILE_OPEN), message.wParam);
}

// A toolbar, floor box or view whose window memory runs short for (the bar's and the view's
// class, registered with the first bar or view of the process; the box's own controls) fails the
// main window: the player's modal run ends at once with -1, for which the player says that memory
// ran short. Before, a bar or box whose window could not be made was used or deleted after it had
// deleted itself, and a window without its view loaded nothing and stayed open for ever. Each in a
// process of its own, where the classes are not yet registered; the alarm ends a run that hangs.
TEST_F(MainWindowTest, AToolbarFloorBoxOrViewWhoseWindowMemoryRanShortForFailsTheMainWindow)
{
    if (!testsupport::FailNthAllocation::PathFilterWorks())
        GTEST_SKIP() << "no symbolizer to tell the allocations apart";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const char* within : {"AFWindowClass::GetName", "CAFComboBox::OnCreate", "AfxRegisterWndClass"}) {
        SCOPED_TRACE(within);
        EXPECT_EXIT(
            {
                alarm(30);
                CMainWnd player;
                player.SetFileName(home.win("fehlt.qrb").c_str());
                MessageBoxCapture boxes;
                INT_PTR result = 0;
                uint64_t refused = 0;
                {
                    const testsupport::FailNthAllocation fail(1, true, testsupport::CountedThreads::Calling, {within});
                    result = player.DoModal();
                    refused = fail.Refused();
                }
                std::fprintf(stderr, "refused %llu, result %lld, %zu messages\n",
                             static_cast<unsigned long long>(refused), static_cast<long long>(result),
                             boxes.texts.size());
                std::_Exit(refused > 0 && result == -1 && boxes.texts.empty() ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
    }
}

TEST_F(MainWindowTest, FirstShowLoadsTheFileOrAsksForOne)
{
    Create();
    window->ShowWindow(SW_SHOW);
    MSG message;
    ASSERT_TRUE(PeekMessageA(&message, window->m_hWnd, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_EQ(static_cast<WPARAM>(ID_PLAYER_FILE_OPEN), message.wParam) << "without a file: the File Open dialog";
    window->ShowWindow(SW_HIDE);
    window->ShowWindow(SW_SHOW);
    EXPECT_FALSE(PeekMessageA(&message, window->m_hWnd, WM_COMMAND, WM_COMMAND, PM_REMOVE)) << "only once";
    window->DestroyWindow();

    // With a file: loaded when shown, not while created.
    window = std::make_unique<CMainWnd>();
    window->SetFileName(home.win("p.qrb").c_str());
    ASSERT_TRUE(window->Create(IDD_MAINWND, nullptr));
    ProjectContent content;
    content.objects = {Box(0, 0, 0, 1, 1, 1)};
    content.viewpoints = {Viewpoint("Eingang", 5, 0, 1), Viewpoint("Garten", 0, 5, 1)};
    ASSERT_TRUE(WriteProject(home.host("p.qrb"), content));
    EXPECT_TRUE(Scene().objects.empty());
    window->ShowWindow(SW_SHOW);
    EXPECT_EQ(1u, Scene().objects.size());
    EXPECT_FALSE(PeekMessageA(&message, window->m_hWnd, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_TRUE(Shown(ID_VIEWPOINTS));
    EXPECT_TRUE(Shown(ID_SLIDESHOW));

    // The drop-down: the start position, then the viewpoints.
    HMENU menu = window->BuildViewpointMenu();
    ASSERT_NE(nullptr, menu);
    ASSERT_EQ(4, GetMenuItemCount(menu));
    char text[64] = {};
    GetMenuStringA(menu, 0, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ("Startposition", text);
    EXPECT_EQ(static_cast<UINT>(ID_START_POSITION), GetMenuItemID(menu, 0));
    GetMenuStringA(menu, 3, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ("Garten", text);
    EXPECT_EQ(static_cast<UINT>(ID_VIEWPOINT_FIRST + 1), GetMenuItemID(menu, 3));
    DestroyMenu(menu);
}
