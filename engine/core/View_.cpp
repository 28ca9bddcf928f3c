/*
 * Turns camera parameters into Direct3D matrices and offers them through C functions that first
 * check for a started engine. Two caches hang off the same parameters: UpdateMatrices fills the
 * whole-window set behind GetFrustumPlanes and the view-projection getters, while
 * SetupPartProjection fills one projection for the back-buffer part asked for last, which Apply
 * sends to the device. Both share m_view, so either valid flag vouches for it. SetParams and
 * SetNearFar clear both flags and the next request rebuilds; code that writes m_params directly
 * has to clear them too.
 */
#include "engine/core/View_.h"

#include "engine/core/AlignedMatrix.h"
#include "engine/core/AllGlobals_.h"
#include "engine/core/BackBufferPart_.h"
#include "engine/core/BackBuffer_.h"
#include "engine/core/Device_.h"

#include <cmath>
#include <new>

// The matrices are only allocated here, not filled, and an allocation may have failed: the creator
// checks IsAllocated before using the view. The initial count of 1 is the creator's own reference.
View_::View_(const ViewParamsStruct_TYP& params)
    : m_view(AllocAlignedMatrix()),
      m_projection(AllocAlignedMatrix()),
      m_partProjection(AllocAlignedMatrix()),
      m_viewProjection(AllocAlignedMatrix()),
      m_inverseViewProjection(AllocAlignedMatrix()),
      m_params(params),
      m_matricesValid(0),
      m_partProjectionValid(0),
      m_lastPart(nullptr),
      m_refCount(1)
{
}

View_::~View_()
{
    FreeAligned(m_view);
    FreeAligned(m_projection);
    FreeAligned(m_partProjection);
    FreeAligned(m_viewProjection);
    FreeAligned(m_inverseViewProjection);
}

bool View_::IsAllocated() const
{
    return m_view && m_projection && m_partProjection && m_viewProjection && m_inverseViewProjection;
}

void View_::GetCamera(D3DVECTOR* eye, D3DVECTOR* lookAt, D3DVECTOR* up) const
{
    if (eye)
        *eye = m_params.eye;
    if (lookAt)
        *lookAt = m_params.lookAt;
    if (up)
        *up = m_params.up;
}

void View_::SetParams(const ViewParamsStruct_TYP& params)
{
    m_params = params;
    // Both flags have to go together. If one stayed set, the next build would take m_view as
    // current and keep the old camera.
    m_matricesValid = 0;
    m_partProjectionValid = 0;
}

void View_::SetNearFar(float nearPlane, float farPlane)
{
    m_params.nearPlane = nearPlane;
    m_params.farPlane = farPlane;
    m_matricesValid = 0;
    m_partProjectionValid = 0;
}

void View_::GetNearFar(float* nearPlane, float* farPlane) const
{
    if (nearPlane)
        *nearPlane = m_params.nearPlane;
    if (farPlane)
        *farPlane = m_params.farPlane;
}

void View_::BuildViewMatrix()
{
    const D3DXVECTOR3 eye(m_params.eye);
    const D3DXVECTOR3 at(m_params.lookAt);
    const D3DXVECTOR3 up(m_params.up);
    D3DXMatrixLookAtRH(m_view, &eye, &at, &up);
}

// The window is given at the look-at point, but the perspective matrix wants it at the near plane,
// so by similar triangles it shrinks by near / distance. With the eye 10 away and the near plane
// at 1, a window from -4 to 4 becomes -0.4 to 0.4. A parallel view has the same extent at every
// depth and is passed through, whatever the distance.
HRESULT View_::ProjectedWindow(float* left, float* right, float* top, float* bottom) const
{
    *left = m_params.windowLeft;
    *right = m_params.windowRight;
    *top = m_params.windowTop;
    *bottom = m_params.windowBottom;
    if (m_params.parallel)
        return S_OK;
    const float dx = m_params.lookAt.x - m_params.eye.x;
    const float dy = m_params.lookAt.y - m_params.eye.y;
    const float dz = m_params.lookAt.z - m_params.eye.z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    // With the eye on the look-at point there is no distance to scale by. The outputs then hold
    // the unscaled window, so callers must not use them after a failure.
    if (d == 0.0f)
        return E_FAIL;
    const float s = m_params.nearPlane / d;
    *left *= s;
    *right *= s;
    *top *= s;
    *bottom *= s;
    return S_OK;
}

// Right-handed, to match the look-at matrix. The bottom edge comes before the top, and a caller
// that swaps them flips the picture vertically.
void View_::BuildProjection(D3DXMATRIX* out, float l, float r, float b, float t) const
{
    if (m_params.parallel)
        D3DXMatrixOrthoOffCenterRH(out, l, r, b, t, m_params.nearPlane, m_params.farPlane);
    else
        D3DXMatrixPerspectiveOffCenterRH(out, l, r, b, t, m_params.nearPlane, m_params.farPlane);
}

HRESULT View_::UpdateMatrices()
{
    if (m_matricesValid)
        return S_OK;
    // A valid part projection means SetupPartProjection has already built m_view from these same
    // parameters.
    if (!m_partProjectionValid)
        BuildViewMatrix();
    float left, right, top, bottom;
    if (FAILED(ProjectedWindow(&left, &right, &top, &bottom)))
        return E_FAIL;
    // The window's top goes in as the bottom parameter: the whole-window matrices serve culling and
    // bounds, which do not depend on the vertical orientation.
    BuildProjection(m_projection, left, right, top, bottom);
    D3DXMatrixMultiply(m_viewProjection, m_view, m_projection);
    D3DXMatrixInverse(m_inverseViewProjection, nullptr, m_viewProjection);
    m_matricesValid = 1;
    return S_OK;
}

HRESULT View_::SetupPartProjection(const BackBufferPart_* part)
{
    if (!part)
        return E_INVALIDARG;
    // One part is remembered, by address. Alternating between parts rebuilds the projection each
    // time, though not the view matrix.
    if (m_partProjectionValid && part == m_lastPart)
        return S_OK;
    if (!m_matricesValid && !m_partProjectionValid)
        BuildViewMatrix();
    float left, right, top, bottom;
    if (FAILED(ProjectedWindow(&left, &right, &top, &bottom)))
        return E_FAIL;

    // Both rectangles must be in the same coordinates, since only their differences count. The
    // part needs an owner; it is not checked for null.
    const RECT& b = part->m_owner->m_clientRect;
    const RECT& p = part->m_screenRect;
    const float clientWidth = static_cast<float>(b.right - b.left);
    const float clientHeight = static_cast<float>(b.bottom - b.top);
    if (clientWidth == 0.0f || clientHeight == 0.0f)
        return E_FAIL;
    // Maps the part's pixel edges linearly onto the window. With a client area 800 wide and a
    // window from -0.4 to 0.4, a part covering pixels 400 to 800 gets L = 0 and R = 0.4, so the
    // parts' images join without a seam.
    const float L = left + static_cast<float>(p.left - b.left) * (right - left) / clientWidth;
    const float R = left + static_cast<float>(p.right - b.left) * (right - left) / clientWidth;
    // Pixel rows count downwards, so the interpolation starts at the window's top and runs to its
    // bottom. Here the edges are passed in their true order, unlike in UpdateMatrices, because
    // this projection is the one drawn with.
    const float yTop = top + static_cast<float>(p.top - b.top) * (bottom - top) / clientHeight;
    const float yBottom = top + static_cast<float>(p.bottom - b.top) * (bottom - top) / clientHeight;
    BuildProjection(m_partProjection, L, R, yBottom, yTop);

    m_lastPart = part;
    m_partProjectionValid = 1;
    return S_OK;
}

// Stops at the first failure. If setting the view transform fails, the projection has already been
// changed on the device.
HRESULT View_::Apply(const BackBufferPart_* part)
{
    HRESULT hr = SetupPartProjection(part);
    if (FAILED(hr))
        return hr;
    IDirect3DDevice8* device = part->m_device ? part->m_device->m_device : nullptr;
    if (!device)
        return E_FAIL;
    hr = device->SetTransform(D3DTS_PROJECTION, m_partProjection);
    if (SUCCEEDED(hr))
        hr = device->SetTransform(D3DTS_VIEW, m_view);
    return hr;
}

// Goes through the full update, so it also fails where only the projection cannot be built. On
// failure the caller's matrix is left untouched.
HRESULT View_::GetViewMatrix(D3DXMATRIX* matrix)
{
    const HRESULT hr = UpdateMatrices();
    if (SUCCEEDED(hr))
        *matrix = *m_view;
    return hr;
}

HRESULT View_::GetViewProjection(D3DXMATRIX* matrix)
{
    const HRESULT hr = UpdateMatrices();
    if (SUCCEEDED(hr))
        *matrix = *m_viewProjection;
    return hr;
}

HRESULT View_::GetInverseViewProjection(D3DXMATRIX* matrix)
{
    const HRESULT hr = UpdateMatrices();
    if (SUCCEEDED(hr))
        *matrix = *m_inverseViewProjection;
    return hr;
}

// Builds nothing itself: it returns the projection of the part last set up, and fails until
// SetupPartProjection has succeeded since the last parameter change.
HRESULT View_::GetPartProjection(D3DXMATRIX* matrix) const
{
    if (!m_partProjectionValid)
        return E_FAIL;
    *matrix = *m_partProjection;
    return S_OK;
}

HRESULT View_::GetPartViewProjection(D3DXMATRIX* matrix) const
{
    if (!m_partProjectionValid)
        return E_FAIL;
    // The valid flag covers m_view as well, so the product can be formed without calling
    // UpdateMatrices.
    D3DXMatrixMultiply(matrix, m_view, m_partProjection);
    return S_OK;
}

HRESULT View_::GetFrustumPlanes(std::vector<D3DXPLANE>& planes)
{
    const HRESULT hr = UpdateMatrices();
    if (FAILED(hr))
        return hr;
    try {
        // Reserving room first means the appends below cannot reallocate, so the list never ends
        // up with only some of the planes.
        planes.reserve(planes.size() + 6);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    static const D3DXVECTOR3 clip[8] = {{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}, {1, 1, 0},
                                        {-1, -1, 1}, {1, -1, 1}, {-1, 1, 1}, {1, 1, 1}};
    D3DXVECTOR3 c[8];
    // Takes the corners of the clip-space box (depth 0 to 1) back to world space, including the
    // divide by w.
    for (int i = 0; i < 8; ++i)
        D3DXVec3TransformCoord(&c[i], &clip[i], m_inverseViewProjection);
    // The order of the three points sets the direction of each normal. With a window whose right
    // exceeds its left and whose top exceeds its bottom, all six point into the volume. This
    // relies on the swapped top and bottom in UpdateMatrices; undoing that swap would turn them
    // all outwards.
    static const int corners[6][3] = {{0, 1, 2}, {6, 7, 5}, {2, 6, 4}, {7, 3, 5}, {2, 3, 6}, {1, 0, 4}};
    for (const auto& k : corners) {
        D3DXPLANE plane;
        D3DXPlaneFromPoints(&plane, &c[k[0]], &c[k[1]], &c[k[2]]);
        planes.push_back(plane);
    }
    return S_OK;
}

HRESULT CreateViewFromParams(const ViewParamsStruct_TYP* params, View_** view)
{
    if (!GetStartedEngine())
        return E_FAIL;
    if (!view)
        return E_INVALIDARG;
    *view = nullptr;
    // Checked only after the output is cleared, so a call without parameters still leaves a null
    // view behind.
    if (!params)
        return E_INVALIDARG;
    View_* created = new (std::nothrow) View_(*params);
    if (!created || !created->IsAllocated()) {
        delete created;
        return E_OUTOFMEMORY;
    }
    *view = created;
    return S_OK;
}

// A null eye, look-at point or up vector stays at zero. Creation succeeds even if the eye and
// look-at point coincide; for a perspective view the failure shows up when its matrices are built.
HRESULT CreateView(const D3DVECTOR* eye, const D3DVECTOR* lookAt, const D3DVECTOR* up, BYTE parallel, float width,
                   float height, float nearPlane, float farPlane, View_** view)
{
    if (!GetStartedEngine())
        return E_FAIL;
    if (!view)
        return E_INVALIDARG;
    ViewParamsStruct_TYP params = {};
    if (eye)
        params.eye = *eye;
    if (lookAt)
        params.lookAt = *lookAt;
    if (up) {
        D3DXVECTOR3 normalised;
        const D3DXVECTOR3 given(*up);
        D3DXVec3Normalize(&normalised, &given);
        params.up = normalised;
    }
    // The window is centred on the line of sight: a width of 8 gives -4 to 4.
    params.windowLeft = params.secondLeft = -width / 2.0f;
    params.windowRight = params.secondRight = width / 2.0f;
    params.windowTop = params.secondTop = height / 2.0f;
    params.windowBottom = params.secondBottom = -height / 2.0f;
    params.nearPlane = nearPlane;
    params.farPlane = farPlane;
    params.parallel = parallel;
    params.autoNearFar = 0;
    return CreateViewFromParams(&params, view);
}

// A null view is accepted and counts as success.
HRESULT ViewAddRef(View_* view)
{
    if (!GetStartedEngine())
        return E_FAIL;
    if (view)
        ++view->m_refCount;
    return S_OK;
}

// Drops the caller's reference and clears the caller's pointer even if others still hold the view.
// A pointer that is already null is accepted.
HRESULT ReleaseView(View_** view)
{
    if (!GetStartedEngine())
        return E_FAIL;
    if (!view)
        return E_INVALIDARG;
    if (View_* v = *view) {
        if (--v->m_refCount == 0)
            delete v;
    }
    *view = nullptr;
    return S_OK;
}

// Gives the window as stored, at the look-at point, not the version scaled to the near plane. Null
// outputs are skipped.
HRESULT ViewGetWindow(View_* view, float* left, float* right, float* top, float* bottom)
{
    if (!GetStartedEngine())
        return E_FAIL;
    if (!view)
        return E_INVALIDARG;
    if (left)
        *left = view->m_params.windowLeft;
    if (right)
        *right = view->m_params.windowRight;
    if (top)
        *top = view->m_params.windowTop;
    if (bottom)
        *bottom = view->m_params.windowBottom;
    return S_OK;
}

HRESULT ViewGetCamera(View_* view, D3DVECTOR* eye, D3DVECTOR* lookAt, D3DVECTOR* up)
{
    if (!GetStartedEngine())
        return E_FAIL;
    if (!view)
        return E_INVALIDARG;
    view->GetCamera(eye, lookAt, up);
    return S_OK;
}

HRESULT ViewSetParams(View_* view, const ViewParamsStruct_TYP* params)
{
    if (!GetStartedEngine())
        return E_FAIL;
    if (!view || !params)
        return E_INVALIDARG;
    view->SetParams(*params);
    return S_OK;
}

HRESULT ViewGetParams(View_* view, ViewParamsStruct_TYP* params)
{
    if (!GetStartedEngine())
        return E_FAIL;
    if (!view || !params)
        return E_INVALIDARG;
    view->GetParams(params);
    return S_OK;
}

namespace {

// The back buffer's client size; E_FAIL when a side is empty.
HRESULT ClientSize(BackBuffer_* backBuffer, float* width, float* height)
{
    const RECT& r = backBuffer->m_clientRect;
    *width = static_cast<float>(r.right - r.left);
    *height = static_cast<float>(r.bottom - r.top);
    return (*width == 0.0f || *height == 0.0f) ? E_FAIL : S_OK;
}

}  // namespace

// Keeps the shape of the client area: at 800 by 600 a width of 8 gives a height of 6. An empty
// client area gives 0 along with the failure. The view is only checked for null; its own window
// plays no part.
HRESULT ViewWidthToHeight(View_* view, BackBuffer_* backBuffer, float width, float* height)
{
    if (!GetStartedEngine())
        return E_FAIL;
    if (!view || !backBuffer || !height)
        return E_INVALIDARG;
    float bw, bh;
    if (FAILED(ClientSize(backBuffer, &bw, &bh))) {
        *height = 0.0f;
        return E_FAIL;
    }
    *height = width * (bh / bw);
    return S_OK;
}

HRESULT ViewHeightToWidth(View_* view, BackBuffer_* backBuffer, float height, float* width)
{
    if (!GetStartedEngine())
        return E_FAIL;
    if (!view || !backBuffer || !width)
        return E_INVALIDARG;
    float bw, bh;
    if (FAILED(ClientSize(backBuffer, &bw, &bh))) {
        *width = 0.0f;
        return E_FAIL;
    }
    *width = height * (bw / bh);
    return S_OK;
}

// Changes one side of the rectangle to match the client area's shape, enlarging it if grow is set
// and shrinking it otherwise. At 800 by 600, 8 by 3 becomes 8 by 6 with grow and 4 by 3 without.
// An empty client area leaves both sides as they were.
HRESULT ViewFitAspect(View_* view, BackBuffer_* backBuffer, BYTE grow, float* width, float* height)
{
    if (!GetStartedEngine())
        return E_FAIL;
    if (!view || !backBuffer || !width || !height)
        return E_INVALIDARG;
    float bw, bh;
    if (FAILED(ClientSize(backBuffer, &bw, &bh)))
        return E_FAIL;
    // Compares width / height with the client area's ratio by cross-multiplying, so a height of 0
    // causes no division by zero.
    const bool wider = *height * bw < *width * bh;
    // Too wide and growing, or too narrow and shrinking, both mean the height is the side to
    // change; the other two cases change the width.
    if (wider == (grow != 0))
        *height = *width * bh / bw;
    else
        *width = *height * bw / bh;
    return S_OK;
}

HRESULT ViewGetViewProjection(View_* view, D3DXMATRIX* matrix)
{
    if (!GetStartedEngine())
        return E_FAIL;
    if (!view || !matrix)
        return E_INVALIDARG;
    return view->GetViewProjection(matrix);
}

HRESULT ViewGetInverseViewProjection(View_* view, D3DXMATRIX* matrix)
{
    if (!GetStartedEngine())
        return E_FAIL;
    if (!view || !matrix)
        return E_INVALIDARG;
    return view->GetInverseViewProjection(matrix);
}
