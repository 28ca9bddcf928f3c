// Flights to viewpoints and the slideshow, on the test's clock: the eased interpolation, the
// three-second flight with its settings at the middle and the end, and the slideshow's order,
// halfway settings and skipping after a stall.
#include "ViewerFixture.h"

#include "player/viewer/Slideshow.h"
#include "player/viewer/T3DVMouseEventSink.h"
#include "player/viewer/ViewpointFlight.h"

#include <cmath>
#include <string>
#include <vector>

namespace viewertest {
namespace {

// Checks camera flights and the slideshow against positions, times and settings worked out by
// hand. The interpolation tests call the static functions directly on cameras made here. The other
// tests share a fixture with three viewpoints and drive the viewer's clock: a flight runs to its
// end inside one call while the clock steps itself, whereas the slideshow is moved by setting the
// tick and calling its step function. A recording callback logs which viewpoint's settings were
// applied and when.
ViewParamsStruct_TYP Camera(D3DXVECTOR3 eye, D3DXVECTOR3 target, float width)
{
    ViewParamsStruct_TYP camera = {};
    camera.eye = eye;
    camera.lookAt = target;
    camera.up = D3DXVECTOR3(0, 0, 1);
    camera.windowLeft = -width / 2;
    camera.windowRight = width / 2;
    return camera;
}

void ExpectVector(const D3DXVECTOR3& expected, const D3DXVECTOR3& actual, float tolerance = 1e-4f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

TEST(FlightInterpolation, EasingIsSlowAtBothEnds)
{
    // The expected values lie on two mirrored parabolas: 2 * 0.25² = 0.125 in the first half and 1
    // - 2 * 0.25² = 0.875 in the second.
    const std::pair<float, float> cases[] = {{0.0f, 0.0f},     {0.25f, 0.125f}, {0.5f, 0.5f},
                                             {0.75f, 0.875f}, {1.0f, 1.0f}};
    for (const auto& [e, s] : cases)
        EXPECT_FLOAT_EQ(s, ViewpointFlight::Ease(e)) << e;
}

TEST(FlightInterpolation, TheEyeMovesStraightTheViewTurnsAndTheDistanceChangesLinearly)
{
    // From looking along +y at distance 2 to looking along +x at distance 4.
    const ViewParamsStruct_TYP a = Camera(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 2, 0), 2);
    const ViewParamsStruct_TYP b = Camera(D3DXVECTOR3(10, 0, 0), D3DXVECTOR3(14, 0, 0), 6);
    const D3DXQUATERNION qa = ViewpointFlight::Orientation(a);
    const D3DXQUATERNION qb = ViewpointFlight::Orientation(b);

    const ViewParamsStruct_TYP start = ViewpointFlight::Interpolate(a, qa, b, qb, 0);
    ExpectVector(D3DXVECTOR3(0, 2, 0), start.lookAt);
    const ViewParamsStruct_TYP end = ViewpointFlight::Interpolate(a, qa, b, qb, 1);
    ExpectVector(D3DXVECTOR3(14, 0, 0), end.lookAt);
    ExpectVector(D3DXVECTOR3(0, 0, 1), end.up);

    // Half way the distance is (2 + 4) / 2 = 3 and the view has turned 45 degrees, so the target
    // is about (7.12, 2.12, 0). Blending the two targets directly would give (7, 1, 0) and fail
    // here. The width is (2 + 6) / 2 = 4.
    const ViewParamsStruct_TYP middle = ViewpointFlight::Interpolate(a, qa, b, qb, 0.5f);
    ExpectVector(D3DXVECTOR3(5, 0, 0), middle.eye);
    const float d = 3.0f / std::sqrt(2.0f);  // distance 3, half way round
    ExpectVector(D3DXVECTOR3(5 + d, d, 0), middle.lookAt);
    EXPECT_FLOAT_EQ(4.0f, middle.windowRight - middle.windowLeft);
}

class FlightTest : public ViewerTest {
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        AddCube();
        Scene().viewpoints = std::make_unique<std::vector<R3EViewpoint>>(3);
        for (int i = 0; i < 3; ++i) {
            // Viewpoint i has its eye at x = 4i and a width of 2 + i, so that a position or a size
            // alone tells which viewpoint was reached.
            R3EViewpoint& viewpoint = (*Scene().viewpoints)[size_t(i)];
            viewpoint.name = "vp" + std::to_string(i);
            viewpoint.camera = Camera(D3DXVECTOR3(float(i) * 4, -10, 1), D3DXVECTOR3(float(i) * 4, 0, 1), 2.0f + i);
        }
        // With no current viewpoint the slideshow's first target is index 0.
        Scene().currentViewpoint = -1;
    }

    // Both lists grow together, so applied[i] was applied at tick appliedAt[i]. The callback holds
    // this and must not outlive the fixture.
    std::function<void(const R3EViewpoint&)> Recorder()
    {
        return [this](const R3EViewpoint& viewpoint) {
            applied.push_back(viewpoint.name);
            appliedAt.push_back(clock.tick);
        };
    }

    std::vector<std::string> applied;
    std::vector<DWORD> appliedAt;
};

TEST_F(FlightTest, AFlightTakesThreeSecondsAndEndsExactlyOnTheViewpoint)
{
    clock.step = 7;  // every reading of the clock moves it on
    const DWORD start = clock.tick;
    ViewpointFlight::Fly(*viewer, 4, Recorder());  // 4 modulo 3
    // The flight ends at the first clock reading past its duration, so the tests allow some
    // overshoot instead of an exact time.
    EXPECT_GE(clock.tick - start, ViewpointFlight::kDuration);
    EXPECT_LT(clock.tick - start, ViewpointFlight::kDuration + 100);
    ExpectVector(D3DXVECTOR3(4, -10, 1), Eye());
    ExpectVector(D3DXVECTOR3(4, 0, 1), Target());
    float size = 0;
    viewer->GetViewSize(&size);
    EXPECT_FLOAT_EQ(3.0f, size);
    EXPECT_EQ(1, Scene().currentViewpoint);
    // The settings come at the middle and again at the end.
    ASSERT_EQ(2u, applied.size());
    EXPECT_EQ("vp1", applied[0]);
    EXPECT_GE(appliedAt[0] - start, 1500u);
    EXPECT_LT(appliedAt[0] - start, 1600u);
}

TEST_F(FlightTest, TheCameraFollowsTheEasedPathOnTheWay)
{
    clock.step = 100;
    // This first flight puts the camera on viewpoint 0, giving the second a known start.
    ViewpointFlight::Fly(*viewer, 0, nullptr);
    const D3DXVECTOR3 from = Eye();
    struct Observer : T3DVViewChangedCallback {
        void OnViewChanged() override { eyes.push_back(viewer->GetCurrentScene()->camera.eye); }
        tolm3DViewerImpl* viewer = nullptr;
        std::vector<D3DXVECTOR3> eyes;
    } observer;
    observer.viewer = viewer;
    viewer->SetViewChangedCallback(&observer);
    clock.step = 250;
    ViewpointFlight::Fly(*viewer, 2, nullptr);
    // The observer is a local of this test, so the viewer must let go of it before the test
    // returns.
    viewer->SetViewChangedCallback(nullptr);
    // Each step reads the clock three times (loop, frame start, frame end): 750 ms a step.
    ASSERT_GE(observer.eyes.size(), 4u);
    // 750 of 3000 ms is 0.25, eased to 0.125: from x = 0 towards 8 the eye should be at 1.
    const float s = ViewpointFlight::Ease(750.0f / 3000.0f);
    EXPECT_NEAR(from.x + (8 - from.x) * s, observer.eyes[1].x, 1e-3f);
    ExpectVector(D3DXVECTOR3(8, -10, 1), Eye());
}

TEST_F(FlightTest, FlyingToTheCurrentViewpointStillTakesTheWholeFlight)
{
    clock.step = 10;
    ViewpointFlight::Fly(*viewer, 0, nullptr);
    const D3DXVECTOR3 eye = Eye();
    const DWORD start = clock.tick;
    // Start and end are the same camera here, yet the duration must not shrink with the distance.
    ViewpointFlight::Fly(*viewer, 0, nullptr);
    EXPECT_GE(clock.tick - start, ViewpointFlight::kDuration);
    ExpectVector(eye, Eye());
}

TEST_F(FlightTest, TheSlideshowToursTheViewpointsInOrderAndSkipsWhatAStallMissed)
{
    const DWORD start = clock.tick;
    Slideshow::Set(*viewer, true);
    ASSERT_EQ(1, Scene().slideshow);
    EXPECT_EQ(0u, Scene().slideshowState.targetIndex);  // from the start position

    clock.tick = start + 2400;
    Slideshow::Step(*viewer, Recorder());
    EXPECT_TRUE(applied.empty());
    // A segment lasts 5000 ms, so 2400 is still before its middle and 2500 is on it. The second
    // step at the same tick shows that the halfway settings are applied once per segment.
    clock.tick = start + 2500;  // the middle
    Slideshow::Step(*viewer, Recorder());
    EXPECT_EQ(std::vector<std::string>{"vp0"}, applied);
    Slideshow::Step(*viewer, Recorder());
    EXPECT_EQ(1u, applied.size());

    clock.tick = start + 5001;  // the end: the target's settings, then on to the next
    Slideshow::Step(*viewer, Recorder());
    EXPECT_EQ("vp0", applied.back());
    EXPECT_EQ(1u, Scene().slideshowState.targetIndex);
    // The next segment starts at the planned 5000, not at the 5001 when the step ran, so late
    // steps do not add up to a drift.
    EXPECT_EQ(start + 5000, Scene().slideshowState.segmentStart);
    ExpectVector(D3DXVECTOR3(0, -10, 1), Eye(), 1e-3f);  // just past viewpoint 0

    // The segment's start jumps by three whole segments, from 5000 to 20000, but the target moves
    // on by just one, from 1 to 2. The stall costs time and no viewpoint is left out.
    clock.tick = start + 21000;  // a stall of three segments
    Slideshow::Step(*viewer, Recorder());
    EXPECT_EQ(2u, Scene().slideshowState.targetIndex);
    EXPECT_EQ(start + 20000, Scene().slideshowState.segmentStart);
    EXPECT_EQ(start + 25000, Scene().slideshowState.segmentEnd);
    // 1000 ms into the 5000 ms segment is 0.2, eased to 0.08: between viewpoints 1 and 2 the eye
    // is at x = 4 + 4 * 0.08 = 4.32.
    const float s = ViewpointFlight::Ease(0.2f);
    EXPECT_NEAR(4 + 4 * s, Eye().x, 1e-3f);
    EXPECT_EQ(-1, Scene().currentViewpoint);

    clock.tick = start + 25001;
    Slideshow::Step(*viewer, Recorder());
    EXPECT_EQ(0u, Scene().slideshowState.targetIndex);  // round again

    Slideshow::Set(*viewer, false);
    EXPECT_EQ(0, Scene().slideshow);
    EXPECT_EQ(0u, Scene().slideshowState.segmentEnd);
}

TEST_F(FlightTest, OneViewpointIsNoSlideshow)
{
    // A single viewpoint leaves nothing to travel to, so switching on must leave the flag at 0.
    Scene().viewpoints->resize(1);
    Slideshow::Set(*viewer, true);
    EXPECT_EQ(0, Scene().slideshow);
}

}  // namespace
}  // namespace viewertest
