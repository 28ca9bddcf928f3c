// One Direct3D device per usable display adapter, with the present parameters it was created or
// last reset with and the screen rectangle its back buffer covers.
#pragma once

#include "d3d8/D3D8.h"
#include "win32/kernel/Types.h"

#include <cstdint>

// The back-buffer sizes tried, largest first, when a device cannot be created or reset at the size
// it wants.
inline constexpr UINT kFallbackBackBufferSizes[][2] = {{1280, 1024}, {1024, 768}, {800, 600}, {640, 480}};

class Device_ {
public:
    Device_(IDirect3DDevice8* device, const D3DPRESENT_PARAMETERS& present, const RECT& backBufferRect,
            D3DDEVTYPE type, UINT modeWidth, UINT modeHeight);
    Device_(const Device_&) = delete;
    Device_& operator=(const Device_&) = delete;
    // Does not release the Direct3D device: the device thread does that.
    virtual ~Device_() = default;

    // On the device thread: resets the back buffer to the window's outer size (the display mode's
    // without a window), falling back to 1280 x 1024, 1024 x 768, 800 x 600 and 640 x 480.
    bool ResetToWindow(HWND window);
    // Gives the back buffer an explicit size: present parameters and rectangle follow.
    void SetBackBufferSize(UINT width, UINT height);

    IDirect3DDevice8* m_device;
    D3DDEVTYPE m_type;
    // Width and height 0: the back buffer follows the target window.
    D3DPRESENT_PARAMETERS m_present;
    UINT m_modeWidth;
    UINT m_modeHeight;
    D3DMULTISAMPLE_TYPE m_wantedMultisample;
    RECT m_backBufferRect;
    BYTE m_validation[256];
    BYTE m_needsWindowReset;
};
