// Adapters: one per monitor of the window system, or one headless adapter without it.
//
// Every adapter renders through the same EGL display, so they share the OpenGL implementation's
// limits. Only the HAL device type exists; it renders in windows and off screen.
#pragma once

#include "d3d8/D3D8Types.h"
#include "d3d8/EglContext.h"

#include <vector>

namespace korvelin::d3d {

class IWindowSystem;

class Adapter {
public:
    Adapter(UINT ordinal, HMONITOR monitor, const RECT& rect, const EglDisplay& display);

    UINT Ordinal() const { return ordinal_; }
    HMONITOR Monitor() const { return monitor_; }
    const RECT& Rect() const { return rect_; }
    const D3DDISPLAYMODE& DisplayMode() const { return mode_; }
    const D3DADAPTER_IDENTIFIER8& Identifier() const { return identifier_; }
    const D3DCAPS8& Caps() const { return caps_; }

    HRESULT CheckDeviceType(D3DDEVTYPE type, D3DFORMAT displayFormat, D3DFORMAT backBufferFormat, BOOL windowed) const;
    HRESULT CheckDeviceFormat(D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage, D3DRESOURCETYPE resourceType,
                              D3DFORMAT checkFormat) const;
    HRESULT CheckDeviceMultiSampleType(D3DDEVTYPE type, D3DFORMAT surfaceFormat, BOOL windowed,
                                       D3DMULTISAMPLE_TYPE multiSampleType) const;
    HRESULT CheckDepthStencilMatch(D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT renderTargetFormat,
                                   D3DFORMAT depthStencilFormat) const;

    // The size of the headless adapter's display mode.
    static constexpr UINT kHeadlessWidth = 1024;
    static constexpr UINT kHeadlessHeight = 768;

private:
    UINT ordinal_;
    HMONITOR monitor_;
    RECT rect_;
    D3DDISPLAYMODE mode_{};
    D3DADAPTER_IDENTIFIER8 identifier_{};
    D3DCAPS8 caps_{};
    std::vector<int> sampleCounts_;  // the multisample types offered
};

// The adapters for the installed window system (or the headless one).
std::vector<Adapter> EnumerateAdapters(IWindowSystem* windowSystem, const EglDisplay& display);

}  // namespace korvelin::d3d
