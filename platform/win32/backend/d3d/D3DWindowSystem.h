// The Direct3D layer's window system, answered by the window layer for any backend: monitors
// and client sizes from the window layer, the X window and display where the backend has them
// (EGL surfaces draw there), and presented pixels drawn on the window's surface where not.
#pragma once

#include "d3d8/WindowSystem.h"

namespace korvelin::backend {

class D3DWindowSystem final : public d3d::IWindowSystem {
public:
    std::vector<d3d::MonitorDesc> Monitors() override;
    bool ClientSize(HWND window, SIZE* size) override;
    void* NativeDisplay() override;
    bool NativeWindow(HWND window, unsigned long* xid) override;
    HRESULT PresentPixels(HWND window, const RECT& dest, const BYTE* pixels, int pitch) override;
};

// Installs it for the rest of the process; call after the backend is installed and before
// Direct3DCreate8. False where memory runs short (nothing installed; a later call tries again).
bool InstallD3DWindowSystem();

}  // namespace korvelin::backend
