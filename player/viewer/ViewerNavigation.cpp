// How the viewer moves its camera: motion modes and drags, the mouse-event sink, the flick that
// leaves the model spinning, walking with the mouse and the keys, the wheel, fitting, the start
// position and the viewpoints, and picking.
#include "engine/core/View_.h"
#include "engine/render/PickObject.h"
#include "player/viewer/PickResult.h"
#include "player/viewer/T3DVMouseEventSink.h"
#include "player/viewer/ViewerClock.h"
#include "player/viewer/ViewerScene.h"
#include "player/viewer/tolm3DViewerImpl.h"
#include "win32/user/Input.h"
#include "win32/user/Timers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr DWORD kFlickMilliseconds = 500;
constexpr float kFlickFactor = 500.0f / 3.0f;
constexpr int kWheelNotch = 120;
// Pixels by which the up and down keys displace the walk anchor, so that a pointer at rest already
// gives a walking speed.
constexpr LONG kKeyWalkAnchorOffset = 200;

// The high bit tells that the key is down now; the other bits are masked off.
bool KeyDown(int key) { return (::GetAsyncKeyState(key) & 0x8000) != 0; }

}  // namespace

// ---- Modes and settings ----

void tolm3DViewerImpl::SetMotionMode(int mode, int options)
{
    m_motionMode = mode;
    // Zero keeps the options set before, so the button handlers can change the mode without losing
    // them.
    if (options != 0)
        m_motionOptions = options;
    const DWORD now = ViewerClock().GetTickCount();
    switch (mode) {
    case MOTION_ROTATE:
        // Ending a drag leaves m_dragMovement and m_dragStartTick alone, because Flick reads them
        // after the mode has gone back to MOTION_ROTATE. The capture is released only if this
        // window holds it.
        m_dragState = DRAG_NONE;
        if (m_hWnd && ::GetCapture() == m_hWnd)
            ::ReleaseCapture();
        break;
    case MOTION_ROTATING:
        m_dragState = DRAG_ROTATE;
        m_dragStartTick = now;
        break;
    case MOTION_WALK:
        m_dragState = DRAG_WALK;
        m_walkStartTick = now;
        break;
    case MOTION_PAN:
        m_dragState = DRAG_PAN;
        m_dragStartTick = now;
        break;
    default:
        break;
    }
    if (mode == MOTION_ROTATING || mode == MOTION_WALK || mode == MOTION_PAN) {
        // Each drag sums its movement from zero, for the drag threshold and for Flick. The capture
        // keeps mouse messages coming when the pointer leaves the window.
        m_dragMovement[0] = m_dragMovement[1] = 0;
        if (m_hWnd) {
            SetFocus();
            SetCapture();
        }
    }
    if (m_currentScene)
        m_currentScene->savedSpin[0] = m_currentScene->savedSpin[1] = 0.0f;
}

void tolm3DViewerImpl::GetMotionMode(int* mode, int* options)
{
    if (mode)
        *mode = m_motionMode;
    if (options)
        *options = m_motionOptions;
}

void tolm3DViewerImpl::SetMoveSpeeds(float first, float second)
{
    if (!m_currentScene)
        return;
    m_currentScene->moveSpeeds[0] = first;
    m_currentScene->moveSpeeds[1] = second;
    // The steps are the speeds divided by 1000 and must change together with them; WalkUnit reads
    // the second step.
    m_currentScene->moveSteps[0] = first / 1000.0f;
    m_currentScene->moveSteps[1] = second / 1000.0f;
}

void tolm3DViewerImpl::GetMoveSpeeds(float* first, float* second)
{
    if (!m_currentScene)
        return;
    if (first)
        *first = m_currentScene->moveSpeeds[0];
    if (second)
        *second = m_currentScene->moveSpeeds[1];
}

void tolm3DViewerImpl::SetSpin(float x, float y, BYTE pause)
{
    ViewerScene* scene = m_currentScene;
    if (!scene)
        return;
    // An animation is begun for a spin that is not zero and ended before that spin is replaced.
    // This keeps BeginAnimation and EndAnimation paired when one spin follows another or the same
    // one is set twice.
    if (scene->spin[0] != 0.0f || scene->spin[1] != 0.0f)
        EndAnimation();
    scene->spin[0] = x;
    scene->spin[1] = y;
    scene->spinPause = pause;
    if (x != 0.0f || y != 0.0f)
        BeginAnimation();
}

void tolm3DViewerImpl::GetSpin(float* x, float* y, BYTE* pause)
{
    if (!m_currentScene)
        return;
    if (x)
        *x = m_currentScene->spin[0];
    if (y)
        *y = m_currentScene->spin[1];
    if (pause)
        *pause = m_currentScene->spinPause;
}

void tolm3DViewerImpl::SetExcludedObjects(const std::vector<Object_*>& objects) { m_excludedObjects = objects; }

bool tolm3DViewerImpl::IsExcluded(Object_* object) const
{
    // Objects are compared by address only.
    return std::find(m_excludedObjects.begin(), m_excludedObjects.end(), object) != m_excludedObjects.end();
}

float tolm3DViewerImpl::WalkUnit()
{
    if (!m_currentScene)
        return 0.0f;
    // Scales walking with the size of the visible model: a diagonal of 20 and a second speed of
    // 100 (step 0.1) give 20 * 0.01 = 0.2.
    return BoundingBox::GetDiagonal(VisibleBox(false)) * (m_currentScene->moveSteps[1] / 10.0f);
}

// ---- Picking ----

bool tolm3DViewerImpl::Pick(POINT point, PickResult* result)
{
    // Without a prepared frame or visible objects the result is left as it came in, so callers
    // pass a fresh one. The return value is true on a miss too; result->hit tells whether
    // something was found.
    if (PrepareFrame(&m_renderParams) && result) {
        const std::vector<Object_*>& visible = GetVisibleObjects();
        if (!visible.empty()) {
            // PickObject writes its material through the pointer it is given, so a reference still
            // held has to be given back first.
            result->Clear();
            int32_t index = -1;
            PickObject(&m_renderParams, static_cast<uint32_t>(visible.size()), const_cast<Object_**>(visible.data()),
                       &point, FALSE, &result->hit, &index, &result->partIndex, &result->faceIndex,
                       result->faceCoordinates, result->textureCoordinates, &result->material, &result->partId,
                       &result->point);
            result->objectIndex = index;
            // A hit counts only with an index into the visible list; index starts at -1, so one
            // that was not filled in turns the hit into a miss. This keeps object set whenever hit
            // is.
            if (result->hit && index >= 0 && size_t(index) < visible.size())
                result->object = visible[size_t(index)];
            else
                result->hit = 0;
        }
    }
    EndFrame(false);
    return true;
}

void tolm3DViewerImpl::PickForSink(POINT cursor, PickResult* pick) { Pick(cursor, pick); }

// ---- Fitting, start position and viewpoints ----

void tolm3DViewerImpl::FitAll()
{
    ViewerScene* scene = m_currentScene;
    if (!scene)
        return;
    // The fit measures the view's window further down, so a view that is missing or out of date is
    // set up first.
    if (!scene->viewCreated || scene->viewUpdateNeeded) {
        const uint32_t shortBefore = m_failedFrames;
        // Without its back buffer, which memory ran short for, the view's window is not known: the
        // fit is made by the frame that makes the buffer, not against the window as it was.
        if (!PrepareFrame(&m_renderParams) && m_failedFrames != shortBefore) {
            scene->fitPending = 1;
            return;
        }
    }
    if (!scene->view) {
        scene->fitPending = 1;
        return;
    }
    // An empty scene has no box to fit, so the camera gets a fixed place looking at the origin.
    if (scene->objects.empty()) {
        const D3DXVECTOR3 eye(0.0f, -5.0f, 1.5f);
        const D3DXVECTOR3 target(0.0f, 0.0f, 0.0f);
        SetCamera(&eye, &target, nullptr, true);
        return;
    }
    ViewerCamera& camera = scene->camera;
    D3DXVECTOR3 direction = camera.target - camera.eye;
    const float distance = D3DXVec3Length(&direction);
    float left = 0.0f;
    float right = 0.0f;
    float top = 0.0f;
    float bottom = 0.0f;
    ViewGetWindow(scene->view, &left, &right, &top, &bottom);
    const float side = std::min(std::fabs(right - left), std::fabs(top - bottom));
    // An eye on its target has no direction and an empty window no scale; the camera then stays
    // where it is.
    if (distance <= 0.0f || side <= 0.0f)
        return;
    direction /= distance;
    const float diagonal = BoundingBox::GetDiagonal(VisibleBox(true));
    // The window's shorter side is taken as the extent seen at the target's distance. With a
    // diagonal of 10, a distance of 5 and a side of 2 the eye goes 10 * 2.5 * 1.02 = 25.5 from the
    // centre, which leaves a margin of two percent.
    const float away = diagonal * (distance / side) * 1.02f;
    // The shift puts the eye at centre - direction * away. The target moves along with it, so
    // direction and distance stay as they were and the target need not land on the centre.
    camera.Move((scene->centre - camera.eye) - direction * away);
    scene->viewUpdateNeeded = 1;
    RenderNow();
}

void tolm3DViewerImpl::GoToStartPosition()
{
    ViewerScene* scene = m_currentScene;
    if (!scene)
        return;
    const R3EStartView* start = scene->startView.get();
    // A scene without a stored start view is fitted instead.
    if (!start || !start->present) {
        FitAll();
        return;
    }
    const D3DXVECTOR3 eye(start->eye[0], start->eye[1], start->eye[2]);
    const D3DXVECTOR3 target(start->lookAt[0], start->lookAt[1], start->lookAt[2]);
    const D3DXVECTOR3 up(start->up[0], start->up[1], start->up[2]);
    SetCamera(&eye, &target, &up, false);
    const D3DXVECTOR3 offset = target - eye;
    SetViewSize(2.0f * D3DXVec3Length(&offset) * std::atan(start->viewAngle / 2.0f));
    scene->viewUpdateNeeded = 1;
    RenderNow();
}

void tolm3DViewerImpl::GoToViewpoint(int index)
{
    ViewerScene* scene = m_currentScene;
    if (!scene || !scene->viewpoints || scene->viewpoints->empty())
        return;
    const int count = static_cast<int>(scene->viewpoints->size());
    // Wraps at both ends: with 5 viewpoints, 5 becomes 0 and -1 becomes 4. NextViewpoint relies on
    // this to go from the last to the first.
    index = ((index % count) + count) % count;
    const ViewParamsStruct_TYP& camera = (*scene->viewpoints)[size_t(index)].camera;
    const D3DXVECTOR3 eye(camera.eye);
    const D3DXVECTOR3 target(camera.lookAt);
    const D3DXVECTOR3 up(camera.up);
    SetCamera(&eye, &target, &up, false);
    SetViewSize(camera.windowRight - camera.windowLeft);
    // The wrapped index is stored, since NextViewpoint and Slideshow::Set count on from it.
    scene->currentViewpoint = index;
    scene->viewUpdateNeeded = 1;
    RenderNow();
}

void tolm3DViewerImpl::NextViewpoint()
{
    if (m_currentScene)
        GoToViewpoint(m_currentScene->currentViewpoint + 1);
}

// ---- Mouse ----

void tolm3DViewerImpl::OnMouseHover(UINT, CPoint) {}

void tolm3DViewerImpl::OnLButtonDown(UINT, CPoint)
{
    // The button is noted before any early return, so that m_buttonsHeld matches the buttons even
    // while walking.
    m_buttonsHeld |= VIEWER_LEFT_BUTTON;
    // A walk in progress measures the pointer against m_dragAnchor; a further press must not move
    // that anchor.
    if (m_walking)
        return;
    ::GetCursorPos(&m_cursor);
    m_dragAnchor = m_cursor;
    m_dragged = 0;
    ViewerScene* scene = m_currentScene;
    if (scene && scene->mouseSink) {
        // The pick lives for this call only and gives its material reference back at the end of
        // the block, so a sink must not keep the pointer.
        PickResult pick;
        PickForSink(m_cursor, &pick);
        if (scene->mouseSink->OnLButtonDown(m_cursor, &pick))
            return;
    }
    // Pan mode needs nothing here: SetMotionMode has already set DRAG_PAN, and OnMouseMove pans
    // while a button is held.
    if (m_motionMode == MOTION_ROTATE) {
        SetMotionMode(MOTION_ROTATING, 0);
    } else if (m_motionMode == MOTION_WALK) {
        m_walking = 1;
        if (m_hWnd)
            SetTimer(VIEWER_WALK_TIMER, VIEWER_WALK_INTERVAL, nullptr);
    }
}

void tolm3DViewerImpl::OnMButtonDown(UINT, CPoint)
{
    m_buttonsHeld |= VIEWER_MIDDLE_BUTTON;
    if (m_walking)
        return;
    ::GetCursorPos(&m_cursor);
    m_dragAnchor = m_cursor;
    ViewerScene* scene = m_currentScene;
    if (scene && scene->mouseSink) {
        PickResult pick;
        PickForSink(m_cursor, &pick);
        if (scene->mouseSink->OnMButtonDown(m_cursor, &pick))
            return;
    }
    // The middle button starts a rotation but no walk; walking belongs to the left button and the
    // keys.
    if (m_motionMode == MOTION_ROTATE)
        SetMotionMode(MOTION_ROTATING, 0);
}

void tolm3DViewerImpl::OnRButtonDown(UINT, CPoint)
{
    m_buttonsHeld |= VIEWER_RIGHT_BUTTON;
    if (m_walking)
        return;
    ::GetCursorPos(&m_cursor);
    m_dragAnchor = m_cursor;
    ViewerScene* scene = m_currentScene;
    if (scene && scene->mouseSink) {
        PickResult pick;
        PickForSink(m_cursor, &pick);
        // The right button starts no navigation, so the sink's answer makes no difference.
        scene->mouseSink->OnRButtonDown(m_cursor, &pick);
    }
}

void tolm3DViewerImpl::OnMouseMove(UINT, CPoint)
{
    // During a walk the pointer is read by WalkStep and OnKeyDown, as a distance from an anchor
    // that stays put.
    if (m_walking)
        return;
    ::GetCursorPos(&m_cursor);
    ViewerScene* scene = m_currentScene;
    if (!scene)
        return;
    PickResult pick;
    if (scene->mouseSink) {
        PickForSink(m_cursor, &pick);
        if (scene->mouseSink->OnMouseMove(m_cursor, &pick))
            return;
    }
    const int dx = m_cursor.x - m_dragAnchor.x;
    const int dy = m_cursor.y - m_dragAnchor.y;
    if (!(m_buttonsHeld & (VIEWER_LEFT_BUTTON | VIEWER_MIDDLE_BUTTON)))
        return;
    if (m_dragState == DRAG_ROTATE || m_dragState == DRAG_PAN) {
        if (scene->spinPause && (scene->spin[0] != 0.0f || scene->spin[1] != 0.0f)) {
            scene->savedSpin[0] = scene->spin[0];
            scene->savedSpin[1] = scene->spin[1];
            SetSpin(0.0f, 0.0f, scene->spinPause);
        }
        scene->viewUpdateNeeded = 1;
        // The test uses the movement summed before this event, so the move that crosses the
        // threshold does not yet turn or pan; the next one does. The sums are signed, so dragging
        // back towards the start can clear m_dragged again.
        m_dragged = std::abs(m_dragMovement[0]) > m_dragThreshold[0] || std::abs(m_dragMovement[1]) > m_dragThreshold[1];
        // A sink that let the move pass is asked again once it counts as a drag, so it must cope
        // with two calls for one move.
        if (m_dragged && !(scene->mouseSink && scene->mouseSink->OnMouseMove(m_cursor, &pick))) {
            if (m_dragState == DRAG_PAN) {
                RECT client = {};
                ::GetClientRect(m_hWnd, &client);
                View_* view = nullptr;
                if (client.right > 0 && client.bottom > 0 && GetView(&view)) {
                    // Normalised device coordinates span 2 across the client area, so 40 pixels of
                    // an 800 pixel width are 0.1.
                    scene->camera.Pan(view, 2.0f * float(dx) / float(client.right),
                                      2.0f * float(dy) / float(client.bottom));
                    ReleaseView(&view);
                }
            } else {
                // Turning about the eye is for the left button with the option set; a drag with
                // the middle button alone turns about the scene's centre.
                const bool aboutEye =
                    (m_buttonsHeld & VIEWER_LEFT_BUTTON) && (m_motionOptions & MOTION_OPTION_TURN_ABOUT_EYE);
                const D3DXVECTOR3 centre = aboutEye ? scene->camera.eye : scene->centre;
                scene->camera.Orbit(centre, float(dx), float(dy));
            }
        }
        m_dragMovement[0] += dx;
        m_dragMovement[1] += dy;
        // The next event measures from here, so each move is applied once. Moves below the
        // threshold count in the sums but never reach the camera.
        m_dragAnchor = m_cursor;
    }
    RenderNow();
}

void tolm3DViewerImpl::Flick()
{
    ViewerScene* scene = m_currentScene;
    if (!scene || !m_dragged)
        return;
    // The unsigned difference stays right when the tick count wraps.
    const DWORD elapsed = ViewerClock().GetTickCount() - m_dragStartTick;
    // A drag of half a second or longer is a deliberate turn and leaves no spin.
    if (elapsed >= kFlickMilliseconds)
        return;
    // A drag within one tick still has a speed.
    const float t = float(std::max<DWORD>(elapsed, 1));
    // The spin is the mean speed in pixels per millisecond times 500/3: 30 pixels in 100 ms give
    // 0.3 * 166.7 = 50.
    SetSpin(float(m_dragMovement[0]) / t * kFlickFactor, float(m_dragMovement[1]) / t * kFlickFactor,
            scene->spinPause);
}

void tolm3DViewerImpl::OnLButtonUp(UINT, CPoint)
{
    m_buttonsHeld &= ~VIEWER_LEFT_BUTTON;
    // The sink gets the last recorded position; the cursor is not read again on release.
    const POINT cursor = m_cursor;
    if (m_motionMode == MOTION_ROTATING)
        SetMotionMode(MOTION_ROTATE, 0);
    ViewerScene* scene = m_currentScene;
    bool consumed = false;
    if (scene && scene->mouseSink) {
        PickResult pick;
        PickForSink(cursor, &pick);
        const bool wasDragged = m_dragged != 0;
        // The sink can change m_dragged through the pointer, and Flick reads it afterwards:
        // setting it to 0 prevents the spin even if the release is not consumed.
        consumed = scene->mouseSink->OnLButtonUp(cursor, &pick, &m_dragged);
        if (consumed && !wasDragged && scene->spinPause &&
            (scene->savedSpin[0] != 0.0f || scene->savedSpin[1] != 0.0f)) {
            SetSpin(scene->savedSpin[0], scene->savedSpin[1], scene->spinPause);
            return;
        }
    }
    if (!consumed)
        Flick();
    // Walking ends with the left button, also when the mode was left while it was held.
    if (m_motionMode == MOTION_WALK || m_walking) {
        m_walking = 0;
        if (m_hWnd)
            KillTimer(VIEWER_WALK_TIMER);
    }
}

void tolm3DViewerImpl::OnMButtonUp(UINT, CPoint)
{
    m_buttonsHeld &= ~VIEWER_MIDDLE_BUTTON;
    // This runs whatever the mode was, so releasing the middle button also leaves walk and pan
    // mode.
    SetMotionMode(MOTION_ROTATE, 0);
    if (m_walking)
        return;
    ::GetCursorPos(&m_cursor);
    m_dragAnchor = m_cursor;
    ViewerScene* scene = m_currentScene;
    if (scene && scene->mouseSink) {
        PickResult pick;
        PickForSink(m_cursor, &pick);
        if (scene->mouseSink->OnMButtonUp(m_cursor, &pick))
            return;
    }
    Flick();
}

void tolm3DViewerImpl::OnRButtonUp(UINT, CPoint)
{
    m_buttonsHeld &= ~VIEWER_RIGHT_BUTTON;
    // Releasing the right button leads back to rotate mode from any other mode, even when the sink
    // handles the event. No spin is started here.
    SetMotionMode(MOTION_ROTATE, 0);
    if (m_walking)
        return;
    ::GetCursorPos(&m_cursor);
    m_dragAnchor = m_cursor;
    ViewerScene* scene = m_currentScene;
    if (scene && scene->mouseSink) {
        PickResult pick;
        PickForSink(m_cursor, &pick);
        scene->mouseSink->OnRButtonUp(m_cursor, &pick, &m_dragged);
    }
}

BOOL tolm3DViewerImpl::OnMouseWheel(UINT, short delta, CPoint)
{
    ViewerScene* scene = m_currentScene;
    if (!scene)
        return 1;
    POINT cursor = {};
    ::GetCursorPos(&cursor);
    // The centre of the visible box is the fallback; a point hit under the cursor replaces it
    // unless its object is excluded.
    const BoundingBox box = VisibleBox(true);
    bool haveTarget = BoundingBox::IsValid(box);
    D3DXVECTOR3 target(0.0f, 0.0f, 0.0f);
    if (haveTarget)
        BoundingBox::Centre(box, &target);
    PickResult pick;
    Pick(cursor, &pick);
    if (pick.hit && pick.object && !IsExcluded(pick.object)) {
        target = pick.point;
        haveTarget = true;
    }
    // Nothing to move towards: no objects and nothing under the cursor.
    if (!haveTarget)
        return 1;
    const D3DXVECTOR3 towards = target - scene->camera.eye;
    // The integer division counts whole notches only: 240 gives 0.2, 60 gives 0 and -120 gives
    // -0.1.
    const float share = float(delta / kWheelNotch) / 10.0f;
    // Each notch covers a tenth of the distance left, so 10 units become 9 and then 8.1: the
    // approach slows down near the target. Eye and target move together, which keeps the viewing
    // direction.
    scene->camera.Move(towards * share);
    scene->viewUpdateNeeded = 1;
    RenderNow();
    return 1;
}

// ---- Walking ----

void tolm3DViewerImpl::WalkStep()
{
    ViewerScene* scene = m_currentScene;
    // Both conditions are needed: walking with the keys sets m_walking in other modes too, and the
    // mode can be left while the button is still held.
    if (!scene || m_dragState != DRAG_WALK || !m_walking)
        return;
    POINT cursor = {};
    ::GetCursorPos(&cursor);
    // The distance from the anchor sets the speed and the anchor does not follow, so a pointer
    // held still away from it keeps the camera moving.
    const float dx = float(cursor.x - m_dragAnchor.x);
    const float dy = float(cursor.y - m_dragAnchor.y);
    const float e = WalkUnit();
    // The centre is the eye itself, so its offset is zero and only target and up turn. With e =
    // 0.2 and dx = 50 the argument is 12, which is 0.06 radians.
    scene->camera.Orbit(scene->camera.eye, dx * e * 1.2f, 0.0f);
    // Screen y grows downwards, so a pointer above the anchor walks forward: e = 0.2 and dy = -100
    // give 0.01 * 100 = 1 unit.
    scene->camera.Forward(e / 20.0f * -dy);
    scene->viewUpdateNeeded = 1;
}

void tolm3DViewerImpl::OnKeyDown(UINT key, UINT repeatCount, UINT)
{
    ViewerScene* scene = m_currentScene;
    if (!scene)
        return;
    const bool shift = KeyDown(VK_SHIFT) || KeyDown(VK_LSHIFT) || KeyDown(VK_RSHIFT);
    const bool up = KeyDown(VK_UP);
    const bool down = KeyDown(VK_DOWN);
    const bool left = KeyDown(VK_LEFT);
    const bool right = KeyDown(VK_RIGHT);
    const bool pageUp = (::GetKeyState(VK_PRIOR) & 0x8000) != 0;
    const bool pageDown = (::GetKeyState(VK_NEXT) & 0x8000) != 0;
    if (!shift && (up || down || left || right || pageUp || pageDown)) {
        // Only the first key message of a walk sets the anchor; repeats keep measuring from it
        // until OnKeyUp ends the walk.
        if (!m_walking) {
            if (m_hWnd)
                SetCapture();
            ::GetCursorPos(&m_dragAnchor);
            if (m_hWnd)
                ScreenToClient(&m_dragAnchor);
            m_walking = 1;
            // An anchor 200 pixels below the pointer makes dy -200, which walks forward; one above
            // it makes dy 200, which walks backward.
            if (up)
                m_dragAnchor.y += kKeyWalkAnchorOffset;
            else if (down)
                m_dragAnchor.y -= kKeyWalkAnchorOffset;
        }
        POINT cursor = {};
        ::GetCursorPos(&cursor);
        if (m_hWnd)
            ScreenToClient(&cursor);
        const float dx = float(cursor.x - m_dragAnchor.x);
        const float dy = float(cursor.y - m_dragAnchor.y);
        // Repeats merged into one message are made up for by a step that is as many times longer.
        const float e = WalkUnit() * float(repeatCount);
        const float g = e / 20.0f;
        // Equals the forward step for a pointer that has not moved since the walk began, so
        // strafing and lifting keep pace with walking: e = 0.2 gives g = 0.01 and h = 2.
        const float h = 200.0f * g;
        ViewerCamera& camera = scene->camera;
        if (up) {
            camera.Orbit(camera.eye, dx * e * 1.2f, 0.0f);
            camera.Forward(g * -dy);
        }
        if (down) {
            // The turn is mirrored for walking backward; the step needs no change of sign, since
            // dy is already positive with the anchor above the pointer.
            camera.Orbit(camera.eye, -dx * e * 1.2f, 0.0f);
            camera.Forward(g * -dy);
        }
        if (left)
            camera.StrafeLeft(h);
        if (right)
            camera.StrafeRight(h);
        if (pageUp)
            camera.Raise(h);
        if (pageDown)
            camera.Raise(-h);
        scene->viewUpdateNeeded = 1;
        RenderNow();
    }
    if (KeyDown('L')) {
        scene->standardLight = !scene->standardLight;
        // Blocks the thread for half a second, so that the repeats of a held key do not switch the
        // light straight back.
        ViewerClock().Sleep(500);
        RenderNow();
    }
    if (KeyDown('A'))
        FitAll();
    if (KeyDown(VK_ESCAPE))
        SetMotionMode(MOTION_ROTATE, 0);
    // These keys are taken from the message itself, while L, A and Escape above are polled and so
    // also act on another key's message while they are held.
    if (key == VK_END)
        NextViewpoint();
    else if (key == VK_HOME)
        GoToStartPosition();
    else if (key == VK_NUMPAD0)
        FitAll();
}

void tolm3DViewerImpl::OnKeyUp(UINT, UINT, UINT)
{
    if (!m_walking)
        return;
    // The release of any key ends the walk, even with another still held; the next key message
    // then starts anew with a fresh anchor.
    m_walking = 0;
    if (m_hWnd && ::GetCapture() == m_hWnd)
        ::ReleaseCapture();
}

// Keys pressed together with Alt arrive as system keys and are handled like the others.
void tolm3DViewerImpl::OnSysKeyDown(UINT key, UINT repeatCount, UINT flags) { OnKeyDown(key, repeatCount, flags); }

void tolm3DViewerImpl::OnSysKeyUp(UINT key, UINT repeatCount, UINT flags) { OnKeyUp(key, repeatCount, flags); }
