// The piece of a back buffer that one device renders: drawn into the top-left corner of the
// device's back buffer with its own viewport and presented from there onto its place in the window.
#pragma once

#include "d3d8/D3D8Types.h"
#include "win32/kernel/Types.h"

class BackBuffer_;
class Device_;

class BackBufferPart_ {
public:
    // area: within the device's back-buffer rectangle, in screen coordinates; the offset moves it
    // to its place on the screen.
    BackBufferPart_(Device_* device, BackBuffer_* owner, const RECT& area, LONG offsetX, LONG offsetY);
    BackBufferPart_(const BackBufferPart_&) = delete;
    BackBufferPart_& operator=(const BackBufferPart_&) = delete;
    virtual ~BackBufferPart_() = default;

    // A screen point as x and y in [-1, 1] over the part's viewport (y upwards), z 0.
    void ScreenToNormalized(const POINT& point, D3DVECTOR* result) const;

    Device_* m_device;
    BackBuffer_* m_owner;
    RECT m_area;
    RECT m_screenRect;
    RECT m_presentSource;
    // The screen rectangle in the window's client coordinates: where Present puts the part.
    RECT m_clientRect;
    LONG m_offsetX;
    LONG m_offsetY;
    D3DVIEWPORT8 m_viewport;
    BYTE m_busy;
};
