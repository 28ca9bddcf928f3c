/*
 * Holds the presentation parameters of one Direct3D device and resets it to new sizes.
 * ResetToWindow stores each size through SetBackBufferSize before it calls Reset, so a failed
 * attempt leaves its size behind until the next one replaces it.
 */
#include "engine/core/Device_.h"

#include "engine/core/EngineWindows.h"

#include <cstring>

Device_::Device_(IDirect3DDevice8* device, const D3DPRESENT_PARAMETERS& present, const RECT& backBufferRect,
                 D3DDEVTYPE type, UINT modeWidth, UINT modeHeight)
    : m_device(device),
      m_type(type),
      m_present(present),
      m_modeWidth(modeWidth),
      m_modeHeight(modeHeight),
      m_wantedMultisample(present.MultiSampleType),
      m_backBufferRect(backBufferRect),
      m_needsWindowReset(present.BackBufferWidth == 0 && present.BackBufferHeight == 0)
{
    std::memset(m_validation, 0, sizeof m_validation);
}

void Device_::SetBackBufferSize(UINT width, UINT height)
{
    m_present.BackBufferWidth = width;
    m_present.BackBufferHeight = height;
    // The rectangle keeps its top left corner: left 10 and width 640 give right 650.
    m_backBufferRect.right = m_backBufferRect.left + static_cast<LONG>(width);
    m_backBufferRect.bottom = m_backBufferRect.top + static_cast<LONG>(height);
}

bool Device_::ResetToWindow(HWND window)
{
    UINT width = m_modeWidth;
    UINT height = m_modeHeight;
    RECT rect;
    // Without a window the display mode's size is used. A window whose rectangle cannot be had
    // counts as 0 by 0.
    if (window) {
        if (!GetEngineWindows().WindowRect(window, &rect))
            rect = RECT{0, 0, 0, 0};
        width = static_cast<UINT>(rect.right - rect.left);
        height = static_cast<UINT>(rect.bottom - rect.top);
    }
    SetBackBufferSize(width, height);
    if (SUCCEEDED(m_device->Reset(&m_present)))
        return true;
    // The fallback sizes are tried in table order, and the first one the device accepts stays in
    // force.
    for (const auto& size : kFallbackBackBufferSizes) {
        SetBackBufferSize(size[0], size[1]);
        if (SUCCEEDED(m_device->Reset(&m_present)))
            return true;
    }
    return false;
}
