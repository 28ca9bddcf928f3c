// Navigation with injected mouse and key input: rotate drags and the flick, panning, the wheel,
// walking with keys and with the walk timer, the mouse-event sink with its picks, fitting, the
// start position and the stored viewpoints.
#include "ViewerFixture.h"

#include "player/viewer/PickResult.h"
#include "player/viewer/T3DVMouseEventSink.h"
#include "win32/user/Input.h"
#include "win32/user/Window.h"

#include <cmath>
#include <string>
#include <vector>

namespace viewertest {
namespace {

void ExpectVector(const D3DXVECTOR3& expected, const D3DXVECTOR3& actual, float tolerance = 1e-4f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

float Azimuth(const D3DXVECTOR3& v) { return std::atan2(v.y, v.x); }

float Length(const D3DXVECTOR3& v) { return D3DXVec3Length(&v); }

// Records what the viewer offers and consumes what it is told to.
class RecordingSink : public T3DVMouseEventSink {
public:
    struct Call {
        std::string what;
        POINT cursor;
        uint8_t hit;
        Object_* object;
        D3DXVECTOR3 point;
    };
    bool OnMouseMove(POINT c, PickResult* p) override { return Record("move", c, p); }
    bool OnMouseHover(POINT c, PickResult* p) override { return Record("hover", c, p); }
    bool OnLButtonDown(POINT c, PickResult* p) override { return Record("ldown", c, p); }
    bool OnLButtonUp(POINT c, PickResult* p, int*) override { return Record("lup", c, p); }
    bool OnRButtonDown(POINT c, PickResult* p) override { return Record("rdown", c, p); }
    bool OnRButtonUp(POINT c, PickResult* p, int*) override { return Record("rup", c, p); }
    bool OnMButtonDown(POINT c, PickResult* p) override { return Record("mdown", c, p); }
    bool OnMButtonUp(POINT c, PickResult* p) override { return Record("mup", c, p); }

    std::vector<Call> calls;
    std::string consume;  // the event to consume

private:
    bool Record(const char* what, POINT cursor, PickResult* pick)
    {
        calls.push_back(Call{what, cursor, pick->hit, pick->object, pick->point});
        return consume == what;
    }
};

class NavigationTest : public ViewerTest {
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        cube = AddCube();
        viewer->RenderNow();
        centre = ScreenPoint(kWidth / 2, kHeight / 2);
        MoveTo(centre);
    }

    // A left drag from the point in steps of (dx, dy) pixels, released after `duration` ms.
    void Drag(POINT from, int steps, int dx, int dy, DWORD duration)
    {
        MoveTo(from);
        Button(0, true);
        POINT at = from;
        for (int i = 0; i < steps; ++i) {
            clock.tick += duration / DWORD(steps + 1);
            at.x += dx;
            at.y += dy;
            MoveTo(at);
        }
        clock.tick += duration - duration / DWORD(steps + 1) * DWORD(steps);
        Button(0, false);
    }

    Object_* cube = nullptr;
    POINT centre = {};
    const float diagonal = 2.0f * std::sqrt(3.0f);
};

TEST_F(NavigationTest, ARotateDragOrbitsTheCameraAroundTheSceneCentre)
{
    const D3DXVECTOR3 eye = Eye();
    Button(0, true);
    EXPECT_EQ(MOTION_ROTATING, viewer->m_motionMode);
    EXPECT_EQ(viewer->GetSafeHwnd(), ::GetCapture());
    MoveTo(POINT{centre.x + 10, centre.y});  // within the drag distance before it: no turn yet
    ExpectVector(eye, Eye());
    MoveTo(POINT{centre.x + 30, centre.y});
    // 20 pixels: -0.1 radian about the z axis through the centre.
    EXPECT_NEAR(-0.1f, Azimuth(Eye()) - Azimuth(eye), 1e-4f);
    EXPECT_NEAR(Length(eye), Length(Eye()), 1e-4f);
    clock.tick += 1000;
    Button(0, false);
    EXPECT_EQ(MOTION_ROTATE, viewer->m_motionMode);
    EXPECT_EQ(nullptr, ::GetCapture());
}

TEST_F(NavigationTest, AQuickReleaseSpinsAtTheDragsSpeedAndASlowOrStillOneDoesNot)
{
    struct Case {
        int steps;
        int dx;
        DWORD duration;
        float spin;
    };
    const Case cases[] = {
        {3, 10, 300, 30.0f / 300.0f * 500.0f / 3.0f},  // quick: the whole movement over the time
        {3, 10, 600, 0.0f},                              // 500 ms or more: no spin
        {0, 0, 100, 0.0f},                               // a click without movement
    };
    int row = 0;
    for (const Case& c : cases) {
        viewer->SetSpin(0, 0, 1);
        const D3DXVECTOR3 eye = Eye();
        // Each press elsewhere: two presses at one place would make a double click.
        Drag(POINT{centre.x - 100, centre.y - 100 + 40 * row++}, c.steps, c.dx, 0, c.duration);
        float x = -1, y = -1;
        viewer->GetSpin(&x, &y, nullptr);
        EXPECT_NEAR(c.spin, x, 1e-3f) << c.duration;
        EXPECT_EQ(0.0f, y);
        EXPECT_EQ(c.steps > 1, Azimuth(Eye()) != Azimuth(eye)) << c.duration;
    }
}

TEST_F(NavigationTest, TheFrameTimerKeepsASpinGoingAndTheNextDragPausesIt)
{
    Drag(centre, 3, 10, 0, 300);
    float spin = 0;
    viewer->GetSpin(&spin, nullptr, nullptr);
    ASSERT_GT(spin, 0.0f);
    const D3DXVECTOR3 before = Eye();
    clock.tick += 120;
    ASSERT_TRUE(WaitForTimer(viewer->GetSafeHwnd(), VIEWER_FRAME_TIMER));
    Pump();  // the painting the timer asked for
    EXPECT_NEAR(-spin / 200.0f * 120.0f / 200.0f, Azimuth(Eye()) - Azimuth(before), 1e-3f);

    // Dragging again holds the spin and keeps it aside (pressed away from the last press, which
    // would make a double click).
    MoveTo(POINT{centre.x, centre.y + 40});
    Button(0, true);
    MoveTo(POINT{centre.x + 10, centre.y + 40});
    float paused = -1;
    viewer->GetSpin(&paused, nullptr, nullptr);
    EXPECT_EQ(0.0f, paused);
    EXPECT_NEAR(spin, Scene().savedSpin[0], 1e-4f);
    clock.tick += 1000;
    Button(0, false);
}

TEST_F(NavigationTest, PanModeMovesEyeAndTargetTogetherAcrossTheView)
{
    viewer->SetMotionMode(MOTION_PAN, 0);
    EXPECT_EQ(DRAG_PAN, viewer->m_dragState);
    const D3DXVECTOR3 eye = Eye();
    const D3DXVECTOR3 target = Target();
    Button(0, true);
    MoveTo(POINT{centre.x + 10, centre.y});
    MoveTo(POINT{centre.x + 30, centre.y});
    Button(0, false);
    const D3DXVECTOR3 moved = Eye() - eye;
    ExpectVector(moved, Target() - target);
    // 20 of 400 pixels of a window 4/3 wide at the target's distance.
    EXPECT_NEAR(20.0f / 400.0f * 4.0f / 3.0f, D3DXVec3Length(&moved), 1e-3f);
    EXPECT_NEAR(0.0f, moved.y, 1e-5f);
    EXPECT_NEAR(0.0f, moved.z, 1e-5f);
    // The pan mode lasts until the right button ends it.
    EXPECT_EQ(MOTION_PAN, viewer->m_motionMode);
    Button(1, true);
    Button(1, false);
    EXPECT_EQ(MOTION_ROTATE, viewer->m_motionMode);
}

TEST_F(NavigationTest, TheWheelMovesTowardsThePointUnderTheCursorOrTheCentre)
{
    viewer->SetFocus();
    // Over the cube: towards its front face at y = -1.
    D3DXVECTOR3 eye = Eye();
    korvelin::user::InjectMouseWheel(120);
    Pump();
    ExpectVector(eye + (D3DXVECTOR3(0, -1, 0) - eye) * 0.1f, Eye(), 1e-3f);

    // Over nothing: towards the centre of the objects; two notches 20 %.
    MoveTo(ScreenPoint(5, 5));
    eye = Eye();
    korvelin::user::InjectMouseWheel(-240);
    Pump();
    ExpectVector(eye + (D3DXVECTOR3(0, 0, 0) - eye) * -0.2f, Eye(), 1e-3f);

    // Less than a notch moves nothing.
    eye = Eye();
    korvelin::user::InjectMouseWheel(60);
    Pump();
    ExpectVector(eye, Eye());
}

TEST_F(NavigationTest, ArrowAndPageKeysWalkStrafeAndClimb)
{
    // The step: 200 x (diagonal x second move speed / 1000 / 10) / 20.
    const float h = 200.0f * (diagonal * 0.006f / 10.0f) / 20.0f;
    struct Case {
        BYTE key;
        D3DXVECTOR3 move;  // the camera looks along +y
    };
    const Case cases[] = {
        {VK_UP, D3DXVECTOR3(0, h, 0)},   {VK_DOWN, D3DXVECTOR3(0, -h, 0)}, {VK_LEFT, D3DXVECTOR3(-h, 0, 0)},
        {VK_RIGHT, D3DXVECTOR3(h, 0, 0)}, {VK_PRIOR, D3DXVECTOR3(0, 0, h)}, {VK_NEXT, D3DXVECTOR3(0, 0, -h)},
    };
    viewer->SetFocus();
    for (const Case& c : cases) {
        const D3DXVECTOR3 eye = Eye();
        const D3DXVECTOR3 target = Target();
        Key(c.key, true);
        EXPECT_EQ(1, viewer->m_walking) << int(c.key);
        ExpectVector(eye + c.move, Eye(), 1e-4f);
        ExpectVector(target + c.move, Target(), 1e-4f);
        Key(c.key, false);
        EXPECT_EQ(0, viewer->m_walking);
        EXPECT_EQ(nullptr, ::GetCapture());
    }
    // With Shift held the keys do not walk.
    const D3DXVECTOR3 eye = Eye();
    Key(VK_SHIFT, true);
    Key(VK_UP, true);
    ExpectVector(eye, Eye());
    Key(VK_UP, false);
    Key(VK_SHIFT, false);
}

TEST_F(NavigationTest, LetterKeysSwitchTheStandardLightFitAndEndModes)
{
    viewer->SetFocus();
    Key('L', true);
    EXPECT_EQ(1, Scene().standardLight);
    EXPECT_EQ(500u, clock.slept);
    Key('L', false);

    viewer->SetMotionMode(MOTION_WALK, 0);
    Key(VK_ESCAPE, true);
    Key(VK_ESCAPE, false);
    EXPECT_EQ(MOTION_ROTATE, viewer->m_motionMode);

    const D3DXVECTOR3 fitted = Eye();
    const D3DXVECTOR3 away(5, -20, 3);
    viewer->SetCamera(&away, nullptr, nullptr, true);
    Key('A', true);
    Key('A', false);
    EXPECT_NEAR(Length(fitted), Length(Eye()), 1e-3f);
}

TEST_F(NavigationTest, WalkModeStepsWithTheWalkTimerWhileTheLeftButtonIsHeld)
{
    viewer->SetMotionMode(MOTION_WALK, 0);
    EXPECT_EQ(DRAG_WALK, viewer->m_dragState);
    Button(0, true);
    EXPECT_EQ(1, viewer->m_walking);
    // 50 pixels above the place of the press: forward, 1/20 of the walk unit per pixel.
    MoveTo(POINT{centre.x, centre.y - 50});
    const D3DXVECTOR3 eye = Eye();
    ASSERT_TRUE(WaitForTimer(viewer->GetSafeHwnd(), VIEWER_WALK_TIMER));
    const D3DXVECTOR3 moved = Eye() - eye;
    const float step = diagonal * 0.006f / 10.0f / 20.0f * 50.0f;
    EXPECT_NEAR(0.0f, moved.x, 1e-5f);
    EXPECT_NEAR(0.0f, moved.z, 1e-5f);
    EXPECT_NEAR(0.0f, std::fmod(moved.y + 1e-5f, step), 1e-4f);  // whole steps
    EXPECT_GE(moved.y, step * 0.999f);

    Button(0, false);
    EXPECT_EQ(0, viewer->m_walking);
    const D3DXVECTOR3 stopped = Eye();
    EXPECT_FALSE(WaitForTimer(viewer->GetSafeHwnd(), VIEWER_WALK_TIMER, 100));
    ExpectVector(stopped, Eye());
}

TEST_F(NavigationTest, TheRightButtonDuringAWalkEndsItWhenTheLeftButtonComesUp)
{
    viewer->SetMotionMode(MOTION_WALK, 0);
    Button(0, true);
    Button(1, true);
    Button(1, false);
    EXPECT_EQ(MOTION_ROTATE, viewer->m_motionMode);
    Button(0, false);
    EXPECT_EQ(0, viewer->m_walking);
    // The mouse navigates again.
    Button(0, true);
    EXPECT_EQ(MOTION_ROTATING, viewer->m_motionMode);
    Button(0, false);
}

TEST_F(NavigationTest, TheSinkIsOfferedEveryEventWithThePartUnderTheCursor)
{
    RecordingSink sink;
    viewer->SetMouseEventSink(&sink);
    sink.consume = "ldown";
    Button(0, true);
    ASSERT_EQ(1u, sink.calls.size());
    const RecordingSink::Call& down = sink.calls[0];
    EXPECT_EQ("ldown", down.what);
    EXPECT_EQ(centre.x, down.cursor.x);
    EXPECT_EQ(centre.y, down.cursor.y);
    EXPECT_EQ(1, down.hit);
    EXPECT_EQ(cube, down.object);
    ExpectVector(D3DXVECTOR3(0, -1, 0), down.point, 1e-3f);
    // Consumed: no rotate drag.
    EXPECT_EQ(MOTION_ROTATE, viewer->m_motionMode);
    Button(0, false);
    EXPECT_EQ("lup", sink.calls.back().what);

    MoveTo(ScreenPoint(5, 5));
    EXPECT_EQ("move", sink.calls.back().what);
    EXPECT_EQ(0, sink.calls.back().hit);
    Button(1, true);
    Button(1, false);
    EXPECT_EQ("rdown", sink.calls[sink.calls.size() - 2].what);
    EXPECT_EQ("rup", sink.calls.back().what);
    viewer->SetMouseEventSink(nullptr);
}

TEST_F(NavigationTest, PickAnswersTheObjectAndPointUnderAScreenPoint)
{
    PickResult pick;
    EXPECT_TRUE(viewer->Pick(centre, &pick));
    EXPECT_EQ(1, pick.hit);
    EXPECT_EQ(cube, pick.object);
    EXPECT_EQ(0, pick.objectIndex);
    PickResult miss;
    EXPECT_TRUE(viewer->Pick(ScreenPoint(2, 2), &miss));
    EXPECT_EQ(0, miss.hit);
    EXPECT_EQ(nullptr, miss.object);
}

TEST_F(NavigationTest, FitAllWithoutObjectsLooksAtTheOriginFromTheDefaultPlace)
{
    viewer->RemoveAllObjects();
    viewer->FitAll();
    ExpectVector(D3DXVECTOR3(0, -5, 1.5f), Eye());
    D3DXVECTOR3 direction = Target() - Eye();
    EXPECT_NEAR(1.0f, D3DXVec3Length(&direction), 1e-5f);
}

TEST_F(NavigationTest, TheStartViewAndTheViewpointsSetCameraAndViewSize)
{
    // Without a start view the start position fits.
    const D3DXVECTOR3 away(9, 9, 9);
    viewer->SetCamera(&away, nullptr, nullptr, true);
    viewer->GoToStartPosition();
    EXPECT_NEAR(diagonal * 1.02f, Length(Eye()), 1e-2f);

    auto start = std::make_unique<R3EStartView>();
    *start = R3EStartView{{0, -10, 2}, {0, 0, 2}, {0, 0, 1}, 1.0f, 1, {}};
    Scene().startView = std::move(start);
    viewer->GoToStartPosition();
    ExpectVector(D3DXVECTOR3(0, -10, 2), Eye());
    ExpectVector(D3DXVECTOR3(0, 0, 2), Target());
    float size = 0;
    viewer->GetViewSize(&size);
    EXPECT_NEAR(2.0f * 10.0f * std::atan(0.5f), size, 1e-4f);

    Scene().viewpoints = std::make_unique<std::vector<R3EViewpoint>>(2);
    for (int i = 0; i < 2; ++i) {
        ViewParamsStruct_TYP& camera = (*Scene().viewpoints)[size_t(i)].camera;
        camera.eye = D3DXVECTOR3(float(i), -5, 0);
        camera.lookAt = D3DXVECTOR3(float(i), 0, 0);
        camera.up = D3DXVECTOR3(0, 0, 1);
        camera.windowLeft = -1.0f - float(i);
        camera.windowRight = 1.0f + float(i);
    }
    viewer->GoToViewpoint(3);  // modulo the count
    EXPECT_EQ(1, Scene().currentViewpoint);
    ExpectVector(D3DXVECTOR3(1, -5, 0), Eye());
    viewer->GetViewSize(&size);
    EXPECT_FLOAT_EQ(4.0f, size);
    viewer->NextViewpoint();
    EXPECT_EQ(0, Scene().currentViewpoint);
    ExpectVector(D3DXVECTOR3(0, -5, 0), Eye());
}

}  // namespace
}  // namespace viewertest
