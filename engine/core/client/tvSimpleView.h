// A camera of the client layer: one view record with the navigation operations (pan, dolly, window
// zoom, orbit) and the window operations that fit it to a picture.
#pragma once

#include "d3dx8/D3DX8Math.h"
#include "engine/core/BoundingBox.h"
#include "engine/core/View_.h"

#include <cstdint>

namespace tolmvis {

class tvhViewWrapper;

// A record of the caller that a camera saves itself into: byte 8 the valid flag, bytes 9 to 84 the
// view record from the eye to the far plane, byte 85 the parallel flag, byte 122 the automatic
// near and far flag. The other bytes are the caller's.
struct CameraStateRecord {
    uint8_t bytes[128];
};

class tvSimpleView {
public:
    // The wrapper's sanitised record when it holds a view (a valid camera), else the defaults of a
    // perspective camera (not valid).
    explicit tvSimpleView(const tvhViewWrapper* view = nullptr);
    virtual ~tvSimpleView() = default;

    ViewParamsStruct_TYP* Params() { return &m_params; }
    bool IsValid() const { return m_valid != 0; }

    // Moves eye and look-at point by dx along the camera's right and dy along its up direction.
    virtual void Pan(const D3DXVECTOR2& offset);
    // Moves the eye toward (factor below 1) or away from the look-at point within limits from the
    // scene's size, fits near and far to the scene and scales the window alike.
    virtual void Dolly(const BoundingBox& sceneBox, float factor);
    // Scales the window about its centre.
    virtual void ZoomWindow(float factor);
    virtual void SetCamera(const D3DXVECTOR3& eye, const D3DXVECTOR3& lookAt, const D3DXVECTOR3& up);
    // Turns the camera about the world z axis and tilts it, around the look-at point or the eye.
    virtual void Orbit(float angleZ, float angleTilt, bool aroundEye);
    virtual bool GetWindowRect(D3DXVECTOR2* minimum, D3DXVECTOR2* maximum) const;
    // The look-at point, the right and the true up direction.
    virtual bool GetCameraFrame(D3DXVECTOR3* lookAt, D3DXVECTOR3* right, D3DXVECTOR3* trueUp) const;
    virtual bool GetViewProjection(D3DXMATRIX* matrix) const;
    virtual bool GetInverseViewProjection(D3DXMATRIX* matrix) const;
    // A point's place in the window's coordinates under the view-projection matrix.
    virtual void ProjectToWindow(D3DXVECTOR2* out, const D3DXVECTOR3& point, const D3DXMATRIX& matrix) const;
    virtual bool SetWindowRect(const D3DXVECTOR2& minimum, const D3DXVECTOR2& maximum);
    virtual int GetTypeId() const { return 123; }
    virtual void SaveState(CameraStateRecord* state) const;
    virtual void RestoreState(const CameraStateRecord& state);

    // Window operations about the window's centre; false, and nothing changed, for a camera that
    // is not valid. The second window follows.
    bool SetWindowHeight(float height);
    bool SetWindowWidth(float width);
    bool SetWindowSize(float width, float height);
    // Gives the window the aspect (width / height), growing or shrinking one side.
    bool FitWindowAspect(float aspect, bool grow);

private:
    void CopyWindowToSecond();
    bool ViewMatrix(D3DXMATRIX* matrix, bool inverse) const;

    ViewParamsStruct_TYP m_params;
    uint8_t m_valid;
};

}  // namespace tolmvis
