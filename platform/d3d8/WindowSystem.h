// What the Direct3D layer needs to know about windows and monitors.
//
// The window layer implements IWindowSystem and installs it once at start-up, before
// Direct3DCreate8 is called. Without one there is a single headless adapter and presenting to a
// window fails with D3DERR_INVALIDCALL.
#pragma once

#include "d3d8/D3D8Types.h"
#include "win32/kernel/Types.h"

#include <vector>

namespace korvelin::d3d {

struct MonitorDesc {
    HMONITOR monitor = nullptr;
    RECT rect{};      // desktop coordinates
    RECT workArea{};  // desktop coordinates
};

class IWindowSystem {
public:
    // Every monitor, the primary one first. Each becomes one adapter, in this order.
    virtual std::vector<MonitorDesc> Monitors() = 0;

    // Size of a window's client area; false for a window the system does not know.
    virtual bool ClientSize(HWND window, SIZE* size) = 0;

    // The X display (a Display*) when the windows are X windows, else null. Devices then create
    // EGL window surfaces on NativeWindow(); otherwise presented pixels go to PresentPixels().
    virtual void* NativeDisplay() = 0;

    // The X window behind a window; false when it has none.
    virtual bool NativeWindow(HWND window, unsigned long* xid) = 0;

    // Presented pixels for a window without X window: rows top first, 4 bytes per pixel in
    // B, G, R, A order, placed at `dest` (client coordinates, width x height pixels).
    // D3DERR_INVALIDCALL for a window the system does not know, E_OUTOFMEMORY where memory ran
    // short for drawing there (nothing of the picture is shown).
    virtual HRESULT PresentPixels(HWND window, const RECT& dest, const BYTE* pixels, int pitch) = 0;

protected:
    ~IWindowSystem() = default;
};

// The window layer calls this for every window that goes, before it lets go of the window's X
// window: each device drops what it keeps to present there (its window surface and the window's
// shadow picture), so that windows made and destroyed for every off-screen pass cost nothing
// once they are gone.
void ReleaseWindowResources(HWND window);

// Installs the window system (null removes it). Adapters are enumerated when Direct3DCreate8
// runs, so install it before; installing starts loading the OpenGL implementation for the
// system's display on a thread of its own.
void InstallWindowSystem(IWindowSystem* windowSystem);
IWindowSystem* InstalledWindowSystem();

}  // namespace korvelin::d3d
