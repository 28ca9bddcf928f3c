// The Direct3D object: adapters, format checks and device creation.
#pragma once

#include "d3d8/Adapter.h"
#include "d3d8/D3D8.h"

#include <atomic>
#include <vector>

namespace korvelin::d3d {

class Direct3D8 final : public IDirect3D8 {
public:
    // Null when no OpenGL context can be had, or memory runs short (nothing is kept of the try).
    static Direct3D8* Create();

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    UINT GetAdapterCount() override;
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER8* identifier) override;
    UINT GetAdapterModeCount(UINT adapter) override;
    HRESULT EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* displayMode) override;
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override;
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE checkType, D3DFORMAT displayFormat, D3DFORMAT backBufferFormat,
                            BOOL windowed) override;
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT surfaceFormat, BOOL windowed,
                                       D3DMULTISAMPLE_TYPE multiSampleType) override;
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                   D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) override;
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS8* caps) override;
    HMONITOR GetAdapterMonitor(UINT adapter) override;
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* presentationParameters,
                         IDirect3DDevice8** returnedDeviceInterface) override;

    EglDisplay* Display() const { return display_; }
    const Adapter* FindAdapter(UINT adapter) const { return adapter < adapters_.size() ? &adapters_[adapter] : nullptr; }

private:
    Direct3D8(EglDisplay* display, std::vector<Adapter> adapters);
    ~Direct3D8() = default;

    std::atomic<ULONG> refs_{1};
    EglDisplay* display_;
    std::vector<Adapter> adapters_;
};

// True when Direct3DCreate8 can succeed: an OpenGL context can be made for the installed window
// system (or off screen without one). False where memory runs short for the display; the next
// check makes it again.
bool OpenGlAvailable();
// Starts loading the OpenGL implementation for the installed window system on a thread of its own.
void PrepareOpenGl();

}  // namespace korvelin::d3d
