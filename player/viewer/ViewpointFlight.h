// Flights between cameras: the eye moves on a straight line, the orientation turns spherically,
// the distance to the target and the view window change linearly, all eased in and out. A flight
// to a stored viewpoint takes three seconds and blocks; the slideshow uses the same steps frame by
// frame.
#pragma once

#include "d3dx8/D3DX8Math.h"
#include "engine/core/View_.h"

#include <functional>

class Itolm3DViewer;
class tolm3DViewerImpl;
struct R3EViewpoint;

class ViewpointFlight {
public:
    static constexpr DWORD kDuration = 3000;  // milliseconds

    // The viewer's camera as a view record: eye, target, up and a window of the view size about 0.
    static ViewParamsStruct_TYP CurrentCamera(Itolm3DViewer& viewer);
    // The rotation whose local y axis looks from the eye to the target and whose z axis is up.
    static D3DXQUATERNION Orientation(const ViewParamsStruct_TYP& camera);
    // The camera between a (at 0) and b (at 1).
    static ViewParamsStruct_TYP Interpolate(const ViewParamsStruct_TYP& a, const D3DXQUATERNION& qa,
                                            const ViewParamsStruct_TYP& b, const D3DXQUATERNION& qb, float s);
    // Slow at both ends: 2 e^2 up to the middle, 1 - 2 (1 - e)^2 after it.
    static float Ease(float e);
    // Gives the viewer the record's eye, target, up and view size, and draws.
    static void Apply(Itolm3DViewer& viewer, const ViewParamsStruct_TYP& camera, bool render);

    // Flies to viewpoint index (taken modulo the count) of the current scene in three seconds,
    // drawing every step; applySettings runs at the middle and again at the end.
    static void Fly(tolm3DViewerImpl& viewer, int index,
                    const std::function<void(const R3EViewpoint&)>& applySettings);
};
