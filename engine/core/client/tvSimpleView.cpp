/*
 * Keeps one view record and edits it in memory, without touching the engine view it was read from.
 * Navigation moves the eye, the look-at point and the window, while the matrices come from a
 * temporary engine view made from the record. The window setters and the zoom end by copying the
 * window into the second window, so the two agree afterwards. The valid flag gates the matrices
 * and the width, height and aspect operations; navigation works on the record either way.
 */
#include "engine/core/client/tvSimpleView.h"

#include "engine/core/client/ViewParamsUtilities.h"
#include "engine/core/client/tvhViewWrapper.h"

#include <algorithm>
#include <cstring>

namespace tolmvis {

namespace {

// Offsets of the saved state in the caller's record.
constexpr size_t kStateValid = 8;
constexpr size_t kStateParams = 9;
// Three vectors, eight window edges and two planes are 19 floats, 76 bytes in all. Starting at
// byte 9, they end just before the parallel flag at 85.
constexpr size_t kStateParamsSize = 76;  // eye to far plane
constexpr size_t kStateParallel = 85;
constexpr size_t kStateAutoNearFar = 122;

// v taken through the matrix without translation or division.
D3DXVECTOR3 Rotate(const D3DXVECTOR3& v, const D3DXMATRIX& m)
{
    D3DXVECTOR3 out;
    D3DXVec3TransformNormal(&out, &v, &m);
    return out;
}

}  // namespace

tvSimpleView::tvSimpleView(const tvhViewWrapper* view) : m_valid(0)
{
    // GetParams is reached only for a wrapper that holds a view. If it fails, the defaults below
    // overwrite whatever it left in the record.
    if (view && view->IsValid() && view->GetParams(&m_params)) {
        m_valid = 1;
        return;
    }
    InitDefaultViewParams(&m_params, false, false);
}

void tvSimpleView::Pan(const D3DXVECTOR2& offset)
{
    D3DXVECTOR3 lookAt, right, trueUp;
    GetCameraFrame(&lookAt, &right, &trueUp);
    // Adding the same offset to the eye and the look-at point keeps the viewing direction and the
    // distance.
    const D3DXVECTOR3 d = offset.x * right + offset.y * trueUp;
    m_params.eye = D3DXVECTOR3(m_params.eye) + d;
    m_params.lookAt = D3DXVECTOR3(m_params.lookAt) + d;
}

void tvSimpleView::Dolly(const BoundingBox& sceneBox, float factor)
{
    // Factor 0 would put the eye on the look-at point, and factor 1 would not move it; both also
    // skip the refit of the planes.
    if (factor == 0.0f || factor == 1.0f)
        return;
    const D3DXVECTOR3 eye(m_params.eye), lookAt(m_params.lookAt);
    const D3DXVECTOR3 offset = eye - lookAt;
    const float distance = D3DXVec3Length(&offset);
    const float size = BoundingBox::GetDiagonal(sceneBox);
    // Each limit blocks only movement further past it, so a camera beyond it can still come back.
    // A scene diagonal of 50 gives limits of 0.1 and 500. The distance is tested before the move,
    // so one step may cross a limit.
    const float lower = std::min(size / 10.0f, 0.1f);
    if (distance <= lower && factor < 1.0f)
        return;
    const float upper = std::max(10.0f * size, 300.0f);
    if (distance >= upper && factor > 1.0f)
        return;
    m_params.eye = lookAt + factor * offset;
    // Shifts the far plane by as much as the eye moved: far 20, distance 10 and factor 0.5 give 20
    // - 10 + 5 = 15. For a valid box the fit below replaces this value, and it needs the new eye
    // set first.
    m_params.farPlane = m_params.farPlane - distance + factor * distance;
    FitNearFarToBox(sceneBox, &m_params);
    ZoomWindow(factor);
}

void tvSimpleView::ZoomWindow(float factor)
{
    if (factor == 0.0f || factor == 1.0f)
        return;
    // Edges are scaled as signed offsets from the centre, so a flipped window stays flipped. Edges
    // 1 and 5 with factor 0.5 become 2 and 4.
    const float cx = (m_params.windowLeft + m_params.windowRight) / 2;
    const float cy = (m_params.windowTop + m_params.windowBottom) / 2;
    m_params.windowLeft = cx + (m_params.windowLeft - cx) * factor;
    m_params.windowRight = cx + (m_params.windowRight - cx) * factor;
    m_params.windowTop = cy + (m_params.windowTop - cy) * factor;
    m_params.windowBottom = cy + (m_params.windowBottom - cy) * factor;
    CopyWindowToSecond();
}

void tvSimpleView::SetCamera(const D3DXVECTOR3& eye, const D3DXVECTOR3& lookAt, const D3DXVECTOR3& up)
{
    m_params.eye = eye;
    m_params.lookAt = lookAt;
    m_params.up = up;
    m_valid = 1;
}

void tvSimpleView::Orbit(float angleZ, float angleTilt, bool aroundEye)
{
    const D3DXVECTOR3 eye(m_params.eye), lookAt(m_params.lookAt), up(m_params.up);
    D3DXVECTOR3 v, axis;
    // Both branches arrive at the same axis, since reversing v and swapping the cross product's
    // operands cancel out. Only the signs of the angles differ.
    if (aroundEye) {
        v = lookAt - eye;
        D3DXVec3Cross(&axis, &v, &up);
        angleZ = -angleZ;
        angleTilt = -angleTilt;
    } else {
        v = eye - lookAt;
        D3DXVec3Cross(&axis, &up, &v);
    }
    D3DXMATRIX turn, tilt, m;
    D3DXMatrixRotationZ(&turn, angleZ);
    D3DXMatrixRotationAxis(&tilt, &axis, angleTilt);
    // With row vectors the tilt acts first. Its axis belongs to the camera before the turn and
    // would no longer fit once the turn had been applied.
    D3DXMatrixMultiply(&m, &tilt, &turn);
    if (aroundEye)
        m_params.lookAt = eye + Rotate(v, m);
    else
        m_params.eye = lookAt + Rotate(v, m);
    // Turning up with the same matrix keeps its angle to the viewing direction, so tilting past
    // the vertical does not make the two parallel.
    m_params.up = Rotate(up, m);
}

// Sorts the edges of each axis, as the window may be stored flipped. The rectangle is written even
// when the answer is false.
bool tvSimpleView::GetWindowRect(D3DXVECTOR2* minimum, D3DXVECTOR2* maximum) const
{
    *minimum = D3DXVECTOR2(std::min(m_params.windowLeft, m_params.windowRight),
                           std::min(m_params.windowTop, m_params.windowBottom));
    *maximum = D3DXVECTOR2(std::max(m_params.windowLeft, m_params.windowRight),
                           std::max(m_params.windowTop, m_params.windowBottom));
    return m_valid != 0;
}

// Fills the outputs even for a camera that is not valid; Pan relies on this and ignores the
// answer. The normal n points from the look-at point back to the eye: with n along z and up along
// y, right is x.
bool tvSimpleView::GetCameraFrame(D3DXVECTOR3* lookAt, D3DXVECTOR3* right, D3DXVECTOR3* trueUp) const
{
    const D3DXVECTOR3 eye(m_params.eye), at(m_params.lookAt), up(m_params.up);
    D3DXVECTOR3 n = eye - at, u;
    D3DXVec3Normalize(&n, &n);
    D3DXVec3Normalize(&u, &up);
    D3DXVec3Cross(right, &u, &n);
    D3DXVec3Cross(trueUp, &n, right);
    *lookAt = at;
    return m_valid != 0;
}

bool tvSimpleView::ViewMatrix(D3DXMATRIX* matrix, bool inverse) const
{
    if (!m_valid)
        return false;
    View_* view = nullptr;
    if (FAILED(CreateViewFromParams(&m_params, &view)) || !view)
        return false;
    const HRESULT result =
        inverse ? ViewGetInverseViewProjection(view, matrix) : ViewGetViewProjection(view, matrix);
    // Releasing before the result is returned frees the temporary view on a failed matrix call
    // too.
    ReleaseView(&view);
    return SUCCEEDED(result);
}

bool tvSimpleView::GetViewProjection(D3DXMATRIX* matrix) const
{
    return ViewMatrix(matrix, false);
}

bool tvSimpleView::GetInverseViewProjection(D3DXMATRIX* matrix) const
{
    return ViewMatrix(matrix, true);
}

void tvSimpleView::ProjectToWindow(D3DXVECTOR2* out, const D3DXVECTOR3& point, const D3DXMATRIX& matrix) const
{
    D3DXVECTOR3 q;
    D3DXVec3TransformCoord(&q, &point, &matrix);
    // Maps -1..1 to 0..1 and then blends the edges: q.x = 0.5 gives s = 0.75, which is 3 in a
    // window from 0 to 4. For y, -1 is the bottom edge.
    const float s = (q.x + 1.0f) / 2.0f, t = (q.y + 1.0f) / 2.0f;
    out->x = (1.0f - s) * m_params.windowLeft + s * m_params.windowRight;
    out->y = (1.0f - t) * m_params.windowBottom + t * m_params.windowTop;
}

bool tvSimpleView::SetWindowRect(const D3DXVECTOR2& minimum, const D3DXVECTOR2& maximum)
{
    // Unlike the size setters below, this stores the window even when the camera is not valid and
    // only reports that in its answer.
    m_params.windowLeft = minimum.x;
    m_params.windowRight = maximum.x;
    m_params.windowTop = maximum.y;
    m_params.windowBottom = minimum.y;
    CopyWindowToSecond();
    return m_valid != 0;
}

void tvSimpleView::SaveState(CameraStateRecord* state) const
{
    state->bytes[kStateValid] = m_valid;
    // The block starts at an odd offset, so it is copied as bytes; access through a float pointer
    // would be misaligned.
    std::memcpy(state->bytes + kStateParams, &m_params, kStateParamsSize);
    state->bytes[kStateParallel] = m_params.parallel;
    state->bytes[kStateAutoNearFar] = m_params.autoNearFar;
}

// Must read the same offsets that SaveState writes. Anything in the view record outside the copied
// block and the two flags keeps its current value.
void tvSimpleView::RestoreState(const CameraStateRecord& state)
{
    m_valid = state.bytes[kStateValid];
    std::memcpy(&m_params, state.bytes + kStateParams, kStateParamsSize);
    m_params.parallel = state.bytes[kStateParallel];
    m_params.autoNearFar = state.bytes[kStateAutoNearFar];
}

bool tvSimpleView::SetWindowHeight(float height)
{
    if (!m_valid)
        return false;
    const float cy = (m_params.windowTop + m_params.windowBottom) / 2;
    // A positive height puts the top above the bottom, even if the window was flipped before.
    m_params.windowTop = cy + height / 2;
    m_params.windowBottom = cy - height / 2;
    CopyWindowToSecond();
    return true;
}

bool tvSimpleView::SetWindowWidth(float width)
{
    if (!m_valid)
        return false;
    const float cx = (m_params.windowLeft + m_params.windowRight) / 2;
    m_params.windowLeft = cx - width / 2;
    m_params.windowRight = cx + width / 2;
    CopyWindowToSecond();
    return true;
}

bool tvSimpleView::SetWindowSize(float width, float height)
{
    // Both setters fail only on the valid flag, so the width is never changed without the height.
    return SetWindowWidth(width) && SetWindowHeight(height);
}

bool tvSimpleView::FitWindowAspect(float aspect, bool grow)
{
    if (!m_valid)
        return false;
    const float w = m_params.windowRight - m_params.windowLeft;
    const float h = m_params.windowTop - m_params.windowBottom;
    // For a 4 x 2 window and aspect 1, growing sets the height to 4 and shrinking sets the width
    // to 2. For 1 x 2, growing sets the width to 2 and shrinking the height to 1.
    if (grow == (w > h * aspect))
        return SetWindowHeight(w / aspect);
    return SetWindowWidth(h * aspect);
}

void tvSimpleView::CopyWindowToSecond()
{
    m_params.secondLeft = m_params.windowLeft;
    m_params.secondRight = m_params.windowRight;
    m_params.secondTop = m_params.windowTop;
    m_params.secondBottom = m_params.windowBottom;
}

}  // namespace tolmvis
