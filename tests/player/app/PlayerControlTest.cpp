// The player control: its commands with their check and enable rules, the context menu, the
// frame settings it adds, its keys, and the up and down, standard light and clip-plane commands.
#include "PlayerTestSupport.h"

#include "engine/core/client/StageWing.h"
#include "framework/dialogs/CAFProgressDialog.h"
#include "mfc/CmdUI.h"
#include "player/app/CInternetControl3D.h"
#include "player/viewer/ViewerScene.h"
#include "resources/resource.h"
#include "win32/user/Menu.h"

#include <map>

using namespace playertest;

namespace {

// Records what an update handler decides: -1 where it left the state alone.
class RecordingCmdUI : public CCmdUI {
public:
    // Sets the id by hand, as the handlers identify the command by m_nID. Both overrides store the
    // decision without passing it on, so no menu or button has to exist.
    explicit RecordingCmdUI(UINT id) { m_nID = id; }
    void Enable(BOOL on) override { enabled = on ? 1 : 0; }
    void SetCheck(int check) override { checked = check; }
    int enabled = -1;
    int checked = -1;
};

// The pair is {enabled, checked}. A fresh recorder per call keeps one command's answer out of the
// next, so {0, -1} means disabled with the check mark never touched.
std::pair<int, int> stateOf(CInternetControl3D& control, UINT id)
{
    RecordingCmdUI ui(id);
    control.UpdateCommand(&ui);
    return {ui.enabled, ui.checked};
}

// An environment record as a project brings it: reflections offered, with one backdrop.
std::unique_ptr<R3EEnvironment> projectEnvironment(int reflectionMode, bool wing)
{
    auto environment = std::make_unique<R3EEnvironment>();
    // Zeroes the record so that fields not set below read as 0. This has to come before stageWings
    // is assigned, or the pointer would be wiped out again.
    std::memset(environment.get(), 0, sizeof(R3EEnvironment));
    environment->present = 1;
    environment->reflectionMode = reflectionMode;
    // The list exists even without a wing, so a project without backdrops is an empty list here
    // and not a null pointer.
    environment->stageWings = new tolmVector<tolmVisEx::ItvxStageWing*>();
    if (wing) {
        StageWingDesc desc;
        StageWingPlacement placement;
        placement.Init(0);
        tolmVisEx::ItvxStageWing* stageWing = CreateStageWing(desc, placement);
        // The list holds raw pointers, so the reference for its entry is taken by hand.
        stageWing->AddRef();
        environment->stageWings->PushBack(stageWing);
    }
    return environment;
}

// Names the floors from 0, so floors(2, true) gives "Geschoss 0" and "Geschoss 1". The object
// table gets exactly one entry whatever the count, marked as a roof or with kind 0.
R3EFloorTables floors(int count, bool roof)
{
    R3EFloorTables tables;
    for (int i = 0; i < count; ++i)
        tables.floors.push_back({"Geschoss " + std::to_string(i), 0});
    tables.objectFloors.push_back({roof ? R3E_FLOOR_KIND_ROOF : 0u, 0, 1, 0});
    return tables;
}

// Flattens one menu level into strings so that a test can compare a whole menu at once. Items are
// read by position, because separators have no id to find them by.
std::vector<std::string> menuItems(HMENU menu)
{
    std::vector<std::string> items;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        // Zeroed, so an item without text yields an empty string; text beyond 99 characters would
        // be cut off.
        char text[100] = {};
        GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
        // For an item with a submenu GetMenuState returns the number of subitems in the high byte.
        // Eight subitems give 0x800, which equals MF_SEPARATOR, so the flag counts only where
        // there is no submenu.
        std::string item = (state & MF_SEPARATOR) && !GetSubMenu(menu, i) ? "-" : text;
        if (state & MF_CHECKED)
            item += " [x]";
        items.push_back(item);
    }
    return items;
}

}  // namespace

TEST_F(ControlTest, CommandStatesFollowTheScene)
{
    // A new scene: only what needs no project data works.
    const std::map<UINT, std::pair<int, int>> empty = {
        {ID_MODE_ROTATE, {-1, 1}},    {ID_MODE_PAN, {-1, 0}},         {ID_MODE_WALK, {-1, 0}},
        {ID_START_POSITION, {-1, -1}}, {ID_STANDARD_LIGHT, {0, 0}},    {ID_SHADOWS, {0, 0}},
        {ID_MOVE_UP, {-1, -1}},        {ID_CLIPPLANE, {-1, 0}},        {ID_CLIPPLANE_EDIT, {0, -1}},
        {ID_REFLECTIONS, {0, 0}},      {ID_ABOUT, {-1, -1}},           {ID_SLIDESHOW, {0, 0}},
        {ID_FLOOR_NEXT, {0, -1}},      {ID_FLOOR_SINGLE, {0, 0}},      {ID_FLOOR_ALL, {0, 1}},
        {ID_ROOFS, {0, 1}},            {ID_BACKDROPS, {0, 0}},         {ID_VIEWPOINT_FIRST + 3, {-1, -1}},
    };
    // The id is printed with a failure since the pairs alone do not tell which command differs. A
    // viewpoint id without a viewpoint in the scene is expected to stay {-1, -1}.
    for (const auto& [id, state] : empty)
        EXPECT_EQ(state, stateOf(*control, id)) << id;

    // A project that offers everything.
    ViewerScene& scene = Scene();
    // The scene is filled directly instead of being loaded from a file, so the states below follow
    // from these fields alone and no calculation has run.
    Light_* light = Light();
    control->AddLights(&light, 1);
    scene.lightSettings = std::make_unique<R3ELightSettings>();
    scene.lightSettings->categoryLevel = 3;
    scene.environment = projectEnvironment(1, true);
    scene.viewpoints = std::make_unique<std::vector<R3EViewpoint>>(
        std::vector<R3EViewpoint>{Viewpoint("A", 5, 0, 1), Viewpoint("B", 0, 5, 1)});
    // Two floors are needed: with a single one the floor commands stay disabled, as the key test
    // below shows.
    scene.floorTables = std::make_unique<R3EFloorTables>(floors(2, true));
    scene.clipPlane = 1;
    scene.backdropsShown = 1;
    // Moves the check mark from ID_MODE_ROTATE to ID_MODE_PAN; the table below expects both
    // changes.
    control->SetMotionMode(MOTION_PAN, 0);
    const std::map<UINT, std::pair<int, int>> full = {
        {ID_MODE_ROTATE, {-1, 0}}, {ID_MODE_PAN, {-1, 1}},      {ID_STANDARD_LIGHT, {1, 0}},
        {ID_SHADOWS, {1, 0}},      {ID_CLIPPLANE, {-1, 1}},     {ID_CLIPPLANE_EDIT, {1, -1}},
        {ID_REFLECTIONS, {1, 0}},  {ID_SLIDESHOW, {1, 0}},      {ID_FLOOR_PREVIOUS, {1, -1}},
        {ID_FLOOR_SET, {1, 0}},    {ID_ROOFS, {1, 1}},          {ID_BACKDROPS, {1, 1}},
    };
    for (const auto& [id, state] : full)
        EXPECT_EQ(state, stateOf(*control, id)) << id;

    // Render modes: any mode switches shadows off, mode 256 reflections as well.
    control->SetRenderFlags(256);
    EXPECT_EQ(0, stateOf(*control, ID_SHADOWS).first);
    EXPECT_EQ(0, stateOf(*control, ID_REFLECTIONS).first);
    // Replaces the 256 instead of adding to it, which is why reflections are enabled again while
    // shadows stay off.
    control->SetRenderFlags(1);
    EXPECT_EQ(0, stateOf(*control, ID_SHADOWS).first);
    EXPECT_EQ(1, stateOf(*control, ID_REFLECTIONS).first);
    control->SetMotionMode(MOTION_ROTATE, 0);
}

TEST_F(ControlTest, ContextMenuShowsWhatTheProjectOffers)
{
    HMENU menu = control->BuildContextMenu();
    ASSERT_NE(nullptr, menu);
    // No light settings, reflections or start view: their items go, and so do the doubled
    // separators; the standard light is never offered.
    EXPECT_EQ((std::vector<std::string>{"Bewegungsmodus", "-", "Clipebene", "-", "\xDC" "ber Korvelin 3D Player..."}),
              menuItems(menu));
    EXPECT_EQ((std::vector<std::string>{"Objekt betrachten (drehen) [x]", "Objekt betrachten (verschieben)",
                                        "Durchwandern"}),
              menuItems(GetSubMenu(menu, 0)));
    // Destroying a menu destroys its submenus too, so the handle from GetSubMenu is invalid from
    // here on.
    DestroyMenu(menu);

    ViewerScene& scene = Scene();
    scene.lightSettings = std::make_unique<R3ELightSettings>();
    scene.lightSettings->categoryLevel = 2;
    // Only the flag is set and no shadows are computed; the check mark in the menu follows the
    // flag.
    scene.shadows = 1;
    scene.environment = projectEnvironment(3, false);
    scene.startView = std::make_unique<R3EStartView>();
    scene.startView->present = 1;
    scene.viewpoints = std::make_unique<std::vector<R3EViewpoint>>(
        std::vector<R3EViewpoint>{Viewpoint("Eingang", 5, 0, 1), Viewpoint("Garten", 0, 5, 1)});
    scene.clipPlane = 1;
    control->SetMotionMode(MOTION_WALK, 0);
    menu = control->BuildContextMenu();
    // \xDC is the single byte for the capital U umlaut in Windows-1252. The literal is split after
    // it because b and e are hex digits, which the escape would otherwise swallow.
    EXPECT_EQ((std::vector<std::string>{"Bewegungsmodus", "-", "Schatten [x]", "Spiegelungen", "Clipebene [x]", "-",
                                        "Startposition", "-", "Eingang", "Garten", "-",
                                        "\xDC" "ber Korvelin 3D Player..."}),
              menuItems(menu));
    // Position 9 is "Garten", counting separators and starting at 0. It is the second viewpoint,
    // so its id is ID_VIEWPOINT_FIRST plus its index 1.
    EXPECT_EQ(static_cast<UINT>(ID_VIEWPOINT_FIRST + 1), GetMenuItemID(menu, 9));
    EXPECT_EQ("Durchwandern [x]", menuItems(GetSubMenu(menu, 0))[2]);
    DestroyMenu(menu);
    control->SetMotionMode(MOTION_ROTATE, 0);
}

TEST_F(ControlTest, FrameTakesTheEnvironmentClipPlaneAndReflections)
{
    ViewerScene& scene = Scene();
    RenderParamsStruct_TYP params;
    RenderParamsStruct_TYP::Init(&params);
    control->CustomizeFrame(&params);
    EXPECT_EQ(nullptr, params.clipPlane0);
    EXPECT_EQ(0u, params.mode) << "reflections stay off without a project";

    scene.environment = projectEnvironment(2, true);
    R3EEnvironment& environment = *scene.environment;
    environment.lightFactor = 0.5f;
    environment.modeWord = 0x102;
    environment.clearColor = 0xFF336699;
    environment.indexWord = 7;
    environment.markerPoint[2] = 4.0f;
    environment.reflectionByte = 1;  // stored with the environment, not one of the frame's values
    scene.clipPlane = 1;
    scene.clipHeight = 2.5f;
    RenderParamsStruct_TYP::Init(&params);
    control->CustomizeFrame(&params);
    // The frame gets the address of the environment's field and not a copy, so the environment has
    // to outlive the use of params. The same goes for stageWings further down.
    EXPECT_EQ(&environment.lightFactor, params.lightFactor);
    // The names differ on the two sides: clearColor arrives as outlineColour and indexWord as
    // outlineAmbient.
    EXPECT_EQ(0xFF336699u, params.outlineColour);
    EXPECT_EQ(7u, params.outlineAmbient);
    EXPECT_EQ(2, params.categoryLevel);
    EXPECT_EQ(4.0f, params.shadowLightOrigin[2]);
    EXPECT_EQ(0u, params.drawOutlines) << "the project asked for no outlines";
    EXPECT_EQ(0u, params.mode) << "reflections are off";
    EXPECT_EQ(nullptr, params.stageWingHook) << "backdrops are off";
    // Without reversal everything above the height is cut away: -z + 2.5 >= 0 stays.
    ASSERT_EQ(control->GetClipPlane(), params.clipPlane0);
    // The four floats are a, b, c and d of ax + by + cz + d. A point at z = 1 gives 1.5 and stays,
    // one at z = 3 gives -0.5 and is cut. The assertion above guards this read through the
    // pointer.
    EXPECT_EQ((std::vector<float>{0, 0, -1, 2.5f}), std::vector<float>(params.clipPlane0, params.clipPlane0 + 4));

    scene.reflections = 1;
    scene.backdropsShown = 1;
    scene.clipReversed = 1;
    // Back to the defaults before each call, since CustomizeFrame changes the settings in place
    // and values from the previous call could hide a missing assignment.
    RenderParamsStruct_TYP::Init(&params);
    control->CustomizeFrame(&params);
    EXPECT_EQ(0x20000u, params.mode);
    EXPECT_EQ(environment.stageWings, params.stageWingHook);
    // Reversal flips the signs of the normal and the distance: z = 3 now gives 0.5 and stays,
    // while z = 1 gives -1.5 and is cut.
    EXPECT_EQ((std::vector<float>{0, 0, 1, -2.5f}), std::vector<float>(params.clipPlane0, params.clipPlane0 + 4));
    // Render mode 256 draws without reflections; an environment without them offers none.
    RenderParamsStruct_TYP::Init(&params);
    // Set after Init, which would reset it. Reflections are still switched on in the scene, so
    // without the exception for 256 the result would be 0x20100.
    params.mode = 256;
    control->CustomizeFrame(&params);
    EXPECT_EQ(256u, params.mode);
    // The scene's reflections flag is still 1, so the expected 0 comes from the environment alone.
    environment.reflectionMode = 0;
    RenderParamsStruct_TYP::Init(&params);
    control->CustomizeFrame(&params);
    EXPECT_EQ(0u, params.mode);
}

TEST_F(ControlTest, KeysAreTheControlsAcceleratorsFirst)
{
    // The messages go straight to the control's window procedure and bypass the pretranslation in
    // Pump. In 0xC0000001 the repeat count is 1, and bits 30 and 31 mark a key that was down and
    // is being released. Pump then handles whatever the key posted.
    const auto press = [this](UINT key) {
        control->SendMessage(WM_KEYDOWN, key, 1);
        control->SendMessage(WM_KEYUP, key, 0xC0000001);
        Pump();
    };
    int mode = -1;
    press('2');
    control->GetMotionMode(&mode, nullptr);
    EXPECT_EQ(MOTION_PAN, mode);
    press('3');
    control->GetMotionMode(&mode, nullptr);
    EXPECT_EQ(MOTION_WALK, mode);
    press('1');
    control->GetMotionMode(&mode, nullptr);
    EXPECT_EQ(MOTION_ROTATE, mode);

    // F6 shows one floor, F7 all floors; with a single floor the commands are disabled, and a
    // disabled command does not run from its key.
    Scene().floorTables = std::make_unique<R3EFloorTables>(floors(1, false));
    // 0x75 and 0x76 are the virtual key codes of F6 and F7.
    press(0x75);
    EXPECT_EQ(0, Scene().floorMode);
    Scene().floorTables = std::make_unique<R3EFloorTables>(floors(3, false));
    press(0x75);
    EXPECT_EQ(1, Scene().floorMode);
    press(0x76);
    EXPECT_EQ(0, Scene().floorMode);
    // All floors are shown at this point, so the key has two effects: it switches to single-floor
    // mode and wraps the index from 0 to 2.
    press(VK_OEM_102);  // the previous floor from the first: the last one
    EXPECT_EQ(1, Scene().floorMode);
    EXPECT_EQ(2, Scene().currentFloor);

    // "<" and ">" step through the floors on any keyboard: they come as characters.
    control->SendMessage(WM_CHAR, '>', 1);
    EXPECT_EQ(0, Scene().currentFloor) << "the next floor after the last: the first";
    control->SendMessage(WM_CHAR, '<', 1);
    EXPECT_EQ(2, Scene().currentFloor);
    control->SendMessage(WM_CHAR, 'x', 1);
    EXPECT_EQ(2, Scene().currentFloor);
}

TEST_F(ControlTest, UpDownStandardLightAndClipPlane)
{
    // The up and down step scales with the visible box, so the scene needs an object of known
    // size.
    Object_* box = Box(-1, -1, -1, 1, 1, 1);
    control->AddObjects(&box, 1, nullptr);
    D3DXVECTOR3 before, after;
    control->GetCamera(&before, nullptr, nullptr);
    control->ExecuteCommand(ID_MOVE_UP);
    control->GetCamera(&after, nullptr, nullptr);
    // With the default speed the step is 0.006 of the visible box's diagonal.
    EXPECT_NEAR(0.006f * std::sqrt(12.0f), after.z - before.z, 1e-5f);
    EXPECT_FLOAT_EQ(before.x, after.x);
    control->ExecuteCommand(ID_MOVE_DOWN);
    control->GetCamera(&after, nullptr, nullptr);
    EXPECT_NEAR(before.z, after.z, 1e-5f);

    control->ExecuteCommand(ID_STANDARD_LIGHT);
    EXPECT_EQ(1, Scene().standardLight);
    // The clock counts all sleeping since SetUp, so this also shows that the two moves before did
    // not sleep. The test clock only advances its numbers, and no real time passes.
    EXPECT_EQ(500u, clock.slept);

    // Switching the clip plane on asks for its height; switching it off does not.
    Pump();
    // The queue has just been emptied, so a WM_COMMAND found below stems from this command.
    control->ExecuteCommand(ID_CLIPPLANE);
    EXPECT_EQ(1, Scene().clipPlane);
    MSG message;
    // The edit command is posted, not run on the spot. Removing it without dispatching keeps the
    // height dialog from opening and leaves the queue empty for the last check.
    ASSERT_TRUE(PeekMessageA(&message, control->m_hWnd, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_EQ(static_cast<WPARAM>(ID_CLIPPLANE_EDIT), message.wParam);
    control->ExecuteCommand(ID_CLIPPLANE);
    EXPECT_EQ(0, Scene().clipPlane);
    EXPECT_FALSE(PeekMessageA(&message, control->m_hWnd, WM_COMMAND, WM_COMMAND, PM_REMOVE));
}


namespace {

// Presses Cancel in the progress dialog when the first progress arrives.
class CancellingControl : public CInternetControl3D {
public:
    CancellingControl() : CInternetControl3D(nullptr) {}
    bool OnProgress(float fraction) override
    {
        // The counter moves even when there is no dialog, so Cancel is sent during the first call
        // or not at all.
        if (progressCalls++ == 0 && GetProgressDialog()) {
            // Both states are noted before Cancel is sent, because afterwards the dialog is
            // expected to be gone and the parent enabled again. The test checks them once the
            // command has returned.
            dialogShown = GetProgressDialog()->IsWindowVisible() != FALSE;
            parentDisabled = !GetParent()->IsWindowEnabled();
            // SendMessage returns after the dialog has handled the click, so the base method below
            // runs with the Cancel already processed.
            GetProgressDialog()->SendMessage(WM_COMMAND, IDCANCEL, 0);
        }
        return CInternetControl3D::OnProgress(fraction);
    }
    int progressCalls = 0;
    bool dialogShown = false;
    bool parentDisabled = false;
};

}  // namespace

TEST_F(ControlTest, ShadowsComputeWithProgressAndCancel)
{
    // Takes the control as a parameter because the test uses two in turn. A unit cube stands on a
    // 4 x 4 slab whose top is at z = 0, and the light points straight down.
    const auto prepare = [this](CInternetControl3D& target) {
        Object_* boxes[2] = {Box(0, 0, 0, 1, 1, 1), Box(0, 0, -1, 4, 4, 0)};
        target.AddObjects(boxes, 2, nullptr);
        Light_* light = Light();
        target.AddLights(&light, 1);
        target.GetCurrentScene()->lightSettings = std::make_unique<R3ELightSettings>();
        target.GetCurrentScene()->lightSettings->categoryLevel = 3;
    };
    prepare(*control);
    // The calculation runs to its end inside this call, so the checks follow without pumping.
    control->ExecuteCommand(ID_SHADOWS);
    EXPECT_EQ(1, Scene().shadows);
    EXPECT_TRUE(control->GetShadowJob().IsDone());
    EXPECT_EQ(nullptr, control->GetProgressDialog()) << "closed at the end";
    EXPECT_TRUE(parent.IsWindowEnabled());
    // Off removes the buffers at once.
    control->ExecuteCommand(ID_SHADOWS);
    EXPECT_EQ(0, Scene().shadows);
    EXPECT_FALSE(control->GetShadowJob().IsDone());
    EXPECT_EQ(0u, control->GetShadowJob().GetObjectCount());

    // Cancel in the progress dialog: shadows end up off, the window usable again.
    ReleaseHandles();
    control->DestroyWindow();
    delete control;
    auto* cancelling = new CancellingControl;
    // The fixture's pointer takes over the new control, so Scene() reads it and TearDown deletes
    // it. The second pointer refers to the same object and gives access to the recorded flags.
    control = cancelling;
    ASSERT_TRUE(control->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 600, 500), &parent, 0));
    prepare(*control);
    control->ExecuteCommand(ID_SHADOWS);
    EXPECT_GT(cancelling->progressCalls, 0);
    EXPECT_TRUE(cancelling->dialogShown);
    EXPECT_TRUE(cancelling->parentDisabled);
    EXPECT_EQ(0, Scene().shadows);
    EXPECT_FALSE(control->GetShadowJob().IsDone());
    EXPECT_EQ(nullptr, control->GetProgressDialog());
    EXPECT_TRUE(parent.IsWindowEnabled());
    RecordingCmdUI ui(ID_SHADOWS);
    control->UpdateCommand(&ui);
    EXPECT_EQ(0, ui.checked);
}
