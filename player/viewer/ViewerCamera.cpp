/*
 * Moves a viewer camera by turning or shifting its eye and target. Panning, walking, strafing and
 * lifting all end in Move, which shifts both points alike and so keeps the viewing direction and
 * distance, while Orbit turns the up vector as well. Nothing here marks the scene's view as out of
 * date; that is left to the caller.
 */
#include "player/viewer/ViewerCamera.h"

#include "engine/core/View_.h"

#include <cmath>

namespace {

constexpr float kPixelsPerRadian = 200.0f;

}  // namespace

void ViewerCamera::Orbit(const D3DXVECTOR3& centre, float dx, float dy)
{
    D3DXMATRIX tilt;
    D3DXVECTOR3 axis;
    const D3DXVECTOR3 back = eye - target;
    // With up (0, 0, 1) and back (0, -5, 0) the axis is (5, 0, 0), the camera's right; its length
    // does not matter to the rotation.
    D3DXVec3Cross(&axis, &up, &back);
    // Looking along the up vector leaves no horizontal axis to tilt about.
    if (D3DXVec3LengthSq(&axis) > 0.0f)
        D3DXMatrixRotationAxis(&tilt, &axis, -dy / kPixelsPerRadian);
    else
        D3DXMatrixIdentity(&tilt);
    D3DXMATRIX turn;
    D3DXMatrixRotationZ(&turn, -dx / kPixelsPerRadian);
    D3DXMATRIX rotation;
    // Row vectors take the left matrix first. The tilt axis belongs to the camera before the turn,
    // so the tilt must come first.
    D3DXMatrixMultiply(&rotation, &tilt, &turn);

    D3DXVECTOR3 offset = eye - centre;
    D3DXVec3TransformNormal(&offset, &offset, &rotation);
    eye = centre + offset;
    offset = target - centre;
    D3DXVec3TransformNormal(&offset, &offset, &rotation);
    target = centre + offset;
    D3DXVec3TransformNormal(&up, &up, &rotation);
}

void ViewerCamera::Pan(View_* view, float nx, float ny)
{
    D3DXMATRIX viewProjection;
    D3DXMATRIX inverse;
    if (!view || ViewGetViewProjection(view, &viewProjection) < 0 ||
        ViewGetInverseViewProjection(view, &inverse) < 0)
        return;
    D3DXVECTOR3 projected;
    D3DXVec3TransformCoord(&projected, &target, &viewProjection);
    // Both points get the target's depth, so their unprojected difference is a shift at the
    // target's distance.
    const D3DXVECTOR3 pointer(nx, ny, projected.z);
    const D3DXVECTOR3 middle(0.0f, 0.0f, projected.z);
    D3DXVECTOR3 a;
    D3DXVECTOR3 b;
    D3DXVec3TransformCoord(&a, &pointer, &inverse);
    D3DXVec3TransformCoord(&b, &middle, &inverse);
    Move(b - a);
}

D3DXVECTOR3 ViewerCamera::HorizontalDirection() const
{
    D3DXVECTOR3 direction(target.x - eye.x, target.y - eye.y, 0.0f);
    const float length = D3DXVec3Length(&direction);
    if (length <= 0.0f)
        return D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    return direction / length;
}

void ViewerCamera::Forward(float step)
{
    // Looking straight up or down gives a zero direction, and then neither this nor the strafes
    // move the camera.
    const D3DXVECTOR3 f = HorizontalDirection();
    Move(D3DXVECTOR3(f.x * step, f.y * step, 0.0f));
}

void ViewerCamera::StrafeLeft(float step)
{
    const D3DXVECTOR3 f = HorizontalDirection();
    Move(D3DXVECTOR3(-f.y * step, f.x * step, 0.0f));
}

void ViewerCamera::StrafeRight(float step)
{
    const D3DXVECTOR3 f = HorizontalDirection();
    Move(D3DXVECTOR3(f.y * step, -f.x * step, 0.0f));
}

void ViewerCamera::Raise(float step) { Move(D3DXVECTOR3(0.0f, 0.0f, step)); }

void ViewerCamera::Move(const D3DXVECTOR3& offset)
{
    eye += offset;
    target += offset;
}

D3DXVECTOR3 ComputeUpVector(const D3DXVECTOR3& direction)
{
    // In the frame turned by minus the azimuth the direction is (r, 0, z); (-z, 0, r) is
    // perpendicular to it and points upwards. Turning back by the azimuth gives the up vector.
    const float azimuth = std::atan2(direction.y, direction.x);
    const float r = std::sqrt(direction.x * direction.x + direction.y * direction.y);
    // Direction (3, 0, -4) has azimuth 0 and r = 3, which gives (4, 0, 3) and, at unit length,
    // (0.8, 0, 0.6). A zero direction returns a zero vector.
    D3DXVECTOR3 up(-direction.z * std::cos(azimuth), -direction.z * std::sin(azimuth), r);
    const float length = D3DXVec3Length(&up);
    if (length > 0.0f)
        up /= length;
    return up;
}
