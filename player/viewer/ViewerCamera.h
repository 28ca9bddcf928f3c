// The camera of a viewer scene and the moves the navigation makes with it. Angles come from pixel
// distances: 200 pixels turn the camera by one radian.
#pragma once

#include "d3dx8/D3DX8Math.h"

#include <cstdint>

class View_;

struct ViewerCamera {
    D3DXVECTOR3 eye;
    D3DXVECTOR3 target;
    D3DXVECTOR3 up;
    float nearPlane;
    float farPlane;
    // Filled when the view is set up.
    float windowWidth;
    float windowHeight;
    // Kept in the view-state blob only.
    uint8_t flags;

    // Turns eye, target and up about the centre: by -dy / 200 about the camera's horizontal axis
    // (up x (eye - target)), then by -dx / 200 about the world z axis.
    void Orbit(const D3DXVECTOR3& centre, float dx, float dy);
    // Moves eye and target so that the point at (nx, ny) in normalised device coordinates, at the
    // target's depth, moves to the centre of the picture.
    void Pan(View_* view, float nx, float ny);
    // Walks along the viewing direction projected onto the xy plane (backward for negative steps).
    void Forward(float step);
    // Steps sideways, perpendicular to the horizontal viewing direction.
    void StrafeLeft(float step);
    void StrafeRight(float step);
    // Lifts (lowers for negative steps) eye and target.
    void Raise(float step);
    void Move(const D3DXVECTOR3& offset);

private:
    // The unit viewing direction in the xy plane; zero when the camera looks straight up or down.
    D3DXVECTOR3 HorizontalDirection() const;
};

// The up vector for a viewing direction: perpendicular to it in the vertical plane that holds it.
D3DXVECTOR3 ComputeUpVector(const D3DXVECTOR3& direction);
