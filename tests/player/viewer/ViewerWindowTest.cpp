// The viewer window's life, its scenes, the view it sets up and the frame timer.
#include "ViewerFixture.h"

#include "engine/core/AllGlobals_.h"
#include "engine/core/View_.h"
#include "engine/render/Material_.h"
#include "engine/render/ObjectInterface.h"
#include "engine/render/Object_.h"
#include "framework/core/RegisteredMessages.h"
#include "player/viewer/T3DVMouseEventSink.h"
#include "support/RefusedThreadStarts.h"

#include <cmath>
#include <functional>
#include <string>

namespace viewertest {
namespace {

// Follows the viewer window from creation to destruction and checks the engine, scenes, view and
// frames that hang on it. The engine is counted through g_pAllGlobals: viewers share one, and it
// goes with the last of them. Scenes are counted as well, and the camera tests work out by hand
// the numbers the viewer should reach. Tests of drawing restart the frame statistics, make a
// change, let a paint or a timer tick run, and read how many frames came of it. Time moves through
// the fixture's clock, so spins turn by exact amounts.
void ExpectVector(const D3DXVECTOR3& expected, const D3DXVECTOR3& actual, float tolerance = 1e-4f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

TEST_F(ViewerTest, CreationStartsTheEngineWithADefaultSceneAndASecondCallChangesNothing)
{
    ASSERT_NE(nullptr, g_pAllGlobals);
    EXPECT_EQ(1, g_pAllGlobals->m_startCount);
    ASSERT_EQ(1u, viewer->GetRegisteredScenes().size());
    ViewerScene& scene = Scene();
    EXPECT_EQ(viewer->GetRegisteredScenes()[0], &scene);
    EXPECT_EQ(0, scene.key);
    EXPECT_EQ(1, scene.refCount);
    ExpectVector(D3DXVECTOR3(0, -2, 0), Eye());
    // The target lies one unit ahead of the eye, a distance that fitting the camera keeps too.
    ExpectVector(D3DXVECTOR3(0, -1, 0), Target());
    D3DXVECTOR3 up;
    // Parts of the camera that are not wanted may be passed as null.
    viewer->GetCamera(nullptr, nullptr, &up);
    ExpectVector(D3DXVECTOR3(0, 0, 1), up);
    float a = 0, b = 0;
    viewer->GetMoveSpeeds(&a, &b);
    EXPECT_EQ(3.0f, a);
    EXPECT_EQ(6.0f, b);
    // Speeds are set per second and kept per millisecond: 6 / 1000 = 0.006.
    EXPECT_FLOAT_EQ(0.006f, scene.moveSteps[1]);
    EXPECT_EQ(1.0f, scene.viewSize);
    EXPECT_EQ(60000u, scene.animationPeriod);
    // The scene holds the period in milliseconds, the getter answers in seconds.
    EXPECT_FLOAT_EQ(60.0f, viewer->GetAnimationPeriod());
    EXPECT_EQ(1, scene.autoFit);
    EXPECT_EQ(1, scene.spinPause);
    EXPECT_EQ(10.0f, scene.fogEnd);
    EXPECT_EQ(1, scene.renderNowAllowed);

    // A second start that went through would raise the engine's count to 2 or add another scene.
    viewer->OnCreateViewer();
    EXPECT_EQ(1u, viewer->GetRegisteredScenes().size());
    EXPECT_EQ(1, g_pAllGlobals->m_startCount);
}

TEST_F(ViewerTest, DestroyingTheWindowReleasesScenesAndStopsTheEngine)
{
    Object_* cube = AddCube();
    EXPECT_EQ(2, cube->m_refCount);  // the test and the scene
    // The test's references go first, so the scene holds the last one when the window is
    // destroyed. The list is cleared so that it keeps no released entries.
    for (Object_*& object : objects)
        ReleaseObject(&object);
    objects.clear();
    viewer->DestroyWindow();
    EXPECT_EQ(nullptr, g_pAllGlobals);
    EXPECT_TRUE(viewer->GetRegisteredScenes().empty());
    EXPECT_EQ(nullptr, viewer->GetCurrentScene());
}

// A viewer whose engine's device thread cannot start: it keeps the start's reason for its owner,
// makes its window and scene and makes no device; its destruction stops the engine, and the next
// viewer starts one that draws.
TEST_F(ViewerTest, AViewerWhoseEngineCannotStartSaysWhyAndTheNextOneDraws)
{
    // The fixture's viewer goes with its engine; the next one is made in its place.
    const auto replaceViewer = [this] {
        // The old viewer goes completely before the new one is created, because viewers share a
        // running engine and the new one would otherwise join it and never start a device thread.
        viewer->DestroyWindow();
        delete viewer;
        viewer = new TestViewer();
        // On the second call this also shows that a viewer whose engine failed to start still
        // stops it.
        EXPECT_EQ(nullptr, g_pAllGlobals);
        EXPECT_TRUE(d3d.devices.empty());
        return viewer->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(50, 40, 50 + kWidth, 40 + kHeight),
                              &parent, 1) != FALSE;
    };
    EXPECT_EQ(S_OK, viewer->GetEngineStartResult());
    {
        // Refuses one thread start within this block; Left() at 0 proves that the refusal was used
        // up and the viewer did not just skip the start.
        const testsupport::RefusedThreadStarts refused(1);
        ASSERT_TRUE(replaceViewer());
        EXPECT_EQ(0, refused.Left()) << "the device thread's start was asked for";
    }
    EXPECT_EQ(E_OUTOFMEMORY, viewer->GetEngineStartResult());
    ASSERT_NE(nullptr, viewer->GetCurrentScene());
    // Painting without a device must neither fail nor create one.
    viewer->Invalidate(FALSE);
    viewer->UpdateWindow();
    Pump();
    EXPECT_TRUE(d3d.devices.empty());

    ASSERT_TRUE(replaceViewer());
    EXPECT_EQ(S_OK, viewer->GetEngineStartResult());
    // The new viewer has a new, empty scene, so it needs an object before there is anything to
    // draw.
    AddCube();
    viewer->Invalidate(FALSE);
    viewer->UpdateWindow();
    ASSERT_FALSE(d3d.devices.empty());
    EXPECT_FALSE(d3d.devices[0]->m_draws.empty());
}

TEST_F(ViewerTest, FactoriesMakeViewersWithAndWithoutAWindowAndDeletingOneStopsItsEngine)
{
    tolm3DViewerImpl* windowless = CreateViewer();
    ASSERT_NE(nullptr, windowless);
    // The factory gives an object whose window has not been created, and deleting it must work in
    // that state.
    EXPECT_EQ(nullptr, windowless->GetSafeHwnd());
    delete windowless;

    tolm3DViewerImpl* second = CreateViewerWindow(CRect(0, 0, 50, 50), &parent, 2, WS_CHILD | WS_VISIBLE);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(&parent, second->GetParent());
    EXPECT_EQ(2, g_pAllGlobals->m_startCount);  // counted: both viewers run on one engine
    delete second;  // with its window
    EXPECT_EQ(1, g_pAllGlobals->m_startCount);

    Object_* object = AddCube();
    tolm3DViewerImpl* third = CreateViewerWindow(CRect(0, 0, 50, 50), &parent, 3, WS_CHILD);
    ASSERT_NE(nullptr, third);
    third->AddObjects(&object, 1, nullptr);
    // The test, the fixture's viewer and the third viewer hold one reference each; DestroyViewer
    // gives back the third viewer's.
    EXPECT_EQ(3, object->m_refCount);
    third->DestroyViewer();
    EXPECT_EQ(2, object->m_refCount);
    EXPECT_TRUE(viewer->RemoveObject(object));
    // A second removal finds nothing and must not release again, or the test's own reference would
    // be lost.
    EXPECT_FALSE(viewer->RemoveObject(object));
    EXPECT_EQ(1, object->m_refCount);
}

TEST_F(ViewerTest, AnswersDialogCodesAndTheFrameworkMessages)
{
    HWND window = viewer->GetSafeHwnd();
    EXPECT_EQ(0x85, ::SendMessageA(window, WM_GETDLGCODE, 0, 0));
    // Registered messages get their numbers at run time, so they are looked up by name.
    EXPECT_EQ(123, ::SendMessageA(window, ::RegisterWindowMessageA(AFMSG_IGNORE_ACCELS), 0, 0));
    EXPECT_EQ(TRUE, ::SendMessageA(window, ::RegisterWindowMessageA(AFMSG_UPDATE_DATA), 0, 0));
}

TEST_F(ViewerTest, AWindowProcedureHookSeesMessagesFirst)
{
    struct Hook : T3DVWindowProcHook {
        // Returning true ends the handling with the hook's result; false passes the message on to
        // the viewer. Here the hook's 7 replaces the viewer's usual 0x85.
        bool OnWindowMessage(UINT message, WPARAM, LPARAM, LRESULT* result) override
        {
            if (message != WM_GETDLGCODE)
                return false;
            *result = 7;
            return true;
        }
    } hook;
    viewer->SetWindowProcHook(&hook);
    EXPECT_EQ(7, ::SendMessageA(viewer->GetSafeHwnd(), WM_GETDLGCODE, 0, 0));
    // The hook is a local object and the viewer outlives it, so it has to be taken out before the
    // test returns.
    viewer->SetWindowProcHook(nullptr);
}

TEST_F(ViewerTest, ScenesAreCountedAndTheirLastReleaseRemovesEveryRegistration)
{
    ViewerScene* defaultScene = viewer->GetCurrentScene();
    ViewerScene* scene = nullptr;
    viewer->CreateScene(&scene, 7);
    ASSERT_NE(nullptr, scene);
    EXPECT_EQ(defaultScene, viewer->GetCurrentScene());  // set up as current, then put back
    EXPECT_EQ(1u, viewer->GetRegisteredScenes().size());  // not registered by its creation
    EXPECT_EQ(7, scene->key);

    // Each registration takes over one reference. The extra AddRefScene pays for the first entry
    // and the reference from CreateScene for the second, which leaves a count of 2 and a list of
    // three with the default scene.
    viewer->RegisterScene(viewer->AddRefScene(scene));
    viewer->RegisterScene(scene);
    EXPECT_EQ(2, scene->refCount);
    viewer->ActivateSceneByKey(7);
    EXPECT_EQ(scene, viewer->GetCurrentScene());
    // The default scene is made current again before the references to the other one are given up.
    viewer->SetCurrentScene(defaultScene, false);

    ViewerScene* holder = scene;
    viewer->ReleaseScene(&holder);  // not the last reference: the holder keeps its value
    EXPECT_EQ(scene, holder);
    EXPECT_EQ(3u, viewer->GetRegisteredScenes().size());
    // Brings the count back to 2, one for each registration, before both entries are removed with
    // a single call.
    viewer->AddRefScene(scene);

    viewer->UnregisterScene(scene);
    ASSERT_EQ(1u, viewer->GetRegisteredScenes().size());
    EXPECT_EQ(defaultScene, viewer->GetRegisteredScenes()[0]);
}

TEST_F(ViewerTest, ReleasingTheFirstEntryOfTheListLeavesTheNextScene)
{
    ViewerScene* second = nullptr;
    viewer->CreateScene(&second, 1);
    viewer->RegisterScene(second);
    // The second scene is made current first, so the scene about to be released is not the one in
    // use.
    viewer->SetCurrentScene(second, false);
    // A copy of the list, which stays valid while UnregisterScene shortens the viewer's own.
    std::vector<ViewerScene*> scenes = viewer->GetRegisteredScenes();
    ASSERT_EQ(2u, scenes.size());
    viewer->UnregisterScene(scenes[0]);
    ASSERT_EQ(1u, viewer->GetRegisteredScenes().size());
    EXPECT_EQ(second, viewer->GetRegisteredScenes()[0]);
}

TEST_F(ViewerTest, AnEmptySceneHasNearAndFarOfTheDefaultAndAWideWindowWidensTheViewWindow)
{
    View_* view = nullptr;
    ASSERT_TRUE(viewer->GetView(&view));
    float nearPlane = 0, farPlane = 0;
    viewer->GetNearFar(&nearPlane, &farPlane);
    EXPECT_FLOAT_EQ(0.01f, nearPlane);
    EXPECT_FLOAT_EQ(10.0f, farPlane);
    float left, right, top, bottom;
    ViewGetWindow(view, &left, &right, &top, &bottom);
    // 400 x 300: the height is the view size, the width the view size over the aspect.
    EXPECT_NEAR(4.0f / 3.0f, right - left, 1e-4f);
    // The sign is dropped, so the test does not depend on which of top and bottom is larger.
    EXPECT_NEAR(1.0f, std::fabs(top - bottom), 1e-4f);
    ReleaseView(&view);

    // 200 x 400 is twice as high as wide: with a view size of 2 the window becomes 2 wide and 4
    // high.
    viewer->MoveViewer(CRect(0, 0, 200, 400), TRUE);
    viewer->SetViewSize(2.0f);
    ASSERT_TRUE(viewer->GetView(&view));
    ViewGetWindow(view, &left, &right, &top, &bottom);
    // A tall window: the width is the view size, the height the view size times the aspect.
    EXPECT_NEAR(2.0f, right - left, 1e-4f);
    EXPECT_NEAR(4.0f, std::fabs(top - bottom), 1e-4f);
    ReleaseView(&view);
}

TEST_F(ViewerTest, NearAndFarEncloseTheVisibleObjectsAndTheCentreIsTheirBoxCentre)
{
    viewer->SetAutoFit(0);
    Object_* box = Box(D3DXVECTOR3(-1, 9, -1), D3DXVECTOR3(1, 11, 3));
    viewer->AddObjects(&box, 1, nullptr);
    const D3DXVECTOR3 eye(0, -10, 1);
    const D3DXVECTOR3 target(0, 0, 1);
    viewer->SetCamera(&eye, &target, nullptr, false);
    View_* view = nullptr;
    ASSERT_TRUE(viewer->GetView(&view));
    // GetView hands out a counted view, which has to be released even though the test has no use
    // for it.
    ReleaseView(&view);
    ExpectVector(D3DXVECTOR3(0, 10, 1), Scene().centre);
    float nearPlane = 0, farPlane = 0;
    viewer->GetNearFar(&nearPlane, &farPlane);
    // Seen from y = -10, the box from y = 9 to 11 lies 19 to 21 away. The planes keep a margin of
    // a tenth: 19 / 1.1 is about 17.27 and 21 x 1.1 is 23.1.
    EXPECT_NEAR(19.0f / 1.1f, nearPlane, 1e-3f);
    EXPECT_NEAR(21.0f * 1.1f, farPlane, 1e-3f);
}

TEST_F(ViewerTest, AddingToAnEmptySceneFitsTheCameraAndAddingMoreKeepsIt)
{
    AddCube();
    // The eye looks along +y at the cube's centre from 1.02 x diagonal x (distance / window).
    const float diagonal = 2.0f * std::sqrt(3.0f);
    ExpectVector(D3DXVECTOR3(0, -diagonal * 1.02f, 0), Eye(), 1e-3f);
    ExpectVector(D3DXVECTOR3(0, -diagonal * 1.02f + 1.0f, 0), Target(), 1e-3f);

    const D3DXVECTOR3 before = Eye();
    // Lies far outside the fitted view, so fitting again would clearly move the eye.
    Object_* far = Box(D3DXVECTOR3(10, 10, 10), D3DXVECTOR3(12, 12, 12));
    viewer->AddObjects(&far, 1, nullptr);
    ExpectVector(before, Eye());
    EXPECT_EQ(2u, Scene().objects.size());
}

TEST_F(ViewerTest, FitAllWaitsForTheFirstFrameWhenNoneCanBeDrawnYet)
{
    viewer->EnableRendering(0);
    ViewerScene* scene = nullptr;
    viewer->CreateScene(&scene, 3);
    viewer->RegisterScene(scene);
    viewer->SetCurrentScene(scene, false);
    // Asked for again with the new scene current, since a scene starts with renderNowAllowed at 1.
    viewer->EnableRendering(0);
    AddCube();
    // The fit is noted but not done, so the eye still has its default place. The first drawn frame
    // carries it out and clears the mark.
    EXPECT_EQ(1, Scene().fitPending);
    ExpectVector(D3DXVECTOR3(0, -2, 0), Eye());
    viewer->EnableRendering(1);
    viewer->RenderNow();
    EXPECT_EQ(0, Scene().fitPending);
    EXPECT_NEAR(-2.0f * std::sqrt(3.0f) * 1.02f, Eye().y, 1e-3f);
}

TEST_F(ViewerTest, AHiddenViewerDrawsNothingUntilItShows)
{
    // Loading into a viewer whose window is not shown yet fits the view without drawing a frame
    // nobody sees; showing the window paints it.
    tolm3DViewerImpl* hidden = CreateViewerWindow(CRect(0, 0, 80, 60), &parent, 4, WS_CHILD);
    ASSERT_NE(nullptr, hidden);
    Object_* object = Box(D3DXVECTOR3(-1, -1, -1), D3DXVECTOR3(1, 1, 1));
    hidden->GetFrameStats(nullptr, nullptr);
    hidden->AddObjects(&object, 1, nullptr);
    hidden->RenderNow();
    Pump();
    uint32_t frames = 0;
    hidden->GetFrameStats(&frames, nullptr);
    EXPECT_EQ(0u, frames);
    // A hidden window differs from switched-off rendering: the fit is done at once although no
    // frame was drawn.
    EXPECT_EQ(0, hidden->GetCurrentScene()->fitPending);

    hidden->ShowWindow(SW_SHOW);
    hidden->UpdateWindow();
    Pump();
    hidden->GetFrameStats(&frames, nullptr);
    // At least one, because showing and updating the window may paint it more than once.
    EXPECT_GE(frames, 1u);
    hidden->DestroyViewer();
}

TEST_F(ViewerTest, PaintingDrawsTheSceneAndArmsTheFrameTimer)
{
    AddCube();
    uint32_t frames = 0;
    viewer->GetFrameStats(nullptr, nullptr);
    viewer->Invalidate(FALSE);
    // UpdateWindow has the paint handled before it returns, so the frame can be counted without
    // pumping messages.
    viewer->UpdateWindow();
    viewer->GetFrameStats(&frames, nullptr);
    EXPECT_EQ(1u, frames);
    const RenderParamsStruct_TYP& params = viewer->GetRenderParams();
    EXPECT_EQ(Scene().view, params.view);
    EXPECT_EQ(0x20000u, params.mode);
    EXPECT_EQ(0xFF000000u, params.outlineColour);
    EXPECT_EQ(0xFFFFFFFFu, params.outlineAmbient);
    EXPECT_EQ(3, params.categoryLevel);
    EXPECT_EQ(1u, params.headlightWhenNoLights);
    // The frame reports back into fields of the current scene itself, so the scene has to exist
    // for as long as these parameters are in use.
    EXPECT_EQ(&Scene().animatedFeedback, params.animatedOut);
    EXPECT_EQ(&Scene().redrawFeedback, params.redrawOut);
    EXPECT_FALSE(d3d.devices.empty());
    EXPECT_FALSE(d3d.devices[0]->m_draws.empty());

    // Every drawn frame asks for the next one through the one-shot timer; a tick that finds the
    // frame's inputs unchanged draws nothing and arms the timer again.
    ASSERT_TRUE(WaitForTimer(viewer->GetSafeHwnd(), VIEWER_FRAME_TIMER));
    Pump();
    viewer->GetFrameStats(&frames, nullptr);
    EXPECT_EQ(1u, frames);
    // The timer fires once per arming, so a second tick can arrive only if the idle one armed it
    // again.
    ASSERT_TRUE(WaitForTimer(viewer->GetSafeHwnd(), VIEWER_FRAME_TIMER));
    Pump();
    viewer->GetFrameStats(&frames, nullptr);
    EXPECT_EQ(1u, frames);
}

TEST_F(ViewerTest, AFrameTimerTickDrawsOnlyWhenAnInputOfTheFrameChanged)
{
    Object_* cube = AddCube();
    struct Case {
        const char* change;
        std::function<void()> apply;
    };
    const Case cases[] = {
        {"nothing", [] {}},
        {"camera", [&] { Scene().camera.eye.x += 0.5f; }},
        {"view size", [&] { Scene().viewSize *= 2.0f; }},
        {"object placement",
         [&] {
             D3DXMATRIX moved;
             D3DXMatrixTranslation(&moved, 0.25f, 0.0f, 0.0f);
             // Moves the object without telling the viewer, so the tick has to notice the new
             // placement by itself.
             ObjectSetTransform(cube, &moved);
         }},
        {"object removed", [&] { viewer->RemoveObjects(&cube, 1); }},
        {"object added", [&] { viewer->AddObjects(&cube, 1, nullptr); }},
        {"reflections switch", [&] { Scene().reflections = 1; }},
        {"material applied",
         [&] {
             D3DMATERIAL8 record = {};
             record.Diffuse = D3DCOLORVALUE{1.0f, 0.0f, 0.0f, 1.0f};
             Material_* material = nullptr;
             // A failed assertion leaves this lambda only, not the whole test.
             ASSERT_GE(CreateMaterialFromRecord(&record, nullptr, &material), 0);
             viewer->ApplyMaterial(&material);
             ReleaseMaterial(&material);
         }},
        {"window size", [&] { viewer->SetWindowPos(nullptr, 0, 0, kWidth / 2, kHeight, SWP_NOMOVE | SWP_NOZORDER); }},
    };
    // Some changes draw at once themselves; either way the change is drawn by the next tick at
    // the latest, and the tick after it finds nothing new.
    for (const Case& c : cases) {
        // Draws the scene as it stands and empties the message queue, so the frames counted below
        // come from the change.
        viewer->RenderNow();
        Pump();
        uint32_t frames = 0;
        // Restarted before the change and not after it, because some changes draw at once and that
        // frame has to count.
        viewer->GetFrameStats(nullptr, nullptr);
        c.apply();
        ASSERT_TRUE(WaitForTimer(viewer->GetSafeHwnd(), VIEWER_FRAME_TIMER)) << c.change;
        Pump();
        viewer->GetFrameStats(&frames, nullptr);
        // The control case: without a change the tick must draw nothing.
        if (std::string(c.change) == "nothing")
            EXPECT_EQ(0u, frames);
        else
            EXPECT_GE(frames, 1u) << c.change;
        viewer->GetFrameStats(nullptr, nullptr);
        ASSERT_TRUE(WaitForTimer(viewer->GetSafeHwnd(), VIEWER_FRAME_TIMER)) << c.change;
        Pump();
        viewer->GetFrameStats(&frames, nullptr);
        EXPECT_EQ(0u, frames) << c.change;
    }

    // Exposure always draws: the window's picture may be gone.
    uint32_t frames = 0;
    viewer->GetFrameStats(nullptr, nullptr);
    viewer->Invalidate(FALSE);
    viewer->UpdateWindow();
    viewer->GetFrameStats(&frames, nullptr);
    EXPECT_EQ(1u, frames);

    // Something animating draws with every tick.
    viewer->SetSpin(20.0f, 0.0f, 1);
    viewer->RenderNow();
    Pump();
    viewer->GetFrameStats(nullptr, nullptr);
    // The clock is moved before each tick so that the spin has time to turn by; two ticks give
    // exactly two frames, even though nothing else changed.
    for (int i = 0; i < 2; ++i) {
        clock.tick += 33;
        ASSERT_TRUE(WaitForTimer(viewer->GetSafeHwnd(), VIEWER_FRAME_TIMER));
        Pump();
    }
    viewer->GetFrameStats(&frames, nullptr);
    EXPECT_EQ(2u, frames);
    viewer->SetSpin(0.0f, 0.0f, 1);
}

TEST_F(ViewerTest, ASpinTurnsTheCameraWithEveryFrameByTheTimePassed)
{
    AddCube();
    viewer->RenderNow();
    const D3DXVECTOR3 before = Eye();
    viewer->SetSpin(200.0f, 0.0f, 1);  // 1 pixel per millisecond: 1/200 radian per millisecond
    // The clock is moved by hand, so the turn is exact: 100 milliseconds at 1/200 radian each make
    // half a radian.
    clock.tick += 100;
    viewer->RenderNow();
    const D3DXVECTOR3 after = Eye();
    // The cube's centre is the origin, so the eye's angle around it is the turn itself. The eye
    // starts at -pi/2 and ends near -2.07, short of the jump at -pi, so the plain difference
    // holds.
    const float angle = std::atan2(after.y, after.x) - std::atan2(before.y, before.x);
    EXPECT_NEAR(-100.0f / 200.0f, angle, 1e-3f);
    // The spin moves the eye around the centre without changing its distance.
    EXPECT_NEAR(D3DXVec3Length(&before), D3DXVec3Length(&after), 1e-3f);
    viewer->SetSpin(0, 0, 1);
}

}  // namespace
}  // namespace viewertest
