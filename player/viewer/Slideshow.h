// The slideshow: the camera flies from viewpoint to viewpoint of the current scene, one every five
// seconds, a step with every frame. Its state lives in the scene.
#pragma once

#include "win32/kernel/Types.h"

#include <functional>

class tolm3DViewerImpl;
struct R3EViewpoint;

class Slideshow {
public:
    static constexpr DWORD kSegment = 5000;  // milliseconds from one viewpoint to the next

    // Switches it on (only with more than one viewpoint; the first target follows the current
    // viewpoint) or off (the state is cleared).
    static void Set(tolm3DViewerImpl& viewer, bool on);
    // One frame's step: moves to the next segment when this one is over (skipping the segments a
    // stall missed), applies the target's settings at the middle and at the end of a segment, and
    // gives the viewer the camera of the moment. Nothing while the slideshow is off.
    static void Step(tolm3DViewerImpl& viewer, const std::function<void(const R3EViewpoint&)>& applySettings);
};
