/*
 * Moves the viewer's camera smoothly to a stored viewpoint. A flight reads the start camera from
 * the viewer, turns both end cameras into quaternions once, then blends, applies and draws in a
 * blocking loop driven by the viewer clock. Orientation and Interpolate share one matrix layout,
 * rows x, y, z with y looking forward, so a change to one must be matched in the other.
 */
#include "player/viewer/ViewpointFlight.h"

#include "player/viewer/ViewerClock.h"
#include "player/viewer/ViewerScene.h"
#include "player/viewer/tolm3DViewerImpl.h"

namespace {

D3DXVECTOR3 Unit(const D3DXVECTOR3& v)
{
    D3DXVECTOR3 out;
    D3DXVec3Normalize(&out, &v);
    return out;
}

float Distance(const ViewParamsStruct_TYP& camera)
{
    const D3DXVECTOR3 offset = D3DXVECTOR3(camera.lookAt) - D3DXVECTOR3(camera.eye);
    return D3DXVec3Length(&offset);
}

}  // namespace

ViewParamsStruct_TYP ViewpointFlight::CurrentCamera(Itolm3DViewer& viewer)
{
    // tolm3DViewerImpl leaves its outputs untouched without a current scene, so the zeros set here
    // are then what is returned.
    ViewParamsStruct_TYP camera = {};
    D3DXVECTOR3 eye(0.0f, 0.0f, 0.0f);
    D3DXVECTOR3 target(0.0f, 0.0f, 0.0f);
    D3DXVECTOR3 up(0.0f, 0.0f, 0.0f);
    float size = 0.0f;
    viewer.GetCamera(&eye, &target, &up);
    viewer.GetViewSize(&size);
    camera.eye = eye;
    camera.lookAt = target;
    camera.up = up;
    // A view size of 4 gives a window from -2 to 2.
    camera.windowLeft = -size / 2.0f;
    camera.windowRight = size / 2.0f;
    return camera;
}

D3DXQUATERNION ViewpointFlight::Orientation(const ViewParamsStruct_TYP& camera)
{
    // Eye and target must differ, and up must not be parallel to the line between them, or the
    // cross products have no direction.
    const D3DXVECTOR3 y = Unit(D3DXVECTOR3(camera.lookAt) - D3DXVECTOR3(camera.eye));
    D3DXVECTOR3 cross;
    const D3DXVECTOR3 up(camera.up);
    D3DXVec3Cross(&cross, &y, &up);
    const D3DXVECTOR3 x = Unit(cross);
    // Crossing again makes z perpendicular to the view even where the given up is tilted.
    D3DXVec3Cross(&cross, &x, &y);
    const D3DXVECTOR3 z = Unit(cross);
    D3DXMATRIX rotation;
    D3DXMatrixIdentity(&rotation);
    rotation._11 = x.x, rotation._12 = x.y, rotation._13 = x.z;
    rotation._21 = y.x, rotation._22 = y.y, rotation._23 = y.z;
    rotation._31 = z.x, rotation._32 = z.y, rotation._33 = z.z;
    D3DXQUATERNION q;
    D3DXQuaternionRotationMatrix(&q, &rotation);
    D3DXQuaternionNormalize(&q, &q);
    return q;
}

ViewParamsStruct_TYP ViewpointFlight::Interpolate(const ViewParamsStruct_TYP& a, const D3DXQUATERNION& qa,
                                                  const ViewParamsStruct_TYP& b, const D3DXQUATERNION& qb, float s)
{
    // Fields not blended below keep the values of a.
    ViewParamsStruct_TYP result = a;
    const D3DXVECTOR3 eye = D3DXVECTOR3(a.eye) * (1.0f - s) + D3DXVECTOR3(b.eye) * s;
    result.windowLeft = (1.0f - s) * a.windowLeft + s * b.windowLeft;
    result.windowRight = (1.0f - s) * a.windowRight + s * b.windowRight;
    D3DXQUATERNION q;
    D3DXQuaternionSlerp(&q, &qa, &qb, s);
    D3DXQuaternionNormalize(&q, &q);
    D3DXMATRIX rotation;
    D3DXMatrixRotationQuaternion(&rotation, &q);
    // The target follows from eye, direction and distance: distances 2 and 6 at s = 0.25 put it 3
    // ahead.
    const float distance = (1.0f - s) * Distance(a) + s * Distance(b);
    const D3DXVECTOR3 forward(rotation._21, rotation._22, rotation._23);
    result.eye = eye;
    result.lookAt = eye + forward * distance;
    result.up = D3DXVECTOR3(rotation._31, rotation._32, rotation._33);
    return result;
}

float ViewpointFlight::Ease(float e)
{
    // Both halves meet at 0.5; 0.25 gives 0.125 and 0.75 gives 0.875.
    if (e < 0.5f)
        return 2.0f * e * e;
    return 1.0f - 2.0f * (1.0f - e) * (1.0f - e);
}

void ViewpointFlight::Apply(Itolm3DViewer& viewer, const ViewParamsStruct_TYP& camera, bool render)
{
    const D3DXVECTOR3 eye(camera.eye);
    const D3DXVECTOR3 target(camera.lookAt);
    const D3DXVECTOR3 up(camera.up);
    // With false the target stays at its own distance; normalising would pull it to one unit from
    // the eye.
    viewer.SetCamera(&eye, &target, &up, false);
    viewer.SetViewSize(camera.windowRight - camera.windowLeft);
    if (render)
        viewer.RenderNow();
}

void ViewpointFlight::Fly(tolm3DViewerImpl& viewer, int index,
                          const std::function<void(const R3EViewpoint&)>& applySettings)
{
    ViewerScene* scene = viewer.GetCurrentScene();
    if (!scene || !scene->viewpoints || scene->viewpoints->empty())
        return;
    const int count = static_cast<int>(scene->viewpoints->size());
    // The second modulo handles negative indices: with 5 viewpoints, -1 becomes 4 and 7 becomes 2.
    index = ((index % count) + count) % count;
    // A copy: the settings applied on the way must not pull the viewpoint away under us.
    const R3EViewpoint target = (*scene->viewpoints)[size_t(index)];
    const ViewParamsStruct_TYP start = CurrentCamera(viewer);
    const D3DXQUATERNION qa = Orientation(start);
    const D3DXQUATERNION qb = Orientation(target.camera);

    IViewerClock& clock = ViewerClock();
    const DWORD startTick = clock.GetTickCount();
    bool halfway = false;
    // Unsigned subtraction keeps elapsed right when the tick count wraps.
    for (DWORD elapsed = 0; elapsed < kDuration; elapsed = clock.GetTickCount() - startTick) {
        const float e = float(elapsed) / float(kDuration);
        // The flag limits this to one call; if a slow frame jumps past the end, only the final
        // call applies the settings.
        if (!halfway && e >= 0.5f) {
            halfway = true;
            if (applySettings)
                applySettings(target);
        }
        Apply(viewer, Interpolate(start, qa, target.camera, qb, Ease(e)), false);
        scene->viewUpdateNeeded = 1;
        viewer.RenderNow();
    }
    // The loop ends before e reaches 1, so the exact target camera is set here.
    Apply(viewer, target.camera, false);
    scene->currentViewpoint = index;
    scene->viewUpdateNeeded = 1;
    if (applySettings)
        applySettings(target);
    viewer.RenderNow();
}
