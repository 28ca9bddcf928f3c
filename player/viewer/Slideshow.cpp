/*
 * Switches a scene's flight through its viewpoints on and off and works out the camera for each
 * frame. Set takes the current camera as the start and the next viewpoint as the target; Step
 * blends the two by the share of the segment that has gone by, and at a segment's end makes the
 * old target the new start. The state sits in the scene, and Step returns at once while the
 * scene's slideshow flag is 0.
 */
#include "player/viewer/Slideshow.h"

#include "player/viewer/ViewerClock.h"
#include "player/viewer/ViewerScene.h"
#include "player/viewer/ViewpointFlight.h"
#include "player/viewer/tolm3DViewerImpl.h"

namespace {

void TakeTarget(ViewerScene& scene)
{
    SlideshowState& state = scene.slideshowState;
    state.targetCamera = (*scene.viewpoints)[state.targetIndex].camera;
    state.targetOrientation = ViewpointFlight::Orientation(state.targetCamera);
}

}  // namespace

void Slideshow::Set(tolm3DViewerImpl& viewer, bool on)
{
    ViewerScene* scene = viewer.GetCurrentScene();
    if (!scene)
        return;
    // Asking for "on" with fewer than two viewpoints counts as off, so it also stops a running
    // show.
    const bool wanted = on && scene->viewpoints && scene->viewpoints->size() > 1;
    if (wanted == (scene->slideshow != 0))
        return;
    if (!wanted) {
        scene->slideshow = 0;
        scene->slideshowState = SlideshowState{};
        return;
    }
    scene->slideshow = 1;
    SlideshowState& state = scene->slideshowState;
    const DWORD now = ViewerClock().GetTickCount();
    state.segmentStart = now;
    state.segmentEnd = now + kSegment;
    state.halfwayApplied = 0;
    const int count = static_cast<int>(scene->viewpoints->size());
    // The second modulo keeps a negative index in range: of 4 viewpoints, a current 3 gives 0 and
    // a current -3 gives 2.
    state.targetIndex = static_cast<uint32_t>((((scene->currentViewpoint + 1) % count) + count) % count);
    state.startCamera = ViewpointFlight::CurrentCamera(viewer);
    state.startOrientation = ViewpointFlight::Orientation(state.startCamera);
    TakeTarget(*scene);
    if (viewer.GetSafeHwnd()) {
        viewer.SetTimer(VIEWER_FRAME_TIMER, VIEWER_FRAME_INTERVAL, nullptr);
        viewer.Invalidate(FALSE);
    }
}

void Slideshow::Step(tolm3DViewerImpl& viewer, const std::function<void(const R3EViewpoint&)>& applySettings)
{
    ViewerScene* scene = viewer.GetCurrentScene();
    if (!scene || !scene->slideshow || !scene->viewpoints || scene->viewpoints->empty())
        return;
    SlideshowState& state = scene->slideshowState;
    const uint32_t count = static_cast<uint32_t>(scene->viewpoints->size());
    const DWORD now = ViewerClock().GetTickCount();
    // The signed difference stays right when the tick count wraps past zero.
    if (int32_t(state.segmentEnd - now) < 0) {
        if (applySettings)
            applySettings((*scene->viewpoints)[state.targetIndex % count]);
        DWORD start = state.segmentEnd;
        // With an end at 10000 and now at 17000 the new segment runs from 15000 to 20000, so e is
        // 0.4; the target still moves on by one viewpoint.
        while (int32_t(start + kSegment - now) < 0)
            start += kSegment;
        state.segmentStart = start;
        state.segmentEnd = start + kSegment;
        state.halfwayApplied = 0;
        state.startCamera = state.targetCamera;
        state.startOrientation = state.targetOrientation;
        state.targetIndex = (state.targetIndex + 1) % count;
        TakeTarget(*scene);
    }
    const float e = float(now - state.segmentStart) / float(state.segmentEnd - state.segmentStart);
    if (!state.halfwayApplied && e >= 0.5f) {
        state.halfwayApplied = 1;
        if (applySettings)
            applySettings((*scene->viewpoints)[state.targetIndex]);
    }
    ViewpointFlight::Apply(viewer,
                           ViewpointFlight::Interpolate(state.startCamera, state.startOrientation, state.targetCamera,
                                                        state.targetOrientation, ViewpointFlight::Ease(e)),
                           false);
    scene->viewUpdateNeeded = 1;
}
