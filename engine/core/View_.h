// A view: the engine's camera. Eye, look-at point, up vector, a view window (the extent seen at the
// look-at point), near and far planes and a projection kind; its matrices are built on demand,
// for the whole window and for the piece of the window each back-buffer part covers.
#pragma once

#include "d3dx8/D3DX8Math.h"
#include "win32/kernel/Types.h"

#include <cstdint>
#include <vector>

class BackBuffer_;
class BackBufferPart_;

// The view record (80 bytes).
struct ViewParamsStruct_TYP {
    D3DVECTOR eye;
    D3DVECTOR lookAt;
    D3DVECTOR up;
    // The window in world units, at the look-at point for a perspective view.
    float windowLeft;
    float windowRight;
    float windowTop;
    float windowBottom;
    // Kept equal to the window by the client layer; no projection uses it.
    float secondLeft;
    float secondRight;
    float secondTop;
    float secondBottom;
    float nearPlane;
    float farPlane;
    BYTE parallel;     // non-zero: orthographic
    BYTE autoNearFar;  // non-zero: the render pass fits near and far to what it draws
    BYTE reserved[2];
};
static_assert(sizeof(ViewParamsStruct_TYP) == 80, "80-byte record");

class View_ {
public:
    explicit View_(const ViewParamsStruct_TYP& params);
    View_(const View_&) = delete;
    View_& operator=(const View_&) = delete;
    virtual ~View_();

    // False when a matrix could not be allocated.
    bool IsAllocated() const;

    void GetCamera(D3DVECTOR* eye, D3DVECTOR* lookAt, D3DVECTOR* up) const;
    void SetParams(const ViewParamsStruct_TYP& params);
    void GetParams(ViewParamsStruct_TYP* params) const { *params = m_params; }
    void SetNearFar(float nearPlane, float farPlane);
    void GetNearFar(float* nearPlane, float* farPlane) const;

    // Builds view, projection, their product and its inverse unless they are current. E_FAIL for a
    // perspective view whose eye is its look-at point.
    HRESULT UpdateMatrices();
    // Builds the off-centre projection of the piece of the window that the part covers.
    HRESULT SetupPartProjection(const BackBufferPart_* part);
    // Sets the part's device transforms (projection, then view).
    HRESULT Apply(const BackBufferPart_* part);

    HRESULT GetViewMatrix(D3DXMATRIX* matrix);
    HRESULT GetViewProjection(D3DXMATRIX* matrix);
    HRESULT GetInverseViewProjection(D3DXMATRIX* matrix);
    HRESULT GetPartProjection(D3DXMATRIX* matrix) const;
    HRESULT GetPartViewProjection(D3DXMATRIX* matrix) const;
    // Appends the six planes of the view volume: near, far, then the sides at clip-space x = -1,
    // x = +1, y = +1 and y = -1. E_OUTOFMEMORY, with the list as it was, where it cannot grow.
    HRESULT GetFrustumPlanes(std::vector<D3DXPLANE>& planes);

    D3DXMATRIX* m_view;
    D3DXMATRIX* m_projection;
    D3DXMATRIX* m_partProjection;
    D3DXMATRIX* m_viewProjection;
    D3DXMATRIX* m_inverseViewProjection;
    ViewParamsStruct_TYP m_params;
    BYTE m_matricesValid;
    BYTE m_partProjectionValid;
    const BackBufferPart_* m_lastPart;
    int32_t m_refCount;

private:
    void BuildViewMatrix();
    // The window scaled to the near plane for a perspective view.
    HRESULT ProjectedWindow(float* left, float* right, float* top, float* bottom) const;
    void BuildProjection(D3DXMATRIX* out, float l, float r, float b, float t) const;
};

extern "C" {
HRESULT CreateView(const D3DVECTOR* eye, const D3DVECTOR* lookAt, const D3DVECTOR* up, BYTE parallel, float width,
                   float height, float nearPlane, float farPlane, View_** view);
HRESULT CreateViewFromParams(const ViewParamsStruct_TYP* params, View_** view);
HRESULT ViewAddRef(View_* view);
HRESULT ReleaseView(View_** view);
HRESULT ViewGetWindow(View_* view, float* left, float* right, float* top, float* bottom);
HRESULT ViewGetCamera(View_* view, D3DVECTOR* eye, D3DVECTOR* lookAt, D3DVECTOR* up);
HRESULT ViewSetParams(View_* view, const ViewParamsStruct_TYP* params);
HRESULT ViewGetParams(View_* view, ViewParamsStruct_TYP* params);
HRESULT ViewWidthToHeight(View_* view, BackBuffer_* backBuffer, float width, float* height);
HRESULT ViewHeightToWidth(View_* view, BackBuffer_* backBuffer, float height, float* width);
HRESULT ViewFitAspect(View_* view, BackBuffer_* backBuffer, BYTE grow, float* width, float* height);
HRESULT ViewGetViewProjection(View_* view, D3DXMATRIX* matrix);
HRESULT ViewGetInverseViewProjection(View_* view, D3DXMATRIX* matrix);
}
